// text helpers, for the host: comparisons ignoring letter case.
#pragma once

#include "vek_types.h"

// Compares ignoring case: 0 when equal; 1 when b sorts after a (or a is the shorter), else -1.
t_atom_long text_casecompare(const char *a, const char *b);
// Compares in unsigned byte order with A-Z lowered: -1, 0 or 1, as strcmp's sign.
t_atom_long text_casecompare_lowered(const char *a, const char *b);
