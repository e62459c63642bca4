// colour panel: the one "Colors" window with its "colorselector" box, the client attached to it,
// and the "colorproxy" link that turns its notifications into phases of a callback.
#include "ui/colorpanel/colorpanel.h"

#include <memory>
#include <mutex>
#include <vector>

#include "runtime/host/nativecall.h"
#include "runtime/host/servicehooks.h"
#include "ui/colorpanel/jcolourselector.h"
#include "ui/dataview/dataviewbox.h"
#include "ui/ui_init.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_jbox.h"
#include "vek_linklist.h"
#include "vek_newobject.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Left, top, width and height of a new window; make_patcher also falls back on the last two when
// the window reports no rectangle.
constexpr double kPanelRect[4] = {100, 100, 300, 400};
constexpr int kReleaseInterval = 100; // milliseconds between looks at the mouse button
constexpr long kBoxFlags = 67;

t_symbol *S(const char *s) {
    return gensym(s);
}

class ColorPanelMouseTrackTimer;

// State of the single panel. A colour picked by the user travels from the selector to the box's
// "color" attribute, through box_notify to panel_colorchanged, and from there as a notification to
// the attached client. A colour set by the client goes the other way, through give_box and
// box_list. Only one client is attached at a time.
struct t_colorpanel {
    t_object ob;
    t_object *patcher;
    t_object *box;
    t_object *client;
    t_jrgba color;
    // Not consulted when the window opens or closes; those paths go by whether patcher is null.
    char shown;
    // Set when a run of changes begins and cleared once the button is found up or the panel is
    // detached.
    char tracking;
    char detaching; // "paneldetaching" is being sent
    ColorPanelMouseTrackTimer *timer;
};

// A client of the panel that turns its notifications into calls of fn. The stored phase is FIRST,
// CHANGE or ENDED; DETACHED is passed to fn but never stored.
struct t_colorproxy {
    t_object ob;
    t_colorproxy_fn fn;
    t_object *owner;
    t_atom_long phase;
};

class SelectorListener;

// The selector pointer and the listener are separate heap objects, made in box_new and deleted in
// box_free, because the struct's own memory comes from object_alloc.
struct t_colorselectorbox {
    t_jbox b;
    double color[4];
    t_object *panel;
    // The selector shown in the last view; the view owns it once it holds it.
    juce::Component::SafePointer<ColourSelectorWithSwatches> *selector;
    SelectorListener *listener;
};

t_class *g_panelclass = nullptr;
t_class *g_proxyclass = nullptr;
t_class *g_boxclass = nullptr;
t_colorpanel *g_panel = nullptr;

// Sends "colormouseup" once the mouse button is up after changes.
class ColorPanelMouseTrackTimer : public juce::Timer {
  public:
    explicit ColorPanelMouseTrackTimer(t_colorpanel *p) : panel(p) {}
    // Looks at the button at each tick and does nothing while it is down, so the notice comes up
    // to about 100 ms after the release. The flag is cleared and the timer stopped before the
    // notice goes out, so a receiver that causes a new change can arm the timer again.
    void timerCallback() override {
        if (!panel->tracking || juce::ModifierKeys::currentModifiers.isLeftButtonDown()) return;
        panel->tracking = 0;
        stopTimer();
        object_notify(&panel->ob, S("colormouseup"), nullptr);
    }

  private:
    t_colorpanel *panel;
};

juce::Colour to_colour(const double c[4]) {
    return juce::Colour::fromFloatRGBA(static_cast<float>(c[0]), static_cast<float>(c[1]),
                                       static_cast<float>(c[2]), static_cast<float>(c[3]));
}

// Each change of the selector becomes the box's colour, which tells the panel.
class SelectorListener : public juce::ChangeListener {
  public:
    explicit SelectorListener(t_colorselectorbox *b) : box(b) {}
    void changeListenerCallback(juce::ChangeBroadcaster *source) override {
        // The cast is unchecked, so this listener may be added only to a JColourSelector.
        const juce::Colour c = static_cast<JColourSelector *>(source)->getCurrentColour();
        t_atom av[4];
        atom_setfloat(av, c.getFloatRed());
        atom_setfloat(av + 1, c.getFloatGreen());
        atom_setfloat(av + 2, c.getFloatBlue());
        atom_setfloat(av + 3, c.getFloatAlpha());
        // Going through the attribute rather than the field runs box_setcolor and lets box_notify
        // see the change and pass it to the panel.
        object_attr_setvalueof(&box->b.b_ob, S("color"), 4, av);
    }

