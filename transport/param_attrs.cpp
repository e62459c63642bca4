// parameter attributes: the owner's "valueof" attribute, whose sub-attributes are the parameter's
// settings and what the box saves under "saved_attribute_attributes"; the owner's "_parameter_"
// entries that show them in the inspector; the saved settings read back from the box dictionary
// being built; and the info index of the settings.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/host/nativecall.h"
#include "runtime/host/servicehooks.h"
#include "transport/parameter.h"
#include "transport/parameter_internal.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_class.h"
#include "vek_attr.h"
#include "vek_dictionary.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Symbols are interned, so equal texts give the same pointer. Comparisons such as cls == S("")
// depend on that.
t_symbol *S(const char *s) {
    return gensym(s);
}

// Accessors return a pointer, so an error code travels inside it; null means success.
void *result(t_errcode e) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(e));
}

// The forwarding accessors and the inspector entries learn from this name which setting they
// serve, so one pair of functions can serve many attributes.
t_symbol *attr_name(void *attr) {
    return static_cast<t_attribute *>(attr)->a_name;
}

// How a sub-attribute reads and writes.
enum class Access {
    None,            // stored in the attribute itself (the owner)
    Fwd,             // the record's attribute of the same name
    Linknames,       // getter fwd; the setter links the long name and the scripting name
    Path,            // the box path; setting does nothing
    Type,            // the record's type, set only as the type menu allows
    TypeEnable,      // the type menu's enabling
    Mval,            // the owner's "valueof"
    Lval,            // the record's linear value
    InitialEditable, // whether the initial value shows in the inspector
    Scriptname,      // the box's scripting name
};

// One sub-attribute of "valueof", in the order they are added. file: the flag 0x200 applies
// when the owner lies in a file-based sub-patcher. extras: attribute-attributes as
// "name=value" words joined by '|' (values are numbers or symbols; the others are texts).
struct SubAttr {
    const char *name;
    const char *type;
    bool file;
    Access access;
    const char *label; // null: none
    int order;         // -1: none
    const char *extras;
    const char *deflt; // null: no default; a text of atoms
};

// The quotes keep "Int (0-255)" together as one menu item, which makes three items here and four
// with Blob.
constexpr const char *kTypeMenu = "Float \"Int (0-255)\" Enum";
constexpr const char *kTypeMenuBlob = "Float \"Int (0-255)\" Enum Blob";

// The flags in extras steer both the box and the inspector. A row with save=1 and invisible=1,
// such as parameter_mmin, is saved without an entry of its own, while parameter_range with save=0
// and inspector=1 gets an entry and is not saved.
const SubAttr kSubAttrs[] = {
    {"parameter_order", "long", false, Access::Fwd, "Order", 1,
     "save=1|showforblob=1|showforfile=1", "0"},
    {"parameter_linknames", "char", false, Access::Linknames, "Link to Scripting Name", 2,
     "save=1|style=onoff", "0"},
    {"parameter_longname", "symbol", false, Access::Fwd, "Long Name", 3,
     "save=1|showforblob=1|showforfile=1", nullptr},
    {"parameter_shortname", "symbol", false, Access::Fwd, "Short Name", 4, "save=1|showforblob=1",
     nullptr},
    {"parameter_index", "long", true, Access::Fwd, nullptr, -1, "", nullptr},
    {"parameter_path", "symbol", true, Access::Path, nullptr, -1, "", nullptr},
    {"parameter_type", "long", true, Access::Type, "Type", 5,
     "save=1|invisible=1|inspector=0|style=enumindex|blobenable=0", nullptr},
    {"parameter_type_enable", "char", true, Access::TypeEnable, nullptr, -1, "invisible=1",
     nullptr},
    {"parameter_mmin", "float64", true, Access::Fwd, "Min", 6, "save=1|invisible=1", "0"},
    {"parameter_mmax", "float64", true, Access::Fwd, "Duz", 7, "save=1|invisible=1", "127"},
    {"parameter_mval", "atom", true, Access::Mval, nullptr, -1, "", nullptr},
    {"parameter_enum", "atom", true, Access::Fwd, "Enumeration Values", -1, "save=1|invisible=1",
     nullptr},
    {"parameter_range", "atom", true, Access::Fwd, "Range/Enum", 8, "save=0|inspector=1", nullptr},
    {"parameter_lmin", "float64", true, Access::Fwd, nullptr, -1, "", nullptr},
    {"parameter_lmax", "float64", true, Access::Fwd, nullptr, -1, "", nullptr},
    {"parameter_lval", "float64", true, Access::Lval, nullptr, -1, "", nullptr},
    {"parameter_modmode", "long", true, Access::Fwd, "Modulation Mode", 9, "save=1|style=enumindex",
     "0"},
    {"parameter_modmin", "float64", true, Access::Fwd, "Modulation Min", 10, "save=1|invisible=1",
     "0"},
    {"parameter_modmax", "float64", true, Access::Fwd, "Modulation Duz", 11, "save=1|invisible=1",
     "127"},
    {"parameter_modrange", "atom", true, Access::Fwd, "Modulation Range", 12,
     "save=0|inspector=1|disabled=1", nullptr},
    {"parameter_initial_enable", "char", true, Access::Fwd, "Initial Enable", 13,
     "save=1|style=onoff|showforblob=1|showforfile=1", "0"},
    {"parameter_initial", "atom", true, Access::Fwd, "Initial Value", 14,
     "save=1|showforblob=1|showforfile=1|inspector=1", nullptr},
    {"parameter_initial_editable", "char", true, Access::InitialEditable, nullptr, -1,
     "invisible=1|inspector=0", nullptr},
    {"parameter_unitstyle", "long", true, Access::Fwd, "Unit Style", 15, "save=1|style=enumindex",
     "10"},
    {"parameter_units", "symbol", true, Access::Fwd, "Custom Units", 16, "save=1", "\"\""},
    {"parameter_exponent", "float64", true, Access::Fwd, "Exponent", 17, "save=1", "1."},
    {"parameter_steps", "long", true, Access::Fwd, "Steps", 18, "save=1", "0"},
    {"parameter_speedlim", "float64", true, Access::Fwd, "Update Limit (ms)", 19, "save=1", "1."},
    {"parameter_defer", "char", true, Access::Fwd, "Defer Automation Output", 20,
     "save=1|style=onoff", "0"},
    {"parameter_info", "symbol", true, Access::Fwd, "Info View Text", 21, "save=1|invisible=1",
     "\"\""},
    {"parameter_invisible", "char", true, Access::Fwd, "Parameter Visibility", 22,
     "save=1|showforblob=1|style=enumindex", "0"},
    {"parameter_annotation_name", "symbol", true, Access::Fwd, "Annotation Name", 0,
     "save=1|invisible=1", "\"\""},
    {"parameter_scriptname", "symbol", true, Access::Scriptname, nullptr, -1, "invisible=1",
     nullptr},
};

