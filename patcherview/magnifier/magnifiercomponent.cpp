// The magnifier's lens: PatcherMagnifierComponent with its settings button, the search for the
// patcher under the point of interest and the floating view that magnifies it.
#include "patcherview/magnifier/magnifier.h"

#include <cmath>

#include "patcherview/canvas/patcherviewport.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patchercontentcomponent.h"
#include "ui/lookandfeel/clippedtopathcomponent.h"
#include "ui/translation/translation.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Runs the lens window and the second view it shows. Toggling, a change of mode, mouse moves and
// drags of the lens each settle on a screen point and pass it to update, which looks for the
// window there, lets adopt decide whether it holds a patcher to magnify, and has follow centre the
// floating view on the point. sourceComponent, sourceView and floatingView are set together in
// makeFloatingView and cleared together in releaseFloatingView. Both views are also written to the
// document object's attributes, which is how their later changes get mirrored.
constexpr float magnifier_inset = 5.0f;        // the outline lies this far inside the bounds
constexpr float magnifier_cornersize = 5.0f;   // corner size of the outline
constexpr float magnifier_hittolerance = 1.0f; // of the outline and the corner shape
constexpr int magnifier_screenmargin = 25;     // how far past the work area the lens may start
constexpr int magnifier_defaultsize = 200;
constexpr int magnifier_defaultplace = 100;
const juce::Colour magnifier_framecolour(128, 128, 128);
const juce::Colour magnifier_buttonbottom(211, 211, 211);
constexpr float magnifier_buttoncorner = 3.0f;

t_symbol *magnifier_csym(const char *text) {
    return gensym(text);
}

juce::String magnifier_translated(const char *text) {
    juce::String out;
    string_fromtranslated(text, out);
    return out;
}

} // namespace

SettingsButtonComponent::SettingsButtonComponent(SettingsButtonComponentListener &l)
    : listener(l) {}

void SettingsButtonComponent::mouseDown(const juce::MouseEvent &) {
    listener.settingsButtonClicked();
}

void SettingsButtonComponent::paint(juce::Graphics &g) {
    const auto w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    g.setGradientFill(
        juce::ColourGradient(juce::Colours::white, 0, 0, magnifier_buttonbottom, 0, h, false));
    g.fillRoundedRectangle(0, 0, w, h, magnifier_buttoncorner);
    g.setColour(juce::Colours::black);
    g.drawRoundedRectangle(0, 0, w, h, magnifier_buttoncorner, 1.0f);
    juce::Path triangle;
    triangle.addTriangle(0.2f * w, 0.3f * h, 0.8f * w, 0.3f * h, 0.5f * w, 0.7f * h);
    g.fillPath(triangle);
}

PatcherMagnifierComponent::PatcherMagnifierComponent(t_object *doc) : document(doc) {
    for (const char *name : {"presentation", "locked", "selectedboxes", "selectedlines"})
        mirroredAttributes.add(gensym(name));
    settingsButton = std::make_unique<SettingsButtonComponent>(*this);
    clip = std::make_unique<ClippedToPathComponent>();
    addAndMakeVisible(*clip);
    addAndMakeVisible(*settingsButton);
    // Setting the bounds calls resized, which uses the clip and the button, so both have to exist
    // by now.
    setBounds(magnifier_defaultplace, magnifier_defaultplace, magnifier_defaultsize,
              magnifier_defaultsize);
    setAlwaysOnTop(true);
    setVisible(false);
}

PatcherMagnifierComponent::~PatcherMagnifierComponent() {
    // Toggling a shown lens off also removes it from the desktop's global mouse listeners, which
    // must not keep a pointer to a deleted component.
    if (isOnDesktop()) toggleVisible();
    releaseFloatingView();
}

void PatcherMagnifierComponent::toggleVisible() {
    juce::Desktop &desktop = juce::Desktop::getInstance();
    // Being on the desktop is itself the shown state; there is no separate flag to keep in step.
    if (isOnDesktop()) {
        desktop.removeGlobalMouseListener(this);
        removeFromDesktop();
        setVisible(false);
        releaseFloatingView();
        return;
    }
    const juce::Point<int> mouse = desktop.getMousePosition();
    setVisible(true);
    // The position comes before the update below, because in underMagnifier mode the point of
    // interest is the centre of the lens.
    setTopLeftPosition(shownPosition(mouse));
    addToDesktop(juce::ComponentPeer::windowIsTemporary |
                 juce::ComponentPeer::windowIgnoresKeyPresses);
    // As a global listener the lens also hears mouse moves over the program's other windows, which
    // is what lets it follow the cursor.
    desktop.addGlobalMouseListener(this);
    update(pointOfInterest(mouse));
}

