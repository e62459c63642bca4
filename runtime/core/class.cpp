// classes: building classes with method tables and extra tables, registering them in
// namespaces and finding them by name (loading the file that defines them when needed).
#include "vek_class.h"
#include "runtime/host/servicehooks.h"
#include "vek_attr.h"
#include "vek_atom.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/core/attr_internal.h"
#include "runtime/core/class_internal.h"
#include "runtime/core/method_object_internal.h"
#include "runtime/core/narrow_internal.h"
#include "runtime/core/object_internal.h"
#include "runtime/core/oldstyle_internal.h"
#include "runtime/core/post_internal.h"
#include "runtime/core/text_internal.h"
#include "vek_dictionary.h"
#include "vek_fileformat.h"
#include "vek_hashtab.h"
#include "vek_loading.h"
#include "vek_method_object.h"
#include "vek_object.h"
#include "vek_obex.h"
#include "vek_path.h"
#include "vek_post.h"
#include "vek_strings.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Longest class or file name handled when stripping suffixes, without the terminator.
constexpr size_t kNameMax = 511;
// Entry flags: the value is never freed by its table.
constexpr t_atom_long kEntryKeep = 2;
// The class flag of class_notifyself, a bit no flag of the interface uses.
constexpr t_atom_long kClassNotifiesSelf = 0x40000000;
// Entry flags: the value is a memory block freed with sysmem_freeptr.
constexpr t_atom_long kEntryMemory = 4;
// Result of a method that failed, as a pointer-sized -1.
void *const kFailed = reinterpret_cast<void *>(static_cast<t_ptr_int>(VEK_ERR_GENERIC));
// A table starts with room for this many entries and doubles when full.
constexpr t_atom_long kTableMinCapacity = 8;

// Packs four characters with the first in the highest byte: "TEXT" gives 0x54455854. The reference
// to five chars admits only four-letter literals, and the unsigned casts keep a high character
// from spreading its sign.
constexpr t_atom_long fourcc(const char (&s)[5]) {
    return static_cast<t_atom_long>(static_cast<uint32_t>(static_cast<unsigned char>(s[0])) << 24 |
                                    static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 16 |
                                    static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 8 |
                                    static_cast<uint32_t>(static_cast<unsigned char>(s[3])));
}

// The one type class_loadexternal goes on to load, and the suffix class_stripsuffix takes off.
constexpr t_atom_long kTypePlugin = fourcc("iLaF");
// The file types a class's file may have, in the order they are searched.
constexpr t_atom_long kLoadTypes[] = {kTypePlugin,    fourcc("JSON"), fourcc("vekb"),
                                      fourcc("TEXT"), fourcc("ZifX"), fourcc("mPrj"),
                                      fourcc("mZip")};

// Interned once, so the code below can compare symbols by address.
struct Syms {
    t_symbol *classname = gensym("classname");
    t_symbol *box = gensym("box");
    t_symbol *nobox = gensym("nobox");
    t_symbol *name_space = gensym("namespace");
    t_symbol *filevolume = gensym("filevolume");
    t_symbol *methods = gensym("methods");
    t_symbol *sticky_attr = gensym("sticky_attr");
    t_symbol *sticky_method = gensym("sticky_method");
    t_symbol *typedwrapper = gensym("typedwrapper");
    t_symbol *adornments = gensym("adornments");
    t_symbol *all = gensym("all");
    t_symbol *getmethod = gensym("getmethod");
    t_symbol *usercanget = gensym("usercanget");
    t_symbol *get = gensym("get");
    t_symbol *set = gensym("set");
    t_symbol *getvalueof = gensym("getvalueof");
    t_symbol *setvalueof = gensym("setvalueof");
    t_symbol *parameter_enable = gensym("parameter_enable");
    t_symbol *sendbox = gensym("sendbox");
    t_symbol *dumpout = gensym("dumpout");
    t_symbol *box_key = gensym("#B");
    t_symbol *patcher = gensym("patcher");
    t_symbol *p = gensym("p");
    t_symbol *creator = gensym("#N");
    t_symbol *object_clone = gensym("object_clone");
    t_symbol *readonly = gensym("readonly");
    t_symbol *default_ = gensym("default");
    t_symbol *defaultname = gensym("defaultname");
    t_symbol *empty = gensym("");
    t_symbol *overridden = gensym("overridden");
};

// Built on first use and not at program start, so gensym is not called during static
// initialization on its account.
const Syms &syms() {
    static const Syms s;
    return s;
}

// Maps a namespace symbol to that namespace's table of classes. Null until class_namespaces_init;
// the lookups below test for that.
std::atomic<t_hashtab *> g_namespaces{nullptr};
// Makes the duplicate check and the store in register_name one step; without it two threads could
// both find a name free.
std::mutex g_registerlock;

// Tables replaced by a larger one stay readable: objects made earlier still find their class
// through them, and other threads may be scanning them. Never destroyed, like every runtime
// singleton: threads still running at exit may read them.
std::mutex g_retiredlock;
std::vector<t_messlist *> &g_retired = *new std::vector<t_messlist *>;

void table_retire(t_messlist *table) {
    std::lock_guard<std::mutex> guard(g_retiredlock);
    g_retired.push_back(table);
}

// The flag sits in the header entry's type bytes, beside the class tag. The dispatch stamp moves
// after the flag is set, so whoever notices the new stamp can also see the flag.
void table_setindirect(t_messlist *table) {
    __atomic_store_n(&table[0].m_type[kHeaderIndirect], char{1}, __ATOMIC_RELEASE);
    class_dispatchchanged();
}

// Marks the class's table when its lookups go by method objects (class_lookup's test).
void table_noteindirect(t_class *c) {
    // c_methods is set at registration, so a class still being built is not marked here, however
    // many entries it has.
    if (c->c_methods && c->c_messcount > kScanEntriesMax) table_setindirect(c->c_messlist);
}

// Entry 0 is no method: its selector field holds the class and the first bytes of m_type the tag,
// which class_tag reads back. Selectors must therefore not be looked for in it.
void table_setheader(t_messlist *table, t_class *c, uint32_t tag) {
    table[0].m_sym = reinterpret_cast<t_symbol *>(c);
    table[0].m_fun = nullptr;
    std::memset(table[0].m_type, 0, sizeof table[0].m_type);
    std::memcpy(table[0].m_type, &tag, sizeof tag);
}

