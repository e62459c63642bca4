// textprefs.h: what the text-preferences reader tells others while it runs.
#pragma once

// True while the text-preferences reader holds the atom tokeniser's mode fixed, so that the
// patcher loader leaves file-text mode as it is.
bool textpreferences_modefixed();
