// servicehooks: what the patcher asks of the application shell, one small table of functions per
// service. Each starts with the harmless answers named at its declaration and the application
// fills it at the start of main_startup, so every start ends with the same functions in place.
#pragma once

#include "vek_types.h"

// The user history (the texts typed into boxes, by category). Until filled nothing is recorded
// and no entry is found (count 0, null arrays).
struct UserHistoryHooks {
    // Records text at the front of the user history's category.
    void (*userhistory_add)(t_symbol *category, t_symbol *text, t_symbol *kind,
                            t_symbol *othertext);
    // The texts and kinds of the category's entries holding the pattern, as two new arrays the
    // caller frees with sysmem_freeptr; count 0 and null arrays when none.
    void (*userhistory_getentries)(t_symbol *category, const char *pattern, t_atom_long *count,
                                   t_symbol ***texts, t_symbol ***kinds);
};
UserHistoryHooks &userhistory_hooks();

// The keyboard as the application sees it. Until filled Shift is never held.
struct ShiftKeyHooks {
    // Nonzero while a Shift key is held.
    t_atom_long (*shiftkeydown)();
};
ShiftKeyHooks &shiftkey_hooks();

// The default font of new patchers, from the application's preferences. Until filled it is
// Arial 12.
struct DefaultFontHooks {
    t_symbol *(*preferences_getdefaultfontname)();
    double (*preferences_getdefaultfontsize)();
};
DefaultFontHooks &defaultfont_hooks();
