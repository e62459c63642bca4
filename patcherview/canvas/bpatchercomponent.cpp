// views of a patcher inside a box: in each view of the parent patcher a "bpatcher" box holds a
// BPatcherComponent showing a patcher view of its inner patcher, shifted by the box's offset,
// with an outline while unlocked; "bpatcher_holder" answers that inner view's window questions.
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <map>
#include <vector>

#include "patcher/bpatcher.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/canvas/bpatchercomponent.h"
#include "patcherview/patchercomponent.h"
#include "runtime/host/object.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_jbox.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Shows the inner patcher of a box inside each view of the parent patcher. The hooks given to the
// box class keep a map from box to components, one for each parent view; making a view creates a
// component, and binding a patcher gives that component an inner view it owns. The inner view is
// created with the name of the holder class below, whose objects put the view's component into the
// box and pass window questions on to the parent view. Layout then sizes that component and
// scrolls it by the box's offset. The holder class must be registered before a patcher is bound.
struct t_holder {
    t_object ob;
    // The holder owns none of its three pointers, and holder_free releases nothing.
    BPatcherComponent *component;
    t_object *innerview;
    t_object *parentview;
};

// Null until holder_initclass has registered the class; holder_new allocates from it.
t_class *g_holder = nullptr;

template <typename F> method fn(F f) {
    return reinterpret_cast<method>(f);
}

// Every component shows one box in one parent view.
std::multimap<t_object *, BPatcherComponent *> &components() {
    static std::multimap<t_object *, BPatcherComponent *> all;
    return all;
}

// Returns a copy, so that callers can remove components from the map, or delete them, while they
// loop over the result.
std::vector<BPatcherComponent *> components_of(t_object *box) {
    std::vector<BPatcherComponent *> out;
    auto [from, to] = components().equal_range(box);
    for (auto it = from; it != to; ++it)
        out.push_back(it->second);
    return out;
}

// Looks only among the entries of the component's box and does nothing when the component is no
// longer there. hook_freeview relies on this, since the destructor calls it a second time.
void forget(BPatcherComponent *c) {
    auto [from, to] = components().equal_range(c->getBox());
    for (auto it = from; it != to; ++it)
        if (it->second == c) {
            components().erase(it);
            return;
        }
}

BoxComponent *box_component(t_object *view, t_object *box) {
    return dynamic_cast<BoxComponent *>(patcherview_boxcomponent(view, box));
}

void hook_newview(t_object *box, t_object *view) {
    BoxComponent *holder = box_component(view, box);
    // Without a box component there would be no owner, so nothing is created or attached.
    if (!holder) return;
    auto *c = new BPatcherComponent(box, view);
    components().emplace(box, c);
    object_attach_byptr(box, view);   // the parent view's zoom reaches the box
    holder->setContainedComponent(c); // the box component owns it from now on
    // Binding comes after the component has its place in the box, and the layout last, since
    // resized does nothing until an inner view exists.
    c->bind(bpatcher_getpatcher(box));
    c->resized();
}

void hook_freeview(t_object *box, t_object *view) {
    for (BPatcherComponent *c : components_of(box))
        if (c->getParentView() == view) {
            object_detach_byptr(box, view);
            // Taken out of the map before the box component lets go of it, so later hooks can't
            // reach a component on its way out.
            forget(c);
            if (BoxComponent *holder = box_component(view, box))
                holder->setContainedComponent(nullptr);
            else
                delete c;
        }
}

// Each parent view gets its own inner view of the same patcher; null just frees the old ones.
void hook_bind(t_object *box, t_object *patcher) {
    for (BPatcherComponent *c : components_of(box))
        c->bind(patcher);
}

void hook_layout(t_object *box) {
    for (BPatcherComponent *c : components_of(box)) {
        c->resized();
        c->repaint();
    }
}

// Cuts the ties to the views but leaves the components in the map; they leave it in hook_freeview
// or in their destructor.
void hook_forget(t_object *box) {
    for (BPatcherComponent *c : components_of(box)) {
        if (c->getParentView()) object_detach_byptr(box, c->getParentView());
        c->bind(nullptr);
    }
}

