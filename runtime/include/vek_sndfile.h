/* vek_sndfile.h: the headers of sound files (".snd", AIFF, AIFF-C and RIFF WAVE) read into one
   information record and written in front of sample data the caller writes itself.
   Threads: any thread, one call at a time for each file. */
#ifndef VEK_SNDFILE_H
#define VEK_SNDFILE_H

#include "vek_types.h"
#include "vek_path.h"
#include "vek_sysfile.h"

VEK_BEGIN_C

/* What a header says about its file. */
typedef struct sndfileinfo {
    t_atom_long sr;         /* sample rate in Hz */
    t_atom_long datasize;   /* bytes of sample data (never more than the file holds) */
    t_atom_long samplesize; /* bytes per sample of one channel */
    t_fourcc filetype;
    t_fourcc comptype;     /* "NONE", "UNSN", "FL32", "FL64", "ALAW", "ULAW" or "????" */
    t_atom_long unused;    /* never set */
    char filename[128];    /* the name the file was opened with */
    t_atom_long bigendian; /* 1 for ".snd", AIFF and AIFF-C other than "sowt" */
    t_atom_long nchans;
    t_atom_long frames;     /* datasize / framesize */
    void *inst;             /* copy of the AIFF "INST" chunk in host order, or null */
    void *mark;             /* copy of the AIFF "MARK" chunk in host order, or null */
    t_atom_long framesize;  /* nchans x samplesize */
    t_atom_long dataoffset; /* position of the first sample */
} t_sndfileinfo;

/* Reads the header of the file into info: 0, -1 for a header that cannot be read (or a type
   that is not a sound file's), or the file layer's error. Type 0 takes the type from the file's
   name. The chunk copies in inst and mark come from sysmem_newptr and the caller frees them;
   a failed read leaves none. */
VEK_EXPORT t_errcode sndfile_info(const char *name, t_pathid path, t_fourcc type,
                                  t_sndfileinfo *info);
/* Writes a header for datasize bytes of samples at the file's position: type "AIFF" (AIFF-C
   for a compression other than "NONE"), "ULAW" (".snd") or "WAVE". 0, or -1 for another type,
   a channel count outside 1..65535, a sample size below 1, a negative size or a failed
   write. */
VEK_EXPORT t_errcode sndfile_writeheader(t_filehandle *f, t_fourcc type, t_atom_long datasize,
                                         t_atom_long nchans, t_atom_long samplesize, t_atom_long sr,
                                         t_fourcc comptype);

VEK_END_C

#endif