// The texts of the menus, which hold spaces and quotes.
struct MenuText {
    // The name must match a row of kSubAttrs, as make_subattr compares the two. These texts stand
    // apart from extras because add_extras turns a value into one number or symbol, never into a
    // list.
    const char *name;
    const char *enumvals;
    const char *enumenabled;
};
// The enumenabled texts hold one flag for each menu item: five for the modulation modes, eleven
// for the unit styles and three for the visibility.
const MenuText kMenus[] = {
    {"parameter_type", kTypeMenu, nullptr},
    {"parameter_modmode", "None Unipolar Bipolar Additive Absolute", "1 1 1 1 1"},
    {"parameter_unitstyle", "Int Float Time Hertz deciBel % Pan Semitones MIDI Custom Native",
     "1 1 1 1 1 1 1 1 1 1 1"},
    {"parameter_invisible", "\"Automated and Stored\" \"Stored Only\" \"Hidden\"", "1 1 1"},
};

// The atoms of a text (quoted words are one symbol).
std::vector<t_atom> atoms_of(const char *text) {
    std::vector<t_atom> out;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // A null or empty text, or one that does not parse, gives an empty vector. The parser's buffer
    // is copied and then freed, so the caller has nothing to release.
    if (text && *text && atom_setparse(&ac, &av, text) == VEK_ERR_NONE) out.assign(av, av + ac);
    if (av) sysmem_freeptr(av);
    return out;
}

void add_attrattr(t_object *attr, const char *name, t_symbol *type, std::vector<t_atom> value) {
    // An attribute that already exists just gets the new value, and its type stays as it was. This
    // lets type_enable_set replace a menu by calling here again.
    if (object_attr_get(attr, S(name))) {
        object_attr_setvalueof(attr, S(name), static_cast<t_atom_long>(value.size()), value.data());
        return;
    }
    object_addattr_atoms(attr, name, type, 0, static_cast<t_atom_long>(value.size()), value.data());
}

void add_long(t_object *attr, const char *name, t_atom_long v) {
    t_atom a;
    atom_setlong(&a, v);
    add_attrattr(attr, name, S("long"), {a});
}

void add_symbol(t_object *attr, const char *name, t_symbol *v) {
    t_atom a;
    atom_setsym(&a, v);
    add_attrattr(attr, name, S("symbol"), {a});
}

void add_sym(t_object *attr, const char *name, const char *v) {
    add_symbol(attr, name, S(v));
}

// A label or category in the user's language, when a translation is loaded.
t_symbol *translated(const char *text) {
    return translation_hooks().gensym_tr ? translation_hooks().gensym_tr(text) : S(text);
}

// Applies "name=value|..." to the attribute.
void add_extras(t_object *attr, const char *extras) {
    std::string all = extras ? extras : "";
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find('|', at);
        if (end == std::string::npos) end = all.size();
        std::string word = all.substr(at, end - at);
        // The next word starts after the bar. After the last word this lands past the end of the
        // text, which ends the loop.
        at = end + 1;
        size_t eq = word.find('=');
        // A word without an equals sign is skipped, so an empty extras text adds nothing.
        if (eq == std::string::npos) continue;
        std::string key = word.substr(0, eq), value = word.substr(eq + 1);
        char *stop = nullptr;
        long n = std::strtol(value.c_str(), &stop, 10);
        // The value counts as a number when strtol used up the whole of it: "1" in "save=1" is
        // stored as a long, "onoff" in "style=onoff" as a symbol. An empty value is a symbol too.
        if (stop && *stop == 0 && !value.empty())
            add_long(attr, key.c_str(), static_cast<t_atom_long>(n));
        else
            add_sym(attr, key.c_str(), value.c_str());
    }
}

const SubAttr *row_of(t_symbol *name) {
    for (const SubAttr &row : kSubAttrs)
        if (S(row.name) == name) return &row;
    return nullptr;
}

// ---- finding the owner and its record from a sub-attribute's accessor (x is "valueof")

t_object *owner_of_valueof(void *valueof) {
    t_object *v = static_cast<t_object *>(valueof);
    // The owner is kept in an attribute that valueof_install adds. Before that attribute exists
    // the answer is null, and the accessors have to cope with it.
    return object_attr_get(v, S("parameter_owner")) ? object_attr_getobj(v, S("parameter_owner"))
                                                    : nullptr;
}

