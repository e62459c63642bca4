// custommenubarmodel.h: the toolkit's menu bar model of the custom menu bar that a switched-on
// "menubar" object shows; a window that puts it in its menu bar shows the custom menus while one
// is switched on and none otherwise.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CustomMenuBarModel : public juce::MenuBarModel {
  public:
    // Listens to the menubar objects for the life of the model (one model at a time).
    CustomMenuBarModel();
    ~CustomMenuBarModel() override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex(int topLevelMenuIndex, const juce::String &menuName) override;
    void menuItemSelected(int menuItemID, int topLevelMenuIndex) override;
};
