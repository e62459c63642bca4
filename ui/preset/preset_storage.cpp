// preset storage: a preset box's slots in the patcher document ("preset_data", objects named by
// their box ids), in preset files (a JSON dictionary holding the same list), and from old-format
// patchers, whose slots arrive before the box through the collector "vpreset" bound to "#X" and
// name boxes by position.
#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/host/liveobjects.h"
#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "storage/dialogs/dialog.h"
#include "ui/preset/preset_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_fileformat.h"
#include "vek_jpatcher.h"
#include "vek_json.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_post.h"
#include "vek_qelem.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr const char *kProposedName = "untitled.vekpresets";
constexpr t_fourcc kJsonType = VEK_FOURCC('J', 'S', 'O', 'N');
constexpr const char *kReadTypes[] = {"JSON", "vekb", "TEXT", "ZifX", "mPrj", "mZip"};
constexpr short kMaxName = 2048;

// Set once by vpreset_initclass. vpreset_new allocates from it, and preset_takecollected compares
// against it to recognise a collector.
t_class *g_vpresetclass = nullptr;

// Equal text gives the same symbol pointer, which is why symbols here are compared with == rather
// than by their characters.
t_symbol *S(const char *s) {
    return gensym(s);
}

// Marker for a record whose object cannot be named. object_of_id refuses it, so a marked record
// comes back with a null object instead of matching a box.
t_symbol *invalid() {
    return S("<invalid>");
}

// Naming objects for saved data.

t_symbol *id_of(t_object *o) {
    if (object_attr_get(o, S("id"))) {
        t_symbol *id = object_attr_getsym(o, S("id"));
        if (id && id != S("")) return id;
    }
    // An object inside an object box may have no id of its own, so its box, kept under "#B", lends
    // its id. object_of_id makes the reverse step from box id to object.
    t_object *box = nullptr;
    if (object_obex_lookup(o, S("#B"), &box) == VEK_ERR_NONE && box) {
        t_symbol *id = jbox_get_id(box);
        if (id && id != S("")) return id;
    }
    return invalid();
}

// A slot keeps plain object pointers that may outlive their objects, so liveobject_contains is
// asked before id_of touches the pointer.
t_symbol *name_of(const t_atom *a) {
    if (a->a_type != ATOM_OBJ) return invalid();
    auto *o = static_cast<t_object *>(atom_getobj(a));
    return o && liveobject_contains(o) ? id_of(o) : invalid();
}

// Replaces the object atom of each record with an id symbol, in place, so callers pass a copy. For
// 7 atoms with counts 5 and 2, atoms 1 and 6 are rewritten and the walk ends at i = 7.
void preset_idsfromobjects(t_atom_long ac, t_atom *av) {
    for (t_atom_long i = 0; i < ac;) {
        const t_atom_long n = av[i].a_type == ATOM_LONG ? atom_getlong(av + i) : 0;
        // The object sits at i + 1, so a record starting on the last atom has no room for it;
        // stopping here keeps that access inside the list.
        if (i == ac - 1) {
            cpost("overwrite detected\n");
            return;
        }
        if (n < 2) return;
        atom_setsym(av + i + 1, name_of(av + i + 1));
        i += n;
    }
}

// The object of the first box in patcher order whose id is the symbol a: the object inside an
// object box, else the box itself; null for none.
t_object *object_of_id(t_object *patcher, const t_atom *a) {
    // The marker from invalid() is turned away before the search, as is an atom that is no symbol.
    if (a->a_type != ATOM_SYM || atom_getsym(a) == invalid() || !patcher) return nullptr;
    t_symbol *name = atom_getsym(a);
    for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b)) {
        if (jbox_get_id(b) != name) continue;
        // An object box is only a shell around its object, so the inner object is what the slot
        // must address; other kinds of box are addressed themselves.
        t_object *o = object_classname(b) == S("newobj") ? jbox_get_object(b) : b;
        return o;
    }
    return nullptr;
}

t_object *patcher_of(t_preset *x) {
    return jbox_get_patcher(&x->box.b_ob);
}

// The result is final: an id with no matching box becomes a null object, and a later pass skips
// object atoms. So this must not run before the patcher's boxes exist, which is why loading only
// sets namespending and leaves the work to preset_finishpending.
void preset_objectsfromids(t_object *patcher, t_atom_long ac, t_atom *av) {
    preset_records(ac, av, [patcher](t_atom *r, t_atom_long) {
        if (r[1].a_type != ATOM_OBJ) atom_setobj(r + 1, object_of_id(patcher, r + 1));
    });
}