// Writes e into slot i, the selector last, so that a concurrent scan sees a whole entry; an entry
// replaced moves the dispatch stamp on.
void table_write(t_messlist *table, t_atom_long i, const t_messlist &e) {
    const bool replaced = table[i].m_sym != nullptr;
    table[i].m_fun = e.m_fun;
    std::memcpy(table[i].m_type, e.m_type, sizeof e.m_type);
    __atomic_store_n(&table[i].m_sym, e.m_sym, __ATOMIC_RELEASE);
    if (replaced) class_dispatchchanged();
}

// c_messcount includes the header and the empty entry at the end, so a new entry goes to count - 1
// and the new end to count. A fresh class has 3: header, "classname", end. The first append writes
// the end at 3 and the entry at 2, and the count becomes 4.
t_errcode table_append(t_class *c, const t_messlist &e) {
    t_atom_long count = c->c_messcount;
    t_messlist *table = c->c_messlist;
    // The capacity is taken from the block's size and not stored; a class starts with room for
    // exactly three entries.
    auto capacity = static_cast<t_atom_long>(sysmem_ptrsize(table) / sizeof(t_messlist));
    if (count + 1 > capacity) {
        // From 3 the table grows to 8, as twice 3 is below the minimum; a full table of 8 grows to
        // 16.
        t_atom_long grown = count * 2 > kTableMinCapacity ? count * 2 : kTableMinCapacity;
        auto *bigger = static_cast<t_messlist *>(sysmem_newptrclear(grown * sizeof(t_messlist)));
        if (!bigger) return VEK_ERR_OUT_OF_MEM;
        std::memcpy(bigger, table, count * sizeof(t_messlist));
        bigger[count] = t_messlist{};
        table_write(bigger, count - 1, e);
        // The bigger table is complete before the class points to it, so a reader sees either the
        // old table or the whole new one.
        c->c_messlist = bigger;
        // Marked after the switch, so that whoever goes from the old table's header to the class
        // finds the bigger table there.
        table_setindirect(table);
        table_retire(table);
    } else {
        // The new end is written before the old one is overwritten; in the other order a
        // concurrent scan could run past the last entry.
        table[count] = t_messlist{};
        table_write(table, count - 1, e);
    }
    c->c_messcount = count + 1;
    table_noteindirect(c);
    return VEK_ERR_NONE;
}

// Null when the class has no extras or nothing is stored under key; the callers that only read
// take null as an empty table.
t_hashtab *extra_table(t_class *c, t_symbol *key) {
    return static_cast<t_hashtab *>(class_extra_lookup(c, key));
}

// The table stored in the class's extras under kind, made when missing; null on failure.
t_hashtab *extra_table_enforce(t_class *c, t_symbol *kind) {
    t_hashtab *table = extra_table(c, kind);
    if (table) return table;
    table = hashtab_new(0);
    if (!table) return nullptr;
    // A table the extras did not accept would have no owner, so it is freed and the caller sees
    // null.
    if (class_extra_store(c, kind, reinterpret_cast<t_object *>(table)) != VEK_ERR_NONE) {
        object_free(table);
        return nullptr;
    }
    return table;
}

// Calls fn for every value of a table; the keys are taken first, so fn may change the table.
template <typename F> void table_forall(t_hashtab *table, F fn) {
    t_atom_long count = 0;
    t_symbol **keys = nullptr;
    // A null table simply calls nothing, which lets callers pass the result of extra_table
    // unchecked.
    if (!table || hashtab_getkeys(table, &count, &keys) != VEK_ERR_NONE) return;
    for (t_atom_long i = 0; i < count; ++i) {
        t_object *value = nullptr;
        // Looked up anew for each key, since an earlier call of fn may have removed the entry.
        if (hashtab_lookup(table, keys[i], &value) == VEK_ERR_NONE && value) fn(keys[i], value);
    }
    sysmem_freeptr(keys);
}

// The attribute-attribute under which an attribute's default is kept, or null.
t_symbol *attr_defaultkind(t_object *attr) {
    // "default" wins when an attribute has both.
    if (object_attr_get(attr, syms().default_)) return syms().default_;
    if (object_attr_get(attr, syms().defaultname)) return syms().defaultname;
    return nullptr;
}

// Puts the attribute's default into the class's prototype dictionary. Attributes without a default
// are skipped, and one kept under "defaultname" also gets its class registered with the defaults.
void prototype_add(t_class *c, t_object *attr) {
    t_symbol *kind = attr_defaultkind(attr);
    if (!kind) return;
    prototype_hooks().dictionary_appendattribute(prototype_hooks().dictionary_prototypefromclass(c),
                                                 attr_name(attr), kind, attr);
    if (kind == syms().defaultname) defaults_hooks().defaults_registerclassattr(c);
}

// "sendbox": the rest of the message goes to the object's box as a message of its own.
void *class_sendbox(t_object *x, t_symbol *, t_atom_long ac, t_atom *av) {
    // The first atom names the message and the rest are its arguments: "foo 1 2" reaches the box
    // as foo with two atoms. An empty list, a number in front or an empty symbol is ignored.
    if (ac < 1 || av[0].a_type != ATOM_SYM || av[0].a_value.w_sym == syms().empty) return nullptr;
    t_object *box = nullptr;
    object_obex_lookup(x, syms().box_key, &box);
    // typedmess is given the count as a short, so 32768 arguments or more are reported as an error
    // and not wrapped to another number.
    std::optional<short> count = narrow_checked<short>(ac - 1);
    if (!count)
        object_error(x, "message too long (\"%s\")", av[0].a_value.w_sym->s_name);
    else if (box)
        typedmess(box, av[0].a_value.w_sym, *count, av + 1);
    return nullptr;
}

