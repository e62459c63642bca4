// patcher test support: the test box classes, the recording view and JSON helpers.
#include "tests/patcher/patcher_test_support.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "patcher/bpatcher.h"
#include "runtime/core/nativecall_internal.h"
#include "storage/formats/jsonwriter_internal.h"

namespace {

// Supplies the patcher tests with box classes, a recording view and listener objects, and moves
// patchers and boxes to and from JSON text. patcher_test_initclasses builds the classes once; the
// makers that may run first call it themselves, and new_box relies on the patcher it is given
// having done so. JSON text becomes a dictionary, the object system turns that into a patcher or
// box, and the constructors below read their attributes from it; saving runs the other way. The
// freebang log and the walk hook are shared by the whole process, so their content outlasts a
// single test.
struct TestBox {
    t_jbox b;
    t_atom_long level;
    t_jpatcher *sub;
};

// Set in patcher_test_initclasses. The constructors are instantiated on the addresses of these
// pointers, so class_new can be given a constructor before the class it allocates from exists.
t_class *g_color = nullptr;
t_class *g_text = nullptr;
t_class *g_dict = nullptr;
t_class *g_comment = nullptr;
t_class *g_sub = nullptr;
t_class *g_view = nullptr;

// The constructors set sub just for a box with a "patcher" dictionary, so the test here counts on
// object_alloc handing out zeroed memory. The box owns its subpatcher, and freeing the one frees
// the other.
void *box_free(TestBox *x) {
    jbox_free(&x->b);
    if (x->sub) object_free(x->sub);
    return nullptr;
}

// Logs before calling the hook, so a hook that reads freebang_log already finds this box's level
// as the last entry.
void *box_freebang(TestBox *x) {
    freebang_log().push_back(x->level);
    if (walk_hook()) walk_hook()(&x->b, "freebang");
    return nullptr;
}

// Common constructor, with the class and the jbox creation flags fixed at compile time because
// class_new takes a plain function. The order matters: jbox_new sets up the box, the dictionary
// then sets the attributes, and jbox_ready comes last.
template <t_class **C, t_atom_long Flags> void *box_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    auto *x = static_cast<TestBox *>(object_alloc(*C));
    if (!x) return nullptr;
    jbox_new(&x->b, Flags, static_cast<t_atom_long>(argc), argv);
    // The box is its own object, so going from the box to its first inlet's object lands on the
    // same record.
    x->b.b_firstin = &x->b.b_ob;
    // A class with the dictionary flag gets its dictionary as atom 0, the others as atom 1. The
    // count test below follows that choice: one atom is enough in the first case, two are needed
    // in the second.
    t_atom *d = object_class(x)->c_flags & CLASS_FLAG_NEWDICTIONARY ? argv : argv + 1;
    if ((d == argv ? argc >= 1 : argc >= 2) && atomisdictionary(d))
        attr_dictionary_process(x, static_cast<t_dictionary *>(atom_getobj(d)));
    jbox_ready(&x->b);
    return x;
}

void *testdict_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    return box_new<&g_dict, 0>(nullptr, argc, argv);
}

// Builds the box as box_new does, then makes a subpatcher from the "patcher" entry of its
// dictionary. Without that entry the box is still returned, with sub left null.
template <t_class **C> void *sub_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    auto *x = static_cast<TestBox *>(box_new<C, 0>(nullptr, argc, argv));
    t_dictionary *d = argc >= 2 && atomisdictionary(argv + 1)
                          ? static_cast<t_dictionary *>(atom_getobj(argv + 1))
                          : nullptr;
    t_dictionary *inner = nullptr;
    if (!x || !d || dictionary_getdictionary(d, gensym("patcher"), &inner) != 0) return x;
    t_atom a;
    atom_setobj(&a, inner);
    // #P names the patcher that new objects belong to. It points at the box's own patcher while
    // the subpatcher is made, and the former binding is put back afterwards so that nested or
    // later creations see the right owner.
    t_symbol *bind = gensym("#P");
    t_object *kept = bind->s_thing;
    bind->s_thing = &x->b.b_patcher->p_ob;
    x->sub =
        static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
    bind->s_thing = kept;
    // The link back to the box is made after construction, so the subpatcher has no p_box from
    // here while its own contents are being built.
    if (x->sub) x->sub->p_box = &x->b;
    return x;
}

// Index 0 gives the one subpatcher, or null if there is none; another index or no argument gives
// null. The hook runs after rv is filled, and for index 0 alone.
void *sub_subpatcher(TestBox *x, t_symbol *, t_ptr_int argc, t_atom *argv, t_atom *rv) {
    atom_setobj(rv, argc > 0 && atom_getlong(argv) == 0 && x->sub ? &x->sub->p_ob : nullptr);
    if (walk_hook() && argc > 0 && atom_getlong(argv) == 0) walk_hook()(&x->b, "subpatcher");
    return nullptr;
}

