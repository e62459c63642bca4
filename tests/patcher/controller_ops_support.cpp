// controller operation test support: the box and view classes and the state readers.
#include "tests/patcher/controller_ops_support.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "patcher/jpatchercontroller.h"
#include "patcher/jpatchercontroller_edit.h"
#include "patcher/jpatchline_internal.h"
#include "patcher/jundo.h"
#include "runtime/host/nativecall.h"
#include "tests/patcher/cord_test_support.h"

namespace opstest {

namespace {

// The t_jbox is the first member, so one address serves as the Hop, its t_jbox and its t_object;
// keep it first.
struct Hop {
    t_jbox b;
};

t_class *g_hop = nullptr;
t_class *g_view = nullptr;

// Builds the box in a fixed order: jbox_new first, then the inlet target and the outlets, and
// jbox_ready once the box is complete. The two outlets become numbers 0 and 1, so a test can cord
// from either one.
void *hop_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    auto *x = static_cast<Hop *>(object_alloc(g_hop));
    if (!x) return nullptr;
    jbox_new(&x->b, JBOX_DRAWFIRSTIN, static_cast<t_atom_long>(argc), argv);
    x->b.b_firstin = &x->b.b_ob;
    outlet_append(&x->b.b_ob, nullptr, nullptr);
    outlet_append(&x->b.b_ob, nullptr, nullptr);
    jbox_ready(&x->b);
    return x;
}

// Releases only what jbox_new set up; the memory of x itself belongs to whoever frees the object.
void *hop_free(Hop *x) {
    jbox_free(&x->b);
    return nullptr;
}

void *hop_int(Hop *, t_atom_long) {
    return nullptr;
}

// Returns a null pointer so that a handler can log its line and answer the message in one
// statement.
void *view_log(OpsView *v, const std::string &line) {
    v->log->push_back(line);
    return nullptr;
}

// Four numbers printed by %g take at most 13 characters each, so with the 16 letters of the
// selector and four spaces the line needs at most 73 bytes, counting the ending zero, and fits in
// 96.
void *view_scroll(OpsView *v, t_rect *r, t_ptr_int) {
    char text[96];
    snprintf(text, sizeof text, "scrollviewtoshow %g %g %g %g", r->x, r->y, r->width, r->height);
    return view_log(v, text);
}

void *view_editbox(OpsView *v, t_jbox *b) {
    return view_log(v, std::string("begineditbox ") + b->b_id->s_name);
}

// Copies the four numbers in the order x, y, width, height. A test can change them in the view
// before it sends a message.
void *view_visible(OpsView *v, t_rect *out) {
    *out = {v->visible[0], v->visible[1], v->visible[2], v->visible[3]};
    return nullptr;
}

void *view_ignore(OpsView *, t_symbol *, t_atom_long, t_atom *) {
    return nullptr;
}

// The log was made with new because object_alloc runs no C++ constructors, so it has to be deleted
// by hand here.
void *view_free_fn(OpsView *v) {
    delete v->log;
    return nullptr;
}

// Runs once, through ensure_classes. The box class is registered under "box" so that a dictionary
// can name it in "vekclass"; the view class is not registered, since ops_view_new makes its
// objects straight from g_view.
void init_classes() {
    g_hop = class_new("opstest_hop", as_method(hop_new), as_method(hop_free), sizeof(Hop), nullptr,
                      ATOM_LISTARGS, 0);
    jbox_initclass(g_hop, 0);
    class_addmethod(g_hop, as_method(hop_int), "int", ATOM_LONG, 0);
    class_register(gensym("box"), g_hop);

    g_view =
        class_new("opstest_view", nullptr, as_method(view_free_fn), sizeof(OpsView), nullptr, 0);
    for (const char *sel : {"patchernotify", "boxnotify", "linenotify", "notify"})
        class_addmethod(g_view, as_method(view_ignore), sel, ATOM_LISTARGS, 0);
    // These handlers take pointers to C structures instead of atoms, hence ATOM_CCALL.
    class_addmethod(g_view, as_method(view_scroll), "scrollviewtoshow", ATOM_CCALL, 0);
    class_addmethod(g_view, as_method(view_editbox), "begineditbox", ATOM_CCALL, 0);
    class_addmethod(g_view, as_method(view_visible), "getvisiblecanvasrect", ATOM_CCALL, 0);
    // An array attribute writes both its values and their count, so each one is given two offsets.
    // The limit of 64 must match the array sizes in OpsView, or a large selection would run over
    // the next field.
    class_addattr(g_view,
                  attr_offset_array_new("selectedboxes", gensym("atom"), 64, 0, nullptr, nullptr,
                                        offsetof(OpsView, nselected), offsetof(OpsView, selected)));
    class_addattr(g_view,
                  attr_offset_array_new("selectedlines", gensym("atom"), 64, 0, nullptr, nullptr,
                                        offsetof(OpsView, nlines), offsetof(OpsView, lines)));
    // Both fields are declared char, and the attribute type must say the same because values are
    // stored directly at the offset.
    for (auto [name, offset] : {std::pair{"presentation", offsetof(OpsView, presentation)},
                                std::pair{"locked", offsetof(OpsView, locked)}})
        class_addattr(g_view, attr_offset_new(name, gensym("char"), 0, nullptr, nullptr,
                                              static_cast<t_ptr_int>(offset)));
}

// SetUp and ops_view_new both call this, so either may come first.
void ensure_classes() {
    static std::once_flag once;
    std::call_once(once, init_classes);
}

// %g drops trailing zeros, so 60.0 becomes "60", and keeps six significant digits, so 1234567
// becomes "1.23457e+06". Box sizes pass through here on their way in and out, so tests should use
// short numbers.
std::string number(double v) {
    char text[32];
    snprintf(text, sizeof text, "%g", v);
    return text;
}

} // namespace

