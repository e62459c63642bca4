// dict objects: "dict" holds a named dictionary and answers messages that read, write, list,
// import, export and edit it; "dictwrap" gives code the same operations with results in a
// return atom.
#include "storage/formats/dictobject.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/host/servicehooks.h"
#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "storage/dialogs/dialog.h"
#include "storage/formats/dictobj_internal.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_attr.h"
#include "vek_atomtext.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_inout.h"
#include "vek_json.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_path.h"
#include "vek_post.h"
#include "vek_proxy.h"
#include "vek_qelem.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_systhread.h"

namespace {

// key_path reads at most kMaxKeyPath - 1 characters of a path, that is 2047; a longer one is cut
// there before it is split.
constexpr std::size_t kMaxKeyPath = 2048;
// Sizes the outlets array and bounds both the creation loop in dict_new and the outlet texts in
// dict_assist, so the enum of outlets and the kOutlets texts must keep the same count and order.
constexpr t_atom_long kOutletCount = 4;
constexpr t_fourcc kJsonType = 0x4A534F4E;  // 'JSON'
constexpr t_fourcc kTextType = 0x54455854;  // 'TEXT'
constexpr std::size_t kGeneratedDigits = 9; // "u" and nine digits: a name symbol_unique made

// Instance data of both classes. The t_object has to stay first, since instances are passed around
// and cast as plain objects. A "dictwrap" gets no outlets, proxy or editor, which is why dict_free
// tests the pointers before it frees them.
struct t_dictobject {
    t_object ob;
    void *outlets[kOutletCount]; // dictionary, value, keys, names
    // The second inlet; dict_dictionary asks proxy_getinlet which inlet a message came in by.
    t_proxy *proxy;
    t_atom_long inletnum;
    // The name the dictionary is registered under, also read directly by the "name" attribute;
    // dict_setname changes it together with dict.
    t_symbol *name;
    // Nonzero makes dict_appendtodictionary save the contents with the box.
    t_atom_long embed;
    // A reference to a registered dictionary that other objects may hold under the same name, so
    // it is given back with dictobj_release and not with object_free.
    t_dictionary *dict;
    // The open editor window, null while there is none; dict_edclose resets it.
    t_object *editor;
};

enum { kDictOutlet, kValueOutlet, kKeysOutlet, kNamesOutlet };

// Null until define_dict has succeeded; dict_initclass takes it as the sign that the classes
// exist.
t_class *g_dict = nullptr;
t_class *g_dictwrap = nullptr;

t_symbol *sym(const char *s) {
    return gensym(s);
}

t_outlet *outlet_at(t_dictobject *x, int which) {
    return static_cast<t_outlet *>(x->outlets[which]);
}

// The message goes out from the dictionary itself and not from the box, so it concerns whoever
// watches that dictionary, whichever object made the change.
void notify_modified(t_dictionary *d) {
    if (d) object_notify(d, sym("modified"), nullptr);
}

// Setting the name: the dictionary registered under it (a new one when none is) becomes ours.
t_errcode dict_setname(t_dictobject *x, void *, t_atom_long argc, t_atom *argv) {
    // No argument, or one that is not a symbol, falls back to a default that the next step swaps
    // for a unique name. dict_new and wrap_new count on this when they call with no arguments.
    t_symbol *name =
        argc > 0 && argv && atom_gettype(argv) == ATOM_SYM ? atom_getsym(argv) : sym("");
    if (name == sym("")) name = symbol_unique();
    // Setting the name it already has keeps the dictionary and its reference as they are.
    if (name == x->name && x->dict) return VEK_ERR_NONE;
    t_dictionary *fresh = dictionary_new();
    if (!fresh) return VEK_ERR_OUT_OF_MEM;
    // From here on the returned dictionary counts, not fresh: when the name was taken it is the
    // one already registered. The name is passed by address, and its value after the call is what
    // the object keeps.
    t_dictionary *registered = dictobj_register(fresh, &name);
    if (!registered) return VEK_ERR_GENERIC;
    // The old dictionary is let go once the new one is in hand, so a failure above leaves the
    // object with its former name and contents.
    if (x->dict) dictobj_release(x->dict);
    x->dict = registered;
    x->name = name;
    return VEK_ERR_NONE;
}

// A key path "a::b::c[n]": the dictionary holding the last key, the key, and the index (-1
// without one). False, with the error posted, when a nested dictionary is missing.
struct KeyPath {
    t_dictionary *dict = nullptr;
    t_symbol *key = nullptr;
    t_atom_long index = -1;
};

// Walks from the object's own dictionary one "::" at a time. With "a::b::c[2]" the loop opens "a",
// then "b" inside it; "c[2]" is left over and splits into key "c" and index 2. forset changes just
// the wording of the error, and without indexed a bracket stays part of the key. out is filled in
// on success and left alone on failure.
bool key_path(t_dictobject *x, t_symbol *whole, bool forset, bool indexed, KeyPath *out) {
    std::string text(whole->s_name, std::min(std::strlen(whole->s_name), kMaxKeyPath - 1));
    t_dictionary *d = x->dict;
    std::size_t at = 0;
    // A path without "::" skips the loop and stays in the top dictionary; sep + 2 steps over both
    // colons.
    for (std::size_t sep; (sep = text.find("::", at)) != std::string::npos; at = sep + 2) {
        std::string part = text.substr(at, sep - at);
        t_dictionary *inner = nullptr;
        // Levels in between have to exist already: "set" does not create them, it fails here as
        // "get" does.
        if (dictionary_getdictionary(d, sym(part.c_str()), &inner) != 0 || !inner) {
            if (forset)
                object_error(&x->ob, "no dictionary named %s, cannot set value", part.c_str());
            else
                object_error(&x->ob, "no dictionary named %s, cannot get value", part.c_str());
            return false;
        }
        d = inner;
    }
    std::string last = text.substr(at);
    std::size_t open = last.rfind('[');
    // A bracket that was found means last is not empty, which back() needs.
    if (indexed && open != std::string::npos && last.back() == ']') {
        long n = 0;
        // Without a number after the bracket the text stays as it is, so "c[x]" is the plain key
        // "c[x]".
        if (std::sscanf(last.c_str() + open + 1, "%ld", &n) == 1) {
            out->index = narrow_clamped<t_atom_long>(n);
            last.resize(open);
        }
    }
    out->dict = d;
    out->key = sym(last.c_str());
    return true;
}

// The value's atoms copied, string objects read as symbols; empty for a missing key.
std::vector<t_atom> value_atoms(t_dictionary *d, t_symbol *key) {
    // The atoms dictionary_getatoms gives are the dictionary's own storage, which store_indexed
    // writes through. The copy lets callers such as dict_append store to the same key while they
    // still use the old value.
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    if (dictionary_getatoms(d, key, &argc, &argv) != 0 || argc < 1 || !argv) return {};
    std::vector<t_atom> out(argv, argv + argc);
    // Once converted, a string can go out of an outlet or into a collection like a symbol.
    for (t_atom &a : out)
        if (atom_gettype(&a) == ATOM_OBJ && a.a_value.w_obj &&
            object_classname(a.a_value.w_obj) == sym("string"))
            atom_setsym(&a, sym(string_getptr(reinterpret_cast<t_string *>(a.a_value.w_obj))));
    return out;
}

// "dictionary" name, the object's own dictionary, or a "dictwrap": the dictionary it names.
t_dictionary *object_dictionary(t_object *o) {
    // The pointer is borrowed from the object, so callers that want to keep the contents pass it
    // to clone_of. Null stands for an object of another class.
    if (!o) return nullptr;
    // The cast holds because "dictwrap" instances are t_dictobject too.
    if (object_classname(o) == sym("dictwrap")) return reinterpret_cast<t_dictobject *>(o)->dict;
    if (object_classname(o) == sym("dictionary")) return reinterpret_cast<t_dictionary *>(o);
    return nullptr;
}

// The copy belongs to the caller: store_one hands it to the target dictionary, wrap_get to
// wrap_new_holding.
t_dictionary *clone_of(t_dictionary *d) {
    return static_cast<t_dictionary *>(object_method(d, sym("object_clone")));
}

// Stores one value as "set" does; false after posting a type error.
bool store_one(t_dictobject *x, t_dictionary *d, t_symbol *key, t_atom *v) {
    switch (atom_gettype(v)) {
    case ATOM_LONG:
    case ATOM_FLOAT:
    case ATOM_SYM: dictionary_appendatom(d, key, v); return true;
    // A dictionary goes in as a clone, so later edits of the source do not reach the nested copy.
    // Objects of other classes are stored themselves, not copied.
    case ATOM_OBJ: {
        auto *o = static_cast<t_object *>(atom_getobj(v));
        if (t_dictionary *source = object_dictionary(o))
            dictionary_appenddictionary(d, key, clone_of(source));
        else
            dictionary_appendobject(d, key, o);
        return true;
    }
    default: object_error(&x->ob, "can't set key with this data type"); return false;
    }
}

// The number of values picks the form: none stores a placeholder symbol, one goes through
// store_one, and more become an array of atoms. The exception is the pair "dictionary" and a name:
// "set k dictionary foo" nests a copy of the dictionary registered as foo.
void store_values(t_dictobject *x, t_dictionary *d, t_symbol *key, t_atom_long argc, t_atom *argv) {
    if (argc <= 0) {
        dictionary_appendsym(d, key, sym(""));
    } else if (argc == 1) {
        store_one(x, d, key, argv);
    } else if (atom_gettype(argv) == ATOM_SYM && atom_getsym(argv) == sym("dictionary") &&
               atom_gettype(argv + 1) == ATOM_SYM) {
        // When no dictionary has that name, the words are stored as an ordinary list, here
        // "dictionary foo".
        if (t_dictionary *copy = dictobj_findregistered_clone(atom_getsym(argv + 1)))
            dictionary_appenddictionary(d, key, copy);
        else
            dictionary_appendatoms(d, key, argc, argv);
    } else {
        dictionary_appendatoms(d, key, argc, argv);
    }
}

// Replaces atom n of the value in place.
void store_indexed(t_dictobject *x, const KeyPath &path, t_symbol *whole, t_atom_long argc,
                   t_atom *argv) {
    // An index names a single atom, so exactly one value can take its place; the length of the
    // array does not change.
    if (argc != 1) {
        object_error(&x->ob, "wrong number of values for setting array member %s", whole->s_name);
        return;
    }
    t_atom_long count = 0;
    t_atom *atoms = nullptr;
    // A missing key ends here without a message, as there is no array to index.
    if (dictionary_getatoms(path.dict, path.key, &count, &atoms) != 0) return;
    // Valid indexes run from 0 to count - 1: with three atoms, 2 is the last and 3 is an error.
    if (path.index < 0 || path.index >= count) {
        object_error(&x->ob, "index out of range for key %s", whole->s_name);
        return;
    }
    // atoms points into the dictionary, so this assignment is the whole store; no append follows.
    atoms[path.index] = *argv;
}

// Shared by "set" of both classes and by dict_append for a new key. The first atom is the key
// path, the rest are the values; without a symbol in front nothing happens.
void dict_set_impl(t_dictobject *x, t_atom_long argc, t_atom *argv) {
    if (argc < 1 || atom_gettype(argv) != ATOM_SYM) return;
    t_symbol *whole = atom_getsym(argv);
    KeyPath path;
    if (!key_path(x, whole, true, true, &path)) return;
    if (path.index >= 0)
        store_indexed(x, path, whole, argc - 1, argv + 1);
    else
        store_values(x, path.dict, path.key, argc - 1, argv + 1);
    // The dictionary that holds the key is told first. For a nested key the top one is told as
    // well, since that is the one registered under the name; the test keeps a plain key from being
    // announced twice.
    notify_modified(path.dict);
    if (path.dict != x->dict) notify_modified(x->dict);
}

// The value of "get": every atom, or the one an index selects; empty when nothing goes out.
std::vector<t_atom> get_value(t_dictobject *x, t_symbol *whole) {
    KeyPath path;
    if (!key_path(x, whole, false, true, &path)) return {};
    std::vector<t_atom> atoms = value_atoms(path.dict, path.key);
    // A missing key comes back empty even when an index was given, so the range error below is
    // about existing values.
    if (path.index < 0 || atoms.empty()) return atoms;
    // The index counts from 0, so with three atoms "k[2]" gives the last one and "k[3]" posts the
    // error.
    if (path.index >= static_cast<t_atom_long>(atoms.size())) {
        object_error(&x->ob, "index out of range for key %s", whole->s_name);
        return {};
    }
    return {atoms[static_cast<std::size_t>(path.index)]};
}

// Keys come in the dictionary's order unless sorted is set. The array from
// dictionary_getkeys_ordered has to go back through dictionary_freekeys, so the symbols are copied
// out first.
std::vector<t_symbol *> dict_keys(t_dictionary *d, bool sorted) {
    t_atom_long n = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(d, &n, &keys) != 0 || !keys) return {};
    if (sorted) symbolarray_sort(n, keys);
    std::vector<t_symbol *> out(keys, keys + n);
    dictionary_freekeys(d, n, keys);
    return out;
}