  private:
    t_colorselectorbox *box;
};

// The box.

ColourSelectorWithSwatches *selector_of(t_colorselectorbox *x) {
    // Null before a view is made, and also after a view has deleted the selector, since a
    // SafePointer clears itself when its component dies.
    return x->selector ? x->selector->getComponent() : nullptr;
}

// Without a selector nothing happens here; the colour stays in x->color and box_newpatcherview
// applies it to the next one.
void give_selector(t_colorselectorbox *x) {
    if (ColourSelectorWithSwatches *s = selector_of(x))
        s->setCurrentColour(to_colour(x->color), true);
}

// Lets go of the selector: one no view took is deleted here.
void drop_selector(t_colorselectorbox *x) {
    // The component is fetched before the pointer is cleared. The listener is taken off even when
    // a parent keeps the selector alive, because box_free deletes the listener right after this
    // call.
    ColourSelectorWithSwatches *s = selector_of(x);
    *x->selector = nullptr;
    if (!s) return;
    s->removeChangeListener(x->listener);
    if (!s->getParentComponent()) delete s;
}

// Fewer than four values are refused and leave the old colour whole, so no mix of old and new
// components can arise.
t_errcode box_setcolor(t_colorselectorbox *x, void *, t_atom_long argc, t_atom *argv) {
    if (argc < 4 || !argv) return VEK_ERR_GENERIC;
    for (int i = 0; i < 4; ++i)
        x->color[i] = atom_getfloat(argv + i);
    give_selector(x);
    jbox_redraw(&x->b);
    return VEK_ERR_NONE;
}