// Slot numbers passed to f are 1-based, as in the saved "number" entry. Slots that are not stored
// are passed over, so the numbers may have gaps.
template <typename F> void each_stored_slot(t_preset *x, F f) {
    const t_atom_long count = x->slots ? linklist_getsize(x->slots) : 0;
    for (t_atom_long k = 1; k <= count; ++k) {
        t_preobj *p = preset_slot(x, k);
        if (p && p->stored && p->atoms) f(k, p);
    }
}

// The atoms are changed through the pointer from atomarray_getatoms, with no write-back; replacing
// one atom by another leaves the list's length as it was.
void preset_resolvenames(t_preset *x) {
    t_object *patcher = patcher_of(x);
    each_stored_slot(x, [patcher](t_atom_long, t_preobj *p) {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        atomarray_getatoms(p->atoms, &ac, &av);
        preset_objectsfromids(patcher, ac, av);
    });
}

// Old-format slots: records ended by ";", the first atom the box's position in the patcher.

bool is_semi(const t_atom &a) {
    // The record end can arrive as its own atom type or as an ordinary symbol, and both must count
    // or two records would run together.
    return a.a_type == ATOM_SEMI || (a.a_type == ATOM_SYM && atom_getsym(&a) == S(";"));
}

// Positions count from 0 in patcher order: 2 steps over two boxes and gives the third. A negative
// position, or one past the last box, gives null.
t_object *box_at(t_object *patcher, const t_atom &a) {
    if (a.a_type != ATOM_LONG || !patcher) return nullptr;
    t_atom_long n = atom_getlong(&a);
    if (n < 0) return nullptr;
    t_object *b = jpatcher_get_firstobject(patcher);
    for (; b && n > 0; --n)
        b = jbox_get_nextobject(b);
    if (!b) return nullptr;
    t_object *o = jbox_get_object(b);
    return o ? o : b;
}

// Turns one old record of m atoms, its ";" excluded, into count, object, class name and values.
// Old atoms 1 to 3 are dropped. With m = 6 the count is 5: the count itself, the object, the class
// name and the two values old[4] and old[5]. A record under 4 atoms is left out.
void convert_record(t_object *patcher, const t_atom *old, t_atom_long m, std::vector<t_atom> &out) {
    if (m < 4) return;
    t_atom a;
    atom_setlong(&a, m - 1);
    out.push_back(a);
    t_object *o = box_at(patcher, old[0]);
    // A missing box still yields a full record, with a null object and the invalid name, so the
    // count stays true and the records after it stay readable.
    atom_setobj(&a, o);
    out.push_back(a);
    atom_setsym(&a, o ? object_classname(o) : invalid());
    out.push_back(a);
    out.insert(out.end(), old + 4, old + m);
}

// Must run once per slot: converted records hold no ";", so a second run would find no record and
// leave the slot empty. preset_finishpending ensures this by clearing oldpending.
void preset_convertold(t_preset *x, t_preobj *p) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    atomarray_getatoms(p->atoms, &ac, &av);
    std::vector<t_atom> out;
    t_atom_long start = 0;
    for (t_atom_long i = 0; i < ac; ++i) {
        if (!is_semi(av[i])) continue;
        convert_record(patcher_of(x), av + start, i - start, out);
        // The next record starts after the ";". Atoms behind the last ";" belong to no finished
        // record and are dropped.
        start = i + 1;
    }
    // The new list is built apart and stored only now, because av is still being read during the
    // loop.
    atomarray_setatoms(p->atoms, static_cast<t_atom_long>(out.size()), out.data());
}

// Saved slots coming back. Objects in saved data can only be dictionaries of the document,
// freed with it; they never name anything, so they are kept as "<invalid>".
std::vector<t_atom> sanitized(t_atom_long ac, const t_atom *av) {
    std::vector<t_atom> atoms(av, av + ac);
    for (t_atom &a : atoms)
        if (a.a_type == ATOM_OBJ || a.a_type == ATOM_SEMI) atom_setsym(&a, invalid());
    return atoms;
}

// File arguments: an optional long slot, then an optional symbol name.
struct FileArgs {
    t_atom_long slot = 0;
    t_symbol *name = nullptr;
};

// The atoms a file message passes on: the slot and the name at most.
short file_argcount(t_atom_long ac) {
    // Clamped before narrowing, since the deferred functions take a short count: 5 arguments
    // become 2, none stays 0.
    return narrow_clamped<short>(std::clamp<t_atom_long>(ac, 0, 2));
}

