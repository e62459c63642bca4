// jpatcherholder.h: the patcher holder: an existing patcher view shown in a floating, rounded,
// always-on-top window whose owner object decides what clicks, double clicks, mouse moves and
// keys over the boxes do (pickers built as patchers). The class "jpatcherholder" is what other
// objects use; JPatcherHolderComponent is the window, PatcherClickScreen the transparent cover
// over the patcher component and PrototypeButtonComponent the count badge on a box.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "patcherview/view/zoomable.h"
#include "vek_types.h"

class BoxComponent;
class PatcherComponent;
class PatcherClickScreen;

// A desktop window painted as a rounded rectangle in its fill colour, with a corner resizer.
class RoundedResizableWindow : public juce::ResizableWindow {
  public:
    using juce::ResizableWindow::ResizableWindow;
    // The colour of the window's body.
    virtual juce::Colour getFillColour() = 0;
    void paint(juce::Graphics &g) override;
    void resized() override;
};

class JPatcherHolderComponent : public RoundedResizableWindow {
  public:
    JPatcherHolderComponent(t_object *view, t_object *target, t_object *owner);
    ~JPatcherHolderComponent() override;

    juce::Colour getFillColour() override;
    int getDesktopWindowStyleFlags() const override;
    PatcherClickScreen *getClickScreen() const { return screen.get(); }
    // The owner's answer to an action that said "close": the owner hears "invisaction", the view
    // turns invisible and the target hears "showtarget" 0.
    void closeFromAction();
    // The view turns invisible, the window hides and leaves the desktop.
    void hideHolder();
    // Shows the window, focused and modal, with the screen's highlight cleared.
    void showHolder();
    t_object *getView() const { return view; }
    t_object *getOwner() const { return owner; }
    juce::ComponentBoundsConstrainer *getHolderConstrainer() const { return constrainer.get(); }

    bool keyPressed(const juce::KeyPress &key) override;
    void inputAttemptWhenModal() override;
    void focusOfChildComponentChanged(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;

  private:
    void applyOwnerOptions();
    void focusLeft();

    t_object *view;
    t_object *target;
    t_object *owner;
    std::unique_ptr<PatcherClickScreen> screen; // a child of the patcher component
    std::unique_ptr<juce::ComponentBoundsConstrainer> constrainer;
    char closing = 0;
};

class PrototypeButtonComponent;

class PatcherClickScreen : public juce::Component, public juce::ComponentListener {
  public:
    PatcherClickScreen(PatcherComponent &patcherComponent, JPatcherHolderComponent &holder,
                       t_object *target, t_object *owner, t_object *view);
    ~PatcherClickScreen() override;

    // The box drawn with a highlight (its badge follows), null for none.
    void setHighlightedBox(t_object *box);
    t_object *getHighlightedBox() const { return highlightedBox; }
    t_symbol *getCaption() const { return caption; }
    PrototypeButtonComponent *getBadge() const { return badge.get(); }
    BoxComponent *getTrackedBox() const { return trackedBox.getComponent(); }
    // Clears the highlight, the caption and the tracked box and deletes the badge.
    void clearHighlight();
    void deleteBadge();
    // The badge was clicked: the highlight goes and the owner hears "specialclick".
    void badgeClicked(t_object *box);
    // The owner's typed answer to an action about the box, with an extra argument when given
    // (the long 0 without an owner).
    t_atom action(const char *selector, t_object *box, const t_atom *extra = nullptr);

    void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;
    void paint(juce::Graphics &g) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDoubleClick(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseMove(const juce::MouseEvent &e) override;
    bool keyPressed(const juce::KeyPress &key) override;

  private:
    BoxComponent *boxAt(const juce::MouseEvent &e);
    void press(const juce::MouseEvent &e, const char *selector, bool doubleClick);
    void leaveTrackedBox(BoxComponent *box, const juce::MouseEvent &e);
    bool keyAnswer(const t_atom &answer, bool tab);

    t_object *target;
    JPatcherHolderComponent &holder;
    t_object *owner;
    t_object *view;
    juce::ComponentDragger windowDragger;
    char draggingWindow = 0;
    t_object *highlightedBox = nullptr;
    t_symbol *caption = nullptr;
    juce::Component::SafePointer<BoxComponent> pressedBox;
    juce::Component::SafePointer<PatcherComponent> patcherComponent;
    juce::Component::SafePointer<BoxComponent> trackedBox;
    std::unique_ptr<PrototypeButtonComponent> badge; // a child
    juce::uint32 lastKeyTime = 0;
    juce::Point<int> lastMousePosition;
};

// The count badge centred on the top edge of a box.
class PrototypeButtonComponent : public ZoomableComponent, public juce::ComponentListener {
  public:
    PrototypeButtonComponent(PatcherZoomContext *context, BoxComponent &box,
                             PatcherClickScreen &screen, t_atom_long count);
    ~PrototypeButtonComponent() override;

    void getCanvasBounds(double &x, double &y, double &width, double &height) override;
    void paint(juce::Graphics &g) override;
    void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    t_atom_long getCount() const { return count; }

  private:
    float textWidth = 0;
    float textHeight = 0;
    juce::Colour fillColour{102, 124, 46};
    juce::String text;
    char mouseOver = 0;
    char pressed = 0;
    juce::DropShadowEffect shadow;
    PatcherClickScreen &screen;
    t_atom_long count;
    juce::Component::SafePointer<BoxComponent> box;
};

// Registers "jpatcherholder" in "nobox" once.
void jpatcherholder_initclass();
// The window of a "jpatcherholder" object, or null.
JPatcherHolderComponent *jpatcherholder_window(t_object *holder);