void *box_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *x = static_cast<t_colorselectorbox *>(object_alloc(g_boxclass));
    if (!x) return nullptr;
    // Opaque white is set before the dictionary is processed, so a colour stored there replaces
    // it.
    x->color[0] = x->color[1] = x->color[2] = x->color[3] = 1.0;
    x->selector = new juce::Component::SafePointer<ColourSelectorWithSwatches>();
    x->listener = new SelectorListener(x);
    jbox_new(&x->b, kBoxFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    auto *d = reinterpret_cast<t_dictionary *>(object_dictionaryarg(argc, argv));
    if (d) attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

void box_free(t_colorselectorbox *x) {
    jbox_free(&x->b);
    // Must come before the two deletes, since it uses both the selector pointer and the listener.
    drop_selector(x);
    delete x->selector;
    delete x->listener;
}

// The box follows one selector, that of the latest view, so the previous one is let go first. If
// the view cannot take the component, it stays without a parent and drop_selector deletes it
// later.
void *box_newpatcherview(t_colorselectorbox *x, t_object *view) {
    drop_selector(x);
    auto *s = new ColourSelectorWithSwatches();
    *x->selector = s;
    s->setEmbedded(true);
    s->setVisible(true);
    if (view && zgetfn(view, S("setcontainedcomponent")))
        object_method(view, S("setcontainedcomponent"), x, static_cast<juce::Component *>(s));
    s->addChangeListener(x->listener);
    give_selector(x);
    return nullptr;
}

void *box_freepatcherview(t_colorselectorbox *x, t_object *) {
    drop_selector(x);
    return nullptr;
}

void *box_nothing(t_colorselectorbox *, t_object *) {
    return nullptr;
}

void *box_setpanel(t_colorselectorbox *x, t_object *panel) {
    x->panel = panel;
    return nullptr;
}

// Writes the field directly instead of the attribute, so a colour pushed down by the panel does
// not itself raise the "attr_modified" that box_notify would report back to the panel as a user's
// change.
void *box_list(t_colorselectorbox *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    if (argc < 4 || !argv) return nullptr;
    for (int i = 0; i < 4; ++i)
        x->color[i] = atom_getfloat(argv + i);
    give_selector(x);
    return nullptr;
}

void *box_notify(t_colorselectorbox *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
    // Only a change of this box's own "color" is handled here; the rest goes to jbox_notify. The
    // setter has already stored the values, so they are read from the field and not from data.
    if (sender == x && msg == S("attr_modified") && data &&
        object_method(data, S("getname")) == S("color")) {
        if (x->panel) {
            t_jrgba c = {x->color[0], x->color[1], x->color[2], x->color[3]};
            object_method(x->panel, S("colorchanged"), &c);
        }
        return nullptr;
    }
    return reinterpret_cast<void *>(
        static_cast<t_ptr_int>(jbox_notify(&x->b, s, msg, sender, data)));
}

void define_box() {
    t_class *c = class_new("colorselector", as_method(box_new), as_method(box_free),
                           sizeof(t_colorselectorbox), nullptr, ATOM_LISTARGS, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(box_newpatcherview), "newpatcherview", ATOM_CCALL, 0);
    class_addmethod(c, as_method(box_freepatcherview), "freepatcherview", ATOM_CCALL, 0);
    for (const char *s : {"patcherview_vis", "patcherview_invis"})
        class_addmethod(c, as_method(box_nothing), s, ATOM_CCALL, 0);
    class_addmethod(c, as_method(box_setpanel), "setpanel", ATOM_CCALL, 0);
    class_addmethod(c, as_method(box_list), "list", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(box_notify), "notify", ATOM_CCALL, 0);
    // Four doubles at the offset of color. There is no getter, so reads come straight from the
    // field, while writes go through box_setcolor.
    class_addattr(c, attr_offset_array_new("color", S("float64"), 4, 0, nullptr,
                                           as_method(box_setcolor), 0,
                                           offsetof(t_colorselectorbox, color)));
    class_attr_addattr_parse(c, "color", "style", S("symbol"), 0, "rgba");
    class_register(S("box"), c);
    g_boxclass = c;
}

// The panel.

void give_box(t_colorpanel *x) {
    if (!x->box) return;
    t_atom av[4];
    atom_setfloat(av, x->color.red);
    atom_setfloat(av + 1, x->color.green);
    atom_setfloat(av + 2, x->color.blue);
    atom_setfloat(av + 3, x->color.alpha);
    object_method_typed(x->box, S("list"), 4, av, nullptr);
}

// A client freed while it hears "paneldetaching" detaches itself from inside; it hears it once.
void detach_client(t_colorpanel *x) {
    t_object *client = x->client;
    if (!client) return;
    if (!x->detaching) {
        x->detaching = 1;
        object_notify(&x->ob, S("paneldetaching"), nullptr);
        x->detaching = 0;
    }
    // The notice may have led the client to detach itself. For a proxy freed at that point,
    // proxy_free calls colorpanel_attach with a null colour, the inner call here skips the notice
    // and clears x->client, and the outer call then stops because the client no longer matches.
    if (x->client != client) return;
    object_detach_byptr(client, x);
    x->client = nullptr;
}

// Leaves x->patcher null when no window could be made, and x->box null when the box failed, so
// callers test these rather than a result.
void make_patcher(t_colorpanel *x) {
    t_symbol *title = translation_hooks().gensym_tr("Colors");
    x->patcher = dataviewbox_window(&x->ob, kPanelRect, title, "\"\"");
    if (!x->patcher) return;
    for (const char *flag : {"float", "nozoom"}) {
        t_atom av[2];
        atom_setsym(av, S("flags"));
        atom_setsym(av + 1, S(flag));
        object_method_typed(x->patcher, S("window"), 2, av, nullptr);
    }
    t_atom exec;
    atom_setsym(&exec, S("exec"));
    object_method_typed(x->patcher, S("window"), 1, &exec, nullptr);
    object_method_typed(x->patcher, S("noedit"), 0, nullptr, nullptr);
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    // The box is sized from the rectangle the window really has. With fewer than four values it
    // gets 300 by 400. The returned array belongs to this function and is freed below.
    object_attr_getvalueof(x->patcher, S("rect"), &argc, &argv);
    const double w = argc >= 4 ? atom_getfloat(argv + 2) : kPanelRect[2];
    const double h = argc >= 4 ? atom_getfloat(argv + 3) : kPanelRect[3];
    if (argv) sysmem_freeptr(argv);
    x->box =
        newobject_sprintf(x->patcher, "@vekclass colorselector @patching_rect 0 0 %.2f %.2f", w, h);
    if (x->box) {
        // The box must know its panel before colours can travel up, since box_notify drops changes
        // while x->panel is null.
        object_method(x->box, S("setpanel"), x);
        give_box(x);
        dataviewbox_attach(&x->ob, x->box);
    }
    object_obex_storeflags(x->patcher, S("colorpanel"), &x->ob, OBJ_FLAG_REF);
}

// The window pointers are cleared before the client is detached, so a client that looks at the
// panel from its callback finds no window. A second call finds them null and has nothing left to
// detach from.
void close_patcher(t_colorpanel *x) {
    if (x->patcher) object_detach_byptr(x, x->patcher);
    if (x->box) object_detach_byptr(x, x->box);
    x->patcher = nullptr;
    x->box = nullptr;
    if (x->client) colorpanel_attach(x->client, nullptr);
    x->shown = 0;
}

void *panel_colorchanged(t_colorpanel *x, t_jrgba *c) {
    // Stored before the notice goes out, so a client that calls colorpanel_color from its callback
    // gets the new value.
    if (c) x->color = *c;
    object_notify(&x->ob, S("colorchanged"), c);
    return nullptr;
}

void *panel_panelclosing(t_colorpanel *x, t_object *patcher) {
    if (patcher && patcher == x->patcher) close_patcher(x);
    return nullptr;
}

void *panel_notify(t_colorpanel *x, t_symbol *, t_symbol *msg, void *sender, void *) {
    // The test for a null sender matters because x->patcher is null while no window is open. After
    // "willfree" has closed the panel, a later "free" from the same window no longer matches.
    if (sender && sender == x->patcher && (msg == S("free") || msg == S("willfree")))
        close_patcher(x);
    return nullptr;
}

void *panel_new() {
    auto *x = static_cast<t_colorpanel *>(object_alloc(g_panelclass));
    if (!x) return nullptr;
    x->color = {1, 1, 1, 1};
    x->timer = new ColorPanelMouseTrackTimer(x);
    object_register(S("nobox"), symbol_unique(), x);
    return x;
}

void panel_free(t_colorpanel *x) {
    // Deleting a juce::Timer stops it, so no tick can reach the freed panel.
    delete x->timer;
}

void define_panel() {
    t_class *c = class_new("colorpanel", as_method(panel_new), as_method(panel_free),
                           sizeof(t_colorpanel), nullptr, 0);
    class_addmethod(c, as_method(panel_colorchanged), "colorchanged", ATOM_CCALL, 0);
    class_addmethod(c, as_method(panel_panelclosing), "panelclosing", ATOM_CCALL, 0);
    class_addmethod(c, as_method(panel_notify), "notify", ATOM_CCALL, 0);
    class_register(S("nobox"), c);
    g_panelclass = c;
}

// The link.

void arm_release_timer() {
    if (!g_panel) return;
    g_panel->tracking = 1;
    g_panel->timer->startTimer(kReleaseInterval);
}

// A drag of three changes followed by a release calls fn with FIRST, CHANGE, CHANGE and ENDED.
// Closing the panel afterwards adds DETACHED alone; closing it in mid-drag gives ENDED and then
// DETACHED, and closing it with no change made gives DETACHED only.
void *proxy_notify(t_colorproxy *x, t_symbol *, t_symbol *msg, void *, void *data) {
    if (msg == S("panelattaching")) {
        x->phase = COLORPROXY_FIRST;
    } else if (msg == S("colorchanged")) {
        // After ENDED the next change opens a new run, so the owner can tell one drag from the
        // next.
        if (x->phase > COLORPROXY_CHANGE) x->phase = COLORPROXY_FIRST;
        x->fn(x->owner, x->phase, static_cast<const t_jrgba *>(data));
        if (x->phase != COLORPROXY_FIRST) return nullptr;
        arm_release_timer();
        x->phase = COLORPROXY_CHANGE;
    } else if (msg == S("paneldetaching")) {
        // ENDED is sent only when a run is open, which keeps the FIRST and ENDED calls paired.
        if (x->phase != COLORPROXY_FIRST && x->phase != COLORPROXY_ENDED) {
            x->fn(x->owner, COLORPROXY_ENDED, nullptr);
            x->phase = COLORPROXY_ENDED;
        }
        x->fn(x->owner, COLORPROXY_DETACHED, nullptr);
    } else if (msg == S("colormouseup") && x->phase < COLORPROXY_ENDED) {
        x->fn(x->owner, COLORPROXY_ENDED, nullptr);
        x->phase = COLORPROXY_ENDED;
    }
    return nullptr;
}

// A null colour detaches the proxy, and any other opens the panel for it.
void *proxy_enable(t_colorproxy *x, t_jrgba *c) {
    colorpanel_attach(&x->ob, c);
    return nullptr;
}

// Used when no callback is given, so proxy_notify can call fn without testing it.
void ignore(t_object *, t_atom_long, const t_jrgba *) {}

void *proxy_new(t_colorproxy_fn fn, t_object *owner) {
    auto *x = static_cast<t_colorproxy *>(object_alloc(g_proxyclass));
    if (!x) return nullptr;
    x->fn = fn ? fn : ignore;
    x->owner = owner;
    x->phase = COLORPROXY_FIRST;
    return x;
}

void proxy_free(t_colorproxy *x) {
    // Keeps the panel from holding a pointer to a freed client. The detaching still calls fn with
    // DETACHED, so the owner must be alive when its proxy is freed.
    if (g_panel && g_panel->client == &x->ob) colorpanel_attach(&x->ob, nullptr);
}

void define_proxy() {
    t_class *c = class_new("colorproxy", as_method(proxy_new), as_method(proxy_free),
                           sizeof(t_colorproxy), nullptr, ATOM_CCALL, 0);
    class_addmethod(c, as_method(proxy_notify), "notify", ATOM_CCALL, 0);
    class_addmethod(c, as_method(proxy_enable), "enable", ATOM_CCALL, 0);
    class_register(S("nobox"), c);
    g_proxyclass = c;
}

} // namespace