// Adds the subpatcher under "patcher", the same key sub_new reads, so a saved box can be made
// again with its content.
void *sub_save(TestBox *x, t_dictionary *d) {
    if (x->sub) jpatcher_appendtodictionary(x->sub, d);
    return nullptr;
}

// Gives each test box class the same free function, "freebang" logger and "level" attribute. Since
// "level" has a default of 0, a test that gives its boxes other levels can tell them apart in the
// log.
t_class *box_class(const char *name, method mnew, t_atom_long flags) {
    t_class *c =
        class_new(name, mnew, as_method(box_free), sizeof(TestBox), nullptr, ATOM_LISTARGS, 0);
    jbox_initclass(c, flags);
    class_addmethod(c, as_method(box_freebang), "freebang", 0);
    class_addattr(
        c, attr_offset_new("level", gensym("long"), 0, nullptr, nullptr, offsetof(TestBox, level)));
    class_attr_addattr_parse(c, "level", "save", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "level", "default", gensym("long"), 0, "0");
    return c;
}

void add_steps(t_class *c) {
    class_attr_addattr_parse(c, "level", "attr_attr_save", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "level", "steps", gensym("long"), 0, "0");
    // "steps" is itself an attribute, attached to "level". Its object has to be fetched so that
    // "save" and "default" can be set on it, one layer further down.
    t_object *steps = class_attr_attr_get(c, gensym("level"), gensym("steps"));
    object_addattr_parse(steps, "save", gensym("long"), 0, "1");
    object_addattr_parse(steps, "default", gensym("long"), 0, "0");
}

// Serves three selectors and tells them apart by s. A "patchernotify" whose first atom is the
// symbol tabschanged is logged as "patchernotify tabschanged"; without arguments the entry ends in
// a space.
void *view_patchernotify(RecordingView *v, t_symbol *s, t_ptr_int argc, t_atom *argv) {
    v->log->push_back(s->s_name + std::string(" ") + (argc > 0 ? atom_getsym(argv)->s_name : ""));
    return nullptr;
}

void *view_root(RecordingView *v, t_object **out) {
    if (out) *out = &v->ob;
    return nullptr;
}

void *view_visiblecanvasrect(RecordingView *v, t_rect *out) {
    if (out) *out = {v->rect[0], v->rect[1], v->rect[2], v->rect[3]};
    return nullptr;
}

// Frees the vector that view_new allocated; object_free on the view leads here.
void *view_free_fn(RecordingView *v) {
    delete v->log;
    return nullptr;
}

// The class is not registered under a name, so views are allocated straight from g_view.
void init_view() {
    g_view = class_new("ptest_view", nullptr, as_method(view_free_fn), sizeof(RecordingView),
                       nullptr, 0);
    for (const char *sel : {"patchernotify", "boxnotify", "linenotify"})
        class_addmethod(g_view, as_method(view_patchernotify), sel, ATOM_LISTARGS, 0);
    class_addmethod(g_view, as_method(view_root), "rootpatcherview", ATOM_CCALL, 0);
    class_addattr(g_view, attr_offset_new("visible", gensym("long"), 0, nullptr, nullptr,
                                          offsetof(RecordingView, visible)));
    class_addattr(g_view, attr_offset_array_new("rect", gensym("float64"), 4, 0, nullptr, nullptr,
                                                0, offsetof(RecordingView, rect)));
    class_addmethod(g_view, as_method(view_visiblecanvasrect), "getvisiblecanvasrect", ATOM_CCALL,
                    0);
    // These fields are one byte wide, hence "char" attributes; declaring them "long" like
    // "visible" would make a write run over the neighbouring fields.
    for (auto [name, offset] :
         {std::pair{"locked", offsetof(RecordingView, locked)},
          std::pair{"presentation", offsetof(RecordingView, presentation)},
          std::pair{"unlockedinteraction", offsetof(RecordingView, unlockedinteraction)}})
        class_addattr(g_view, attr_offset_new(name, gensym("char"), 0, nullptr, nullptr,
                                              static_cast<t_ptr_int>(offset)));
}

} // namespace

