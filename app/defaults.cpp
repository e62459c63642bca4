// object defaults: the one object of class "defaults" whose attributes are the default values
// of class attributes, "<class>_<attribute>", each with the description that edits it; a change
// tells every client, and objects still at the old default follow.
#include "app/defaults.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/defaults_internal.h"
#include "runtime/host/atom.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "runtime/host/ptrtable.h"
#include "storage/formats/prototype.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_hashtab.h"
#include "vek_method_object.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr const char *kPatcherCategory = "Patcher";
constexpr t_atom_long kInspectorNameWidth = 240;
constexpr t_rect kInspectorRect{0, 0, 500, 400};
constexpr t_jrgba kInspectorColor{0.9, 0.9, 0.9, 1};
constexpr t_atom_long kInspectorTabHeight = 30;

// The object header comes first, so a pointer to the struct is also a pointer to its t_object. The
// place of obex is given to the class in defaults_initclass.
struct Defaults {
    t_object ob;
    void *obex;
};

t_class *g_class = nullptr;
Defaults *g_defaults = nullptr;
// Set by entry_set for the program-wide object only; a change to an entry held by another object
// leaves it as it was.
bool g_changed = false;

// Each box made asks the object defaults for every attribute of its class's prototype, and they
// change seldom: their answers are kept per class until anything about them changes (an entry
// added, removed or set, which the object tells itself as its own client, or a value replaced
// here), when this count moves on and every kept answer is dropped.
std::atomic<uint64_t> g_generation{1};

void forget_answers() {
    // Relaxed order is enough for a bare count: a thread compares it with its own stamp at the
    // next question, and no other data is handed over through it.
    g_generation.fetch_add(1, std::memory_order_relaxed);
}

// A kept answer: not asked yet, the entry's first atom, or no entry.
struct KeptAnswer {
    // kUnasked comes first and is the default, so a newly made answer reads as not asked yet.
    enum : char { kUnasked, kFound, kMissing } state = kUnasked;
    t_atom value{};
};

struct KeptClass {
    // Starts at 0 while the global count starts at 1, so a new class is stamped at its first use.
    uint64_t generation = 0;
    PtrTable<KeptAnswer> answers; // by attribute name
};

// This thread's kept answers of the program-wide defaults object, by class name.
struct KeptAnswers {
    PtrTable<KeptClass *> classes;
    // The table holds plain pointers. The classes are owned through unique_ptr so that their
    // addresses stay the same when this vector grows; they are freed with the thread.
    std::vector<std::unique_ptr<KeptClass>> owned;

    // The answers of the class, emptied when the defaults changed since they were kept.
    KeptClass &of(t_symbol *classname) {
        KeptClass *k = classes.find(classname);
        if (!k) {
            owned.push_back(std::make_unique<KeptClass>());
            k = owned.back().get();
            classes.put(classname, k);
        }
        // Read once, so that the comparison and the stamp use the same count. Reading it again for
        // the stamp could hide a change made in between.
        uint64_t now = g_generation.load(std::memory_order_relaxed);
        if (k->generation != now) {
            k->answers.clear();
            k->generation = now;
        }
        return *k;
    }
};

t_symbol *sym(const char *s) {
    return gensym(s);
}

t_object *value_object(t_atom_long ac, const t_atom *av) {
    // Only a single atom counts as an object value; a list with an object in it is treated as
    // plain atoms.
    return ac == 1 && av && av->a_type == ATOM_OBJ ? static_cast<t_object *>(atom_getobj(av))
                                                   : nullptr;
}

// The atoms of a value: an object value's own ("getatoms"), else the atoms themselves; a new
// array the caller frees.
t_errcode copy_value(t_atom_long ac, t_atom *av, t_atom_long *argc, t_atom **argv) {
    if (t_object *o = value_object(ac, av)) {
        // Both are cleared before the call, so an object that does not answer "getatoms" ends as
        // an empty value at the test below.
        ac = 0;
        av = nullptr;
        object_method(o, sym("getatoms"), &ac, &av);
    }
    *argc = 0;
    *argv = nullptr;
    if (ac <= 0 || !av) return VEK_ERR_GENERIC;
    *argv = static_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_size>(ac) * sizeof(t_atom)));
    if (!*argv) return VEK_ERR_GENERIC;
    // The object's atoms are copied, so the caller can free the result without touching the
    // object's own storage.
    sysmem_copyptr(av, *argv, static_cast<t_ptr_size>(ac) * sizeof(t_atom));
    *argc = ac;
    return VEK_ERR_NONE;
}

