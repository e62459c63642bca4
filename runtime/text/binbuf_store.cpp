// message buffer storage: the packed type and value areas of a buffer, appending atoms to them,
// reading them back, and the insertion of whole messages.
#include "runtime/text/binbuf_store_internal.h"

#include <cctype>
#include <cstdarg>
#include <cstring>

#include "vek_atom.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// Type-area size of an empty buffer, and the granularity of the type area.
constexpr t_ptr_int kTypeAlign = 4;
// Atoms binbuf_insert takes at most.
constexpr t_atom_long kInsertMax = 4096;
// Values binbuf_vinsert takes at most.
constexpr int kVinsertMax = 32;

// Rounds up to the next multiple of kTypeAlign: 5 gives 8, while 8 stays 8.
t_ptr_int align_types(t_ptr_int n) {
    return (n + kTypeAlign - 1) / kTypeAlign * kTypeAlign;
}

// The offset counts from the start of the value area, not of the storage, so it stays valid when
// the type area grows and the values shift behind it.
char *value_at(t_binbuf *x, t_ptr_int offset) {
    return x->b_storage->h_data + x->b_typesize + offset;
}

// Values are packed without padding and can land on unaligned addresses, hence memcpy in place of
// a typed store. The bytes written for each type must agree with binbuf_valuesize, which moves the
// offset on.
void value_write(char *at, const t_atom &a) {
    switch (a.a_type) {
    case ATOM_FLOAT: {
        // Stored as a double whatever the width of t_atom_float, matching the sizeof(double) that
        // binbuf_valuesize counts.
        double d = a.a_value.w_float;
        std::memcpy(at, &d, sizeof d);
        break;
    }
    case ATOM_SYM:
    case ATOM_DOLLSYM: std::memcpy(at, &a.a_value.w_sym, sizeof a.a_value.w_sym); break;
    case ATOM_OBJ: std::memcpy(at, &a.a_value.w_obj, sizeof a.a_value.w_obj); break;
    case ATOM_SEMI:
    case ATOM_COMMA: break;
    default: std::memcpy(at, &a.a_value.w_long, sizeof a.a_value.w_long); break;
    }
}

// The caller sets a_type first, as it alone decides how many bytes are read and which member of
// the value receives them.
void value_read(const char *at, t_atom *a) {
    switch (a->a_type) {
    case ATOM_FLOAT: {
        double d;
        std::memcpy(&d, at, sizeof d);
        a->a_value.w_float = static_cast<t_atom_float>(d);
        break;
    }
    case ATOM_SYM:
    case ATOM_DOLLSYM: std::memcpy(&a->a_value.w_sym, at, sizeof a->a_value.w_sym); break;
    case ATOM_OBJ: std::memcpy(&a->a_value.w_obj, at, sizeof a->a_value.w_obj); break;
    case ATOM_SEMI:
    case ATOM_COMMA: a->a_value.w_long = 0; break;
    default: std::memcpy(&a->a_value.w_long, at, sizeof a->a_value.w_long); break;
    }
}

// "#" followed by one digit is a dollar argument, "#" a digit and more text a dollar symbol.
void insert_convert(t_atom *a) {
    if (a->a_type != ATOM_SYM || !a->a_value.w_sym) return;
    const char *name = a->a_value.w_sym->s_name;
    if (name[0] != '#' || !std::isdigit(static_cast<unsigned char>(name[1]))) return;
    // "#1" becomes dollar argument 1 and "#1-out" the dollar symbol "1-out", its digit kept. "#12"
    // meets neither condition and stays a plain symbol.
    if (name[2] == '\0') {
        a->a_type = ATOM_DOLLAR;
        a->a_value.w_long = name[1] - '0';
    } else if (!std::isdigit(static_cast<unsigned char>(name[2]))) {
        a->a_type = ATOM_DOLLSYM;
        a->a_value.w_sym = gensym(name + 1);
    }
}

} // namespace

t_ptr_int binbuf_valuesize(short type) {
    switch (type) {
    case ATOM_FLOAT: return sizeof(double);
    case ATOM_SYM:
    case ATOM_OBJ:
    case ATOM_DOLLSYM: return sizeof(void *);
    case ATOM_SEMI:
    case ATOM_COMMA: return 0;
    default: return sizeof(t_atom_long);
    }
}

t_errcode binbuf_storage_init(t_binbuf *x) {
    x->b_storage = sysmem_newhandleclear(kTypeAlign);
    if (!x->b_storage) return VEK_ERR_GENERIC;
    x->b_typesize = kTypeAlign;
    x->b_count = 0;
    // b_used counts both areas, so an empty buffer already uses its four type bytes. Three atoms
    // and the closing zero fit in them before the type area has to grow.
    x->b_used = kTypeAlign;
    return VEK_ERR_NONE;
}

void binbuf_storage_free(t_binbuf *x) {
    if (x->b_storage) sysmem_freehandle(x->b_storage);
    x->b_storage = nullptr;
}

