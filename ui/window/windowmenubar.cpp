// window menu bar: a program window's copy of the application's menu bar, its overflow menu,
// and the hooks through which a chosen item reaches the application.
#include "ui/window/windowmenubar.h"

#include "ui/sysmenu/sysmenu.h"
#include "ui/window/jwind.h"

namespace {

constexpr const char *kOverflowText = ">>";

void (*g_command)(t_atom_long, t_object *) = nullptr;
void (*g_update)(t_sysmenu *) = nullptr;
juce::MenuBarModel *(*g_custom)() = nullptr;

} // namespace

void jwind_setmenucommand(void (*command)(t_atom_long cmdid, t_object *jwind)) {
    g_command = command;
}

void jwind_setmenuupdate(void (*update)(t_sysmenu *menu)) {
    g_update = update;
}

void jwind_setcustommenubar(juce::MenuBarModel *(*model)()) {
    g_custom = model;
}

void windowmenubar_command(t_atom_long cmdid, t_object *jwind) {
    if (g_command) g_command(cmdid, jwind);
}

void windowmenubar_update(t_sysmenu *menu) {
    if (g_update) g_update(menu);
}

juce::MenuBarModel *windowmenubar_custom() {
    return g_custom ? g_custom() : nullptr;
}

WindowMenuBar::WindowMenuBar(t_object *window) : jwind(window), menu(sysmenu_newbar()) {}

WindowMenuBar::~WindowMenuBar() {
    dropOverflow();
    sysmenu_destroymenu(menu);
}

void WindowMenuBar::copyApplicationBar() {
    dropOverflow();
    sysmenu_deleteallitems(menu);
    sysmenu_copymenuitems(sysmenu_getmenubar(), menu);
    cmdids.clear();
}

t_sysmenu *WindowMenuBar::overflow() const {
    const t_atom_long last = sysmenu_itemcount(menu);
    t_sysmenu *sub = sysmenu_getsubmenu(menu, last);
    return sub && sysmenu_displaytext(menu, last) == kOverflowText ? sub : nullptr;
}

t_atom_long WindowMenuBar::realCount() const {
    return sysmenu_itemcount(menu) - (overflow() ? 1 : 0);
}

void WindowMenuBar::dropOverflow() {
    t_sysmenu *sub = overflow();
    if (!sub) return;
    sysmenu_deleteitem(menu, sysmenu_itemcount(menu));
    sysmenu_destroymenu(sub);
}

// A bar with a single menu left keeps it: an overflow menu beside it would save nothing.
bool WindowMenuBar::moveIntoOverflow() {
    if (realCount() < 2) return false;
    t_sysmenu *sub = overflow();
    if (!sub) {
        sub = sysmenu_newbar();
        sysmenu_appendrawitem(menu, kOverflowText);
        sysmenu_assignsubmenu(menu, sysmenu_itemcount(menu), sub);
    }
    sysmenu_moveitem(menu, realCount(), sub, 1);
    return true;
}

bool WindowMenuBar::moveBack() {
    t_sysmenu *sub = overflow();
    if (!sub) return false;
    sysmenu_moveitem(sub, 1, menu, realCount() + 1);
    if (sysmenu_itemcount(sub) == 0) dropOverflow();
    return true;
}

void WindowMenuBar::fit(const Measure &measure, int width) {
    bool moved = false;
    for (;;) {
        if (measure(getMenuBarNames()) > width) {
            if (!moveIntoOverflow()) break;
            moved = true;
        } else if (moved || !moveBack()) {
            break;
        }
    }
    cmdids.clear();
}

juce::StringArray WindowMenuBar::getMenuBarNames() {
    juce::StringArray names;
    for (t_atom_long i = 1; i <= sysmenu_itemcount(menu); ++i)
        names.add(sysmenu_displaytext(menu, i));
    return names;
}

// The application brings the menu's items up to date before they are read.
juce::PopupMenu WindowMenuBar::getMenuForIndex(int topLevelMenuIndex, const juce::String &) {
    juce::PopupMenu popup;
    t_sysmenu *sub = sysmenu_getsubmenu(menu, topLevelMenuIndex + 1);
    if (!sub) return popup;
    windowmenubar_update(sub);
    std::vector<t_atom_long> &ids = cmdids[topLevelMenuIndex];
    ids.clear();
    sysmenu_fillpopup(sub, popup, ids);
    return popup;
}

void WindowMenuBar::menuItemSelected(int menuItemID, int topLevelMenuIndex) {
    const auto found = cmdids.find(topLevelMenuIndex);
    if (found == cmdids.end()) return;
    if (const t_atom_long cmdid = sysmenu_resultcmdid(found->second, menuItemID))
        windowmenubar_command(cmdid, jwind);
}
