// preferences: the store of preferences, typed attributes of the object the application names
// (defined on its class), read from "vekpreferences.vekpref" at start-up and written back at
// shutdown; the preferences-style files of other settings; the option "noloadbangdisable".
#include "storage/prefs/preferences.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "runtime/host/atom.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/platform_files.h"
#include "runtime/host/platform_process.h"
#include "runtime/host/sysmem.h"
#include "runtime/system/replacefile.h"
#include "storage/formats/prototype.h"
#include "storage/prefs/appfile.h"
#include "vek_application.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_json.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Keeps preferences as attributes of the object that the hooks supply, defined on the class they
// supply, so the hooks must be set before anything here can work. Start-up reads the file into a
// dictionary, adds an attribute for each applied key that lacks one and sets its value. Saving
// goes the other way: attributes marked "save" are gathered into a dictionary, turned into JSON
// text and written when the text differs from the file. The stored dictionary lives from start-up
// to the save, and g_keepfile blocks that save when an unreadable file had to be left in place.
constexpr const char *kPreferencesFile = "vekpreferences.vekpref";
// Keys that are not applied to the target when a file is read. They stay in the file's dictionary,
// so preferences_getatomforkey can still find them.
constexpr const char *kSkippedKeys[] = {"fallback_fontname", "objectpalette_bgcolor",
                                        "setmixerasyncmode", "politeautocompletion"};

t_dictionary *g_stored = nullptr; // the file read at start-up, until shutdown
// The part of g_stored under "preferences". It belongs to g_stored and is not freed on its own, so
// both pointers must be cleared together.
t_dictionary *g_storedsub = nullptr;
t_atom_long g_noloadbangdisable = 0;

t_symbol *sym(const char *s) {
    return gensym(s);
}

t_object *pref_target() {
    // Null while no hook is set; callers have to check before using the object.
    return preferences_hooks().target ? preferences_hooks().target() : nullptr;
}

t_class *pref_class() {
    return preferences_hooks().targetclass ? preferences_hooks().targetclass() : nullptr;
}

// A label in the program's language.
t_symbol *pref_translated(const char *text) {
    return preferences_hooks().translate ? preferences_hooks().translate(text) : gensym(text);
}

bool pref_has(t_atom_long ac, t_atom *av) {
    return ac > 0 && av;
}

// The attribute-attributes of a definition.
void pref_addattrattr_sym(t_class *c, const char *name, const char *attr, t_symbol *value) {
    t_atom a;
    atom_setsym(&a, value);
    class_attr_addattr_atoms(c, name, attr, sym("symbol"), 0, 1, &a);
}

void pref_addattrattr_long(t_class *c, const char *name, const char *attr, t_atom_long value) {
    t_atom a;
    atom_setlong(&a, value);
    class_attr_addattr_atoms(c, name, attr, sym("long"), 0, 1, &a);
}

t_symbol *pref_label(const char *label) {
    t_symbol *text = pref_translated(label);
    // The test is on the translated text, not on the label passed in: a translation with a space
    // in it is wrapped in double quotes, and a single word stays bare.
    if (!std::strchr(text->s_name, ' ')) return text;
    return gensym((std::string("\"") + text->s_name + "\"").c_str());
}

// Attaches the descriptive attributes by name, so the attribute must already be in the class. A
// null category, label or style is left out.
void pref_describe(t_class *c, const char *name, const char *label, const char *style,
                   const char *category, t_atom_long flags) {
    if (category) pref_addattrattr_sym(c, name, "category", pref_translated(category));
    if (label) pref_addattrattr_sym(c, name, "label", pref_label(label));
    if (style) pref_addattrattr_sym(c, name, "style", sym(style));
    if (flags & PREFERENCES_FLAGS_INVISIBLE) pref_addattrattr_long(c, name, "invisible", 1);
    // pref_store looks for this mark, so a definition with the DONTSAVE flag stays out of a file
    // written in mode 0.
    if (!(flags & PREFERENCES_FLAGS_DONTSAVE)) pref_addattrattr_long(c, name, "save", 1);
}

// Keeps a bare address on the attribute for pref_attrpointer to fetch later; what it points to
// must live as long as the attribute is used.
void pref_addpointer(t_class *c, const char *name, const char *attr, void *p) {
    t_atom a;
    atom_setobj(&a, p);
    class_attr_addattr_atoms(c, name, attr, sym("pointer"), 0, 1, &a);
}

