// The patcher holder: the class "jpatcherholder" and its rounded, always-on-top window.
#include "patcherview/holder/jpatcherholder.h"

#include <mutex>

#include "patcherview/patchercomponent.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_jgraphics.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_patcherview.h"
#include "vek_symbol.h"

namespace {

constexpr float jpatcherholder_cornersize = 15.0f;
constexpr int jpatcherholder_resizersize = 18;
constexpr int jpatcherholder_resizerinset = 24;  // from the right and bottom edges
constexpr int jpatcherholder_optresizer = 1;     // "holderoptions": a corner resizer
constexpr int jpatcherholder_optconstrainer = 4; // "holderoptions": a constrainer
// An owner that leaves the limits array alone leaves this value in its first slot, and
// applyOwnerOptions then sets no limits at all.
constexpr int jpatcherholder_unsetlimit = -1;
// The task-bar entry and the drop shadow, which the holder's window goes without.
constexpr int jpatcherholder_withoutflags =
    juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasDropShadow;

// The t_object header has to stay the first member, because the object system and
// jpatcherholder_window treat a pointer to this struct as a t_object pointer. The window belongs
// to the object and is deleted in jpatcherholder_free; that function leaves the view and the
// target alone.
struct t_jpatcherholder {
    t_object ob;
    t_object *view;
    t_object *target;
    JPatcherHolderComponent *window;
};

t_class *jpatcherholder_class = nullptr;

t_symbol *jpatcherholder_sym(const char *text) {
    return gensym(text);
}

} // namespace

// The base class paint is not called, so the area outside the rounded corners stays unpainted and
// shows what lies behind the window. A full-screen window gets no border.
void RoundedResizableWindow::paint(juce::Graphics &g) {
    g.setColour(getFillColour());
    g.fillRoundedRectangle(getLocalBounds().toFloat(), jpatcherholder_cornersize);
    if (!isFullScreen())
        getLookAndFeel().drawResizableWindowBorder(g, getWidth(), getHeight(), getBorderThickness(),
                                                   *this);
}

// The base class runs first because it lays out the content and puts the corner resizer flush in
// the corner; the second placement overrides that. In a 300 pixel wide window the resizer spans x
// 276 to 294, which keeps it 6 pixels clear of the rounded edge.
void RoundedResizableWindow::resized() {
    juce::ResizableWindow::resized();
    if (resizableCorner)
        resizableCorner->setBounds(getWidth() - jpatcherholder_resizerinset,
                                   getHeight() - jpatcherholder_resizerinset,
                                   jpatcherholder_resizersize, jpatcherholder_resizersize);
}

JPatcherHolderComponent::JPatcherHolderComponent(t_object *viewObject, t_object *targetObject,
                                                 t_object *ownerObject)
    : RoundedResizableWindow("PatcherHolder", juce::Colours::white.withAlpha(0.4f), false),
      view(viewObject), target(targetObject), owner(ownerObject) {
    // This stays null when the view does not answer with a patcher component. The window then has
    // neither content nor screen, which is why showHolder and keyPressed test the screen first.
    PatcherComponent *pc = nullptr;
    object_method(view, jpatcherholder_sym("patchercomponent"), &pc);
    if (pc) {
        screen = std::make_unique<PatcherClickScreen>(*pc, *this, target, owner, view);
        // The content is non-owned, so the window never deletes the patcher component; false keeps
        // the window from taking the component's size. jpatcherholder_setrect gives it its size
        // later.
        setContentNonOwned(pc, false);
    }
    setAlwaysOnTop(true);
    setWantsKeyboardFocus(true);
    applyOwnerOptions();
}

// The screen goes with the window, so that it never calls a window that is gone.
JPatcherHolderComponent::~JPatcherHolderComponent() {
    clearContentComponent();
    screen.reset();
}

// The owner's options and limits: a corner resizer, a constrainer, the size limits.
void JPatcherHolderComponent::applyOwnerOptions() {
    // Both answers are preset, so a missing owner, or one that ignores the messages, means no
    // options and no limits. The options are bits: 5 (1 + 4) asks for both the corner resizer and
    // the constrainer.
    t_atom_long options = 0;
    if (owner) object_method(owner, jpatcherholder_sym("holderoptions"), &options);
    double limits[4] = {jpatcherholder_unsetlimit, 0, 0, 0};
    if (owner) object_method(owner, jpatcherholder_sym("resizelimits"), limits);
    if (options & jpatcherholder_optconstrainer)
        constrainer = std::make_unique<juce::ComponentBoundsConstrainer>();
    setResizable((options & jpatcherholder_optresizer) != 0, true);
    if (constrainer) setConstrainer(constrainer.get());
    if (limits[0] == jpatcherholder_unsetlimit) return;
    const auto i = [](double v) { return static_cast<int>(v); };
    // The order is minimum width, minimum height, maximum width, maximum height. setResizeLimits
    // writes to the window's built-in constrainer, which is out of use once the holder has set its
    // own, so in that case the limits must go straight to the holder's.
    if (constrainer)
        constrainer->setSizeLimits(i(limits[0]), i(limits[1]), i(limits[2]), i(limits[3]));
    else
        setResizeLimits(i(limits[0]), i(limits[1]), i(limits[2]), i(limits[3]));
}

