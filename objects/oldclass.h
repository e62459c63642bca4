// oldclass.h: the old-style built-in classes, each set up with the old class API the first time
// one of its objects is made, and the helpers their methods share.
#pragma once

#include <cstddef>

#include "runtime/host/oldstyle.h"
#include "vek_oldstyle.h"
#include "vek_symbol.h"
#include "vek_types.h"

// Bytes of the buffer an "assist" method writes its text into.
constexpr size_t kAssistSize = 512;

// What an old-style class is set up from: its name, the creator under which the object-creator
// knows it with up to two argument type codes, the free function (or null), the instance size
// and the function that adds the methods, in their table order.
struct OldClassDef {
    const char *name;
    method creator;
    short ctortype1;
    short ctortype2;
    method freefun;
    short size;
    void (*addmethods)();
};

// Sets up the class named name when *ident is still null: opens a class-building record, lets
// body call setup (with ident) and add the methods, and finishes it, which registers the class in
// "box". Answers *ident, null when the class could not be made. Main thread only.
template <typename Body>
t_oldclass oldclass_define(t_oldclass *ident, const char *name, Body body) {
    if (*ident) return *ident;
    t_messlist record{gensym(name), nullptr, {}};
    setup_begin(&record, 0, nullptr, nullptr);
    body();
    setup_end(nullptr, 0);
    return *ident;
}

// A new zeroed instance of the class, set up into *ident on first use; null when the class
// cannot be made or memory runs out. The caller makes its inlets and outlets.
t_object *oldclass_new(t_oldclass *ident, const OldClassDef &def);
// Copies text into an assist buffer of kAssistSize bytes, cut to fit.
void oldclass_assist(char *dst, const char *text);
// The same with a printf format.
void oldclass_assistf(char *dst, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Gives the method of the selector in class c the method attribute "label" (a symbol): the text a
// menu shows for it.
void oldclass_methodlabel(t_class *c, const char *selector, const char *label);
// The object bound to the symbol that starts a "send" message, or null when none is; posts
// "missing or incorrect arguments to send" for x when there is no first argument or it is not a
// symbol.
t_object *oldclass_sendtarget(t_object *x, t_ptr_int argc, const t_atom *argv);
