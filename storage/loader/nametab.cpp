// name table: which file defines which class, under which help name; the classes of a loaded
// file become aliases of the class it built.
#include "storage/loader/nametab_internal.h"

#include <atomic>
#include <iterator>

#include "runtime/host/class.h"
#include "runtime/host/oldstyle.h"
#include "runtime/host/narrow.h"
#include "vek_fileformat.h"
#include "vek_hashtab.h"
#include "vek_linklist.h"
#include "vek_oldstyle.h"
#include "vek_strings.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Longest name handed out, without the terminator.
constexpr size_t kNameMax = 511;
// Table entry flags: never freed by the class table; list flag: entries are memory blocks.
constexpr t_atom_long kEntryKeep = 0x2;
constexpr t_atom_long kListOwnsBlocks = 0x4;
// The file types whose suffix a file name loses before the file table is asked.
constexpr t_atom_long kBaseTypes[] = {
    VEK_FOURCC('?', '?', '?', '?'), VEK_FOURCC('i', 'L', 'a', 'F'), VEK_FOURCC('v', 'e', 'k', 'b'),
    VEK_FOURCC('T', 'E', 'X', 'T'), VEK_FOURCC('i', 'L', 'a', 'X')};

// Made together on the first nametab_add; the main thread changes them.
t_hashtab *g_classes = nullptr;
t_hashtab *g_files = nullptr;
std::atomic<t_atom_long> g_lookups{0};

// Returns null both for an unknown class and before the first nametab_add, when there is no table
// yet.
t_nametabentry *entry_find(t_symbol *classname) {
    t_object *value = nullptr;
    if (!g_classes || !classname) return nullptr;
    hashtab_lookup(g_classes, classname, &value);
    return reinterpret_cast<t_nametabentry *>(value);
}

bool tables_make() {
    if (g_classes) return true;
    g_classes = hashtab_new(0);
    g_files = hashtab_new(0);
    return g_classes && g_files;
}

// With make false this is a pure lookup. With make true a missing list is created and stored under
// the file name, so later classes of the same file append to the same list.
t_linklist *file_list(t_symbol *filename, bool make) {
    t_object *value = nullptr;
    if (!g_files) return nullptr;
    hashtab_lookup(g_files, filename, &value);
    if (value || !make) return reinterpret_cast<t_linklist *>(value);
    t_linklist *list = linklist_new();
    if (!list) return nullptr;
    // The list frees its entries, while the class table stores the same pointers under kEntryKeep.
    // Each entry therefore has one owner; without that split it could be freed twice.
    linklist_flags(list, kListOwnsBlocks);
    hashtab_store(g_files, filename, reinterpret_cast<t_object *>(list));
    return list;
}

} // namespace

// Puts one entry in both tables: at the end of its file's list and under its class name. The two
// allocations are checked together before anything is linked, so a failure records no entry.
void nametab_add(t_symbol *classname, t_symbol *filename, t_symbol *helpname) {
    if (!classname || !filename || !tables_make()) return;
    t_linklist *list = file_list(filename, true);
    auto *e = static_cast<t_nametabentry *>(sysmem_newptr(sizeof(t_nametabentry)));
    if (!list || !e) {
        sysmem_freeptr(e);
        return;
    }
    // Both a null and an empty help name fall back to the file name, so helpname is never null in
    // a stored entry and nametab_lookupfilename can read it unchecked.
    bool nohelp = !helpname || !helpname->s_name[0];
    *e = t_nametabentry{classname, filename, nohelp ? filename : helpname};
    linklist_append(list, e);
    hashtab_storeflags(g_classes, classname, reinterpret_cast<t_object *>(e), kEntryKeep);
}

// Writes the file name and returns 1 for a recorded class; otherwise it writes the class name
// itself and returns 0, so buf holds a usable name either way. The caller's buffer must have room
// for 512 characters, terminator included. Hits and misses both count as lookups.
short nametab_filename(char *buf, t_symbol *classname) {
    if (!buf || !classname) return 0;
    ++g_lookups;
    if (t_nametabentry *e = entry_find(classname)) {
        if (e->filename) strncpy_zero(buf, e->filename->s_name, kNameMax + 1);
        return 1;
    }
    strncpy_zero(buf, classname->s_name, kNameMax + 1);
    return 0;
}

// Despite its name this hands out the help name, and it does not add to the lookup counter. A null
// class is treated as unknown and empties buf.
short nametab_lookupfilename(t_symbol *classname, char *buf) {
    if (!buf) return 0;
    t_nametabentry *e = entry_find(classname);
    if (!e) {
        buf[0] = 0;
        return 0;
    }
    strncpy_zero(buf, e->helpname->s_name, kNameMax + 1);
    return 1;
}

// Strips the suffix from a local copy, so the caller's file name stays unchanged. With a type
// suffix of ".so", "foo.so" is looked up as "foo". The base symbol is stored even when no list
// exists, which nametab_resolvename relies on.
t_linklist *nametab_lookupbasename(char *filename, t_symbol **base) {
    if (!filename) return nullptr;
    char stripped[kNameMax + 1];
    strncpy_zero(stripped, filename, sizeof stripped);
    fileformat_stripsuffix_ex(narrow_clamped<short>(std::size(kBaseTypes)), stripped,
                              const_cast<t_atom_long *>(kBaseTypes), 0);
    t_symbol *name = gensym(stripped);
    if (base) *base = name;
    return file_list(name, false);
}

// Takes the oldest entry of the file's list: if "a" and then "b" were added for one file, the
// result is "a". A null file name yields a null class and 0.
short nametab_resolvename(char *filename, t_symbol **classname) {
    t_symbol *base = nullptr;
    t_linklist *list = nametab_lookupbasename(filename, &base);
    auto *first = list ? static_cast<t_nametabentry *>(linklist_getindex(list, 0)) : nullptr;
    if (classname) *classname = first ? first->classname : base;
    return first ? 1 : 0;
}

// The check comes first so that a class already registered under this name is not hidden by an
// alias. It must run while a class is being defined, because alias takes only the new name.
void nametab_aliasentry(t_nametabentry *entry) {
    if (!entry || class_findregistered(gensym("box"), entry->classname, true)) return;
    alias(entry->classname->s_name);
}

// Expects the name as it was recorded: unlike nametab_lookupbasename, it strips no suffix before
// asking the file table.
void nametab_aliasfile(t_symbol *filename) {
    t_linklist *list = filename ? file_list(filename, false) : nullptr;
    t_atom_long count = list ? linklist_getsize(list) : 0;
    for (t_atom_long i = 0; i < count; ++i)
        nametab_aliasentry(static_cast<t_nametabentry *>(linklist_getindex(list, i)));
}

t_atom_long nametab_lookupcount() {
    return g_lookups.load();
}
