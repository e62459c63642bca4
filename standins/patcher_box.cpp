// object box stand-in: a "newobj" box that makes its object from its text through the object
// maker and holds it, the objects tests set for boxes of other "newobj" classes, and a
// "textfield" that only keeps the box text on one line.
#include "standins/patcher_box.h"

#include <map>
#include <mutex>
#include <string>

#include "patcher/jpatcher_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/core/object_internal.h"
#include "vek_atom.h"
#include "vek_atombuf.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

struct t_jnewobj {
    t_jbox box;
    t_object *inner;
    char owned; // the box frees inner
};

t_class *g_newobj_class = nullptr;
std::mutex g_heldlock;
std::map<t_object *, t_object *> g_held; // boxes of other "newobj" classes

t_object *make_inner(t_jnewobj *x) {
    auto **buf = reinterpret_cast<t_atombuf **>(x->box.b_text);
    if (!buf || !*buf || (*buf)->a_argc < 1 || (*buf)->a_argv[0].a_type != ATOM_SYM) return nullptr;
    t_symbol *bbind = gensym("#B");
    t_object *kept = bbind->s_thing;
    bbind->s_thing = &x->box.b_ob;
    auto *made = static_cast<t_object *>(
        typedmess(objectcreator_get(), (*buf)->a_argv[0].a_value.w_sym,
                  static_cast<short>((*buf)->a_argc - 1), (*buf)->a_argv + 1));
    bbind->s_thing = kept;
    return made;
}

void *jnewobj_construct(t_symbol *, t_ptr_int argc, t_atom *argv) {
    auto *x = static_cast<t_jnewobj *>(object_alloc(g_newobj_class));
    if (!x) return nullptr;
    jbox_new(&x->box, JBOX_TEXTASATOMS | JBOX_TEXTFIELD, static_cast<t_atom_long>(argc), argv);
    x->inner = make_inner(x);
    x->owned = 1;
    x->box.b_firstin = x->inner;
    // The object is the box's inlet 0 unless its class has no leftmost inlet.
    x->box.b_drawfirstin = x->inner && !object_class(x->inner)->c_noinlet ? 1 : 0;
    jbox_ready(&x->box);
    return x;
}

void *jnewobj_destroy(t_jnewobj *x) {
    jbox_free(&x->box);
    if (x->owned && x->inner) object_free(x->inner);
    return nullptr;
}

// The text field: the box's text on one line.
struct t_textfield {
    t_object ob;
    std::string *text;
    double textcolor[4];
    t_atom_long ready;
    char dontsave;
};

t_class *g_textfield_class = nullptr;

void *textfield_new(t_symbol *, t_ptr_int, t_atom *) {
    auto *x = static_cast<t_textfield *>(object_alloc(g_textfield_class));
    if (x) x->text = new std::string;
    return x;
}

void *textfield_free(t_textfield *x) {
    delete x->text;
    return nullptr;
}

void *textfield_settext(t_textfield *x, const char *text) {
    *x->text = text ? text : "";
    return nullptr;
}

void *textfield_gettextptr(t_textfield *x) {
    return const_cast<char *>(x->text->c_str());
}

void *textfield_getlayoutinfo(t_textfield *, double *, t_atom_long *lines) {
    if (lines) *lines = 1;
    return nullptr;
}

void textfield_initclass() {
    t_class *c = class_new("textfield", as_method(textfield_new), as_method(textfield_free),
                           sizeof(t_textfield), nullptr, ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(textfield_settext), "settext", ATOM_CCALL, 0);
    class_addmethod(c, as_method(textfield_gettextptr), "gettextptr", ATOM_CCALL, 0);
    class_addmethod(c, as_method(textfield_getlayoutinfo), "getlayoutinfo", ATOM_CCALL, 0);
    class_addattr(c, attr_offset_array_new("textcolor", gensym("float64"), 4, 0, nullptr, nullptr,
                                           0, offsetof(t_textfield, textcolor)));
    class_addattr(c, attr_offset_new("ready", gensym("long"), 0, nullptr, nullptr,
                                     offsetof(t_textfield, ready)));
    class_addattr(c, attr_offset_new("dontsave", gensym("char"), 0, nullptr, nullptr,
                                     offsetof(t_textfield, dontsave)));
    class_register(gensym("nobox"), c);
    g_textfield_class = c;
}

} // namespace

void jnewobj_standin_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new("newobj", as_method(jnewobj_construct), as_method(jnewobj_destroy),
                               sizeof(t_jnewobj), nullptr, ATOM_LISTARGS, 0);
        jbox_initclass(c, 0x82800);
        class_register(gensym("box"), c);
        g_newobj_class = c;
        textfield_initclass();
    });
}

t_object *jnewobj_getobject(t_object *box) {
    if (!box) return nullptr;
    if (g_newobj_class && object_class(box) == g_newobj_class)
        return reinterpret_cast<t_jnewobj *>(box)->inner;
    std::lock_guard<std::mutex> guard(g_heldlock);
    auto it = g_held.find(box);
    return it == g_held.end() ? nullptr : it->second;
}

void jnewobj_standin_sethold(t_object *box, t_object *held) {
    std::lock_guard<std::mutex> guard(g_heldlock);
    if (held)
        g_held[box] = held;
    else
        g_held.erase(box);
}

void jnewobj_standin_adopt(t_object *box, t_object *inner, t_atom_long argc, t_atom *argv) {
    if (!box || object_class(box) != g_newobj_class) return;
    auto *x = reinterpret_cast<t_jnewobj *>(box);
    if (x->owned && x->inner) object_free(x->inner);
    x->inner = inner;
    x->owned = 1;
    x->box.b_firstin = inner;
    if (auto **buf = reinterpret_cast<t_atombuf **>(x->box.b_text)) {
        if (*buf) atombuf_free(*buf);
        *buf = atombuf_new(argc, argv);
    }
    jbox_validaterects(&x->box);
}

t_object *jnewobj_standin_new(t_object *inner) {
    jnewobj_standin_initclass();
    auto *x = static_cast<t_jnewobj *>(object_alloc(g_newobj_class));
    if (x) x->inner = inner;
    return x ? &x->box.b_ob : nullptr;
}
