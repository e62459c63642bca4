// classes, internal: the class-namespace table, the method lookup every dispatch path uses,
// and the case-insensitive class lookup.
#pragma once

#include <cstdarg>
#include <vector>

#include "runtime/core/nativecall_internal.h"
#include "vek_types.h"

// Type codes a constructor entry and a method entry hold at most.
constexpr int kConstructorTypesMax = 6;
constexpr int kMethodTypesMax = 7;

// Makes the class-namespace table once (obex_init); 0, or -1 when it cannot be made.
t_errcode class_namespaces_init();
// The class table of a namespace (null: "nobox"), made when missing and make is set; null
// when there is none or the namespace table does not exist yet.
struct hashtab *class_namespace_table(t_symbol *name_space, bool make);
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
// The tag in the header of the class's method table ("obex", "QOM!" or 0); 0 without a table.
uint32_t class_tag(const t_class *c);
// The names of the class's own attributes in the order they were added.
std::vector<t_symbol *> class_attr_order(const t_class *c);
// As class_findbyname, the registered names also compared ignoring letter case.
t_class *class_findbyname_casefree(t_symbol *name_space, t_symbol *classname);
// A method-table entry of the selector name, m and the type codes read from ap (up to seven,
// ending with 0).
t_messlist class_makeentry(method m, const char *name, va_list ap);
// Adds the entry as class_addmethod does: replaces the entry of the same selector in place or
// appends it, and stores a method object for it; 0, or -2 for a null class.
t_errcode class_addentry(t_class *c, const t_messlist &entry);
// The class's method object for the selector, registered or not; not owned; or null.
t_object *class_methodobject_find(t_class *c, t_symbol *s);

// Type codes of a method-table entry: the count given, then zeros.
void entry_settypes(t_messlist *e, const int *types, int count);
// Reads type codes after first until a 0 or max codes in all; returns the count.
int read_types(int *types, int max, int first, va_list ap);
// The function of the "sendbox" method that box classes get at registration.
method class_sendbox_method();
// The registered class of that name (also without a plug-in suffix, and with casefree also
// ignoring letter case), never loading anything; null when there is none.
t_class *class_findregistered(t_symbol *name_space, t_symbol *classname, bool casefree);
// The name without its plug-in type suffix (the same symbol when it has none).
t_symbol *class_stripsuffix(t_symbol *name);
