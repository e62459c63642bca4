// drawercomponent.h: the side panel ("drawer") at the right of a patcher window, with the row
// of tab buttons its drawer controller names, and the divider the user drags to resize it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "vek_object.h"

// The drawer's tab row: one toggle button per entry of the controller's "tabs", joined into one
// centred group. A click tells the controller "clicked" with the tab's name.
class DrawerBarComponent : public juce::Component, public juce::Button::Listener {
  public:
    static constexpr int kHeight = 26;

    explicit DrawerBarComponent(t_object *controller);
    ~DrawerBarComponent() override;

    // Selects the tab of that name without notifying; none (or no match) clears them all.
    void setSelected(const juce::String *name);
    int getNumButtons() const { return buttons.size(); }
    juce::TextButton *getButton(int index) const { return buttons[index]; }

    void resized() override;
    void paint(juce::Graphics &g) override;
    void buttonClicked(juce::Button *button) override;

  private:
    t_object *controller;
    juce::OwnedArray<juce::TextButton> buttons;
};

class DrawerComponent : public juce::Component {
  public:
    // Without a controller (or when its width is unset) the drawer starts this wide.
    static constexpr int kDefaultWidth = 250;

    explicit DrawerComponent(t_object *controller);
    ~DrawerComponent() override;

    // The content is not owned; it fills the drawer below the tab bar.
    void setContent(juce::Component *content);
    juce::Component *getContent() const { return content.getComponent(); }
    DrawerBarComponent &getBar() const { return *bar; }
    t_object *getController() const { return controller; }
    void resized() override;

  private:
    t_object *controller;
    std::unique_ptr<DrawerBarComponent> bar;
    juce::Component::SafePointer<juce::Component> content;
};

// The strip between the patcher and the drawer; dragging it sideways changes the drawer's width.
class DividerComponent : public juce::Component {
  public:
    static constexpr int kWidth = 6;

    explicit DividerComponent(DrawerComponent &drawer);
    DrawerComponent &getDrawer() const { return drawer; }
    void paint(juce::Graphics &g) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;

  private:
    juce::Rectangle<int> boundsAtPress;
    DrawerComponent &drawer;
};
