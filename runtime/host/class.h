// classes, for the host: the class-namespace tables, the method lookup and the class lookups by
// name.
#pragma once

#include <vector>

#include "vek_types.h"

// The class table of a namespace (null: "nobox"), made when missing and make is set; null
// when there is none or the namespace table does not exist yet.
struct hashtab *class_namespace_table(t_symbol *name_space, bool make);
// Makes every object of the class receive its own notifications, as an object attached to
// itself does, without extras for each: a box's text field hears its attribute changes this way.
void class_notifyself(t_class *c);
// Whether objects of the class receive their own notifications by their class.
bool class_notifiesself(const t_class *c);
// Up to this many table entries (header and terminator included) a lookup scans the table;
// above it the method objects are asked first.
constexpr t_atom_long kScanEntriesMax = 20;
// Inline, like the lookups below: every send and dispatch path starts with them.
// The class of an object from the header of its method table; null when it has none.
inline t_class *class_of(const t_object *x) {
    return x && x->o_messlist ? reinterpret_cast<t_class *>(x->o_messlist[-1].m_sym) : nullptr;
}
// The entry of the selector in a method table (after its header, up to the terminator), or null.
inline t_messlist *class_table_find(t_messlist *table, const t_symbol *s) {
    for (t_messlist *e = table + 1; e->m_sym; ++e)
        if (e->m_sym == s) return e;
    return nullptr;
}
// class_lookup for a class with registered method objects and more than kScanEntriesMax
// entries: the method objects first, then the table.
t_messlist *class_lookup_registered(const t_class *c, const t_symbol *s);
// The class's method-table entry for the selector (first match), or null.
inline t_messlist *class_lookup(const t_class *c, const t_symbol *s) {
    if (!c || !c->c_messlist) return nullptr;
    if (c->c_methods && c->c_messcount > kScanEntriesMax) [[unlikely]]
        return class_lookup_registered(c, s);
    return class_table_find(c->c_messlist, s);
}
// The names of the class's own attributes in the order they were added.
std::vector<t_symbol *> class_attr_order(const t_class *c);
// As class_findbyname, the registered names also compared ignoring letter case.
t_class *class_findbyname_casefree(t_symbol *name_space, t_symbol *classname);
// The class's method object for the selector, registered or not; not owned; or null.
t_object *class_methodobject_find(t_class *c, t_symbol *s);
// The registered class of that name (also without a plug-in suffix, and with casefree also
// ignoring letter case), never loading anything; null when there is none.
t_class *class_findregistered(t_symbol *name_space, t_symbol *classname, bool casefree);
// The name without its plug-in type suffix (the same symbol when it has none).
t_symbol *class_stripsuffix(t_symbol *name);
