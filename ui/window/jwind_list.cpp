// The list of program windows: the toolkit's list of top-level windows, the program's own
// front-to-back order of its windows, and the messages and functions that walk and reorder them.
#include "ui/window/jwind_internal.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "patcher/jpatcher.h"
#include "runtime/host/nativecall.h"
#include "ui/window/jwind.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Front-most first; a window joins when made and whenever it comes to the front.
std::vector<VekTopLevelWindow *> &zorder() {
    // Allocated once and never deleted, so a window that leaves the list late, while the program
    // exits, still finds a valid vector. The pointers are not owned: a window must leave through
    // jwind_zorder_remove before it is deleted, since the walkers below dereference every entry
    // they return.
    static auto *order = new std::vector<VekTopLevelWindow *>;
    return *order;
}

// Packs a number into the pointer a method must return; jwind_answer in the header unpacks it.
void *result(t_atom_long value) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(value));
}

t_jwind *jwind_of(juce::Component *c) {
    auto *w = dynamic_cast<VekTopLevelWindow *>(c);
    return w ? w->getJwind() : nullptr;
}

// A positive step goes towards the back, a negative one towards the front, without wrapping. With
// the order A, B, C, step 1 from B gives C, while step -1 from A gives index -1 and so null. A
// window that has left the order also gives null.
t_jwind *at_offset(t_jwind *x, int step) {
    if (!x || !x->window) return nullptr;
    auto &order = zorder();
    auto it = std::find(order.begin(), order.end(), x->window);
    if (it == order.end()) return nullptr;
    const auto index = (it - order.begin()) + step;
    if (index < 0 || index >= static_cast<long>(order.size())) return nullptr;
    return order[static_cast<size_t>(index)]->getJwind();
}

void *jwind_bringtofront(t_jwind *x) {
    if (x->window) x->window->toFront(true);
    return nullptr;
}

// Two orders change together: the desktop's through toBehind, and the program's own, which the
// next, previous and last lookups read. A window is refused as its own target because
// jwind_zorder_behind removes it first, would then not find it, and would put it last.
void *jwind_sendbehind(t_jwind *x, t_jwind *other) {
    if (!x->window || !jwind_is(&other->ob) || !other->window || x == other) return nullptr;
    x->window->toBehind(other->window);
    jwind_zorder_behind(x->window, other->window);
    return nullptr;
}

// If x is the active window, the one below it is brought forward first, so that activation moves
// on before x drops. With A, B, C and A active, B comes to the front and A then goes behind C,
// giving B, C, A. The last window is looked up only after that step, because the step can reorder
// the list.
void send_to_back(t_jwind *x) {
    t_object *app = jwind_app();
    if (app && object_attr_getobj(app, gensym("activewindow")) == &x->ob)
        if (t_jwind *below = at_offset(x, 1)) jwind_bringtofront(below);
    t_jwind *last = reinterpret_cast<t_jwind *>(jwind_getlast());
    if (last && last != x) jwind_sendbehind(x, last);
}

void *jwind_sendwindowtoback(t_jwind *x, t_symbol *, t_atom_long, t_atom *) {
    send_to_back(x);
    return nullptr;
}

void *jwind_sendtoback(t_jwind *x) {
    send_to_back(x);
    return nullptr;
}

void *jwind_nextwindow(t_jwind *x, t_symbol *, t_atom_long, t_atom *) {
    // Chosen before send_to_back, which makes x the last window and would leave nothing below it
    // to find. From the last window the choice wraps to the first.
    t_jwind *taken = at_offset(x, 1);
    if (!taken) taken = reinterpret_cast<t_jwind *>(jwind_getfirst());
    send_to_back(x);
    if (taken) jwind_bringtofront(taken);
    return nullptr;
}

void *jwind_previouswindow(t_jwind *x, t_symbol *, t_atom_long, t_atom *) {
    // Undoes a "nextwindow" step. After A, B, C has become B, C, A, asking from B finds nothing in
    // front, wraps to A and restores A, B, C. Here x itself is not sent to the back.
    t_jwind *taken = at_offset(x, -1);
    if (!taken) taken = reinterpret_cast<t_jwind *>(jwind_getlast());
    if (taken) jwind_bringtofront(taken);
    return nullptr;
}

// The receiver plays no part; every program window is searched. An owner that understands
// "getnativewind" has the final word: if it leaves the handle null, the toolkit peer is not asked
// instead.
void *jwind_withnativehandle(t_jwind *, void *handle) {
    for (VekTopLevelWindow *w : jwind_programwindows()) {
        t_jwind *x = w->getJwind();
        void *native = nullptr;
        if (x->owner && jwind_understands(x->owner, gensym("getnativewind")))
            object_method(x->owner, gensym("getnativewind"), &native);
        else if (auto *peer = w->getPeer())
            native = peer->getNativeHandle();
        // The null test keeps a null argument from matching a window that has no native handle
        // yet.
        if (native && native == handle) return x;
    }
    return nullptr;
}

