// consolepanel.h: the console window's content: its toolbar (clear all, sort by time, save, and
// the search field) above the console's data view.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

// The toolbar's height in pixels.
constexpr int kConsoleToolbarHeight = 30;

class ConsolePanel : public juce::Component {
  public:
    // The data view component stays its owner's; the panel only shows it below the toolbar.
    explicit ConsolePanel(juce::Component *dataview);
    ~ConsolePanel() override;

    void resized() override;
    void paint(juce::Graphics &g) override;
    // The search field takes the keyboard focus with its text selected.
    void focusSearch();
    // The toolbar's controls, by their component ids: "vekclearall", "sortbytime", "windsaveas",
    // "search".
    juce::Component *control(const juce::String &id) const;
    juce::Component *dataView() const { return dataview_; }

  private:
    void find();

    juce::Component *dataview_;
    juce::TextButton clear_{"Clear All"};
    juce::TextButton sort_{"Sort by Time"};
    juce::TextButton save_{"Save..."};
    juce::TextEditor search_;
};