t_symbol *pref_attrname(t_object *attr) {
    return attr ? reinterpret_cast<t_attribute *>(attr)->a_name : nullptr;
}

void *pref_attrpointer(t_object *attr, const char *which) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    void *value = nullptr;
    t_class *c = pref_class();
    t_symbol *name = pref_attrname(attr);
    // The lookup goes by name on the hooks' class and gives null when the attribute or its pointer
    // is not found there.
    if (c && name && class_attr_attr_getvalueof(c, name, sym(which), &ac, &av) == 0 && ac > 0)
        value = atom_getobj(av);
    // Freed whenever it was allocated, even if the lookup gave no usable value; the address has
    // been copied out by then.
    if (av) sysmem_freeptr(av);
    return value;
}

void *preferences_optionget(t_object *, t_object *attr, t_atom_long *ac, t_atom **av) {
    auto *p = static_cast<char *>(pref_attrpointer(attr, "optionpointer"));
    if (!p) return nullptr;
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != VEK_ERR_NONE) return reinterpret_cast<void *>(-4);
    // Read as a signed char, so a stored byte of 255 comes out as -1 whichever way the platform
    // treats plain char.
    atom_setlong(*av, static_cast<signed char>(*p));
    return nullptr;
}

void *preferences_optionset(t_object *, t_object *attr, t_atom_long ac, t_atom *av) {
    auto *p = static_cast<char *>(pref_attrpointer(attr, "optionpointer"));
    if (!p || !pref_has(ac, av)) return nullptr;
    *p = static_cast<char>(atom_getlong(av));
    // The notifier runs after the variable has changed and receives the value as stored: setting
    // 300 keeps the low byte, so both the variable and the notifier see 44.
    if (auto notify =
            reinterpret_cast<void (*)(t_object *, t_atom_long)>(pref_attrpointer(attr, "notifier")))
        notify(attr, static_cast<signed char>(*p));
    return nullptr;
}

} // namespace

PreferencesHooks &preferences_hooks() {
    // Built on the first call, so other files can fill in hooks during their own static
    // initialisation. Hooks that nobody has set are null, and the code here tests each one before
    // calling it.
    static PreferencesHooks hooks{};
    return hooks;
}

t_object *preferences_class_define(t_class *c, const char *name, const char *type,
                                   const char *label, const char *style, const char *category,
                                   t_atom_long, method get, method set, t_atom_long flags) {
    if (!c || !name) return nullptr;
    // A null type makes the attribute an "atom" one.
    t_object *attr = attribute_new(name, sym(type ? type : "atom"), flags, get, set);
    if (!attr || class_addattr(c, attr) != VEK_ERR_NONE) return nullptr;
    pref_describe(c, name, label, style, category, flags);
    return attr;
}

t_object *preferences_class_defineoption(t_class *c, const char *name, const char *label,
                                         const char *category, char *ptr, method notify,
                                         t_atom_long flags) {
    if (!c || !name) return nullptr;
    // With a variable given, the variable itself holds the value and the two accessors read and
    // write it. Without one the attribute has no custom accessors.
    method get = ptr ? as_method(preferences_optionget) : nullptr;
    method set = ptr ? as_method(preferences_optionset) : nullptr;
    t_object *attr = attribute_new(name, sym("char"), 0, get, set);
    if (!attr || class_addattr(c, attr) != VEK_ERR_NONE) return nullptr;
    pref_describe(c, name, label, "onoff", category, flags);
    // These follow class_addattr because they find the attribute by its name in the class.
    if (ptr) pref_addpointer(c, name, "optionpointer", ptr);
    if (notify) pref_addpointer(c, name, "notifier", reinterpret_cast<void *>(notify));
    return attr;
}

