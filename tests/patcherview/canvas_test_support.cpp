// canvas test support: the test box and watchpoint classes, patchers and views.
#include "tests/patcherview/canvas_test_support.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "patcher/jdrag.h"
#include "ui/menus/jmenu_internal.h"
#include "vek_jbox.h"
#include "patcherview/view/zoomable.h"
#include "runtime/core/nativecall_internal.h"
#include "patcher/textfield.h"
#include "runtime/host/nativecall.h"
#include "vek_jbox.h"
#include "vek_json.h"
#include "vek_patcherview.h"

namespace canvastest {
namespace {

// The t_jbox has to stay first, because the same pointer is used as object, box and TestBox. The
// other fields are storage that attributes reach by offset. A class registers just the ones its
// flags ask for: nextfocus and prevfocus with kTestBoxEvents, speed, the colours and droproles
// with kTestBoxDrops. The struct and its size are the same for all flags.
struct TestBox {
    t_jbox b;
    t_outlet *out;
    t_symbol *label;
    t_symbol *nextfocus;
    t_symbol *prevfocus;
    t_atom_long speed;
    double bgcolor[4];
    double bordercolor[4];
    t_symbol *droproles;
};

// Set once by init_classes and null before that. box_new falls back to it when a class name is not
// found.
t_class *g_box = nullptr;
// Each registered test box class with its features.
std::map<t_class *, unsigned> g_boxflags;

t_symbol *S(const char *s) {
    return gensym(s);
}

// A box without a label gives an empty string, so its log entries then begin with the space before
// the selector.
std::string label_of(TestBox *x) {
    return x->label ? x->label->s_name : "";
}

// The constructor shared by all classes of make_class. The class name tells which one is being
// made, and the flags recorded for that class decide whether the box takes the flag
// JBOX_VIEWFLAGB.
void *box_new(t_symbol *classname, t_ptr_int argc, t_atom *argv) {
    t_class *c = class_findbyname(S("box"), classname);
    auto *x = static_cast<TestBox *>(object_alloc(c ? c : g_box));
    if (!x) return nullptr;
    // The lookup uses c and not the fallback class. A null c is not in the map and therefore
    // counts as having events, which agrees with g_box, made with kTestBoxEvents.
    const auto found = g_boxflags.find(c);
    const bool events = found == g_boxflags.end() || (found->second & kTestBoxEvents);
    const t_atom_long flags = events ? JBOX_VIEWFLAGB : 0;
    jbox_new(&x->b, JBOX_DRAWFIRSTIN | flags, static_cast<t_atom_long>(argc), argv);
    // What arrives at the inlet goes to the box's own object, since no other object sits inside
    // the box.
    x->b.b_firstin = &x->b.b_ob;
    x->out = outlet_append(&x->b.b_ob, nullptr, nullptr);
    // The second argument is the box entry that new_box_from built; from it the attributes, such
    // as "label", are filled. argc is tested first so that a shorter list is not read past its
    // end. This comes before jbox_ready, so the values are in place when the box is declared
    // ready.
    if (argc >= 2 && atomisdictionary(argv + 1))
        attr_dictionary_process(x, static_cast<t_dictionary *>(atom_getobj(argv + 1)));
    jbox_ready(&x->b);
    return x;
}

void *box_free(TestBox *x) {
    jbox_free(&x->b);
    return nullptr;
}

// A method is not told under which selector it was called, so each selector gets its own instance
// with the name built in. Coordinates go through std::to_string as doubles and keep six decimals:
// x = 12 is logged as "12.000000", which expected strings have to match.
template <const char *Selector>
void *box_mouse(TestBox *x, t_object *, t_pt pt, t_atom_long mods, double, double) {
    messages().push_back(label_of(x) + " " + Selector + " " + std::to_string(pt.x) + " " +
                         std::to_string(pt.y) + " " + std::to_string(mods));
    // The comparison is by text, not by pointer. Just the context menu message passes the test's
    // answer back, as a number in a pointer; the other selectors answer null.
    return std::string(Selector) == "boxcontextmenu"
               ? reinterpret_cast<void *>(static_cast<t_ptr_int>(contextmenu_answer))
               : nullptr;
}

template <const char *Selector>
void *box_key(TestBox *x, t_object *, t_atom_long code, t_atom_long, t_atom_long) {
    messages().push_back(label_of(x) + " " + Selector + " " + std::to_string(code));
    return nullptr;
}

// The int casts cut towards zero, so a delta of (2.9, -0.5) is logged as "2 0", without the
// decimals that box_mouse writes.
void *box_dragdelta(TestBox *x, t_object *, t_pt delta, t_atom_long) {
    messages().push_back(label_of(x) + " mousedragdelta " + std::to_string(int(delta.x)) + " " +
                         std::to_string(int(delta.y)));
    return nullptr;
}

void *box_candropfiles(TestBox *, t_object *, t_atom_long count, t_atom *) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(count > 0));
}

