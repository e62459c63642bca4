// quick-lookup table: the object classes of "obj-qlookup.json" completed in place, their category
// index, and the category query the palettes build their sections from.
#include "storage/qlookup/qlookup.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_json.h"
#include "vek_linklist.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Turns a JSON table of class entries into completed dictionaries, listed by category in two views
// of the same records: a list in name order and a hash table by name. Reading drops the old state,
// builds an empty index, then completes each entry, writing derived keys into it and listing it
// under its categories. Queries read those derived keys back and collect accepted entries in a
// separate hash table of records. Records refer to table entries without owning them, so every
// query result must be freed before the table is reread or freed.
t_class *g_categoryclass = nullptr;
t_dictionary *g_table = nullptr;
t_linklist *g_index = nullptr;
t_hashtab *g_indexbyname = nullptr;

t_symbol *sym(const char *s) {
    return gensym(s);
}

// The names a query reads from every entry of the table, interned once.
struct EntryKeys {
    t_symbol *name = gensym("name"), *flags = gensym("flags"), *digest = gensym("digest"),
             *palette = gensym("palette"), *category = gensym("category"),
             *object = gensym("object"), *unlisted = gensym("Unlisted"), *empty = gensym("");
};

// The static sits inside the function so that the names are interned on first use, not during
// static initialization.
const EntryKeys &keys() {
    static const EntryKeys k;
    return k;
}

t_atom_long entry_flags(t_dictionary *entry) {
    t_atom_long flags = 0;
    dictionary_getlong(entry, keys().flags, &flags);
    return flags;
}

// Entries made for a query are collected before the list goes, since it is what reaches them, and
// freed after it, so no node points at a freed dictionary. Table entries lack the query flag and
// are left alone, but their flags are still read here, so the table must outlive the record.
void *qlookupcategory_free(t_qlookupcategory *x) {
    if (!x->entries) return nullptr;
    std::vector<t_dictionary *> made;
    for (t_atom_long i = 0, n = linklist_getsize(x->entries); i < n; ++i) {
        auto *e = static_cast<t_dictionary *>(linklist_getindex(x->entries, i));
        if (entry_flags(e) & QLOOKUP_FLAG_QUERY) made.push_back(e);
    }
    object_free(x->entries);
    for (t_dictionary *e : made)
        object_free(e);
    return nullptr;
}

// Registers the class on first need and once only, even when several threads ask together. It has
// no constructor: category_new allocates and fills the records.
t_class *category_class() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new("qlookupcategory", nullptr, as_method(qlookupcategory_free),
                               sizeof(t_qlookupcategory), nullptr, 0);
        class_register(sym("nobox"), c);
        g_categoryclass = c;
    });
    return g_categoryclass;
}

t_qlookupcategory *category_new(t_symbol *name) {
    auto *x = static_cast<t_qlookupcategory *>(object_alloc(category_class()));
    if (!x) return nullptr;
    x->name = name;
    // When the list cannot be made, the record is still returned with null entries; category_in
    // checks for that and frees it.
    x->entries = linklist_new();
    if (x->entries) linklist_flags(x->entries, OBJ_FLAG_OBJ);
    return x;
}

t_symbol *entry_name(t_dictionary *entry) {
    t_symbol *name = nullptr;
    dictionary_getsym(entry, keys().name, &name);
    return name ? name : keys().empty;
}

// After every entry of an equal name, so equal names keep the order they came in. The entries
// mostly come in name order: the place is sought from the last node backwards, node by node,
// and an entry that goes last is appended without a walk.
void insert_byname(t_linklist *list, t_dictionary *entry) {
    t_symbol *name = entry_name(entry);
    const t_atom_long n = linklist_getsize(list);
    t_atom_long at = n;
    // Steps back past names greater than the new one and stops at an equal or smaller one. With
    // "adc", "cos", "dac" in the list, "Cos" passes "dac", so at goes from 3 to 2, stops at the
    // equal "cos" and is inserted between the two.
    for (t_linklist_node *node = list->l_tail;
         node &&
         qlookup_namecompare(entry_name(static_cast<t_dictionary *>(node->n_item)), name) > 0;
         node = node->n_prev)
        --at;
    if (at == n)
        linklist_append(list, entry);
    else
        linklist_insertindex(list, entry, at);
}