t_object *preferences_define(const char *name, const char *type, const char *label,
                             const char *style, const char *category, t_atom_long attrflags,
                             method get, method set, t_atom_long flags) {
    t_class *c = pref_class();
    if (!c || !name) return nullptr;
    // The attribute may be there already, for example because pref_ensureattr made a plain one for
    // a key in the file before the program defined it. It is then described and given its
    // accessors instead of being added twice.
    t_object *attr = class_attr_get(c, sym(name));
    if (!attr) {
        attr = attribute_new(name, sym(type ? type : "atom"), attrflags, get, set);
        if (!attr || class_addattr(c, attr) != VEK_ERR_NONE) return nullptr;
        pref_describe(c, name, label, style, category, flags);
        return attr;
    }
    pref_describe(c, name, label, style, category, flags);
    t_object *target = pref_target();
    // The value already held, perhaps from the file, is handed to the new setter so that the
    // setting takes effect. This comes before the accessors are installed, because afterwards the
    // value would be asked of the new getter instead of the old attribute.
    if (set && target) {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        if (object_attr_getvalueof(target, sym(name), &ac, &av) == VEK_ERR_NONE && ac > 0)
            reinterpret_cast<void *(*)(t_object *, t_object *, t_atom_long, t_atom *)>(set)(
                target, attr, ac, av);
        if (av) sysmem_freeptr(av);
    }
    if (set) object_method(attr, sym("setmethod"), sym("set"), set);
    if (get) object_method(attr, sym("setmethod"), sym("get"), get);
    return attr;
}

t_object *preferences_defineoption(const char *name, const char *label, const char *category,
                                   char *ptr, method notify, t_atom_long flags) {
    return preferences_class_defineoption(pref_class(), name, label, category, ptr, notify, flags);
}

// The accessors.

t_symbol *preferences_getsym(const char *key) {
    t_object *x = pref_target();
    // Without a target or a key, the single-value getters give the empty symbol or 0, while the
    // setters and the atom functions return VEK_ERR_GENERIC.
    return x && key ? object_attr_getsym(x, sym(key)) : sym("");
}

t_atom_long preferences_getlong(const char *key) {
    t_object *x = pref_target();
    return x && key ? object_attr_getlong(x, sym(key)) : 0;
}

char preferences_getchar(const char *key) {
    return static_cast<char>(preferences_getlong(key));
}

t_errcode preferences_setsym(const char *key, t_symbol *value) {
    t_object *x = pref_target();
    if (!x || !key) return VEK_ERR_GENERIC;
    return object_attr_setsym(x, sym(key), value);
}

t_errcode preferences_setlong(const char *key, t_atom_long value) {
    t_object *x = pref_target();
    if (!x || !key) return VEK_ERR_GENERIC;
    return object_attr_setlong(x, sym(key), value);
}

t_errcode preferences_setchar(const char *key, char value) {
    return preferences_setlong(key, value);
}

t_errcode preferences_getatoms(const char *key, t_atom_long *argc, t_atom **argv) {
    t_object *x = pref_target();
    if (!x || !key) return VEK_ERR_GENERIC;
    // Start with a count of 0 and a null pointer, and release the result with sysmem_freeptr, as
    // the callers in this file do.
    return object_attr_getvalueof(x, sym(key), argc, argv);
}

t_errcode preferences_setatoms(const char *key, t_atom_long argc, t_atom *argv) {
    t_object *x = pref_target();
    if (!x || !key) return VEK_ERR_GENERIC;
    return object_attr_setvalueof(x, sym(key), argc, argv);
}

t_errcode preferences_getatomforkey(t_symbol *key, t_atom *value) {
    // Answers from the file as it was read, not from the target, so later changes do not show. It
    // fails before a successful start-up read and again after preferences_save.
    if (!g_storedsub) return VEK_ERR_GENERIC;
    return dictionary_getatom(g_storedsub, key, value);
}

// Reading and writing preferences-style files.