// The file atoms hold symbols. A box "a" that gets x.txt and y.txt at (5.7, 3.2) logs "a dropfiles
// 5 3 x.txt y.txt". Names are joined by single spaces without quotes, so a name with a space in it
// cannot be told from two names.
void *box_dropfiles(TestBox *x, t_object *, t_pt pt, t_atom_long count, t_atom *files) {
    std::string text =
        label_of(x) + " dropfiles " + std::to_string(int(pt.x)) + " " + std::to_string(int(pt.y));
    for (t_atom_long i = 0; i < count; ++i)
        text += std::string(" ") + atom_getsym(files + i)->s_name;
    messages().push_back(text);
    return nullptr;
}

template <const char *Selector> void *box_plain(TestBox *x) {
    messages().push_back(label_of(x) + " " + Selector);
    return nullptr;
}

void *box_paint(TestBox *x, t_object *view) {
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g) return nullptr;
    const t_jrgba black{0, 0, 0, 1};
    jgraphics_set_source_jrgba(g, &black);
    jgraphics_select_font_face(g, "Arial", 0, 1);
    jgraphics_set_font_size(g, 12);
    jgraphics_move_to(g, 4, 15);
    // The string made by label_of lives until the end of this statement, long enough for the call
    // to read its characters.
    jgraphics_show_text(g, label_of(x).c_str());
    return nullptr;
}

void *box_getdrawparams(TestBox *, t_object *, t_boxdrawparams *p) {
    p->d_borderthickness = 1;
    p->d_cornersize = 0;
    p->d_bordercolor = {0, 0, 1, 1};
    p->d_fillcolor = {1, 1, 1, 1};
    return nullptr;
}

// The drop features: the messages "bang", "read" and "foo", a text file read with "read", and
// the items of the locked context menu.
void *box_bang(TestBox *) {
    heard().push_back("bang");
    return nullptr;
}

// The selector is not looked at, so "foo", which is registered with this function too, is also
// logged as "read". Without an argument the entry is "read " with its trailing space.
void *box_read(TestBox *, t_symbol *, t_atom_long argc, t_atom *argv) {
    heard().push_back(std::string("read ") + (argc > 0 ? atom_getsym(argv)->s_name : ""));
    return nullptr;
}

// One method serves two calls, told apart by count. With a count it lists the items: names and
// enabled are filled from index place on, at most room of them, and count receives how many were
// written. With a null count it reports a choice, and room then carries the chosen item.
void *box_contextitems(TestBox *, t_atom_long *count, t_atom_long place, char **names,
                       char *enabled, t_atom_long room) {
    if (!count) {
        heard().push_back("chose " + std::to_string(room) + " after " + std::to_string(place));
        return nullptr;
    }
    t_atom_long n = 0;
    for (const std::string &item : menuitems()) {
        // Items beyond the room are dropped, and n stays at the number that was written.
        if (n >= room) break;
        // An opening bracket marks a disabled item and is not shown: "(Paste" gives the name
        // "Paste" with enabled 0. An empty item is allowed, because item[0] is then the
        // terminating zero.
        const bool off = item[0] == '(';
        // A name longer than 255 characters is cut to fit its 256 bytes. The "%s" keeps percent
        // signs in an item from being read as a format.
        std::snprintf(names[place + n], 256, "%s", item.c_str() + (off ? 1 : 0));
        enabled[place + n] = off ? 0 : 1;
        ++n;
    }
    *count = n;
    return nullptr;
}