// The colour is read from the patcher at each call, so a changed background shows at the next
// paint. Without a patcher the body is half-transparent black.
juce::Colour JPatcherHolderComponent::getFillColour() {
    t_object *patcher = view ? object_attr_getobj(view, jpatcherholder_sym("patcher")) : nullptr;
    t_jrgba c{0, 0, 0, 0.5};
    if (patcher) object_attr_getcolor(patcher, jpatcherholder_sym("bgcolor"), &c);
    return jrgba_to_colour(&c);
}

int JPatcherHolderComponent::getDesktopWindowStyleFlags() const {
    return RoundedResizableWindow::getDesktopWindowStyleFlags() & ~jpatcherholder_withoutflags;
}

void JPatcherHolderComponent::closeFromAction() {
    if (owner) object_method(owner, jpatcherholder_sym("invisaction"));
    if (view) patcherview_set_visible(view, 0);
    if (target) object_method(target, jpatcherholder_sym("showtarget"), t_ptr_int{0});
}

// The visible flag goes off before the window leaves the desktop, so a focus loss caused by hiding
// finds isVisible() false in focusLeft and stops there.
void JPatcherHolderComponent::hideHolder() {
    if (view) object_attr_setchar(view, jpatcherholder_sym("visible"), 0);
    setVisible(false);
    removeFromDesktop();
}

// The window must be visible and on the desktop before it can take the focus. The modal state
// comes last and is told not to grab the focus again; from then on a click elsewhere in the
// program arrives at inputAttemptWhenModal.
void JPatcherHolderComponent::showHolder() {
    if (screen) screen->clearHighlight();
    setVisible(true);
    addToDesktop(getDesktopWindowStyleFlags());
    grabKeyboardFocus();
    enterModalState(false);
}

bool JPatcherHolderComponent::keyPressed(const juce::KeyPress &key) {
    return screen && screen->keyPressed(key);
}

// Leaving the modal state and hiding can both move the focus; the closing flag makes focusLeft
// ignore that, so the target hears "showtarget" once. The owner is not messaged on this path.
void JPatcherHolderComponent::inputAttemptWhenModal() {
    closing = 1;
    exitModalState(0);
    hideHolder();
    if (target) object_method(target, jpatcherholder_sym("showtarget"), t_ptr_int{0});
    closing = 0;
}

// Focus changes inside the window also end up here. When the focus goes from one box to another,
// hasKeyboardFocus(true) still holds, since it counts children, and the holder stays open.
void JPatcherHolderComponent::focusLeft() {
    if (closing || !isVisible() || hasKeyboardFocus(true)) return;
    exitModalState(0);
    if (owner) object_method(owner, jpatcherholder_sym("invisaction"));
    hideHolder();
    if (target) object_method(target, jpatcherholder_sym("showtarget"), t_ptr_int{0});
}

void JPatcherHolderComponent::focusOfChildComponentChanged(FocusChangeType) {
    focusLeft();
}

void JPatcherHolderComponent::focusLost(FocusChangeType) {
    focusLeft();
}