namespace {

bool pref_skipped(t_symbol *key) {
    for (const char *k : kSkippedKeys)
        if (!std::strcmp(key->s_name, k)) return true;
    return false;
}

// Gives the target an attribute of that name when it has none: a plain saved attribute.
void pref_ensureattr(t_object *target, t_symbol *key) {
    t_object *own = pref_target();
    // For the preferences object the attribute goes on the class; for another target it goes on
    // that object alone, so the rest of its class is untouched.
    if (own && target == own) {
        t_class *c = pref_class();
        if (class_attr_get(c, key)) return;
        t_object *attr = attribute_new(key->s_name, nullptr, 0, nullptr, nullptr);
        // The mark carries a key that no code has defined into the next save; without it the key
        // would drop out of the file.
        if (attr && class_addattr(c, attr) == VEK_ERR_NONE)
            pref_addattrattr_long(c, key->s_name, "save", 1);
        return;
    }
    if (object_attr_get(target, key)) return;
    t_object *attr = attribute_new(key->s_name, nullptr, 0, nullptr, nullptr);
    if (!attr || object_addattr(target, attr) != VEK_ERR_NONE) return;
    t_atom one;
    atom_setlong(&one, 1);
    object_attr_addattr_atoms(target, key, "save", sym("long"), 0, 1, &one);
}

// The clones of the objects among the values read into each target (dictionaries, arrays),
// kept for the rest of the run: an attribute holds only their addresses, and the dictionary of
// the file is freed at shutdown or at the next read.
t_dictionary *pref_holder(t_object *target) {
    // Allocated once and not destroyed, so no destructor frees the clones at exit while attributes
    // still hold their addresses.
    static auto *holders = new std::vector<std::pair<t_object *, t_dictionary *>>();
    for (const auto &[held, values] : *holders)
        if (held == target) return values;
    t_dictionary *values = dictionary_new();
    // If no dictionary can be made nothing is recorded, and pref_setfromentry then leaves the
    // attribute as it is.
    if (values) holders->emplace_back(target, values);
    return values;
}

bool pref_hasobjects(t_atom_long ac, const t_atom *av) {
    return std::any_of(av, av + ac, [](const t_atom &a) { return a.a_type == ATOM_OBJ; });
}

// A clone of the entry, alone under its key in a new dictionary; null when it cannot be made.
t_dictionary *pref_cloneentry(t_dictionary *sub, t_symbol *key) {
    t_dictionary *clone = dictionary_new();
    // The list of keys to copy ends with a null.
    t_symbol *keys[] = {key, nullptr};
    // The entry is looked for as well, so a copy that reports success but left the key out counts
    // as a failure.
    if (clone && dictionary_copyentries(sub, clone, keys) == VEK_ERR_NONE &&
        dictionary_hasentry(clone, key))
        return clone;
    if (clone) object_free(clone);
    return nullptr;
}

// Sets the target's attribute from the entry of the file; a value with objects in it from a
// clone the holder keeps. The clone an earlier read left for the key goes once the attribute has
// let go of it.
void pref_setfromentry(t_object *target, t_dictionary *sub, t_symbol *key) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // The holder is fetched first: without a place to keep a clone, the attribute is not changed
    // at all.
    t_dictionary *holder = pref_holder(target);
    if (!holder || dictionary_getatoms(sub, key, &ac, &av) != VEK_ERR_NONE) return;
    t_dictionary *clone = nullptr;
    if (pref_hasobjects(ac, av)) {
        clone = pref_cloneentry(sub, key);
        if (!clone) return;
        // Points ac and av at the clone's values, so the attribute receives addresses that outlive
        // the file's dictionary.
        dictionary_getatoms(clone, key, &ac, &av);
    }
    // The order of these three steps matters. Deleting the old clone before the new value is set
    // would leave the attribute pointing at freed objects, and deleting after the append would
    // remove the new clone. The delete also runs for plain values, so a clone goes when the file
    // now holds, say, a number under that key.
    object_attr_setvalueof(target, key, ac, av);
    dictionary_deleteentry(holder, key);
    // Should the holder not take the clone, it is left unfreed: the attribute refers to it.
    if (clone) dictionary_appenddictionary(holder, key, clone);
}

bool pref_saved(t_object *x, t_symbol *name) {
    return object_attr_attr_getlong(x, name, sym("save")) != 0;
}

bool pref_isprototype(t_dictionary *proto, t_symbol *name, t_atom_long ac, t_atom *av) {
    t_atom_long pc = 0;
    t_atom *pv = nullptr;
    // A missing prototype entry or a different number of atoms means "not the default", so the
    // value is written: three atoms against a default of four are stored without comparing any.
    if (!proto || dictionary_getatoms(proto, name, &pc, &pv) != VEK_ERR_NONE || pc != ac)
        return false;
    for (t_atom_long i = 0; i < ac; ++i)
        if (!atom_equal(pv + i, av + i)) return false;
    return true;
}