// Returns 0 for a drag that does not match the role "textfile". Otherwise it enters the box with
// the message "read", which box_read logs when it arrives, and returns 1.
t_ptr_int box_acceptsunlocked(TestBox *x, t_jdrag *drag, t_object *) {
    if (!jdrag_matchdragrole(drag, S("textfile"), 0)) return 0;
    jdrag_box_add(drag, &x->b, S("read"));
    return 1;
}

// The attribute covers four doubles starting at offset, so the field there must be a double[4].
// The label text is parsed, which is why a label of two words is passed with quotes inside the
// string. A null label leaves the attribute without one.
void add_colorattr(t_class *c, const char *name, size_t offset, const char *label) {
    class_addattr(c, attr_offset_array_new(name, S("float64"), 4, 0, nullptr, nullptr, 0, offset));
    class_attr_addattr_parse(c, name, "style", S("symbol"), 0, "rgba");
    if (label) class_attr_addattr_parse(c, name, "label", S("symbol"), 0, label);
}

void add_dropfeatures(t_class *c) {
    class_addmethod(c, as_method(box_bang), "bang", 0);
    class_addmethod(c, as_method(box_read), "read", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(box_read), "foo", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(box_contextitems), "locked_contextmenu", ATOM_CCALL, 0);
    class_addmethod(c, as_method(box_acceptsunlocked), "acceptsdrag_unlocked", ATOM_CCALL, 0);
    class_addattr(
        c, attr_offset_new("speed", S("long"), 0, nullptr, nullptr, offsetof(TestBox, speed)));
    add_colorattr(c, "bgcolor", offsetof(TestBox, bgcolor), "\"Background Color\"");
    add_colorattr(c, "bordercolor", offsetof(TestBox, bordercolor), nullptr);
    class_addattr(c, attr_offset_new("droprole_unlocked", S("symbol"), 0, nullptr, nullptr,
                                     offsetof(TestBox, droproles)));
}

// These are named arrays because a string literal cannot be a template argument. The same array
// gives the registered selector and the logged one, so the two cannot drift apart.
constexpr char kDown[] = "mousedown";
constexpr char kDrag[] = "mousedrag";
constexpr char kUp[] = "mouseup";
constexpr char kContext[] = "boxcontextmenu";
constexpr char kWants[] = "wantsunlockedinteraction";
constexpr char kKey[] = "key";
constexpr char kKeyup[] = "keyup";
constexpr char kFileEnter[] = "filedragenter";
constexpr char kFileExit[] = "filedragexit";

// The mouse, key and file messages, logged; the context menu answered by the test.
void add_eventfeatures(t_class *c) {
    class_addmethod(c, as_method(box_mouse<kDown>), kDown, ATOM_CCALL, 0);
    class_addmethod(c, as_method(box_mouse<kDrag>), kDrag, ATOM_CCALL, 0);
    class_addmethod(c, as_method(box_mouse<kUp>), kUp, ATOM_CCALL, 0);
    class_addmethod(c, as_method(box_mouse<kContext>), kContext, ATOM_CCALL, 0);
    class_addmethod(c, as_method(box_mouse<kWants>), kWants, ATOM_CCALL, 0);
    class_addmethod(c, as_method(box_key<kKey>), kKey, ATOM_CCALL, 0);
    class_addmethod(c, as_method(box_key<kKeyup>), kKeyup, ATOM_CCALL, 0);
    class_addmethod(c, as_method(box_dragdelta), "mousedragdelta", ATOM_CCALL, 0);
    class_addmethod(c, as_method(box_candropfiles), "candropfiles", ATOM_CCALL, 0);
    class_addmethod(c, as_method(box_dropfiles), "dropfiles", ATOM_CCALL, 0);
    class_addmethod(c, as_method(box_plain<kFileEnter>), kFileEnter, ATOM_CCALL, 0);
    class_addmethod(c, as_method(box_plain<kFileExit>), kFileExit, ATOM_CCALL, 0);
    class_addattr(c, attr_offset_new("nextfocus", S("symbol"), 0, nullptr, nullptr,
                                     offsetof(TestBox, nextfocus)));
    class_addattr(c, attr_offset_new("prevfocus", S("symbol"), 0, nullptr, nullptr,
                                     offsetof(TestBox, prevfocus)));
}

