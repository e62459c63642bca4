// The popup holder: the class "jpopupholder", its popup component and the follower that moves the
// popup with its owner's window.
#include "ui/holder/jpopupholder.h"

#include <mutex>
#include <type_traits>
#include <utility>

#include "runtime/host/nativecall.h"
#include "ui/lookandfeel/clippedtopathcomponent.h"
#include "ui/ui_init.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_jgraphics.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_patcherview.h"
#include "vek_symbol.h"

namespace {

// Puts a patcher view into a popup window of its own, run by an object with messages and
// attributes. Making the object makes the component, which takes in the view's component and gets
// its bounds from the view's "rect". The "vis" message finds the toolbar item, brings a popup that
// strayed back to the work area and shows it; "invis" stores the bounds in the patcher and hides
// it. The first "vis" also sets up the follower and the clipping, so the attributes for these must
// be set before it. The holder owns the component, while the view's components are merely
// borrowed.
constexpr int jpopupholder_styleflags = 0x402; // a temporary window that ignores key presses
constexpr int jpopupholder_screenmargin = 20;  // a popup this close to the work area stays put
constexpr int jpopupholder_itemgap = 5;        // distance from a toolbar item it would cover
constexpr int jpopupholder_ellipseinset = 3;
constexpr int jpopupholder_ellipseshrink = 7;

// The t_object must stay first, since pointers to the holder are cast between the two types. popup
// is made in jpopupholder_new and deleted in jpopupholder_free. shown turns 1 after the first
// "vis" and keeps later showings from placing the popup again.
struct t_jpopupholder {
    t_object ob;
    t_object *view;
    JPopupHolderComponent *popup;
    t_object *ownerview;
    t_symbol *toolbarcmd;
    t_atom_long autodismiss;
    t_atom_long followownerview;
    t_atom_long cliptopath;
    char shown;
};

t_class *jpopupholder_class = nullptr;

t_symbol *jpopupholder_sym(const char *text) {
    return gensym(text);
}

// Methods return a void pointer, so an integer result travels in the pointer's value; the step
// through t_ptr_int gives it pointer width first.
void *jpopupholder_result(t_atom_long value) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(value));
}

juce::Colour jpopupholder_patchercolour(t_object *view) {
    t_object *patcher = view ? object_attr_getobj(view, jpopupholder_sym("patcher")) : nullptr;
    // Half-transparent black is the colour when there is no view or no patcher.
    t_jrgba c{0, 0, 0, 0.5};
    if (patcher) object_attr_getcolor(patcher, jpopupholder_sym("bgcolor"), &c);
    return jrgba_to_colour(&c);
}

} // namespace

// Listens to the top-level component of the one given, because a child gets no move callback when
// its whole window moves. Without a top-level component the follower stays idle.
WindowFollower::WindowFollower(juce::Component &popupComponent, juce::Component &given)
    : popup(popupComponent), window(given.getTopLevelComponent()) {
    if (window == nullptr) return;
    last = window->getBounds();
    window->addComponentListener(this);
}

WindowFollower::~WindowFollower() {
    if (window != nullptr) window->removeComponentListener(this);
}

// Moves the popup by the distance its anchor edges moved, so an offset the user dragged it to is
// kept. Bit 1 of the flags anchors to the left edge, else the right; bit 4 to the top, else the
// bottom. With a left anchor, a window going from x 100 to 130 shifts the popup by 30, while one
// that just grows to the right leaves it in place.
void WindowFollower::componentMovedOrResized(juce::Component &c, bool, bool) {
    const juce::Rectangle<int> now = c.getBounds();
    const int dx = (kAnchorFlags & 1) ? now.getX() - last.getX() : now.getRight() - last.getRight();
    const int dy =
        (kAnchorFlags & 4) ? now.getY() - last.getY() : now.getBottom() - last.getBottom();
    popup.setTopLeftPosition(popup.getPosition().translated(dx, dy));
    last = now;
}

void WindowFollower::componentBroughtToFront(juce::Component &) {
    // False raises the popup without taking the focus from the window.
    popup.toFront(false);
}

