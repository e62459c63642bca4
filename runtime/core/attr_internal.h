// attr_internal.h: what the attribute files share inside the runtime.
#pragma once

#include <atomic>

#include "vek_attr.h"
#include "vek_symbol.h"

struct AttrSyms {
    t_symbol *char_ = gensym("char");
    t_symbol *long_ = gensym("long");
    t_symbol *float32 = gensym("float32");
    t_symbol *float64 = gensym("float64");
    t_symbol *symbol = gensym("symbol");
    t_symbol *object = gensym("object");
    t_symbol *pointer = gensym("pointer");
    t_symbol *atom = gensym("atom");
    t_symbol *empty = gensym("");
    t_symbol *nobox = gensym("nobox");
    t_symbol *get = gensym("get");
    t_symbol *set = gensym("set");
    t_symbol *getname = gensym("getname");
    t_symbol *gettype = gensym("gettype");
    t_symbol *getsize = gensym("getsize");
    t_symbol *getmethod = gensym("getmethod");
    t_symbol *filter = gensym("filter");
    t_symbol *filterget = gensym("filterget");
    t_symbol *filterset = gensym("filterset");
    t_symbol *object_clone = gensym("object_clone");
    t_symbol *usercanget = gensym("usercanget");
    t_symbol *usercanset = gensym("usercanset");
    t_symbol *attributes = gensym("attributes");
    t_symbol *attr_added = gensym("attr_added");
    t_symbol *attr_deleted = gensym("attr_deleted");
    t_symbol *attr_modified = gensym("attr_modified");
    t_symbol *attr_get = gensym("attr_get");
    t_symbol *attr_gettarget = gensym("attr_gettarget");
    t_symbol *attr_getnames = gensym("attr_getnames");
    t_symbol *dumpout = gensym("dumpout");
    t_symbol *getvalueof = gensym("getvalueof");
    t_symbol *setvalueof = gensym("setvalueof");
    t_symbol *getvalueof_ext = gensym("getvalueof_ext");
    t_symbol *setvalueof_ext = gensym("setvalueof_ext");
    t_symbol *newobj = gensym("newobj");
    t_symbol *typedfun = gensym("typedfun");
    t_symbol *method_object = gensym("method_object");
};

// The attribute files' symbols, made on first use (start-up makes them before any message).
const AttrSyms &attr_syms_make();
extern std::atomic<const AttrSyms *> g_attr_syms;
inline const AttrSyms &attr_syms() {
    const AttrSyms *s = g_attr_syms.load(std::memory_order_acquire);
    return s ? *s : attr_syms_make();
}
// Builds and registers the four attribute classes once (start-up calls it).
void attr_initclasses();
// A new object of x's class holding a copy of x's fields after the object header, or null.
t_object *attr_clone_bytes(t_object *x);
// The attribute's getter ("get") or setter ("set") as its "getmethod" answers, read directly
// from attributes of the four attribute classes.
method attr_accessor(t_object *attr, t_symbol *which);
// Whether attr is an object of one of the four attribute classes.
bool attr_isown(t_object *attr);
// The attribute's flags (its "getflags" answer), read directly from attributes of the four
// attribute classes.
t_ptr_int attr_flags(t_object *attr);
// The attribute's name (its "getname" answer), read directly from attributes of the four
// attribute classes.
t_symbol *attr_name(t_object *attr);
// A new "attribute" holding the atoms, as attribute_new and its "set" message with them make it
// (the value stored before any other thread can see it, without its region); null when it cannot
// be made.
t_object *attr_plain_new(const char *name, t_symbol *type, t_atom_long flags, t_atom_long argc,
                         t_atom *argv);
// Sets x's attribute s, attr (object_attr_get(x, s) found it), and tells x's listeners, as
// object_attr_setvalueof does; 0, or -1 when the attribute has no setter.
t_errcode attr_setfound(t_object *x, t_object *attr, t_symbol *s, t_atom_long argc, t_atom *argv);
// Whether the attribute's getter is a default one without a filter, which fills a caller's
// array (its count cut to the array's size) and makes none.
bool attr_getfillsroom(t_object *attr);
// The first atom of the value of an "attribute" read by its default getter, with no get filter,
// into *first under its region, as that getter reads it into a caller's one atom: 1 when read,
// 0 when its value is empty, -1 when attr is no such attribute (*first untouched).
int attr_plain_readfirst(t_object *attr, t_atom *first);
// Whether attr is an "attr_offset" read by its default getter, with no get filter: such a value
// is read with attr_offset_readfirst.
bool attr_offset_readsdirect(t_object *attr);
// The value of such an attribute in target's memory into *first, as its getter reads it into a
// caller's one atom.
void attr_offset_readfirst(t_object *attr, t_object *target, t_atom *first);
// The attribute's "usercanget" or "usercanset" answer as a truth value.
bool attr_userallows(t_object *attr, t_symbol *question);
// Builds and registers the two filter classes once (start-up calls it).
void attr_filter_initclasses();
// The pseudo entry typedmess calls for an attribute message ("get" + name reads to "dumpout",
// a name writes), or null when the selector names no attribute the user may reach.
t_messlist *attr_message_entry(t_object *x, t_symbol *s);
