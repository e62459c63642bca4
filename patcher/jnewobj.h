// jnewobj.h: what the runtime calls of the object box ("newobj"): the object it holds, and the
// hook its name completion asks for what a class is for.
#pragma once

#include "vek_types.h"

// The object an object box of class "newobj" holds, or null (also for any other object).
t_object *jnewobj_getobject(t_object *box);
// Makes jnewobj_getobject give held for a box of another class named "newobj" (an old-style
// box of that name); null: none again.
void jnewobj_setheld(t_object *box, t_object *held);

// The completion provider of the box's object ("autocompletion") while the preference
// "autocompletion" is on; else null.
t_object *jbox_getautocompletion(t_object *box);

// Where the completion learns what the registered classes are for: a catalogue of classes set at
// start-up (the quick-lookup table) fills it. Starts harmless: no class has a description.
struct JnewobjCompletionHooks {
    // The one-line description of the class, or null; the text stays the catalogue's.
    const char *(*description)(t_symbol *classname);
};
JnewobjCompletionHooks &jnewobj_completionhooks();

// An argument of a class as a completion provider's "getargumentinfo" lists it; the provider
// allocates the array with sysmem_newptr and its caller frees it with sysmem_freeptr.
struct t_jnewobj_argument {
    t_symbol *name;
    void *reserved1;
    const char *type; // null: no type
    void *reserved2;
    const char *description; // null: none
    t_atom_long optional;    // 0: the argument is required
};

// An attribute of a class as a completion provider's "getattributeinfo" lists it (the array is
// the caller's to free with sysmem_freeptr).
struct t_jnewobj_attribute {
    t_symbol *name;
    const char *type;        // null: no type
    const char *description; // null: none
    const char *label;       // null or "TEXT_HERE": none
    char matched;            // written by the completion popup
    char reserved;
    t_atom_long count; // elements of the value
};