t_symbol *attr_name_of(t_object *attr) {
    return static_cast<t_symbol *>(object_method(attr, sym("getname")));
}

// The "value" of the entry attribute, not copied.
bool raw_value(t_object *attr, t_atom_long *ac, t_atom **av) {
    // An empty value answers false. The array may have been filled even then, so callers free it
    // whenever it is not null; an object in it still belongs to the entry.
    static t_symbol *const value = sym("value");
    return attr && object_attr_getvalueof(attr, value, ac, av) == VEK_ERR_NONE && *ac > 0;
}

// Reading an entry always gives plain atoms: a colour kept as an atom array comes out as its
// numbers. The value passes through a copy, so the raw array can be freed before the result is
// handed out.
void *entry_get(t_object *, t_object *attr, t_atom_long *ac, t_atom **av) {
    t_atom_long n = 0;
    t_atom *v = nullptr;
    t_atom_long cn = 0;
    t_atom *cv = nullptr;
    bool ok = raw_value(attr, &n, &v) && copy_value(n, v, &cn, &cv) == VEK_ERR_NONE;
    if (v) sysmem_freeptr(v);
    char alloc = 0;
    if (!ok || atom_alloc_array(cn, ac, av, &alloc) != VEK_ERR_NONE) {
        if (cv) sysmem_freeptr(cv);
        // Methods answer a pointer-sized value, so the error code is widened to that size first.
        return reinterpret_cast<void *>(static_cast<t_ptr_int>(VEK_ERR_GENERIC));
    }
    sysmem_copyptr(cv, *av, static_cast<t_ptr_size>(cn) * sizeof(t_atom));
    *ac = cn;
    sysmem_freeptr(cv);
    return nullptr;
}

// Tells the clients of x the old and the new value. It reads the old one from the attribute
// itself, so it must run before the new value is stored.
void tell_change(t_object *x, t_object *attr, t_atom_long ac, t_atom *av) {
    t_atom_long oc = 0;
    t_atom *ov = nullptr;
    t_atom_long rc = 0;
    t_atom *rv = nullptr;
    if (raw_value(attr, &rc, &rv)) copy_value(rc, rv, &oc, &ov);
    if (rv) sysmem_freeptr(rv);
    t_defaults_change change{x,
                             oc,
                             ov,
                             object_attr_getsym(attr, sym("attrname")),
                             object_attr_getsym(attr, sym("classname")),
                             ac,
                             av,
                             attr_name_of(attr)};
    // The old atoms are freed right after the notice, and the change itself lives on this stack,
    // so a listener must copy whatever it wants to keep.
    object_notify(x, sym("defaultvaluechanged"), &change);
    if (ov) sysmem_freeptr(ov);
}

void *entry_set(t_object *x, t_object *attr, t_atom_long ac, t_atom *av) {
    // A negative count, or a count without atoms, is refused before a client is told or the value
    // touched.
    if (ac < 0 || (ac > 0 && !av)) return reinterpret_cast<void *>(-1);
    tell_change(x, attr, ac, av);
    t_atom_long rc = 0;
    t_atom *rv = nullptr;
    raw_value(attr, &rc, &rv);
    // An entry that keeps its value in an object gets new atoms written into that same object:
    // four numbers set on a colour leave it one atom array. Only a new value that is itself an
    // object, or an entry without one, replaces "value".
    if (t_object *o = value_object(rc, rv); o && !value_object(ac, av))
        object_method(o, sym("setatoms"), ac, av);
    else
        object_attr_setvalueof(attr, sym("value"), ac, av);
    if (rv) sysmem_freeptr(rv);
    if (g_defaults && x == &g_defaults->ob) g_changed = true;
    // Comes after the store: a client asking during the notice above still gets the old value and
    // may have it kept, and this drops it.
    forget_answers();
    return nullptr;
}

void add_attrattr(t_object *attr, const char *name, const char *type, t_atom_long ac, t_atom *av) {
    // The new attribute passes to attr when it is added; when that fails it is still owned here
    // and must be freed.
    if (t_object *a = attribute_new_atoms(name, sym(type), 0, ac, av))
        if (object_addattr(attr, a) != VEK_ERR_NONE) object_free(a);
}