void WindowFollower::componentVisibilityChanged(juce::Component &c) {
    popup.setVisible(c.isVisible());
}

JPopupHolderComponent::JPopupHolderComponent(t_object *viewObject) : view(viewObject) {
    setWantsKeyboardFocus(false);
    juce::Component *pc = nullptr;
    // The view writes its component through the address passed; a pointer left null makes a popup
    // without content.
    if (view) object_method(view, jpopupholder_sym("patchercomponent"), &pc);
    setContent(pc);
    juce::Component *background = nullptr;
    if (view) object_method(view, jpopupholder_sym("patchercontentcomponent"), &background);
    contentListenerTarget = background;
    // Presses on the patcher's background reach this popup's mouseDown and mouseDrag through this
    // listener; false leaves out the background's child components.
    if (background) background->addMouseListener(this, false);
}

// Stops listening before the parts go, and detaches the content without deleting it, as it is not
// owned here. The target is checked against null first, since there may be no background.
JPopupHolderComponent::~JPopupHolderComponent() {
    if (contentListenerTarget != nullptr) contentListenerTarget->removeMouseListener(this);
    if (blocker) blocker->removeMouseListener(this);
    blocker.reset();
    follower.reset();
    if (clip) clip->setContentComponent(nullptr);
    if (content != nullptr) removeChildComponent(content.getComponent());
}

// Takes the old content out of both possible parents, the popup and the clip, before the new one
// goes in; removing a component that is no child does nothing, so it need not know which parent
// holds it. A null component leaves the popup empty. The closing resized() lays out the new child,
// since the popup's own size has not changed.
void JPopupHolderComponent::setContent(juce::Component *component) {
    if (content != nullptr) removeChildComponent(content.getComponent());
    if (clip) clip->setContentComponent(nullptr);
    clip.reset();
    content = component;
    if (clipped && content) {
        clip = std::make_unique<ClippedToPathComponent>();
        clip->setContentComponent(component);
        addAndMakeVisible(*clip);
    } else if (content) {
        addAndMakeVisible(component);
    }
    resized();
}

void JPopupHolderComponent::applyClipping() {
    clipped = 1;
    // Setting the same content again moves it from the popup into a new clip component.
    setContent(content.getComponent());
}

// The blocker is an empty component laid over the content to catch the clicks meant for it. The
// popup listens to it, so dragging by the background works over the content too. It is made on the
// first request to block; later calls switch whether it takes clicks, and when it does not they
// pass through.
void JPopupHolderComponent::setBlockMouse(bool block) {
    blockMouse = block ? 1 : 0;
    if (!blocker && block) {
        blocker = std::make_unique<juce::Component>();
        blocker->addMouseListener(this, false);
        addAndMakeVisible(*blocker);
    }
    if (blocker) {
        blocker->setInterceptsMouseClicks(block, false);
        blocker->toFront(false);
    }
    resized();
}

void JPopupHolderComponent::follow(juce::Component &given) {
    // A new follower replaces an earlier one, whose destructor takes its listener off the old
    // window.
    follower = std::make_unique<WindowFollower>(*this, given);
}

juce::Component *JPopupHolderComponent::getFollowedWindow() const {
    return follower ? follower->getFollowedWindow() : nullptr;
}

// Tells the view it is no longer visible and closes the desktop window, but keeps the component,
// so a later "vis" can show it again.
void JPopupHolderComponent::hidePopup() {
    if (view) object_attr_setchar(view, jpopupholder_sym("visible"), 0);
    removeFromDesktop();
    setVisible(false);
}