// The "get" + attribute name methods of class_dumpout_wrap: the value goes to "dumpout"; -1
// for another selector or a value that cannot be read.
void *class_attr_dumpout(t_object *x, t_symbol *s, t_atom_long, t_atom *) {
    const char *text = s ? s->s_name : "";
    // The length test refuses the bare selector "get", which would leave an empty attribute name;
    // "getcolor" leads to "color".
    if (std::strlen(text) <= 3 || std::strncmp(text, "get", 3) != 0) return kFailed;
    t_symbol *name = gensym(text + 3);
    t_object *attr = class_attr_get(object_class(x), name);
    method getter =
        attr ? method_fromresult(object_method(attr, syms().getmethod, syms().get)) : nullptr;
    // class_method answers method_false where the class has no "dumpout", so the class need not be
    // asked first.
    method dump = class_method(object_class(x), syms().dumpout);
    if (!getter) return kFailed;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // Any result but null counts as failure, and nothing is then sent to "dumpout".
    if (getter(x, attr, &ac, &av) != nullptr) return kFailed;
    dump(x, name, ac, av);
    // The getter started from a null array, so what it allocated is released here after "dumpout"
    // has used it.
    sysmem_freeptr(av);
    return nullptr;
}

// class_method reports a missing method as method_false, so a test for null would not find it.
bool has_method(t_class *c, t_symbol *s) {
    return class_method(c, s) != as_method(method_false);
}

// Sets up parameter support for classes that can both give and take their value. A class that
// already has a "parameter_enable" attribute is left alone, flag included.
void register_prepare_parameters(t_class *c) {
    if (!has_method(c, syms().getvalueof) || !has_method(c, syms().setvalueof)) return;
    if (class_attr_get(c, syms().parameter_enable)) return;
    parameter_hooks().class_parameter_init(c);
    c->c_flags |= CLASS_FLAG_PARAMETER;
}

// Ends the building phase: defaults go into the prototype, the attribute, extra and method-object
// tables become read-only, and lookups may use the method objects from here on.
void register_freeze_tables(t_class *c) {
    if (c->c_attributes) {
        table_forall(c->c_attributes, [c](t_symbol *, t_object *attr) { prototype_add(c, attr); });
        hashtab_readonly(c->c_attributes, 1);
    }
    if (!c->c_extra) return;
    hashtab_readonly(c->c_extra, 1);
    t_hashtab *methods = extra_table(c, syms().methods);
    if (!methods) return;
    hashtab_readonly(methods, 1);
    // Until now the method objects could be reached through the extras alone. Setting c_methods
    // enables class_lookup_registered, and the table is then marked if it is long enough.
    c->c_methods = methods;
    table_noteindirect(c);
}

// Records in the extras where the class was registered. A class registered a second time is
// reported, and the newer namespace replaces the older.
void register_note_namespace(t_class *c, t_symbol *ns) {
    auto *old = static_cast<t_symbol *>(class_extra_lookup(c, syms().name_space));
    if (old) {
        post("warning duplicate class registration for %s (was %s, registering %s)",
             c->c_sym->s_name, old->s_name, ns->s_name);
        hashtab_chuckkey(c->c_extra, syms().name_space);
    }
    // The value is a symbol and not an object the table owns, hence the flag that keeps the table
    // from freeing it.
    class_extra_storeflags(c, syms().name_space, reinterpret_cast<t_object *>(ns), kEntryKeep);
}

// Enters the class under its name. A name already taken in that namespace is refused, and the
// class registered first stays.
t_errcode register_name(t_symbol *ns, t_class *c) {
    if (runtime_debugging()) post("registering class %s in %s", c->c_sym->s_name, ns->s_name);
    {
        std::lock_guard<std::mutex> guard(g_registerlock);
        t_hashtab *table = class_namespace_table(ns, true);
        if (!table) return VEK_ERR_GENERIC;
        t_object *found = nullptr;
        if (hashtab_lookup(table, c->c_sym, &found) == VEK_ERR_NONE && found)
            return VEK_ERR_DUPLICATE;
        // The namespace table refers to the class without owning it.
        hashtab_storeflags(table, c->c_sym, reinterpret_cast<t_object *>(c), kEntryKeep);
    }
    // An alias shares the extras of its original, so noting a namespace there would overwrite the
    // original's.
    if (c->c_flags & CLASS_FLAG_ALIAS) return VEK_ERR_NONE;
    register_note_namespace(c, ns);
    return VEK_ERR_NONE;
}

// A copy of the record flagged as an alias or copy; it shares the original's tables.
t_class *class_copyrecord(const t_class *c, t_symbol *name) {
    auto *copy = static_cast<t_class *>(sysmem_newptr(sizeof(t_class)));
    if (!copy) return nullptr;
    *copy = *c;
    copy->c_sym = name;
    // The flag makes class_free leave the shared tables alone; without it, freeing the copy would
    // destroy the original's methods and attributes.
    copy->c_flags |= CLASS_FLAG_ALIAS;
    return copy;
}

// Compares names first and looks up only the match: a miss scans every class name.
// Each namespace's classes by lower-cased name (the first in key order among names equal
// without case), made again when the table has grown: namespace tables only grow, and refuse a
// second class of a name.
struct CasefreeIndex {
    // No table has the size -1, so a new index is filled on its first use.
    t_atom_long size = -1;
    std::unordered_map<std::string, t_class *> classes;
};
std::mutex g_casefreelock;
std::unordered_map<t_hashtab *, CasefreeIndex> g_casefree; // under g_casefreelock

