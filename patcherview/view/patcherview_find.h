// patcherview_find.h: the find of a patcher view: its state's life, the bar shown for the view
// and the messages the bar and the view's clients send.
#pragma once

#include "vek_types.h"

struct t_patcherview;

// Makes the deferred search (matchIndex -1); frees it with the result.
void patcherview_findinit(t_patcherview *x);
void patcherview_findfree(t_patcherview *x);
// A box came or went ("newobject", "free"): an open search runs again.
void patcherview_findboxchanged(t_patcherview *x, t_symbol *event);
// Shows the window's find bar for the view (for its find master while locked).
void patcherview_showfindbar(t_patcherview *x);
// Sets result label 1 (the count) or 2 (the subpatchers) and lays the bar out again.
void patcherview_setfindresulttext(t_patcherview *x, int which, const char *text);
// Enables or disables the Select All, Next and Prev buttons.
void patcherview_setfindenablement(t_patcherview *x, bool enabled);
// Adds the find messages to the class.
void patcherview_addfindmethods(t_class *c);