t_object *hook_innerview(t_object *box, t_object *view) {
    for (BPatcherComponent *c : components_of(box))
        if (c->getParentView() == view) return c->getInnerView();
    return nullptr;
}

// The holder of an inner view.

void *holder_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    // The atoms are the inner view, the component and the parent view, in that order. The
    // component travels as an untyped pointer, so it must be read back as exactly the type that
    // bind stored.
    if (argc < 3 || !argv) return nullptr;
    auto *x = static_cast<t_holder *>(object_alloc(g_holder));
    if (!x) return nullptr;
    x->innerview = static_cast<t_object *>(atom_getobj(argv));
    x->component = static_cast<BPatcherComponent *>(atom_getobj(argv + 1));
    x->parentview = static_cast<t_object *>(atom_getobj(argv + 2));
    return x;
}

void *holder_free(t_holder *) {
    return nullptr;
}

juce::Component *shown_by(t_object *view) {
    juce::Component *c = nullptr;
    // The view writes its component through the pointer; a view that doesn't answer leaves null.
    if (view) object_method(view, gensym("getcomponent"), &c);
    return c;
}

void *holder_vis(t_holder *x) {
    juce::Component *c = shown_by(x->innerview);
    if (!c || !x->component) return nullptr;
    if (juce::Component *parent = c->getParentComponent()) parent->removeChildComponent(c);
    x->component->addAndMakeVisible(c);
    // Must follow the adding: resized sets the bounds only of a patcher component that is already
    // a child of this component.
    x->component->resized();
    return nullptr;
}

void *holder_invis(t_holder *x) {
    // The component is only taken out of its parent, not deleted, so a later "vis" can put it
    // back.
    if (juce::Component *c = shown_by(x->innerview))
        if (juce::Component *parent = c->getParentComponent()) parent->removeChildComponent(c);
    return nullptr;
}

void *holder_getrect(t_holder *x, t_rect *r) {
    t_object *box = x->component ? x->component->getBox() : nullptr;
    // Gives the box's rectangle in the parent view. Without a component the caller's rectangle is
    // left alone, though the answer is the same.
    if (box && r) jbox_get_rect_for_view(box, x->parentview, r);
    return reinterpret_cast<void *>(-1);
}

void *holder_parentpatcherview(t_holder *x) {
    return x->parentview;
}

void *holder_getassoc(t_holder *x) {
    return x->innerview;
}

void *holder_getwind(t_holder *x) {
    // The inner view sits in the parent's window, so questions about a window go to the parent
    // view, here and in holder_selectwindow.
    return x->parentview ? object_method(x->parentview, gensym("getwind")) : nullptr;
}

void *holder_selectwindow(t_holder *x) {
    if (x->parentview) object_method(x->parentview, gensym("selectwindow"));
    return nullptr;
}

void *holder_focusonvis(t_holder *) {
    return nullptr;
}

void holder_initclass() {
    if (g_holder) return;
    t_class *c = class_new("bpatcher_holder", fn(holder_new), fn(holder_free),
                           static_cast<t_atom_long>(sizeof(t_holder)), nullptr, ATOM_LISTARGS, 0);
    class_addmethod(c, fn(holder_vis), "vis", ATOM_CCALL, 0);
    class_addmethod(c, fn(holder_invis), "invis", ATOM_CCALL, 0);
    class_addmethod(c, fn(holder_getrect), "getrect", ATOM_CCALL, 0);
    class_addmethod(c, fn(holder_parentpatcherview), "parentpatcherview", ATOM_CCALL, 0);
    class_addmethod(c, fn(holder_getassoc), "getassoc", ATOM_CCALL, 0);
    class_addmethod(c, fn(holder_getwind), "getwind", ATOM_CCALL, 0);
    class_addmethod(c, fn(holder_selectwindow), "selectwindow", ATOM_CCALL, 0);
    class_addmethod(c, fn(holder_focusonvis), "focusonvis", ATOM_CCALL, 0);
    // Registered under "nobox", the same name space in which bind creates the patcher view.
    class_register(gensym("nobox"), c);
    g_holder = c;
}

