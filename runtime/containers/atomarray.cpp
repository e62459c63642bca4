// atom array: a vector of atoms held in an object, with a wide copy that is built on demand and
// dropped by every change.
#include "runtime/containers/atomarray_internal.h"
#include "runtime/containers/once_internal.h"
#include "runtime/containers/prefetch_internal.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "runtime/core/nativecall_internal.h"
#include "runtime/host/class.h"
#include "runtime/host/object.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

t_class *atomarray_class;

// Arrays of the class itself carry room for a few atoms after their record, in the same
// allocation: the colours, rectangles and cord ends documents are made of need no block of their
// own. An array made with atoms has room for just those when they are this few; one made empty
// has room for this many.
constexpr t_atom_long kRoomAtoms = 4;

// The array's own room, or null for an array of another class (a subclass's record may
// continue past the array's fields).
t_atom *room_of(t_atomarray *x) {
    return class_of(&x->ob) == atomarray_class ? reinterpret_cast<t_atom *>(x + 1) : nullptr;
}

// The atoms the room holds: what its allocation has after the record.
t_atom_long room_capacity(t_atomarray *x) {
    return static_cast<t_atom_long>((sysmem_ptrsize(x) - sizeof(t_atomarray)) / sizeof(t_atom));
}

bool in_room(t_atomarray *x) {
    return x->atoms && x->atoms == room_of(x);
}

t_atom *atoms_new(t_atom_long count) {
    return count > 0 ? static_cast<t_atom *>(sysmem_newptr(sizeof(t_atom) * count)) : nullptr;
}

t_atom64 *wide_new(t_atom_long count) {
    return count > 0 ? static_cast<t_atom64 *>(sysmem_newptr(sizeof(t_atom64) * count)) : nullptr;
}

// Counts are never negative, and a positive count needs atoms to read.
bool atoms_acceptable(const char *caller, t_atom_long count, const void *atoms) {
    if (count < 0) {
        error("%s: negative count %d", caller, count);
        return false;
    }
    if (count > 0 && !atoms) {
        error("%s: no atoms for a count of %d", caller, count);
        return false;
    }
    return true;
}

void widen_atom(t_atom64 *w, const t_atom *a) {
    std::memset(w, 0, sizeof *w);
    w->a_type = a->a_type;
    switch (a->a_type) {
    case ATOM_FLOAT: w->a_value.w_float = a->a_value.w_float; break;
    case ATOM_SYM:
    case ATOM_DOLLSYM: w->a_value.w_sym = a->a_value.w_sym; break;
    case ATOM_OBJ: w->a_value.w_obj = a->a_value.w_obj; break;
    default: w->a_value.w_long = a->a_value.w_long; break;
    }
}

void narrow_atom(t_atom *a, const t_atom64 *w) {
    std::memset(&a->a_value, 0, sizeof a->a_value);
    a->a_type = w->a_type;
    switch (w->a_type) {
    case ATOM_FLOAT: a->a_value.w_float = static_cast<t_atom_float>(w->a_value.w_float); break;
    case ATOM_SYM:
    case ATOM_DOLLSYM: a->a_value.w_sym = w->a_value.w_sym; break;
    case ATOM_OBJ: a->a_value.w_obj = w->a_value.w_obj; break;
    default: a->a_value.w_long = w->a_value.w_long; break;
    }
}

void atomarray_dropwide(t_atomarray *x) {
    if (!x->wide) return;
    sysmem_freeptr(x->wide);
    x->wide = nullptr;
}

void atomarray_dropatoms(t_atomarray *x) {
    atomarray_dropwide(x);
    if (x->atoms && !in_room(x)) sysmem_freeptr(x->atoms);
    x->atoms = nullptr;
    x->count = 0;
}

// The atoms in a block of their own, so that they can change hands or be resized; false
// without memory (the array is as it was).
bool leave_room(t_atomarray *x) {
    if (!in_room(x)) return true;
    t_atom *block = atoms_new(x->count);
    if (!block) return false;
    std::memcpy(block, x->atoms, sizeof(t_atom) * x->count);
    x->atoms = block;
    return true;
}

// Copies count atoms (count > 0) into the array's room, not in use, when they fit there (av
// may point into the old block); false when they do not. The old block goes after the copy.
bool store_in_room(t_atomarray *x, t_atom_long count, const t_atom *av) {
    t_atom *room = count <= kRoomAtoms ? room_of(x) : nullptr;
    if (!room || count > room_capacity(x)) return false;
    std::memmove(room, av, sizeof(t_atom) * count);
    if (x->atoms) sysmem_freeptr(x->atoms);
    x->atoms = room;
    x->count = count;
    return true;
}

