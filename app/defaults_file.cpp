// defaults file: the object defaults' definitions read at start-up, the user's changes read from
// and written to "defaults.vekdefaults" in the preferences folder, and the named sets (skins)
// of "default-settings".
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_init.h"
#include "app/defaults.h"
#include "app/defaults_internal.h"
#include "runtime/host/nativecall.h"
#include "storage/prefs/appfile.h"
#include "storage/prefs/preferences.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_attr.h"
#include "vek_fileformat.h"
#include "vek_hashtab.h"
#include "vek_json.h"
#include "vek_method_object.h"
#include "vek_path.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Carries object defaults between dictionaries on disk and the defaults object. At start-up the
// definition files create the entries, and the user's saved values are then applied through those
// entries, so the two steps cannot change places. Shutdown writes the values back if an entry was
// set, then releases g_kept, the one piece of state shared here. The class messages added at the
// end load or write a named set in the same file form, or dump a class's declared defaults in the
// layout that read_definition takes.
constexpr const char *kFileName = "defaults.vekdefaults";
constexpr const char *kKey = "defaults";
constexpr const char *kDefinitionFolder = "default-definitions";
constexpr const char *kSettingsFolder = "default-settings";
constexpr t_atom_long kSaveChanged = 3; // every attribute except those at their prototype value
constexpr t_atom_long kSaveAll = 1;

t_dictionary *g_kept = nullptr; // the file read at start-up, kept until shutdown

t_symbol *sym(const char *s) {
    return gensym(s);
}

// A missing key, a failed lookup and a null symbol all come back as null, so callers need a single
// test.
t_symbol *dict_sym(t_dictionary *d, const char *key) {
    t_symbol *s = nullptr;
    return dictionary_getsym(d, sym(key), &s) == VEK_ERR_NONE && s ? s : nullptr;
}

// Class and attribute are required, and a definition lacking either is dropped. The rest is
// optional: label falls back to the empty symbol, style to null, the value to the integer 0. Since
// defaults_newentry ignores an entry that exists, the first definition of a class and attribute
// wins over later ones.
void read_definition(t_dictionary *def) {
    t_symbol *classname = dict_sym(def, "class");
    t_symbol *attrname = dict_sym(def, "attr");
    if (!classname || !attrname) return;
    t_symbol *label = dict_sym(def, "label");
    t_atom value;
    if (dictionary_getatom(def, sym("default"), &value) != VEK_ERR_NONE) atom_setlong(&value, 0);
    t_atom_long ec = 0;
    t_atom *ev = nullptr;
    dictionary_getatoms(def, sym("enumvals"), &ec, &ev);
    defaults_newentry(classname, attrname, label ? label : sym(""), dict_sym(def, "style"), nullptr,
                      ec, ev, 1, &value);
}

void read_definitionfile(t_pathid folder, const char *name) {
    t_dictionary *d = nullptr;
    if (dictionary_read(name, folder, &d) == VEK_ERR_NONE && d)
        defaults_readdefinitiondictionary(d);
    // Freeing the dictionary here is possible because defaults_newentry clones an object value
    // instead of keeping the one in the file.
    if (d) object_free(d);
}

bool find_folder(const char *name, t_pathid *out) {
    return path_sysnameinpath(name, out) == 0;
}

bool preferences_available(t_pathid *out) {
    return preferences_getpath("", 0, out) == 0;
}

// Reads a file of defaults into the object defaults (each value through the entry setters);
// the dictionary read, or null when nothing was read.
t_dictionary *read_into_defaults(t_pathid folder, const char *name) {
    t_dictionary *d = nullptr;
    t_dictionary *sub = nullptr;
    t_object *defs = defaults_getobject();
    if (!defs || preferences_readfile(folder, name, defs, sym(kKey), &d, &sub) != VEK_ERR_NONE)
        return nullptr;
    return d;
}

bool file_exists(t_pathid folder, const char *name) {
    char full[MAX_PATH_CHARS];
    // The order matters: full is filled by path_topathname and holds nothing usable until that
    // call succeeds.
    return name && path_topathname(folder, name, full) == 0 && appfile_exists(full);
}

