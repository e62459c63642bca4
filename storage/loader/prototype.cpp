// object prototypes: the saved box settings of the "object-prototypes" folder, indexed by class
// and prototype name at start-up, and read back as dictionaries or old-form message buffers.
#include "storage/loader/prototype_internal.h"

#include <cstring>
#include <mutex>
#include <string>

#include "runtime/host/nativecall.h"
#include "storage/paths/pathlist_internal.h"
#include "storage/storage_init.h"
#include "vek_binbuf.h"
#include "vek_class.h"
#include "vek_fileformat.h"
#include "vek_hashtab.h"
#include "vek_json.h"
#include "vek_linklist.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_pathfile.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr const char *kFolderName = "object-prototypes";
constexpr const char *kJsonSuffix = ".vekproto";
constexpr t_fourcc kFolderType = VEK_FOURCC('f', 'o', 'l', 'd');
constexpr t_fourcc kJsonType = VEK_FOURCC('J', 'S', 'O', 'N');
// The prototype types, in the order they are tried.
constexpr t_fourcc kTypes[] = {kJsonType,
                               VEK_FOURCC('v', 'e', 'k', 'b'),
                               VEK_FOURCC('T', 'E', 'X', 'T'),
                               VEK_FOURCC('Z', 'i', 'f', 'X'),
                               VEK_FOURCC('m', 'P', 'r', 'j'),
                               VEK_FOURCC('m', 'Z', 'i', 'p')};
// Taken from the array itself, so that a type added to kTypes is also covered by the copy made in
// prototype_name.
constexpr short kTypeCount = sizeof kTypes / sizeof kTypes[0];

// The object header stays first, because object_alloc's result is cast to this type. Lookups
// compare name, which has no suffix, while filename keeps the suffix, by which JSON files are told
// from older forms.
struct t_protorec {
    t_object ob;
    t_symbol *filename;
    t_symbol *name;
    t_pathid folder;
};

// A class's prototypes: a block from sysmem_newptr.
struct ClassEntry {
    t_linklist *records;
    t_pathid folder;
};

// The table is null until prototype_reindex has found the folder, and again after table_clear, so
// users of it must test it first.
struct State {
    t_class *rec = nullptr;
    t_hashtab *table = nullptr; // class name -> ClassEntry
};

State &state() {
    // The state is allocated once and never deleted, so no destructor runs at process exit while
    // other code may still reach it.
    static State &s = *new State;
    return s;
}

// Takes every message and does nothing, so that whatever is sent to the object bound to "#XXX" is
// swallowed.
void *protoxxx_anything(t_object *, t_symbol *, t_atom_long, t_atom *) {
    return nullptr;
}

// Must run once before any file is indexed, since add_file allocates its records from s.rec;
// prototype_reindex sees to that with its once flag.
void make_classes() {
    State &s = state();
    s.rec = class_new("protorec", nullptr, nullptr, static_cast<t_atom_long>(sizeof(t_protorec)),
                      nullptr, 0);
    class_register(gensym("nobox"), s.rec);
    t_class *xxx = class_new("protoxxx", nullptr, nullptr,
                             static_cast<t_atom_long>(sizeof(t_object)), nullptr, 0);
    class_addmethod(xxx, as_method(protoxxx_anything), "anything", ATOM_LISTARGS, 0);
    class_register(gensym("nobox"), xxx);
    gensym("#XXX")->s_thing = static_cast<t_object *>(object_alloc(xxx));
}

bool has_json_suffix(const char *name) {
    return std::strstr(name, kJsonSuffix) != nullptr;
}

bool is_prototype_type(t_fourcc type) {
    for (t_fourcc t : kTypes)
        if (t == type) return true;
    return false;
}

// The name without its ".vekproto" or another prototype type's suffix.
t_symbol *prototype_name(const char *filename) {
    std::string name = filename;
    size_t len = std::strlen(kJsonSuffix);
    // For "big.vekproto" the size is 12 and the suffix 9, so the compare starts at 3 and "big" is
    // returned. A file named just ".vekproto" fails the size test and goes on to the general
    // stripping below.
    if (name.size() > len && name.compare(name.size() - len, len, kJsonSuffix) == 0)
        return gensym(name.substr(0, name.size() - len).c_str());
    char buf[MAX_PATH_CHARS];
    std::snprintf(buf, sizeof buf, "%s", filename);
    // kTypes is constant, so fileformat_stripsuffix gets a writable copy.
    t_fourcc types[kTypeCount];
    std::copy(kTypes, kTypes + kTypeCount, types);
    fileformat_stripsuffix(buf, types, kTypeCount);
    return gensym(buf);
}