// Lowers byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative values, which plain char gives for bytes above 127.
std::string lowered_name(const char *name) {
    std::string lower(name);
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

void casefree_index(t_hashtab *table, CasefreeIndex &index, t_atom_long size) {
    index.classes.clear();
    index.size = size;
    t_atom_long count = 0;
    t_symbol **keys = nullptr;
    if (hashtab_getkeys(table, &count, &keys) != VEK_ERR_NONE) return;
    for (t_atom_long i = 0; i < count; ++i) {
        t_object *found = nullptr;
        hashtab_lookup(table, keys[i], &found);
        // emplace leaves an existing key alone, so with "Foo" before "foo" in the key order the
        // index keeps "Foo".
        index.classes.emplace(lowered_name(keys[i]->s_name), reinterpret_cast<t_class *>(found));
    }
    sysmem_freeptr(keys);
}

// Finds a class regardless of case. The lock covers both the rebuild and the search, so no thread
// reads an index while another refills it.
t_class *lookup_casefree(t_hashtab *table, const char *name) {
    std::lock_guard<std::mutex> guard(g_casefreelock);
    CasefreeIndex &index = g_casefree[table];
    t_atom_long size = hashtab_getsize(table);
    // The table's size tells whether anything was added; equal sizes mean the same classes.
    if (index.size != size) casefree_index(table, index, size);
    auto found = index.classes.find(lowered_name(name));
    return found == index.classes.end() ? nullptr : found->second;
}

// Classes found by their exact name, per thread. A namespace's table only grows and refuses a
// second class of a name, so a class once found under a name stays the one found.
struct FoundClass {
    t_symbol *ns = nullptr;
    t_symbol *name = nullptr;
    t_class *c = nullptr;
};
constexpr size_t kFoundClasses = 64;
thread_local std::array<FoundClass, kFoundClasses> t_found;

// Drops the low four address bits, which differ little between allocated symbols, and takes the
// rest modulo 64: 0x1230 becomes 0x123 = 291 and so slot 35. Two names with the same slot simply
// push each other out.
FoundClass &found_slot(t_symbol *name) {
    return t_found[(reinterpret_cast<uintptr_t>(name) >> 4) % kFoundClasses];
}

// Tries the thread's cache, the exact name, the name without its suffix and, if asked, the name
// without case. Only an exact find is cached: the other two could later be superseded by a class
// registered under the exact name.
t_class *lookup_in(t_symbol *ns, t_symbol *name, bool casefree) {
    // Done before the cache is consulted, so that null and "nobox" share one cache entry.
    if (!ns) ns = syms().nobox;
    FoundClass &slot = found_slot(name);
    // The namespace must match too, since the same name can stand for different classes in two
    // namespaces.
    if (slot.name == name && slot.ns == ns) return slot.c;
    t_hashtab *table = class_namespace_table(ns, false);
    if (!table) return nullptr;
    t_object *found = nullptr;
    if (hashtab_lookup(table, name, &found) == VEK_ERR_NONE && found) {
        slot = {ns, name, reinterpret_cast<t_class *>(found)};
        return slot.c;
    }
    t_symbol *stripped = class_stripsuffix(name);
    // class_stripsuffix returns the same symbol when it removed nothing, which saves a second
    // lookup of the same key.
    if (stripped != name && hashtab_lookup(table, stripped, &found) == VEK_ERR_NONE && found)
        return reinterpret_cast<t_class *>(found);
    return casefree ? lookup_casefree(table, name->s_name) : nullptr;
}

// True for names that are never loaded from a file in the box namespace.
bool never_loaded(t_symbol *name) {
    if (name == syms().patcher || name == syms().p) return true;
    t_object *creator = syms().creator->s_thing;
    // A name that the object bound to "#N" understands as a message is not looked for as a file.
    // Without such an object only the two names above are held back.
    return creator && class_lookup(class_of(creator), name) != nullptr;
}

// Turns the class name into a file name, searches for it and has the loader open it. Returns an
// error code, not a class, so the caller must look the class up afterwards.
t_atom_long class_loadexternal(t_symbol *name) {
    char filename[kNameMax + 1] = "";
    classloading_hooks().nametab_filename(filename, name);
    t_pathid path = 0;
    t_fourcc type = 0;
    auto types = const_cast<t_fourcc *>(kLoadTypes);
    // The search covers all the listed types, but only a plug-in is loaded: if the file found is
    // of another type, the result is the same error as for no file.
    if (searchpath_hooks().locatefile_extended(filename, &path, &type, types,
                                               std::size(kLoadTypes)) != 0 ||
        type != kTypePlugin)
        return VEK_ERR_GENERIC;
    t_symbol *classname = nullptr;
    classloading_hooks().nametab_resolvename(filename, &classname);
    return classloading_hooks().loader_loadexternal(filename, path, classname);
}

// Looks among the registered classes first and tries to load a file only after a miss. The second
// lookup is what returns a loaded class, as loading reports nothing more than success.
t_class *findbyname(t_symbol *ns, t_symbol *name, bool casefree) {
    if (!name) return nullptr;
    if (t_class *c = lookup_in(ns, name, casefree)) return c;
    // For the question of loading, a null namespace is treated like "box"; in other namespaces the
    // names held back by never_loaded may be loaded.
    if ((!ns || ns == syms().box) && never_loaded(name)) return nullptr;
    if (class_loadexternal(name) != VEK_ERR_NONE) return nullptr;
    return lookup_in(ns, name, casefree);
}

} // namespace

// Clears the type list and copies at most as many types as m_type holds. The zeros left over mark
// the end, so a list that fills the array has no end mark.
void entry_settypes(t_messlist *e, const int *types, int count) {
    std::memset(e->m_type, 0, sizeof e->m_type);
    int n = std::clamp(count, 0, static_cast<int>(sizeof e->m_type));
    for (int i = 0; i < n; ++i)
        e->m_type[i] = static_cast<char>(types[i]);
}

// Collects types up to the closing 0 or until max are read: first, then a second type, then 0
// gives 2. The inner test stops before va_arg once the array is full, so no argument is fetched
// for nothing.
int read_types(int *types, int max, int first, va_list ap) {
    int n = 0;
    for (int t = first; t != 0 && n < max; t = n < max ? va_arg(ap, int) : 0)
        types[n++] = t;
    return n;
}

// The name without its plug-in type suffix.
t_symbol *class_stripsuffix(t_symbol *name) {
    char stripped[kNameMax + 1];
    strncpy_zero(stripped, name->s_name, sizeof stripped);
    t_fourcc type = kTypePlugin;
    searchpath_hooks().fileformat_stripsuffix_ex(1, stripped, &type, 0);
    // Returns the given symbol itself when nothing changed, so callers can tell by comparing
    // addresses.
    return std::strcmp(stripped, name->s_name) == 0 ? name : gensym(stripped);
}

method class_sendbox_method() {
    return as_method(class_sendbox);
}

// Like class_findbyname but confined to classes already registered: it does not load a file.
t_class *class_findregistered(t_symbol *name_space, t_symbol *classname, bool casefree) {
    return classname ? lookup_in(name_space, classname, casefree) : nullptr;
}