// The index moves on only when a number was taken, so "3 foo" gives slot 3 and name foo, while
// "foo" gives slot 0 and the same name. Slot 0 means no restriction when writing.
FileArgs file_args(t_atom_long ac, t_atom *av) {
    FileArgs f;
    t_atom_long i = 0;
    if (i < ac && (av[i].a_type == ATOM_LONG || av[i].a_type == ATOM_FLOAT))
        f.slot = atom_getlong(av + i++);
    if (i < ac && av[i].a_type == ATOM_SYM) f.name = atom_getsym(av + i);
    return f;
}

// True means the linked storage object has received the message with its full argument list, and
// the box must not handle the file as well.
bool forwarded(t_preset *x, t_symbol *s, t_atom_long ac, t_atom *av) {
    if (!x->storage) return false;
    object_method_typed(x->storage, s, ac, av, nullptr);
    return true;
}

// Fills types and returns how many are set. Without a type name these are the six of kReadTypes,
// so the caller's array needs at least that many places.
short read_types(t_preset *x, t_fourcc *types) {
    if (x->typename_ == S("") || !x->typename_) {
        short n = 0;
        for (const char *t : kReadTypes)
            types[n++] = VEK_FOURCC(t[0], t[1], t[2], t[3]);
        return n;
    }
    char t[5] = {' ', ' ', ' ', ' ', 0};
    // strncpy fills a short name up with zeros, which the loop turns into spaces: "ab" becomes
    // "ab" and two spaces. The code is then offered in both character orders.
    std::strncpy(t, x->typename_->s_name, 4);
    for (char &c : t)
        if (!c) c = ' ';
    types[0] = VEK_FOURCC(t[0], t[1], t[2], t[3]);
    types[1] = VEK_FOURCC(t[3], t[2], t[1], t[0]);
    return 2;
}

void *read_deferred(t_preset *x, t_symbol *, short ac, t_atom *av) {
    const FileArgs f = file_args(ac, av);
    t_fourcc types[6] = {};
    const short ntypes = read_types(x, types);
    char name[kMaxName] = {};
    t_pathid path = 0;
    t_fourcc type = 0;
    if (!f.name) {
        // A nonzero result, such as a cancelled dialog, ends the read with the slots untouched.
        if (open_dialog(name, &path, &type, types, ntypes) != 0) return nullptr;
    } else {
        // The buffer starts zeroed and its last byte is never copied into, so an overlong name is
        // cut but still terminated.
        std::strncpy(name, f.name->s_name, kMaxName - 1);
        if (locatefile_extended(name, &path, &type, types, ntypes) != 0) {
            object_error(&x->box.b_ob, "preset: file %s not found", f.name->s_name);
            return nullptr;
        }
    }
    if (type != kJsonType) {
        object_error(&x->box.b_ob, "importing old preset files not implemented");
        return nullptr;
    }
    preset_readpath(x, name, path);
    return nullptr;
}

void *write_deferred(t_preset *x, t_symbol *, short ac, t_atom *av) {
    const FileArgs f = file_args(ac, av);
    char name[kMaxName] = {};
    t_pathid path = 0;
    if (!f.name) {
        std::strncpy(name, kProposedName, kMaxName - 1);
        t_fourcc type = kJsonType;
        t_fourcc types[1] = {kJsonType};
        if (saveasdialog_extended(name, &path, &type, types, 1) != 0) return nullptr;
    } else {
        std::strncpy(name, f.name->s_name, kMaxName - 1);
        // A given name is neither searched for nor confirmed in a dialog; the file goes to the
        // default path.
        path = path_getdefault();
    }
    preset_writepath(x, f.slot, name, path);
    return nullptr;
}

// Whether the dictionary's "preset_data" is a list of atoms that a preset box can take: an
// empty dictionary (no slot stored) or one whose "preset_data" is a list.
bool is_presetfile(t_dictionary *d) {
    if (!dictionary_hasentry(d, S("preset_data"))) return dictionary_getentrycount(d) == 0;
    return dictionary_entryisatomarray(d, S("preset_data")) != 0;
}

// The collector.

void *vpreset_new() {
    auto *v = static_cast<t_vpreset *>(object_alloc(g_vpresetclass));
    if (!v) return nullptr;
    v->slots = linklist_new();
    // Binding to "#X" is how preset_takecollected finds the collector once the box itself is
    // created.
    S("#X")->s_thing = &v->ob;
    return v;
}

