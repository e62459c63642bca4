// message buffer: the "binbuf" class, setting and appending atoms with their symbol conversions,
// deleting, tables, box lines, and the evaluation entry points.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "runtime/text/binbuf_internal.h"
#include "runtime/core/class_internal.h"
#include "runtime/text/eval_internal.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// Filled in once by binbuf_new; while it is null, binbuf_new returns null.
t_class *g_binbufclass = nullptr;
// Atoms after $0 in a padded argument vector.
constexpr t_atom_long kPaddedArgs = 9;
// First value of the counter behind $0.
constexpr t_atom_long kArgCounterStart = 1000;
// Atomic, so evaluations running at the same time still draw different numbers. The first padded
// vector gets 1000, the next 1001.
std::atomic<t_atom_long> g_argcounter{kArgCounterStart};
// Atoms binbuf_eval_alloc's scratch vector holds beyond the buffer's used length in bytes.
constexpr t_atom_long kAllocExtra = 20;
// Atoms binbuf_savebox takes from its source at most.
constexpr t_atom_long kSaveboxMax = 4096;
// Type-area size of an empty buffer.
constexpr t_ptr_int kEmptyTypes = 4;

// Registered with the class as its free method, so the storage goes together with the object.
void binbuf_free(t_binbuf *x) {
    binbuf_storage_free(x);
}

// Rewrites the caller's atoms in place: after binbuf_set or binbuf_append, argv holds the
// converted forms.
void convert_all(t_atom_long argc, t_atom *argv) {
    for (t_atom_long i = 0; i < argc; ++i)
        binbuf_convertsym(&argv[i]);
}

void set_dollar(t_atom *a, t_atom_long n) {
    a->a_type = ATOM_DOLLAR;
    a->a_value.w_long = n;
}

void set_dollsym(t_atom *a, t_symbol *s) {
    a->a_type = ATOM_DOLLSYM;
    a->a_value.w_sym = s;
}

// Decides by the two characters after the "$". "$1" becomes a dollar atom with value 1; "$1-foo"
// becomes a dollar symbol named "1-foo"; "$10" becomes a dollar symbol named "10", since a third
// character of 0 is not in the excluded range 1 to 9. "$", "$0", "$foo" and "$12" stay plain
// symbols and just lose their escapes.
void convert_dollar(t_atom *a, const char *name) {
    // The third character is read when the second is not the terminating zero, so a lone "$" is
    // not read past its end.
    char second = name[1], third = second ? name[2] : 0;
    if (second < '1' || second > '9' || (third >= '1' && third <= '9'))
        a->a_value.w_sym = binbuf_unescapesym(a->a_value.w_sym);
    else if (!third)
        set_dollar(a, second - '0');
    else
        set_dollsym(a, binbuf_unescapesym(gensym(name + 1)));
}

bool valid(t_binbuf *x) {
    return x && x->b_storage;
}

// Sum of the value bytes of the type bytes [first, end).
t_ptr_int value_bytes(t_binbuf *x, t_atom_long first, t_atom_long end) {
    // The type bytes lie at the start of the storage, one per atom, so h_data[i] is the type of
    // atom i. An empty range gives 0.
    t_ptr_int n = 0;
    for (t_atom_long i = first; i < end; ++i)
        n += binbuf_valuesize(static_cast<unsigned char>(x->b_storage->h_data[i]));
    return n;
}

void *eval_padded(t_binbuf *x, t_atom_long argc, const t_atom *argv, void *receiver,
                  t_atom_long scratchsize) {
    // Ten atoms: $0 in slot 0 and nine arguments after it. The count passed on is 9, as $0 is not
    // counted.
    t_atom padded[kPaddedArgs + 1];
    argpad(argc, argv, padded);
    return binbuf_evalraw_scratch(kPaddedArgs, padded, static_cast<t_object *>(receiver), x,
                                  scratchsize);
}

} // namespace

