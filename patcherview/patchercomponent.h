// patchercomponent.h: the component that edits one patcher in a view. It owns the zoom context,
// the scrolling viewport over the content component, the world of 65536 x 65536 in which the
// boxes and cords lie on six layers, the tables from boxes and cords to their components, and
// the editing listeners; it follows the patcher's box and cord notifications.
#pragma once

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "patcherview/canvas/dragrecipient.h"
#include "patcherview/selectedcomponentset.h"
#include "vek_qelem.h"
#include "vek_types.h"

class BoxComponent;
class PatchlineComponent;
class PatcherComponentListener;
class PatcherContentComponent;
class PatcherLayerComponent;
class PatcherViewport;
class PatcherWorldComponent;
class SelectableComponent;
struct PatcherZoomContext;
class VekViewport;

// It is also the drag container of the drags its boxes start, and a drag target whose drops go
// to the patcher.
class PatcherComponent : public juce::Component,
                         public juce::DragAndDropContainer,
                         public DragRecipient,
                         public juce::FileDragAndDropTarget {
  public:
    // The six layers of the world, bottom to top.
    enum class Layer { backgroundBox, box, patchline, overlay, patching, presentation };
    static constexpr int kLayerCount = 6;

    // The view (may be null) is asked for its lock and presentation by updateMode.
    explicit PatcherComponent(t_object *patcher, t_object *view = nullptr);
    ~PatcherComponent() override;
    // The patcher edited and the view (not owned).
    t_object *getPatcher() const;
    t_object *getView() const;
    // The content component, shown by the viewport, the world in it and its layers, all owned.
    PatcherContentComponent &getContent() const;
    PatcherWorldComponent &getWorld() const;
    PatcherLayerComponent &getLayer(Layer layer) const;
    PatcherViewport &getPatcherViewport();
    VekViewport &getViewport();
    PatcherZoomContext &getZoomContext() const;

    // The component of a box or cord of this patcher, or null.
    BoxComponent *getBoxComponent(t_object *box) const;
    PatchlineComponent *getPatchlineComponent(t_object *cord) const;
    // Every box component in the order the boxes were added; every cord component.
    const std::vector<BoxComponent *> &getBoxComponents() const { return boxComponents; }
    const std::vector<PatchlineComponent *> &getPatchlineComponents() const {
        return patchlineComponents;
    }

    // Makes the components of the boxes and cords the patcher holds, as a new view does.
    void addExistingObjects();
    // The view's "boxnotify" and "linenotify".
    void boxNotify(t_symbol *what, t_object *box);
    void lineNotify(t_symbol *what, t_object *cord);

    // Takes the view's "locked" and "presentation" and re-arranges the layers and components.
    void updateMode(bool animate);
    bool isLocked() const;
    bool isPresentation() const;
    // Whether the cord layer shows while the view is unlocked (true at first).
    void setShowPatchlinesWhenUnlocked(bool show);
    bool getShowPatchlinesWhenUnlocked() const { return showPatchlinesWhenUnlocked; }
    // The background boxes take clicks while the view is locked or "bglocked" is off.
    void updateBackgroundClicks();
    // Recomputes the content's extent from the boxes, the cords and the visible area.
    void updateContentBounds();
    // Asks for updateContentBounds from the main queue (one for a burst of changes).
    void setBoundsPending();
    // Zooms the view about the centre of the visible area; near 1 becomes exactly 1.
    void setZoom(double zoom);
    // Scrolls so that the canvas point lies at the top left, animated over
    // "patcher_scrollanimatetime" when asked.
    void scrollTo(double x, double y, bool animate);
    // A point of the component in canvas coordinates (unrounded).
    juce::Point<double> componentToCanvas(juce::Point<int> point,
                                          const juce::Component &component) const;

    // Editing listeners, each once; hooks go to them last first.
    void addListener(PatcherComponentListener *listener);
    void removeListener(PatcherComponentListener *listener);
    const std::vector<PatcherComponentListener *> &getListeners() const { return listeners; }
    template <typename Hook> void raise(Hook hook) {
        for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
            ((*it)->*hook)(*this);
    }

    // The box handlers of pointer editing: each answers whether the box object gets the event
    // itself (a locked view, or its unlocked interaction); otherwise the event edits.
    bool boxMouseDown(const juce::MouseEvent &e, BoxComponent &box, int hitKind, int hitIndex,
                      bool textClick);
    bool boxMouseDrag(const juce::MouseEvent &e, BoxComponent &box);
    bool boxMouseUp(const juce::MouseEvent &e, BoxComponent &box);
    // Enter, move and exit reach the box object only in a locked view.
    bool boxMouseEnter(const juce::MouseEvent &e, BoxComponent &box);
    bool boxMouseMove(const juce::MouseEvent &e, BoxComponent &box);
    bool boxMouseExit(const juce::MouseEvent &e, BoxComponent &box);
    // The box that gets unlocked interaction now, and the box whose text is edited, or null.
    BoxComponent *getInteractionBox() const { return interactionBox; }
    void setInteractionBox(BoxComponent *box);
    BoxComponent *getEditingBox() const { return editingBox; }
    // A cord being made follows the mouse.
    bool isMakingCord() const { return newCord != nullptr; }
    SelectedComponentSet &getBoxSelection() { return boxSelection; }
    SelectedComponentSet &getPatchlineSelection() { return patchlineSelection; }
    // The selection colour for box painting: active or inactive by the view's "active".
    juce::Colour getSelectionColour() const;
    // Either selection changed: a later duplicate no longer repeats the last displacement.
    void selectionChanged();
    // The span of the last duplicate's originals (empty: none).
    juce::Rectangle<double> getLastDuplicate() const { return lastDuplicate; }

    // Keys reaching the content component. The record form carries what the toolkit's key press
    // leaves out: whether the key was already down before this press, and the physical key.
    struct KeyRecord {
        juce::KeyPress key;
        bool autoRepeat = false;
        int physicalKey = 0;
    };
    // The record of a key press from the toolkit: a key already held and still down repeats.
    KeyRecord keyRecordOf(const juce::KeyPress &key) const;
    // The content's keys (those left unhandled pass on to the parents, not to this component).
    using juce::Component::keyPressed;
    bool keyPressed(const KeyRecord &record);
    bool keyStateChanged(bool isKeyDown) override;

    // Drags over the canvas: their messages go to the patcher with the view; a drop arrives at
    // its canvas point.
    t_object *getDragTarget() override { return patcher; }
    t_object *getDragView() override { return view; }
    void itemDropped(const SourceDetails &details) override;
    // Files from the desktop go to the view ("isinterestedinfiledrag", "dragenter", "dragmove",
    // "dragexit", "dropfiles") with the point in this component's pixels; a drop is followed by
    // the exit.
    bool isInterestedInFileDrag(const juce::StringArray &files) override;
    void fileDragEnter(const juce::StringArray &files, int x, int y) override;
    void fileDragMove(const juce::StringArray &files, int x, int y) override;
    void fileDragExit(const juce::StringArray &files) override;
    void filesDropped(const juce::StringArray &files, int x, int y) override;

    // Edit commands of the view.
    void cut();
    void copy(bool compressed);
    void paste(bool atPoint);
    void clear();
    void duplicate();
    void openReference();
    void deleteSelection();
    // The box whose text is edited.
    void setEditingBox(BoxComponent *box);
    BoxComponent *endEditBox();
    void insertBoxText(BoxComponent &box, const char *text);
    // Where the last press on the canvas went down (component coordinates).
    void setPressPoint(juce::Point<int> point) { pressPoint = point; }

    // Moving boxes: the selection or the given boxes (atoms of boxes or scripting names), each
    // gesture one undoable transaction named "<verb> <box or boxes>".
    void beginMovingSelection(bool startedByMouse);
    void beginMoving(t_atom_long count, const t_atom *boxes, const char *verb, bool startedByMouse);
    void moveBoxes(double dx, double dy);
    void endMoving();
    bool isMoving() const { return moving; }
    // The rectangle attribute gestures change in this view.
    t_symbol *gestureRectName() const;
    // Scrolls to show the canvas rectangle, animated when asked.
    void scrollViewToShow(juce::Rectangle<double> canvas, bool animate);

    // The pointer's hover target: kind 0 none, 1 box body, 2 inlet, 3 outlet, 5 cord (unlocked),
    // 6 cord (locked); the index is the inlet, outlet or segment.
    struct Hover {
        juce::Component *component = nullptr;
        int kind = 0;
        int index = 0;
    };
    // The current press: the pressed box or cord component, its kind (a box hit kind, 4 a size
    // handle, 5 a cord), the previous press's kind, the iolet, handle or segment index and the
    // modifier keys at the press.
    struct Press {
        juce::Component *component = nullptr;
        int kind = 0;
        int previousKind = 0;
        int index = 0;
        juce::ModifierKeys mods;
    };
    const Hover &getHover() const { return hover; }
    const Press &getPress() const { return press; }

    // --- pointer editing on the canvas and on boxes ---

    // The canvas's own mouse: the content component passes on the events of the empty canvas.
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    // The rubber band in world coordinates, drawn by the content while it is active.
    bool isRubberBandActive() const { return rubberBandActive; }
    juce::Rectangle<int> getRubberBand() const { return rubberBand; }
    // Selects the boxes the band meets (with shift: toggled against the selection when the band
    // began) and, with alt outside presentation, the cords likewise.
    void rubberBandSelect(bool alt, bool shift);
    // A drag outside the visible area scrolls by a fifth of the overshoot (at most 100 pixels) and
    // repeats every kAutoScrollRepeatMs by the ui clock while the mouse is held there.
    static constexpr int kAutoScrollRepeatMs = 50;
    void autoScroll(const juce::MouseEvent &e);
    // The repeat's tick: repeats the last drag when its time on the ui clock has come.
    void autoScrollTick();
    // Removes the inspector button and, unless it is busy, the circle menu of a hovered box.
    void removeHoverOverlays();
    // A selection changed: a press under way is marked as having changed it.
    void notePressChangedSelection();
    // An alt-drag made its copy in this press.
    bool isDuplicated() const { return duplicated; }

    // Replaces the hover target, running the listeners' leave and enter hooks when it changes.
    void setHover(int kind, juce::Component *component, int index);

    // --- resizing and group scaling ---

    // Set while the boxes moved are a fresh duplicate (an alt-drag's copies): a move then
    // carries both their rectangles.
    void setDuplicated(bool made) { movingDuplicate = made; }
    // The patching-mode grow box, the scaling frame and the presentation handles of a box (in the
    // order they were added); null or empty when there are none.
    class BoxSizingComponent *getSizingComponent() const;
    class BoxScalingComponent *getScalingComponent() const;
    std::vector<BoxSizingComponent *> getPresentationHandles(const BoxComponent &box) const;
    // The cords of the patcher whose both ends are among the boxes.
    std::vector<t_object *> getCordsBetween(const std::vector<t_object *> &boxes) const;
    // A canvas rectangle in screen pixels.
    juce::Rectangle<int> canvasToScreen(juce::Rectangle<double> canvas) const;

    // Resizing boxes through a handle (0 top-left, 1 top, 2 top-right, 3 right, 4 bottom-right,
    // 5 bottom, 6 bottom-left, 7 left; 9 none), each gesture one undoable transaction.
    void beginSizingSelection(int handle);
    void beginSizing(t_atom_long count, const t_atom *boxes, int handle);
    void sizeBoxes(double dx, double dy);
    void endSizing();
    bool isSizing() const { return sizing; }
    int getSizingHandle() const { return sizingHandle; }
    // Adjusts the proposed edges to keep the start rectangle's aspect ratio for the handle.
    static void keepProportion(juce::Rectangle<double> start, int handle, double &left, double &top,
                               double &right, double &bottom);
    // Shows or removes the scaling frame around the selection.
    void toggleScaling();
    void deleteScalingComponent();
    // The grow box of a hovered box in patching mode: shown when the point (component
    // coordinates of the box) lies on it and nothing else forbids it, else removed.
    void updateGrowBox(BoxComponent &box, juce::Point<int> point, int hitKind,
                       juce::ModifierKeys mods);
    void deleteSizingComponent();
    // The eight handles of a box selected in presentation mode, or none.
    void updatePresentationHandles(BoxComponent &box);
    // The boxes of the move or resize in progress, as object atoms (allocated when *atoms is
    // null); -1 when a given array is too short.
    t_errcode getDraggedBoxesAsAtoms(t_atom_long *count, t_atom **atoms) const;

    // --- making and editing patch cords ---

    // The cord being made (a real cord of the patcher with one open end), or null.
    t_object *getNewCord() const { return newCord; }
    bool isReconnecting() const { return reconnecting; }
    // The handle the mouse is on (a PatchlineHandleComponent) or null; null deletes the formerly
    // active handle unless its cord is still selected.
    void setActiveHandle(juce::Component *handle);
    juce::Component *getActiveHandle() const { return handleComponent; }
    // The handles shown at the ends of the one selected cord (and an active one).
    std::vector<juce::Component *> getPatchlineHandles() const;
    // The deleter button shown in a locked view, or null; closing deletes it.
    juce::Component *getPatchlineDeleter() const { return patchlineDeleter.get(); }
    void closePatchlineDeleter();

    // A cord that follows the mouse from an outlet (or an inlet) of a box.
    void startCord(t_object *box, int index, bool fromOutlet);
    // The open end follows a world point; the target under it becomes the hover.
    void dragCordEnd(juce::Point<int> world);
    void findCordTarget(juce::Point<double> canvas);
    // Connects at the hover target or abandons the cord.
    void completeCord(const juce::MouseEvent &e);
    // Frees a cord that was not connected and ends its transaction.
    void endCordDrag();
    void insertSegment(juce::Point<int> world);
    // Alt-press while a cord is made: drops the segment next to the moving end.
    void removeCordSegment();
    bool isSegmentedCord() const { return segmentedCord; }
    void setSegmentedCord(bool segmented) { segmentedCord = segmented; }
    bool isNewCordFromOutlet() const { return newCordFromOutlet; }
    // The cord component under the event's point and its segment, or null.
    PatchlineComponent *hitTestPatchlines(const juce::MouseEvent &e, int &segment);
    void patchlinePress(const juce::MouseEvent &e, PatchlineComponent &cord, int segment);
    bool isDraggingSegment() const { return segmentCord != nullptr; }
    void dragSegment(juce::Point<int> world);
    void forgetSegment();
    // A drag of an active cord handle re-attaches (or with alt copies) the connection.
    bool hasActiveHandle() const { return handleComponent != nullptr; }
    void dragCordHandle(juce::Point<int> world);
    void updatePatchlineHandles();
    // Locked view with "lockededit": the deleter button of the cord under the pointer.
    void showPatchlineDeleter(const juce::MouseEvent &e, PatchlineComponent &cord);

    void resized() override;
    void paint(juce::Graphics &g) override;
    void focusGained(FocusChangeType cause) override;
    void lookAndFeelChanged() override;

  private:
    // A file drag message to the view with the point and the paths; the view's answer.
    bool sendFileMessage(const char *selector, const juce::StringArray &files,
                         juce::Point<int> point);
    void buildCanvas();
    void addBox(t_object *box);
    void removeBox(t_object *box);
    void addCord(t_object *cord);
    void removeCord(t_object *cord);
    void applyBoxNotification(t_symbol *what, BoxComponent &component);
    void applyCordNotification(t_symbol *what, PatchlineComponent &component);
    void placeInZOrder(BoxComponent &component);
    void updateBoxVisibility(BoxComponent &component);
    void updateCordVisibility(PatchlineComponent &component);
    void arrangeLayers();
    bool boxHiddenInView(t_object *box) const;
    bool cordHiddenInView(t_object *cord) const;
    void setComponentInterception(BoxComponent &component);
    juce::Rectangle<double> contentExtent() const;
    juce::Point<double> visibleCanvasOrigin() const;
    void scrollToCanvasPoint(juce::Point<double> canvas, int duration);
    bool editKeyPressed(const KeyRecord &record);
    bool navigateKey(const juce::KeyPress &key);
    bool nudgeKey(const juce::KeyPress &key);
    bool typeIntoBox(const juce::KeyPress &key);
    bool placeObjectKey(const juce::KeyPress &key);
    void broadcastKey(const KeyRecord &record);
    bool focusedBoxCommand(const char *selector);
    juce::Rectangle<double> draggedSpan() const;
    void finishGesture();

    t_object *patcher;
    t_object *view;
    bool showPatchlinesWhenUnlocked = true;
    std::unique_ptr<PatcherZoomContext> zoomContext;
    std::unique_ptr<PatcherViewport> viewport;
    std::unique_ptr<PatcherContentComponent> content;
    std::unique_ptr<PatcherWorldComponent> world;
    std::array<std::unique_ptr<PatcherLayerComponent>, kLayerCount> layers;
    std::unordered_map<t_object *, BoxComponent *> boxTable;
    std::unordered_map<t_object *, PatchlineComponent *> patchlineTable;
    std::vector<BoxComponent *> boxComponents;
    std::vector<PatchlineComponent *> patchlineComponents;
    SelectedComponentSet boxSelection;
    SelectedComponentSet patchlineSelection;
    t_object *newCord = nullptr;
    BoxComponent *editingBox = nullptr;
    BoxComponent *interactionBox = nullptr;
    std::vector<PatcherComponentListener *> listeners;
    t_qelem *boundsQelem = nullptr;
    bool holdBounds = false;
    bool moving = false;
    bool firstMoveStep = false;
    std::vector<BoxComponent *> draggedBoxes;
    // While a move step runs, the cords it changes are gathered here and followed once each at
    // the step's end: each cord hears of both of its ends and of its bends.
    struct CordHold {
        explicit CordHold(PatcherComponent &component);
        ~CordHold();
        CordHold(const CordHold &) = delete;
        CordHold &operator=(const CordHold &) = delete;
        PatcherComponent &owner;
    };
    bool holdCords = false;
    std::vector<PatchlineComponent *> heldCords;
    void followHeldCords();
    juce::Rectangle<double> lastDuplicate;
    juce::Point<int> pressPoint;
    bool locked = true;
    bool presentation = false;
    Hover hover;
    Press press;

    // --- pointer editing state ---

    juce::Point<double> canvasOf(const juce::MouseEvent &e) const;
    juce::Point<int> worldOf(const juce::MouseEvent &e) const;
    void startPress(const juce::MouseEvent &e);
    void endPress();
    int openRectEdgesAt(juce::Point<double> canvas, bool &device) const;
    void beginOpenRectDrag(int edges, bool device);
    void dragOpenRect(const juce::MouseEvent &e);
    void dragRubberBand(const juce::MouseEvent &e);
    void canvasReleaseLocked(const juce::MouseEvent &e);
    bool canvasReleaseCord(const juce::MouseEvent &e);
    void maybeOpenExplorer(const juce::MouseEvent &e, bool band);
    void canvasPressWithCord(const juce::MouseEvent &e);
    bool bandQualifies(const BoxComponent &box) const;
    void stopAutoScroll();
    bool unlockedInteraction(const juce::MouseEvent &e, BoxComponent &box);
    juce::MouseEvent pressOn(const juce::MouseEvent &e, BoxComponent &c) const;
    void boxPressOn(const juce::MouseEvent &e, BoxComponent &box, int hitKind, int hitIndex,
                    bool textClick);
    bool boxPressNothing(const juce::MouseEvent &e, BoxComponent *&box, int &hitKind,
                         int &hitIndex);
    void boxPressIolet(const juce::MouseEvent &e, BoxComponent &box, int hitKind, int hitIndex);
    void boxPressSelect(const juce::MouseEvent &e, BoxComponent &box, bool textClick);
    void boxDragBody(const juce::MouseEvent &e, juce::Point<double> offset);
    void boxReleaseClick(const juce::MouseEvent &e, BoxComponent &box);
    void updateHoverButton(const juce::MouseEvent &e, BoxComponent &box, int hitKind);

    bool mouseDownOnCanvas = false;
    bool lockedPress = false;
    bool rightClickPending = false;
    bool pressChangedSelection = false;
    bool rubberBandActive = false;
    bool rubberBandStarted = false;
    bool justSelectedByShift = false;
    bool editOnRelease = false;
    bool duplicated = false;
    bool pressMoved = false;
    int openRectEdges = 0; // bit 0 the right edge, bit 1 the bottom edge
    bool openRectDevice = false;
    juce::Rectangle<double> openRect;
    juce::Point<double> pressCanvas;
    juce::Point<int> pressWorld;
    juce::Point<int> lastMouse; // world coordinates
    juce::Rectangle<int> rubberBand;
    bool cordsFromInlets = true;                           // a press on an inlet starts a cord
    juce::Component::SafePointer<BoxComponent> pressedBox; // gone when the box is removed
    std::unique_ptr<juce::MouseEvent> autoScrollEvent;     // the drag a repeat sends again
    juce::Component::SafePointer<juce::Component> autoScrollTarget;
    juce::Point<int> autoScrollAt; // the repeated drag's point in the viewport
    juce::uint32 autoScrollDue = 0;
    std::unique_ptr<juce::Timer> autoScrollTimer;

    // --- resizing and scaling state ---

    void takeDraggedBoxes(t_atom_long count, const t_atom *boxes);
    bool movingDuplicate = false;
    std::unique_ptr<juce::Component> sizingComponent;
    std::unique_ptr<juce::Component> scalingComponent;
    std::vector<std::unique_ptr<juce::Component>> presentationHandles;

    bool sizing = false;
    int sizingHandle = 9;

    // --- patch cord state ---

    bool segmentedCord = false;
    bool newCordFromOutlet = false;
    bool pendingCordStart = false;
    bool reconnecting = false;
    PatchlineComponent *segmentCord = nullptr;
    int segmentIndex = 0;
    juce::Component *handleComponent = nullptr;
    t_object *formerBox = nullptr;
    int formerIndex = 0;
    // The transactions a handle drag and a segment drag opened (closed only while innermost).
    t_object *cordTransaction = nullptr;
    t_object *segmentTransaction = nullptr;
    bool firstSegmentStep = false;
    juce::Point<int> segmentLastMouse;
    std::vector<std::unique_ptr<juce::Component>> cordHandles;
    std::unique_ptr<juce::Component> patchlineDeleter;

    // --- screens, markers and images the view asks for ---

  public:
    // Lays the disable screen over the whole component (above the viewport) or takes it away.
    void disableUI(bool on);
    juce::Component *getDisableScreen() const { return disableScreen.get(); }
    // Shows the drop marker at the canvas point, replacing the previous one; or deletes it.
    void showTarget(int x, int y);
    void removeTarget();
    class PaletteTargetComponent *getTarget() const;
    // A drag the view accepts is over the component; repaints when it changes.
    void setDragHighlight(bool on);
    bool isDragHighlighted() const { return dragHighlight; }
    // The area the viewport shows, in canvas coordinates.
    juce::Rectangle<double> getVisibleCanvasRect() const;
    // Scrolls to show the selected boxes.
    void scrollSelectedObjectsIntoView(bool animate);
    // A canvas point on the screen, rounded.
    juce::Point<int> canvasToScreen(juce::Point<double> canvas) const;
    // The content component as an image: the canvas rectangle (clipped to the content) when it
    // has a positive size, else the whole content.
    juce::Image renderImage(juce::Rectangle<double> canvas);
    // The area of the box component from (x, y) of that size in its pixels, with the selection
    // emptied for the rendering.
    juce::Image renderBoxImage(BoxComponent &box, juce::Rectangle<int> area);
    // Highlights the canvas rectangle for a moment (scrolling to it when asked and both bars
    // show), replacing the previous one-shot tinge; a kept tinge stays until it is faded.
    class TingeComponent *tinge(juce::Rectangle<double> rect, bool scroll, bool animate, bool keep);
    // Deletes the tinge; whether the component still holds it.
    void removeTinge(TingeComponent *t);
    bool holdsTinge(const TingeComponent *t) const;
    TingeComponent *getOneShotTinge() const { return oneShotTinge; }
    // The inspector button at the box's left edge on the overlay layer, replacing any other.
    void showInspectorButton(BoxComponent &box);
    void removeInspectorButton();
    juce::Component *getInspectorButton() const { return inspectorButton.get(); }
    // The box's circle menu on the overlay layer, replacing one of another box; drawn at once
    // when the box's inspector button shows.
    void showCircleMenu(BoxComponent &box);
    // Removes the circle menu; unless forced, not while one of its menus runs.
    void removeCircleMenu(bool force);
    class CircleMenuComponent *getCircleMenu() const;

  private:
    std::unique_ptr<juce::Component> inspectorButton;
    std::unique_ptr<juce::Component> circleMenu;
    std::vector<std::unique_ptr<juce::Component>> tinges;
    TingeComponent *oneShotTinge = nullptr;
    std::unique_ptr<juce::Component> disableScreen;
    std::unique_ptr<juce::Component> dropTarget;
    bool dragHighlight = false;
};

// The box a box component shows, or the patcher of a patcher content component; null for any
// other component.
t_object *patcherview_componentobject(juce::Component *component);

// What key editing asks of the application, which lives above this layer. Each starts harmless:
// no key objects to tell, a debugger that never holds execution, no reference pages.
struct PatcherKeyHooks {
    // The runtime's key broadcasts: character, physical key code, modifier bits, key code.
    t_atom_long (*keydown)(t_atom_long c, t_atom_long physical, t_atom_long mods, t_atom_long code);
    t_atom_long (*keyup)(t_atom_long c, t_atom_long physical, t_atom_long mods, t_atom_long code);
    // Whether the patcher debugger holds execution now.
    bool (*debuggerholds)();
    // Opens the reference page of a class.
    void (*openrefpage)(t_symbol *classname);
};
PatcherKeyHooks &patchercomponent_keyhooks();
