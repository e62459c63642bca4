// windowmenubar.h: a program window's menu bar: its copy of the application's menu bar for the
// toolkit's in-window menu bar, with the menus that do not fit moved into an overflow menu ">>".
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <vector>

#include "vek_sysmenu.h"
#include "vek_types.h"

class WindowMenuBar : public juce::MenuBarModel, private juce::Timer {
  public:
    explicit WindowMenuBar(t_object *jwind);
    ~WindowMenuBar() override;

    t_sysmenu *getMenu() const { return menu; }
    // Empties the copy and copies the application's menu bar into it again.
    void copyApplicationBar();
    // Moves menus into or out of the overflow menu until the titles, as measured, fit in the
    // width; a menu brought back that does not fit goes back. A menu open meanwhile keeps its
    // items' commands.
    using Measure = std::function<int(const juce::StringArray &titles)>;
    void fit(const Measure &measure, int width);

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex(int topLevelMenuIndex, const juce::String &name) override;
    void menuItemSelected(int menuItemID, int topLevelMenuIndex) override;
    // A closing menu empties the clue window, which showed the hints of its items.
    void menuBarActivated(bool isActive) override;
    // The hint of the command of an item of this bar's open menu (its result id).
    void showHint(int resultid);

  private:
    bool focusIsAway() const;
    void timerCallback() override;
    t_sysmenu *overflow() const;
    t_atom_long realCount() const;
    bool moveIntoOverflow();
    bool moveBack();
    void dropOverflow();

    t_object *jwind;
    t_sysmenu *menu;
    std::map<int, std::vector<t_atom_long>> cmdids; // of each menu shown, by its index
    juce::Component::SafePointer<juce::Component> focusedAtOpen;
    juce::Component::SafePointer<juce::Component> keepFocus;
    int waitedTicks = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(WindowMenuBar)
};

// The hooks the application fills, as the windows call them.
void windowmenubar_command(t_atom_long cmdid, t_object *jwind);
void windowmenubar_update(t_sysmenu *menu);
juce::MenuBarModel *windowmenubar_custom();
// The hint of the highlighted item of the menu a window's menu bar has open, shown once per item.
void windowmenubar_itemhighlighted(int resultid);