// Pixels taken off at the top and bottom, and below at the left and right, in module mode: a box
// of 200 by 100 leaves 188 by 64 for the inner view.
constexpr int kModuleTop = 18;
constexpr int kModuleSide = 6;

} // namespace

BPatcherComponent::BPatcherComponent(t_object *shown, t_object *parentview)
    : box(shown), parentView(parentview) {
    // The component takes no clicks itself but lets its children have them, so the base hit test
    // succeeds only over a child.
    setInterceptsMouseClicks(false, true);
}

BPatcherComponent::~BPatcherComponent() {
    // Leaves the map first, so that no hook finds this component while its inner view is being
    // freed.
    forget(this);
    bind(nullptr);
}

void BPatcherComponent::bind(t_object *patcher) {
    if (innerView) {
        t_object *old = innerView;
        // Cleared before the view is freed, so a call that comes back here meanwhile, such as a
        // resize, finds no inner view instead of a dying one.
        innerView = nullptr;
        object_detach_byptr(box, old);
        object_free(old);
    }
    if (!patcher) return;
    t_atom av[4];
    atom_setobj(av, patcher);
    atom_setsym(av + 1, gensym("bpatcher_holder"));
    atom_setobj(av + 2, this);
    atom_setobj(av + 3, parentView);
    // Must be stored before "vis" is sent below: the holder then calls resized, which reaches the
    // patcher component through this field.
    innerView =
        static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 4, av));
    if (!innerView) return;
    // The box's scroll settings are copied here, so a new inner view starts with the box's current
    // values.
    for (const char *flag : {"enablehscroll", "enablevscroll"})
        object_attr_setchar(innerView, gensym(flag),
                            static_cast<char>(object_attr_getchar(box, gensym(flag))));
    object_attr_setobj(innerView, gensym("owner"), nullptr);
    object_method(innerView, gensym("vis"));
    object_attach_byptr(box, innerView); // the inner patcher's unsaved changes reach the box
    // The new view starts at the parent's current zoom; without a parent view it keeps its own.
    if (parentView)
        object_attr_setfloat(innerView, gensym("zoomfactor"),
                             object_attr_getfloat(parentView, gensym("zoomfactor")));
    applyOffset();
}

// Asked anew each time and not cached, because bind can replace the view. Null means there is
// nothing to lay out or scroll.
PatcherComponent *BPatcherComponent::innerPatcherComponent() const {
    PatcherComponent *pc = nullptr;
    if (innerView) object_method(innerView, gensym("patchercomponent"), &pc);
    return pc;
}

void BPatcherComponent::applyOffset() {
    PatcherComponent *pc = innerPatcherComponent();
    if (!pc) return;
    double offset[2] = {0, 0};
    object_attr_getdouble_array(box, gensym("offset"), 2, offset);
    // An offset of -40, -20 gives a span that begins at 40, 20 and has this component's size, and
    // the scroll goes to the same point. The span is set and the content bounds updated before
    // scrolling, so that the scroll works with the new bounds.
    double span[4] = {-offset[0], -offset[1], static_cast<double>(getWidth()),
                      static_cast<double>(getHeight())};
    object_attr_setdouble_array(innerView, gensym("minimumviewspan"), 4, span);
    pc->updateContentBounds();
    pc->scrollTo(-offset[0], -offset[1], false);
}

void BPatcherComponent::resized() {
    PatcherComponent *pc = innerPatcherComponent();
    if (!pc) return;
    const bool module = object_attr_getchar(box, gensym("modulemode")) != 0;
    juce::Rectangle<int> area = getLocalBounds();
    if (module) area = area.reduced(kModuleSide, kModuleTop);
    if (pc->getParentComponent() == this) pc->setBounds(area);
    // Runs after each size change even if the offset is the same, because the span contains the
    // width and height.
    applyOffset();
}

