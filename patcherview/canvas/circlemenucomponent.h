// circlemenucomponent.h: the circle menu on a patcher's canvas: the wheel at a box's left edge
// whose segments show the titles of the interface definition's menus and open them for the box.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "patcherview/view/zoomable.h"
#include "ui/circlemenu/circlemenu.h"

class BoxComponent;
class PatcherComponent;

// The wheel keeps its size on the screen at every zoom and overlaps the box's left edge by 4.5
// canvas units; it is drawn only while the pointer is on it or a menu of it runs. The hovered
// segment's title shows in a small label window below it.
class CircleMenuComponent : public ZoomableComponent,
                            private juce::ComponentListener,
                            private juce::Timer {
  public:
    static constexpr double kOverlap = 4.5;
    static constexpr int kLabelHeight = 18;
    static constexpr int kLabelGap = 3;
    static constexpr int kTrackInterval = 50;   // milliseconds between looks at the pointer
    static constexpr int kPointerIntoMenu = 10; // below the top of a popup the pointer is moved to

    CircleMenuComponent(BoxComponent &box, PatcherComponent &pc);
    ~CircleMenuComponent() override;
    void getCanvasBounds(double &x, double &y, double &width, double &height) override;
    void paint(juce::Graphics &g) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;

    // The segment under the point (component pixels).
    int segmentAt(juce::Point<int> p) const;
    // A new hovered segment shows its label, or with the button down opens its menu.
    void updateHover(juce::Point<int> p, bool button);
    // Hides the wheel and its label unless a menu runs.
    void collapse();
    // Draws the wheel as though the pointer had entered it.
    void expand();
    int getHovered() const { return hovered; }
    bool isExpanded() const { return expanded; }
    bool isMenuOpen() const { return menusOpen > 0; }
    BoxComponent &getBoxComponent() const { return box; }
    // The label window (on the desktop while a title shows).
    juce::Component &getLabel();

  private:
    class Label;

    void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;
    void componentBeingDeleted(juce::Component &c) override;
    void timerCallback() override;
    void showSegment(bool open, bool fromPointer);
    void showLabel(juce::Point<int> corner);
    // Runs the popup; false when this wheel went while it ran.
    bool runMenu(CircleMenuPopup &p, juce::Point<int> corner);
    juce::Point<int> segmentPoint(juce::Point<int> corner) const;
    static void highlighted(void *data, const char *text, t_atom_long itemid, char active,
                            char ticked, char separator, void *itemcomponent);

    BoxComponent &box;
    juce::Component &watched;
    PatcherComponent &owner;
    int hovered = -1;
    bool expanded = false;
    int menusOpen = 0;
    bool pendingReopen = false;
    bool pointerInside = false;
    t_symbol *tracked = nullptr;        // the command of the enumerated entry last reported
    CircleMenuPopup *running = nullptr; // the popup while it shows
    juce::Rectangle<int> menuBounds;    // where the popup was placed, on the screen
    bool movePointer = false;           // the placement wants the pointer in the popup
    std::unique_ptr<Label> label;
};
