// window menu bar: a program window's copy of the application's menu bar, its overflow menu,
// and the hooks through which a chosen item reaches the application.
#include "ui/window/windowmenubar.h"

#include "graphics/sysmenu.h"
#include "ui/window/jwind.h"
#include "ui/window/jwind_internal.h"
#include "tools/clue.h"
#include "vek_jmenu.h"

#include <utility>

namespace {

constexpr const char *kOverflowText = ">>";
// How often, and at most how many times, the component a chosen command gave the keyboard focus
// to looks whether the focus has been handed back to where it was when the menu opened.
constexpr int kFocusPollMs = 10;
constexpr int kFocusPollTicks = 300;

t_jwind_menucommand g_command = nullptr;
t_jwind_menuupdate g_update = nullptr;
t_jwind_custommenubar g_custom = nullptr;

// The bar whose menu is open, that menu's index, and the command whose hint shows.
juce::WeakReference<WindowMenuBar> g_openbar;
int g_openindex = -1;
t_atom_long g_hintcmdid = 0;

} // namespace

t_jwind_menucommand jwind_setmenucommand(t_jwind_menucommand command) {
    return std::exchange(g_command, command);
}

t_jwind_menuupdate jwind_setmenuupdate(t_jwind_menuupdate update) {
    return std::exchange(g_update, update);
}

t_jwind_custommenubar jwind_setcustommenubar(t_jwind_custommenubar model) {
    return std::exchange(g_custom, model);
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
    stopTimer();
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
    // The ids of a menu that is open stay: they belong to the popup that was built, whatever the
    // bar shows now, and a window that grows under an open menu (its sidebar opening) must not
    // lose the choice made in it.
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
    focusedAtOpen = juce::Component::getCurrentlyFocusedComponent();
    t_sysmenu *sub = sysmenu_getsubmenu(menu, topLevelMenuIndex + 1);
    if (!sub) return popup;
    windowmenubar_update(sub);
    std::vector<t_atom_long> &ids = cmdids[topLevelMenuIndex];
    ids.clear();
    sysmenu_fillpopup(sub, popup, ids);
    g_openbar = this;
    g_openindex = topLevelMenuIndex;
    return popup;
}

void WindowMenuBar::menuBarActivated(bool isActive) {
    if (isActive) return;
    g_openbar = nullptr;
    g_hintcmdid = 0;
    jclue_clear();
}

void WindowMenuBar::showHint(int resultid) {
    const auto found = cmdids.find(g_openindex);
    if (found == cmdids.end()) return;
    const t_atom_long cmdid = sysmenu_resultcmdid(found->second, resultid);
    if (!cmdid || cmdid == g_hintcmdid) return;
    g_hintcmdid = cmdid;
    jcommand_setclue_byid(cmdid);
}

void windowmenubar_itemhighlighted(int resultid) {
    if (WindowMenuBar *bar = g_openbar.get()) bar->showHint(resultid);
}

void WindowMenuBar::menuItemSelected(int menuItemID, int topLevelMenuIndex) {
    const auto found = cmdids.find(topLevelMenuIndex);
    if (found == cmdids.end()) return;
    const t_atom_long cmdid = sysmenu_resultcmdid(found->second, menuItemID);
    if (!cmdid) return;
    stopTimer();
    const juce::Component::SafePointer<juce::Component> before = focusedAtOpen;
    const bool away = focusIsAway();
    const juce::WeakReference<WindowMenuBar> self(this);
    windowmenubar_command(cmdid, jwind);
    // The command may have closed the window and this bar with it: nothing is read from it then.
    if (!self || !away || !before) return;
    keepFocus = juce::Component::getCurrentlyFocusedComponent();
    if (!keepFocus || keepFocus.getComponent() == before.getComponent()) return;
    waitedTicks = 0;
    startTimer(kFocusPollMs);
}

// The open menu may take the keyboard focus from the window. When the focus comes back, the
// toolkit hands it to the component that had it when the menu opened; coming back after the
// chosen command has run, it would take the keys from a box the command opened for typing and
// give them to the canvas. So the component the command gave the focus to takes it back from
// there, for a while after the command.
bool WindowMenuBar::focusIsAway() const {
    auto *x = reinterpret_cast<t_jwind *>(jwind);
    juce::TopLevelWindow *window = x ? x->window : nullptr;
    return focusedAtOpen && window && window->isShowing() && window->isParentOf(focusedAtOpen) &&
           !juce::Component::getCurrentlyFocusedComponent();
}

void WindowMenuBar::timerCallback() {
    juce::Component *now = juce::Component::getCurrentlyFocusedComponent();
    if (!keepFocus || !keepFocus->isShowing() || ++waitedTicks >= kFocusPollTicks ||
        (now && now != keepFocus && now != focusedAtOpen)) {
        stopTimer();
        return;
    }
    if (now == focusedAtOpen) {
        keepFocus->grabKeyboardFocus();
        stopTimer();
    }
}