void add_symattr(t_object *attr, const char *name, t_symbol *value) {
    t_atom a;
    // Null is stored as the empty symbol, so the attribute always holds a symbol.
    atom_setsym(&a, value ? value : sym(""));
    add_attrattr(attr, name, "symbol", 1, &a);
}

t_object *clone_of(t_object *o) {
    t_atom a;
    atom_setobj(&a, o);
    if (atomisatomarray(&a))
        return reinterpret_cast<t_object *>(atomarray_clone(reinterpret_cast<t_atomarray *>(o)));
    return static_cast<t_object *>(object_clone(o));
}

// A value to keep: object values are cloned (the clone is the keeper's); an object that cannot
// be cloned is not kept.
std::vector<t_atom> kept_value(t_atom_long ac, t_atom *av) {
    // A null or empty input gives an empty range, so av is not read then.
    std::vector<t_atom> v(av, av + (ac > 0 && av ? ac : 0));
    if (t_object *o = value_object(ac, av)) {
        t_object *clone = clone_of(o);
        if (clone)
            atom_setobj(v.data(), clone);
        else
            v.clear();
    }
    return v;
}

// Keeps the starting value in the prototype of the class "defaults", as a clone of its own. Later
// changes to the entry do not reach it, and defaultdefaults can bring it back.
void store_prototype(t_symbol *name, t_atom_long ac, t_atom *av) {
    t_dictionary *proto = dictionary_prototypefromclass(g_class);
    if (!proto || ac <= 0) return;
    std::vector<t_atom> v = kept_value(ac, av);
    const auto n = static_cast<t_atom_long>(v.size());
    // The old entry goes first, also when the new value could not be cloned; then the prototype
    // has no value under this name.
    dictionary_deleteentry(proto, name);
    if (t_object *o = value_object(n, v.data()))
        dictionary_appendobject(proto, name, o);
    else if (n > 0)
        dictionary_appendatoms(proto, name, n, v.data());
}

t_object *entry_attr(t_object *holder, t_symbol *name) {
    return holder ? object_attr_get(holder, name) : nullptr;
}

void *defaults_new() {
    return object_alloc(g_class);
}

void defaults_initclass();

} // namespace

// Joins the two names with "_": class "newobj" and attribute "fontsize" give "newobj_fontsize". A
// null symbol counts as an empty name.
t_symbol *defaults_entryname(t_symbol *classname, t_symbol *attrname) {
    // Each box made asks for the entries of its class's attributes: the names made lately are
    // kept by their two symbols (symbols live as long as the program).
    struct Made {
        t_symbol *classname = nullptr;
        t_symbol *attrname = nullptr;
        t_symbol *name = nullptr;
    };
    constexpr int kKeptBits = 6;
    constexpr uint64_t kMix = 0x9e3779b97f4a7c15u;
    // 64 slots for each thread, so no lock is needed.
    thread_local std::array<Made, size_t{1} << kKeptBits> made;
    const uint64_t bits =
        reinterpret_cast<uintptr_t>(classname) * kMix ^ reinterpret_cast<uintptr_t>(attrname);
    // The shift by 64 - 6 = 58 keeps the top 6 bits, a slot from 0 to 63. Two pairs can fall on
    // the same slot, so both symbols are compared below, and the later pair takes the slot over.
    Made &slot = made[(bits * kMix) >> (64 - kKeptBits)];
    if (slot.name && slot.classname == classname && slot.attrname == attrname) return slot.name;
    std::string name =
        std::string(classname ? classname->s_name : "") + "_" + (attrname ? attrname->s_name : "");
    slot = {classname, attrname, gensym(name.c_str())};
    return slot.name;
}

t_symbol *defaults_category(t_symbol *classname) {
    return classname == sym("jpatcher") ? sym(kPatcherCategory) : classname;
}

bool defaults_changed() {
    return g_changed;
}

// Makes the object at the first call and gives the same one afterwards. When the class or the
// object cannot be made, nothing is kept and the next call tries again.
t_object *defaults_getobject() {
    if (g_defaults) return &g_defaults->ob;
    defaults_initclass();
    auto *x =
        g_class ? static_cast<Defaults *>(object_new(sym("nobox"), sym("defaults"))) : nullptr;
    if (!x) return nullptr;
    // An object must be registered before it can have clients; the unique name keeps it apart from
    // others in "nobox".
    object_register(sym("nobox"), symbol_unique(), x);
    // The object becomes its own client, so its notices reach defaults_notify, which drops the
    // kept answers.
    object_attach_byptr(x, x);
    sym("defs")->s_thing = &x->ob;
    g_defaults = x;
    return &x->ob;
}

