// atom buffer: a counted atom list in one memory block, in which boxes keep their text; parsing
// text into it, writing it as text, evaluating it and replacing its placeholders.
#include "runtime/text/atombuf_internal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/core/atom_internal.h"
#include "runtime/text/binbuf_internal.h"
#include "runtime/text/eval_internal.h"
#include "runtime/text/readatom_internal.h"
#include "vek_atom.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// Atoms atombuf_eval takes as $1 .. $n at most: its argument vector holds 20 atoms.
constexpr t_atom_long kEvalArgs = 19;
// Atoms an atom buffer holds at most, so that its block size fits a 32-bit count of bytes.
constexpr t_atom_long kAtombufMax = (0x7FFFFFFF - 64) / static_cast<t_atom_long>(sizeof(t_atom));

// A count of 0 still gets room for one atom, so counts 0 and 1 take blocks of equal size.
size_t block_size(t_atom_long count) {
    return offsetof(t_atombuf, a_argv) +
           static_cast<size_t>(std::max<t_atom_long>(count, 1)) * sizeof(t_atom);
}

// A new buffer of the atoms of a and then of b.
t_atombuf *joined(t_atom_long na, const t_atom *a, t_atom_long nb, const t_atom *b) {
    // Written as a subtraction so that na + nb cannot overflow. Above the limit the join fails as
    // a whole, whereas atombuf_new would cut the count down.
    if (na > kAtombufMax - nb) return nullptr;
    t_atombuf *x = atombuf_new(na + nb, nullptr);
    if (!x) return nullptr;
    // Guarded because a side with no atoms may come with a null pointer.
    if (na > 0) std::memcpy(x->a_argv, a, static_cast<size_t>(na) * sizeof(t_atom));
    if (nb > 0) std::memcpy(x->a_argv + na, b, static_cast<size_t>(nb) * sizeof(t_atom));
    return x;
}

// Reads a null buffer or a negative stored count as empty; the functions below rely on it for
// their bounds.
t_atom_long count_of(const t_atombuf *x) {
    return x ? std::max<t_atom_long>(x->a_argc, 0) : 0;
}

// Stores in *x a buffer of the old atoms with argv before (front) or after them, converting only
// the added ones; frees the old buffer.
void combine(t_atombuf **x, t_atom_long argc, const t_atom *argv, bool front) {
    if (!x) return;
    if (!argv) argc = 0;
    argc = std::max<t_atom_long>(argc, 0);
    t_atom_long old = count_of(*x);
    const t_atom *oldatoms = *x ? (*x)->a_argv : nullptr;
    // Built before the old buffer is freed, so argv may point into that buffer, and a failure
    // leaves *x as it was.
    t_atombuf *made = front ? joined(argc, argv, old, oldatoms) : joined(old, oldatoms, argc, argv);
    if (!made) return;
    // Appending 2 atoms to 3 converts indexes 3 and 4; prepending them converts 0 and 1. The test
    // for argc is needed because atombuf_set takes 0, 0 as the whole buffer and would convert the
    // old atoms again.
    if (argc > 0) atombuf_set(made, front ? 0 : old, argc);
    atombuf_free(*x);
    *x = made;
}

} // namespace

t_atombuf *atombuf_new(t_atom_long count, const t_atom *argv) {
    // A negative count becomes 0 and one above the limit is cut without notice, so callers that
    // need every atom must compare a_argc.
    count = std::clamp<t_atom_long>(count, 0, kAtombufMax);
    // Cleared memory, so with a null argv the buffer has count zeroed atoms for the caller to
    // fill.
    auto *x = static_cast<t_atombuf *>(sysmem_newptrclear(block_size(count)));
    if (!x) return nullptr;
    x->a_argc = count;
    if (argv && count > 0)
        std::memcpy(x->a_argv, argv, static_cast<size_t>(count) * sizeof(t_atom));
    return x;
}

void atombuf_free(t_atombuf *x) {
    sysmem_freeptr(x);
}