void pref_store(t_dictionary *out, t_object *x, t_symbol *name, t_atom_long mode,
                t_dictionary *proto) {
    // Bit 1 of the mode stores attributes whether or not they are marked "save"; bit 2 leaves out
    // values equal to the class prototype. Mode 0, used by preferences_save, writes the marked
    // ones even at their defaults, and mode 3 writes whatever differs from them.
    if (!(mode & 1) && !pref_saved(x, name)) return;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // An attribute with no atoms is left out instead of being written as an empty entry.
    if (object_attr_getvalueof(x, name, &ac, &av) == VEK_ERR_NONE && ac > 0 &&
        !((mode & 2) && pref_isprototype(proto, name, ac, av))) {
        // Objects in a value belong to whoever set it: the written dictionary only refers to them.
        if (ac == 1 && av->a_type == ATOM_OBJ)
            dictionary_appendobject_flags(out, name, static_cast<t_object *>(atom_getobj(av)),
                                          DICTIONARY_ENTRY_FLAG_NOTOWNED);
        else if (ac == 1)
            dictionary_appendatom(out, name, av);
        else
            dictionary_appendatoms_flags(out, name, ac, av, DICTIONARY_ENTRY_FLAG_NOTOWNED);
    }
    // Releases only the array of atoms, not the objects they refer to.
    if (av) sysmem_freeptr(av);
}

std::string pref_jsontext(t_dictionary *d) {
    t_object *writer = static_cast<t_object *>(object_new(sym("nobox"), sym("jsonwriter")));
    if (!writer) return {};
    object_method(writer, sym("writedictionary"), d);
    t_handle *h = nullptr;
    object_method(writer, sym("getoutput"), &h);
    // The text is copied before the writer is freed. An empty result stands for failure, and the
    // writing functions treat it so.
    std::string text = h && h->h_data ? std::string(h->h_data) : std::string();
    object_free(writer);
    return text;
}

} // namespace

// The file's full name in the folder, whether or not it exists yet.
std::string pref_fullname(short path, const char *name) {
    char folder[MAX_PATH_CHARS];
    if (!name || path_topathname(path, "", folder) != 0) return {};
    std::string full = folder;
    // The slash is added only where it is missing: "/a" and "/a/" both give "/a/name". An empty
    // result means the folder has no usable name.
    if (full.empty() || full.back() != '/') full += '/';
    return full + name;
}

namespace {

// A file that holds the text already is left as it is: setting a preference to the value read
// from its file at start, or saving what nobody changed, writes nothing.
int pref_writetext(const std::string &full, const std::string &text, bool made) {
    std::string held;
    // Only a complete text is compared. If the present file is missing or cannot be read, the
    // write goes ahead.
    if (made && appfile_read(full, &held) == 0 && held == text) return 0;
    return replacefile_write(full.c_str(), made ? text.data() : nullptr, text.size());
}

} // namespace

// On success the caller owns *dict and frees it with object_free; *sub lies inside it and must not
// be used after that. On failure neither is written.
t_errcode preferences_readfile(short path, const char *name, t_object *target, t_symbol *key,
                               t_dictionary **dict, t_dictionary **sub) {
    t_dictionary *d = nullptr;
    if (dictionary_read(name, path, &d) != VEK_ERR_NONE || !d) return VEK_ERR_GENERIC;
    t_dictionary *s = nullptr;
    // A file that parses but lacks the key counts as a failed read, which at start-up leads to its
    // being set aside.
    if (dictionary_getdictionary(d, key, &s) != VEK_ERR_NONE || !s) {
        object_free(d);
        return VEK_ERR_GENERIC;
    }
    t_atom_long count = 0;
    t_symbol **keys = nullptr;
    dictionary_getkeys_ordered(s, &count, &keys);
    for (t_atom_long i = 0; i < count; ++i) {
        if (pref_skipped(keys[i])) continue;
        // Must come before the value is set, so that there is an attribute of that name to receive
        // it.
        pref_ensureattr(target, keys[i]);
        pref_setfromentry(target, s, keys[i]);
    }
    if (keys) dictionary_freekeys(s, count, keys);
    *dict = d;
    *sub = s;
    return VEK_ERR_NONE;
}