void defaults_newentry(t_symbol *classname, t_symbol *attrname, t_symbol *label, t_symbol *style,
                       t_symbol *category, t_atom_long enumc, t_atom *enumv, t_atom_long valuec,
                       t_atom *valuev) {
    t_object *defs = defaults_getobject();
    t_symbol *name = defaults_entryname(classname, attrname);
    // An entry that exists stays as it is, with the value it has now; register_attr goes to
    // update_entry for that case.
    if (!defs || object_attr_get(defs, name)) return;
    // The entry has its own getter and setter and keeps its data in attributes of the attribute:
    // "value", "label", "style" and so on.
    t_object *attr =
        attribute_new(name->s_name, sym("atom"), 0, as_method(entry_get), as_method(entry_set));
    if (!attr) return;
    // The entry keeps a clone, so valuev stays the caller's; store_prototype makes another one for
    // itself.
    std::vector<t_atom> value = kept_value(valuec, valuev);
    add_attrattr(attr, "value", "atom", static_cast<t_atom_long>(value.size()), value.data());
    add_symattr(attr, "label", label);
    add_symattr(attr, "style", style);
    add_symattr(attr, "classname", classname);
    add_symattr(attr, "attrname", attrname);
    if (enumc > 0 && enumv) add_attrattr(attr, "enumvals", "atom", enumc, enumv);
    // An empty category counts as none, and the class then decides.
    t_symbol *shown = category && *category->s_name ? category : defaults_category(classname);
    add_symattr(attr, "category", shown);
    if (shown == sym(kPatcherCategory)) {
        t_atom one;
        atom_setlong(&one, 1);
        add_attrattr(attr, "category_first", "long", 1, &one);
    }
    store_prototype(name, valuec, valuev);
    // Added only when complete, so a client told of the new entry finds its value and description
    // in place.
    if (object_addattr(defs, attr) != VEK_ERR_NONE) object_free(attr);
    forget_answers();
}

// On success the array is the caller's to free. On failure the result is null and 0, so there is
// nothing to free.
t_errcode defaults_entryvalue(t_object *defaults, t_symbol *entry, t_atom_long *argc,
                              t_atom **argv) {
    *argc = 0;
    *argv = nullptr;
    if (!entry_attr(defaults, entry)) return VEK_ERR_GENERIC;
    if (object_attr_getvalueof(defaults, entry, argc, argv) == VEK_ERR_NONE && *argc > 0)
        return VEK_ERR_NONE;
    // Reading can succeed with no atoms; an array that came with it is freed here.
    if (*argv) sysmem_freeptr(*argv);
    *argv = nullptr;
    *argc = 0;
    return VEK_ERR_GENERIC;
}

