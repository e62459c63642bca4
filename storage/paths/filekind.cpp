// file kinds: named groups of suffix and type pairs, with child kinds chosen by the folder a
// file lies in, icons and the roles they give the file database.
#include "storage/paths/filekind_internal.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "storage/servicehooks.h"
#include "runtime/host/debugcheck.h"
#include "runtime/host/class.h"
#include "runtime/host/text.h"
#include "runtime/host/nativecall.h"
#include "storage/filedb/filedb.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_hashtab.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Maps a file's suffix and type to a named kind. filekind_addmapping and filekind_define create
// kinds on demand in g_kinds, and g_mappings leads from a combined suffix and type key to the
// kind. filekind_getname gets the type from the file-type registry, looks up that key and then may
// replace the kind by a child whose folder name matches one of the file's folders. The tables and
// the class are built at first use by kinds_ready, which has to succeed before the tables are
// touched.
constexpr t_pathid kApplicationFolder = -1; // never examined for child kinds
constexpr size_t kFoldersCompared = 4;      // the file's folder and up to three ancestors
constexpr short kSuffixesAsked = 64;

// Owned by the kind's k_mappings list. The type is a symbol without padding spaces, as
// fileformat_typetosym returns it.
struct Mapping {
    t_symbol *suffix;
    t_symbol *type;
};

t_class *g_kindclass;
t_hashtab *g_kinds;    // name -> kind
t_hashtab *g_mappings; // "suff_%s/type_%s" -> kind

// Only the list of children is released, because the children are kinds of their own in g_kinds;
// the mappings go with their list. The null checks are needed for a kind that kind_make gives up
// half built.
void kind_free(t_filekind *k) {
    if (k->k_children) linklist_chuck(k->k_children);
    if (k->k_mappings) object_free(k->k_mappings);
}

t_hashtab *new_table() {
    t_hashtab *t = hashtab_new(0);
    if (t) hashtab_flags(t, OBJ_FLAG_OBJ);
    return t;
}

bool kinds_ready() {
    // Setup runs once even with several threads calling. If any part of it failed it is not
    // retried, and each later call returns false.
    static std::once_flag once;
    std::call_once(once, [] {
        g_kindclass =
            class_new("filekind", nullptr, as_method(kind_free), sizeof(t_filekind), nullptr, 0);
        if (g_kindclass) class_register(nullptr, g_kindclass);
        g_kinds = new_table();
        g_mappings = new_table();
    });
    return g_kindclass && g_kinds && g_mappings;
}

t_linklist *new_list(t_atom_long flags) {
    t_linklist *x = linklist_new();
    if (x) linklist_flags(x, flags);
    return x;
}

t_filekind *kind_lookup(t_hashtab *table, t_symbol *key) {
    t_object *k = nullptr;
    if (!key || hashtab_lookup(table, key, &k) != 0) return nullptr;
    return reinterpret_cast<t_filekind *>(k);
}

// Returns the existing kind or creates it, so a kind may be named as a parent or in a mapping
// before it is defined.
t_filekind *kind_make(t_symbol *name) {
    if (!kinds_ready()) return nullptr;
    if (t_filekind *k = kind_lookup(g_kinds, name)) return k;
    auto *k = static_cast<t_filekind *>(object_alloc(g_kindclass));
    if (!k) return nullptr;
    k->k_name = name;
    k->k_definedfoldername = gensym("");
    k->k_children = new_list(OBJ_FLAG_REF);
    k->k_mappings = new_list(OBJ_FLAG_DATA);
    // For example, the kind "patcher" gets "patcher_icon.png"; the image itself is loaded on first
    // request.
    k->k_iconfile = gensym((std::string(name->s_name) + "_icon.png").c_str());
    if (!k->k_children || !k->k_mappings) {
        object_free(k);
        return nullptr;
    }
    hashtab_store(g_kinds, name, reinterpret_cast<t_object *>(k));
    return k;
}

// ".txt" and "TEXT" give "suff_.txt/type_TEXT". Symbols compare exactly, so callers must pass the
// suffix in lowercase.
t_symbol *mapping_key(const char *suffix, const char *type) {
    std::string key = std::string("suff_") + suffix + "/type_" + type;
    return gensym(key.c_str());
}