t_param_object *record_of_valueof(void *valueof) {
    t_object *owner = owner_of_valueof(valueof);
    return owner ? param_record_of(owner) : nullptr;
}

t_object *extra(t_object *x, const char *key) {
    t_object *found = nullptr;
    // A null object is accepted, so callers can pass the result of owner_of_valueof straight on.
    // In this code the keys are "#B" for the box and "#P" for the patcher.
    if (!x || object_obex_lookup(x, S(key), &found) != VEK_ERR_NONE) return nullptr;
    return found;
}

// The attribute-attribute of the sub-attribute, as a long (def when missing).
t_atom_long subattr_long(t_object *valueof, const char *sub, const char *aa, t_atom_long def) {
    // The default serves both when the sub-attribute is missing and when it lacks the asked
    // attribute, so callers need not test for either.
    t_object *attr = object_attr_get(valueof, S(sub));
    if (!attr || !object_attr_get(attr, S(aa))) return def;
    return object_attr_getlong(attr, S(aa));
}

void set_subattr_long(t_object *valueof, const char *sub, const char *aa, t_atom_long v) {
    if (t_object *attr = object_attr_get(valueof, S(sub))) add_long(attr, aa, v);
}

void *one_out(const t_atom &a, t_atom_long *ac, t_atom **av) {
    char alloc = 0;
    // atom_alloc_array uses the caller's array or makes a new one. Readers in this file that pass
    // a null pointer free the result with sysmem_freeptr.
    if (atom_alloc_array(1, ac, av, &alloc) != VEK_ERR_NONE) return result(-1);
    **av = a;
    *ac = 1;
    return nullptr;
}

void *long_out(t_atom_long v, t_atom_long *ac, t_atom **av) {
    t_atom a;
    atom_setlong(&a, v);
    return one_out(a, ac, av);
}

void *sym_out(t_symbol *s, t_atom_long *ac, t_atom **av) {
    t_atom a;
    // A null symbol goes out as the empty symbol, so readers get a symbol in either case.
    atom_setsym(&a, s ? s : S(""));
    return one_out(a, ac, av);
}

// ---- the owner's inspector entries

void entry_create(t_object *owner, t_object *valueof, const SubAttr &row);

void entry_delete(t_object *owner, const char *sub) {
    // An inspector entry has the setting's name with an underscore in front; entry_get and
    // entry_set take that one character off again.
    std::string name = std::string("_") + sub;
    if (object_attr_get(owner, S(name.c_str()))) object_deleteattr(owner, S(name.c_str()));
}

// ---- sub-attribute accessors

void *fwd_get(void *valueof, void *attr, t_atom_long *ac, t_atom **av) {
    // Without a record the answer is an error, whereas type_get and lval_get give 0 in that case.
    t_param_object *r = record_of_valueof(valueof);
    if (!r) return result(-1);
    return result(object_attr_getvalueof(&r->p_ob, attr_name(attr), ac, av));
}

void *fwd_set(void *valueof, void *attr, t_atom_long ac, t_atom *av) {
    t_param_object *r = record_of_valueof(valueof);
    if (!r) return result(-1);
    return result(object_attr_setvalueof(&r->p_ob, attr_name(attr), ac, av));
}

// Linking writes one name from the other, and those writes can come back to the setters. This
// depth, kept for each thread, lets scriptname_set see that linking is under way and lets
// linknames_set stop the recursion.
thread_local int t_linking = 0;

t_symbol *sub_sym(t_object *owner, const char *sub) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    t_symbol *s = S("");
    // The value is read through the owner, so the sub-attribute's own getter runs. A failure, an
    // empty result or a value that is no symbol gives the empty symbol.
    if (object_attr_attr_getvalueof(owner, S("valueof"), S(sub), &ac, &av) == VEK_ERR_NONE &&
        ac > 0 && atom_gettype(av) == ATOM_SYM)
        s = atom_getsym(av);
    if (av) sysmem_freeptr(av);
    return s;
}

void set_sub_sym(t_object *owner, const char *sub, t_symbol *s) {
    t_atom a;
    atom_setsym(&a, s);
    object_attr_attr_setvalueof(owner, S("valueof"), S(sub), 1, &a);
}

void *linknames_set(void *valueof, void *, t_atom_long ac, t_atom *av) {
    t_param_object *r = record_of_valueof(valueof);
    t_object *owner = owner_of_valueof(valueof);
    if (!r || !owner || ac < 1) return nullptr;
    bool on = atom_getlong(av) != 0;
    // The flag is stored on the record first, whether it is on or off; names are copied just for
    // on.
    object_attr_setlong(&r->p_ob, S("parameter_linknames"), on ? 1 : 0);
    // One nested round is let through, as the depth is then 1; a further one finds 2 and stops.
    if (!on || t_linking > 1) return nullptr;
    ++t_linking;
    t_symbol *script = sub_sym(owner, "parameter_scriptname");
    // The scripting name wins when there is one: with scripting name "gain" and long name
    // "Volume", the long name becomes "gain". A box without a scripting name takes the long name.
    if (script == S(""))
        set_sub_sym(owner, "parameter_scriptname", sub_sym(owner, "parameter_longname"));
    else
        set_sub_sym(owner, "parameter_longname", script);
    --t_linking;
    return nullptr;
}

void *scriptname_get(void *valueof, void *, t_atom_long *ac, t_atom **av) {
    t_object *box = extra(owner_of_valueof(valueof), "#B");
    return sym_out(box ? object_attr_getsym(box, S("varname")) : S(""), ac, av);
}

