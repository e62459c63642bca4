// servicehooks: the patcher's tables of the services of the application shell, with the answers
// they give until the application fills them.
#include "patcher/servicehooks.h"

#include "runtime/host/servicehooks.h"
#include "vek_symbol.h"

namespace {

void no_entries(t_symbol *, const char *, t_atom_long *count, t_symbol ***texts,
                t_symbol ***kinds) {
    if (count) *count = 0;
    if (texts) *texts = nullptr;
    if (kinds) *kinds = nullptr;
}

t_symbol *arial() {
    return gensym("Arial");
}

double twelve() {
    return 12.0;
}

} // namespace

UserHistoryHooks &userhistory_hooks() {
    static UserHistoryHooks hooks{.userhistory_add = hook_nothing,
                                  .userhistory_getentries = no_entries};
    return hooks;
}

ShiftKeyHooks &shiftkey_hooks() {
    static ShiftKeyHooks hooks{.shiftkeydown = hook_nothing};
    return hooks;
}

DefaultFontHooks &defaultfont_hooks() {
    static DefaultFontHooks hooks{.preferences_getdefaultfontname = arial,
                                  .preferences_getdefaultfontsize = twelve};
    return hooks;
}