t_binbuf *binbuf_new(void) {
    static std::once_flag once;
    // call_once makes the first caller register the class while concurrent callers wait for it. If
    // class_new fails, the once flag is still spent, so later calls return null without trying
    // again.
    std::call_once(once, [] {
        t_class *c = class_new("binbuf", nullptr, as_method(binbuf_free),
                               static_cast<t_atom_long>(sizeof(t_binbuf)), nullptr, 0);
        if (!c) return;
        c->c_tiny = 1;
        class_addmethod(c, as_method(binbuf_set), "set", ATOM_LISTARGS, 0);
        class_addmethod(c, as_method(binbuf_append), "append", ATOM_LISTARGS, 0);
        g_binbufclass = c;
    });
    if (!g_binbufclass) return nullptr;
    auto *x = static_cast<t_binbuf *>(object_alloc(g_binbufclass));
    if (!x) return nullptr;
    // An object without storage must not reach a caller, so a failed initialisation frees it at
    // once.
    if (binbuf_storage_init(x) != VEK_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    return x;
}

// The storage is a type area of b_typesize bytes followed by the values, with b_used counting
// both. An empty buffer is thus a zeroed type area of 4 bytes and no values, and b_used equals
// b_typesize.
void binbuf_clear(t_binbuf *x) {
    if (!valid(x)) return;
    sysmem_resizehandle(x->b_storage, kEmptyTypes);
    std::memset(x->b_storage->h_data, 0, kEmptyTypes);
    x->b_typesize = kEmptyTypes;
    x->b_count = 0;
    x->b_used = kEmptyTypes;
}

void binbuf_convertsym(t_atom *a) {
    // Atoms of other types, and symbols without a name, pass through unchanged.
    if (a->a_type != ATOM_SYM || !a->a_value.w_sym || !a->a_value.w_sym->s_name) return;
    const char *name = a->a_value.w_sym->s_name;
    // The first character alone decides, so a symbol such as ";x" becomes a separator too. An
    // escaped "\;" starts with a backslash, takes the last branch and stays a symbol named ";".
    if (name[0] == ';' || name[0] == ',') {
        a->a_type = name[0] == ';' ? ATOM_SEMI : ATOM_COMMA;
        a->a_value.w_long = 0;
    } else if (name[0] == '$') {
        convert_dollar(a, name);
    } else {
        a->a_value.w_sym = binbuf_unescapesym(a->a_value.w_sym);
    }
}

t_errcode binbuf_set(t_binbuf *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    if (!valid(x)) return VEK_ERR_GENERIC;
    // A null argv counts as no atoms, which leaves the buffer empty and still succeeds.
    if (!argv) argc = 0;
    convert_all(argc, argv);
    binbuf_clear(x);
    return argc > 0 ? binbuf_addatoms(x, argc, argv, false, false) : VEK_ERR_NONE;
}

t_errcode binbuf_append(t_binbuf *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    if (!valid(x)) return VEK_ERR_GENERIC;
    // Nothing to append is a success and leaves the content as it was.
    if (!argv || argc <= 0) return VEK_ERR_NONE;
    convert_all(argc, argv);
    return binbuf_addatoms(x, argc, argv, true, false);
}

// Adds the handle's 32-bit integers as long atoms, going through a fixed array on the stack so
// that no memory is needed for the whole list. With count 300 the runs are 128, 128 and 44 atoms.
t_errcode binbuf_inshandle(t_binbuf *x, t_handle *h, t_atom_long count) {
    if (!valid(x) || !h || count < 0) return VEK_ERR_GENERIC;
    // Limits count to the whole values the handle holds: 10 bytes give 2 values, and the last 2
    // bytes are ignored.
    count = std::min<t_atom_long>(count, static_cast<t_atom_long>(h->h_length / 4));
    constexpr t_atom_long kRun = 128;
    t_atom run[kRun];
    for (t_atom_long done = 0; done < count;) {
        t_atom_long n = std::min(kRun, count - done);
        for (t_atom_long i = 0; i < n; ++i) {
            int32_t v;
            // Copied bytewise, so h_data needs no particular alignment.
            std::memcpy(&v, h->h_data + 4 * (done + i), sizeof v);
            atom_setlong(&run[i], v);
        }
        if (binbuf_addatoms(x, n, run, false, false) != VEK_ERR_NONE) return VEK_ERR_GENERIC;
        done += n;
    }
    return VEK_ERR_NONE;
}

// Removes the atoms [firsttype, endtype) and their values [firstvalue, endvalue). The value
// offsets count from the start of the value area, not from the start of the storage.
t_errcode binbuf_delete(t_binbuf *x, t_atom_long firsttype, t_atom_long endtype,
                        t_ptr_int firstvalue, t_ptr_int endvalue) {
    if (!valid(x) || firsttype < 0 || endtype < firsttype || endtype > x->b_count)
        return VEK_ERR_GENERIC;
    // Both offsets must agree with the sizes computed from the type bytes; otherwise the cut would
    // split a value and shift every later atom against its type. The check comes before any
    // change, so a refused call leaves the buffer intact.
    if (firstvalue != value_bytes(x, 0, firsttype) ||
        endvalue - firstvalue != value_bytes(x, firsttype, endtype))
        return VEK_ERR_GENERIC;
    t_atom_long removed = endtype - firsttype;
    if (removed == 0) return VEK_ERR_NONE;
    t_atom_long locked = sysmem_lockhandle(x->b_storage, 1);
    char *data = x->b_storage->h_data;
    t_ptr_int values = x->b_used - x->b_typesize;
    // The + 1 takes the zero byte after the last type along. The types must move before the
    // values, because the values slide down over the end of the old type area.
    std::memmove(data + firsttype, data + endtype, x->b_count + 1 - endtype);
    // The type area shrinks by an even number of bytes and not below 4. Removing 3 atoms from an
    // 8-byte type area cuts 2 bytes and leaves 6, so the parity of the value area's start is kept.
    t_ptr_int shrink = std::min<t_ptr_int>(removed / 2 * 2, x->b_typesize - kEmptyTypes);
    t_ptr_int newtypes = x->b_typesize - shrink;
    char *oldvalues = data + x->b_typesize;
    // The values before the cut move first. Both blocks move towards the start, so this copy ends
    // before the tail that is still to be moved.
    std::memmove(data + newtypes, oldvalues, firstvalue);
    std::memmove(data + newtypes + firstvalue, oldvalues + endvalue, values - endvalue);
    x->b_count -= removed;
    x->b_typesize = newtypes;
    x->b_used = newtypes + values - (endvalue - firstvalue);
    sysmem_resizehandle(x->b_storage, x->b_used);
    // Goes through b_storage again instead of data, since the resize can move the block.
    if (x->b_count == 0) x->b_storage->h_data[0] = 0;
    sysmem_lockhandle(x->b_storage, locked);
    return VEK_ERR_NONE;
}

t_atom_long binbuf_getlong(t_binbuf *x, t_atom_long *typeindex, t_ptr_int *valueoffset,
                           t_atom_long *value) {
    t_atom a;
    // An atom of another type also gives 1, but binbuf_getatom has stepped past it by then, so the
    // next call reads the atom after it.
    if (binbuf_getatom(x, typeindex, valueoffset, &a) != 0 || a.a_type != ATOM_LONG) return 1;
    if (value) *value = a.a_value.w_long;
    return 0;
}

bool binbuf_isdocument(t_binbuf *x) {
    t_atom_long index = 0;
    t_ptr_int offset = 0;
    t_atom a;
    if (binbuf_getatom(x, &index, &offset, &a) != 0 || a.a_type != ATOM_SYM) return false;
    // gensym returns the same pointer for the same name, so comparing pointers compares names.
    for (const char *name : {"vek", "#N", "new", "table"})
        if (a.a_value.w_sym == gensym(name)) return true;
    return false;
}

// Succeeds when the first atom is the symbol s, then collects the longs that follow. The new
// handle belongs to the caller.
t_atom_long binbuf_gethandle(t_binbuf *x, t_handle **h, t_atom_long *count, t_symbol *s) {
    t_atom_long index = 0;
    t_ptr_int offset = 0;
    t_atom a;
    if (binbuf_getatom(x, &index, &offset, &a) != 0 || a.a_type != ATOM_SYM || a.a_value.w_sym != s)
        return 1;
    std::vector<int32_t> longs;
    while (binbuf_getatom(x, &index, &offset, &a) == 0) {
        if (a.a_type != ATOM_LONG) {
            postwarning("extra baggage after table");
            // Atoms after the first one that is not a long are ignored; the longs before it still
            // count and the result is still 0.
            break;
        }
        longs.push_back(a.a_value.w_long);
    }
    if (count) *count = static_cast<t_atom_long>(longs.size());
    // With a null h the call is just a test with an optional count, which is how binbuf_evalfile
    // uses it.
    if (!h) return 0;
    *h = sysmem_newhandle(longs.size() * sizeof(int32_t));
    if (*h && !longs.empty()) std::memcpy((*h)->h_data, longs.data(), longs.size() * 4);
    return 0;
}

// Builds one line in the order "#P", optional "hidden", optional "user", kind, a, b, c, d, then
// the atoms of src in savable form, and hands it to dst in a single insert.
void binbuf_savebox(t_binbuf *src, t_binbuf *dst, t_symbol *kind, short a, short b, short c,
                    t_atom_long d, t_atom_long hidden, t_atom_long user) {
    if (!valid(src) || !valid(dst)) return;
    std::vector<t_atom> line(1);
    atom_setsym(&line[0], gensym("#P"));
    if (hidden) line.push_back({ATOM_SYM, {.w_sym = gensym("hidden")}});
    if (user) line.push_back({ATOM_SYM, {.w_sym = gensym("user")}});
    line.push_back({ATOM_SYM, {.w_sym = kind}});
    // The shorts are widened because the list needs one common element type.
    for (t_atom_long v : {t_atom_long{a}, t_atom_long{b}, t_atom_long{c}, d})
        line.push_back({ATOM_LONG, {.w_long = v}});
    if (src->b_count > kSaveboxMax) postwarning("binbuf_savebox: buffer truncated");
    t_atom_long index = 0;
    t_ptr_int offset = 0;
    t_atom atom, saved;
    for (t_atom_long i = 0; i < kSaveboxMax && binbuf_getatom(src, &index, &offset, &atom) == 0;
         ++i) {
        // An atom without a savable form is reported and dropped, and the line goes on without it.
        // It still counts towards the limit.
        if (atom.a_type == ATOM_OBJ || !binbuf_saveatom(atom, &saved))
            postbug("binbuf_dump");
        else
            line.push_back(saved);
    }
    binbuf_insert(dst, nullptr, static_cast<t_atom_long>(line.size()), line.data());
}

// The output needs room for ten atoms. If the counter stands at 1000, the arguments 5 and 7 give
// 1000, 5, 7 and seven zeros. Arguments after the ninth are dropped, and a null argv gives nine
// zeros; each call uses up one counter value.
void argpad(t_atom_long argc, const t_atom *argv, t_atom *padded) {
    atom_setlong(&padded[0], g_argcounter.fetch_add(1));
    t_atom_long n = argv ? std::clamp<t_atom_long>(argc, 0, kPaddedArgs) : 0;
    for (t_atom_long i = 0; i < kPaddedArgs; ++i) {
        if (i < n)
            padded[i + 1] = argv[i];
        else
            atom_setlong(&padded[i + 1], 0);
    }
}

void *binbuf_eval(t_binbuf *x, t_atom_long argc, t_atom *argv, void *receiver) {
    if (!valid(x)) return nullptr;
    return eval_padded(x, argc, argv, receiver, kBinbufScratch);
}

// Unlike binbuf_eval, passes the arguments as they are: no $0 is drawn and no zeros are added. A
// null argv or a negative argc counts as no arguments.
void *binbuf_make(t_binbuf *x, t_atom_long argc, t_atom *argv, void *receiver) {
    if (!valid(x)) return nullptr;
    return binbuf_evalraw(argv ? std::max<t_atom_long>(argc, 0) : 0, argv,
                          static_cast<t_object *>(receiver), x);
}

void *binbuf_evalfile(t_binbuf *x, t_atom_long argc, t_atom *argv) {
    // A buffer that starts with "table" holds data rather than messages, so it is not evaluated.
    if (!valid(x) || binbuf_gethandle(x, nullptr, nullptr, gensym("table")) == 0) return nullptr;
    return binbuf_make(x, argc, argv, nullptr);
}

// There is no argc: argv must be null or hold nine atoms, since argpad reads that many.
void *binbuf_eval_alloc(t_binbuf *x, t_atom *argv, void *receiver) {
    if (!valid(x)) return nullptr;
    // Each atom takes at least one type byte, so the used length in bytes is an upper bound for
    // the number of atoms.
    return eval_padded(x, kPaddedArgs, argv, receiver,
                       static_cast<t_atom_long>(x->b_used) + kAllocExtra);
}