void *scriptname_set(void *valueof, void *, t_atom_long ac, t_atom *av) {
    t_object *owner = owner_of_valueof(valueof);
    t_object *box = extra(owner, "#B");
    t_param_object *r = record_of_valueof(valueof);
    if (!box) return nullptr;
    t_symbol *now = object_attr_getsym(box, S("varname"));
    if (!now) now = S("");
    if (ac > 0 && atom_gettype(av) == ATOM_SYM) {
        // The name is written to the box just when it differs from the present one.
        if (atom_getsym(av) != now) object_attr_setsym(box, S("varname"), atom_getsym(av));
    } else if (ac == 0 && now == S("")) {
        // An empty call on a box without a name asks the patcher hook for a unique one, built from
        // the box's class or, when that is empty, from the owner's class name. A box that already
        // has a name keeps it.
        t_object *patcher = extra(owner, "#P");
        t_symbol *cls = object_attr_getsym(box, S("vekclass"));
        if (!cls || cls == S("")) cls = object_classname(owner);
        object_attr_setsym(box, S("varname"),
                           parameter_patcher_hooks().uniqueboxname(patcher, cls));
    }
    // With linking on, setting the link flag again runs linknames_set, which carries the new
    // scripting name to the long name. Inside linknames_set the depth is not 0, so the two do not
    // call each other without end.
    if (r && r->p_linknames && t_linking == 0) {
        t_atom one;
        atom_setlong(&one, 1);
        object_attr_attr_setvalueof(owner, S("valueof"), S("parameter_linknames"), 1, &one);
    }
    return nullptr;
}

// The holder of a patcher: its "box", else the box of the object that answers "getassoc".
t_object *holder_box(t_object *patcher, t_object **assoc) {
    *assoc = nullptr;
    t_object *box =
        object_attr_get(patcher, S("box")) ? object_attr_getobj(patcher, S("box")) : nullptr;
    if (box) {
        *assoc = object_attr_get(box, S("object")) ? object_attr_getobj(box, S("object")) : nullptr;
        return box;
    }
    // The patcher has no box of its own here, so it is asked for the object it is tied to, which
    // the method writes into assoc. If that gives nothing either, the null result ends the path at
    // this patcher.
    object_method(patcher, S("getassoc"), assoc);
    if (*assoc) box = extra(*assoc, "#B");
    return box;
}

void *path_get(void *valueof, void *, t_atom_long *ac, t_atom **av) {
    t_object *owner = owner_of_valueof(valueof);
    t_object *box = extra(owner, "#B");
    t_symbol *id = box ? object_attr_getsym(box, S("id")) : nullptr;
    // The path is built from the inside out, starting with the box's own id; every enclosing
    // holder that has an id is put in front. A box without an id starts from an empty text.
    std::string path = id ? id->s_name : "";
    t_object *patcher = extra(owner, "#P");
    // The limit of 256 levels makes the walk end even if the chain of patchers should loop.
    for (int depth = 0; patcher && depth < 256; ++depth) {
        t_object *assoc = nullptr;
        t_object *holder = holder_box(patcher, &assoc);
        if (!holder) break;
        t_symbol *hid = object_attr_getsym(holder, S("id"));
        // A holder without an id adds nothing to the path, but the walk goes on above it.
        if (!hid || hid == S("")) {
            t_object *up = extra(holder, "#P");
            patcher = up;
            continue;
        }
        t_atom_long index = 0;
        // The index stays 0 when there is no associated object, and then no number is written.
        if (assoc) object_method(assoc, S("getindex"), patcher, &index);
        char text[2048];
        // For path "obj-3" in a holder "obj-7", index 2 gives "obj-7.2::obj-3" and index 0 gives
        // "obj-7::obj-3".
        int n = index >= 1 ? std::snprintf(text, sizeof text, "%s.%ld::%s", hid->s_name,
                                           static_cast<long>(index), path.c_str())
                           : std::snprintf(text, sizeof text, "%s::%s", hid->s_name, path.c_str());
        // On a formatting error the levels gathered so far are still returned.
        if (n <= 0) {
            object_error(owner, "error constructing path for parameter object");
            break;
        }
        path = text;
        patcher = extra(holder, "#P");
    }
    return sym_out(S(path.c_str()), ac, av);
}

// Writes to the path end here. A null setter would not do, since rows without accessors store
// their value in the attribute itself.
void *ignore_set(void *, void *, t_atom_long, t_atom *) {
    return nullptr;
}

void *type_get(void *valueof, void *, t_atom_long *ac, t_atom **av) {
    t_param_object *r = record_of_valueof(valueof);
    return long_out(r ? r->p_type : 0, ac, av);
}

void *type_set(void *valueof, void *, t_atom_long ac, t_atom *av) {
    t_param_object *r = record_of_valueof(valueof);
    auto *v = static_cast<t_object *>(valueof);
    if (!r || ac < 1) return nullptr;
    t_atom_long t = atom_getlong(av);
    // The inspector flag of parameter_type doubles as the permission to change the type. A refused
    // change returns null like an accepted one, so the caller is not told.
    if (subattr_long(v, "parameter_type", "inspector", 0) == 0) return nullptr;
    // Blob, and types numbered above it, need the second flag as well. With the type menu enabled
    // at 1, the types below Blob are accepted and Blob is ignored.
    if (t >= PARAM_TYPE_BLOB && subattr_long(v, "parameter_type", "blobenable", 0) == 0)
        return nullptr;
    object_attr_setlong(&r->p_ob, S("parameter_type"), t);
    return nullptr;
}

void *type_enable_get(void *valueof, void *, t_atom_long *ac, t_atom **av) {
    auto *v = static_cast<t_object *>(valueof);
    // The level is not stored anywhere; it is the sum of the two flags: 0 for no menu, 1 for the
    // menu, 2 for the menu with Blob.
    return long_out(subattr_long(v, "parameter_type", "inspector", 0) +
                        subattr_long(v, "parameter_type", "blobenable", 0),
                    ac, av);
}