t_errcode preferences_writefile(t_atom_long mode, t_symbol *key, t_object *x, const char *name,
                                short path) {
    if (!x || !key || !name) return VEK_ERR_GENERIC;
    // Declared ahead of the dictionaries so that a failed allocation while values are gathered is
    // noticed. The result would be a text with entries missing, and it must not be written as if
    // it were whole.
    SysmemFailureWatch watch;
    t_dictionary *outer = dictionary_new();
    t_dictionary *inner = dictionary_new();
    t_dictionary *proto = dictionary_prototypefromclass(object_class(x));
    t_atom_long count = 0;
    t_symbol **names = nullptr;
    object_attr_getnames(x, &count, &names);
    for (t_atom_long i = 0; i < count; ++i)
        pref_store(inner, x, names[i], mode, proto);
    if (names) sysmem_freeptr(names);
    // Once appended, the inner dictionary belongs to the outer one and goes with it. Only when the
    // append did not happen does the inner one have to be freed separately.
    bool held = outer && inner && dictionary_appenddictionary(outer, key, inner) == VEK_ERR_NONE;
    if (!held && inner) object_free(inner);
    // The text has to be made before outer is freed, as that also frees the entries being written.
    std::string text = held ? pref_jsontext(outer) : std::string();
    if (outer) object_free(outer);
    bool made = !text.empty() && !watch.failed();
    std::string full = pref_fullname(path, name);
    int err = full.empty() ? -1 : pref_writetext(full, text, made);
    if (err != 0) {
        error("error %d writing %s", err, name);
        return VEK_ERR_GENERIC;
    }
    return VEK_ERR_NONE;
}

namespace {

bool g_keepfile = false;                // the file read at start-up is not to be saved over
std::string *g_folderproblem = nullptr; // the folder's problem last posted, or null

// True when a file or a link of the name exists.
bool pref_exists(const std::string &name) {
    platform_files::Info info;
    // The last argument keeps stat from following links, so a link whose target is gone still
    // counts as a name in use.
    return platform_files::stat(name.c_str(), &info, false) == 0;
}

// True when a file can be made in the folder: one is made there and removed again.
bool pref_writable(const std::string &folder) {
    // The process number in the name keeps two running copies of the program from colliding on the
    // exclusive create.
    std::string probe = folder + "/.vekpreferences-" + std::to_string(platform_process::self_id());
    platform_files::Descriptor fd = platform_files::kNoDescriptor;
    if (platform_files::create_exclusive(probe.c_str(), &fd) != 0) return false;
    platform_files::close(fd);
    platform_files::unlink(probe.c_str());
    return true;
}

// Posts a problem of the folder unless it is the one posted last; no problem clears it.
void pref_folderproblem(const std::string &problem) {
    if (problem.empty()) {
        delete std::exchange(g_folderproblem, nullptr);
        return;
    }
    // A folder that stays unwritable from start-up to the save is reported once. A different
    // problem, or the same one after the folder had worked in between, is posted again.
    if (g_folderproblem && *g_folderproblem == problem) return;
    error("%s; preferences will not be saved", problem.c_str());
    delete g_folderproblem;
    g_folderproblem = new std::string(problem);
}

} // namespace

t_errcode preferences_openfolder(t_pathid *folder, bool writing) {
    if (preferences_path(nullptr, 1, folder) != VEK_ERR_NONE) {
        pref_folderproblem("cannot make the preferences folder " + preferences_foldername());
        return VEK_ERR_GENERIC;
    }
    std::string name = preferences_foldername();
    // Probed for reading as well, so the user learns at start-up that changes will not be kept.
    bool writable = pref_writable(name);
    pref_folderproblem(writable ? "" : "cannot write in the preferences folder " + name);
    // An unwritable folder fails only a caller that wants to write; a reader goes on with the
    // folder already set.
    return writing && !writable ? VEK_ERR_GENERIC : VEK_ERR_NONE;
}