// Takes the same steps as box_new for a class made elsewhere, with creation flags 0 and the
// dictionary expected at atom 1.
t_jbox *testbox_alloc(t_class *c, t_ptr_int argc, t_atom *argv) {
    auto *b = static_cast<t_jbox *>(object_alloc(c));
    if (!b) return nullptr;
    jbox_new(b, 0, static_cast<t_atom_long>(argc), argv);
    b->b_firstin = &b->b_ob;
    if (argc >= 2 && atomisdictionary(argv + 1))
        attr_dictionary_process(b, static_cast<t_dictionary *>(atom_getobj(argv + 1)));
    jbox_ready(b);
    return b;
}

// The log keeps growing across tests in one process, so a test has to clear it or allow for
// earlier entries.
std::vector<t_atom_long> &freebang_log() {
    static std::vector<t_atom_long> log;
    return log;
}

// An empty hook tests false and is skipped. A hook that captures a test's locals must be reset
// before they go out of scope.
WalkHook &walk_hook() {
    static WalkHook hook;
    return hook;
}

void patcher_test_initclasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_color = box_class("ptest_color", as_method(box_new<&g_color, 0>), 0x2000);
        add_steps(g_color);
        g_text = box_class("ptest_text", as_method(box_new<&g_text, 0x4800>), 0x82800);
        g_dict = box_class("ptest_dict", as_method(testdict_new), 0);
        // box_new looks at this flag for each new box to decide where the dictionary stands, so it
        // must be set before the first one is made.
        g_dict->c_flags |= CLASS_FLAG_NEWDICTIONARY;
        g_comment = box_class("comment", as_method(box_new<&g_comment, 0>), 0);
        g_sub = box_class("ptest_sub", as_method(sub_new<&g_sub>), 0);
        class_addmethod(g_sub, as_method(sub_subpatcher), "subpatcher", ATOM_LISTRESULT, 0);
        class_addmethod(g_sub, as_method(sub_save), "jsave", ATOM_CCALL, 0);
        for (t_class *c : {g_color, g_text, g_dict, g_comment, g_sub})
            class_register(gensym("box"), c);
        init_view();
    });
}

t_jpatcher *new_patcher() {
    patcher_test_initclasses();
    return static_cast<t_jpatcher *>(
        object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
}

namespace {

// result starts as null, so a parse that stores nothing yields null. The parsed object outlives
// the reader and belongs to the caller.
t_object *parse_object(const std::string &json) {
    t_object *reader = static_cast<t_object *>(object_new(gensym("nobox"), gensym("jsonreader")));
    t_atom result;
    atom_setobj(&result, nullptr);
    object_method(reader, gensym("parse"), json.c_str(), &result);
    object_free(reader);
    return static_cast<t_object *>(atom_getobj(&result));
}

std::string write_dictionary(t_dictionary *d) {
    t_jsonwriter *w = jsonwriter_new();
    jsonwriter_writedictionary(w, d);
    t_handle *h = nullptr;
    jsonwriter_getoutput(w, &h);
    // The text is copied before the writer is freed; a missing handle or empty data gives an empty
    // string.
    std::string text = h && h->h_data ? h->h_data : "";
    object_free(w);
    return text;
}

} // namespace

// A parsed object of another class is freed here, so the caller gets either a dictionary to free
// or null.
t_dictionary *json_parse(const std::string &json) {
    t_object *o = parse_object(json);
    if (o && object_classname(o) != gensym("dictionary")) {
        object_free(o);
        return nullptr;
    }
    return reinterpret_cast<t_dictionary *>(o);
}

std::string json_write(t_dictionary *d) {
    return write_dictionary(d);
}

t_jpatcher *patcher_fromdictionary(t_dictionary *top, const std::vector<t_atom> &arguments) {
    patcher_test_initclasses();
    t_dictionary *p = nullptr;
    if (!top || dictionary_getdictionary(top, gensym("patcher"), &p) != 0 || !p) return nullptr;
    // The arguments are written into the caller's own dictionary, so a second patcher made from
    // the same top still sees them.
    if (!arguments.empty())
        dictionary_appendatoms(p, gensym("arguments"), static_cast<t_atom_long>(arguments.size()),
                               const_cast<t_atom *>(arguments.data()));
    t_atom a;
    atom_setobj(&a, p);
    return static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
}

t_jpatcher *patcher_fromjson(const std::string &json, const std::vector<t_atom> &arguments) {
    auto *d = json_parse(json);
    if (!d) return nullptr;
    t_jpatcher *x = patcher_fromdictionary(d, arguments);
    object_free(d);
    return x;
}

std::string patcher_tojson(t_jpatcher *x) {
    t_dictionary *d = dictionary_new();
    jpatcher_appendtodictionary(x, d);
    std::string text = write_dictionary(d);
    object_free(d);
    return text;
}

std::string box_tojson(t_jbox *b) {
    t_dictionary *d = dictionary_new();
    jbox_appendtodictionary(b, d);
    std::string text = write_dictionary(d);
    object_free(d);
    return text;
}

// Inlets come before outlets in the array whatever their x. With inlets {10} and no outlets the
// single box is an "inlet" with the rectangle [10.000000, 20, 25, 25].
std::string patcher_json(const std::vector<double> &inlets, const std::vector<double> &outlets) {
    std::string boxes;
    auto add = [&boxes](const char *cls, double x) {
        boxes += std::string(boxes.empty() ? "" : ", ") + R"({"box": {"vekclass": ")" + cls +
                 R"(", "patching_rect": [)" + std::to_string(x) + ", 20, 25, 25]}}";
    };
    for (double x : inlets)
        add("inlet", x);
    for (double x : outlets)
        add("outlet", x);
    return R"({"boxes": [)" + boxes + "]}";
}