// "u123456789" matches, "u12345678" and "u12345678x" do not. A name of this form that a user typed
// is taken for a generated one as well.
bool looks_generated(const char *name) {
    // The length is settled before all_of runs, which keeps its range within the string.
    if (name[0] != 'u' || std::strlen(name) != kGeneratedDigits + 1) return false;
    return std::all_of(name + 1, name + 1 + kGeneratedDigits,
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Unless all is set, names that look generated are left out. The result is sorted in either case,
// and a failed lookup gives an empty list.
std::vector<t_symbol *> registered_names(bool all) {
    t_atom_long n = 0;
    t_symbol **names = nullptr;
    std::vector<t_symbol *> kept;
    if (object_register_getnames(sym("dictionary"), &n, &names) != 0 || !names) return kept;
    for (t_atom_long i = 0; i < n; ++i)
        if (all || !looks_generated(names[i]->s_name)) kept.push_back(names[i]);
    // Just the array is freed; the symbols it pointed to stay valid in kept.
    sysmem_freeptr(names);
    symbolarray_sort(static_cast<t_atom_long>(kept.size()), kept.data());
    return kept;
}

std::vector<t_atom> as_atoms(const std::vector<t_symbol *> &symbols) {
    std::vector<t_atom> atoms(symbols.size());
    for (std::size_t i = 0; i < symbols.size(); ++i)
        atom_setsym(&atoms[i], symbols[i]);
    return atoms;
}

// A symbol first is the selector; otherwise the atoms go out as a list.
void send_list(t_outlet *o, std::vector<t_atom> atoms) {
    // Nothing goes out for an empty list, so "getkeys" on a dictionary without keys is silent.
    if (atoms.empty()) return;
    // Keys a, b and c go out as message "a" with arguments b and c. That reads the same as the
    // list, but the count passed on is one less.
    if (atom_gettype(atoms.data()) == ATOM_SYM)
        outlet_anything(o, atom_getsym(atoms.data()), narrow_clamped<short>(atoms.size() - 1),
                        atoms.size() > 1 ? atoms.data() + 1 : nullptr);
    else
        outlet_list(o, sym("list"), narrow_clamped<short>(atoms.size()), atoms.data());
}

// Just the name travels, not the contents: the receiver looks the dictionary up by it, as
// dict_dictionary does.
void send_reference(t_dictobject *x) {
    t_atom name;
    atom_setsym(&name, x->name);
    outlet_anything(outlet_at(x, kDictOutlet), sym("dictionary"), 1, &name);
}

// File names of import and export end in ".json".
std::string json_name(t_symbol *given) {
    // The last dot decides and case counts: "data" becomes "data.json", "data.txt" becomes
    // "data.txt.json", and "data.json" stays.
    std::string name = given->s_name;
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.substr(dot) != ".json") name += ".json";
    return name;
}

// The contents are copied into the dictionary already held instead of swapping the pointer, so the
// registration stays intact and other holders of the name see the change. The caller still owns
// from and has to free it.
void replace_contents(t_dictobject *x, t_dictionary *from) {
    dictionary_clone_to_existing(from, x->dict);
    notify_modified(x->dict);
}

// Reads the JSON file into the dictionary; a dialog asks for the file when none is named.
void import_file(t_dictobject *x, t_symbol *given) {
    char name[MAX_PATH_CHARS] = "";
    t_pathid path = 0;
    t_fourcc found = 0;
    t_fourcc types[] = {kJsonType, kTextType};
    if (given && given->s_name[0]) {
        std::string wanted = json_name(given);
        std::snprintf(name, sizeof name, "%s", wanted.c_str());
        // The buffer is handed over writable along with the path, so the error message quotes
        // wanted instead.
        if (locatefile_extended(name, &path, &found, nullptr, 0) != 0) {
            object_error(&x->ob, "file not found: %s", wanted.c_str());
            return;
        }
    } else if (open_dialog(name, &path, &found, types, 2) != 0) {
        return;
    }
    t_dictionary *read = nullptr;
    t_errcode err = dictionary_read(name, path, &read);
    // The present contents are touched only after a successful read, so a broken file does not
    // cost the user the old data.
    if (err != VEK_ERR_NONE || !read) {
        object_error(&x->ob, "cannot read dictionary: %ld", static_cast<long>(err));
        return;
    }
    replace_contents(x, read);
    // replace_contents made a copy, so the dictionary read from the file is freed here.
    object_free(read);
}

// Writes the dictionary as JSON into the default folder, or where a save dialog says.
void export_file(t_dictobject *x, t_symbol *given) {
    char name[MAX_PATH_CHARS] = "";
    // Used as it is when a name is given; the dialog can replace it.
    t_pathid path = path_getdefault();
    if (given && given->s_name[0]) {
        std::snprintf(name, sizeof name, "%s", json_name(given).c_str());
    } else {
        t_fourcc type = kTextType;
        std::snprintf(name, sizeof name, "%s", "Export as JSON file...");
        // A nonzero result ends the export with nothing written.
        if (saveasdialog_extended(name, &path, &type, &type, 1) != 0) return;
        // The suffix is added after the dialog, because the user can type a name without it.
        // json_name returns a new string, so the buffer is not copied onto itself.
        std::snprintf(name, sizeof name, "%s", json_name(sym(name)).c_str());
    }
    dictionary_write(x->dict, name, path);
}

// Null tells the callers that no usable name came: import and export then open a dialog, the
// collection messages post an error, and wrap_get does nothing.
t_symbol *first_symbol(t_atom_long argc, t_atom *argv) {
    return argc > 0 && argv && atom_gettype(argv) == ATOM_SYM ? atom_getsym(argv) : nullptr;
}

// Has the signature the queue calls back with. dict_import queues it, and so does dict_new for a
// file named in the box.
void import_deferred(t_dictobject *x, t_symbol *, short argc, t_atom *argv) {
    import_file(x, first_symbol(argc, argv));
}

void export_deferred(t_dictobject *x, t_symbol *, short argc, t_atom *argv) {
    export_file(x, first_symbol(argc, argv));
}

// The collection object comes from a plug-in; without one no name is a valid reference.
bool coll_reference(t_dictobject *x, t_symbol *name) {
    // An s_thing that is null means no object is bound to the name. What kind of object it is gets
    // no test here; pull_deferred compares the stored name for that.
    if (!name || !name->s_thing) {
        object_error(&x->ob, "%s is not an object reference", name ? name->s_name : "");
        return false;
    }
    if (!class_findbyname(sym("box"), sym("coll"))) {
        object_error(&x->ob, "%s is not a valid coll reference", name->s_name);
        return false;
    }
    return true;
}

// A record of the collection's entry list, as the plug-in keeps it.
struct CollEntry {
    // pull_deferred reads these records straight from the plug-in's memory, so the order and types
    // of the fields have to match its layout exactly.
    CollEntry *next;
    CollEntry *prev;
    // The number of atoms that atoms points to.
    t_atom_long count;
    // Bits that tell which of the two key fields is in use.
    short flags;
    t_atom_long intkey;
    t_symbol *symkey;
    t_atom *atoms;
};
// The start of the collection's data, found through the s_thing of its name; the layout is bound
// to the plug-in in the same way as CollEntry.
struct CollData {
    t_object ob;
    CollEntry *head;
    t_symbol *name;
};

constexpr short kCollIntKey = 1;
constexpr short kCollSymKey = 2;

// Adds the entries to what the dictionary holds. It is not cleared first, so keys the collection
// does not have remain.
void pull_deferred(t_dictobject *x, t_symbol *, short argc, t_atom *argv) {
    t_symbol *name = first_symbol(argc, argv);
    if (!coll_reference(x, name)) return;
    auto *data = reinterpret_cast<CollData *>(name->s_thing);
    // The data has to carry the very symbol it was looked up by before its entry list is walked.
    if (data->name != name) {
        object_error(&x->ob, "%s is not a valid coll reference", name->s_name);
        return;
    }
    for (CollEntry *e = data->head; e; e = e->next) {
        t_symbol *key = nullptr;
        // A symbol key wins when both bits are set. Dictionary keys are symbols, so integer key 12
        // becomes "12".
        if (e->flags & kCollSymKey)
            key = e->symkey;
        else if (e->flags & kCollIntKey)
            key = sym(std::to_string(e->intkey).c_str());
        // An entry without a usable key has no place in a dictionary and is passed over.
        if (!key) continue;
        dictionary_appendatomarray(x->dict, key, atomarray_new(e->count, e->atoms));
    }
    // One notification after the loop covers the whole batch.
    notify_modified(x->dict);
}

// Works through messages and not through the plug-in's records: a temporary collection object
// opened under the same name receives a "store" for each key and is freed at the end.
void push_deferred(t_dictobject *x, t_symbol *, short argc, t_atom *argv) {
    t_symbol *name = first_symbol(argc, argv);
    if (!coll_reference(x, name)) return;
    t_atom args[2];
    atom_setsym(args, name);
    atom_setlong(args + 1, 1);
    auto *coll = static_cast<t_object *>(object_new_typed(sym("box"), sym("coll"), 2, args));
    if (!coll) return;
    for (t_symbol *key : dict_keys(x->dict, false)) {
        // The key leads and its atoms follow, so key k with the value 1 2 is sent as "store k 1
        // 2".
        std::vector<t_atom> message(1);
        atom_setsym(message.data(), key);
        std::vector<t_atom> value = value_atoms(x->dict, key);
        message.insert(message.end(), value.begin(), value.end());
        object_method_typed(coll, sym("store"), static_cast<t_atom_long>(message.size()),
                            message.data(), nullptr);
    }
    object_free(coll);
}

// Runs the call now on the main thread, else queues it there.
using t_deferred = void (*)(t_dictobject *, t_symbol *, short, t_atom *);
// On the main thread the work is done when this returns; from another thread it happens later, so
// callers cannot count on the result yet.
void on_main(t_dictobject *x, t_deferred fn, t_symbol *s, t_atom_long argc, t_atom *argv) {
    if (systhread_ismainthread())
        fn(x, s, narrow_clamped<short>(argc), argv);
    else
        defer_low(x, as_method(fn), s, narrow_clamped<short>(argc), argv);
}

// "dict" messages.

void dict_bang(t_dictobject *x) {
    send_reference(x);
}

void dict_dictionary(t_dictobject *x, t_symbol *name) {
    // The lookup takes a reference, which has to be released on each path after this test. An
    // unknown name is ignored.
    t_dictionary *source = dictobj_findregistered_retain(name);
    if (!source) return;
    // The name can be the object's own, for instance when its output is fed back; copying a
    // dictionary onto itself is skipped.
    if (source != x->dict) dictionary_clone_to_existing(source, x->dict);
    dictobj_release(source);
    // The left inlet passes the reference on, the right one just stores. The output comes before
    // the notification.
    if (proxy_getinlet(&x->ob) == 0) send_reference(x);
    notify_modified(x->dict);
}

// Copies as dict_dictionary does, but sends nothing and notifies no one. The "clone" of "dictwrap"
// runs through here too.
void dict_clone(t_dictobject *x, t_symbol *name) {
    t_dictionary *source = dictobj_findregistered_retain(name);
    if (!source) return;
    if (source != x->dict) dictionary_clone_to_existing(source, x->dict);
    dictobj_release(source);
}

void dict_clear(t_dictobject *x) {
    dictionary_clear(x->dict);
    notify_modified(x->dict);
}

void dict_get(t_dictobject *x, t_symbol *key) {
    std::vector<t_atom> value = get_value(x, key);
    if (value.empty()) return;
    // The whole path as typed is the selector, so "get a::b" answers "a::b" followed by the value.
    // The cast is for the outlet type that dictobj_internal.h declares.
    dictobj_outlet_anything(reinterpret_cast<struct outlet *>(outlet_at(x, kValueOutlet)), key,
                            static_cast<t_atom_long>(value.size()), value.data());
}

void dict_getsize(t_dictobject *x, t_symbol *whole) {
    KeyPath path;
    // Indexes are off here, so "k[0]" asks for a key of exactly that name.
    if (!key_path(x, whole, false, false, &path)) return;
    t_atom n;
    // A missing key is reported as 0, where "get" would stay silent; a missing nested dictionary
    // posts an error and sends nothing.
    atom_setlong(&n, static_cast<t_atom_long>(value_atoms(path.dict, path.key).size()));
    outlet_anything(outlet_at(x, kValueOutlet), whole, 1, &n);
}

void dict_set(t_dictobject *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    dict_set_impl(x, argc, argv);
}

void dict_append(t_dictobject *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    if (argc < 1 || atom_gettype(argv) != ATOM_SYM) return;
    t_symbol *key = atom_getsym(argv);
    t_atomarray *array = nullptr;
    // A value that is already an array grows in place.
    if (dictionary_getatomarray(x->dict, key, &array) == 0 && array) {
        atomarray_appendatoms(array, argc - 1, argv + 1);
    } else if (dictionary_hasentry(x->dict, key)) {
        // A single value is turned into an array: with k holding 1, "append k 2 3" stores 1 2 3.
        // argv + 1 leaves out the key.
        std::vector<t_atom> atoms = value_atoms(x->dict, key);
        atoms.insert(atoms.end(), argv + 1, argv + argc);
        dictionary_appendatoms(x->dict, key, static_cast<t_atom_long>(atoms.size()), atoms.data());
    } else {
        // A new key is handled as "set" would. That call does its own notifying, hence the return
        // before the one below.
        dict_set_impl(x, argc, argv);
        return;
    }
    notify_modified(x->dict);
}

void dict_getkeys(t_dictobject *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    // A nonzero argument asks for sorted keys.
    bool sorted = argc > 0 && atom_getlong(argv) != 0;
    send_list(outlet_at(x, kKeysOutlet), as_atoms(dict_keys(x->dict, sorted)));
}

void dict_getnames(t_dictobject *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    // A nonzero argument includes the generated names.
    bool all = argc > 0 && atom_getlong(argv) != 0;
    send_list(outlet_at(x, kNamesOutlet), as_atoms(registered_names(all)));
}

// Goes through defer_medium even on the main thread, unlike pull and push, so a dialog that
// import_file opens does not run inside the message.
void dict_import(t_dictobject *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    defer_medium(x, as_method(import_deferred), s, narrow_clamped<short>(argc), argv);
}

void dict_export(t_dictobject *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    defer_medium(x, as_method(export_deferred), s, narrow_clamped<short>(argc), argv);
}

void dict_pull(t_dictobject *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    on_main(x, pull_deferred, s, argc, argv);
}

void dict_push(t_dictobject *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    on_main(x, push_deferred, s, argc, argv);
}

// The text editor shows the dictionary as JSON.
t_string *json_text(t_dictionary *d) {
    t_object *writer = static_cast<t_object *>(object_new(sym("nobox"), sym("jsonwriter")));
    if (!writer) return nullptr;
    object_method(writer, sym("writedictionary"), d);
    t_handle *h = nullptr;
    object_method(writer, sym("getoutput"), &h);
    t_string *text = string_new(h && h->h_data ? h->h_data : "");
    object_free(writer);
    return text;
}

void dict_edit(t_dictobject *x) {
    // One editor per object: asking again brings the open window back instead of loading the text
    // anew, so unsaved edits stay.
    if (x->editor) {
        object_attr_setlong(x->editor, sym("visible"), 1);
        return;
    }
    // The object is passed as owner, so the editor can call its "okclose", "edclose" and
    // "getsyntax" methods.
    x->editor = static_cast<t_object *>(object_new(sym("nobox"), sym("jed"), &x->ob, 0));
    if (!x->editor) return;
    object_attr_setsym(x->editor, sym("title"), sym("Dictionary Editor"));
    object_attr_setlong(x->editor, sym("scratch"), 1);
    if (t_string *text = json_text(x->dict)) {
        object_method(x->editor, sym("settext"), string_getptr(text), sym("utf-8"));
        object_free(text);
    }
}

void dict_getsyntax(t_dictobject *, t_symbol **out) {
    if (out) *out = sym(".js");
}

// Asked when the editor closes with changes: 1 lets it close.
t_atom_long dict_okclose(t_dictobject *x, char *, short *) {
    // With no editor there is no text to check, so closing is allowed.
    if (!x->editor) return 1;
    char *text = nullptr;
    t_atom_long size = 0;
    object_method(x->editor, sym("gettext"), &size, &text);
    t_dictionary *parsed = nullptr;
    char errorstring[JSONREADER_ERRORSTRING_SIZE] = "";
    t_errcode err = dictobj_dictionaryfromstring(&parsed, text ? text : "", 1, errorstring);
    // The text was handed over by the editor and is freed here, after parsing and before the
    // branches.
    if (text) sysmem_freeptr(text);
    if (err == VEK_ERR_NONE && parsed) {
        replace_contents(x, parsed);
        object_free(parsed);
        return 1;
    }
    // A failed parse can still leave a partial dictionary behind, which must not leak.
    if (parsed) object_free(parsed);
    constexpr t_atom_long kFix = 1;
    t_atom_long answer = advise_hooks().advise_explain("Cannot Parse JSON: Please Fix The Errors",
                                                       errorstring, "Fix", "Discard", nullptr);
    // "Fix" is the first button and keeps the window open. Any other answer closes it, and the
    // dictionary keeps the contents it had before the edit.
    if (answer == kFix) return 0;
    object_error(&x->ob, "unable to parse dictionary from the editor window");
    return 1;
}

void dict_edclose(t_dictobject *x) {
    // The pointer must go now, or dict_edit would address a closed window and dict_free would free
    // it.
    x->editor = nullptr;
    object_notify(x, sym("editor_closed"), nullptr);
    notify_modified(x->dict);
}

void dict_appendtodictionary(t_dictobject *x, t_dictionary *boxdict) {
    // Runs when the box is saved. The clone gives the box dictionary its own copy under "data",
    // the key restore_embedded reads back.
    if (x->embed && boxdict) dictionary_appenddictionary(boxdict, sym("data"), clone_of(x->dict));
}

void dict_assist(t_dictobject *, void *, t_atom_long io, t_atom_long n, char *text) {
    static const char *const kInlets[] = {"dictionary input clones and sends, bang sends",
                                          "dictionary input clones but does not send"};
    static const char *const kOutlets[] = {
        "dictionary", "value for an invidual key in response to the 'get' message",
        "list of keys in response to 'getkeys' message",
        "list of dictionaries in response to 'getnames' message"};
    constexpr t_atom_long kInlet = 1;
    constexpr std::size_t kAssistMax = 512;
    // io is 1 for inlets, and other values are taken as outlets. The range tests keep n within the
    // two text tables; text has to have room for kAssistMax bytes.
    if (io == kInlet && n >= 0 && n < 2)
        std::snprintf(text, kAssistMax, "%s", kInlets[n]);
    else if (io != kInlet && n >= 0 && n < kOutletCount)
        std::snprintf(text, kAssistMax, "%s", kOutlets[n]);
}

// Serves both classes. The editor goes first, while the dictionary its close handler uses is still
// held. The dictionary is released and not freed, because others may share it.
void dict_free(t_dictobject *x) {
    if (x->editor) object_free(x->editor);
    if (x->proxy) proxy_delete(x->proxy);
    if (x->dict) dictobj_release(x->dict);
}

// The contents of a restored box dictionary's "data" replace the new dictionary's.
void restore_embedded(t_dictobject *x) {
    // While a patcher loads, "#D" is bound to the dictionary of the box being made. Its class is
    // checked before use, and without "data" the object's dictionary is left alone.
    auto *boxdict = reinterpret_cast<t_dictionary *>(sym("#D")->s_thing);
    t_dictionary *data = nullptr;
    if (boxdict && object_classname(boxdict) == sym("dictionary") &&
        dictionary_getdictionary(boxdict, sym("data"), &data) == 0 && data)
        dictionary_clone_to_existing(data, x->dict);
}

void *dict_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    dict_initclass();
    auto *x = g_dict ? static_cast<t_dictobject *>(object_alloc(g_dict)) : nullptr;
    if (!x) return nullptr;
    auto ac = narrow_clamped<short>(argc);
    // The number of plain arguments before the first attribute: for "foo data.json @embed 1" it is
    // 2, a name and a file.
    t_atom_long plain = attr_args_offset(ac, argv);
    // Outlets are added from right to left, so counting down makes index 0 the leftmost.
    for (t_atom_long i = kOutletCount - 1; i >= 0; --i)
        x->outlets[i] = outlet_new(x, nullptr);
    x->proxy = proxy_new(&x->ob, 1, &x->inletnum);
    // The typed name comes before the attributes, so a "name" attribute in the box has the last
    // word.
    if (plain > 0) dict_setname(x, nullptr, 1, argv);
    attr_args_process(x, ac, argv);
    // Neither source gave a dictionary, so one is registered under a unique name; the messages use
    // x->dict without testing it.
    if (!x->dict) dict_setname(x, nullptr, 0, nullptr);
    // The file named by the second argument is read from the queue, after construction and after
    // restore_embedded, so its contents replace the embedded ones.
    if (plain > 1 && atom_gettype(argv + 1) == ATOM_SYM)
        defer_low(x, as_method(import_deferred), sym("import"), 1, argv + 1);
    restore_embedded(x);
    return x;
}