std::string lowered(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool ends_with(const char *name, const char *suffix) {
    size_t n = strlen(name), s = strlen(suffix);
    // An empty suffix would match every name, hence the test for s > 0.
    return s > 0 && s <= n && text_casecompare(name + n - s, suffix) == 0;
}

// The registered suffix of the type that the name ends with, else its plain suffix.
std::string suffix_for(const char *name, t_fourcc type) {
    t_symbol *suffixes[kSuffixesAsked];
    short count = kSuffixesAsked;
    // Trying the type's registered suffixes first finds those that contain more than one dot,
    // which fileformat_suffix would cut at the last one.
    fileformat_getsuffixes(type, suffixes, &count);
    for (short i = 0; i < count; i++)
        if (ends_with(name, suffixes[i]->s_name)) return lowered(suffixes[i]->s_name);
    std::vector<char> plain(strlen(name) + 1);
    fileformat_suffix(name, plain.data());
    return lowered(plain.data());
}

// The last components of the folder's full name, innermost first.
std::vector<std::string> folder_names(t_pathid path) {
    std::vector<std::string> names;
    char full[MAX_PATH_CHARS];
    if (path_topathname(path, "", full) != 0) return names;
    std::string rest = full;
    // Peels components off the end: "Disk:/a/b/c" gives c, b, a and Disk. The empty piece between
    // the colon and the slash is skipped and does not count toward the four.
    while (names.size() < kFoldersCompared && !rest.empty()) {
        size_t sep = rest.find_last_of("/:");
        std::string last = sep == std::string::npos ? rest : rest.substr(sep + 1);
        if (!last.empty()) names.push_back(last);
        if (sep == std::string::npos) break;
        rest.resize(sep);
    }
    return names;
}

t_filekind *child_for_folder(t_filekind *k, t_pathid path) {
    // Folders form the outer loop, so the child matching the nearest folder wins, whatever the
    // order of the children. The comparison is case-sensitive, and children without a folder name
    // are passed over.
    for (const std::string &folder : folder_names(path))
        for (t_linklist_node *n = k->k_children->l_head; n; n = n->n_next) {
            auto *child = static_cast<t_filekind *>(n->n_item);
            if (child->k_definedfoldername->s_name[0] &&
                folder == child->k_definedfoldername->s_name)
                return child;
        }
    return nullptr;
}

void *load_icon(const char *file) {
    t_pathid interfaces = 0, icons = 0;
    if (path_sysnameinpath("interfaces", &interfaces) != 0 ||
        path_nameinpath("fileicons", interfaces, &icons) != 0)
        return nullptr;
    return image_hooks().jgraphics_image_surface_create_referenced(file, icons);
}

// A kind has one parent at most, so it is taken out of the old parent's list before joining the
// new one. Both lists only refer to it.
void set_parent(t_filekind *k, t_filekind *parent) {
    if (k->k_parent == parent) return;
    if (k->k_parent) linklist_chuckobject(k->k_parent->k_children, k);
    k->k_parent = parent;
    linklist_append(parent->k_children, k);
}

// One "@key value" pair of a kind definition; false when it is not understood.
bool define_attribute(t_filekind *k, t_symbol *key, const t_atom *value) {
    t_symbol *sym = atom_getsym(value);
    if (strcmp(key->s_name, "@showextension") == 0) {
        k->k_showextension = static_cast<char>(atom_getlong(value) != 0);
        return value->a_type == ATOM_LONG || value->a_type == ATOM_FLOAT;
    }
    if (value->a_type != ATOM_SYM || !sym) return false;
    if (strcmp(key->s_name, "@folder") == 0) {
        k->k_definedfoldername = sym;
        return true;
    }
    // A kind can't be its own parent. A parent that is not known yet is created below, so
    // definitions may come in either order.
    if (strcmp(key->s_name, "@parent") != 0 || sym == k->k_name) return false;
    t_filekind *parent = kind_make(sym);
    if (parent) set_parent(k, parent);
    return parent != nullptr;
}

} // namespace

void filekind_addmapping(t_symbol *kind, t_symbol *suffix, t_fourcc type) {
    if (!kinds_ready() || !kind || !suffix) return;
    t_symbol *typesym = nullptr;
    fileformat_typetosym(type, &typesym);
    t_symbol *key = mapping_key(suffix->s_name, typesym->s_name);
    // The first kind mapped to a suffix and type pair keeps it; later requests for the same pair
    // are ignored.
    if (kind_lookup(g_mappings, key)) return;
    t_filekind *k = kind_make(kind);
    auto *m = static_cast<Mapping *>(sysmem_newptr(sizeof(Mapping)));
    if (!k || !m) {
        sysmem_freeptr(m);
        return;
    }
    *m = Mapping{suffix, typesym};
    linklist_append(k->k_mappings, m);
    hashtab_store(g_mappings, key, reinterpret_cast<t_object *>(k));
}

t_filekind *filekind_find(t_symbol *kind) {
    return kinds_ready() ? kind_lookup(g_kinds, kind) : nullptr;
}