std::string iolets_json(const std::vector<double> &inlets, const std::vector<double> &outlets) {
    return R"({"patcher": )" + patcher_json(inlets, outlets) + "}";
}

// rv starts as null, so null comes back when the text holds no dictionary or the patcher makes no
// box. The dictionary is freed here, not by the patcher.
t_jbox *new_box(t_jpatcher *p, const std::string &json) {
    auto *d = json_parse(json);
    if (!d) return nullptr;
    t_atom a, rv;
    atom_setobj(&a, d);
    atom_setobj(&rv, nullptr);
    object_method_typed(p, gensym("newobject"), 1, &a, &rv);
    object_free(d);
    return static_cast<t_jbox *>(atom_getobj(&rv));
}

// Falls back to reading the record as a TestBox, so a box that is neither a bpatcher nor one of
// the test classes must not be passed.
t_jpatcher *box_subpatcher(t_jbox *b) {
    if (t_object *p = bpatcher_getpatcher(&b->b_ob)) return reinterpret_cast<t_jpatcher *>(p);
    return reinterpret_cast<TestBox *>(b)->sub;
}

RecordingView *view_new(t_jpatcher *p) {
    patcher_test_initclasses();
    auto *v = static_cast<RecordingView *>(object_alloc(g_view));
    // object_alloc runs no C++ constructors, so the vector is held by pointer and created by hand.
    v->log = new std::vector<std::string>;
    v->visible = 1;
    linklist_append(p->p_views, v);
    return v;
}

// The view leaves the list before it is freed, so the patcher is not left with a dangling entry.
// Pass a null p when the patcher is already gone.
void view_free(RecordingView *v, t_jpatcher *p) {
    if (p && p->p_views) linklist_chuckobject(p->p_views, v);
    object_free(v);
}

namespace {

void *notifyclient_notify(NotifyClient *c, t_symbol *, t_symbol *msg, void *, void *) {
    c->heard->push_back(msg->s_name);
    return nullptr;
}

} // namespace

// The vector stays the caller's and must outlive the client, which is why the class has no free
// function. It is built on the first call and reused.
NotifyClient *notifyclient_new(std::vector<std::string> *heard) {
    static t_class *c = [] {
        t_class *k =
            class_new("ptest_notifyclient", nullptr, nullptr, sizeof(NotifyClient), nullptr, 0);
        class_addmethod(k, as_method(notifyclient_notify), "notify", ATOM_CCALL, 0);
        return k;
    }();
    auto *client = static_cast<NotifyClient *>(object_alloc(c));
    client->heard = heard;
    return client;
}

namespace {

void *catch_int(Catch *x, t_atom_long n) {
    x->heard->push_back("int " + std::to_string(n));
    return nullptr;
}

void *catch_float(Catch *x, double f) {
    char text[32];
    // %g prints at most 13 characters, as in -1.23457e+308, so with "float " and the terminator 20
    // of the 32 bytes are used.
    std::snprintf(text, sizeof text, "float %g", f);
    x->heard->push_back(text);
    return nullptr;
}

void *catch_free(Catch *x) {
    delete x->heard;
    return nullptr;
}

} // namespace

// Unlike NotifyClient, a Catch owns its vector: it is created here and deleted by catch_free, so
// copy the entries out before freeing the object.
Catch *catch_new() {
    static t_class *c = [] {
        t_class *k =
            class_new("ptest_catch", nullptr, as_method(catch_free), sizeof(Catch), nullptr, 0);
        class_addmethod(k, as_method(catch_int), "int", ATOM_LONG, 0);
        class_addmethod(k, as_method(catch_float), "float", ATOM_FLOAT, 0);
        return k;
    }();
    auto *x = static_cast<Catch *>(object_alloc(c));
    x->heard = new std::vector<std::string>;
    return x;
}