// "dictwrap" messages: results in the return atom.

void wrap_clear(t_dictobject *x, t_symbol *, t_atom_long, t_atom *, t_atom *) {
    dictionary_clear(x->dict);
}

void wrap_clone(t_dictobject *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *) {
    if (t_symbol *name = first_symbol(argc, argv)) dict_clone(x, name);
}

// Declared ahead because wrap_get needs it and its definition depends on wrap_new.
t_object *wrap_new_holding(t_dictionary *d);

// Several atoms come back as a new atom array, a single one as itself. With no value the return
// atom is not touched.
void wrap_get(t_dictobject *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    t_symbol *key = first_symbol(argc, argv);
    if (!key || !rv) return;
    std::vector<t_atom> value = get_value(x, key);
    if (value.size() > 1) {
        atom_setobj(rv, atomarray_new(static_cast<t_atom_long>(value.size()), value.data()));
    } else if (value.size() == 1) {
        *rv = value[0];
        if (atom_gettype(rv) == ATOM_OBJ) {
            // The caller gets a "dictwrap" around a copy, so changes made through it do not reach
            // the nested dictionary.
            if (t_dictionary *d = object_dictionary(static_cast<t_object *>(atom_getobj(rv))))
                atom_setobj(rv, wrap_new_holding(clone_of(d)));
            else
                dictobj_atom_safety(rv);
        }
    }
}

