// jfont.h: the font measure the patcher reads when it converts font sizes of old files.
#pragma once

#include "vek_types.h"

// Line height to character height of the named font at that size.
double jfont_get_heighttocharheightratio_named(t_symbol *name, double size);