void vpreset_free(t_vpreset *v) {
    // Unbinds only itself, so freeing an earlier collector does not cut off one that was bound
    // after it.
    if (S("#X")->s_thing == &v->ob) S("#X")->s_thing = nullptr;
    if (v->slots) object_free(v->slots);
}

// Fills the list with empty slots up to k, so that slot k is item k - 1 even when slots arrive out
// of order or with gaps. Asking for slot 3 of an empty list adds three.
t_preobj *collector_slot(t_vpreset *v, t_atom_long k) {
    while (linklist_getsize(v->slots) < k) {
        t_preobj *p = preobj_new();
        if (!p) return nullptr;
        linklist_append(v->slots, p);
    }
    return static_cast<t_preobj *>(linklist_getindex(v->slots, k - 1));
}

// The arguments are slot number, old flag, then the slot's atoms. One slot may be spread over
// several messages, which add up in the order they arrive.
void *vpreset_append(t_vpreset *v, t_symbol *, t_atom_long ac, t_atom *av) {
    if (ac < 2 || av[0].a_type != ATOM_LONG) return nullptr;
    const t_atom_long k = atom_getlong(av);
    if (k < 1 || k > kPresetMaxSlot || !v->slots) return nullptr;
    t_preobj *p = collector_slot(v, k);
    if (!p) return nullptr;
    p->stored = 1;
    p->old = static_cast<char>(atom_getlong(av + 1));
    // Fewer than two atoms is the content of an empty slot, the long 0; it is replaced, as keeping
    // it would put a stray atom before the first record.
    if (atomarray_getsize(p->atoms) < 2)
        atomarray_setatoms(p->atoms, ac - 2, av + 2);
    else
        atomarray_appendatoms(p->atoms, ac - 2, av + 2);
    return nullptr;
}

} // namespace

void vpreset_initclass() {
    t_class *c = class_new("vpreset", as_method(vpreset_new), as_method(vpreset_free),
                           sizeof(t_vpreset), nullptr, 0);
    class_addmethod(c, as_method(vpreset_append), "append", ATOM_LISTARGS, 0);
    class_register(S("nobox"), c);
    g_vpresetclass = c;
    // Ties the file extension to the type that read_deferred accepts.
    fileformat_addtype(S(".vekpresets"), S("JSON"), 0, S(""), S(""));
}

t_linklist *preset_takecollected() {
    t_object *bound = S("#X")->s_thing;
    // "#X" can be bound to other objects, so the class is checked before the cast below.
    if (!bound || !liveobject_contains(bound) || object_class(bound) != g_vpresetclass)
        return nullptr;
    auto *v = reinterpret_cast<t_vpreset *>(bound);
    t_linklist *slots = v->slots;
    // Ownership of the list passes to the caller; without this, vpreset_free would free it along
    // with the collector.
    v->slots = nullptr;
    object_free(&v->ob);
    S("#X")->s_thing = nullptr;
    return slots;
}

// Brings slots into their final form, with object pointers. The old format goes first because its
// records start with a position where the new ones have a count. Clearing both flags makes further
// calls harmless to the slots, so loading, saving and file reading can each call it.
void preset_finishpending(t_preset *x) {
    if (x->oldpending) {
        const t_atom_long count = x->slots ? linklist_getsize(x->slots) : 0;
        for (t_atom_long k = 1; k <= count; ++k)
            if (t_preobj *p = preset_slot(x, k)) preset_convertold(x, p);
    } else if (x->namespending) {
        preset_resolvenames(x);
    }
    x->oldpending = 0;
    x->namespending = 0;
}

void *preset_loadbang(t_preset *x) {
    preset_finishpending(x);
    return nullptr;
}