namespace {

t_symbol *classattr_sym(t_object *classattr, const char *name) {
    t_symbol *s = object_attr_getsym(classattr, sym(name));
    return s ? s : sym("");
}

// The class prototype's value of the attribute: its one atom, or its object (an atom array of
// a colour or a rectangle), not copied.
bool prototype_value(t_class *c, t_symbol *attrname, t_atom *out) {
    t_dictionary *proto = dictionary_prototypefromclass(c);
    if (!proto) return false;
    // One plain atom is tried first, then an object. An object handed out still belongs to the
    // prototype, so callers clone it before they keep it.
    if (dictionary_getatom(proto, attrname, out) == VEK_ERR_NONE) return true;
    t_object *o = nullptr;
    if (dictionary_getobject(proto, attrname, &o) != VEK_ERR_NONE || !o) return false;
    atom_setobj(out, o);
    return true;
}

// Brings an entry that was there before its class was registered in line with the class. Style and
// category are always taken over; a label already set is kept.
void update_entry(t_class *c, t_object *classattr, t_object *attr) {
    t_symbol *label = object_attr_getsym(attr, sym("label"));
    if (!label || !*label->s_name) {
        // Label "Font Size" of the class "newobj" becomes "Font Size (newobj)".
        std::string text =
            std::string(classattr_sym(classattr, "label")->s_name) + " (" + c->c_sym->s_name + ")";
        object_attr_setsym(attr, sym("label"), gensym(text.c_str()));
    }
    object_attr_setsym(attr, sym("style"), classattr_sym(classattr, "style"));
    object_attr_setsym(attr, sym("category"), defaults_category(c->c_sym));
    t_atom_long ec = 0;
    t_atom *ev = nullptr;
    t_atom pv;
    // From here on only object values matter; an entry of plain atoms keeps its value.
    if (!prototype_value(c, attr_name_of(classattr), &pv) || !value_object(1, &pv)) return;
    raw_value(attr, &ec, &ev);
    t_object *mine = value_object(ec, ev);
    t_object *theirs = value_object(1, &pv);
    // An object of the same size keeps its contents, so a colour already set stays. One with
    // another number of atoms, such as 3 where the class has 4, is replaced by a clone of the
    // class's value.
    if (!mine || object_method(mine, sym("getsize")) != object_method(theirs, sym("getsize"))) {
        std::vector<t_atom> clone = kept_value(1, &pv);
        object_attr_setvalueof(attr, sym("value"), 1, clone.data());
        // "value" was set directly, not through entry_set, so the kept answers must be dropped
        // here.
        forget_answers();
    }
    if (ev) sysmem_freeptr(ev);
}

void register_attr(t_class *c, t_symbol *attrname, t_object *classattr) {
    t_object *defs = defaults_getobject();
    t_symbol *name = defaults_entryname(c->c_sym, attrname);
    if (t_object *attr = entry_attr(defs, name)) {
        update_entry(c, classattr, attr);
        return;
    }
    // Tested only after the lookup: "nodefaultname" prevents a new entry, but one that exists is
    // still updated.
    if (object_attr_getlong(classattr, sym("nodefaultname"))) return;
    t_atom_long ec = 0;
    t_atom *ev = nullptr;
    t_atom pv;
    // Without a value in the class prototype there is no default to offer, so no entry is made.
    if (!prototype_value(c, attrname, &pv)) return;
    object_attr_getvalueof(classattr, sym("enumvals"), &ec, &ev);
    defaults_newentry(c->c_sym, attrname, classattr_sym(classattr, "label"),
                      classattr_sym(classattr, "style"), nullptr, ec, ev, 1, &pv);
    if (ev) sysmem_freeptr(ev);
}

} // namespace

void defaults_registerclassattr(t_class *c) {
    t_atom_long n = 0;
    t_symbol **names = nullptr;
    if (!c || !c->c_attributes || hashtab_getkeys(c->c_attributes, &n, &names) != VEK_ERR_NONE)
        return;
    for (t_atom_long i = 0; i < n; ++i) {
        t_object *classattr = class_attr_get(c, names[i]);
        // The presence of "defaultname" counts, not its value.
        if (classattr && object_attr_get(classattr, sym("defaultname")))
            register_attr(c, names[i], classattr);
    }
    // Only the array of keys is freed; the symbols in it live on.
    if (names) sysmem_freeptr(names);
}

namespace {

// The entry's first atom, read from the defaults object.
bool read_attrvalue(t_symbol *classname, t_symbol *attrname, t_atom *out, t_object *defaults) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    t_object *attr = entry_attr(defaults, defaults_entryname(classname, attrname));
    if (!attr) return false;
    bool found = raw_value(attr, &ac, &av);
    // The atom is copied before the array is freed. An object in it still belongs to the entry and
    // must not be freed by the caller.
    if (found) *out = av[0];
    if (av) sysmem_freeptr(av);
    return found;
}

} // namespace

t_errcode defaults_getattrvalue(t_symbol *classname, t_symbol *attrname, t_atom *out,
                                t_object *defaults) {
    static t_symbol *const newex = sym("newex");
    static t_symbol *const newobj = sym("newobj");
    // Boxes of the class "newex" share the entries of "newobj", so "newex" with "fontsize" is
    // looked up as "newobj_fontsize".
    if (classname == newex) classname = newobj; // each box made asks: names interned once
    if (!out || !classname || !attrname) return VEK_ERR_GENERIC;
    // Only the program-wide object is covered by the kept answers; a defaults object of a patcher
    // or a box is read afresh each time.
    if (!g_defaults || defaults != &g_defaults->ob)
        return read_attrvalue(classname, attrname, out, defaults) ? VEK_ERR_NONE : VEK_ERR_GENERIC;
    thread_local KeptAnswers kept;
    PtrTable<KeptAnswer> &answers = kept.of(classname).answers;
    KeptAnswer answer = answers.find(attrname);
    if (answer.state == KeptAnswer::kUnasked) {
        answer.state = read_attrvalue(classname, attrname, &answer.value, defaults)
                           ? KeptAnswer::kFound
                           : KeptAnswer::kMissing;
        // A missing entry is kept too, so an attribute without a default costs one lookup until
        // something changes.
        answers.put(attrname, answer);
    }
    if (answer.state == KeptAnswer::kMissing) return VEK_ERR_GENERIC;
    *out = answer.value;
    return VEK_ERR_NONE;
}