t_atom_long atombuf_count(t_atombuf *x) {
    return count_of(x);
}

t_atombuf *atombuf_frombinbuf(t_binbuf *b) {
    std::vector<t_atom> atoms;
    t_atom_long index = 0;
    t_ptr_int offset = 0;
    t_atom a;
    // Index and offset are the cursor that binbuf_getatom moves on; a nonzero result ends the
    // list.
    while (binbuf_getatom(b, &index, &offset, &a) == 0)
        atoms.push_back(a);
    return atombuf_new(static_cast<t_atom_long>(atoms.size()), atoms.data());
}

void atombuf_text_flags(t_atombuf **x, char **text, t_atom_long length, t_atom_long flags) {
    if (!x) return;
    // Unlike combine, this drops the old buffer before parsing, so the text must not lie inside
    // it.
    atombuf_free(*x);
    *x = nullptr;
    const char *s = text ? *text : nullptr;
    auto token = std::make_unique_for_overwrite<char[]>(READATOM_TOKEN_SIZE); // written before read
    std::vector<t_atom> atoms;
    t_atom_long position = 0;
    t_atom a;
    // Position advances from token to token while the caller's *text stays put. A null text skips
    // the loop and gives an empty buffer, not a null one.
    while (s && readatom_flags(token.get(), s, &position, length, &a, flags)) {
        atoms.push_back(a);
        // The equality test reports an overlong list once, on the atom that passes the limit;
        // parsing goes on and keeps all atoms.
        if (atoms.size() == static_cast<size_t>(kBinbufScratch) + 1) postbug("atombuf_text");
    }
    *x = atombuf_new(static_cast<t_atom_long>(atoms.size()), atoms.data());
}

void atombuf_text(t_atombuf **x, char **text, t_atom_long length) {
    atombuf_text_flags(x, text, length, 0);
}

t_atom_long atombuf_totext_flags(t_atombuf *x, t_handle *text, t_ptr_size *length,
                                 t_atom_long flags) {
    // Lock state 0 is set while the text is stored, and the value returned here is put back
    // afterwards if it was nonzero.
    t_atom_long locked = text ? sysmem_lockhandle(text, 0) : 0;
    AtomTextWriter writer(flags);
    for (t_atom_long i = 0; i < count_of(x); ++i)
        writer.add(x->a_argv[i]);
    t_atom_long result = binbuf_texttohandle(writer.text(), text, length);
    if (locked) sysmem_lockhandle(text, locked);
    return result;
}

t_atom_long atombuf_totext(t_atombuf *x, t_handle *text, t_ptr_size *length) {
    return atombuf_totext_flags(x, text, length, 0);
}

// Evaluates the buffer with argv as $1 and up; an empty or null buffer gives null.
void *atombuf_eval(t_atombuf *x, t_atom_long argc, t_atom *argv, void *receiver) {
    if (!x || count_of(x) == 0) return nullptr;
    t_atom args[kEvalArgs + 1];
    // Slot 0 is filled with a zero so that $1 falls on args[1] and placeholder numbers serve
    // directly as indexes.
    atom_setlong(&args[0], 0);
    // Surplus arguments are dropped: 25 given leaves 19, which fills args[1] to args[19].
    t_atom_long n = argv ? std::clamp<t_atom_long>(argc, 0, kEvalArgs) : 0;
    for (t_atom_long i = 0; i < n; ++i)
        args[i + 1] = argv[i];
    return atoms_eval(x->a_argv, count_of(x), n, args, static_cast<t_object *>(receiver));
}

void atombuf_replace(t_atombuf **x, t_symbol *, t_atom_long argc, t_atom *argv) {
    if (!x) return;
    // As in combine, the new buffer comes first, so argv may point into the old one and a failed
    // allocation keeps it.
    t_atombuf *made = atombuf_new(argv ? argc : 0, argv);
    if (!made) return;
    // The 0, 0 form converts every atom of the new buffer.
    atombuf_set(made, 0, 0);
    atombuf_free(*x);
    *x = made;
}