void PatcherMagnifierComponent::setMode(int newMode) {
    mode = newMode;
    // Updates at once, in underCursorWithAlt mode too, where later moves need Alt held down.
    update(pointOfInterest(juce::Desktop::getInstance().getMousePosition()));
}

juce::Point<int> PatcherMagnifierComponent::pointOfInterest(juce::Point<int> mouse) const {
    return mode == underMagnifier ? getScreenBounds().getCentre() : mouse;
}

// Centres the lens vertically on the mouse. In underMagnifier mode it is centred horizontally too,
// so that it covers the point it magnifies; otherwise its left edge lies one lens width to the
// right of the mouse.
juce::Point<int> PatcherMagnifierComponent::shownPosition(juce::Point<int> mouse) const {
    const int w = getWidth(), h = getHeight();
    const int y = static_cast<int>(mouse.y - h * 0.5);
    if (mode == underMagnifier) return {static_cast<int>(mouse.x - w * 0.5), y};
    int x = mouse.x + w;
    const juce::Displays::Display *main =
        juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // With a lens 200 wide and a work area ending at 1920, a mouse at 1800 gives x = 2000; 1975 is
    // past 1920, so the lens goes to 1920 - 600 = 1320, left of the mouse. A mouse at 1745 gives
    // 1945, which is just allowed to stay.
    if (main && main->userArea.getRight() < x - magnifier_screenmargin)
        x = main->userArea.getRight() - 3 * w;
    return {x, y};
}

// The front-most window at the point, other than the lens and what it shows, gives its deepest
// component there.
juce::Component *PatcherMagnifierComponent::componentAt(juce::Point<int> p) const {
    juce::Desktop &desktop = juce::Desktop::getInstance();
    // The desktop lists its windows from back to front, so the search counts down. The first
    // window that contains the point ends it, even if it holds no patcher.
    for (int i = desktop.getNumComponents(); --i >= 0;) {
        juce::Component *c = desktop.getComponent(i);
        if (c == this || c == &clip->getHolder() || !c->isVisible()) continue;
        if (!c->getScreenBounds().contains(p)) continue;
        juce::Component *deepest = c->getComponentAt(c->getLocalPoint(nullptr, p));
        return deepest ? deepest : c;
    }
    return nullptr;
}

// Only patchers in ordinary windows are magnified: not the floating view, nor a view that
// belongs to another object, nor a view without a toolbar (a window-less view).
bool PatcherMagnifierComponent::adopt(juce::Component *found) {
    PatcherComponent *outer = nullptr;
    // The walk goes on to the top and keeps the last match, so a patcher shown inside another one
    // yields the outermost.
    for (juce::Component *c = found; c; c = c->getParentComponent())
        if (auto *pc = dynamic_cast<PatcherComponent *>(c)) outer = pc;
    if (!outer) return false;
    // The usual case while the mouse moves within one patcher: the floating view is kept and just
    // moved by follow.
    if (outer == sourceComponent) return true;
    t_object *view = outer->getView();
    if (!view || view == floatingView || object_attr_getobj(view, magnifier_csym("owner")))
        return false;
    t_symbol *toolbar = object_attr_getsym(view, magnifier_csym("toolbarid"));
    if (!toolbar || toolbar == magnifier_csym("")) return false;
    makeFloatingView(*outer);
    // Notifications tell of later changes only, so the starting values are copied here. If no
    // floating view could be made, both views are null and magnifier_copyattr does nothing.
    for (t_symbol *name : mirroredAttributes)
        magnifier_copyattr(sourceView, floatingView, name);
    return true;
}

void PatcherMagnifierComponent::update(juce::Point<int> screenPoint) {
    // Over something that cannot be magnified the lens keeps its last patcher and position.
    if (!adopt(componentAt(screenPoint))) return;
    if (floatingView) follow(screenPoint);
}