// Also called directly when the border, the content or the blocker changes, because JUCE calls it
// by itself just for a change of size.
void JPopupHolderComponent::resized() {
    const int t = borderPixels();
    const juce::Rectangle<int> inside = getLocalBounds().reduced(t);
    if (clip) {
        juce::Path ellipse;
        // A popup of 207 by 107 gets an ellipse of 200 by 100 starting at (3, 3).
        ellipse.addEllipse(jpopupholder_ellipseinset, jpopupholder_ellipseinset,
                           static_cast<float>(getWidth() - jpopupholder_ellipseshrink),
                           static_cast<float>(getHeight() - jpopupholder_ellipseshrink));
        clip->setClipPath(ellipse);
        clip->repaint();
        clip->setBounds(inside);
    } else if (content != nullptr) {
        content->setBounds(inside);
    }
    if (blocker) blocker->setBounds(inside);
}

void JPopupHolderComponent::paint(juce::Graphics &g) {
    // A clipped popup paints neither background nor border, which would show outside the ellipse.
    if (clipped) return;
    const juce::Colour background = jpopupholder_patchercolour(view);
    if (background.getAlpha() != 0) {
        g.setColour(background);
        g.fillRoundedRectangle(getLocalBounds().toFloat(), borderCornerSize);
    }
    const float t = borderThickness;
    if (t <= 0 || borderColour.getAlpha() == 0) return;
    g.setColour(borderColour);
    // A stroke is centred on its outline, so the rectangle is inset by half the thickness: with 4
    // on a width of 100 it runs from 2 to 98 and the stroke covers 0 to 4 on the left, inside the
    // bounds.
    g.drawRoundedRectangle(t / 2, t / 2, static_cast<float>(getWidth()) - t,
                           static_cast<float>(getHeight()) - t, borderCornerSize, t);
}

bool JPopupHolderComponent::hitTest(int x, int y) {
    if (!juce::Component::hitTest(x, y)) return false;
    // The clip is asked in its own coordinates, hence the subtraction; where it refuses the point,
    // the popup does not take the click.
    return !clip || clip->hitTest(x - clip->getX(), y - clip->getY());
}

// JUCE calls this when the user clicks outside a modal component, which is how a popup with
// autodismiss closes. The modal state ends before the popup is hidden, and closing is set for the
// whole of it.
void JPopupHolderComponent::inputAttemptWhenModal() {
    if (!modal) return;
    closing = 1;
    exitModalState(0);
    hidePopup();
    closing = 0;
}

void JPopupHolderComponent::mouseDown(const juce::MouseEvent &) {
    // Raising the followed window calls componentBroughtToFront, which puts the popup in front of
    // it again.
    if (juce::Component *window = getFollowedWindow()) window->toFront(true);
    pressPosition = getPosition();
}

void JPopupHolderComponent::mouseDrag(const juce::MouseEvent &e) {
    if (!canDragBackground) return;
    // Works from the position at the press and from screen coordinates, because local ones would
    // shift as the popup moves under the mouse. Pressed with the popup at (100, 100) and dragged
    // from (150, 150) to (170, 145), it goes to (120, 95).
    setTopLeftPosition(pressPosition + (e.getScreenPosition() - e.getMouseDownScreenPosition()));
}