void *jwind_iteratemsg(t_jwind *, t_jwind_iteratefn fn, void *arg) {
    return result(jwind_iterate(nullptr, fn, arg));
}

// Closes each window, last first, that the test lets through; false at the first that refuses
// (its save question cancelled), which leaves the rest open and unasked.
bool close_each(bool (*which)(VekTopLevelWindow *)) {
    for (VekTopLevelWindow *w : jwind_programwindows()) {
        if (!which(w)) continue;
        if (!jwind_programwindows().contains(w)) continue;
        if (jwind_close(w->getJwind()) != 0) return false;
    }
    return true;
}

// Two passes: windows with a close button are asked first, the others only once all of those have
// closed. A cancelled save question in the first pass therefore leaves every window without a
// close button open. Answers 0 when both passes finish, -1 otherwise.
void *jwind_closeall(t_jwind *) {
    if (!close_each([](VekTopLevelWindow *w) { return w->wantsCloseButton; })) return result(-1);
    if (!close_each([](VekTopLevelWindow *) { return true; })) return result(-1);
    return result(0);
}

void *jwind_movetomainscreen(t_jwind *x) {
    if (!x->window) return nullptr;
    const auto &displays = juce::Desktop::getInstance().getDisplays().displays;
    if (displays.isEmpty()) return nullptr;
    const juce::Rectangle<int> area = displays.getReference(0).userArea;
    // Only the position changes. A usable area starting at (0, 25) puts the window at (100, 125).
    x->window->setTopLeftPosition(area.getX() + 100, area.getY() + 100);
    return nullptr;
}

// Distance runs between top left corners, not to the nearest edge. With areas starting at x = 0
// and x = 1920, both at y = 0, a corner at (1000, 0) is 1000 from the first and 920 from the
// second, so the second is chosen. Without displays the result is an empty rectangle.
juce::Rectangle<int> nearest_area(juce::Point<int> corner) {
    double best = 1.0e9;
    juce::Rectangle<int> chosen;
    for (const auto &d : juce::Desktop::getInstance().getDisplays().displays) {
        const double distance =
            std::hypot(d.userArea.getX() - corner.x, d.userArea.getY() - corner.y);
        if (distance < best) {
            best = distance;
            chosen = d.userArea;
        }
    }
    return chosen;
}

void *jwind_moveifoffdisplay(t_jwind *x) {
    if (!x->window) return nullptr;
    VekTopLevelWindow &w = *x->window;
    juce::BorderSize<int> frame = jwind_framesize(w);
    // A window whose frame reports no top border but which has a title bar is treated as having
    // one 20 high.
    if (frame.getTop() == 0 && !w.hasNoTitleBar) frame.setTop(20);
    const juce::Rectangle<int> b = w.getBounds();
    // Only the title bar strip has to be on a display, since that is what the user drags. Bounds
    // of (100, 50, 400, 300) with a top border of 20 and no side borders give the strip (100, 30,
    // 400, 20).
    const juce::Rectangle<int> strip(b.getX() - frame.getLeft(), b.getY() - frame.getTop(),
                                     b.getWidth() + frame.getLeftAndRight(), frame.getTop());
    // The areas are tested as a union, so a strip spanning two adjoining displays counts as
    // visible and the window stays put.
    juce::RectangleList<int> areas;
    for (const auto &d : juce::Desktop::getInstance().getDisplays().displays)
        areas.addWithoutMerging(d.userArea);
    if (areas.containsRectangle(strip)) return nullptr;
    const juce::Rectangle<int> area = nearest_area(strip.getTopLeft());
    int left = strip.getX();
    int top = strip.getY();
    // The right edge is corrected before the left, so a strip wider than the area ends up aligned
    // with the area's left side.
    if (left + strip.getWidth() > area.getRight()) left = area.getRight() - strip.getWidth();
    if (left < area.getX()) left = area.getX();
    // A strip below the area is raised until half the window shows. With a bottom of 1080, a top
    // border of 20 and a height of 400, top becomes 860 and the window itself starts at 880. The
    // next test then keeps the strip from rising above the area.
    if (strip.getBottom() > area.getBottom())
        top = area.getBottom() - frame.getTop() - b.getHeight() / 2;
    if (top < area.getY()) top = area.getY();
    w.setTopLeftPosition(left + frame.getLeft(), top + frame.getTop());
    return nullptr;
}

} // namespace

// Erasing first keeps each window in the order at most once; adding it again just moves it to the
// front.
void jwind_zorder_add(VekTopLevelWindow *w) {
    auto &order = zorder();
    order.erase(std::remove(order.begin(), order.end(), w), order.end());
    order.insert(order.begin(), w);
}

void jwind_zorder_remove(VekTopLevelWindow *w) {
    auto &order = zorder();
    order.erase(std::remove(order.begin(), order.end(), w), order.end());
}