void PatcherMagnifierComponent::makeFloatingView(PatcherComponent &source) {
    // The former view goes first. If making the new one then fails, sourceComponent is null, so
    // the next update tries again instead of taking the early exit in adopt.
    releaseFloatingView();
    t_atom av[2];
    atom_setobj(av, source.getPatcher());
    atom_setsym(av + 1, magnifier_csym(""));
    auto *view = static_cast<t_object *>(
        object_new_typed(magnifier_csym("nobox"), magnifier_csym("patcherview"), 2, av));
    if (!view) return;
    // The fields are set before the document's attributes, because magnifier_notify compares a
    // sender with them to tell the two views apart.
    sourceComponent = &source;
    sourceView = source.getView();
    floatingView = view;
    PatcherComponent *pc = nullptr;
    object_method(view, magnifier_csym("patchercomponent"), &pc);
    if (pc) pc->getPatcherViewport().setConstrainToContent(false);
    object_attr_setchar(view, magnifier_csym("enablehscroll"), 0);
    object_attr_setchar(view, magnifier_csym("enablevscroll"), 0);
    clip->setContentComponent(pc);
    // A click on the magnified content must not take the keyboard focus away from the patcher
    // being edited.
    if (pc) pc->getContent().setWantsKeyboardFocus(false);
    object_attr_setchar(view, magnifier_csym("visible"), 1);
    // These writes run the attribute setter that attaches the document to the views; until then
    // their changes do not reach magnifier_notify.
    object_attr_setobj(document, magnifier_csym("patcherview"), sourceView);
    object_attr_setobj(document, magnifier_csym("floatingpatcherview"), view);
}