void *type_enable_set(void *valueof, void *, t_atom_long ac, t_atom *av) {
    auto *v = static_cast<t_object *>(valueof);
    t_object *owner = owner_of_valueof(valueof);
    if (ac < 1) return nullptr;
    t_atom_long c = atom_getlong(av);
    // The level is split into the two flags that type_enable_get adds up: 0 gives off and off, 1
    // gives on and off, 2 gives on and on.
    bool inspector = c != 0, blob = c > 1;
    // When neither flag changes, the entry in the inspector is left alone instead of being built
    // again.
    if ((subattr_long(v, "parameter_type", "inspector", 0) != 0) == inspector &&
        (subattr_long(v, "parameter_type", "blobenable", 0) != 0) == blob)
        return nullptr;
    set_subattr_long(v, "parameter_type", "inspector", inspector ? 1 : 0);
    set_subattr_long(v, "parameter_type", "blobenable", blob ? 1 : 0);
    if (!owner) return nullptr;
    if (inspector) {
        // The new menu must be in place before entry_create runs, because the entry copies its
        // menu from the sub-attribute.
        if (t_object *attr = object_attr_get(v, S("parameter_type")))
            add_attrattr(attr, "enumvals", S("atom"), atoms_of(blob ? kTypeMenuBlob : kTypeMenu));
        // An entry made earlier still holds a copy of the old menu, so it is deleted and made
        // afresh.
        entry_delete(owner, "parameter_type");
        if (const SubAttr *row = row_of(S("parameter_type"))) entry_create(owner, v, *row);
    } else {
        entry_delete(owner, "parameter_type");
    }
    return nullptr;
}

void *mval_get(void *valueof, void *, t_atom_long *ac, t_atom **av) {
    t_object *owner = owner_of_valueof(valueof);
    if (!owner) return result(-1);
    // No separate value is kept for this setting; reading and writing go through the owner's
    // "valueof" and so reach the record by valueof_get and valueof_set.
    return result(object_attr_getvalueof(owner, S("valueof"), ac, av));
}

void *mval_set(void *valueof, void *, t_atom_long ac, t_atom *av) {
    t_object *owner = owner_of_valueof(valueof);
    if (!owner) return result(-1);
    return result(object_attr_setvalueof(owner, S("valueof"), ac, av));
}

void *lval_get(void *valueof, void *, t_atom_long *ac, t_atom **av) {
    t_param_object *r = record_of_valueof(valueof);
    t_atom a;
    atom_setfloat(&a, r ? r->p_lin_value : 0);
    return one_out(a, ac, av);
}

void *lval_set(void *valueof, void *, t_atom_long ac, t_atom *av) {
    t_param_object *r = record_of_valueof(valueof);
    if (!r || ac < 1) return nullptr;
    param_set_linear(r, atom_getfloat(av));
    auto *v = static_cast<t_object *>(valueof);
    // The linear value and the plain value are two views of the same parameter, so listeners are
    // told that both have changed, whichever one was set.
    for (const char *sub : {"parameter_lval", "parameter_mval"})
        if (t_object *attr = object_attr_get(v, S(sub))) object_notify(r, S("attr_modified"), attr);
    return nullptr;
}

void *initial_editable_get(void *valueof, void *, t_atom_long *ac, t_atom **av) {
    return long_out(
        subattr_long(static_cast<t_object *>(valueof), "parameter_initial", "inspector", 1), ac,
        av);
}

void *initial_editable_set(void *valueof, void *, t_atom_long ac, t_atom *av) {
    auto *v = static_cast<t_object *>(valueof);
    t_object *owner = owner_of_valueof(valueof);
    if (ac < 1) return nullptr;
    bool on = atom_getlong(av) != 0;
    set_subattr_long(v, "parameter_initial", "inspector", on ? 1 : 0);
    if (!owner) return nullptr;
    // The entry is made just when it is missing, so switching on twice does not add a second one.
    // The flag above is stored even when there is no owner to hold an entry.
    if (on && !object_attr_get(owner, S("_parameter_initial"))) {
        if (const SubAttr *row = row_of(S("parameter_initial"))) entry_create(owner, v, *row);
    } else if (!on) {
        entry_delete(owner, "parameter_initial");
    }
    return nullptr;
}

struct Accessors {
    method get;
    method set;
};

// Null accessors leave the value to the attribute's own storage. Linknames shares its getter with
// the plain forwarding rows, as just its setter does more. A new Access value needs its case here,
// or its attribute would store its own value.
Accessors accessors_of(Access a) {
    switch (a) {
    case Access::None: return {nullptr, nullptr};
    case Access::Fwd: return {as_method(fwd_get), as_method(fwd_set)};
    case Access::Linknames: return {as_method(fwd_get), as_method(linknames_set)};
    case Access::Path: return {as_method(path_get), as_method(ignore_set)};
    case Access::Type: return {as_method(type_get), as_method(type_set)};
    case Access::TypeEnable: return {as_method(type_enable_get), as_method(type_enable_set)};
    case Access::Mval: return {as_method(mval_get), as_method(mval_set)};
    case Access::Lval: return {as_method(lval_get), as_method(lval_set)};
    case Access::InitialEditable:
        return {as_method(initial_editable_get), as_method(initial_editable_set)};
    case Access::Scriptname: return {as_method(scriptname_get), as_method(scriptname_set)};
    }
    return {nullptr, nullptr};
}

// ---- the owner's "valueof" and "annotation_name"