// Installs a block already filled; the old block goes only now, since the new atoms may have
// been copied from it.
void atomarray_install(t_atomarray *x, t_atom *atoms, t_atom_long count) {
    atomarray_dropatoms(x);
    x->atoms = atoms;
    x->count = atoms ? count : 0;
}

void atomarray_append(t_atomarray *x, t_atom_long ac, const t_atom *av, const char *caller) {
    if (!x || !atoms_acceptable(caller, ac, av) || ac == 0) return;
    if (x->count == 0) {
        atomarray_setatoms(x, ac, av);
        return;
    }
    if (ac > std::numeric_limits<t_atom_long>::max() - x->count) {
        error("%s: %d atoms cannot be added to %d", caller, ac, x->count);
        return;
    }
    t_atom *grown = atoms_new(x->count + ac);
    if (!grown) return;
    std::memcpy(grown, x->atoms, sizeof(t_atom) * x->count);
    std::memcpy(grown + x->count, av, sizeof(t_atom) * ac);
    atomarray_install(x, grown, x->count + ac);
}

// The registry stands in for reading the header of an object that may be gone (one held twice
// is freed once).
void atomarray_freechildren(t_atomarray *x) {
    for (t_atom_long i = 0; i < x->count; i++) {
        t_object *o = x->atoms[i].a_type == ATOM_OBJ ? x->atoms[i].a_value.w_obj : nullptr;
        if (i + 1 < x->count && x->atoms[i + 1].a_type == ATOM_OBJ)
            prefetch_following(o, x->atoms[i + 1].a_value.w_obj);
        object_free_iflive(o);
    }
}

void atomarray_free(t_atomarray *x) {
    if (x->flags & ATOMARRAY_FLAG_FREECHILDREN) atomarray_freechildren(x);
    atomarray_dropatoms(x);
}

const char *entity_classname(t_object *o) {
    if (!o) return "<NULL>";
    return object_class(o) ? object_classname(o)->s_name : "";
}

t_object *entity_clone(t_object *o) {
    auto *copy = o ? static_cast<t_object *>(object_method(o, gensym("object_clone"))) : nullptr;
    if (!copy) cpost("atomarray_clone: non-clonable entity; class is %s", entity_classname(o));
    return copy;
}

// A string object of a parsed array stands for a symbol of its text.
void atomarray_stringstosymbols(t_atomarray *x) {
    for (t_atom_long i = 0; i < x->count; i++) {
        t_atom *a = x->atoms + i;
        if (!atomisstring(a)) continue;
        auto *s = reinterpret_cast<t_string *>(a->a_value.w_obj);
        const char *text = string_getptr(s);
        atom_setsym(a, gensym(text ? text : ""));
        object_free(s);
    }
}

struct MethodEntry {
    const char *name;
    method fun;
};

void atomarray_addmethods(t_class *c) {
    const MethodEntry methods[] = {
        {"setatoms", as_method(atomarray_setatoms)},
        {"setvalueof", as_method(atomarray_setatoms)},
        {"getatoms", as_method(atomarray_getatoms)},
        {"setatoms64", as_method(atomarray_setatoms64)},
        {"getatoms64", as_method(atomarray_getatoms64)},
        {"copyatoms", as_method(atomarray_copyatoms)},
        {"getvalueof", as_method(atomarray_copyatoms)},
        {"getindex", as_method(atomarray_getindex)},
        {"setindex", as_method(atomarray_setindex)},
        {"duplicate", as_method(atomarray_duplicate)},
        {"getsize", as_method(atomarray_getsize)},
        {"object_clone", as_method(atomarray_clone)},
        {"append", as_method(atomarray_appendatom)},
        {"appendatoms", as_method(atomarray_appendatoms)},
        {"chuckindex", as_method(atomarray_chuckindex)},
        {"clear", as_method(atomarray_clear)},
        {"funall", as_method(atomarray_funall)},
        {"serializeblob", as_method(atomarray_serializeblob)},
        {"deserializeblob", as_method(atomarray_deserializeblob)},
    };
    for (const MethodEntry &m : methods)
        class_addmethod(c, m.fun, m.name, ATOM_CCALL, 0);
}

} // namespace

void atomarray_initclass() {
    static MadeOnce once;
    made_once(once, [] {
        t_class *c = class_new("atomarray", as_method(atomarray_new), as_method(atomarray_free),
                               sizeof(t_atomarray), nullptr, ATOM_CCALL, 0);
        if (!c) return;
        atomarray_addmethods(c);
        class_register(gensym("nobox"), c);
        atomarray_class = c;
    });
}

