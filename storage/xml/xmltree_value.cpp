// XML node values: the atom and text forms, their conversions and the typed value calls.
#include "storage/xml/xmltree_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/host/object.h"
#include "vek_atom.h"
#include "vek_atombuf.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// A zero count makes nodevalue release the old value and stop there, leaving the form at
// XMLTREE_VALUE_NONE.
void clear(t_xmltree_node *x) {
    xmltree_node_nodevalue(x, nullptr, 0, nullptr);
}

// Appends piece to out unless the text would pass the atom-text bound.
void put(std::string *out, const char *piece) {
    size_t n = std::strlen(piece);
    // The strict comparison leaves one byte of XMLTREE_ATOMTEXT_SIZE for a terminator. A piece
    // that doesn't fit is dropped whole, not cut, and a shorter one after it may still be added.
    if (out->size() + n < XMLTREE_ATOMTEXT_SIZE) out->append(piece, n);
}

void put_float(std::string *out, double v) {
    // "%f" writes the largest double with over 300 digits before the point, so a small buffer
    // would cut it short.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%f", v);
    size_t end = std::strlen(buf);
    // Trailing zeros go but the point stays: 1.5 is printed as "1.500000" and becomes "1.5", while
    // 2.0 becomes "2.".
    while (end > 0 && buf[end - 1] == '0')
        end--;
    buf[end] = 0;
    put(out, buf);
    put(out, " ");
}

// Atoms are written with a blank after them as separator; valuetext removes the last one. Types
// not listed here add no text.
void put_atom(std::string *out, const t_atom &a) {
    char buf[64];
    switch (a.a_type) {
    case ATOM_LONG:
        std::snprintf(buf, sizeof buf, "%ld ", static_cast<long>(a.a_value.w_long));
        put(out, buf);
        break;
    case ATOM_FLOAT: put_float(out, a.a_value.w_float); break;
    case ATOM_SYM:
        put(out, a.a_value.w_sym ? a.a_value.w_sym->s_name : "");
        put(out, " ");
        break;
    case ATOM_OBJ:
        // The class name is looked up only for a pointer that object_valid accepts; others are
        // written as the word "pointer".
        if (object_valid(a.a_value.w_obj)) {
            put(out, object_classname(a.a_value.w_obj)->s_name);
            put(out, " ");
        } else {
            put(out, "pointer ");
        }
        break;
    case ATOM_COMMA:
        // Removes the blank left by the atom before, so 1, comma, 2 reads "1, 2" and not "1 , 2".
        if (!out->empty()) out->pop_back();
        put(out, ", ");
        break;
    case ATOM_DOLLAR:
        std::snprintf(buf, sizeof buf, "$%ld ", static_cast<long>(a.a_value.w_long));
        put(out, buf);
        break;
    case ATOM_DOLLSYM:
        put(out, "$");
        put(out, a.a_value.w_sym ? a.a_value.w_sym->s_name : "");
        put(out, " ");
        break;
    default: break;
    }
}

// The text parsed into at most XMLTREE_MAX_VALUE_ATOMS atoms.
std::vector<t_atom> parse_text(const char *text) {
    std::vector<t_atom> atoms;
    std::vector<char> token(READATOM_TOKEN_SIZE);
    char *p = const_cast<char *>(text);
    t_atom_long position = 0;
    auto length = static_cast<t_atom_long>(std::min<size_t>(std::strlen(text), 0x7FFFFFFF));
    t_atom a;
    // Stops when readatom finds no further atom or the limit is reached; text beyond the limit is
    // ignored. p and position carry the reading place from one call to the next.
    while (atoms.size() < XMLTREE_MAX_VALUE_ATOMS &&
           readatom(token.data(), &p, &position, length, &a))
        atoms.push_back(a);
    return atoms;
}

// Hands the atoms out: into the caller's vector when *argc and *argv are given, else a new one.
t_errcode give_atoms(const t_atom *atoms, t_atom_long count, t_atom_long *argc, t_atom **argv) {
    // *argc and *argv are read before they are written, so the caller must set both. On entry
    // *argc is the capacity of the caller's vector, on return the number of atoms copied; surplus
    // atoms are dropped.
    if (*argc > 0 && *argv) {
        t_atom_long n = std::min(*argc, count);
        std::copy(atoms, atoms + n, *argv);
        *argc = n;
        return VEK_ERR_NONE;
    }
    *argc = 0;
    // With no atoms nothing is allocated and *argv keeps its value, so callers must go by *argc.
    if (count == 0) return VEK_ERR_NONE;
    *argv = static_cast<t_atom *>(sysmem_newptr(sizeof(t_atom) * static_cast<size_t>(count)));
    // *argc is already 0 at this point, so a failure doesn't report atoms that aren't there. On
    // success the new vector belongs to the caller.
    if (!*argv) return VEK_ERR_GENERIC;
    std::copy(atoms, atoms + count, *argv);
    *argc = count;
    return VEK_ERR_NONE;
}

