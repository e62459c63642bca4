// assist texts: the help texts of the built-in objects' inlets and outlets.
#include "objects/assisttext.h"

#include <cstdarg>
#include <cstdio>

void assisttext_format(char *dst, const char *fmt, ...) {
    if (!dst) return;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(dst, kAssistSize, fmt, ap);
    va_end(ap);
}