void *valueof_get(t_object *owner, void *, t_atom_long *ac, t_atom **av) {
    // Reading or writing the value needs the record; without it the caller gets -1 and the output
    // arguments stay as they were.
    t_param_object *r = param_record_of(owner);
    if (!r) return result(-1);
    param_valueof_get(r, ac, av);
    return nullptr;
}

void *valueof_set(t_object *owner, void *, t_atom_long ac, t_atom *av) {
    t_param_object *r = param_record_of(owner);
    if (!r) return result(-1);
    param_valueof_set(r, ac, av);
    return nullptr;
}

void *annotation_get(t_object *owner, void *, t_atom_long *ac, t_atom **av) {
    t_param_object *r = param_record_of(owner);
    return sym_out(r && r->p_annotation_name ? r->p_annotation_name : S(""), ac, av);
}

void *annotation_set(t_object *owner, void *, t_atom_long ac, t_atom *av) {
    t_param_object *r = param_record_of(owner);
    if (!r) return nullptr;
    t_atom a;
    // An empty argument list, or a first atom that is no symbol, clears the name. The write goes
    // through the record's attribute instead of straight into the field, so that attribute's own
    // handling applies.
    atom_setsym(&a, ac > 0 && atom_gettype(av) == ATOM_SYM ? atom_getsym(av) : S(""));
    object_attr_setvalueof(&r->p_ob, S("parameter_annotation_name"), 1, &a);
    return nullptr;
}

t_object *make_subattr(const SubAttr &row, bool infile) {
    Accessors acc = accessors_of(row.access);
    // Both conditions must hold: the row asks for the flag and the owner lies in a file-based
    // patcher. Rows such as parameter_longname keep 0 everywhere.
    t_atom_long flags = row.file && infile ? 0x200 : 0;
    t_object *attr = attribute_new(row.name, S(row.type), flags, acc.get, acc.set);
    if (!attr) return nullptr;
    // "Min" and "Duz" stay as they are in every language.
    if (row.label) {
        bool keep = std::strcmp(row.label, "Min") == 0 || std::strcmp(row.label, "Duz") == 0;
        add_symbol(attr, "label", keep ? S(row.label) : translated(row.label));
    }
    if (row.order >= 0) add_long(attr, "order", row.order);
    add_extras(attr, row.extras);
    // The rows that appear in kMenus get their items here. parameter_type starts with the menu
    // without Blob, and type_enable_set may replace it later.
    for (const MenuText &m : kMenus) {
        if (std::strcmp(m.name, row.name) != 0) continue;
        add_attrattr(attr, "enumvals", S("atom"), atoms_of(m.enumvals));
        if (m.enumenabled) add_attrattr(attr, "enumenabled", S("atom"), atoms_of(m.enumenabled));
    }
    return attr;
}

void valueof_install(t_object *owner, t_param_object *r) {
    if (!owner || !r) return;
    t_object *valueof =
        attribute_new("valueof", S("float64"), 0, as_method(valueof_get), as_method(valueof_set));
    if (!valueof) return;
    // When adding fails, the owner has not taken the attribute over, so it is freed here and the
    // record's pointer stays unset.
    if (object_addattr(owner, valueof) != VEK_ERR_NONE) {
        object_free(valueof);
        return;
    }
    // The attribute is registered under a unique name before the owner attaches to it, since
    // attaching is how the owner gets its notifications.
    object_register(S("nobox"), symbol_unique(), valueof);
    object_attach_byptr(owner, valueof);
    r->p_valueof_attr = valueof;
    add_long(valueof, "invisible", 1);
    add_symbol(valueof, "label", translated("Parameter Value"));
    add_long(valueof, "save", 0);
    add_long(valueof, "default", 0);
    add_sym(valueof, "category", "Parameter");
    // The value itself is marked as not saved, while its sub-attributes are; these are what the
    // box writes under "saved_attribute_attributes".
    add_long(valueof, "attr_attr_save", 1);
    t_object *ownerattr = attribute_new("parameter_owner", S("object"), 0, nullptr, nullptr);
    if (ownerattr && object_addattr(valueof, ownerattr) != VEK_ERR_NONE) object_free(ownerattr);
    // The owner must be stored before type_enable_set is called below, because the accessors reach
    // the owner and its record through this attribute.
    object_attr_setobj(valueof, S("parameter_owner"), owner);
    for (const SubAttr &row : kSubAttrs) {
        t_object *attr = make_subattr(row, r->p_in_file_patcher != 0);
        // A sub-attribute that cannot be added is freed and the others still go in, which is why
        // later code tests whether one exists.
        if (attr && object_addattr(valueof, attr) != VEK_ERR_NONE) object_free(attr);
    }
    // Stored in the attributes themselves until the getters above are in place.
    t_atom a;
    atom_setlong(&a, r->p_type_enable);
    // The setter is called directly, and its unused attribute argument may be null. It needs the
    // parameter_type row added above, and for a level other than 0 it also makes the inspector
    // entry.
    type_enable_set(valueof, nullptr, 1, &a);
    set_subattr_long(valueof, "parameter_initial", "inspector", 1);

    t_object *annotation =
        attribute_new("annotation_name", S("symbol"), r->p_in_file_patcher ? 0x200 : 0,
                      as_method(annotation_get), as_method(annotation_set));
    if (annotation && object_addattr(owner, annotation) != VEK_ERR_NONE) {
        object_free(annotation);
        // Clearing the pointer after the free keeps the label and category below from being added
        // to a freed object.
        annotation = nullptr;
    }
    if (annotation) {
        add_symbol(annotation, "label", translated("Annotation Name"));
        add_symbol(annotation, "category", translated("Parameter"));
    }
    for (const SubAttr &row : kSubAttrs) {
        if (!row.deflt) continue;
        t_object *attr = object_attr_get(valueof, S(row.name));
        std::vector<t_atom> d = atoms_of(row.deflt);
        // A default text that yields no atoms becomes one empty symbol, so the row still gets a
        // default. For parameter_mmax the text "127" gives the single number 127.
        if (d.empty()) {
            t_atom empty;
            atom_setsym(&empty, S(""));
            d.push_back(empty);
        }
        if (attr) add_attrattr(attr, "default", S(row.type), d);
    }
}

