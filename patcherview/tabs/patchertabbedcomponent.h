// patchertabbedcomponent.h: the tab bar a patcher window shows while its patcher has tab
// patchers. Each tab shows one patcher: the window's own, or another patcher in a view of its
// own inside the same window. A tab titled "?" opens the window's tab action menu.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "vek_types.h"

class PatcherComponent;

class PatcherTabbedComponent : public juce::TabbedComponent, public juce::FocusChangeListener {
  public:
    static constexpr int kTabBarDepth = 30;

    explicit PatcherTabbedComponent(t_object *view);
    ~PatcherTabbedComponent() override;

    // Follows the patcher's tab list: entries of tabs still listed keep their views, new tabs
    // get views, the others go; the tab shown before stays current when it is still there.
    void refreshTabs();
    // The view shown by the current tab (the frame's view when there is none).
    t_object *getCurrentTabView() const;
    // The view of the tab at the index, or null.
    t_object *getTabView(int index) const;

    juce::TabBarButton *createTabButton(const juce::String &title, int index) override;
    void currentTabChanged(int index, const juce::String &title) override;
    void popupMenuClickOnTab(int index, const juce::String &title) override;
    void globalFocusChanged(juce::Component *focused) override;

  private:
    struct Entry;
    class BarMouseListener;

    Entry *entryFor(t_object *tab) const;
    Entry *entryOf(const juce::Component *content) const;
    std::unique_ptr<Entry> makeEntry(t_object *tab);
    void removeEntry(size_t index);

    t_object *window;
    t_object *view;
    std::vector<std::unique_ptr<Entry>> entries;
    int tabsAdded = 0;
    std::unique_ptr<BarMouseListener> mouseListener;
    bool switchingSuppressed = false;
};
