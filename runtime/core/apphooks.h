// apphooks: what the layers below the application shell ask of it (object defaults, font
// numbers, the user history, the default font, the version, the held keys), as one table of
// functions. Each starts as a harmless answer (no defaults, no history, the preferences' own
// default font) and the application fills the table before its start-up steps run.
#pragma once

#include "vek_types.h"

// What a change of an object default tells the clients of the object defaults with
// "defaultvaluechanged": the object defaults, the value before, the attribute and the class the
// entry is for, the value after and the entry's own name.
typedef struct defaults_change {
    t_object *defaults;
    t_atom_long oldcount;
    t_atom *oldatoms;
    t_symbol *attrname;
    t_symbol *classname;
    t_atom_long newcount;
    t_atom *newatoms;
    t_symbol *name;
} t_defaults_change;

struct AppHooks {
    // Registers the class's "defaultname" attributes with the object defaults.
    void (*defaults_registerclassattr)(t_class *c);
    // The program-wide object-defaults object (not owned), or null.
    t_object *(*defaults_getobject)();
    // The default of the object's attribute: 0 with *argc atoms in *argv (the caller frees
    // them with sysmem_freeptr), or -1 without one.
    t_errcode (*defaults_getattratoms)(t_object *x, t_symbol *attrname, t_atom_long *argc,
                                       t_atom **argv);
    // 1 when the object's value of the attribute equals its default atom by atom, else 0.
    t_atom_long (*defaults_attr_isdefault)(t_object *x, t_symbol *attrname);
    // Sets the object's attribute to the new default when its value still equals the old one.
    void (*defaults_replaceifunchanged)(t_object *x, t_defaults_change *change);
    // The name of an old font number, or null; the number of a font name.
    t_symbol *(*fontinfo_getname)(short number);
    short (*fontinfo_getnumber)(t_symbol *name);
    // The font a name maps to (*mapped 1 when it was mapped), or the name itself.
    t_symbol *(*fontmap_getmapping)(t_symbol *name, long *mapped);
    // Records text at the front of the user history's category.
    void (*userhistory_add)(t_symbol *category, t_symbol *text, t_symbol *kind,
                            t_symbol *othertext);
    // The texts and kinds of the category's entries holding the pattern, as two new arrays the
    // caller frees with sysmem_freeptr; count 0 and null arrays when none.
    void (*userhistory_getentries)(t_symbol *category, const char *pattern, t_atom_long *count,
                                   t_symbol ***texts, t_symbol ***kinds);
    // The default font name and size of new patchers.
    t_symbol *(*preferences_getdefaultfontname)();
    double (*preferences_getdefaultfontsize)();
    // The program's version word: major, minor and revision in 4 bits each.
    t_atom_long (*app_getversionword)();
    // Nonzero while a Shift key is held.
    t_atom_long (*shiftkeydown)();
};

// The table; filled once by the application, read by any thread after that.
AppHooks &apphooks();