void wrap_set(t_dictobject *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *) {
    dict_set_impl(x, argc, argv);
}

void wrap_getkeys(t_dictobject *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    std::vector<t_atom> keys = as_atoms(dict_keys(x->dict, argc > 0 && atom_getlong(argv) != 0));
    // An empty dictionary still gives an array, of length 0, while "getkeys" of "dict" sends
    // nothing.
    if (rv) atom_setobj(rv, atomarray_new(static_cast<t_atom_long>(keys.size()), keys.data()));
}

void wrap_getnames(t_dictobject *, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    std::vector<t_atom> names = as_atoms(registered_names(argc > 0 && atom_getlong(argv) != 0));
    if (rv) atom_setobj(rv, atomarray_new(static_cast<t_atom_long>(names.size()), names.data()));
}

void wrap_import(t_dictobject *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *) {
    // Runs at once and not from the queue, so the contents are in place when the call returns.
    import_file(x, first_symbol(argc, argv));
}

void wrap_export(t_dictobject *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *) {
    export_file(x, first_symbol(argc, argv));
}

void wrap_pull(t_dictobject *x, t_symbol *s, t_atom_long argc, t_atom *argv, t_atom *) {
    on_main(x, pull_deferred, s, argc, argv);
}

void wrap_push(t_dictobject *x, t_symbol *s, t_atom_long argc, t_atom *argv, t_atom *) {
    on_main(x, push_deferred, s, argc, argv);
}