// The record of the category in the table (made and stored when new); null without memory.
t_qlookupcategory *category_in(t_hashtab *table, t_symbol *name, bool *made) {
    t_object *found = nullptr;
    *made = false;
    if (hashtab_lookup(table, name, &found) == 0 && found)
        return reinterpret_cast<t_qlookupcategory *>(found);
    t_qlookupcategory *c = category_new(name);
    // A record without a list is dropped before it is stored, so code that finds a record in a
    // table can use its entries unchecked.
    if (!c || !c->entries) {
        if (c) object_free(c);
        return nullptr;
    }
    hashtab_store(table, name, &c->ob);
    *made = true;
    return c;
}

// The index's record, inserted in case-insensitive name order when new.
t_qlookupcategory *index_category(t_symbol *name) {
    bool made = false;
    t_qlookupcategory *c = category_in(g_indexbyname, name, &made);
    if (!c || !made) return c;
    // Names differing only in case are separate records, because the hash table goes by symbol,
    // but they stand side by side here. With "Math" and "MIDI" present, "math" passes the equal
    // "Math", stops at "MIDI" and goes in at index 1.
    t_atom_long at = 0, n = linklist_getsize(g_index);
    while (at < n &&
           qlookup_namecompare(
               static_cast<t_qlookupcategory *>(linklist_getindex(g_index, at))->name, name) <= 0)
        ++at;
    linklist_insertindex(g_index, c, at);
    return c;
}

// The categories of an entry: the palette's when it has one, else its own.
void entry_categories(t_dictionary *entry, t_dictionary *palette, t_atom_long *argc,
                      t_atom **argv) {
    *argc = 0;
    *argv = nullptr;
    // A palette without categories gives none; the entry's own are not used instead. The atoms
    // belong to the dictionary and are not to be freed by the caller.
    if (dictionary_getatoms(palette ? palette : entry, keys().category, argc, argv) != 0) *argc = 0;
}

void copy_text(t_dictionary *from, const char *key, t_dictionary *to, const char *as) {
    if (t_symbol *text = qlookup_entrytext(from, sym(key))) dictionary_appendsym(to, sym(as), text);
}

// Walks the categories: family flags, and every category before an "Unlisted" one indexed.
t_atom_long index_categories(t_dictionary *entry, t_symbol *name, t_atom_long argc,
                             const t_atom *argv) {
    t_atom_long flags = 0;
    for (t_atom_long i = 0; i < argc; ++i) {
        t_symbol *c = qlookup_atomtext(argv + i);
        if (!c || !*c->s_name) {
            cpost("%s has an empty category\n", name->s_name);
            continue;
        }
        if (std::strstr(c->s_name, "Xol") || std::strstr(c->s_name, "Audio"))
            flags |= QLOOKUP_FLAG_AUDIO;
        if (std::strstr(c->s_name, "Vantel")) flags |= QLOOKUP_FLAG_VIDEO;
        // Tested after the family flags, so this category's own text still counts for them. For
        // "Math", "Audio", "Unlisted", "Vantel" the first two are indexed and the result is 8: the
        // loop ends before "Vantel" could add 16.
        if (std::strstr(c->s_name, "Unlisted")) break;
        if (t_qlookupcategory *record = index_category(c)) insert_byname(record->entries, entry);
    }
    return flags;
}

void complete_entry(t_symbol *key, t_dictionary *entry) {
    // The name has to be in place before index_categories runs, because insert_byname sorts by it.
    dictionary_appendsym(entry, sym("name"), key);
    t_dictionary *palette = nullptr;
    if (dictionary_getdictionary(entry, sym("palette"), &palette) != 0) palette = nullptr;
    t_atom_long flags = 0;
    if (palette) {
        flags = QLOOKUP_FLAG_PALETTE;
        copy_text(palette, "action", entry, "palette_action");
        // The class name is the caption to fall back on; copy_text writes nothing when the palette
        // has no caption text.
        dictionary_appendsym(entry, sym("palette_caption"), key);
        copy_text(palette, "caption", entry, "palette_caption");
        copy_text(palette, "pic", entry, "pic");
    }
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    entry_categories(entry, palette, &argc, &argv);
    std::vector<t_atom> categories(argv, argv + argc); // the entry's own atoms may move
    flags |= index_categories(entry, key, argc, categories.data());
    // Stored last, when the categories have been walked: a palette entry with categories "Audio"
    // and "Vantel" gets 1 + 8 + 16 = 25.
    dictionary_appendlong(entry, sym("flags"), flags);
}