// Puts the view in the patcher's list but does not make it the controller's own view; a test that
// needs this calls jpatchercontroller_setpatcherview as well. The caller ends the view with
// ops_view_free.
OpsView *ops_view_new(t_jpatcher *p) {
    ensure_classes();
    auto *v = static_cast<OpsView *>(object_alloc(g_view));
    v->log = new std::vector<std::string>;
    v->visible[2] = 800;
    v->visible[3] = 600;
    linklist_append(p->p_views, v);
    return v;
}

// Takes the view out of the list before freeing it, so that the patcher never walks over a dead
// pointer.
void ops_view_free(OpsView *v, t_jpatcher *p) {
    if (p && p->p_views) linklist_chuckobject(p->p_views, v);
    object_free(v);
}

t_atom obj(void *o) {
    t_atom a;
    atom_setobj(&a, o);
    return a;
}

t_atom sym(const char *s) {
    t_atom a;
    atom_setsym(&a, gensym(s));
    return a;
}

t_atom num(double v) {
    t_atom a;
    atom_setfloat(&a, v);
    return a;
}

t_atom lng(t_atom_long v) {
    t_atom a;
    atom_setlong(&a, v);
    return a;
}

// The classes must exist before the first box is made. The controller is taken from the patcher
// and is not freed separately in TearDown.
void ControllerOps::SetUp() {
    ensure_classes();
    p = new_patcher();
    ASSERT_NE(p, nullptr);
    c = p->p_controller;
    ASSERT_NE(c, nullptr);
}

void ControllerOps::TearDown() {
    object_free(p);
}

t_jbox *ControllerOps::box(double x, double y, double w, double h) {
    return new_box(p, "{\"vekclass\": \"opstest_hop\", \"patching_rect\": [" + number(x) + ", " +
                          number(y) + ", " + number(w) + ", " + number(h) + "]}");
}

t_object *ControllerOps::cord(t_jbox *a, t_atom_long outlet, t_jbox *b, t_atom_long inlet) {
    return cordtest::cord(p, a, outlet, b, inlet);
}