namespace {

// The defaults that decide for the object: its own, its patcher's, else the object defaults.
t_object *deciding_defaults(t_object *x, t_symbol *entry) {
    t_object *own = nullptr;
    // Having a "defaults" object is not enough: one without this entry passes the question on to
    // the next holder.
    if (object_obex_lookup(x, sym("defaults"), &own) == VEK_ERR_NONE && entry_attr(own, entry))
        return own;
    t_object *patcher = nullptr;
    t_object *theirs = nullptr;
    if (object_obex_lookup(x, sym("#P"), &patcher) == VEK_ERR_NONE && patcher &&
        object_obex_lookup(patcher, sym("defaults"), &theirs) == VEK_ERR_NONE &&
        entry_attr(theirs, entry))
        return theirs;
    return defaults_getobject();
}

// Whether the object's value of the attribute is these atoms, atom by atom.
bool holds_value(t_object *x, t_symbol *attrname, t_atom_long count, const t_atom *atoms) {
    t_atom_long vc = 0;
    t_atom *vv = nullptr;
    // The counts are compared first, so the loop below never reads past the end of vv.
    bool same = object_attr_getvalueof(x, attrname, &vc, &vv) == VEK_ERR_NONE && vc == count;
    for (t_atom_long i = 0; same && i < count; ++i)
        same = atom_equal(atoms + i, vv + i) != 0;
    if (vv) sysmem_freeptr(vv);
    return same;
}

} // namespace

// The entry is found by the object's own class name. The atoms answered are the caller's to free.
t_errcode defaults_getattratoms(t_object *x, t_symbol *attrname, t_atom_long *argc, t_atom **argv) {
    if (!x || !attrname || !argc || !argv) return VEK_ERR_GENERIC;
    t_symbol *entry = defaults_entryname(object_classname(x), attrname);
    return defaults_entryvalue(deciding_defaults(x, entry), entry, argc, argv);
}

t_atom_long defaults_attr_isdefault(t_object *x, t_symbol *attrname) {
    t_atom_long dc = 0;
    t_atom *dv = nullptr;
    // An attribute without a default answers 0, the same as one that differs from it.
    if (defaults_getattratoms(x, attrname, &dc, &dv) != VEK_ERR_NONE) return 0;
    bool same = holds_value(x, attrname, dc, dv);
    sysmem_freeptr(dv);
    return same ? 1 : 0;
}

// Compares the colour given, not one the object holds, with the entry "default_plcolor". The entry
// must have exactly four atoms, and the parts must be equal without tolerance.
t_atom_long defaults_color_isdefault(t_object *x, const t_jrgba *color) {
    t_atom_long dc = 0;
    t_atom *dv = nullptr;
    if (!color || defaults_getattratoms(x, sym("default_plcolor"), &dc, &dv) != VEK_ERR_NONE)
        return 0;
    const double parts[4] = {color->red, color->green, color->blue, color->alpha};
    bool same = dc == 4;
    for (int i = 0; same && i < 4; ++i)
        same = atom_getfloat(dv + i) == parts[i];
    sysmem_freeptr(dv);
    return same ? 1 : 0;
}

// Meant for a client that got "defaultvaluechanged". When a default goes from 12 to 14, an object
// at 12 gets 14 and one at 10 stays. Must run while the change's atoms are still there, thus
// during the notice.
void defaults_replaceifunchanged(t_object *x, t_defaults_change *change) {
    if (!x || !change || !change->attrname || change->oldcount < 0 || change->newcount < 0 ||
        (change->oldcount > 0 && !change->oldatoms) || (change->newcount > 0 && !change->newatoms))
        return;
    if (holds_value(x, change->attrname, change->oldcount, change->oldatoms))
        object_attr_setvalueof(x, change->attrname, change->newcount, change->newatoms);
}