// The same steps as dict_new for the name, in the same order, without outlets, proxy, file or
// embedded data.
void *wrap_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    dict_initclass();
    auto *x = g_dictwrap ? static_cast<t_dictobject *>(object_alloc(g_dictwrap)) : nullptr;
    if (!x) return nullptr;
    auto ac = narrow_clamped<short>(argc);
    if (attr_args_offset(ac, argv) > 0) dict_setname(x, nullptr, 1, argv);
    attr_args_process(x, ac, argv);
    if (!x->dict) dict_setname(x, nullptr, 0, nullptr);
    return x;
}

// A new "dictwrap" whose dictionary's contents are those of d, which it frees.
t_object *wrap_new_holding(t_dictionary *d) {
    // Called without arguments, wrap_new registers its dictionary under a unique name. d is freed
    // even if no wrapper could be made, so the caller must not use it afterwards.
    auto *w = static_cast<t_dictobject *>(wrap_new(nullptr, 0, nullptr));
    if (w && d) dictionary_clone_to_existing(d, w->dict);
    if (d) object_free(d);
    return w ? &w->ob : nullptr;
}

// The attribute is read straight from the field but set through dict_setname, so a new name also
// switches the dictionary.
void add_name_attr(t_class *c) {
    class_addattr(c, attr_offset_new("name", sym("symbol"), 0, nullptr, as_method(dict_setname),
                                     offsetof(t_dictobject, name)));
}

