// text helpers, for the host: comparisons ignoring letter case, cutting UTF-8 text.
#pragma once

#include <string>

#include "vek_types.h"

// Compares ignoring case: 0 when equal; 1 when b sorts after a (or a is the shorter), else -1.
t_atom_long text_casecompare(const char *a, const char *b);
// Compares in unsigned byte order with A-Z lowered: -1, 0 or 1, as strcmp's sign.
t_atom_long text_casecompare_lowered(const char *a, const char *b);
// The text cut to at most max bytes, never inside a UTF-8 sequence; a null text is empty.
std::string text_bounded(const char *text, size_t max);