namespace {

// The first of name.bad, name.bad-1, name.bad-2, ... that names nothing yet.
std::string pref_asidename(const std::string &full) {
    std::string aside = full + ".bad";
    // With name.bad and name.bad-1 both present, the loop ends on name.bad-2, so an earlier
    // set-aside file is not overwritten.
    for (int n = 1; pref_exists(aside); ++n)
        aside = full + ".bad-" + std::to_string(n);
    return aside;
}

// A file that did not read is moved aside under a name of its own before the defaults apply, so
// it is never lost; one that cannot be opened, or moved, stays as it is and is not saved over.
void pref_setaside(const std::string &full) {
    // No file at all is the ordinary first start: nothing is posted and the later save may create
    // the file.
    if (full.empty() || !pref_exists(full)) return;
    std::string bytes;
    if (int err = appfile_read(full, &bytes)) {
        g_keepfile = true;
        error("cannot read the preferences file %s (%s); it is left as it is", full.c_str(),
              std::strerror(err));
        return;
    }
    std::string aside = pref_asidename(full);
    // After a successful move g_keepfile stays false, so the save can write a new file under the
    // old name.
    if (int err = appfile_rename(full, aside)) {
        g_keepfile = true;
        error("the preferences file %s did not read and cannot be moved aside (%s); it is left "
              "as it is",
              full.c_str(), std::strerror(err));
        return;
    }
    error("the preferences file %s did not read; it was moved to %s", full.c_str(), aside.c_str());
}

} // namespace

void preferences_startup() {
    if (g_stored) object_free(g_stored); // read again: the earlier file is let go
    // Cleared at once, so that a return further down does not leave pointers to the freed
    // dictionary.
    g_stored = nullptr;
    g_storedsub = nullptr;
    g_keepfile = false;
    t_pathid folder = 0;
    if (preferences_openfolder(&folder, false) != VEK_ERR_NONE) return;
    if (preferences_readfile(folder, kPreferencesFile, pref_target(), sym("preferences"), &g_stored,
                             &g_storedsub) == VEK_ERR_NONE)
        return;
    // A failed read may also mean that the file does not exist; pref_setaside tells the two cases
    // apart.
    pref_setaside(pref_fullname(folder, kPreferencesFile));
    if (preferences_hooks().applydefaults) preferences_hooks().applydefaults();
}

void preferences_save() {
    t_pathid folder = 0;
    // The folder is opened even when the file is to be kept, so a folder problem is still
    // reported.
    if (preferences_openfolder(&folder, true) == VEK_ERR_NONE && !g_keepfile)
        preferences_writefile(0, sym("preferences"), pref_target(), kPreferencesFile, folder);
    // Let go whether or not the write succeeded. The values are held by the target's attributes,
    // with objects among them kept by the holders.
    if (g_stored) object_free(g_stored);
    g_stored = nullptr;
    g_storedsub = nullptr;
}

t_errcode preferences_writedictionary(t_dictionary *d, const char *filename) {
    t_pathid folder = 0;
    t_errcode err = preferences_openfolder(&folder, true);
    if (err != VEK_ERR_NONE) return err;
    std::string full = pref_fullname(folder, filename);
    SysmemFailureWatch watch;
    std::string text = d ? pref_jsontext(d) : std::string();
    if (full.empty()) return VEK_ERR_GENERIC;
    // A null dictionary also ends up here with an empty text, and so is handled as a text that
    // could not be made.
    bool made = !text.empty() && !watch.failed();
    int failed = pref_writetext(full, text, made);
    if (failed) error("error %d writing %s", failed, filename);
    return failed ? VEK_ERR_GENERIC : VEK_ERR_NONE;
}

t_errcode preferences_readdictionary(const char *filename, t_dictionary **d) {
    t_pathid folder = 0;
    // Goes straight to the folder without the write probe, so reading posts no folder problem. The
    // folder is created if needed.
    t_errcode err = preferences_path(nullptr, 1, &folder);
    if (err != VEK_ERR_NONE) return err;
    return dictionary_read(filename, folder, d);
}

short preferences_getpath(const char *subfolder, short create, t_pathid *path) {
    t_pathid folder = 0;
    // Zeroed first, so a caller that ignores the -1 does not go on with an old folder id; the real
    // id is stored only after both steps have succeeded.
    if (path) *path = 0;
    if (preferences_path(nullptr, create, &folder) != VEK_ERR_NONE) return -1;
    // A null or empty subfolder means the preferences folder itself. The create argument applies
    // to both levels.
    if (subfolder && *subfolder &&
        preferences_subpath(subfolder, folder, create, &folder) != VEK_ERR_NONE)
        return -1;
    if (path) *path = folder;
    return 0;
}

t_atom_long noloadbangdisable_get() {
    return g_noloadbangdisable;
}

t_atom_long noloadbangdisable_set(t_atom_long value) {
    // Stored as given, without limiting it to 0 or 1.
    g_noloadbangdisable = value;
    return value;
}