// Category and label go through translation, since users see them; "basic" is set for the
// attribute as well.
void add_label(t_class *c, const char *attr, const char *category, const char *label) {
    t_atom v;
    atom_setsym(&v, translation_hooks().gensym_tr(category));
    class_attr_addattr_atoms(c, attr, "category", sym("symbol"), 0, 1, &v);
    atom_setsym(&v, translation_hooks().gensym_tr(label));
    class_attr_addattr_atoms(c, attr, "label", sym("symbol"), 0, 1, &v);
    class_attr_addattr_parse(c, attr, "basic", sym("long"), 0, "1");
}

void define_dict() {
    t_class *c =
        class_new("dict", as_method(dict_new), as_method(dict_free),
                  static_cast<t_atom_long>(sizeof(t_dictobject)), nullptr, ATOM_LISTARGS, 0);
    // g_dict then stays null, dict_new returns null, and the next dict_initclass tries again.
    if (!c) return;
    class_addmethod(c, as_method(dict_bang), "bang", 0);
    class_addmethod(c, as_method(dict_dictionary), "dictionary", ATOM_SYM, 0);
    class_addmethod(c, as_method(dict_clone), "clone", ATOM_SYM, 0);
    class_addmethod(c, as_method(dict_clear), "clear", 0);
    class_addmethod(c, as_method(dict_get), "get", ATOM_SYM, 0);
    class_addmethod(c, as_method(dict_getsize), "getsize", ATOM_SYM, 0);
    class_addmethod(c, as_method(dict_set), "set", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(dict_append), "append", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(dict_getkeys), "getkeys", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(dict_getnames), "getnames", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(dict_import), "import", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(dict_export), "export", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(dict_pull), "pull_from_coll", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(dict_push), "push_to_coll", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(dict_edit), "edit", 0);
    // A double click does the same as "edit". The ATOM_CCALL entries are called by the host with
    // plain C arguments, so each handler's signature has to match what the host passes.
    class_addmethod(c, as_method(dict_edit), "dblclick", ATOM_CCALL, 0);
    class_addmethod(c, as_method(dict_edclose), "edclose", ATOM_CCALL, 0);
    class_addmethod(c, as_method(dict_okclose), "okclose", ATOM_CCALL, 0);
    class_addmethod(c, as_method(dict_getsyntax), "getsyntax", ATOM_CCALL, 0);
    class_addmethod(c, as_method(dict_appendtodictionary), "appendtodictionary", ATOM_CCALL, 0);
    class_addmethod(c, as_method(dict_assist), "assist", ATOM_CCALL, 0);
    add_name_attr(c);
    add_label(c, "name", "Dictionary", "Name");
    class_addattr(c, attr_offset_new("embed", sym("long"), 0, nullptr, nullptr,
                                     offsetof(t_dictobject, embed)));
    add_label(c, "embed", "Storage", "Embed");
    class_attr_addattr_parse(c, "embed", "style", sym("symbol"), 0, "onoff");
    class_register(sym("box"), c);
    g_dict = c;
}