// Comparing pointers is enough, because gensym gives one symbol for each text.
t_atom_long record_named(void *item, void *name) {
    return static_cast<t_protorec *>(item)->name == static_cast<t_symbol *>(name);
}

// A null entry or name finds nothing, so callers can pass the result of find_class on without
// testing it.
t_protorec *find_record(ClassEntry *e, t_symbol *name) {
    void *found = nullptr;
    if (e && name) linklist_findfirst(e->records, &found, record_named, name);
    return static_cast<t_protorec *>(found);
}

// The table holds plain memory blocks stored as object pointers, hence the cast back. Nothing may
// treat its values as real objects.
ClassEntry *find_class(t_symbol *classname) {
    t_object *found = nullptr;
    if (state().table && classname) hashtab_lookup(state().table, classname, &found);
    return reinterpret_cast<ClassEntry *>(found);
}

// The list goes first, since the block holds the pointer to it. The block came from sysmem and
// goes back there, not through object_free.
void entry_free(ClassEntry *e) {
    if (!e) return;
    object_free(e->records);
    sysmem_freeptr(e);
}

// Adds the file as a prototype: a ".vekproto" file takes the place of an older form's file of
// the same name; otherwise the first file found of a name stays.
void add_file(ClassEntry *e, const char *filename, t_pathid folder) {
    t_symbol *name = prototype_name(filename);
    if (t_protorec *existing = find_record(e, name)) {
        if (has_json_suffix(filename) && !has_json_suffix(existing->filename->s_name))
            existing->filename = gensym(filename);
        return;
    }
    auto *r = static_cast<t_protorec *>(object_alloc(state().rec));
    // When no record can be allocated the file is left out, and indexing goes on with the next
    // one.
    if (!r) return;
    r->filename = gensym(filename);
    r->name = name;
    r->folder = folder;
    linklist_append(e->records, r);
}

// Declared ahead because index_entries and index_class call each other for nested folders.
void index_class(t_symbol *classname, t_pathid folder, int depth);

// The id of the named subfolder, 0 when there is none.
t_pathid subfolder(t_pathid folder, const char *name) {
    char full[MAX_PATH_CHARS], ignored[MAX_PATH_CHARS];
    t_pathid sub = 0;
    // The order matters: full is filled by the first call and read by the second, which runs only
    // if the first succeeded.
    if (path_topathname(folder, name, full) != 0 || path_frompathname(full, &sub, ignored) != 0)
        return 0;
    return sub;
}

// Files go to the class entry e, while a subfolder becomes a class of its own, named after the
// folder and indexed one level deeper.
void index_entries(ClassEntry *e, t_pathid folder, int depth) {
    t_folderiter *it = path_openfolder(folder);
    if (!it) return;
    char name[MAX_PATH_CHARS];
    t_fourcc type = 0;
    while (path_foldernextfile(it, &type, name, PATH_SNIFF)) {
        if (type == kFolderType) {
            if (t_pathid sub = subfolder(folder, name)) index_class(gensym(name), sub, depth + 1);
        } else if (has_json_suffix(name) || is_prototype_type(type)) {
            add_file(e, name, folder);
        }
    }
    path_closefolder(it);
}

// Subfolders nest no deeper than this, so that a link back up cannot recurse for ever.
constexpr int kMaxDepth = 32;

void index_class(t_symbol *classname, t_pathid folder, int depth) {
    // Top-level class folders start at depth 0, so depth 32 is still indexed and depth 33 returns
    // at once.
    if (depth > kMaxDepth) return;
    ClassEntry *e = find_class(classname);
    if (!e) {
        // The block is cleared, so its fields are null or 0 until they are set below.
        e = static_cast<ClassEntry *>(sysmem_newptrclear(sizeof(ClassEntry)));
        if (!e) return;
        e->records = linklist_new();
        e->folder = folder;
        hashtab_store(state().table, classname, reinterpret_cast<t_object *>(e));
    }
    index_entries(e, folder, depth);
    if (linklist_getsize(e->records) == 0) {
        hashtab_chuckkey(state().table, classname);
        entry_free(e);
    }
}