// ---- inspector entries

void *entry_get(t_object *owner, void *attr, t_atom_long *ac, t_atom **av) {
    // The first character is the underscore of the entry's name: "_parameter_mmin" leads to the
    // sub-attribute "parameter_mmin".
    const char *sub = attr_name(attr)->s_name + 1;
    return result(object_attr_attr_getvalueof(owner, S("valueof"), S(sub), ac, av));
}

void *entry_set(t_object *owner, void *attr, t_atom_long ac, t_atom *av) {
    const char *sub = attr_name(attr)->s_name + 1;
    t_param_object *r = param_record_of(owner);
    // A change made through the inspector marks the record dirty before the value is written,
    // provided the record has an index of 0 or more. Writing the sub-attribute directly does not
    // pass through here.
    if (r && r->p_index >= 0) object_attr_setlong(&r->p_ob, S("parameter_dirty"), 1);
    return result(object_attr_attr_setvalueof(owner, S("valueof"), S(sub), ac, av));
}

void copy_attrattr(t_object *from, t_object *to, const char *name) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // An attribute that is missing, unreadable or empty is not copied. The copy is typed as atom
    // whatever the source was, since menus hold several values.
    if (object_attr_get(from, S(name)) &&
        object_attr_getvalueof(from, S(name), &ac, &av) == VEK_ERR_NONE && ac > 0)
        add_attrattr(to, name, S("atom"), std::vector<t_atom>(av, av + ac));
    if (av) sysmem_freeptr(av);
}

// The entry holds no value; reads and writes pass to the sub-attribute. Its label, style, default
// and menu are copies taken now, so a later change to the sub-attribute shows just after the entry
// is made again.
void entry_create(t_object *owner, t_object *valueof, const SubAttr &row) {
    t_object *sub = object_attr_get(valueof, S(row.name));
    if (!sub) return;
    std::string name = std::string("_") + row.name;
    t_object *entry =
        attribute_new(name.c_str(), S("atom"), 0, as_method(entry_get), as_method(entry_set));
    if (!entry) return;
    if (object_addattr(owner, entry) != VEK_ERR_NONE) {
        object_free(entry);
        return;
    }
    if (object_attr_get(sub, S("order"))) {
        char text[32];
        // The order is a long on the sub-attribute but is given to the entry as a symbol, so 5
        // becomes the text "5".
        std::snprintf(text, sizeof text, "%ld",
                      static_cast<long>(object_attr_getlong(sub, S("order"))));
        add_sym(entry, "order", text);
    }
    // The mark is passed on just when it is set, as it is for parameter_modrange.
    if (object_attr_get(sub, S("disabled")) && object_attr_getlong(sub, S("disabled")))
        add_long(entry, "disabled", 1);
    for (const char *aa : {"label", "style", "default", "enumvals", "enumenabled"})
        copy_attrattr(sub, entry, aa);
    add_symbol(entry, "category", translated("Parameter"));
    add_long(entry, "hidefromquickref", 1);
    add_long(entry, "nofreeze", 1);
    add_long(entry, "dragdisabled", 1);
}

// Whether the setting shows in the inspector for a parameter of the type.
bool shows_for(t_object *valueof, const SubAttr &row, t_atom_long type) {
    if (std::strncmp(row.name, "parameter_", 10) != 0) return false;
    // For a Blob parameter the row has to name showforblob: the long name passes, while the
    // minimum is dropped here. File parameters are tested in the same way with showforfile.
    if (type == PARAM_TYPE_BLOB && !subattr_long(valueof, row.name, "showforblob", 0)) return false;
    if (type == PARAM_TYPE_FILE && !subattr_long(valueof, row.name, "showforfile", 0)) return false;
    // A saved row shows unless it is invisible, and the inspector flag shows a row whatever the
    // other two say. The order row passes by the first way, the range row by the second.
    bool saved_visible = subattr_long(valueof, row.name, "save", 0) &&
                         !subattr_long(valueof, row.name, "invisible", 0);
    return saved_visible || subattr_long(valueof, row.name, "inspector", 0);
}

void owner_attrs_create(t_object *owner, t_param_object *r) {
    t_object *valueof = owner ? object_attr_get(owner, S("valueof")) : nullptr;
    if (!valueof || !r) return;
    for (const SubAttr &row : kSubAttrs) {
        std::string name = std::string("_") + row.name;
        // Existing entries are kept, so the call can be repeated, for instance after
        // type_enable_set has already made the one for the type. valueof_install must have run
        // before, or nothing is made.
        if (shows_for(valueof, row, r->p_type) && !object_attr_get(owner, S(name.c_str())))
            entry_create(owner, valueof, row);
    }
}

void owner_attrs_delete(t_object *owner) {
    t_atom_long n = 0;
    t_symbol **names = nullptr;
    if (!owner || object_attr_getnames(owner, &n, &names) != VEK_ERR_NONE) return;
    // The names were fetched as a separate array, so deleting attributes inside the loop does not
    // disturb it. The prefix has 11 characters, counting both underscores.
    for (t_atom_long i = 0; i < n; ++i)
        if (std::strncmp(names[i]->s_name, "_parameter_", 11) == 0)
            object_deleteattr(owner, names[i]);
    if (names) sysmem_freeptr(names);
}