// A first atom of dark gives "dark.vekdefaults"; with no atoms the result is just ".vekdefaults".
std::string skin_name(t_atom_long ac, t_atom *av) {
    t_symbol *s = ac > 0 && av ? atom_getsym(av) : sym("");
    return std::string(s ? s->s_name : "") + ".vekdefaults";
}

// Applies the set's values and frees its dictionary at once, leaving g_kept as it was. A missing
// folder or unreadable set ends quietly, without a message.
void *loadskin(t_object *, t_symbol *, t_atom_long ac, t_atom *av, t_atom *) {
    t_pathid folder = 0;
    if (!find_folder(kSettingsFolder, &folder)) return nullptr;
    if (t_dictionary *d = read_into_defaults(folder, skin_name(ac, av).c_str())) object_free(d);
    return nullptr;
}

// Writes every entry under the name given; without a name nothing is written.
void *saveskin(t_object *x, t_symbol *, t_atom_long ac, t_atom *av, t_atom *) {
    t_pathid folder = 0;
    if (ac < 1 || !av || !atom_getsym(av) || !*atom_getsym(av)->s_name ||
        !find_folder(kSettingsFolder, &folder))
        return nullptr;
    // kSaveAll also writes values equal to their prototype, which kSaveChanged would leave out, so
    // loading the set later restores those too.
    preferences_writefile(kSaveAll, sym(kKey), x, skin_name(ac, av).c_str(), folder);
    return nullptr;
}

// Copies one attribute of the class attribute into d under key. No value, or a lone empty symbol,
// leaves the key out, so that read_definition applies its fallback; a longer list is kept even if
// it starts with an empty symbol. The atoms fetched are a copy that has to be freed on either
// path.
void append_attrattr(t_dictionary *d, const char *key, t_object *classattr, const char *name) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(classattr, sym(name), &ac, &av) == VEK_ERR_NONE && ac > 0 &&
        !(ac == 1 && av->a_type == ATOM_SYM && !*atom_getsym(av)->s_name))
        dictionary_appendatoms(d, sym(key), ac, av);
    if (av) sysmem_freeptr(av);
}

// The definition of a class attribute that declares a default name, or null.
t_dictionary *definition_of(t_class *c, t_symbol *attrname) {
    t_object *classattr = class_attr_get(c, attrname);
    if (!classattr || !object_attr_get(classattr, sym("defaultname"))) return nullptr;
    t_dictionary *d = dictionary_new();
    if (!d) return nullptr;
    // The key changes here: what the class calls "defaultname" is stored as "default", the key
    // read_definition looks up. The other three keep their names.
    append_attrattr(d, "default", classattr, "defaultname");
    dictionary_appendsym(d, sym("class"), c->c_sym);
    dictionary_appendsym(d, sym("attr"), attrname);
    for (const char *key : {"label", "style", "enumvals"})
        append_attrattr(d, key, classattr, key);
    return d;
}

// Null only when no dictionary could be made. A class without an attribute table gives an empty
// dictionary, which dumpclass still writes.
t_dictionary *definitions_of(t_class *c) {
    t_atom_long n = 0;
    t_symbol **names = nullptr;
    t_dictionary *out = dictionary_new();
    if (!out || !c->c_attributes || hashtab_getkeys(c->c_attributes, &n, &names) != VEK_ERR_NONE)
        return out;
    std::vector<t_symbol *> sorted(names, names + n);
    // Sorting by name makes the order in the dumped file independent of the order in which the
    // hash table returns its keys.
    std::sort(sorted.begin(), sorted.end(),
              [](t_symbol *a, t_symbol *b) { return std::strcmp(a->s_name, b->s_name) < 0; });
    std::vector<t_atom> defs;
    for (t_symbol *name : sorted)
        if (t_dictionary *d = definition_of(c, name)) {
            t_atom a;
            atom_setobj(&a, d);
            defs.push_back(a);
        }
    dictionary_appendatoms(out, sym("definitions"), static_cast<t_atom_long>(defs.size()),
                           defs.data());
    if (names) sysmem_freeptr(names);
    return out;
}

