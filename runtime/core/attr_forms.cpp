// attr_forms: attributes and objects made or set from the value forms of atomtext (message
// buffers, other objects' attributes and values, formats).
#include <cstdarg>

#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "runtime/core/atom_internal.h"
#include "runtime/core/atomtext_internal.h"

namespace {

// Atoms obtained through an output pair, freed with the holder.
struct Obtained {
    // The pair starts as zero and null, so the destructor has a defined pointer even if the
    // conversion that should fill it stores nothing.
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    Obtained() = default;
    // Copying is disabled because two holders with the same av would free it twice.
    Obtained(const Obtained &) = delete;
    Obtained &operator=(const Obtained &) = delete;
    ~Obtained() { sysmem_freeptr(av); }
    // Reports 0 while av is null, so a count left behind without a buffer can't make the receiver
    // read through a null pointer.
    t_atom_long count() const { return av ? ac : 0; }
};

} // namespace

// Fills an Obtained named atoms with the atoms of a text.
#define VEK_OBTAIN_PARSE(atoms, text)                                                              \
    Obtained atoms;                                                                                \
    atom_setparse(&atoms.ac, &atoms.av, text)

// Fills an Obtained named atoms from a format and the arguments that follow last.
#define VEK_OBTAIN_FORMAT(atoms, fmt)                                                              \
    Obtained atoms;                                                                                \
    do {                                                                                           \
        va_list args;                                                                              \
        va_start(args, fmt);                                                                       \
        atom_setformat_va(&atoms.ac, &atoms.av, fmt, args);                                        \
        va_end(args);                                                                              \
    } while (0)

// The result of the conversion isn't checked: one that yields no atoms still reaches the setter,
// with a count of 0. The atoms are freed after object_attr_setvalueof returns, so they are valid
// just for that call.
t_errcode object_attr_setbinbuf(t_object *x, t_symbol *s, t_binbuf *b) {
    Obtained atoms;
    atom_setbinbuf(&atoms.ac, &atoms.av, b);
    return object_attr_setvalueof(x, s, atoms.count(), atoms.av);
}

// x and s name the destination, srcattr and src the source, with the source's symbol ahead of its
// object. The atoms are a temporary copy, so no lasting link between the two attributes is made
// here.
t_errcode object_attr_setattrval(t_object *x, t_symbol *s, t_symbol *srcattr, t_object *src) {
    Obtained atoms;
    atom_setattrval(&atoms.ac, &atoms.av, srcattr, src);
    return object_attr_setvalueof(x, s, atoms.count(), atoms.av);
}

t_errcode object_attr_setobjval(t_object *x, t_symbol *s, t_object *src) {
    Obtained atoms;
    atom_setobjval(&atoms.ac, &atoms.av, src);
    return object_attr_setvalueof(x, s, atoms.count(), atoms.av);
}

// The macro has to expand inside the variadic function itself, because va_start needs its last
// named parameter, fmt. It declares atoms in this scope, outside its do block, so the holder lives
// until the return.
t_errcode object_attr_setformat(t_object *x, t_symbol *s, const char *fmt, ...) {
    VEK_OBTAIN_FORMAT(atoms, fmt);
    return object_attr_setvalueof(x, s, atoms.count(), atoms.av);
}

// An empty result is still usable for a symbol attribute, as attribute_new_atoms then supplies an
// empty symbol.
t_object *attribute_new_binbuf(const char *name, t_symbol *type, t_atom_long flags, t_binbuf *b) {
    Obtained atoms;
    atom_setbinbuf(&atoms.ac, &atoms.av, b);
    return attribute_new_atoms(name, type, flags, atoms.count(), atoms.av);
}

t_object *attribute_new_attrval(const char *name, t_symbol *type, t_atom_long flags,
                                t_symbol *srcattr, t_object *src) {
    Obtained atoms;
    atom_setattrval(&atoms.ac, &atoms.av, srcattr, src);
    return attribute_new_atoms(name, type, flags, atoms.count(), atoms.av);
}

t_object *attribute_new_objval(const char *name, t_symbol *type, t_atom_long flags, t_object *src) {
    Obtained atoms;
    atom_setobjval(&atoms.ac, &atoms.av, src);
    return attribute_new_atoms(name, type, flags, atoms.count(), atoms.av);
}

t_object *attribute_new_format(const char *name, t_symbol *type, t_atom_long flags, const char *fmt,
                               ...) {
    VEK_OBTAIN_FORMAT(atoms, fmt);
    return attribute_new_atoms(name, type, flags, atoms.count(), atoms.av);
}

// The atoms become the creation arguments of the new object. They are released when this function
// returns, so a constructor that needs them later must copy them.
void *object_new_binbuf(t_symbol *name_space, t_symbol *classname, t_binbuf *b) {
    Obtained atoms;
    atom_setbinbuf(&atoms.ac, &atoms.av, b);
    return object_new_typed(name_space, classname, atoms.count(), atoms.av);
}

void *object_new_attrval(t_symbol *name_space, t_symbol *classname, t_symbol *srcattr,
                         t_object *src) {
    Obtained atoms;
    atom_setattrval(&atoms.ac, &atoms.av, srcattr, src);
    return object_new_typed(name_space, classname, atoms.count(), atoms.av);
}

void *object_new_objval(t_symbol *name_space, t_symbol *classname, t_object *src) {
    Obtained atoms;
    atom_setobjval(&atoms.ac, &atoms.av, src);
    return object_new_typed(name_space, classname, atoms.count(), atoms.av);
}

