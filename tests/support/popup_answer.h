// popup answer: a popup handler for tests that records the items a popup shows and chooses one
// by its text, in place of a user.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

struct PopupAnswer {
    // The last popup's items: "-" a separator, "!" before a ticked item, "(" before a greyed one.
    static inline std::vector<std::string> shown;
    // The text of the item to choose; none when no item has it.
    static inline std::string choose;

    static void reset() {
        shown.clear();
        choose.clear();
    }

    static int answer(juce::PopupMenu &popup, juce::Point<int>) {
        shown.clear();
        int chosen = 0;
        for (juce::PopupMenu::MenuItemIterator it(popup); it.next();) {
            const juce::PopupMenu::Item &item = it.getItem();
            if (item.isSeparator) {
                shown.push_back("-");
                continue;
            }
            const std::string text = item.text.toStdString();
            shown.push_back(std::string(item.isTicked ? "!" : "") + (item.isEnabled ? "" : "(") +
                            text);
            if (text == choose) chosen = item.itemID;
        }
        return chosen;
    }
};