// Has to run before the first class_register, which fails without the table. Calling it again
// changes nothing.
t_errcode class_namespaces_init() {
    if (g_namespaces.load()) return VEK_ERR_NONE;
    t_hashtab *table = hashtab_new(0);
    if (!table) return VEK_ERR_GENERIC;
    g_namespaces.store(table);
    return VEK_ERR_NONE;
}

// Lookups pass make as false, so asking for an unknown namespace does not create it. register_name
// passes true while it holds g_registerlock.
t_hashtab *class_namespace_table(t_symbol *name_space, bool make) {
    t_hashtab *spaces = g_namespaces.load();
    if (!spaces) return nullptr;
    if (!name_space) name_space = syms().nobox;
    t_object *table = nullptr;
    if (hashtab_lookup(spaces, name_space, &table) == VEK_ERR_NONE && table)
        return reinterpret_cast<t_hashtab *>(table);
    if (!make) return nullptr;
    t_hashtab *made = hashtab_new(0);
    if (made) hashtab_store(spaces, name_space, reinterpret_cast<t_object *>(made));
    return made;
}

// Needs c_methods to be set. A method object is preferred; the table is the fallback for entries
// that have none, such as those added before method objects could be made.
t_messlist *class_lookup_registered(const t_class *c, const t_symbol *s) {
    t_object *mo = nullptr;
    if (hashtab_lookup(c->c_methods, const_cast<t_symbol *>(s), &mo) == VEK_ERR_NONE && mo)
        return method_object_getmesslist(mo);
    return class_table_find(c->c_messlist, s);
}

// The tag was copied into char bytes by table_setheader, so it is copied out the same way. A class
// without a table gives 0.
uint32_t class_tag(const t_class *c) {
    uint32_t tag = 0;
    if (c && c->c_messlist) std::memcpy(&tag, c->c_messlist[0].m_type, sizeof tag);
    return tag;
}

t_class *class_findbyname_casefree(t_symbol *name_space, t_symbol *classname) {
    return findbyname(name_space, classname, true);
}

// Builds the record, the constructor entry and a first method table, but registers nothing:
// methods and attributes are added next, and class_register comes last.
t_class *class_new(const char *name, method mnew, method mfree, t_atom_long size, method mmenu,
                   short type, ...) {
    if (!name) return nullptr;
    std::optional<short> instance = narrow_checked<short>(size);
    // c_size is a short, so a size above 32767 is refused here; wrapped, it would make
    // object_alloc reserve the wrong amount.
    if (!instance) {
        error("class_new: %s: instance size %ld is out of range", name, static_cast<long>(size));
        return nullptr;
    }
    auto *c = static_cast<t_class *>(sysmem_newptrclear(sizeof(t_class)));
    auto *ctor = static_cast<t_messlist *>(sysmem_newptrclear(sizeof(t_messlist)));
    // Room for the header, the "classname" method and the empty end entry, already zeroed by the
    // allocation.
    auto *table = static_cast<t_messlist *>(sysmem_newptrclear(3 * sizeof(t_messlist)));
    if (!c || !ctor || !table) {
        // With the record and the constructor entry present, the table must be what failed, so the
        // message appears for that case alone.
        if (c && ctor) post("class_new: could not allocate messlist handle");
        sysmem_freeptr(table);
        sysmem_freeptr(ctor);
        sysmem_freeptr(c);
        return nullptr;
    }
    c->c_sym = gensym(name);
    c->c_freefun = mfree;
    c->c_size = *instance;
    c->c_filename = c->c_sym;
    c->c_menufun = mmenu;
    int types[kConstructorTypesMax];
    va_list ap;
    va_start(ap, type);
    // The first type is a named parameter here, so it is passed on separately and ap supplies the
    // rest up to 0.
    int n = read_types(types, kConstructorTypesMax, type, ap);
    va_end(ap);
    *ctor = t_messlist{c->c_sym, mnew, {}};
    entry_settypes(ctor, types, n);
    c->c_newmess = ctor;
    table_setheader(table, c, VEK_CLASS_TAG_OBEX);
    const int classname_type = ATOM_CCALL;
    // Gives each new class an answer to "classname" before its author adds methods.
    table[1] = t_messlist{syms().classname, as_method(object_classname), {}};
    entry_settypes(&table[1], &classname_type, 1);
    c->c_messlist = table;
    c->c_messcount = 3;
    return c;
}

// The caller has started ap right behind name, so even the first type is taken from it, unlike in
// class_new. ap is used up afterwards and remains the caller's to end.
t_messlist class_makeentry(method m, const char *name, va_list ap) {
    int types[kMethodTypesMax];
    int first = va_arg(ap, int);
    int n = read_types(types, kMethodTypesMax, first, ap);
    t_messlist entry{gensym(name), m, {}};
    entry_settypes(&entry, types, n);
    return entry;
}

// Searches the extras, so it works while the class is still being built; class_getmethod_object
// goes by c_methods and finds nothing before registration.
t_object *class_methodobject_find(t_class *c, t_symbol *s) {
    t_hashtab *methods = c && s ? extra_table(c, syms().methods) : nullptr;
    t_object *mo = nullptr;
    if (methods) hashtab_lookup(methods, s, &mo);
    return mo;
}

std::atomic<uintptr_t> class_dispatchstampword{0};

// Adds above the low kDispatchStampShift bits, so whatever the word holds in those bits is kept
// while the stamp counts on.
void class_dispatchchanged() {
    class_dispatchstampword.fetch_add(uintptr_t{1} << kDispatchStampShift,
                                      std::memory_order_acq_rel);
}

