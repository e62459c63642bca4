// explorer preferences: the program-wide values every explorer starts from and writes back,
// defined on the application object in the category "Explorer".
#include <algorithm>
#include <cmath>
#include <mutex>

#include "runtime/host/nativecall.h"
#include "tools/toolprefs.h"
#include "ui/explorer/explorer_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_preferences.h"
#include "vek_symbol.h"

namespace {

// Holds the explorer's program-wide values in one static record and publishes them as preferences
// on first definition. The integer values share one getter and one setter, which find their field
// by matching the attribute's name against a table, while the window rectangle has its own pair
// for four floats. Code that takes the record by reference and the preference accessors work on
// the same storage, so a change through either is seen by the other at once.
constexpr const char *kCategory = "Explorer";

// Values in force until a preference is set, in the field order of ExplorerSettings: the
// rectangle, startup off, icons 56 by 56, tab 1, then createobjectbox 0, hideaftercreate 1,
// movebelowtarget 1 and listexamples 0.
ExplorerSettings g_settings = {{100, 100, 450, 450}, 0, 56, 56, 1, 0, 1, 1, 0};

struct LongPreference {
    const char *name;
    const char *label;
    t_atom_long ExplorerSettings::*value;
};

// A new integer preference needs a field and a row here; the accessors and the definition loop
// pick it up from the table. The startup flag is absent because its field is a char, which this
// member pointer type cannot address.
constexpr LongPreference kLongs[] = {
    {"explorer_iconwidth", "Explorer Icon Width", &ExplorerSettings::iconwidth},
    {"explorer_iconheight", "Explorer Icon Height", &ExplorerSettings::iconheight},
    {"explorer_tab", "Explorer Tab", &ExplorerSettings::tab},
    {"explorer_createobjectbox", "Explorer Create Object Box", &ExplorerSettings::createobjectbox},
    {"explorer_hideaftercreate", "Explorer Hide After Create Object",
     &ExplorerSettings::hideaftercreate},
    {"explorer_movebelowtarget", "Explorer Show Below Target", &ExplorerSettings::movebelowtarget},
    {"explorer_listexamples", "Explorer List Patchers in Examples Folder",
     &ExplorerSettings::listexamples},
};

const LongPreference *long_of(t_object *attr) {
    // Symbols are unique per text, so comparing pointers is enough to compare names.
    t_symbol *name = reinterpret_cast<t_attribute *>(attr)->a_name;
    for (const LongPreference &p : kLongs)
        if (name == gensym(p.name)) return &p;
    return nullptr;
}

t_errcode get_long(t_object *, t_object *attr, t_atom_long *ac, t_atom **av) {
    const LongPreference *p = long_of(attr);
    if (!p || toolprefs_room(ac, av, 1) != VEK_ERR_NONE) return VEK_ERR_GENERIC;
    atom_setlong(*av, g_settings.*(p->value));
    return VEK_ERR_NONE;
}

t_errcode set_long(t_object *, t_object *attr, t_atom_long ac, t_atom *av) {
    const LongPreference *p = long_of(attr);
    if (!p || ac < 1 || !av) return VEK_ERR_GENERIC;
    g_settings.*(p->value) = atom_getlong(av);
    return VEK_ERR_NONE;
}

t_errcode get_rect(t_object *, t_object *, t_atom_long *ac, t_atom **av) {
    return toolprefs_getfloats(ac, av, g_settings.rect, 4);
}

// A rectangle of any size is kept: a width of 0 stands for "never placed".
t_errcode set_rect(t_object *, t_object *, t_atom_long ac, t_atom *av) {
    if (ac < 4 || !av) return VEK_ERR_GENERIC;
    // Collected apart first, so a list such as 10, 20, NaN, 400 is refused without leaving half of
    // it in the settings.
    double r[4];
    for (int i = 0; i < 4; ++i) {
        r[i] = atom_getfloat(av + i);
        if (!std::isfinite(r[i])) return VEK_ERR_GENERIC;
    }
    std::copy(r, r + 4, g_settings.rect);
    return VEK_ERR_NONE;
}

} // namespace

ExplorerSettings &explorer_settings() {
    return g_settings;
}

void explorer_setrect(const t_rect &r) {
    g_settings.rect[0] = r.x;
    g_settings.rect[1] = r.y;
    g_settings.rect[2] = r.width;
    g_settings.rect[3] = r.height;
}

void explorer_defineprefs() {
    static std::once_flag once;
    std::call_once(once, [] {
        preferences_define("explorer_rect", "atom", "Explorer Window Location", "rect", kCategory,
                           0, as_method(get_rect), as_method(set_rect), 0);
        // Bound straight to the field's address instead of accessors; the record is static, so the
        // address stays valid for the whole run.
        preferences_defineoption("explorer_startup", "Explorer Window at Startup", kCategory,
                                 &g_settings.startup, nullptr, 0);
        for (const LongPreference &p : kLongs)
            preferences_define(p.name, "long", p.label, nullptr, kCategory, 0, as_method(get_long),
                               as_method(set_long), 0);
    });
}
