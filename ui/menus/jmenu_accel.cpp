// accelerators: the table of every item's shortcut as a key of the program windows, and running
// the command of a key for a window.
#include "ui/menus/jmenu_internal.h"

#include <cstring>
#include <map>
#include <vector>

#include "runtime/host/nativecall.h"
#include "ui/window/jwind_accel.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Characters that need shift on the keyboard (US layout); the toolkit reports them as the
// shifted character with shift held.
constexpr const char *kShifted = "~!@#$%^&*()_+{}|:\"<>?";
constexpr int kFunctionKeysMax = 35;

bool is_letter(int32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int modifiers_of(const t_jshortcut &s) {
    int mods = 0;
    if (s.kind == SHORTCUT_CHAR || (s.modifiers & SHORTCUT_CTRL))
        mods |= juce::ModifierKeys::ctrlModifier;
    if (s.modifiers & SHORTCUT_SHIFT) mods |= juce::ModifierKeys::shiftModifier;
    if (s.modifiers & SHORTCUT_ALT) mods |= juce::ModifierKeys::altModifier;
    return mods;
}

// The key of a shortcut; false when it has none the windows can see.
bool key_of(const t_jshortcut &s, juce::KeyPress &key) {
    if (!s.keycode || !s.kind) return false;
    int mods = modifiers_of(s);
    if (s.kind == SHORTCUT_FKEY) {
        if (s.fkey < 1 || s.fkey > kFunctionKeysMax) return false;
        key = juce::KeyPress(juce::KeyPress::F1Key + s.fkey - 1, mods, 0);
        return true;
    }
    if (s.keycode == SHORTCUT_DELKEY) {
        key = juce::KeyPress(juce::KeyPress::deleteKey, mods, 0);
        return true;
    }
    if (!is_letter(s.keycode) && s.keycode < 128 && std::strchr(kShifted, s.keycode))
        mods |= juce::ModifierKeys::shiftModifier;
    key = juce::KeyPress(s.keycode, mods, 0);
    return true;
}

} // namespace

void jmenu_buildaccelerators() {
    const auto &items = jmenu_tables().itemsbyid;
    const std::map<t_atom_long, t_jmenuitem *> byid(items.begin(), items.end());
    std::vector<JwindAccelerator> table;
    for (const auto &[id, item] : byid) {
        juce::KeyPress key;
        if (key_of(item->shortcut, key)) table.push_back({key, id});
    }
    jwind_setaccelerators(table);
}

void jmenu_updatemenu(t_sysmenu *menu) {
    auto *app = static_cast<t_object *>(gensym("vek")->s_thing);
    if (method update = jmenu_directmethod(app, gensym("updatemenu")))
        method_as<void *(*)(t_object *, t_sysmenu *)>(update)(app, menu);
}

// The update may list a menu's enumerated items anew: the item is looked up again after it, and
// a choice whose item went with the old list does nothing.
void jmenu_menucommand(t_atom_long itemid, t_object *window) {
    const auto &items = jmenu_tables().itemsbyid;
    auto found = items.find(itemid);
    if (found != items.end()) {
        if (t_jmenu *menu = found->second->menu) jmenu_updatemenu(menu->sysmenu);
        found = items.find(itemid);
        if (found == items.end() || !found->second->enabled) return;
    }
    jmenu_process(itemid, window);
}