// The answer starts as -99, so a message that writes no answer can be told from success (0) and
// refusal (-1).
t_atom_long ControllerOps::send(const char *selector, std::vector<t_atom> atoms) {
    t_atom rv;
    atom_setlong(&rv, -99);
    object_method_typed(c, gensym(selector), static_cast<t_atom_long>(atoms.size()), atoms.data(),
                        &rv);
    return atom_getlong(&rv);
}

// An untyped call answers with a pointer-sized value, which is turned back into a number; a null
// pointer therefore reads as 0, the success code.
t_atom_long ControllerOps::ask(const char *selector) {
    return static_cast<t_atom_long>(
        reinterpret_cast<t_ptr_int>(object_method(c, gensym(selector))));
}

std::string ControllerOps::name(const char *selector) {
    auto *text = static_cast<const char *>(object_method(c, gensym(selector)));
    return text ? text : "(null)";
}

std::string ControllerOps::rect(t_jbox *b, const char *which) {
    t_rect r{};
    jbox_rect_for_sym(&r, gensym(which), b);
    return number(r.x) + " " + number(r.y) + " " + number(r.width) + " " + number(r.height);
}

std::vector<t_jbox *> ControllerOps::added(const std::vector<t_jbox *> &before) {
    std::vector<t_jbox *> made;
    for (t_jbox *b : boxes())
        if (std::find(before.begin(), before.end(), b) == before.end()) made.push_back(b);
    return made;
}

// The pointers hold only while the boxes live. Undoing a removal makes new boxes, so compare ids
// or state() across an undo.
std::vector<t_jbox *> ControllerOps::boxes() {
    std::vector<t_jbox *> all;
    for (t_atom_long i = 0; i < linklist_getsize(p->p_boxes); ++i)
        all.push_back(static_cast<t_jbox *>(linklist_getindex(p->p_boxes, i)));
    return all;
}

// Two equal texts mean equal ids, rectangles, flags, cords and dependencies. Boxes stay in list
// order so that a z-order change shows, and a flag is printed only when set.
std::string ControllerOps::state() {
    std::string s;
    for (t_jbox *b : boxes()) {
        s += std::string(b->b_id->s_name) + " " + rect(b);
        if (b->b_hidden) s += " hidden";
        if (b->b_ignoreclick) s += " ignoreclick";
        if (b->b_background) s += " background";
        if (b->b_presentation) s += " presentation " + rect(b, "presentation_rect");
        s += "; ";
    }
    // The cords in the order of their ends: one remade by an undo joins the list at its end.
    std::vector<std::string> cords;
    for (t_atom_long i = 0; i < linklist_getsize(p->p_lines); ++i) {
        auto *l = static_cast<t_jpatchline *>(linklist_getindex(p->p_lines, i));
        // A cord from outlet 0 of A to inlet 0 of B with two midpoints reads "A:0>B:0 20 70 110
        // 70; ", with the ids in place of A and B.
        std::string cord = std::string(l->box1->b_id->s_name) + ":" + std::to_string(l->outletnum) +
                           ">" + l->box2->b_id->s_name + ":" + std::to_string(l->inletnum);
        for (double v : cordtest::attr_doubles(&l->ob, "midpoints"))
            cord += " " + number(v);
        cords.push_back(cord + "; ");
    }
    std::sort(cords.begin(), cords.end());
    for (const std::string &cord : cords)
        s += cord;
    // Dependencies are not sorted, so their order is part of the state; the type is printed as a
    // plain decimal number.
    for (t_atom_long i = 0; i < jpatcher_getdependencycount(p); ++i) {
        t_symbol *name = nullptr;
        t_fourcc type = 0;
        jpatcher_getdependency(p, i, &type, &name);
        s += std::string("dep ") + name->s_name + " " + std::to_string(type) + "; ";
    }
    return s;
}

t_atom_long ControllerOps::undo_entries() {
    return jundo_commandgroup_size(jpatchercontroller_getundo(c)->u_undostack);
}

} // namespace opstest