// Entries are freed by hand before the table, which does not own them. Setting the pointer to null
// makes later lookups find nothing instead of reading freed memory.
void table_clear() {
    State &s = state();
    if (!s.table) return;
    t_atom_long count = 0;
    t_symbol **keys = nullptr;
    hashtab_getkeys(s.table, &count, &keys);
    for (t_atom_long i = 0; i < count; ++i) {
        t_object *e = nullptr;
        hashtab_lookup(s.table, keys[i], &e);
        entry_free(reinterpret_cast<ClassEntry *>(e));
    }
    sysmem_freeptr(keys);
    object_free(s.table);
    s.table = nullptr;
}

// The record of the prototype, and its class entry, searching every class for a null name.
t_protorec *lookup(t_symbol *classname, t_symbol *name, ClassEntry **entry) {
    // With a class name only that class is searched, and entry may come back null when it is
    // unknown.
    if (classname) {
        *entry = find_class(classname);
        return find_record(*entry, name);
    }
    if (!state().table) return nullptr;
    t_atom_long count = 0;
    t_symbol **keys = nullptr;
    hashtab_getkeys(state().table, &count, &keys);
    t_protorec *found = nullptr;
    // The loop stops at the first match, which leaves entry on the class that holds it. If several
    // classes have the same prototype name, the order of the keys decides which one is found.
    for (t_atom_long i = 0; i < count && !found; ++i) {
        *entry = find_class(keys[i]);
        found = find_record(*entry, name);
    }
    sysmem_freeptr(keys);
    return found;
}

} // namespace

void prototype_reindex() {
    static std::once_flag classes;
    std::call_once(classes, make_classes);
    // The old index goes before the folder is looked for, so when the folder is not found there is
    // no index rather than a stale one.
    table_clear();
    t_pathid folder = 0;
    if (path_sysnameinpath(kFolderName, &folder) != 0 || !folder) return;
    state().table = hashtab_new(0);
    // The values are ClassEntry blocks, not objects, so the table must only refer to them;
    // entry_free releases them.
    hashtab_flags(state().table, OBJ_FLAG_REF);
    t_folderiter *it = path_openfolder(folder);
    char name[MAX_PATH_CHARS];
    t_fourcc type = 0;
    // Only folders count at this level: each one names a class, and files lying directly in the
    // prototypes folder are ignored.
    while (it && path_foldernextfile(it, &type, name, 0))
        if (type == kFolderType)
            if (t_pathid sub = subfolder(folder, name)) index_class(gensym(name), sub, 0);
    if (it) path_closefolder(it);
    path_removefromsearchpath(folder);
}

// Later calls do nothing, while prototype_reindex can still be called directly to build the index
// again.
void prototype_init5() {
    static std::once_flag once;
    std::call_once(once, prototype_reindex);
}

// Serves JSON prototypes only: a record in an older form gives a generic error here and is read
// with prototype_readbinbuf instead. After any error found before the read, out holds null.
t_errcode prototype_lookup(t_symbol *classname, t_symbol *name, t_dictionary **out) {
    if (!out) return VEK_ERR_INVALID_PTR;
    *out = nullptr;
    ClassEntry *e = nullptr;
    t_protorec *r = lookup(classname, name, &e);
    if (!r || !e || !has_json_suffix(r->filename->s_name)) return VEK_ERR_GENERIC;
    return dictionary_read(r->filename->s_name, e->folder, out);
}

// Unlike prototype_lookup, a null class name is not a search through every class; it gives 0.
t_atom_long prototype_exists(t_symbol *classname, t_symbol *name) {
    return classname && find_record(find_class(classname), name) ? 1 : 0;
}

t_atom_long prototype_count(t_symbol *classname) {
    ClassEntry *e = find_class(classname);
    return e ? linklist_getsize(e->records) : 0;
}

// Once the buffer is made it is handed to the caller, even if binbuf_read then returns an error,
// so the caller has to free it in both cases. Errors before that leave out untouched.
t_errcode prototype_readbinbuf(t_symbol *classname, t_symbol *name, t_binbuf **out) {
    ClassEntry *e = find_class(classname);
    t_protorec *r = find_record(e, name);
    if (!r || !out) return VEK_ERR_GENERIC;
    t_binbuf *b = binbuf_new();
    if (!b) return VEK_ERR_OUT_OF_MEM;
    *out = b;
    return binbuf_read(b, r->filename->s_name, e->folder, 1);
}
