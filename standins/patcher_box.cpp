// object box stand-ins: the text field, which only keeps the box text on one line, the class
// factory of a patcher's namespace, and what tests use of object boxes: a box of an unregistered
// class named "newobj" that holds an object it does not own, and the object a box of another
// class named "newobj" holds.
#include "standins/patcher_box.h"

#include <mutex>
#include <string>

#include "patcher/jnewobj_internal.h"
#include "patcher/jpatcher_internal.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// The text field: the box's text on one line.
struct t_textfield {
    t_object ob;
    std::string *text;
    double textcolor[4];
    t_atom_long ready;
    t_atom_long editwhenunlocked;
    t_atom_long autofixwidth;
    t_atom_long editonclick;
    t_atom_long wantsreturn;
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

void *textfield_getptr(t_textfield *x) {
    return const_cast<char *>(x->text->c_str());
}

void *textfield_gettextptr(t_textfield *x, char **text, t_ptr_size *size) {
    if (!text) return reinterpret_cast<void *>(t_ptr_int{-1});
    *text = const_cast<char *>(x->text->c_str());
    if (size) *size = static_cast<t_ptr_size>(x->text->size());
    return nullptr;
}

// Every text measures as one line exactly as wide and high as asked, needing no minimum.
void *textfield_getlayoutinfo(t_textfield *, t_ptr_int, double *, double *, t_atom_long *lines,
                              double *minwidth, double *minheight) {
    if (lines) *lines = 1;
    if (minwidth) *minwidth = 0;
    if (minheight) *minheight = 0;
    return nullptr;
}

void textfield_initclass() {
    t_class *c = class_new("textfield", as_method(textfield_new), as_method(textfield_free),
                           sizeof(t_textfield), nullptr, ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(textfield_settext), "settext", ATOM_CCALL, 0);
    class_addmethod(c, as_method(textfield_gettextptr), "gettextptr", ATOM_CCALL, 0);
    class_addmethod(c, as_method(textfield_getptr), "getptr", ATOM_CCALL, 0);
    class_addmethod(c, as_method(textfield_getlayoutinfo), "getlayoutinfo", ATOM_CCALL, 0);
    class_addattr(c, attr_offset_array_new("textcolor", gensym("float64"), 4, 0, nullptr, nullptr,
                                           0, offsetof(t_textfield, textcolor)));
    class_addattr(c, attr_offset_new("ready", gensym("long"), 0, nullptr, nullptr,
                                     offsetof(t_textfield, ready)));
    for (auto [name, offset] :
         {std::pair{"editwhenunlocked", offsetof(t_textfield, editwhenunlocked)},
          std::pair{"autofixwidth", offsetof(t_textfield, autofixwidth)},
          std::pair{"editonclick", offsetof(t_textfield, editonclick)},
          std::pair{"wantsreturn", offsetof(t_textfield, wantsreturn)}})
        class_addattr(c, attr_offset_new(name, gensym("long"), 0, nullptr, nullptr,
                                         static_cast<t_ptr_int>(offset)));
    class_addattr(c, attr_offset_new("dontsave", gensym("char"), 0, nullptr, nullptr,
                                     offsetof(t_textfield, dontsave)));
    class_register(gensym("nobox"), c);
    g_textfield_class = c;
}

// A box of a class named "newobj" that only holds an object.
struct t_heldbox {
    t_object ob;
    t_object *inner;
};

t_class *g_heldbox_class = nullptr;

void *heldbox_free(t_heldbox *x) {
    jnewobj_setheld(&x->ob, nullptr);
    return nullptr;
}

} // namespace

void jnewobj_standin_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        newobj_initclass();
        textfield_initclass();
    });
}

void jnewobj_standin_sethold(t_object *box, t_object *held) {
    jnewobj_setheld(box, held);
}

t_object *jnewobj_standin_new(t_object *inner) {
    static std::once_flag once;
    std::call_once(once, [] {
        g_heldbox_class =
            class_new("newobj", nullptr, as_method(heldbox_free), sizeof(t_heldbox), nullptr, 0);
    });
    auto *x = static_cast<t_heldbox *>(object_alloc(g_heldbox_class));
    if (!x) return nullptr;
    x->inner = inner;
    jnewobj_setheld(&x->ob, inner);
    return &x->ob;
}