// Sets *kind even when it returns an error: "folder" or "file" then serves as a generic answer.
t_errcode filekind_getname(const char *name, t_pathid path, t_symbol **kind) {
    if (!kind) return VEK_ERR_GENERIC;
    t_filekind *k = nullptr;
    if (name && kinds_ready()) {
        t_fourcc type = 0;
        t_symbol *typesym = gensym("");
        // Sniffing is on, so a file with an ambiguous, unknown or missing suffix may be opened and
        // read here.
        if (fileformat_typeofname(path, name, &type, nullptr, 0, 1))
            fileformat_typetosym(type, &typesym);
        k = kind_lookup(g_mappings, mapping_key(suffix_for(name, type).c_str(), typesym->s_name));
    }
    if (!k) {
        *kind = gensym(name && path_isfolder(path, name) ? "folder" : "file");
        return VEK_ERR_GENERIC;
    }
    // Only a kind with children needs the folder's full name, which saves that work for the
    // others.
    if (linklist_getsize(k->k_children) > 0 && path != kApplicationFolder)
        if (t_filekind *child = child_for_folder(k, path)) k = child;
    *kind = k->k_name;
    return VEK_ERR_NONE;
}

// On success with allocated set to 1, the caller owns the array, which comes from sysmem_newptr. A
// kind without mappings succeeds with a null array. Types can repeat: the built-in "patcher" rows
// give "vekb" twice, then "TEXT" and "JSON" once each, in registration order.
t_errcode filekind_getfiletypes(t_symbol *kind, t_atom_long *count, t_fourcc **types,
                                char *allocated) {
    if (!count || !types || !allocated) return VEK_ERR_GENERIC;
    *count = 0;
    *types = nullptr;
    *allocated = 0;
    t_filekind *k = filekind_find(kind);
    if (!k) return VEK_ERR_GENERIC;
    t_atom_long n = linklist_getsize(k->k_mappings);
    if (n < 1) return VEK_ERR_NONE;
    auto *out = static_cast<t_fourcc *>(sysmem_newptr(sizeof(t_fourcc) * n));
    if (!out) return VEK_ERR_OUT_OF_MEM;
    t_atom_long i = 0;
    for (t_linklist_node *node = k->k_mappings->l_head; node && i < n; node = node->n_next)
        fileformat_typefromstring(&static_cast<Mapping *>(node->n_item)->type, &out[i++]);
    *count = i;
    *types = out;
    *allocated = 1;
    return VEK_ERR_NONE;
}

void *filekind_nametoicon(t_symbol *kind) {
    if (t_filekind *k = filekind_find(kind)) {
        // A loaded icon is cached in the kind, while a failed load leaves null and is tried again
        // next time. Names that are not kinds are loaded anew on each call.
        if (!k->k_icon) k->k_icon = load_icon(k->k_iconfile->s_name);
        return k->k_icon;
    }
    std::string file = kind && kind->s_name[0] ? std::string(kind->s_name) + "_icon.png"
                                               : std::string("bogus_icon.png");
    return load_icon(file.c_str());
}

t_errcode filekind_define(t_atom_long ac, t_atom *av) {
    VEK_ASSERT_MAIN_THREAD();
    t_symbol *name = ac > 0 && av && av[0].a_type == ATOM_SYM ? av[0].a_value.w_sym : nullptr;
    if (!name || !name->s_name[0]) {
        error("definekind: a kind name is needed");
        return VEK_ERR_GENERIC;
    }
    t_filekind *k = kind_make(name);
    if (!k) return VEK_ERR_OUT_OF_MEM;
    // Arguments after the name come in key and value pairs. A bad pair or a key without a value is
    // reported, and the remaining pairs still apply.
    for (t_atom_long i = 1; i < ac; i += 2) {
        t_symbol *key = atom_getsym(av + i);
        if (av[i].a_type != ATOM_SYM || i + 1 >= ac || !define_attribute(k, key, av + i + 1))
            error("definekind: %s: bad argument %s", name->s_name, atom_string(av + i));
    }
    // Comes after the loop so that the role is registered with the final @showextension value.
    db_registerrole(name->s_name, k->k_showextension);
    return VEK_ERR_NONE;
}

void filekind_dump() {
    post("current kind mappings:");
    if (!kinds_ready()) return;
    t_atom_long count = 0;
    t_symbol **keys = nullptr;
    hashtab_getkeys(g_mappings, &count, &keys);
    for (t_atom_long i = 0; i < count; i++) {
        t_filekind *k = kind_lookup(g_mappings, keys[i]);
        if (k) post(" %s -> %s", keys[i]->s_name, k->k_name->s_name);
    }
    // The key array is allocated for the caller by hashtab_getkeys; the symbols in it are not
    // freed.
    sysmem_freeptr(keys);
}