bool make_index() {
    g_index = linklist_new();
    g_indexbyname = hashtab_new(0);
    if (!g_index || !g_indexbyname) return false;
    linklist_flags(g_index, OBJ_FLAG_OBJ); // the name table owns the records
    return true;
}

// A null table is simply not walked, so a query before a successful read yields no table entries.
// Values that are not dictionaries are skipped, and the key array is released after the walk.
template <class Fn> void each_entry(t_dictionary *table, Fn fn) {
    t_atom_long count = 0;
    t_symbol **keys = nullptr;
    if (!table || dictionary_getkeys_ordered(table, &count, &keys) != 0) return;
    for (t_atom_long i = 0; i < count; ++i) {
        t_dictionary *entry = nullptr;
        if (dictionary_getdictionary(table, keys[i], &entry) == 0 && entry) fn(keys[i], entry);
    }
    dictionary_freekeys(table, count, keys);
}

// The entry's categories other than "" and "Unlisted" into the result.
void query_entry(t_hashtab *result, t_dictionary *entry, t_atom_long flags) {
    t_dictionary *palette = nullptr;
    if (!(flags & QLOOKUP_FLAG_PALETTE) ||
        dictionary_getdictionary(entry, keys().palette, &palette) != 0)
        palette = nullptr;
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    entry_categories(entry, palette, &argc, &argv);
    // Looser than the index: only the exact symbol "Unlisted" is skipped, and the categories after
    // it still count.
    for (t_atom_long i = 0; i < argc; ++i) {
        t_symbol *c = qlookup_atomtext(argv + i);
        if (!c || !*c->s_name || c == keys().unlisted) continue;
        bool made = false;
        if (t_qlookupcategory *record = category_in(result, c, &made))
            insert_byname(record->entries, entry);
    }
}

void query_table(t_hashtab *result, t_qlookup_filter filter, void *data) {
    each_entry(g_table, [&](t_symbol *, t_dictionary *entry) {
        t_atom_long flags = entry_flags(entry);
        if (filter(data, entry_name(entry), qlookup_entrytext(entry, keys().digest), flags,
                   keys().object))
            query_entry(result, entry, flags);
    });
}

t_dictionary *result_entry(t_symbol *name, t_symbol *role) {
    t_dictionary *e = dictionary_new();
    if (!e) return nullptr;
    dictionary_appendsym(e, sym("name"), name);
    // This flag is what makes qlookupcategory_free free the dictionary; without it the entry would
    // leak with the result.
    dictionary_appendlong(e, sym("flags"), QLOOKUP_FLAG_QUERY);
    dictionary_appendsym(e, sym("rolename"), role ? role : sym(""));
    return e;
}

// The results of one query object under its label; nothing when it answers no "execute".
void query_object(t_hashtab *result, t_object *query, t_qlookup_filter filter, void *data) {
    if (!query || !zgetfn(query, sym("execute"))) return;
    t_atom_long count = 0;
    t_symbol **names = nullptr, **roles = nullptr, *label = nullptr;
    // The object hands over both arrays, which are released below even when there is no label or
    // the filter accepts nothing.
    object_method(query, sym("execute"), &count, &names, &roles);
    if (zgetfn(query, sym("getlabel"))) object_method(query, sym("getlabel"), &label);
    t_qlookupcategory *record = nullptr;
    for (t_atom_long i = 0; names && label && i < count; ++i) {
        t_symbol *role = roles ? roles[i] : nullptr;
        if (!names[i] || !filter(data, names[i], nullptr, QLOOKUP_FLAG_QUERY, role)) continue;
        bool made = false;
        // The record is made at the first accepted name, so a label without accepted names adds no
        // empty category. A label equal to a table category shares its record, which is why
        // freeing checks the flag entry by entry.
        if (!record) record = category_in(result, label, &made);
        t_dictionary *e = record ? result_entry(names[i], role) : nullptr;
        if (e) insert_byname(record->entries, e);
    }
    if (names) sysmem_freeptr(names);
    if (roles) sysmem_freeptr(roles);
}

} // namespace