void *object_new_format(t_symbol *name_space, t_symbol *classname, const char *fmt, ...) {
    VEK_OBTAIN_FORMAT(atoms, fmt);
    return object_new_typed(name_space, classname, atoms.count(), atoms.av);
}

// class_addattr_atoms frees the new attribute if the class refuses it, and the holder frees the
// atoms, so both are released on failure.
t_errcode class_addattr_format(t_class *c, const char *name, t_symbol *type, t_atom_long flags,
                               const char *fmt, ...) {
    VEK_OBTAIN_FORMAT(atoms, fmt);
    return class_addattr_atoms(c, name, type, flags, atoms.count(), atoms.av);
}

t_errcode object_addattr_format(t_object *x, const char *name, t_symbol *type, t_atom_long flags,
                                const char *fmt, ...) {
    VEK_OBTAIN_FORMAT(atoms, fmt);
    return object_addattr_atoms(x, name, type, flags, atoms.count(), atoms.av);
}

// s is the existing attribute and name the one attached to it. The path goes through
// object_attr_enforcelocal, so x gets its own copy of s first and other instances are not changed.
t_errcode object_attr_addattr_format(t_object *x, t_symbol *s, const char *name, t_symbol *type,
                                     t_atom_long flags, const char *fmt, ...) {
    VEK_OBTAIN_FORMAT(atoms, fmt);
    return object_attr_addattr_atoms(x, s, name, type, flags, atoms.count(), atoms.av);
}

// Unlike object_attr_addattr_format, this changes the attribute in the class, where instances
// without their own copy share it. The existing attribute is given as a C string here, not as a
// symbol.
t_errcode class_attr_addattr_format(t_class *c, const char *attrname, const char *name,
                                    t_symbol *type, t_atom_long flags, const char *fmt, ...) {
    VEK_OBTAIN_FORMAT(atoms, fmt);
    return class_attr_addattr_atoms(c, attrname, name, type, flags, atoms.count(), atoms.av);
}

// Rewrites argv in place, using the arguments of the patcher that x stores under "#P". marker and
// keep are passed on to atom_replacearg for each atom.
t_errcode object_replaceargs(t_object *x, t_atom_long argc, t_atom *argv, char marker, char keep) {
    static t_symbol *const patcher_key = gensym("#P");
    static t_symbol *const arguments = gensym("arguments");
    t_object *patcher = nullptr;
    // Without a patcher there is nothing to substitute from, so argv is left untouched and the
    // caller gets an error.
    if (!x || object_obex_lookup(x, patcher_key, &patcher) != VEK_ERR_NONE || !patcher)
        return VEK_ERR_GENERIC;
    Obtained args;
    object_attr_getvalueof(patcher, arguments, &args.ac, &args.av);
    // The loop runs even if the patcher has no arguments, with a count of 0, so atom_replacearg
    // decides what becomes of a marker without a match. A null argv does no work and still
    // succeeds.
    for (t_atom_long i = 0; argv && i < argc; ++i)
        atom_replacearg(args.count(), argv + i, args.av, marker, keep != 0, false);
    return VEK_ERR_NONE;
}

// The text is turned into atoms first and set as one value, so a text of several words reaches the
// attribute in one call.
t_errcode object_attr_setparse(t_object *x, t_symbol *s, const char *text) {
    VEK_OBTAIN_PARSE(atoms, text);
    return object_attr_setvalueof(x, s, atoms.count(), atoms.av);
}

t_object *attribute_new_parse(const char *name, t_symbol *type, t_atom_long flags,
                              const char *text) {
    VEK_OBTAIN_PARSE(atoms, text);
    return attribute_new_atoms(name, type, flags, atoms.count(), atoms.av);
}

// classname picks the class and is not part of the text, which holds just the creation arguments.
void *object_new_parse(t_symbol *name_space, t_symbol *classname, const char *text) {
    VEK_OBTAIN_PARSE(atoms, text);
    return object_new_typed(name_space, classname, atoms.count(), atoms.av);
}

t_errcode class_addattr_parse(t_class *c, const char *name, t_symbol *type, t_atom_long flags,
                              const char *text) {
    VEK_OBTAIN_PARSE(atoms, text);
    return class_addattr_atoms(c, name, type, flags, atoms.count(), atoms.av);
}

t_errcode object_addattr_parse(t_object *x, const char *name, t_symbol *type, t_atom_long flags,
                               const char *text) {
    VEK_OBTAIN_PARSE(atoms, text);
    return object_addattr_atoms(x, name, type, flags, atoms.count(), atoms.av);
}

// Fails when x has no attribute s; object_attr_addattr_atoms then frees the attribute already made
// from the text.
t_errcode object_attr_addattr_parse(t_object *x, t_symbol *s, const char *name, t_symbol *type,
                                    t_atom_long flags, const char *text) {
    VEK_OBTAIN_PARSE(atoms, text);
    return object_attr_addattr_atoms(x, s, name, type, flags, atoms.count(), atoms.av);
}

// attrname must already exist in the class, so add that attribute before calling this.
t_errcode class_attr_addattr_parse(t_class *c, const char *attrname, const char *name,
                                   t_symbol *type, t_atom_long flags, const char *text) {
    VEK_OBTAIN_PARSE(atoms, text);
    return class_attr_addattr_atoms(c, attrname, name, type, flags, atoms.count(), atoms.av);
}