// The search follows the removal because erasing shifts positions. With A, B, C, putting A behind
// B gives B, A, C. If the other window is not in the order, w goes last.
void jwind_zorder_behind(VekTopLevelWindow *w, VekTopLevelWindow *other) {
    jwind_zorder_remove(w);
    auto &order = zorder();
    auto it = std::find(order.begin(), order.end(), other);
    order.insert(it == order.end() ? it : it + 1, w);
}

t_jwind *jwind_next(t_jwind *x) {
    return at_offset(x, 1);
}

t_jwind *jwind_prev(t_jwind *x) {
    return at_offset(x, -1);
}

// Returned by value, so callers walk a snapshot that does not shift when windows open or close
// meanwhile.
juce::Array<VekTopLevelWindow *> jwind_programwindows() {
    juce::Array<VekTopLevelWindow *> windows;
    for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
        if (auto *w = dynamic_cast<VekTopLevelWindow *>(juce::TopLevelWindow::getTopLevelWindow(i)))
            windows.add(w);
    return windows;
}

t_object *jwind_getactive() {
    t_jwind *x = jwind_of(juce::TopLevelWindow::getActiveTopLevelWindow());
    return x ? &x->ob : nullptr;
}

// Counts every top-level window of the toolkit, including those that are not program windows. For
// these jwind_getat answers null, so a loop up to this count must expect gaps.
t_atom_long jwind_getcount() {
    return juce::TopLevelWindow::getNumTopLevelWindows();
}

t_object *jwind_getat(t_atom_long index) {
    if (index < 0 || index >= jwind_getcount()) return nullptr;
    t_jwind *x = jwind_of(juce::TopLevelWindow::getTopLevelWindow(static_cast<int>(index)));
    return x ? &x->ob : nullptr;
}

// First and last refer to the program's front-to-back order, not to the toolkit indices that
// jwind_getat uses.
t_object *jwind_getfirst() {
    const auto &order = zorder();
    return order.empty() ? nullptr : &order.front()->getJwind()->ob;
}

t_object *jwind_getlast() {
    const auto &order = zorder();
    return order.empty() ? nullptr : &order.back()->getJwind()->ob;
}

// The first nonzero answer ends the walk and is returned; 0 means that no callback stopped it.
// Windows without an owner are skipped.
t_atom_long jwind_iterate(void *, t_jwind_iteratefn fn, void *arg) {
    if (!fn) return 0;
    for (VekTopLevelWindow *w : jwind_programwindows()) {
        t_jwind *x = w->getJwind();
        if (!x->owner) continue;
        if (t_atom_long answer = fn(x->owner, arg, &x->ob)) return answer;
    }
    return 0;
}

// Takes the arguments jwind_iterate passes to its callback; answering 0 lets such a walk go on to
// the next window.
t_atom_long jwind_sendprocessactive(t_object *owner, void *, t_object *) {
    if (jwind_understands(owner, gensym("processactive")))
        object_method(owner, gensym("processactive"));
    return 0;
}

t_atom_long jwind_setfrontonclick(t_object *owner, void *allactive, t_object *jwind) {
    t_jwind *x = reinterpret_cast<t_jwind *>(jwind);
    // The pointer serves as a flag: null lets a click raise the window, any other value stops
    // that.
    if (x->window) x->window->setBroughtToFrontOnMouseClick(allactive == nullptr);
    if (jwind_understands(owner, gensym("invalidatetoolbar")))
        object_method(owner, gensym("invalidatetoolbar"));
    return 0;
}

// Hidden windows do not keep the program running; a single visible program window does.
void jwind_quitonlastclosed(t_atom_long disabled) {
    if (disabled) return;
    for (VekTopLevelWindow *w : jwind_programwindows())
        if (w->isVisible()) return;
    jwind_requestquit();
}

t_symbol *jwind_nextuntitled() {
    return jpatcher_nextuntitled();
}

void jwind_addlistmethods(t_class *c) {
    struct Entry {
        const char *name;
        method fun;
        bool typed;
    };
    // The typed column must match the function's signature: true for those taking a symbol, a
    // count and atoms, false for those called with plain C arguments.
    const Entry entries[] = {
        {"moveifoffdisplay", as_method(jwind_moveifoffdisplay), false},
        {"movetomainscreen", as_method(jwind_movetomainscreen), false},
        {"closeall", as_method(jwind_closeall), false},
        {"withnativehandle", as_method(jwind_withnativehandle), false},
        {"iterate", as_method(jwind_iteratemsg), false},
        {"bringtofront", as_method(jwind_bringtofront), false},
        {"sendtoback", as_method(jwind_sendtoback), false},
        {"sendbehind", as_method(jwind_sendbehind), false},
        {"sendwindowtoback", as_method(jwind_sendwindowtoback), true},
        {"nextwindow", as_method(jwind_nextwindow), true},
        {"previouswindow", as_method(jwind_previouswindow), true},
    };
    for (const Entry &e : entries)
        class_addmethod(c, e.fun, e.name, e.typed ? ATOM_LISTARGS : ATOM_CCALL, 0);
}