// Enters a method twice: in the flat table, unless the class is flagged for method objects only,
// and as a method object in the extras. An existing method of the same selector is replaced in
// both.
t_errcode class_addentry(t_class *c, const t_messlist &entry) {
    if (!c || !c->c_messlist) return VEK_ERR_INVALID_PTR;
    // Fetched first because class_sticky at the end stores the new method object under the same
    // key.
    t_object *existing = class_methodobject_find(c, entry.m_sym);
    // A selector the table already holds is replaced in place even without a method object
    // (methods added before the method-object class existed): an appended twin would never
    // answer.
    if (!(c->c_flags & CLASS_FLAG_METHODOBJECTONLY)) {
        if (t_messlist *slot = class_table_find(c->c_messlist, entry.m_sym))
            table_write(c->c_messlist, static_cast<t_atom_long>(slot - c->c_messlist), entry);
        else if (table_append(c, entry) != VEK_ERR_NONE)
            return VEK_ERR_NONE;
    }
    auto *mo = method_object_new_messlist(const_cast<t_messlist *>(&entry));
    // Counts as success: in a class that uses its table, the entry written there answers without a
    // method object.
    if (!mo) return VEK_ERR_NONE;
    object_attrhash_apply(mo, extra_table(c, syms().sticky_method));
    // In a class with a superclass, a selector that already had a method object is an override:
    // the new object takes over the old one's attributes and is marked "overridden" with 1.
    if (existing && c->c_superclass) {
        method_object_copyattrs(mo, existing);
        t_atom one;
        atom_setlong(&one, 1);
        method_object_mark(mo, syms().overridden, &one);
    }
    // If the table did not take the method object nobody else owns it, so it is freed here.
    if (class_sticky(c, syms().methods, entry.m_sym, mo) != VEK_ERR_NONE) object_free(mo);
    return VEK_ERR_NONE;
}

// The types follow name and must end with 0, or read_types would go on reading arguments that were
// not passed.
t_errcode class_addmethod(t_class *c, method m, const char *name, ...) {
    if (!c || !name || !c->c_messlist) return VEK_ERR_INVALID_PTR;
    va_list ap;
    va_start(ap, name);
    t_messlist entry = class_makeentry(m, name, ap);
    va_end(ap);
    return class_addentry(c, entry);
}