void *dumpclass(t_object *, t_symbol *classname, t_symbol *space) {
    // Without a namespace, or with an empty one, the class is looked up in "box".
    t_symbol *ns = space && *space->s_name ? space : sym("box");
    t_class *c = classname ? class_findbyname(ns, classname) : nullptr;
    if (!c) {
        error("defaults dump: unknown class %s", classname ? classname->s_name : "");
        return nullptr;
    }
    t_pathid folder = 0;
    if (!find_folder(kDefinitionFolder, &folder)) {
        error("defaults dump: no default-definitions folder");
        return nullptr;
    }
    t_dictionary *out = definitions_of(c);
    if (!out) return nullptr;
    dictionary_write(out, (std::string(c->c_sym->s_name) + ".vekdefines").c_str(), folder);
    // The single release for the whole dump: the definitions nested in out are not freed one by
    // one.
    object_free(out);
    return nullptr;
}

} // namespace

void defaults_readdefinitiondictionary(t_dictionary *d) {
    t_atom_long n = 0;
    t_atom *defs = nullptr;
    if (!d || dictionary_getatoms(d, sym("definitions"), &n, &defs) != VEK_ERR_NONE) return;
    for (t_atom_long i = 0; i < n; ++i)
        if (atomisdictionary(defs + i))
            read_definition(static_cast<t_dictionary *>(atom_getobj(defs + i)));
}

void defaults_readdefinitions() {
    t_pathid folder = 0;
    if (!find_folder(kDefinitionFolder, &folder)) return;
    t_folderiter *walk = path_openfolder(folder);
    char name[MAX_PATH_CHARS];
    t_fourcc type = 0;
    // Files of another type are passed over. If the folder could not be opened, walk is null and
    // both the loop and the close are skipped.
    while (walk && path_foldernextfile(walk, &type, name, 0))
        if (type == VEK_FOURCC('J', 'S', 'O', 'N')) read_definitionfile(folder, name);
    if (walk) path_closefolder(walk);
}

t_errcode defaults_readfile(t_pathid folder, const char *name) {
    t_dictionary *d = read_into_defaults(folder, name);
    if (!d) {
        // A file that does not exist is normal, for instance before the first save, and gives only
        // the error code. The message is kept for a file that is there but could not be read as
        // defaults.
        if (file_exists(folder, name)) error("%s: not a file of object defaults", name);
        return VEK_ERR_GENERIC;
    }
    // The earlier dictionary is released only after the new one has been read, so a failed read
    // leaves g_kept untouched.
    if (g_kept) object_free(g_kept);
    g_kept = d;
    return VEK_ERR_NONE;
}

void defaults_startup() {
    if (!defaults_getobject()) return;
    // Must come before the user's file, whose values are set through the entries created here.
    defaults_readdefinitions();
    t_pathid folder = 0;
    if (preferences_available(&folder)) defaults_readfile(folder, kFileName);
}

// If no entry was set since start-up, the user's file is not rewritten. g_kept is released either
// way and cleared, so a second call does not free it twice.
void defaults_save() {
    t_pathid folder = 0;
    if (defaults_changed() && preferences_available(&folder))
        preferences_writefile(kSaveChanged, sym(kKey), defaults_getobject(), kFileName, folder);
    if (g_kept) object_free(g_kept);
    g_kept = nullptr;
}

void defaults_addfilemethods(t_class *c) {
    class_addmethod(c, as_method(loadskin), "loadskin", ATOM_LISTRESULT, 0);
    class_addmethod(c, as_method(saveskin), "saveskin", ATOM_LISTRESULT, 0);
    // The argument types must match dumpclass's signature: a required class name, then an optional
    // namespace.
    class_addmethod(c, as_method(dumpclass), "dumpclass", ATOM_SYM, ATOM_SYM_OPT, 0);
}