// Registers the class under its name, where box_new looks it up for each new box. The flags are
// recorded as well, since box_new has no other way to learn them. A class missing from the map
// would be treated as one with events.
t_class *make_class(const char *classname, unsigned flags) {
    t_class *c = class_new(classname, as_method(box_new), as_method(box_free), sizeof(TestBox),
                           nullptr, ATOM_LISTARGS, 0);
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(box_paint), "paint", ATOM_CCALL, 0);
    class_addmethod(c, as_method(box_getdrawparams), "getdrawparams", ATOM_CCALL, 0);
    class_addattr(
        c, attr_offset_new("label", S("symbol"), 0, nullptr, nullptr, offsetof(TestBox, label)));
    if (flags & kTestBoxEvents) add_eventfeatures(c);
    if (flags & kTestBoxDrops) add_dropfeatures(c);
    class_register(S("box"), c);
    g_boxflags[c] = flags;
    return c;
}

// Repeated calls do nothing, so helpers that need "pvtest_box" simply call this first.
void init_classes() {
    static std::once_flag once;
    std::call_once(once, [] { g_box = make_class("pvtest_box", kTestBoxEvents); });
}

// Sends the patcher a message with the dictionary as its one argument and returns the object it
// answers. The dictionary is freed here whatever the answer is, so callers must not touch it
// afterwards.
t_object *new_from_dictionary(t_object *patcher, const char *selector, t_dictionary *d) {
    t_atom a, rv;
    atom_setobj(&a, d);
    // The answer starts as null, so a method that sets nothing leads to a null result and not to a
    // stray pointer.
    atom_setobj(&rv, nullptr);
    object_method_typed(patcher, S(selector), 1, &a, &rv);
    object_free(d);
    return static_cast<t_object *>(atom_getobj(&rv));
}

} // namespace

// This keeps its value from one test to the next, so a test that changes it has to set it back.
t_atom_long contextmenu_answer = 0;

// This log, menuitems() and messages() are made at their first use and last for the whole process.
// Nothing here empties them, so a test that compares their contents clears them first.
std::vector<std::string> &heard() {
    static std::vector<std::string> log;
    return log;
}

std::vector<std::string> &menuitems() {
    static std::vector<std::string> items;
    return items;
}

// init_classes runs before the lookup, so "pvtest_box" already exists with its own flags when it
// is asked for. The lock covers both the lookup and the registration, so two threads cannot
// register the same name twice.
t_class *testbox_class(const char *classname, unsigned flags) {
    init_classes();
    static std::mutex lock;
    const std::lock_guard<std::mutex> hold(lock);
    // An existing class is returned as it is and the flags are ignored. Asking for one name with
    // two different flag sets gives the first set both times.
    if (t_class *c = class_findbyname(S("box"), S(classname))) return c;
    return make_class(classname, flags);
}

std::vector<std::string> &messages() {
    static std::vector<std::string> log;
    return log;
}

t_object *new_patcher() {
    init_classes();
    return static_cast<t_object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
}

// The class must be registered by now, which new_patcher and load_fixture see to. The label
// travels in the box entry and reaches TestBox::label when box_new processes the dictionary.
t_object *new_box(t_object *patcher, const char *label, double x, double y, double w, double h) {
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, S("vekclass"), S("pvtest_box"));
    dictionary_appendsym(d, S("label"), S(label));
    return new_box_from(patcher, d, x, y, w, h);
}

t_object *new_box_from(t_object *patcher, t_dictionary *d, double x, double y, double w, double h) {
    t_atom rect[4];
    atom_setfloat(rect, x);
    atom_setfloat(rect + 1, y);
    atom_setfloat(rect + 2, w);
    atom_setfloat(rect + 3, h);
    dictionary_appendatoms(d, S("patching_rect"), 4, rect);
    return new_from_dictionary(patcher, "newobject", d);
}