// The floating view shows a canvas area half the lens's size around the point: zoom 2.
void PatcherMagnifierComponent::follow(juce::Point<int> p) {
    const double w = getWidth(), h = getHeight();
    double r[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(sourceView, magnifier_csym("rect"), 4, r);
    // For a lens of 200 x 200 and a source 800 x 600 this gives -100, -100, 1000, 800: half a lens
    // of room before the origin, so that a point near the canvas edge can still be centred.
    double span[4] = {-w * 0.5, -h * 0.5, r[2] + w, r[3] + h};
    object_attr_setdouble_array(floatingView, magnifier_csym("minimumviewspan"), 4, span);
    double cx = 0, cy = 0;
    object_method(sourceView, magnifier_csym("screentocanvas"), static_cast<t_atom_long>(p.x),
                  static_cast<t_atom_long>(p.y), &cx, &cy);
    const double w2 = std::trunc(w * 0.5), h2 = std::trunc(h * 0.5);
    // With the same lens and the canvas point (300, 200) this is 250, 150, 100, 100: 100 canvas
    // units spread over 200 pixels. Odd sizes are cut to whole units first, so a width of 205
    // shows 102.
    double shown[4] = {cx - w2 * 0.5, cy - h2 * 0.5, w2, h2};
    object_attr_setdouble_array(floatingView, magnifier_csym("visiblecanvasrect"), 4, shown);
    repaint();
}

// Can be called with no view held; it then just clears the attributes and repaints.
void PatcherMagnifierComponent::releaseFloatingView() {
    // Clearing the attributes detaches the document from both views, so that freeing the floating
    // view below does not come back through magnifier_notify.
    object_attr_setobj(document, magnifier_csym("patcherview"), nullptr);
    object_attr_setobj(document, magnifier_csym("floatingpatcherview"), nullptr);
    t_object *view = floatingView;
    // The fields are cleared before the view is freed, so a nested call finds nothing left to
    // free.
    floatingView = nullptr;
    sourceView = nullptr;
    sourceComponent = nullptr;
    if (view) {
        // The clip shows a component obtained from the view, so it lets go of it before the view
        // is freed.
        clip->setContentComponent(nullptr);
        object_free(view);
    }
    repaint();
}

bool PatcherMagnifierComponent::isMirrored(t_symbol *name) const {
    return mirroredAttributes.contains(name);
}

void PatcherMagnifierComponent::settingsButtonClicked() {
    juce::PopupMenu menu;
    const char *texts[] = {"Magnify under cursor", "Magnify under cursor when Alt key is pressed",
                           "Magnify under magnifier"};
    // The item ids are the Mode values 1 to 3, hence item - 1 for the text. They cannot start at
    // 0, which the menu reports when it is dismissed.
    for (int item = underCursor; item <= underMagnifier; ++item)
        menu.addItem(item, magnifier_translated(texts[item - 1]), true, item == mode);
    // The menu answers later, and the lens may have been deleted by then; the safe pointer is null
    // in that case.
    juce::Component::SafePointer<PatcherMagnifierComponent> safe(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(settingsButton.get()),
                       [safe](int chosen) {
                           if (safe != nullptr && chosen > 0 && chosen != safe->getMode())
                               safe->setMode(chosen);
                       });
}

// Builds the quarter disc in the lower right corner that backs the settings button. For 200 x 200,
// r = 141.4 - 100 = 41.4, s = 29.3 and the radius is 24.3, so the disc is centred at 170.7 and
// ends at 195, exactly on the outline's edge.
void PatcherMagnifierComponent::rebuildCornerPath() {
    const auto w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    const float r = std::sqrt(w / 2 * (w / 2) + h / 2 * (h / 2)) - w / 2;
    const float s = std::sqrt(r * r / 2);
    const float radius = s - magnifier_inset;
    cornerPath.clear();
    cornerPath.startNewSubPath(w - s, h - s);
    // Angles run clockwise from the top, so this arc goes from the right to the bottom; closing
    // the path adds the straight side back to the centre.
    cornerPath.addCentredArc(w - s, h - s, radius, radius, 0, juce::MathConstants<float>::halfPi,
                             juce::MathConstants<float>::pi, false);
    cornerPath.closeSubPath();
}

void PatcherMagnifierComponent::resized() {
    const auto w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    clip->setBounds(getLocalBounds());
    outline.clear();
    outline.addRoundedRectangle(magnifier_inset, magnifier_inset, w - 2 * magnifier_inset,
                                h - 2 * magnifier_inset, magnifier_cornersize);
    clip->setClipPath(outline);
    rebuildCornerPath();
    // The same s as in rebuildCornerPath; the two must agree for the button to sit in the quarter
    // disc. At 200 x 200 the button lies at 170, 170 and is 14 pixels wide.
    const double r = std::sqrt(w / 2.0 * (w / 2.0) + h / 2.0 * (h / 2.0)) - w / 2.0;
    const double s = std::sqrt(r * r / 2.0);
    settingsButton->setBounds(static_cast<int>(w - s), static_cast<int>(h - s),
                              static_cast<int>(s / 2), static_cast<int>(s / 2));
}

void PatcherMagnifierComponent::paint(juce::Graphics &g) {
    // Without a floating view nothing fills the lens, so its inside is painted white.
    if (!floatingView) {
        g.setColour(juce::Colours::white);
        g.fillPath(outline);
    }
    g.setColour(magnifier_framecolour);
    g.strokePath(outline, juce::PathStrokeType(frameWidth));
    g.fillPath(cornerPath);
    g.strokePath(cornerPath, juce::PathStrokeType(frameWidth));
}

bool PatcherMagnifierComponent::insideOutline(juce::Point<float> p) const {
    return outline.contains(p, magnifier_hittolerance) ||
           cornerPath.contains(p, magnifier_hittolerance);
}

bool PatcherMagnifierComponent::hitTest(int x, int y) {
    // The margin outside the drawn shape does not count as the lens: at 200 x 200 the point (2, 2)
    // misses it.
    return insideOutline(juce::Point<int>(x, y).toFloat());
}

void PatcherMagnifierComponent::mouseMove(const juce::MouseEvent &e) {
    // Alt is read from the move itself, so pressing it with the mouse at rest changes nothing
    // until the next move. In underMagnifier mode moves are ignored, as the lens's own position
    // decides.
    if (mode == underCursor || (mode == underCursorWithAlt && e.mods.isAltDown()))
        update(e.getScreenPosition());
}

// Events reach the lens twice (as its own and as the desktop's): each handler gives the same
// result for the same event.
bool PatcherMagnifierComponent::isOnLens(const juce::MouseEvent &e) const {
    juce::Component *c = e.eventComponent;
    // The clip's holder is tested separately because it is a desktop window of its own, not a
    // child of the lens.
    return c == this || isParentOf(c) || c == &clip->getHolder() || clip->getHolder().isParentOf(c);
}

void PatcherMagnifierComponent::mouseDown(const juce::MouseEvent &e) {
    // Taken from the screen position, since the event's own coordinates belong to whichever
    // component received it.
    const juce::Point<int> local = getLocalPoint(nullptr, e.getScreenPosition());
    // A press outside the lens's shape, such as one in a patcher window, makes mouseDrag ignore
    // the whole drag that follows.
    ignoreDrag = !insideOutline(local.toFloat());
    if (ignoreDrag || !isOnLens(e)) return;
    pressOffsetX = local.x;
    pressOffsetY = local.y;
}

void PatcherMagnifierComponent::mouseDrag(const juce::MouseEvent &e) {
    if (ignoreDrag) return;
    if (!isOnLens(e)) {
        mouseMove(e);
        return;
    }
    // Computed from the press offset rather than by adding steps, so an event delivered twice
    // moves the lens once. A press at (30, 10) in the lens and a mouse now at (530, 310) put it at
    // (500, 300).
    setTopLeftPosition(e.getScreenPosition() - juce::Point<int>(pressOffsetX, pressOffsetY));
    // Here moving the lens moves the point of interest with it; in the other modes dragging the
    // lens leaves the magnified spot unchanged.
    if (mode == underMagnifier) update(getScreenBounds().getCentre());
}