// ---- saved settings

// The settings of the box being built: the patcher binds its dictionary to "#D" meanwhile.
t_dictionary *saved_settings(t_object *) {
    t_object *bound = S("#D")->s_thing;
    // Another kind of object may be bound to the symbol, so the class is checked before the cast
    // to a dictionary.
    if (!bound || object_classname(bound) != S("dictionary")) return nullptr;
    return param_settings_from_box(reinterpret_cast<t_dictionary *>(bound));
}

} // namespace

// The box dictionary itself is changed here: the saved value is removed and an old speed limit is
// replaced. The result is a separate copy that the caller has to free; null means that there are
// no settings or that copying failed.
t_dictionary *param_settings_from_box(t_dictionary *box) {
    if (!box) return nullptr;
    t_dictionary *objattrs = nullptr;
    // The saved value sits in the inner dictionary when the box has one, otherwise in the box
    // dictionary itself. Removing it leaves no "valueof" there for later readers of the box.
    if (dictionary_getdictionary(box, S("saved_object_attributes"), &objattrs) == VEK_ERR_NONE &&
        objattrs)
        dictionary_deleteentry(objattrs, S("valueof"));
    else
        dictionary_deleteentry(box, S("valueof"));
    t_dictionary *attrattrs = nullptr;
    t_dictionary *saved = nullptr;
    // The settings lie two levels down, and a box that lacks either level has none.
    if (dictionary_getdictionary(box, S("saved_attribute_attributes"), &attrattrs) !=
            VEK_ERR_NONE ||
        !attrattrs || dictionary_getdictionary(attrattrs, S("valueof"), &saved) != VEK_ERR_NONE ||
        !saved)
        return nullptr;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // An integer 0 as speed limit is replaced by 1.0, the default of that row. A limit stored as a
    // float, even 0.0, is kept.
    if (dictionary_getatoms(saved, S("parameter_speedlim"), &ac, &av) == VEK_ERR_NONE && ac == 1 &&
        atom_gettype(av) == ATOM_LONG && atom_getlong(av) == 0) {
        dictionary_deleteentry(saved, S("parameter_speedlim"));
        dictionary_appendfloat(saved, S("parameter_speedlim"), 1.0);
    }
    t_dictionary *copy = dictionary_new();
    // A half-filled copy is freed rather than returned. If no dictionary could be made, the null
    // falls through to the return below.
    if (copy && dictionary_clone_to_existing(saved, copy) != VEK_ERR_NONE) {
        object_free(copy);
        return nullptr;
    }
    return copy;
}

namespace {

// The info index: the record attribute of each index and whether a change marks the owner's
// patcher dirty.
struct InfoRow {
    const char *attr; // null: none
    bool dirty;
};
// The position in the table is the index, counted from 0, so a new row belongs at the end. The
// rows without a name keep the later ones in place: parameter_units has to stay at 20 and
// parameter_defer at 36.
const InfoRow kInfo[] = {
    {"parameter_mval", false},
    {"parameter_type", true},
    {"parameter_type_enable", false},
    {"parameter_order", true},
    {"parameter_longname", true},
    {"parameter_shortname", true},
    {"parameter_mmin", true},
    {"parameter_mmax", true},
    {"parameter_enum", true},
    {"parameter_modmode", true},
    {"parameter_modmin", true},
    {"parameter_modmax", true},
    {"parameter_initial_enable", true},
    {"parameter_initial", true}, // only while the initial value is enabled
    {"parameter_initial_editable", false},
    {"parameter_unitstyle", true},
    {"parameter_exponent", true},
    {"parameter_steps", true},
    {"parameter_speedlim", true},
    {nullptr, false},
    {"parameter_units", true},
    {"parameter_info", true},
    {"parameter_focus", false},
    {"parameter_invisible", true},
    {"parameter_automation_value", true},
    {"parameter_automation_state", false},
    {"parameter_modulation_value", true},
    {"parameter_dirty", false},
    {"parameter_assignment_text_midi", false},
    {"parameter_assignment_text_key", false},
    {"parameter_assignment_text_macro", false},
    {"parameter_learning_mode", false},
    {"parameter_fileref_path", true},
    {"parameter_fileref_displaypath", false},
    {"parameter_fileref_displayname", false},
    {nullptr, false}, // the device state
    {"parameter_defer", true},
};

} // namespace

t_symbol *param_info_attr(t_atom_long index) {
    // An index outside the table, such as -1 or 37, and a row without a name both give the empty
    // symbol, so the caller gets no null.
    if (index < 0 || index >= static_cast<t_atom_long>(std::size(kInfo)) || !kInfo[index].attr)
        return S("");
    return S(kInfo[index].attr);
}

bool param_info_marks_dirty(const t_param_object *x, t_atom_long index) {
    if (index < 0 || index >= static_cast<t_atom_long>(std::size(kInfo))) return false;
    // Index 13 is the row of parameter_initial and has to move with it if the table changes. A new
    // initial value counts as a change just while p_initial_enable is set; a null record gives
    // false.
    if (index == 13) return x && x->p_initial_enable;
    return kInfo[index].dirty;
}

void param_attrs_installhooks() {
    // The functions set here are local to this code, and other parameter code reaches them through
    // these pointers, so this must run before the hooks are used.
    ParamAttributeHooks &h = param_attribute_hooks();
    h.valueof_install = valueof_install;
    h.owner_attrs_create = owner_attrs_create;
    h.owner_attrs_delete = owner_attrs_delete;
    h.saved_settings = saved_settings;
}
