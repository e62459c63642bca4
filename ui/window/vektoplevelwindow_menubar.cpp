// VekTopLevelWindow menu bar: a program window shows its copy of the application's menu bar (or
// the custom menu bar) in the toolkit's in-window menu bar, kept on one line by its overflow menu.
#include "graphics/sysmenu.h"
#include "ui/window/jwind.h"
#include "ui/window/jwind_internal.h"

namespace {

int titles_width(juce::MenuBarComponent &bar, const juce::StringArray &titles) {
    int total = 0;
    for (int i = 0; i < titles.size(); ++i)
        total += bar.getLookAndFeel().getMenuBarItemWidth(bar, i, titles[i]);
    return total;
}

} // namespace

void VekTopLevelWindow::attachMenuBar() {
    detachMenuBar();
    if (isFloating || !getPeer()) return;
    menuCopy = std::make_unique<WindowMenuBar>(&jwind->ob);
    hasNativeMenuBar = true;
    refreshMenuBar();
}

void VekTopLevelWindow::detachMenuBar() {
    if (!hasNativeMenuBar) return;
    setMenuBar(nullptr);
    shownMenuBar = nullptr;
    menuCopy.reset();
    hasNativeMenuBar = false;
}

// An empty copy shows no bar at all, so windows take no room for it before the menus exist.
void VekTopLevelWindow::refreshMenuBar() {
    if (!menuCopy) return;
    menuCopy->copyApplicationBar();
    juce::MenuBarModel *shown = windowmenubar_custom();
    if (!shown && sysmenu_itemcount(menuCopy->getMenu()) > 0) shown = menuCopy.get();
    if (shown != shownMenuBar) {
        shownMenuBar = shown;
        setMenuBar(shown);
    }
    fittedWidth = -1;
    fitMenuBar(getWidth());
}

void VekTopLevelWindow::fitMenuBar(int width) {
    auto *bar = dynamic_cast<juce::MenuBarComponent *>(getMenuBarComponent());
    if (!bar) return;
    if (menuCopy && shownMenuBar == menuCopy.get()) {
        menuCopy->fit([bar](const juce::StringArray &titles) { return titles_width(*bar, titles); },
                      width);
        fittedWidth = width;
    }
    bar->menuBarItemsChanged(shownMenuBar);
}

// Without the toolkit running there are no windows, and asking for them would start its window
// list.
void jwind_refreshmenubars() {
    if (!juce::MessageManager::getInstanceWithoutCreating()) return;
    for (VekTopLevelWindow *w : jwind_programwindows())
        w->refreshMenuBar();
}

void jwind_fitmenubar(void *syswind, t_atom_long width, t_atom_long) {
    if (!syswind || !juce::MessageManager::getInstanceWithoutCreating()) return;
    for (VekTopLevelWindow *w : jwind_programwindows())
        if (w->getPeer() && w->getPeer()->getNativeHandle() == syswind)
            w->fitMenuBar(static_cast<int>(width));
}