// Works out the final layout, resizes the storage, and only then changes the record, so a failed
// resize leaves the counts and offsets as they were.
t_errcode binbuf_addatoms(t_binbuf *x, t_atom_long n, const t_atom *atoms, bool grow, bool keep) {
    t_ptr_int values = 0;
    for (t_atom_long i = 0; i < n; ++i)
        values += binbuf_valuesize(atoms[i].a_type);
    t_ptr_int oldtypes = x->b_typesize;
    // The extra one reserves room for the zero byte kept after the last type.
    t_ptr_int needed = align_types(x->b_count + n + 1);
    t_ptr_int newtypes = oldtypes;
    // The spare quarter is itself cut down to a multiple of four: a need of 16 gives 20, but a
    // need of 12 gets nothing extra.
    if (needed > oldtypes) newtypes = needed + (grow ? needed / 4 / kTypeAlign * kTypeAlign : 0);
    t_ptr_int oldvalues = x->b_used - oldtypes;
    t_ptr_int used = x->b_used + values + (newtypes - oldtypes);
    auto current = static_cast<t_ptr_int>(sysmem_handlesize(x->b_storage));
    // Without keep the storage is set to exactly the used size on each call. With keep, a block
    // larger than needed is left alone, which spares a resize for each run of atoms.
    if ((!keep || used >= current) && sysmem_resizehandle(x->b_storage, used) != VEK_ERR_NONE) {
        postwarning("couldn't grow binbuf to %ld", static_cast<long>(used));
        return VEK_ERR_GENERIC;
    }
    // Fetched after the resize, which may have moved the block.
    char *data = x->b_storage->h_data;
    // Must come before any type is written: with three atoms stored, a fourth puts the closing
    // zero at index 4, where the first value used to begin. The old and new ranges can overlap,
    // hence memmove.
    if (newtypes != oldtypes) std::memmove(data + newtypes, data + oldtypes, oldvalues);
    // Set ahead of the loop because value_at adds it to every offset.
    x->b_typesize = newtypes;
    t_ptr_int offset = oldvalues;
    for (t_atom_long i = 0; i < n; ++i) {
        data[x->b_count + i] = static_cast<char>(atoms[i].a_type);
        value_write(value_at(x, offset), atoms[i]);
        offset += binbuf_valuesize(atoms[i].a_type);
    }
    data[x->b_count + n] = 0;
    x->b_count += n;
    x->b_used = used;
    return VEK_ERR_NONE;
}

// Reads in sequence: the caller starts both positions at 0 and hands them back unchanged. They
// must advance together, since only the index is checked against the count and the offset is used
// as given.
t_atom_long binbuf_getatom(t_binbuf *x, t_atom_long *typeindex, t_ptr_int *valueoffset,
                           t_atom *out) {
    if (!x || !x->b_storage || !typeindex || !valueoffset || !out) return 1;
    if (*typeindex < 0 || *typeindex >= x->b_count) {
        out->a_type = ATOM_NONE;
        out->a_value.w_long = 0;
        return 1;
    }
    // Goes through unsigned char so that a stored type of 128 or more does not come back negative.
    out->a_type = static_cast<unsigned char>(x->b_storage->h_data[*typeindex]);
    value_read(value_at(x, *valueoffset), out);
    ++*typeindex;
    *valueoffset += binbuf_valuesize(out->a_type);
    return 0;
}

// Converts the caller's own atoms in place before storing them, so argv may come back changed. An
// empty message adds nothing, not even a semicolon.
t_errcode binbuf_insert(t_binbuf *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    if (!x || !x->b_storage || argc < 1 || !argv) return VEK_ERR_NONE;
    if (argc > kInsertMax) {
        postwarning("message too long");
        argc = kInsertMax;
    }
    for (t_atom_long i = 0; i < argc; ++i)
        insert_convert(&argv[i]);
    t_atom semi{};
    semi.a_type = ATOM_SEMI;
    if (binbuf_addatoms(x, argc, argv, true, false) != VEK_ERR_NONE) return VEK_ERR_GENERIC;
    return binbuf_addatoms(x, 1, &semi, true, false);
}

// Each letter of l, f, s and o takes one argument of exactly the type read below; other characters
// take none. Letters after the 32nd value are ignored.
void binbuf_vinsert(t_binbuf *x, const char *fmt, ...) {
    if (!x || !fmt) return;
    t_atom atoms[kVinsertMax];
    int n = 0;
    va_list ap;
    va_start(ap, fmt);
    for (const char *f = fmt; *f && n < kVinsertMax; ++f) {
        switch (*f) {
        case 'l': atom_setlong(&atoms[n++], va_arg(ap, t_atom_long)); break;
        // A float passed through the ellipsis arrives promoted to double.
        case 'f': atom_setfloat(&atoms[n++], va_arg(ap, double)); break;
        case 's': atom_setsym(&atoms[n++], va_arg(ap, t_symbol *)); break;
        case 'o': atom_setobj(&atoms[n++], va_arg(ap, t_object *)); break;
        default: break;
        }
    }
    va_end(ap);
    // Goes through binbuf_insert, so "#" symbols are converted and the semicolon is added here
    // too.
    binbuf_insert(x, nullptr, n, atoms);
}