namespace {

void *inspector_title(t_object *, t_symbol **out) {
    if (out) *out = sym("Object Defaults");
    // The title is given both ways, through out and as the result, so out may be null.
    return sym("Object Defaults");
}

void *inspector_color(t_object *, t_jrgba *c) {
    if (c) *c = kInspectorColor;
    return nullptr;
}

void *inspector_rect(t_object *, t_rect *r) {
    if (r) {
        // Only the size is set; the position in r stays the caller's.
        r->width = kInspectorRect.width;
        r->height = kInspectorRect.height;
    }
    return nullptr;
}

// The parameter is the address of a constant, so each text gets a function of its own with the
// signature of a method, without data to carry along.
template <const char *const *Text> void *answer_symbol(t_object *, t_symbol **out) {
    if (out) *out = sym(*Text);
    return sym(*Text);
}

constexpr const char *kClueClass = "defaults";
constexpr const char *kTabExtras = "@scrollmode 1 @tabcolor 0.9 0.9 0.9 1.";
constexpr const char *kToolbar = "defaultswindow";
constexpr const char *kCommonTab = kPatcherCategory;

void *inspector_tabheight(t_object *, t_atom_long *out) {
    if (out) *out = kInspectorTabHeight;
    return reinterpret_cast<void *>(kInspectorTabHeight);
}

void *inspector_customize(t_object *, t_object *inspector) {
    if (inspector) object_attr_setlong(inspector, sym("name_width"), kInspectorNameWidth);
    return nullptr;
}

// The filter of the common tab: entries of the category "Patcher".
t_atom_long common_filter(t_object *defaults, t_symbol *entry) {
    // "category_first" is set only by defaults_newentry. An entry moved to "Patcher" later by
    // update_entry lacks it and is found by its category.
    return object_attr_attr_getlong(defaults, entry, sym("category_first")) ||
           object_attr_getsym(object_attr_get(defaults, entry), sym("category")) ==
               sym(kPatcherCategory);
}

void *inspector_filtermethod(t_object *, method *out) {
    if (out) *out = as_method(common_filter);
    return nullptr;
}

void *answer_one(t_object *) {
    return reinterpret_cast<void *>(1);
}

// Any notice of the object defaults to themselves (an entry added, removed or changed) drops the
// answers kept.
void *defaults_notify(t_object *) {
    forget_answers();
    return nullptr;
}

// Puts the starting values back from the prototype filled by store_prototype. They are set through
// the entries, so entry_set runs for each and clients are told. Attributes without a prototype
// value are left alone.
void *defaultdefaults(t_object *x, t_symbol *, t_atom_long, t_atom *, t_atom *) {
    t_dictionary *proto = dictionary_prototypefromclass(g_class);
    t_atom_long n = 0;
    t_symbol **names = nullptr;
    if (!proto || object_attr_getnames(x, &n, &names) != VEK_ERR_NONE) return nullptr;
    for (t_atom_long i = 0; i < n; ++i) {
        t_atom_long ac = 0, cc = 0;
        t_atom *av = nullptr, *cv = nullptr;
        if (dictionary_getatoms(proto, names[i], &ac, &av) == VEK_ERR_NONE &&
            copy_value(ac, av, &cc, &cv) == VEK_ERR_NONE)
            object_attr_setvalueof(x, names[i], cc, cv);
        if (cv) sysmem_freeptr(cv);
    }
    if (names) sysmem_freeptr(names);
    return nullptr;
}

// Gives o its own copy of one entry of x, with the value it has now. deciding_defaults can then
// find it in o before the program's. An entry o already has is kept.
void *initnameddefault(t_object *x, t_object *o, t_symbol *entry) {
    t_object *attr = entry_attr(x, entry);
    if (!o || !attr || object_attr_get(o, entry)) return nullptr;
    auto *copy = static_cast<t_object *>(object_clone(attr));
    if (!copy) return nullptr;
    forget_answers();
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (raw_value(copy, &ac, &av) && value_object(ac, av)) {
        // The copy gets an object value of its own; with a shared one, "setatoms" on either entry
        // would change both.
        std::vector<t_atom> clone = kept_value(ac, av);
        object_attr_setvalueof(copy, sym("value"), 1, clone.data());
    }
    if (av) sysmem_freeptr(av);
    if (object_addattr(o, copy) != VEK_ERR_NONE) object_free(copy);
    return nullptr;
}

// Answers a new dictionary for the caller: the class's prototype with the values held in o laid
// over it. The class's own prototype is not changed. Null without a class or a prototype; a plain
// clone when o is null.
void *createoverridenprototype(t_object *, t_object *o, t_class *c) {
    t_dictionary *proto = c ? dictionary_prototypefromclass(c) : nullptr;
    auto *clone = proto ? static_cast<t_dictionary *>(object_clone(&proto->d_ob)) : nullptr;
    t_atom_long n = 0;
    t_symbol **names = nullptr;
    if (!clone || !o || object_attr_getnames(o, &n, &names) != VEK_ERR_NONE) return clone;
    for (t_atom_long i = 0; i < n; ++i) {
        t_object *attr = object_attr_get(o, names[i]);
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        // o can hold entries for many classes, so those of others are passed over. Class and
        // attribute come from the entry's description, since a "_" inside a name would make
        // splitting the entry's name uncertain.
        if (!attr || object_attr_getsym(attr, sym("classname")) != c->c_sym ||
            !raw_value(attr, &ac, &av)) {
            if (av) sysmem_freeptr(av);
            continue;
        }
        t_symbol *attrname = object_attr_getsym(attr, sym("attrname"));
        dictionary_deleteentry(clone, attrname);
        // An object value still belongs to the entry in o, and the flag keeps the dictionary from
        // freeing it. So the entry must outlive the use of the dictionary.
        dictionary_appendatoms_flags(clone, attrname, ac, av, DICTIONARY_ENTRY_FLAG_NOTOWNED);
        sysmem_freeptr(av);
    }
    if (names) sysmem_freeptr(names);
    return clone;
}

// These methods are how the inspector asks about its window: title, colour, size, tabs and the
// filter of the common tab.
void add_inspector_methods(t_class *c) {
    class_addmethod(c, as_method(inspector_title), "inspector_title", ATOM_CCALL, 0);
    class_addmethod(c, as_method(inspector_color), "inspector_color", ATOM_CCALL, 0);
    class_addmethod(c, as_method(inspector_rect), "inspector_rect", ATOM_CCALL, 0);
    class_addmethod(c, as_method(answer_symbol<&kClueClass>), "inspector_clueclass", ATOM_CCALL, 0);
    class_addmethod(c, as_method(inspector_tabheight), "inspector_tabheight", ATOM_CCALL, 0);
    class_addmethod(c, as_method(answer_symbol<&kTabExtras>), "inspector_tabextras", ATOM_CCALL, 0);
    class_addmethod(c, as_method(answer_symbol<&kToolbar>), "inspector_toolbarid", ATOM_CCALL, 0);
    class_addmethod(c, as_method(inspector_customize), "inspector_customize", ATOM_CCALL, 0);
    class_addmethod(c, as_method(answer_symbol<&kCommonTab>), "inspector_getcommontabname",
                    ATOM_CCALL, 0);
    class_addmethod(c, as_method(inspector_filtermethod), "inspector_getcommontabfiltermethod",
                    ATOM_CCALL, 0);
}

// Runs its body until the class was made once. defaults_getobject calls it before each attempt to
// make the object.
void defaults_initclass() {
    if (g_class) return;
    t_class *c =
        class_new("defaults", as_method(defaults_new), nullptr, sizeof(Defaults), nullptr, 0);
    if (!c) return;
    // Attributes added to a single object are kept through its obex, and the entries are such
    // attributes, so the class must know where that field lies.
    class_obexoffset_set(c, offsetof(Defaults, obex));
    add_inspector_methods(c);
    class_addmethod(c, as_method(answer_one), "command_enable", ATOM_CCALL, 0);
    class_addmethod(c, as_method(defaults_notify), "notify", ATOM_CCALL, 0);
    class_addmethod(c, as_method(defaultdefaults), "defaultdefaults", ATOM_LISTRESULT, 0);
    class_addmethod(c, as_method(initnameddefault), "initnameddefault", ATOM_CCALL, 0);
    class_addmethod(c, as_method(createoverridenprototype), "createoverridenprototype", ATOM_CCALL,
                    0);
    defaults_addfilemethods(c);
    class_register(sym("nobox"), c);
    // Set last, after all methods are added and the class is registered, so a non-null g_class
    // means a finished class.
    g_class = c;
}

} // namespace
