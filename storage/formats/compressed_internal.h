// compressed_internal.h: the toolkit's sized 6-bit text of a block of bytes, for the code and
// the tests of compressed text.
#pragma once

#include <string>

#include "vek_types.h"

// "<count>.<characters>": the byte count in decimal, a period, then (8 count + 5) / 6 characters
// of the 6-bit alphabet, bit k of the bytes being bit k mod 6 of character k / 6.
std::string compression_sizedtext(const void *data, t_ptr_size size);