t_object *new_cord(t_object *patcher, t_object *from, t_object *to) {
    // The order is patcher, source box, its outlet, destination box, its inlet, with outlets and
    // inlets counted from 0.
    t_atom args[5];
    atom_setobj(args, patcher);
    atom_setobj(args + 1, from);
    atom_setlong(args + 2, 0);
    atom_setobj(args + 3, to);
    atom_setlong(args + 4, 0);
    return static_cast<t_object *>(object_new_typed(S("nobox"), S("jpatchline"), 5, args));
}

// Parses the file into a dictionary and builds the patcher from the dictionary under its key
// "patcher". The result atom starts as null, so the function returns null when the parser hands
// back nothing or the key is absent.
t_object *load_fixture(const char *name) {
    init_classes();
    const juce::String text = juce::File(VEK_FIXTURES_DIR).getChildFile(name).loadFileAsString();
    t_object *reader = static_cast<t_object *>(object_new(S("nobox"), S("jsonreader")));
    t_atom result;
    atom_setobj(&result, nullptr);
    object_method(reader, S("parse"), text.toRawUTF8(), &result);
    object_free(reader);
    auto *file = static_cast<t_dictionary *>(atom_getobj(&result));
    t_dictionary *inner = nullptr;
    t_object *patcher = nullptr;
    if (file && dictionary_getdictionary(file, S("patcher"), &inner) == 0) {
        t_atom a;
        atom_setobj(&a, inner);
        patcher = static_cast<t_object *>(object_new_typed(S("nobox"), S("jpatcher"), 1, &a));
    }
    // inner belongs to file, so file may be freed only after the patcher has been built from it.
    if (file) object_free(file);
    return patcher;
}

MenuTablesScope::MenuTablesScope() {
    jmenu_init();
    jmenu_reset();
}

MenuTablesScope::~MenuTablesScope() {
    jmenu_reset();
}

// The object box holds the subpatcher, which is reached through b_firstin. The box entry is used
// up by new_box_from, and a box that could not be made is passed on as null.
t_object *new_subpatcher(t_object *parent, const char *name, double x) {
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, S("vekclass"), S("newobj"));
    dictionary_appendstring(d, S("text"), (std::string("p ") + name).c_str());
    auto *box = reinterpret_cast<t_jbox *>(new_box_from(parent, d, x, 20, 60, 20));
    t_object *sub = box ? box->b_firstin : nullptr;
    if (sub) object_attr_setsym(sub, S("title"), S(name));
    return sub;
}

t_object *new_view(t_object *patcher) {
    t_atom av[2];
    atom_setobj(av, patcher);
    atom_setsym(av + 1, S(""));
    return static_cast<t_object *>(object_new_typed(S("nobox"), S("patcherview"), 2, av));
}

// The view writes its component through the pointer argument. The result is a reference, so the
// view must be one that has a component.
PatcherComponent &patchercomponent(t_object *view) {
    PatcherComponent *c = nullptr;
    object_method(view, S("patchercomponent"), &c);
    return *c;
}

void set_locked(t_object *view, bool locked) {
    object_attr_setlong(view, S("locked"), locked ? 1 : 0);
}

juce::MouseEvent event_at(juce::Component &c, juce::Point<int> at, juce::ModifierKeys mods) {
    return drag_event(c, at, at, mods);
}

// Both times are the same and the click count is 1. The event counts as dragged exactly when the
// two points differ: down at (10, 10) and now at (12, 10) is a drag, while event_at passes one
// point twice and gives a plain event.
juce::MouseEvent drag_event(juce::Component &c, juce::Point<int> at, juce::Point<int> down,
                            juce::ModifierKeys mods) {
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), mods,
                            0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time(), down.toFloat(),
                            juce::Time(), 1, at != down);
}

// The snapshot covers just the one pixel asked for, so that pixel is at (0, 0) of the image.
juce::Colour pixel(juce::Component &c, int x, int y) {
    return c.createComponentSnapshot({x, y, 1, 1}, true).getPixelAt(0, 0);
}