namespace {

bool jpatcherholder_objectatom(const t_atom *a) {
    return atom_gettype(a) == ATOM_OBJ && atom_getobj(a) != nullptr;
}

// Reports the content area in screen coordinates, not the window's outer bounds. With a border of
// 4, a window at 100, 100 sized 308 by 208 gives 104, 104, 300, 200. Without a window the output
// is left untouched.
void *jpatcherholder_getrect(t_jpatcherholder *x, t_rect *out) {
    if (!out || !x->window) return nullptr;
    const juce::Rectangle<int> b =
        x->window->getContentComponentBorder().subtractedFrom(x->window->getScreenBounds());
    *out = {static_cast<double>(b.getX()), static_cast<double>(b.getY()),
            static_cast<double>(b.getWidth()), static_cast<double>(b.getHeight())};
    return nullptr;
}

// The inverse of jpatcherholder_getrect: the rectangle is the content's, and the border is added
// around it. Fractions are cut off, so 200.9 becomes 200.
void *jpatcherholder_setrect(t_jpatcherholder *x, t_rect *r) {
    if (!r || !x->window) return nullptr;
    const juce::Rectangle<int> b(static_cast<int>(r->x), static_cast<int>(r->y),
                                 static_cast<int>(r->width), static_cast<int>(r->height));
    x->window->setBounds(x->window->getContentComponentBorder().addedTo(b));
    juce::ComponentBoundsConstrainer *c = x->window->getHolderConstrainer();
    // The rectangle set last decides the proportions for later resizing: 400 by 200 fixes the
    // ratio at 2. A zero height is skipped because it would divide by zero.
    if (c && r->height > 0) c->setFixedAspectRatio(r->width / r->height);
    return nullptr;
}

void *jpatcherholder_vis(t_jpatcherholder *x) {
    if (x->window) x->window->showHolder();
    return nullptr;
}

void *jpatcherholder_invis(t_jpatcherholder *x) {
    if (x->window) x->window->hideHolder();
    return nullptr;
}

void *jpatcherholder_nothing(t_jpatcherholder *) {
    return nullptr;
}

void *jpatcherholder_getdefaultfocuscomponent(t_jpatcherholder *x, juce::Component **out) {
    if (out) *out = x->window;
    return nullptr;
}

void *jpatcherholder_paintsbackground(t_jpatcherholder *) {
    return reinterpret_cast<void *>(t_ptr_int{1});
}

// A peer exists only while the window is on the desktop, so the answer is null before the first
// showHolder and after hideHolder.
void *jpatcherholder_getcomponentpeer(t_jpatcherholder *x, juce::ComponentPeer **out) {
    if (out) *out = x->window ? x->window->getPeer() : nullptr;
    return nullptr;
}

// Expects three non-null objects in the order view, target, owner, and checks them before
// allocating, so a bad call has nothing to undo. Further arguments are ignored. The window takes
// the view's rectangle but stays hidden until "vis".
void *jpatcherholder_new(t_symbol *, t_atom_long ac, t_atom *av) {
    if (ac < 3 || !av) return nullptr;
    for (int i = 0; i < 3; ++i)
        if (!jpatcherholder_objectatom(av + i)) return nullptr;
    auto *x = static_cast<t_jpatcherholder *>(object_alloc(jpatcherholder_class));
    if (!x) return nullptr;
    x->view = static_cast<t_object *>(atom_getobj(av));
    x->target = static_cast<t_object *>(atom_getobj(av + 1));
    x->window = new JPatcherHolderComponent(x->view, x->target,
                                            static_cast<t_object *>(atom_getobj(av + 2)));
    t_rect r{};
    patcherview_get_rect(x->view, &r);
    jpatcherholder_setrect(x, &r);
    return x;
}

void jpatcherholder_free(t_jpatcherholder *x) {
    delete x->window;
    x->window = nullptr;
}

} // namespace

void jpatcherholder_initclass() {
    static std::once_flag once;
    // The body runs once even if class_new fails: the class pointer then stays null and no later
    // call tries again.
    std::call_once(once, [] {
        t_class *c = class_new(
            "jpatcherholder", as_method(jpatcherholder_new), as_method(jpatcherholder_free),
            static_cast<t_atom_long>(sizeof(t_jpatcherholder)), nullptr, ATOM_LISTARGS, 0);
        if (!c) return;
        const std::pair<const char *, method> messages[] = {
            {"vis", as_method(jpatcherholder_vis)},
            {"invis", as_method(jpatcherholder_invis)},
            {"settitle", as_method(jpatcherholder_nothing)},
            {"getrect", as_method(jpatcherholder_getrect)},
            {"setrect", as_method(jpatcherholder_setrect)},
            {"getdefaultfocuscomponent", as_method(jpatcherholder_getdefaultfocuscomponent)},
            {"paintsbackground", as_method(jpatcherholder_paintsbackground)},
            {"getcomponentpeer", as_method(jpatcherholder_getcomponentpeer)},
        };
        for (const auto &[name, fun] : messages)
            class_addmethod(c, fun, name, ATOM_CCALL, 0);
        class_register(jpatcherholder_sym("nobox"), c);
        jpatcherholder_class = c;
    });
}

// The class is compared before the cast, since reading the window field of any other kind of
// object would read foreign memory.
JPatcherHolderComponent *jpatcherholder_window(t_object *holder) {
    if (!holder || !jpatcherholder_class || object_class(holder) != jpatcherholder_class)
        return nullptr;
    return reinterpret_cast<t_jpatcherholder *>(holder)->window;
}
