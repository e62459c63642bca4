// string helpers: bounded copying and formatting that always terminate.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "vek_strings.h"

char *strncpy_zero(char *dst, const char *src, t_atom_long size) {
    if (!dst || !src || size <= 0) return nullptr;
    size_t n = strnlen(src, (size_t)size - 1);
    memcpy(dst, src, n);
    dst[n] = 0;
    return dst;
}

char *strncat_zero(char *dst, const char *src, t_atom_long size) {
    if (!dst || !src || size <= 0) return nullptr;
    size_t used = strnlen(dst, (size_t)size);
    if (used >= (size_t)size - 1) return nullptr;
    size_t n = strnlen(src, (size_t)size - 1 - used);
    memcpy(dst + used, src, n);
    dst[used + n] = 0;
    return dst;
}

// Gives the results of the formatter the interface promises: the length when the text fits or
// fills the buffer exactly, -1 when it is longer; the buffer always ends in a 0.
int snprintf_zero(char *buffer, size_t size, const char *format, ...) {
    if (!buffer || !format || size == 0) return 0;
    va_list ap;
    va_start(ap, format);
    int result = vsnprintf(buffer, size, format, ap);
    va_end(ap);
    if (result < 0) buffer[size - 1] = 0;
    if (result >= 0 && (size_t)result > size) return -1;
    return result;
}