namespace {

juce::Colour colour_of(const t_jrgba &c) {
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

// Leaves white as the current colour, in which the caller then draws the button's sign.
void round_button(juce::Graphics &g, float x, bool hovered, juce::uint32 hover) {
    g.setColour(hovered ? juce::Colour(hover) : juce::Colour(0xff808080u).withAlpha(0.3f));
    g.fillEllipse(x, 3, 11, 11);
    g.setColour(juce::Colours::white);
}

} // namespace

// The module's frame, its ports and, unless inlet ports are lit for a drag, its buttons.
void BPatcherComponent::paintModule(juce::Graphics &g) {
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    const t_rect r{0, 0, w, h};
    t_bpatcher_positions pos;
    if (!bpatcher_calcpositions(box, &r, &pos)) return;
    g.setColour(colour_of(pos.framecolor));
    g.fillRect(0.0f, 0.0f, w, pos.topband);
    g.fillRect(0.0f, h - pos.topband, w, pos.topband);
    g.fillRect(0.0f, 0.0f, pos.sideband, h);
    g.fillRect(w - pos.sideband, 0.0f, pos.sideband, h);
    bool inletShown = false;
    auto fill = [&g](const t_bpatcher_port &p) {
        g.setColour(colour_of(p.color));
        g.fillRoundedRectangle(static_cast<float>(p.x), static_cast<float>(p.y),
                               static_cast<float>(p.width), static_cast<float>(p.height), 2.0f);
    };
    // Inlets are drawn only when marked as shown, outlets always. One shown inlet is enough to
    // suppress the buttons below.
    for (t_atom_long i = 0; i < pos.inletcount; ++i)
        if (pos.inlets[i].shown) {
            fill(pos.inlets[i]);
            inletShown = true;
        }
    for (t_atom_long i = 0; i < pos.outletcount; ++i)
        fill(pos.outlets[i]);
    t_bpatcher_buttons buttons{};
    if (inletShown || !bpatcher_getbuttons(box, &buttons)) return;
    // At width 200 the panel button covers x 170 to 181 and the close button 184 to 195, so they
    // don't overlap.
    if (buttons.haspanel) {
        round_button(g, w - 30, buttons.panelhover, 0xff00ff00u);
        g.drawLine(w - 28, 9, w - 22, 9);
        // The upright stroke turns the minus into a plus while the panel is closed.
        if (!buttons.panelopen) g.drawLine(w - 25, 6, w - 25, 12);
    }
    round_button(g, w - 16, buttons.closehover, 0xffff0000u);
    g.drawLine(w - 13, 6, w - 8, 12);
    g.drawLine(w - 8, 6, w - 13, 12);
}

void BPatcherComponent::paintOverChildren(juce::Graphics &g) {
    // Drawn after the children, so that the inner view can't cover the frame, the ports or the
    // outline.
    if (object_attr_getchar(box, gensym("modulemode"))) paintModule(g);
    const bool border = object_attr_getlong(box, gensym("border")) != 0;
    const bool locked = parentView && object_attr_getchar(parentView, gensym("locked")) != 0;
    // A box with a border gets a black outline locked or not; without one, a light blue outline
    // appears only while unlocked. No parent view counts as unlocked.
    if (!border && locked) return;
    g.setColour(juce::Colour(border ? 0xff000000u : 0xffadd8e6u));
    g.drawRect(getLocalBounds(), 1);
}

bool BPatcherComponent::hitTest(int x, int y) {
    if (!juce::Component::hitTest(x, y)) return false;
    const juce::ModifierKeys mods = juce::ModifierKeys::getCurrentModifiers();
    // With this attribute on, shift and control held together make the component transparent to
    // the pointer, so the press reaches what lies behind the inner view.
    if (object_attr_getlong(box, gensym("lockeddragscroll")) && mods.isShiftDown() &&
        mods.isCtrlDown())
        return false;
    if (auto *holder = dynamic_cast<BoxComponent *>(getParentComponent())) {
        const juce::Point<int> p = holder->getLocalPoint(this, juce::Point<int>(x, y));
        // The box component has the last word, in its own coordinates: where it refuses a point,
        // the inner view doesn't get it either.
        return holder->hitTest(p.x, p.y);
    }
    return true;
}

void bpatchercomponent_install() {
    // The class comes first, since a hook may bind a patcher as soon as the hooks are set. Their
    // order in the list must match the fields of the hook structure.
    holder_initclass();
    bpatcher_setviewhooks(
        {hook_newview, hook_freeview, hook_bind, hook_layout, hook_forget, hook_innerview});
}