namespace {

juce::Rectangle<int> jpopupholder_grown(const juce::Rectangle<int> &r, int t) {
    return r.expanded(t);
}

// The toolbar item to drop down from, in screen coordinates; empty without one.
juce::Rectangle<int> jpopupholder_itemrect(t_jpopupholder *x) {
    if (!x->ownerview || !x->toolbarcmd || x->toolbarcmd == jpopupholder_sym("")) return {};
    double r[4] = {0, 0, 0, 0};
    object_method(x->ownerview, jpopupholder_sym("gettoolbaritemscreenbounds"), x->toolbarcmd, r);
    // The array starts at zero, so a view that fills in nothing counts as having no item.
    if (r[2] <= 0 || r[3] <= 0) return {};
    return {static_cast<int>(r[0]), static_cast<int>(r[1]), static_cast<int>(r[2]),
            static_cast<int>(r[3])};
}

// The first showing sets the place under the item, the follower and the clipping for good.
void jpopupholder_firstplacement(t_jpopupholder *x, const juce::Rectangle<int> &item) {
    JPopupHolderComponent &p = *x->popup;
    // Centres the popup under the item: with the item at x 100 and 40 wide, a popup 200 wide goes
    // to 100 + 20 - 100 = 20. Without an item it keeps the position it has from "rect" or
    // "setrect".
    if (!item.isEmpty())
        p.setTopLeftPosition(item.getX() + item.getWidth() / 2 - p.getWidth() / 2,
                             item.getBottom());
    if (x->ownerview && x->followownerview) {
        juce::Component *c = nullptr;
        object_method(x->ownerview, jpopupholder_sym("getcomponent"), &c);
        if (c) p.follow(*c);
    }
    if (x->cliptopath && !p.isClipped()) p.applyClipping();
}

// The centre of the popup decides the display; a centre on none of them falls back to the primary
// one. The result is empty without a display, and jpopupholder_keeponscreen then leaves the popup
// alone.
juce::Rectangle<int> jpopupholder_workarea(const juce::Rectangle<int> &popup) {
    const juce::Displays &displays = juce::Desktop::getInstance().getDisplays();
    for (const juce::Displays::Display &d : displays.displays)
        if (d.totalArea.contains(popup.getCentre())) return d.userArea;
    const juce::Displays::Display *main = displays.getPrimaryDisplay();
    return main ? main->userArea : juce::Rectangle<int>();
}

// A popup that left the work area comes back into it, beside the item rather than over it.
void jpopupholder_keeponscreen(JPopupHolderComponent &p, const juce::Rectangle<int> &item) {
    juce::Rectangle<int> b = p.getBounds();
    const juce::Rectangle<int> area = jpopupholder_workarea(b);
    // In a work area from x 0 to 1000, a popup at 1010 reaches back to 990 once expanded by 20 and
    // stays; one at 1030 reaches just 1010, and if it is 200 wide it moves to 800.
    if (area.isEmpty() || b.expanded(jpopupholder_screenmargin).intersects(area)) return;
    if (b.getRight() > area.getRight()) b.setX(area.getRight() - b.getWidth());
    // The left and top edges are corrected last, so a popup larger than the area keeps its top
    // left corner in view.
    if (b.getX() < area.getX()) b.setX(area.getX());
    if (b.getBottom() > area.getBottom()) b.setY(area.getBottom() - b.getHeight());
    if (b.getY() < area.getY()) b.setY(area.getY());
    if (b.intersects(item)) {
        const int right = item.getRight() + jpopupholder_itemgap;
        // Prefers the right side of the item. With an item from 900 to 940, an area ending at 1000
        // and a popup 200 wide, 945 + 200 is too far, so it goes left to 900 - 5 - 200 = 695.
        b.setX(right + b.getWidth() <= area.getRight()
                   ? right
                   : item.getX() - jpopupholder_itemgap - b.getWidth());
    }
    p.setBounds(b);
}

// On this system a native parent would embed the popup in the owner's window: the popup stays a
// desktop window of its own and the follower keeps it in front of that window instead.
void jpopupholder_show(t_jpopupholder *x) {
    JPopupHolderComponent &p = *x->popup;
    p.setVisible(true);
    p.addToDesktop(jpopupholder_styleflags);
    if (juce::Component *window = p.getFollowedWindow())
        if (window->isShowing()) p.toFront(false);
    // JUCE can give focus only to a component on screen, so this comes after addToDesktop. The
    // popup itself wants no focus, so JUCE looks for a child to take it.
    if (p.isShowing()) p.grabKeyboardFocus();
    if (!x->autodismiss) return;
    p.setModalPopup(true);
    // The modal state makes a click elsewhere arrive at inputAttemptWhenModal; false leaves the
    // focus as it was set above.
    p.enterModalState(false);
}

// The first placement runs once, so a later showing starts from where the popup was left; the
// check against the work area runs at each showing, as the screens may have changed. Both come
// before the window is shown, so it does not jump.
void *jpopupholder_vis(t_jpopupholder *x) {
    if (!x->popup) return nullptr;
    const juce::Rectangle<int> item = jpopupholder_itemrect(x);
    if (!x->shown) jpopupholder_firstplacement(x, item);
    jpopupholder_keeponscreen(*x->popup, item);
    jpopupholder_show(x);
    x->shown = 1;
    return nullptr;
}

void *jpopupholder_invis(t_jpopupholder *x) {
    if (!x->popup) return nullptr;
    // Read before hiding, and with the border included, unlike the rectangle from "getrect".
    const juce::Rectangle<int> b = x->popup->getBounds();
    t_object *patcher =
        x->view ? object_attr_getobj(x->view, jpopupholder_sym("patcher")) : nullptr;
    const t_rect r{static_cast<double>(b.getX()), static_cast<double>(b.getY()),
                   static_cast<double>(b.getWidth()), static_cast<double>(b.getHeight())};
    if (patcher) object_attr_set_rect(patcher, jpopupholder_sym("defrect"), &r);
    x->popup->hidePopup();
    return nullptr;
}

// The inverse of jpopupholder_setrect: both speak of the content without the border. With 2 border
// pixels, setting (100, 100, 200, 150) gives the popup bounds of (98, 98, 204, 154), and this
// returns the first rectangle again.
void *jpopupholder_getrect(t_jpopupholder *x, t_rect *out) {
    if (!out || !x->popup) return nullptr;
    const juce::Rectangle<int> b = x->popup->getBounds().reduced(x->popup->borderPixels());
    *out = {static_cast<double>(b.getX()), static_cast<double>(b.getY()),
            static_cast<double>(b.getWidth()), static_cast<double>(b.getHeight())};
    return nullptr;
}

void *jpopupholder_setrect(t_jpopupholder *x, t_rect *r) {
    if (!r || !x->popup) return nullptr;
    const juce::Rectangle<int> b(static_cast<int>(r->x), static_cast<int>(r->y),
                                 static_cast<int>(r->width), static_cast<int>(r->height));
    x->popup->setBounds(jpopupholder_grown(b, x->popup->borderPixels()));
    return nullptr;
}

void *jpopupholder_getdefaultfocuscomponent(t_jpopupholder *x, juce::Component **out) {
    // Null is written while the popup is off screen, so the caller's pointer is set either way.
    if (out) *out = x->popup && x->popup->isShowing() ? x->popup : nullptr;
    return nullptr;
}

void *jpopupholder_getcomponentpeer(t_jpopupholder *x, juce::ComponentPeer **out) {
    if (out) *out = x->popup ? x->popup->getPeer() : nullptr;
    return nullptr;
}

void *jpopupholder_one(t_jpopupholder *) {
    return jpopupholder_result(1);
}

void *jpopupholder_helpok(t_jpopupholder *, t_atom_long *out) {
    if (out) *out = 0;
    return nullptr;
}

void *jpopupholder_nothing(t_jpopupholder *) {
    return nullptr;
}

// Takes the view as first argument and, if given, a dictionary of attributes as second; without a
// view object no holder is made. The popup must exist before the dictionary is processed, because
// the setters for border, dragging and blocking act on it and do nothing without it.
void *jpopupholder_new(t_symbol *, t_atom_long ac, t_atom *av) {
    if (ac < 1 || !av || atom_gettype(av) != ATOM_OBJ || !atom_getobj(av)) return nullptr;
    auto *x = static_cast<t_jpopupholder *>(object_alloc(jpopupholder_class));
    if (!x) return nullptr;
    x->view = static_cast<t_object *>(atom_getobj(av));
    x->popup = new JPopupHolderComponent(x->view);
    double r[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(x->view, jpopupholder_sym("rect"), 4, r);
    t_rect rect{r[0], r[1], r[2], r[3]};
    jpopupholder_setrect(x, &rect);
    if (ac >= 2 && atom_gettype(av + 1) == ATOM_OBJ && atom_getobj(av + 1))
        attr_dictionary_process(x, static_cast<t_dictionary *>(atom_getobj(av + 1)));
    return x;
}

void jpopupholder_free(t_jpopupholder *x) {
    delete x->popup;
    x->popup = nullptr;
}

// The popup's own settings: read and written on its component.
template <typename T, T JPopupHolderComponent::*Member>
void *jpopupholder_getmember(t_jpopupholder *x, void *, t_atom_long *ac, t_atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != VEK_ERR_NONE) return jpopupholder_result(VEK_ERR_GENERIC);
    const T value = x->popup ? x->popup->*Member : T{};
    // char settings go out as integers and float ones as floats; without a popup the value is
    // zero.
    if constexpr (std::is_same_v<T, char>)
        atom_setlong(*av, value);
    else
        atom_setfloat(*av, value);
    return jpopupholder_result(VEK_ERR_NONE);
}

void *jpopupholder_setdrag(t_jpopupholder *x, void *, t_atom_long ac, t_atom *av) {
    if (ac >= 1 && av && x->popup) x->popup->canDragBackground = atom_getlong(av) ? 1 : 0;
    return jpopupholder_result(VEK_ERR_NONE);
}

void *jpopupholder_setblock(t_jpopupholder *x, void *, t_atom_long ac, t_atom *av) {
    if (ac >= 1 && av && x->popup) x->popup->setBlockMouse(atom_getlong(av) != 0);
    return jpopupholder_result(VEK_ERR_NONE);
}

void *jpopupholder_setthickness(t_jpopupholder *x, void *, t_atom_long ac, t_atom *av) {
    if (ac < 1 || !av || !x->popup) return jpopupholder_result(VEK_ERR_NONE);
    x->popup->borderThickness = static_cast<float>(atom_getfloat(av));
    // The outer bounds stay, so a thicker border takes its room from the content.
    x->popup->resized();
    x->popup->repaint();
    return jpopupholder_result(VEK_ERR_NONE);
}

void *jpopupholder_setcorner(t_jpopupholder *x, void *, t_atom_long ac, t_atom *av) {
    if (ac < 1 || !av || !x->popup) return jpopupholder_result(VEK_ERR_NONE);
    x->popup->borderCornerSize = static_cast<float>(atom_getfloat(av));
    x->popup->repaint();
    return jpopupholder_result(VEK_ERR_NONE);
}

void *jpopupholder_getcolor(t_jpopupholder *x, void *, t_atom_long *ac, t_atom **av) {
    char alloc = 0;
    if (atom_alloc_array(4, ac, av, &alloc) != VEK_ERR_NONE)
        return jpopupholder_result(VEK_ERR_GENERIC);
    *ac = 4;
    const juce::Colour c = x->popup ? x->popup->borderColour : juce::Colour();
    const float parts[4] = {c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(),
                            c.getFloatAlpha()};
    for (int i = 0; i < 4; ++i)
        atom_setfloat(*av + i, parts[i]);
    return jpopupholder_result(VEK_ERR_NONE);
}

void *jpopupholder_setcolor(t_jpopupholder *x, void *, t_atom_long ac, t_atom *av) {
    // A list of fewer than four values leaves the colour as it was.
    if (ac < 4 || !av || !x->popup) return jpopupholder_result(VEK_ERR_NONE);
    x->popup->borderColour = juce::Colour::fromFloatRGBA(
        static_cast<float>(atom_getfloat(av)), static_cast<float>(atom_getfloat(av + 1)),
        static_cast<float>(atom_getfloat(av + 2)), static_cast<float>(atom_getfloat(av + 3)));
    x->popup->repaint();
    return jpopupholder_result(VEK_ERR_NONE);
}

template <typename T> t_ptr_int jpopupholder_offset(T t_jpopupholder::*member) {
    const t_jpopupholder *base = nullptr;
    return reinterpret_cast<t_ptr_int>(&(base->*member));
}

void jpopupholder_addattributes(t_class *c) {
    using X = t_jpopupholder;
    using P = JPopupHolderComponent;
    // The attributes up to cliptopath are plain fields of the struct without accessors, so a
    // change acts when a message next reads the field: autodismiss at each showing,
    // followownerview and cliptopath at the first one.
    class_addattr(c, attr_offset_new("ownerview", gensym("object"), 0, nullptr, nullptr,
                                     jpopupholder_offset(&X::ownerview)));
    class_addattr(c, attr_offset_new("toolbarcmd", gensym("symbol"), 0, nullptr, nullptr,
                                     jpopupholder_offset(&X::toolbarcmd)));
    const std::pair<const char *, t_atom_long X::*> flags[] = {
        {"autodismiss", &X::autodismiss},
        {"followownerview", &X::followownerview},
        {"cliptopath", &X::cliptopath}};
    for (const auto &[name, member] : flags)
        class_addattr(c, attr_offset_new(name, gensym("long"), 0, nullptr, nullptr,
                                         jpopupholder_offset(member)));
    // The remaining attributes live on the component and need accessors, since a change there may
    // also need a new layout or repaint.
    class_addattr(c, attribute_new("candragbackground", gensym("long"), 0,
                                   as_method(jpopupholder_getmember<char, &P::canDragBackground>),
                                   as_method(jpopupholder_setdrag)));
    class_addattr(c, attribute_new("clickscreenshouldblockmouse", gensym("long"), 0,
                                   as_method(jpopupholder_getmember<char, &P::blockMouse>),
                                   as_method(jpopupholder_setblock)));
    class_addattr(c, attribute_new("borderthickness", gensym("float32"), 0,
                                   as_method(jpopupholder_getmember<float, &P::borderThickness>),
                                   as_method(jpopupholder_setthickness)));
    class_addattr(c, attribute_new("bordercornersize", gensym("float32"), 0,
                                   as_method(jpopupholder_getmember<float, &P::borderCornerSize>),
                                   as_method(jpopupholder_setcorner)));
    class_addattr(c, attribute_new("bordercolor", gensym("float32"), 0,
                                   as_method(jpopupholder_getcolor),
                                   as_method(jpopupholder_setcolor)));
}

// Binds the message names to their functions. "paintsbackground" answers 1, "helpok" writes 0 and
// "notify" is accepted without effect.
void jpopupholder_addmethods(t_class *c) {
    const std::pair<const char *, method> messages[] = {
        {"vis", as_method(jpopupholder_vis)},
        {"invis", as_method(jpopupholder_invis)},
        {"getrect", as_method(jpopupholder_getrect)},
        {"setrect", as_method(jpopupholder_setrect)},
        {"getdefaultfocuscomponent", as_method(jpopupholder_getdefaultfocuscomponent)},
        {"getcomponentpeer", as_method(jpopupholder_getcomponentpeer)},
        {"paintsbackground", as_method(jpopupholder_one)},
        {"helpok", as_method(jpopupholder_helpok)},
        {"notify", as_method(jpopupholder_nothing)},
    };
    for (const auto &[name, fun] : messages)
        class_addmethod(c, fun, name, ATOM_CCALL, 0);
}

} // namespace

void jpopupholder_initclass() {
    static std::once_flag once;
    // A failed class_new is not tried again, as the call still counts as done; jpopupholder_class
    // then stays null.
    std::call_once(once, [] {
        t_class *c =
            class_new("jpopupholder", as_method(jpopupholder_new), as_method(jpopupholder_free),
                      static_cast<t_atom_long>(sizeof(t_jpopupholder)), nullptr, ATOM_LISTARGS, 0);
        if (!c) return;
        jpopupholder_addattributes(c);
        jpopupholder_addmethods(c);
        class_register(jpopupholder_sym("nobox"), c);
        // Set last, so the pointer stands for a class that has its attributes and methods.
        jpopupholder_class = c;
    });
}

JPopupHolderComponent *jpopupholder_component(t_object *holder) {
    // The class name is checked before the cast, so an object of another class gives null instead
    // of being read as a holder.
    if (!holder || !jpopupholder_class || object_classname(holder) != gensym("jpopupholder"))
        return nullptr;
    return reinterpret_cast<t_jpopupholder *>(holder)->popup;
}