t_symbol *qlookup_atomtext(const t_atom *a) {
    if (a->a_type == ATOM_SYM) return a->a_value.w_sym;
    if (a->a_type != ATOM_OBJ || !a->a_value.w_obj ||
        !object_classname_compare(a->a_value.w_obj, sym("string")))
        return nullptr;
    const char *text = string_getptr(reinterpret_cast<t_string *>(a->a_value.w_obj));
    return text ? gensym(text) : nullptr;
}

t_symbol *qlookup_entrytext(t_dictionary *entry, t_symbol *key) {
    t_atom a;
    return entry && dictionary_getatom(entry, key, &a) == 0 ? qlookup_atomtext(&a) : nullptr;
}

// Null compares as an empty name, and only A to Z are folded; other bytes compare as unsigned
// values. "Cos" against "cos~" matches three letters, then gives 0 - 126 = -126, so the shorter
// name comes first.
int qlookup_namecompare(t_symbol *a, t_symbol *b) {
    const auto *x = reinterpret_cast<const unsigned char *>(a ? a->s_name : "");
    const auto *y = reinterpret_cast<const unsigned char *>(b ? b->s_name : "");
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (; *x && lower(*x) == lower(*y); ++x, ++y) {
    }
    return lower(*x) - lower(*y);
}

t_errcode qlookup_readfile(const char *name, t_pathid folder) {
    // The old table goes before the new file is read, so a failed read leaves no table rather than
    // the previous one.
    qlookup_free();
    t_dictionary *table = nullptr;
    if (!name || dictionary_read(name, folder, &table) != 0 || !table) {
        cpost("no %s in your interfaces folder\n", name ? name : kQlookupFile);
        return VEK_ERR_GENERIC;
    }
    if (!make_index()) {
        // The new table is not yet in g_table, so qlookup_free would miss it; that call clears
        // whichever half of the index was made.
        object_free(table);
        qlookup_free();
        return VEK_ERR_OUT_OF_MEM;
    }
    each_entry(table, complete_entry);
    g_table = table;
    return VEK_ERR_NONE;
}

void qlookup_free() {
    // The order matters: the list only refers to the records, freeing the name table frees them,
    // and each record reads its entries' flags while going, so the entries' table must be last.
    if (g_index) object_free(g_index);
    if (g_indexbyname) object_free(g_indexbyname);
    if (g_table) object_free(g_table);
    g_index = nullptr;
    g_indexbyname = nullptr;
    g_table = nullptr;
}

t_dictionary *qlookup_table() {
    return g_table;
}

t_linklist *qlookup_categories() {
    return g_index;
}

t_qlookupcategory *qlookup_findcategory(t_symbol *category) {
    t_object *found = nullptr;
    if (!g_indexbyname || hashtab_lookup(g_indexbyname, category, &found) != 0) return nullptr;
    return reinterpret_cast<t_qlookupcategory *>(found);
}

// Names are matched by symbol, so case counts here although the lists are sorted without it. An
// unknown category gives a count of 0 and so null.
t_dictionary *qlookup_findentry(t_symbol *category, t_symbol *name) {
    t_qlookupcategory *c = qlookup_findcategory(category);
    for (t_atom_long i = 0, n = c ? linklist_getsize(c->entries) : 0; i < n; ++i) {
        auto *e = static_cast<t_dictionary *>(linklist_getindex(c->entries, i));
        if (entry_name(e) == name) return e;
    }
    return nullptr;
}

t_hashtab *qlookup_query(t_qlookup_filter filter, void *data, t_atom_long flags, t_atom_long count,
                         t_object **objects) {
    t_hashtab *result = hashtab_new(0);
    if (!result || !filter) return result;
    // The table is walked before the query objects, so among equal names in a category its entries
    // come first. Without a filter the result stays empty; it is null only when the hash table
    // could not be made.
    query_table(result, filter, data);
    if (!(flags & QLOOKUP_QUERY_RUNQUERIES)) return result;
    for (t_atom_long i = 0; objects && i < count; ++i)
        query_object(result, objects[i], filter, data);
    return result;
}