t_errcode preset_savedata(t_preset *x, t_dictionary *d) {
    if (!d) return VEK_ERR_INVALID_PTR;
    // Pending slots still hold ids or positions, which preset_idsfromobjects would turn into
    // invalid names.
    preset_finishpending(x);
    // With a linked storage object only its name is saved, and no slot data.
    if (x->storage) return dictionary_appendsym(d, S("pattrstorage"), x->storagename);
    std::vector<t_atom> list;
    each_stored_slot(x, [x, &list](t_atom_long k, t_preobj *p) {
        if (x->singleslot && k != x->singleslot) return;
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        // Works on a copy, because the ids written next must not replace the object pointers the
        // live slot still needs.
        if (atomarray_copyatoms(p->atoms, &ac, &av) != VEK_ERR_NONE || ac <= 0 || !av) return;
        preset_idsfromobjects(ac, av);
        t_dictionary *slot = dictionary_new();
        dictionary_appendlong(slot, S("number"), k);
        dictionary_appendatoms(slot, S("data"), ac, av);
        sysmem_freeptr(av);
        t_atom a;
        atom_setobj(&a, slot);
        list.push_back(a);
    });
    // With nothing stored no entry is added, and is_presetfile accepts the resulting empty
    // dictionary when the file is read back.
    if (list.empty()) return VEK_ERR_NONE;
    return dictionary_appendatoms(d, S("preset_data"), static_cast<t_atom_long>(list.size()),
                                  list.data());
}

// Overwrites slot "number" with the list under "data", growing the slots as needed. A missing
// entry or a number outside 1 to kPresetMaxSlot leaves the box unchanged.
void preset_applyslotdict(t_preset *x, t_dictionary *d) {
    t_atom_long k = 0;
    if (dictionary_getlong(d, S("number"), &k) != VEK_ERR_NONE || k < 1 || k > kPresetMaxSlot)
        return;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (dictionary_getatoms(d, S("data"), &ac, &av) != VEK_ERR_NONE) return;
    t_preobj *p = preset_growslots(x, k);
    if (!p) return;
    std::vector<t_atom> atoms = sanitized(ac, av);
    atomarray_setatoms(p->atoms, static_cast<t_atom_long>(atoms.size()), atoms.data());
    p->stored = 1;
    x->namespending = 1;
}

// Replaces just the slots that the list names; the others keep their content. Names stay pending,
// since the boxes they refer to may not have been created yet.
t_errcode preset_setdata(t_preset *x, void *, t_atom_long ac, t_atom *av) {
    for (t_atom_long i = 0; i < ac && av; ++i) {
        if (av[i].a_type != ATOM_OBJ) continue;
        auto *o = atom_getobj(av + i);
        if (o && object_classname(o) == S("dictionary"))
            preset_applyslotdict(x, reinterpret_cast<t_dictionary *>(o));
    }
    preset_redraw(x);
    return VEK_ERR_NONE;
}

t_errcode preset_getdata(t_preset *, void *, t_atom_long *ac, t_atom **) {
    if (ac) *ac = 0; // the slots leave only through the box's save step
    return VEK_ERR_NONE;
}

t_errcode preset_readpath(t_preset *x, const char *name, t_pathid path) {
    t_dictionary *d = nullptr;
    if (dictionary_read(name, path, &d) != VEK_ERR_NONE || !d) {
        object_error(&x->box.b_ob, "preset: %s is not a readable preset file", name);
        return VEK_ERR_GENERIC;
    }
    if (!is_presetfile(d)) {
        object_error(&x->box.b_ob, "preset: %s holds no preset data", name);
        object_free(d);
        return VEK_ERR_GENERIC;
    }
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (dictionary_getatoms(d, S("preset_data"), &ac, &av) == VEK_ERR_NONE)
        preset_setdata(x, nullptr, ac, av);
    // The patcher's boxes are already there when a file is read, so names are resolved at once
    // instead of waiting for the loadbang.
    preset_finishpending(x);
    // Freed last, because the atoms walked above point to slot dictionaries that belong to it.
    object_free(d);
    return VEK_ERR_NONE;
}

t_errcode preset_writepath(t_preset *x, t_atom_long slot, const char *name, t_pathid path) {
    t_dictionary *d = dictionary_new();
    if (!d) return VEK_ERR_GENERIC;
    // preset_savedata reads the restriction from the box, so it is set just for this call; left in
    // place, it would make the next patcher save drop the other slots.
    x->singleslot = slot;
    preset_savedata(x, d);
    x->singleslot = 0;
    const t_errcode err = dictionary_write(d, name, path);
    object_free(d);
    return err;
}

void preset_readfile(t_preset *x, t_symbol *s, t_atom_long ac, t_atom *av) {
    if (forwarded(x, s, ac, av)) return;
    defer(x, as_method(read_deferred), s, file_argcount(ac), av);
}

void preset_writefile(t_preset *x, t_symbol *s, t_atom_long ac, t_atom *av) {
    if (forwarded(x, s, ac, av)) return;
    defer(x, as_method(write_deferred), s, file_argcount(ac), av);
}
