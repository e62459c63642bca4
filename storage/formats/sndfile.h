// sndfile.h: the header readers of sound files on an open file record, for the exported calls,
// the tests and the fuzz targets.
#pragma once

#include <cstdint>

#include "vek_sndfile.h"

// Reads the header of an open file by its type ("WAVE"/".WAV", "AIFF"/"AIFC", "ULAW"/"NxTS")
// from the start of the record: 0 or -1. On success the frame size and frames are computed; the
// name is left to the caller.
t_errcode sndfile_readheader(t_filehandle *f, t_fourcc type, t_sndfileinfo *info);

// Frees the chunk copies a record holds and clears them.
void sndfile_freechunks(t_sndfileinfo *info);

// The 80-bit extended-precision rate of an AIFF "COMM" chunk, big-endian, and back.
double sndfile_decoderate(const uint8_t bytes[10]);
void sndfile_encoderate(t_atom_long rate, uint8_t bytes[10]);
