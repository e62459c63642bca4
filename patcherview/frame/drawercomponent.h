// drawercomponent.h: the sidebar drawer at the right of a patcher window, which shows one
// component, and the divider between it and the patcher.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class DrawerComponent : public juce::Component {
  public:
    // The content is not owned; it fills the drawer.
    void setContent(juce::Component *content);
    juce::Component *getContent() const { return content.getComponent(); }
    void resized() override;

  private:
    juce::Component::SafePointer<juce::Component> content;
};

class DividerComponent : public juce::Component {
  public:
    static constexpr int kWidth = 6;

    explicit DividerComponent(DrawerComponent &drawer);
    DrawerComponent &getDrawer() const { return drawer; }
    void paint(juce::Graphics &g) override;

  private:
    DrawerComponent &drawer;
};