// The ATOM_LISTRESULT handlers take one more parameter than list handlers, the return atom. The
// class is registered under "nobox", so it is made from code and not as a box in a patcher.
void define_dictwrap() {
    t_class *c =
        class_new("dictwrap", as_method(wrap_new), as_method(dict_free),
                  static_cast<t_atom_long>(sizeof(t_dictobject)), nullptr, ATOM_LISTARGS, 0);
    if (!c) return;
    class_addmethod(c, as_method(wrap_clear), "clear", ATOM_LISTRESULT, 0);
    class_addmethod(c, as_method(wrap_clone), "clone", ATOM_LISTRESULT, 0);
    class_addmethod(c, as_method(wrap_get), "get", ATOM_LISTRESULT, 0);
    class_addmethod(c, as_method(wrap_set), "set", ATOM_LISTRESULT, 0);
    class_addmethod(c, as_method(wrap_getkeys), "getkeys", ATOM_LISTRESULT, 0);
    class_addmethod(c, as_method(wrap_getnames), "getnames", ATOM_LISTRESULT, 0);
    class_addmethod(c, as_method(wrap_import), "import_json", ATOM_LISTRESULT, 0);
    class_addmethod(c, as_method(wrap_export), "export_json", ATOM_LISTRESULT, 0);
    class_addmethod(c, as_method(wrap_pull), "pull_from_coll", ATOM_LISTRESULT, 0);
    class_addmethod(c, as_method(wrap_push), "push_to_coll", ATOM_LISTRESULT, 0);
    add_name_attr(c);
    class_register(sym("nobox"), c);
    g_dictwrap = c;
}

} // namespace

// Both constructors call this, so the classes are set up whichever is asked for first; later calls
// return at once.
void dict_initclass() {
    if (g_dict) return;
    define_dict();
    define_dictwrap();
}