t_atomarray *atomarray_new(t_atom_long ac, const t_atom *av) {
    atomarray_initclass();
    t_atom_long roomatoms = ac <= 0 ? kRoomAtoms : ac <= kRoomAtoms ? ac : 0;
    auto *x = static_cast<t_atomarray *>(
        object_alloc_withroom(atomarray_class, sizeof(t_atom) * static_cast<size_t>(roomatoms)));
    if (!x || !atoms_acceptable("atomarray_new", ac, av) || ac == 0) return x;
    // A new array's room is free: atoms that fit go there at once.
    if (!store_in_room(x, ac, av)) atomarray_setatoms(x, ac, av);
    return x;
}

t_atom_long atomarray_flags(t_atomarray *x, t_atom_long flags) {
    if (!x) return 0;
    x->flags = flags;
    return flags;
}

t_atom_long atomarray_getflags(t_atomarray *x) {
    return x ? x->flags : 0;
}

t_atom_long atomarray_getsize(t_atomarray *x) {
    return x ? x->count : 0;
}

t_errcode atomarray_setatoms(t_atomarray *x, t_atom_long ac, const t_atom *av) {
    if (!x || !atoms_acceptable("atomarray_setatoms", ac, av)) return VEK_ERR_GENERIC;
    atomarray_dropwide(x);
    if (ac > 0 && ac == x->count) {
        std::memmove(x->atoms, av, sizeof(t_atom) * ac);
        return VEK_ERR_NONE;
    }
    // A new count takes new atoms: the room only when they are elsewhere now.
    if (ac > 0 && !in_room(x) && store_in_room(x, ac, av)) return VEK_ERR_NONE;
    t_atom *atoms = atoms_new(ac);
    if (atoms) std::memcpy(atoms, av, sizeof(t_atom) * ac);
    atomarray_install(x, atoms, ac);
    return atoms ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

t_errcode atomarray_getatoms(t_atomarray *x, t_atom_long *ac, t_atom **av) {
    if (!x || !ac || !av) return VEK_ERR_GENERIC;
    *ac = x->count;
    *av = x->atoms;
    return VEK_ERR_NONE;
}

t_errcode atomarray_copyatoms(t_atomarray *x, t_atom_long *ac, t_atom **av) {
    if (!x || !ac || !av) return VEK_ERR_GENERIC;
    if (*ac < 0 && *av) {
        error("atomarray_copyatoms: negative count %d", *ac);
        return VEK_ERR_GENERIC;
    }
    if (*ac > 0 && *av) {
        *ac = std::min(*ac, x->count);
        if (*ac > 0) std::memcpy(*av, x->atoms, sizeof(t_atom) * *ac);
        return VEK_ERR_NONE;
    }
    *av = atoms_new(x->count);
    *ac = *av ? x->count : 0;
    if (!*av) return VEK_ERR_GENERIC;
    std::memcpy(*av, x->atoms, sizeof(t_atom) * x->count);
    return VEK_ERR_NONE;
}

t_errcode atomarray_getindex(t_atomarray *x, t_atom_long index, t_atom *av) {
    if (!x || !av || index < 0 || index >= x->count) return VEK_ERR_GENERIC;
    *av = x->atoms[index];
    return VEK_ERR_NONE;
}

t_errcode atomarray_setindex(t_atomarray *x, t_atom_long index, const t_atom *av) {
    if (!x || !av || index < 0 || index >= x->count) return VEK_ERR_GENERIC;
    atomarray_dropwide(x);
    x->atoms[index] = *av;
    return VEK_ERR_NONE;
}

void atomarray_appendatom(t_atomarray *x, const t_atom *a) {
    atomarray_append(x, 1, a, "atomarray_appendatom");
}

void atomarray_appendatoms(t_atomarray *x, t_atom_long ac, const t_atom *av) {
    atomarray_append(x, ac, av, "atomarray_appendatoms");
}

void atomarray_chuckindex(t_atomarray *x, t_atom_long index) {
    if (!x) return;
    if (index < 0) {
        error("atomarray_chuckindex: negative index %d", index);
        return;
    }
    if (index >= x->count) return;
    atomarray_dropwide(x);
    t_atom_long count = x->count - 1;
    std::memmove(x->atoms + index, x->atoms + index + 1, sizeof(t_atom) * (count - index));
    if (in_room(x)) {
        x->count = count;
        if (count == 0) x->atoms = nullptr;
        return;
    }
    // Shrinking to 0 frees the block; a failed resize has freed it too.
    x->atoms = static_cast<t_atom *>(sysmem_resizeptr(x->atoms, sizeof(t_atom) * count));
    x->count = x->atoms ? count : 0;
}

void atomarray_clear(t_atomarray *x) {
    if (x) atomarray_dropatoms(x);
}

void atomarray_funall(t_atomarray *x, method fun, void *arg) {
    if (!x || !fun) return;
    // The function may change the array: the block and count are read again for every atom.
    for (t_atom_long i = 0; i < x->count; i++)
        fun(x->atoms + i, arg);
}

t_atomarray *atomarray_duplicate(t_atomarray *x) {
    if (!x) return nullptr;
    t_atomarray *copy = atomarray_new(x->count, x->atoms);
    if (!copy || !x->wide || copy->count != x->count) return copy;
    copy->wide = wide_new(x->count);
    if (copy->wide) std::memcpy(copy->wide, x->wide, sizeof(t_atom64) * x->count);
    return copy;
}

t_atomarray *atomarray_clone(t_atomarray *x) {
    if (!x) return nullptr;
    t_atomarray *copy = atomarray_new(x->count, x->atoms);
    if (!copy) return nullptr;
    copy->flags = x->flags;
    for (t_atom_long i = 0; i < copy->count; i++) {
        t_atom *a = copy->atoms + i;
        if (a->a_type == ATOM_OBJ) a->a_value.w_obj = entity_clone(a->a_value.w_obj);
    }
    return copy;
}

t_errcode atomarray_setatoms64(t_atomarray *x, t_atom_long ac, const t_atom64 *av) {
    if (!x || !atoms_acceptable("atomarray_setatoms64", ac, av)) return VEK_ERR_GENERIC;
    if (ac > 0 && ac == x->count && x->atoms && x->wide) {
        for (t_atom_long i = 0; i < ac; i++)
            narrow_atom(x->atoms + i, av + i);
        std::memmove(x->wide, av, sizeof(t_atom64) * ac);
        return VEK_ERR_NONE;
    }
    t_atom *atoms = atoms_new(ac);
    t_atom64 *wide = atoms ? wide_new(ac) : nullptr;
    for (t_atom_long i = 0; atoms && i < ac; i++)
        narrow_atom(atoms + i, av + i);
    if (wide) std::memcpy(wide, av, sizeof(t_atom64) * ac);
    atomarray_install(x, atoms, ac);
    x->wide = wide;
    return atoms ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

t_errcode atomarray_getatoms64(t_atomarray *x, t_atom_long *ac, t_atom64 **av) {
    if (!x || !ac || !av) return VEK_ERR_GENERIC;
    if (!x->wide && x->count > 0) {
        x->wide = wide_new(x->count);
        if (!x->wide) return VEK_ERR_GENERIC;
        for (t_atom_long i = 0; i < x->count; i++)
            widen_atom(x->wide + i, x->atoms + i);
    }
    *ac = x->count;
    *av = x->wide;
    return VEK_ERR_NONE;
}

t_errcode atomarray_serializeblob(t_atomarray *x, t_handle **text) {
    if (!x || !text) return VEK_ERR_GENERIC;
    void *writer = object_new(gensym("nobox"), gensym("jsonwriter"));
    if (!writer) return VEK_ERR_GENERIC;
    auto result = static_cast<t_errcode>(
        reinterpret_cast<t_ptr_int>(object_method(writer, gensym("writeatomarray"), x)));
    object_method(writer, gensym("getoutput"), text);
    object_method(writer, gensym("detachoutput"), reinterpret_cast<void *>(1));
    object_free(writer);
    return result;
}

t_errcode atomarray_deserializeblob(t_atomarray *x, void *, const char *text) {
    if (!x || !text) return VEK_ERR_GENERIC;
    void *reader = object_new(gensym("nobox"), gensym("jsonreader"));
    if (!reader) return VEK_ERR_GENERIC;
    t_atom parsed = {};
    auto result = static_cast<t_errcode>(
        reinterpret_cast<t_ptr_int>(object_method(reader, gensym("parse"), text, &parsed)));
    object_free(reader);
    atomarray_takeparsed(x, &parsed);
    return result;
}

void atomarray_takeparsed(t_atomarray *x, const t_atom *parsed) {
    t_object *o = parsed->a_type == ATOM_OBJ ? parsed->a_value.w_obj : nullptr;
    if (!o) return;
    if (!atomisatomarray(parsed)) {
        object_free(o);
        return;
    }
    auto *from = reinterpret_cast<t_atomarray *>(o);
    if (!leave_room(x) || !leave_room(from)) { // the blocks change hands
        object_free(o);
        return;
    }
    atomarray_dropwide(x);
    atomarray_dropwide(from);
    std::swap(x->count, from->count);
    std::swap(x->atoms, from->atoms);
    // Ownership travels with the atoms: the parsed array frees the old objects only when x owned
    // them, and x now owns the parsed ones.
    t_atom_long owned = x->flags & ATOMARRAY_FLAG_FREECHILDREN;
    x->flags =
        (x->flags & ~ATOMARRAY_FLAG_FREECHILDREN) | (from->flags & ATOMARRAY_FLAG_FREECHILDREN);
    from->flags = (from->flags & ~ATOMARRAY_FLAG_FREECHILDREN) | owned;
    object_free(from);
    atomarray_stringstosymbols(x);
}
