// textprefs_internal.h: the text preference files the start-up sequence reads.
#pragma once

#include "vek_preferences.h"

// Holds the tokeniser mode fixed (or releases it), as the reader does while it runs.
void textpreferences_setmodefixed(bool fixed);