namespace {

// The order in which each class's attributes were added: the attribute table is a hash table,
// whose order changes between runs.
std::mutex g_attrorderlock;
std::unordered_map<const t_class *, std::vector<t_symbol *>> &attr_orders() {
    // Allocated once and not destroyed, so it remains usable for threads still running at exit.
    static auto *orders = new std::unordered_map<const t_class *, std::vector<t_symbol *>>;
    return *orders;
}

void attr_order_note(const t_class *c, t_symbol *name) {
    std::lock_guard<std::mutex> guard(g_attrorderlock);
    std::vector<t_symbol *> &names = attr_orders()[c];
    // A name added again keeps its first place, so replacing an attribute does not move it in the
    // order.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

} // namespace

// Returns a copy, so the caller can walk the names without holding the lock. A class with no noted
// attributes gives an empty list.
std::vector<t_symbol *> class_attr_order(const t_class *c) {
    std::lock_guard<std::mutex> guard(g_attrorderlock);
    auto it = attr_orders().find(c);
    return it == attr_orders().end() ? std::vector<t_symbol *>{} : it->second;
}

// Stores the attribute under its name at this moment, making the class's table on first use and
// noting the order. This belongs before class_register, which makes the table read-only.
t_errcode class_addattr(t_class *c, t_object *attr) {
    if (!c || !attr) return VEK_ERR_INVALID_PTR;
    t_symbol *name = attr_name(attr);
    if (!name) return VEK_ERR_INVALID_PTR;
    if (!c->c_attributes) c->c_attributes = hashtab_new(0);
    if (!c->c_attributes) return VEK_ERR_GENERIC;
    // Gives the new attribute clones of the class's sticky attributes. Those made sticky later do
    // not reach attributes added before.
    object_attrhash_apply(attr, extra_table(c, syms().sticky_attr));
    attr_order_note(c, name);
    // Flag 0 and not kEntryKeep: the attribute belongs to the class's table from here on.
    return hashtab_storeflags(c->c_attributes, name, attr, 0);
}

// Adds a clone of each attribute in attrs to x, so that x and the table never share one and each
// can free its own. A null table adds nothing.
t_errcode object_attrhash_apply(t_object *x, t_hashtab *attrs) {
    table_forall(attrs, [x](t_symbol *, t_object *attr) {
        auto *clone = static_cast<t_object *>(object_method(attr, syms().object_clone));
        // A clone that x refused has no owner and is freed.
        if (clone && object_addattr(x, clone) != VEK_ERR_NONE) object_free(clone);
    });
    return VEK_ERR_NONE;
}

t_errcode class_extra_store(t_class *c, t_symbol *key, t_object *value) {
    return class_extra_storeflags(c, key, value, 0);
}

// The extras table is made with the first entry. flags decides who frees the value: kEntryKeep for
// symbols, numbers and classes, kEntryMemory for plain blocks, 0 for objects the table owns.
t_errcode class_extra_storeflags(t_class *c, t_symbol *key, t_object *value, t_atom_long flags) {
    if (!c || !key) return VEK_ERR_INVALID_PTR;
    if (!c->c_extra) c->c_extra = hashtab_new(0);
    if (!c->c_extra) return VEK_ERR_GENERIC;
    return hashtab_storeflags(c->c_extra, key, value, flags);
}

// Returns the raw value, and the key decides what it is: a table, a symbol or a number in a
// pointer. A missing key and a stored 0 both give null.
void *class_extra_lookup(t_class *c, t_symbol *key) {
    t_object *value = nullptr;
    if (!c || !c->c_extra || !key) return nullptr;
    hashtab_lookup(c->c_extra, key, &value);
    return value;
}

// Stores value in the class's table for kind, making that table when needed. Method objects are
// kept this way under "methods", and sticky attributes under "sticky_attr" and "sticky_method" are
// cloned onto what is added later.
t_errcode class_sticky(t_class *c, t_symbol *kind, t_symbol *name, t_object *value) {
    if (!c || !kind || !name || !value) return VEK_ERR_INVALID_PTR;
    t_hashtab *table = extra_table_enforce(c, kind);
    if (!table) return VEK_ERR_GENERIC;
    return hashtab_store(table, name, value) == VEK_ERR_NONE ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

t_errcode class_sticky_clear(t_class *c, t_symbol *kind, t_symbol *name) {
    if (!c || !kind) return VEK_ERR_INVALID_PTR;
    t_hashtab *table = extra_table(c, kind);
    if (!table) return VEK_ERR_GENERIC;
    // No name or "all" removes the whole table for kind from the extras; any other name removes
    // just its own entry.
    if (!name || name == syms().all) return hashtab_delete(c->c_extra, kind);
    return hashtab_delete(table, name);
}

// The key is the adornment's class name, so a class keeps one adornment of each kind, and
// class_adornment_get asks by that name.
t_errcode class_addadornment(t_class *c, t_object *adornment) {
    if (!c || !adornment) return VEK_ERR_INVALID_PTR;
    t_hashtab *table = extra_table_enforce(c, syms().adornments);
    if (!table) return VEK_ERR_GENERIC;
    return hashtab_store(table, object_classname(adornment), adornment);
}

void *class_adornment_get(t_class *c, t_symbol *classname) {
    t_hashtab *table = c ? extra_table(c, syms().adornments) : nullptr;
    t_object *value = nullptr;
    if (table && classname) hashtab_lookup(table, classname, &value);
    return value;
}

t_errcode class_addtypedwrapper(t_class *c, method m, const char *name, ...) {
    if (!c || !name) return VEK_ERR_INVALID_PTR;
    t_hashtab *table = extra_table_enforce(c, syms().typedwrapper);
    auto *entry = static_cast<t_messlist *>(sysmem_newptrclear(sizeof(t_messlist)));
    // The two can fail independently. A table already made stays with the class; only the loose
    // entry has to be freed.
    if (!table || !entry) {
        sysmem_freeptr(entry);
        return VEK_ERR_GENERIC;
    }
    int types[kMethodTypesMax];
    va_list ap;
    va_start(ap, name);
    int first = va_arg(ap, int);
    int n = read_types(types, kMethodTypesMax, first, ap);
    va_end(ap);
    *entry = t_messlist{gensym(name), m, {}};
    entry_settypes(entry, types, n);
    // The entry is a plain memory block and not an object, so the flag makes the table free it
    // with sysmem_freeptr.
    return hashtab_storeflags(table, entry->m_sym, reinterpret_cast<t_object *>(entry),
                              kEntryMemory);
}

t_messlist *class_typedwrapper_get(t_class *c, t_symbol *s) {
    t_hashtab *table = c ? extra_table(c, syms().typedwrapper) : nullptr;
    t_object *value = nullptr;
    if (table && s) hashtab_lookup(table, s, &value);
    return reinterpret_cast<t_messlist *>(value);
}

// Adds a "get" method for each attribute the user may read: "color" gives "getcolor", and
// class_attr_dumpout takes the prefix off again. Attributes added after this call get none.
t_errcode class_dumpout_wrap(t_class *c) {
    if (!c || !c->c_attributes) return VEK_ERR_GENERIC;
    table_forall(c->c_attributes, [c](t_symbol *, t_object *attr) {
        t_symbol *name = attr_name(attr);
        if (!name || !object_method(attr, syms().usercanget)) return;
        std::string selector = std::string("get") + name->s_name;
        class_addmethod(c, as_method(class_attr_dumpout), selector.c_str(), ATOM_LISTARGS, 0);
    });
    return VEK_ERR_NONE;
}

// The number itself is stored in place of a pointer; kEntryKeep stops the table from treating it
// as an object to free.
t_errcode class_setpath(t_class *c, short vol) {
    if (!c) return VEK_ERR_GENERIC;
    auto value = reinterpret_cast<t_object *>(static_cast<t_ptr_int>(vol));
    return class_extra_storeflags(c, syms().filevolume, value, kEntryKeep);
}

// Gives 0 when no path was set, since a missing entry reads as null.
short class_getpath(t_class *c) {
    return narrow_wrapped<short>(
        reinterpret_cast<t_ptr_int>(class_extra_lookup(c, syms().filevolume)));
}

void class_obexoffset_set(t_class *c, t_ptr_int offset) {
    if (c) c->c_obexoffset = offset;
}

t_ptr_int class_obexoffset_get(t_class *c) {
    return c ? c->c_obexoffset : 0;
}

// Does for the defaults what registration does as well, for callers that need the prototype
// without registering. A null class is accepted and does nothing.
t_errcode class_buildprototype(t_class *c) {
    if (c)
        table_forall(c->c_attributes, [c](t_symbol *, t_object *attr) { prototype_add(c, attr); });
    return VEK_ERR_NONE;
}

t_object *class_cloneprototype(t_class *c) {
    auto *prototype =
        reinterpret_cast<t_object *>(prototype_hooks().dictionary_prototypefromclass(c));
    // A class without a prototype gives a new empty dictionary, so callers have one form to deal
    // with.
    auto *copy = prototype ? static_cast<t_object *>(object_method(prototype, syms().object_clone))
                           : reinterpret_cast<t_object *>(dictionary_new());
    // The copy is set read-only before it is handed out.
    if (copy) object_method(copy, syms().readonly, (t_ptr_int)1);
    return copy;
}

t_errcode class_free(t_class *c) {
    if (!c) return VEK_ERR_INVALID_PTR;
    {
        std::lock_guard<std::mutex> guard(g_attrorderlock);
        // Done for aliases too. The map is keyed by address, so a later class placed at the same
        // address would otherwise inherit this one's attribute order.
        attr_orders().erase(c);
    }
    // An alias owns only its record; the tables belong to the class it was copied from.
    if (!(c->c_flags & CLASS_FLAG_ALIAS)) {
        // Guards against freeing one block twice when the constructor entry and the method table
        // are the same.
        if (c->c_newmess != c->c_messlist) sysmem_freeptr(c->c_newmess);
        sysmem_freeptr(c->c_messlist);
        if (c->c_attributes) object_free(c->c_attributes);
        if (c->c_extra) object_free(c->c_extra);
    }
    sysmem_freeptr(c);
    return VEK_ERR_NONE;
}

t_symbol *class_nameget(t_class *c) {
    return c ? c->c_sym : syms().empty;
}

t_symbol *object_classname(void *x) {
    t_class *c = class_of(static_cast<t_object *>(x));
    return c ? c->c_sym : syms().empty;
}

// An alias reads the extras of its original and so answers the namespace of the original.
t_symbol *class_namespace(t_class *c) {
    auto *ns = static_cast<t_symbol *>(class_extra_lookup(c, syms().name_space));
    return ns ? ns : syms().empty;
}

t_class *object_class(void *x) {
    return class_of(static_cast<t_object *>(x));
}

t_symbol *object_namespace(t_object *x) {
    return class_namespace(class_of(x));
}

// Compares symbol addresses, so name must be interned; a null name gives 0.
t_atom_long object_classname_compare(void *x, t_symbol *name) {
    return name && object_classname(x) == name;
}

t_atom_long class_is_box(t_class *c) {
    return c && (c->c_flags & CLASS_FLAG_BOX) ? 1 : 0;
}

t_atom_long class_is_ui(t_class *c) {
    return c && (c->c_flags & CLASS_FLAG_UIOBJECT) ? 1 : 0;
}

// Uses a flag bit private to this file, so other code has to ask through class_notifiesself.
void class_notifyself(t_class *c) {
    if (c) c->c_flags |= kClassNotifiesSelf;
}

bool class_notifiesself(const t_class *c) {
    return c && (c->c_flags & kClassNotifiesSelf);
}

// Never answers a missing selector with null but with method_false, so results can be called or
// compared directly. The selector of the free entry gives object_free whatever the class holds.
method class_method(t_class *c, t_symbol *s) {
    if (s == dispatch_free_entry()->m_sym) return as_method(object_free);
    t_messlist *e = class_lookup(c, s);
    return e ? e->m_fun : as_method(method_false);
}

// The entry form of class_method. Without a class or table it gives the nonmethod entry, while a
// table that lacks the selector gives whatever class_lookup returns, which can be null.
t_messlist *class_mess(t_class *c, t_symbol *s) {
    if (s == dispatch_free_entry()->m_sym) return dispatch_free_entry();
    if (!c || !c->c_messlist) return dispatch_nonmethod_entry();
    return class_lookup(c, s);
}

t_object *class_attr_get(t_class *c, t_symbol *attrname) {
    t_object *attr = nullptr;
    if (c && c->c_attributes && attrname) hashtab_lookup(c->c_attributes, attrname, &attr);
    return attr;
}

t_object *class_getmethod_object(t_class *c, t_symbol *s) {
    t_object *mo = nullptr;
    if (c && c->c_methods && s) hashtab_lookup(reinterpret_cast<t_hashtab *>(c->c_methods), s, &mo);
    return mo;
}

// Splits a selector into attribute and direction: "getcolor" finds "color" with *get 1, and
// "color" finds the same attribute with *get 0. The prefix is taken off whenever it is there, so
// "getter" is looked up as "ter".
method class_attr_method(t_class *c, t_symbol *s, void **attr, t_atom_long *get) {
    // The outputs are cleared before the first return, so a caller can read them after a null
    // result.
    if (attr) *attr = nullptr;
    if (get) *get = 0;
    if (!c || !s || !c->c_attributes) return nullptr;
    bool isget = std::strncmp(s->s_name, "get", 3) == 0;
    t_object *found = class_attr_get(c, isget ? gensym(s->s_name + 3) : s);
    if (!found) return nullptr;
    if (attr) *attr = found;
    if (get) *get = isget;
    // Goes through attr_accessor, so an installed filter is part of the method returned.
    return attr_accessor(found, isget ? syms().get : syms().set);
}

// Finishes a class and enters it in a namespace. Parameter support comes before the freeze because
// the attribute table is read-only after it; the name is entered late, so other threads find the
// class with its tables in place.
t_errcode class_register(t_symbol *name_space, t_class *c) {
    if (!c) return VEK_ERR_INVALID_PTR;
    if (!g_namespaces.load()) return VEK_ERR_GENERIC;
    if (!name_space) name_space = syms().nobox;
    if (name_space == syms().box) register_prepare_parameters(c);
    register_freeze_tables(c);
    t_symbol *building = nullptr;
    short path = 0;
    bool defining = setup_current(&building, &path);
    if (name_space == syms().box) {
        c->c_flags |= CLASS_FLAG_BOX;
        // A class's own "sendbox" is kept; the default is added only where none exists.
        if (!class_lookup(c, syms().sendbox))
            class_addmethod(c, as_method(class_sendbox), "sendbox", ATOM_LISTARGS, 0);
        // When a file is being set up, its name without the suffix replaces the class name that
        // class_new put in c_filename.
        if (defining && building) c->c_filename = class_stripsuffix(building);
    }
    t_errcode result = register_name(name_space, c);
    // The path goes into the extras, which an alias shares with its original, so an alias must not
    // write it.
    if (result == VEK_ERR_NONE && defining && path != 0 && !(c->c_flags & CLASS_FLAG_ALIAS))
        class_setpath(c, path);
    return result;
}

t_errcode class_alias(t_class *c, t_symbol *aliasname) {
    if (!c || !aliasname) return VEK_ERR_INVALID_PTR;
    t_class *copy = class_copyrecord(c, aliasname);
    if (!copy) return VEK_ERR_GENERIC;
    // The alias goes where classes of that sort are looked for: "box" for box classes, "nobox" for
    // the rest. The record is copied, so flags changed on the original afterwards do not reach it.
    return class_register(class_is_box(c) ? syms().box : syms().nobox, copy);
}

t_errcode class_copy(t_symbol *src_name_space, t_symbol *src_classname, t_symbol *dst_name_space,
                     t_symbol *dst_classname) {
    t_class *source = class_findbyname(src_name_space, src_classname);
    if (!source) return VEK_ERR_GENERIC;
    // Without a new name the copy keeps the source's, which works only in another namespace, as a
    // namespace refuses the same name twice.
    t_class *copy = class_copyrecord(source, dst_classname ? dst_classname : src_classname);
    if (!copy) return VEK_ERR_GENERIC;
    // The flag came with the record. It is cleared so that class_register sets it by the target
    // namespace, and set again below if the source was a box, so a box copied elsewhere still
    // counts as one.
    copy->c_flags &= ~CLASS_FLAG_BOX;
    t_errcode result = class_register(dst_name_space ? dst_name_space : src_name_space, copy);
    if (source->c_flags & CLASS_FLAG_BOX) copy->c_flags |= CLASS_FLAG_BOX;
    return result;
}

// The exact-case search; like class_findbyname_casefree it may load a file when the name is not
// registered yet.
t_class *class_findbyname(t_symbol *name_space, t_symbol *classname) {
    return findbyname(name_space, classname, false);
}