t_object *show_view(t_object *patcher) {
    t_object *view = new_view(patcher);
    PatcherComponent &pc = patchercomponent(view);
    pc.setBounds(100, 100, 400, 300);
    pc.addToDesktop(0);
    pc.setVisible(true);
    return view;
}

juce::Image view_snapshot(t_object *view) {
    PatcherComponent &pc = patchercomponent(view);
    return pc.createComponentSnapshot(pc.getLocalBounds(), true);
}

// A box with a text field that edits in an unlocked view.
t_object *new_classbox(t_object *patcher, const char *classname, double side) {
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, S("vekclass"), S(classname));
    return new_box_from(patcher, d, 200, 200, side, side);
}

// The class is registered at the first call, by the initialiser of the static, and reused
// afterwards. It adds no fields of its own, so its size is that of t_jbox. The leading plus turns
// the lambdas, which capture nothing, into plain function pointers.
t_object *new_textbox(t_object *patcher) {
    static t_class *cls = [] {
        t_class *c = class_new(
            "kedtest_textbox", as_method(+[](t_symbol *, t_ptr_int argc, t_atom *argv) -> void * {
                auto *x = static_cast<t_jbox *>(
                    object_alloc(class_findbyname(S("box"), S("kedtest_textbox"))));
                if (!x) return nullptr;
                // JBOX_TEXTFIELD asks for the text field that is fetched below through the
                // "textfield" attribute.
                jbox_new(x, JBOX_TEXTFIELD, static_cast<t_atom_long>(argc), argv);
                x->b_firstin = &x->b_ob;
                jbox_ready(x);
                return x;
            }),
            as_method(+[](t_jbox *x) -> void * {
                jbox_free(x);
                return nullptr;
            }),
            sizeof(t_jbox), nullptr, ATOM_LISTARGS, 0);
        jbox_initclass(c, JBOX_CLASS_TEXTFIELD);
        class_register(S("box"), c);
        return c;
    }();
    (void)cls;
    t_object *box = new_classbox(patcher, "kedtest_textbox", 60);
    if (box)
        textfield_setflag(reinterpret_cast<t_textfield *>(object_attr_getobj(box, S("textfield"))),
                          TEXTFIELD_EDITWHENUNLOCKED, true);
    return box;
}

std::string top_undo_name(t_object *patcher) {
    t_object *controller = object_attr_getobj(patcher, gensym("controller"));
    auto *text = static_cast<const char *>(object_method(controller, gensym("topundoname")));
    return text ? text : "(none)";
}

void undo_last(t_object *patcher) {
    object_method(object_attr_getobj(patcher, gensym("controller")), gensym("undo"));
}

// With the default position, a covers x 10 to 50 and y 10 to 30, and b covers x 100 to 140 and y
// 60 to 80, so they do not overlap. Other values of bx and by can make them do so. The component
// gets a size but is not put on the desktop.
TwoBoxesView::TwoBoxesView(double bx, double by) {
    patcher = new_patcher();
    a = new_box(patcher, "a", 10, 10, 40, 20);
    b = new_box(patcher, "b", bx, by, 40, 20);
    cord = new_cord(patcher, a, b);
    view = new_view(patcher);
    pc = &patchercomponent(view);
    pc->setSize(400, 300);
    set_locked(view, false);
}

TwoBoxesView::~TwoBoxesView() {
    object_free(patcher);
}

// Both selections are emptied first, so an empty list simply deselects everything.
void TwoBoxesView::select(std::vector<t_object *> objects) {
    pc->getBoxSelection().deselectAll();
    pc->getPatchlineSelection().deselectAll();
    // An object without a box component is taken to be a cord, so the list may mix both kinds but
    // must hold nothing else. The else belongs to the inner if.
    for (t_object *o : objects)
        if (BoxComponent *c = pc->getBoxComponent(o))
            pc->getBoxSelection().addToSelection(c);
        else
            pc->getPatchlineSelection().addToSelection(pc->getPatchlineComponent(o));
}

} // namespace canvastest