// The classes are registered before the panel object is created from one of them. Nothing called
// inside may come back here, as colorproxy_new would, because entering std::call_once again on the
// same flag from within it does not return.
void colorpanel_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        define_panel();
        define_proxy();
        define_box();
        colorpopup_initclass();
        colorcell_linkpanel();
        g_panel = static_cast<t_colorpanel *>(object_new(S("nobox"), S("colorpanel")));
    });
}

t_object *colorpanel_get() {
    return g_panel ? &g_panel->ob : nullptr;
}

// A colour attaches the client and shows the window; a null colour detaches it if it is the
// current one. The window itself stays open on detaching, and the next attach reuses it.
void colorpanel_attach(t_object *client, const t_jrgba *color) {
    t_colorpanel *x = g_panel;
    if (!x) return;
    if (!color) {
        x->timer->stopTimer();
        x->tracking = 0;
        if (client && client == x->client) detach_client(x);
        return;
    }
    // A client that is already attached only gets the new colour and the window shown again, with
    // no notices. For a new one, the old client is detached first, and the new one is attached
    // before "panelattaching" so that it hears it. At that moment x->color still holds the
    // previous colour.
    if (client != x->client) {
        detach_client(x);
        x->client = client;
        object_attach_byptr(client, x);
        object_notify(&x->ob, S("panelattaching"), nullptr);
    }
    x->color = *color;
    if (x->patcher)
        give_box(x);
    else
        make_patcher(x);
    if (x->patcher) object_method(x->patcher, S("vis"));
    x->shown = 1;
}

// Lets the current client change the colour shown without opening the window or starting a phase.
// Calls by other clients are ignored, so one that has lost the panel cannot repaint it.
void colorpanel_updatecolor(const t_jrgba *color, t_object *client) {
    t_colorpanel *x = g_panel;
    if (!x || !color || !client || client != x->client) return;
    x->color = *color;
    give_box(x);
}

t_object *colorpanel_client() {
    return g_panel ? g_panel->client : nullptr;
}

t_jrgba colorpanel_color() {
    // Opaque white stands until the panel exists, the same colour a new panel starts with.
    return g_panel ? g_panel->color : t_jrgba{1, 1, 1, 1};
}

t_object *colorpanel_patcher() {
    return g_panel ? g_panel->patcher : nullptr;
}

t_object *colorproxy_new(t_colorproxy_fn fn, t_object *owner) {
    // Makes sure the class is registered, so creating a proxy can be the first use of the panel.
    // The result is null when the object could not be made.
    colorpanel_initclass();
    return static_cast<t_object *>(
        object_new(S("nobox"), S("colorproxy"), reinterpret_cast<void *>(fn), owner));
}

void colorproxy_enable(t_object *proxy, const t_jrgba *color) {
    if (proxy) object_method(proxy, S("enable"), color);
}