void atombuf_prepend(t_atombuf **x, t_symbol *, t_atom_long argc, t_atom *argv) {
    combine(x, argc, argv, true);
}

void atombuf_append(t_atombuf **x, t_symbol *, t_atom_long argc, t_atom *argv) {
    combine(x, argc, argv, false);
}

// Start with *index at 0 and call until the result is 1; 0 means an atom was delivered and the
// index moved on.
t_atom_long atombuf_next(t_atombuf *x, t_atom_long *index, t_atom *out) {
    if (!index || !out || *index < 0 || *index >= count_of(x)) return 1;
    *out = x->a_argv[(*index)++];
    return 0;
}

t_atom_long atombuf_firstatom(t_atombuf *x, t_atom *out) {
    if (!out || count_of(x) == 0) return 1;
    *out = x->a_argv[0];
    return 0;
}

void atombuf_subst(t_atombuf *x, const t_atom *a, t_atom_long index) {
    // The atom is stored as given, without the conversion atombuf_set does; an index outside the
    // buffer is ignored.
    if (a && index >= 0 && index < count_of(x)) x->a_argv[index] = *a;
}

void atombuf_set(t_atombuf *x, t_atom_long start, t_atom_long count) {
    t_atom_long n = count_of(x);
    // Because of this form, a caller with an empty range at the start must skip the call.
    if (start == 0 && count == 0) count = n;
    start = std::clamp<t_atom_long>(start, 0, n);
    // Start is clamped first, so n - start is never negative: with 5 atoms, start 2 and count 10
    // convert indexes 2 to 4.
    count = std::clamp<t_atom_long>(count, 0, n - start);
    for (t_atom_long i = start; i < start + count; ++i)
        binbuf_convertsym(&x->a_argv[i]);
}

void atombuf_save(t_atombuf *x, t_atom *out, t_atom_long count) {
    if (!out) return;
    // The caller is not told how many atoms were written; out needs room for the smaller of count
    // and the buffer's length. A negative count writes nothing.
    t_atom_long n = std::min(count, count_of(x));
    for (t_atom_long i = 0; i < n; ++i)
        binbuf_saveatom(x->a_argv[i], &out[i]);
}

// Returns two flags added together: 1 when the first atom is the symbol patcher or p, 2 when a
// semicolon or comma stands before the last atom.
t_atom_long atombuf_misc(t_atombuf *x) {
    t_atom_long n = count_of(x);
    if (n == 0) return 0;
    static t_symbol *const patcher = gensym("patcher");
    static t_symbol *const p = gensym("p");
    const t_atom &first = x->a_argv[0];
    bool subpatcher =
        first.a_type == ATOM_SYM && (first.a_value.w_sym == patcher || first.a_value.w_sym == p);
    t_atom_long result = subpatcher ? 1 : 0;
    // The last atom is left out, so a closing semicolon does not count: a b ; gives 0, while p a ,
    // b gives 3.
    for (t_atom_long i = 0; i + 1 < n; ++i)
        if (x->a_argv[i].a_type == ATOM_SEMI || x->a_argv[i].a_type == ATOM_COMMA)
            return result | 2;
    return result;
}

t_atom_long atombuf_replacemarkedargs(t_atombuf *x, t_atom_long argc, t_atom *argv, char marker,
                                      bool missingform) {
    t_atom_long changed = 0;
    for (t_atom_long i = 0; i < count_of(x); ++i)
        changed |= atom_replacearg(argc, &x->a_argv[i], argv, marker, missingform, false);
    return changed ? 1 : 0;
}

t_atom_long atombuf_replacepoundargs(t_atombuf *x, t_atom_long argc, t_atom *argv) {
    // Fixes the marker to #, so atoms written with $ are left for atombuf_eval.
    return atombuf_replacemarkedargs(x, argc, argv, '#', false);
}
