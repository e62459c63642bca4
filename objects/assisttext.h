// assisttext.h: the help texts of the built-in objects' inlets and outlets, written into the
// buffer the caller of an "assist" method hands in.
#pragma once

#include <cstddef>

// The size of that buffer.
constexpr size_t kAssistSize = 512;

// Formats the text into dst, cut at kAssistSize bytes.
void assisttext_format(char *dst, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