// The value atoms of the node in either form.
std::vector<t_atom> value_atoms(t_xmltree_node *x) {
    if (x->n_valueform == XMLTREE_VALUE_ATOMS)
        return std::vector<t_atom>(x->n_value, x->n_value + x->n_valuecount);
    // Text is parsed again on each call; the atoms are not kept and the node stays in text form.
    if (x->n_valueform == XMLTREE_VALUE_TEXT && x->n_valuetext) return parse_text(x->n_valuetext);
    return {};
}

// Shared body of the node value setters. A count of 0 or less ends with the node having no value,
// because nodevalue clears the old one before it looks at the count.
template <typename T, typename Set>
t_errcode set_array(t_xmltree_node *x, t_atom_long count, const T *values, Set set) {
    if (!x || !values) return VEK_ERR_GENERIC;
    count = std::clamp<t_atom_long>(count, 0, XMLTREE_MAX_VALUE_ATOMS);
    std::vector<t_atom> atoms(static_cast<size_t>(count));
    for (t_atom_long i = 0; i < count; i++)
        set(&atoms[static_cast<size_t>(i)], values[i]);
    return xmltree_node_nodevalue(x, nullptr, count, atoms.data());
}

// Shared body of the getters. Returns how many atoms the value has, not how many were written:
// five atoms and a capacity of 2 write two entries and return 5, so callers must bound their reads
// by capacity.
template <typename T, typename Get>
t_atom_long get_array(t_xmltree_node *x, t_atom_long capacity, T *values, Get get) {
    if (!x || !values) return 0;
    std::vector<t_atom> atoms = value_atoms(x);
    auto n = static_cast<t_atom_long>(atoms.size());
    for (t_atom_long i = 0; i < std::min(n, capacity); i++)
        values[i] = get(&atoms[static_cast<size_t>(i)]);
    return n;
}

// Numbers and other non-symbol atoms are not turned into text here; they read as the empty symbol.
t_symbol *sym_or_empty(const t_atom *a) {
    return a->a_type == ATOM_SYM && a->a_value.w_sym ? a->a_value.w_sym : xmltree_syms().empty;
}

} // namespace

void xmltree_node_valuetext(const t_xmltree_node *x, std::string *out) {
    out->clear();
    if (x->n_valueform == XMLTREE_VALUE_TEXT) {
        // Stored text is handed out as it is, without the size bound that put applies to atoms.
        if (x->n_valuetext) out->assign(x->n_valuetext);
        return;
    }
    if (x->n_valueform != XMLTREE_VALUE_ATOMS) return;
    for (t_atom_long i = 0; i < x->n_valuecount; i++)
        put_atom(out, x->n_value[i]);
    // Drops the separator after the last atom: 1, 2.5 and the symbol a give "1 2.5 a".
    if (!out->empty() && out->back() == ' ') out->pop_back();
}

t_errcode xmltree_node_nodevalue(t_xmltree_node *x, void *, t_atom_long argc, t_atom *argv) {
    if (!x) return VEK_ERR_GENERIC;
    // The node owns the objects in its value and frees them when the value is replaced, so a
    // caller that stores an object atom gives that object up.
    for (t_atom_long i = 0; i < x->n_valuecount; i++)
        if (x->n_value[i].a_type == ATOM_OBJ) object_free(x->n_value[i].a_value.w_obj);
    sysmem_freeptr(x->n_value);
    sysmem_freeptr(x->n_valuetext);
    // The fields are reset before the allocation below, so if it fails the node is left with no
    // value and no dangling pointers. The old value is gone by then, so argv must not point into
    // n_value.
    x->n_value = nullptr;
    x->n_valuecount = 0;
    x->n_valuetext = nullptr;
    x->n_valueform = XMLTREE_VALUE_NONE;
    if (argc <= 0 || !argv) return VEK_ERR_NONE;
    // Atoms past the limit are dropped and the call still succeeds.
    t_atom_long n = std::min<t_atom_long>(argc, XMLTREE_MAX_VALUE_ATOMS);
    x->n_value = static_cast<t_atom *>(sysmem_newptr(sizeof(t_atom) * static_cast<size_t>(n)));
    if (!x->n_value) return VEK_ERR_GENERIC;
    std::copy(argv, argv + n, x->n_value);
    x->n_valuecount = n;
    x->n_valueform = XMLTREE_VALUE_ATOMS;
    return VEK_ERR_NONE;
}

t_errcode xmltree_node_getnodevalue(t_xmltree_node *x, void *, t_atom_long *argc, t_atom **argv) {
    if (!x || !argc || !argv) return VEK_ERR_GENERIC;
    if (x->n_valueform == XMLTREE_VALUE_NONE) {
        *argc = 0;
        return VEK_ERR_NONE;
    }
    // Text form is parsed into atoms on the way out. Object atoms are copied as pointers, and the
    // node still owns what they point to.
    std::vector<t_atom> atoms = value_atoms(x);
    return give_atoms(atoms.data(), static_cast<t_atom_long>(atoms.size()), argc, argv);
}

