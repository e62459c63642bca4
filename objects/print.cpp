// print: posts every message it gets as one console line under its own name.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "objects/builtinsymbols.h"
#include "runtime/host/narrow.h"
#include "objects/creators.h"
#include "objects/objects_init.h"
#include "objects/oldclass.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// The room of a posted line, terminator included.
constexpr t_atom_long kLineBytes = 2048;

// Turns each kind of message into one line of text and posts it to the console under the object's
// name. The message methods differ only in how they build the text; they all end in print_line,
// which posts it and hands it to keep. While popup is on, keep holds a private copy of the latest
// line, which print_free releases. The class is made on first need, by print_initclass or through
// print_new.
struct t_print {
    t_object ob;
    t_atom name; // the symbol "print" when made without one
    char popup;
    char *lasttext; // the last line printed while popup is on
};

t_class *g_class = nullptr;

// With popup off the function returns at once, so a line stored earlier stays until it is replaced
// or the object is freed.
void keep(t_print *x, const char *text) {
    if (!x->popup) return;
    sysmem_freeptr(x->lasttext);
    auto size = static_cast<t_ptr_size>(std::strlen(text) + 1);
    x->lasttext = static_cast<char *>(sysmem_newptr(size));
    // The old copy is already gone, so when the allocation fails lasttext is left null rather than
    // pointing at freed memory.
    if (x->lasttext) std::memcpy(x->lasttext, text, size);
}

void print_line(t_print *x, const char *text) {
    // The text is passed as an argument of "%s", because a percent sign in a message would
    // otherwise be read as a format.
    object_post(&x->ob, "%s", text);
    keep(x, text);
}

// Gives the text of the atoms in at most room bytes, terminator included, and never more than
// kLineBytes. The buffer starts as an empty string, so no atoms or no room gives empty text.
std::string atoms_text(t_atom_long argc, const t_atom *argv, t_atom_long room) {
    char buffer[kLineBytes] = "";
    char *out = buffer;
    t_atom_long size = std::min(room, kLineBytes);
    if (argc > 0 && size > 0) atom_gettext(argc, argv, &size, &out, ATOM_GETTEXT_SYM_RAW);
    return buffer;
}

void print_bang(t_print *x) {
    print_line(x, "bang");
}

void print_int(t_print *x, t_atom_long n) {
    // A 64-bit integer needs at most 20 characters with its sign, plus the terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(n));
    print_line(x, text);
}

void print_float(t_print *x, double f) {
    // "%f" writes large values out in full: a double can have 309 digits before the point, so a
    // small buffer would cut them.
    char text[kLineBytes];
    std::snprintf(text, sizeof text, "%f", f);
    print_line(x, text);
}

// The selector is not printed: the list 1 2 3 gives "1 2 3", whereas print_anything puts the
// selector first.
void print_list(t_print *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    print_line(x, atoms_text(argc, argv, kLineBytes).c_str());
}

// The selector, one space, then the atoms in what room is left of the line.
void print_anything(t_print *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    std::string line = s->s_name;
    if (line.size() >= kLineBytes - 1) {
        // The line is full with the selector alone, so it is cut to 2047 characters and the atoms
        // are dropped.
        line.resize(kLineBytes - 1);
    } else {
        // The room includes the terminator. For the selector "set" it is 2047 - 3 = 2044: one
        // space and up to 2043 characters of atoms bring the line to 2047.
        auto room = static_cast<t_atom_long>(kLineBytes - 1 - line.size());
        line += " " + atoms_text(argc, argv, room);
    }
    print_line(x, line.c_str());
}

void *print_dblclick(t_print *) {
    vekwindow_show();
    return nullptr;
}

void print_assist(t_print *, void *, t_atom_long, t_atom_long, char *text) {
    oldclass_assist(text, " Anything to be Printed in Vek Window");
}

// A symbol name is shown as it is ("print" as the class name); a number by its text.
void *print_postname(t_print *x, t_symbol **out) {
    if (!out) return nullptr;
    if (x->name.a_type == ATOM_SYM) {
        // Symbols are unique, so comparing pointers compares names. A print explicitly named
        // "print" therefore reports the empty symbol too, like one made without a name.
        t_symbol *s = atom_getsym(&x->name);
        *out = s == gensym("print") ? builtin_symbols().empty : s;
        return nullptr;
    }
    char text[64];
    if (x->name.a_type == ATOM_FLOAT)
        std::snprintf(text, sizeof text, "%.2f", atom_getfloat(&x->name));
    else
        std::snprintf(text, sizeof text, "%ld", static_cast<long>(atom_getlong(&x->name)));
    *out = gensym(text);
    return nullptr;
}

// Stores only 0 or 1: "popup 5" turns it on as 1, and a call without a value turns it off.
t_errcode print_setpopup(t_print *x, void *, t_atom_long argc, t_atom *argv) {
    char on = argc > 0 && argv && atom_getlong(argv) ? 1 : 0;
    x->popup = on;
    return VEK_ERR_NONE;
}

void print_free(t_print *x) {
    sysmem_freeptr(x->lasttext);
}

} // namespace

void print_initclass() {
    if (g_class) return;
    t_class *c = class_new("print", as_method(print_new), as_method(print_free),
                           static_cast<t_atom_long>(sizeof(t_print)), nullptr, ATOM_LISTARGS, 0);
    if (!c) return;
    class_addmethod(c, as_method(print_bang), "bang", 0);
    class_addmethod(c, as_method(print_int), "int", ATOM_LONG, 0);
    class_addmethod(c, as_method(print_float), "float", ATOM_FLOAT, 0);
    class_addmethod(c, as_method(print_list), "list", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(print_dblclick), "dblclick", ATOM_CCALL, 0);
    class_addmethod(c, as_method(print_anything), "anything", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(print_assist), "assist", ATOM_CCALL, 0);
    class_addmethod(c, as_method(print_postname), "postname", ATOM_CCALL, 0);
    class_addattr(c, attr_offset_new("popup", gensym("char"), 0, nullptr, as_method(print_setpopup),
                                     offsetof(t_print, popup)));
    class_attr_addattr_parse(c, "popup", "default", gensym("char"), 0, "0");
    class_attr_addattr_parse(c, "popup", "style", gensym("symbol"), 0, "onoff");
    class_attr_addattr_parse(c, "popup", "label", gensym("symbol"), 0,
                             "\"Popup When Message Received\"");
    class_attr_addattr_parse(c, "popup", "basic", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "popup", "category", gensym("symbol"), 0, "Behavior");
    class_register(gensym("box"), c);
    // Set last, so a non-null g_class means that the class is complete and registered. After a
    // failed class_new it stays null and the next print_new tries again.
    g_class = c;
}

void *print_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    print_initclass();
    auto *x = g_class ? static_cast<t_print *>(object_alloc(g_class)) : nullptr;
    if (!x) return nullptr;
    // The count is brought into 0 to 32767 before it is narrowed to the short that the attribute
    // functions are given.
    auto n = narrow_clamped<short>(std::min<t_ptr_int>(std::max<t_ptr_int>(argc, 0), 0x7FFF));
    // Counts the arguments before the first attribute. "print foo @popup 1" gives 1 and takes foo
    // as the name; "print @popup 1" gives 0 and falls back to "print".
    t_atom_long plain = attr_args_offset(n, argv);
    if (plain > 0)
        x->name = argv[0];
    else
        atom_setsym(&x->name, gensym("print"));
    attr_args_process(x, n, argv);
    return x;
}
