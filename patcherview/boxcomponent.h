// boxcomponent.h: the component that shows one box in a patcher view. It places itself from the
// box rectangle grown by a margin, paints the box in two passes around its children through a
// drawing context (the object's "paint" and "paintoverchildren"), answers which points belong to
// the box, and turns mouse, key, focus and tooltip events into messages to the box object.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "patcherview/canvas/dragrecipient.h"
#include "patcherview/view/zoomable.h"
#include "vek_types.h"

class BoxLayerTable;
class PatcherComponent;
struct t_boxlayer;

class BoxComponent : public SelectableComponent,
                     public juce::TooltipClient,
                     public juce::FileDragAndDropTarget,
                     public DragRecipient {
  public:
    static constexpr double kMargin = 3.0; // canvas units around the box rectangle

    BoxComponent(t_object *box, PatcherComponent &owner);
    ~BoxComponent() override;
    // The box object shown (not owned) and the patcher component that shows it.
    t_object *getBox() const;
    PatcherComponent &getPatcherComponent() const { return owner; }
    // The text field child (made when the box has a "textfield" object), or null.
    juce::Component *getTextfieldComponent() const { return textfield; }

    // Sends a mouse selector to the box object with the view, the event's point in box
    // coordinates (canvas units), the modifier bits and the two extra values; its answer.
    void *sendMouseMessage(const juce::MouseEvent &e, t_symbol *selector, double extra1,
                           double extra2);
    // The view was locked or unlocked, or entered or left presentation mode.
    void lockedChanged(bool locked);
    void presentationChanged();
    // Shows a component of the object's inside the box (null removes it); owned.
    void setContainedComponent(juce::Component *component);
    juce::Component *getContainedComponent() const { return contained; }
    // Repaints the box without its margin, grown by extra canvas units.
    void repaintInset(double extra);
    // The box rectangle this view shows: "presentation_rect" in presentation, else
    // "patching_rect".
    juce::Rectangle<double> getBoxRect() const;
    // "mousedown" was sent in this gesture and "mouseup" is due.
    bool isPressSent() const { return pressSent; }

    // The box's layers in this view: the named one (made when missing and create is set, else
    // null); invalidating or removing one that does not exist answers -1.
    t_boxlayer *getBoxLayer(t_symbol *name, bool create);
    t_errcode invalidateBoxLayer(t_symbol *name);
    void invalidateAllBoxLayers();
    t_errcode removeBoxLayer(t_symbol *name);

    t_object *getObject() override;
    t_symbol *getObjectKind() override;
    bool isSelectable() override;
    void getCanvasBounds(double &x, double &y, double &width, double &height) override;
    void paintZoomed(juce::Graphics &g, const juce::AffineTransform &transform) override;
    void paintOverChildrenZoomed(juce::Graphics &g,
                                 const juce::AffineTransform &transform) override;

    bool hitTest(int x, int y) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDoubleClick(const juce::MouseEvent &e) override;
    void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel) override;
    bool keyPressed(const juce::KeyPress &key) override;
    bool keyStateChanged(bool isKeyDown) override;
    void focusLost(FocusChangeType cause) override;
    void focusOfChildComponentChanged(FocusChangeType cause) override;
    void resized() override;
    void moved() override;
    juce::MouseCursor getMouseCursor() override;
    juce::String getTooltip() override;
    // Files from the desktop go to the object ("candropfiles", "filedragenter" and the others).
    bool isInterestedInFileDrag(const juce::StringArray &files) override;
    void fileDragEnter(const juce::StringArray &files, int x, int y) override;
    void fileDragMove(const juce::StringArray &files, int x, int y) override;
    void fileDragExit(const juce::StringArray &files) override;
    void filesDropped(const juce::StringArray &files, int x, int y) override;
    // Items dragged inside the program go to the box ("acceptsdrag" and the others).
    t_object *getDragTarget() override { return box; }
    t_object *getDragView() override;

  private:
    struct Painter;
    class MouseTracker;
    class MovementWatcher;

    bool interactive() const;
    void focusGainedSteps();
    void focusLostSteps();
    void sendKey(t_symbol *selector, const juce::KeyPress &key);
    void releaseKeys(bool onlyReleased);
    void layoutContained();
    juce::Point<double> eventToBox(const juce::MouseEvent &e) const;
    bool forwardToContained(const juce::MouseEvent &e, bool wants);
    void sendDragDelta(const juce::MouseEvent &e);
    bool dragsByDelta() const;

    PatcherComponent &owner;
    t_object *box;
    std::unique_ptr<MouseTracker> mouseTracker;
    std::unique_ptr<MovementWatcher> movementWatcher;
    juce::Component *textfield = nullptr;
    juce::Component *contained = nullptr;
    bool containedClicks = true;
    bool containedChildClicks = true;
    juce::Component::SafePointer<juce::Component> forwardTarget;
    juce::MouseCursor savedCursor;
    bool focused = false;
    bool pressSent = false;
    bool highlighted = false;
    std::unique_ptr<BoxLayerTable> layers; // made on first use
};

// The text field component of a box that has a "textfield" object, a new child the box component
// owns.
juce::Component *makeTextfieldComponent(BoxComponent &box);

// The component that shows the box in the view (its "boxcomponent"), or null.
juce::Component *patcherview_boxcomponent(t_object *view, t_object *box);