t_errcode xmltree_node_setnodevalasstring(t_xmltree_node *x, const char *text) {
    if (!x) return VEK_ERR_GENERIC;
    // The old text is freed here, before the new one is copied, so text must not be the node's own
    // n_valuetext.
    clear(x);
    if (!text) return VEK_ERR_NONE;
    // Counts the terminator, so an empty string is still stored in text form, unlike a null one,
    // which leaves no value.
    size_t n = std::strlen(text) + 1;
    x->n_valuetext = static_cast<char *>(sysmem_newptr(n));
    if (!x->n_valuetext) return VEK_ERR_GENERIC;
    std::memcpy(x->n_valuetext, text, n);
    x->n_valueform = XMLTREE_VALUE_TEXT;
    return VEK_ERR_NONE;
}

t_errcode xmltree_node_getnodevalasstring(t_xmltree_node *x, t_atom_long *size, char **text) {
    if (!x || !size || !text) return VEK_ERR_GENERIC;
    std::string s;
    xmltree_node_valuetext(x, &s);
    // A caller's buffer is filled up to its size with the terminator included: "hello" with *size
    // 4 gives "hel" and *size 4. With a null *text or a size of 0, a new block is allocated for
    // the caller to free.
    if (*text && *size > 0) {
        size_t n = std::min(s.size(), static_cast<size_t>(*size - 1));
        std::memcpy(*text, s.data(), n);
        (*text)[n] = 0;
        *size = static_cast<t_atom_long>(n + 1);
        return VEK_ERR_NONE;
    }
    *text = static_cast<char *>(sysmem_newptr(s.size() + 1));
    if (!*text) return VEK_ERR_GENERIC;
    std::memcpy(*text, s.c_str(), s.size() + 1);
    *size = static_cast<t_atom_long>(std::min<size_t>(s.size() + 1, 0x7FFFFFFF));
    return VEK_ERR_NONE;
}

// The scalar setters pass the address of their parameter as an array of one, which puts the limits
// and conversions in one place.
t_errcode xmltree_node_nodevalue_sym(t_xmltree_node *x, t_symbol *v) {
    return xmltree_node_nodevalue_sym_array(x, 1, &v);
}

t_errcode xmltree_node_nodevalue_long(t_xmltree_node *x, t_atom_long v) {
    return xmltree_node_nodevalue_long_array(x, 1, &v);
}

t_errcode xmltree_node_nodevalue_float(t_xmltree_node *x, t_atom_float v) {
    return xmltree_node_nodevalue_float_array(x, 1, &v);
}

t_errcode xmltree_node_nodevalue_sym_array(t_xmltree_node *x, t_atom_long count,
                                           t_symbol **values) {
    return set_array(x, count, values,
                     [](t_atom *a, t_symbol *v) { atom_setsym(a, v ? v : xmltree_syms().empty); });
}

t_errcode xmltree_node_nodevalue_long_array(t_xmltree_node *x, t_atom_long count,
                                            t_atom_long *values) {
    return set_array(x, count, values, [](t_atom *a, t_atom_long v) { atom_setlong(a, v); });
}

t_errcode xmltree_node_nodevalue_float_array(t_xmltree_node *x, t_atom_long count,
                                             t_atom_float *values) {
    return set_array(x, count, values, [](t_atom *a, t_atom_float v) { atom_setfloat(a, v); });
}

t_symbol *xmltree_node_getnodevalue_sym(t_xmltree_node *x) {
    // The default is set first because the array call writes nothing when the node has no atoms;
    // otherwise the first atom replaces it.
    t_symbol *v = xmltree_syms().empty;
    if (x) xmltree_node_getnodevalue_sym_array(x, 1, &v);
    return v;
}

t_atom_long xmltree_node_getnodevalue_long(t_xmltree_node *x) {
    t_atom_long v = 0;
    if (x) xmltree_node_getnodevalue_long_array(x, 1, &v);
    return v;
}

t_atom_float xmltree_node_getnodevalue_float(t_xmltree_node *x) {
    t_atom_float v = 0;
    if (x) xmltree_node_getnodevalue_float_array(x, 1, &v);
    return v;
}

t_atom_long xmltree_node_getnodevalue_sym_array(t_xmltree_node *x, t_atom_long capacity,
                                                t_symbol **values) {
    return get_array(x, capacity, values, sym_or_empty);
}

t_atom_long xmltree_node_getnodevalue_long_array(t_xmltree_node *x, t_atom_long capacity,
                                                 t_atom_long *values) {
    // Conversion from other atom types is left to atom_getlong, so a value in text form is first
    // parsed and then converted atom by atom.
    return get_array(x, capacity, values, [](const t_atom *a) { return atom_getlong(a); });
}

t_atom_long xmltree_node_getnodevalue_float_array(t_xmltree_node *x, t_atom_long capacity,
                                                  t_atom_float *values) {
    return get_array(x, capacity, values, [](const t_atom *a) { return atom_getfloat(a); });
}
