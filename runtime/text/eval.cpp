// message evaluation: sends the messages of an atom list or of a buffer's packed storage to
// their receivers, replacing dollar arguments on the way.
#include "runtime/text/eval_internal.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "runtime/host/servicehooks.h"
#include "runtime/core/atom_internal.h"
#include "runtime/core/narrow_internal.h"
#include "runtime/text/binbuf_store_internal.h"
#include "vek_atom.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Atoms of one message collected on the stack (an atom list's scratch has one more); a longer
// message is collected in a block from the heap.
constexpr t_atom_long kStackAtoms = 256;
// Scratch atoms of the packed form when the caller names no size.
constexpr t_atom_long kPackedScratch = 4096;

struct Syms {
    t_symbol *int_ = gensym("int");
    t_symbol *float_ = gensym("float");
    t_symbol *list = gensym("list");
};

const Syms &syms() {
    static const Syms s;
    return s;
}

// An atom list: ends at its count or at an atom of type 0.
struct ListSource {
    const t_atom *atoms;
    t_atom_long count;
    t_atom_long pos = 0;

    bool next(t_atom &a) {
        if (pos >= count || atoms[pos].a_type == ATOM_NONE) return false;
        a = atoms[pos++];
        return true;
    }
    bool resume() const { return true; }
    static const char *text(const t_atom *a) { return atom_string(a); }
    static void dollar_range(t_atom_long k) { error("\"$\" variable out of range (%d)", k); }
    static void dollsym_range() { error("\"$\" symbol variable out of range"); }
    static void bad_type(const t_atom &a) { error("bad argument (%d)", a.a_type); }
};

// A buffer's packed storage, read by position; a message may change the buffer, so the
// position is held as offsets and checked against the storage after every message.
struct PackedSource {
    t_binbuf *b;
    t_atom_long index = 0;
    t_ptr_int offset = 0;

    bool next(t_atom &a) {
        if (index >= b->b_count || b->b_storage->h_data[index] == 0) return false;
        binbuf_getatom(b, &index, &offset, &a);
        return true;
    }
    bool resume() const {
        return b->b_storage && index <= b->b_count && b->b_typesize + offset <= b->b_used;
    }
    static const char *text(const t_atom *a) { return atom_evaltext(a); }
    static void dollar_range(t_atom_long) { error("\"$\" variable out of range"); }
    static void dollsym_range() { error("\"$\" variable out of range"); }
    static void bad_type(const t_atom &a) { error("%s: bad argument", atom_evaltext(&a)); }
};

bool is_separator(const t_atom &a) {
    return a.a_type == ATOM_SEMI || a.a_type == ATOM_COMMA;
}

// The scratch atoms one message is collected into: the caller's run (on its stack), moved to a
// block of the heap only when a message outgrows it, and never beyond the limit. Each evaluation
// has its own, so evaluations nest and run on several threads at once.
class Scratch {
  public:
    Scratch(t_atom *run, t_ptr_int runsize, t_ptr_int limit)
        : atoms_(run), size_(runsize), limit_(limit) {}
    ~Scratch() {
        if (heap_) sysmem_freeptr(heap_);
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    t_atom *atoms() const { return atoms_; }
    // True when there is room for atom n (from 0): below the limit, and past the run only when a
    // block could be had.
    bool room(t_atom_long n) { return n < size_ || grow(n); }

  private:
    t_atom *atoms_;
    t_ptr_int size_;
    t_ptr_int limit_;
    t_atom *heap_ = nullptr;

    [[gnu::cold, gnu::noinline]] bool grow(t_atom_long n) {
        if (n >= limit_) return false;
        t_ptr_int size = std::min(limit_, std::max<t_ptr_int>(2 * size_, n + 1));
        auto *block =
            static_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_size>(size) * sizeof(t_atom)));
        if (!block) return false;
        std::memcpy(block, atoms_, static_cast<size_t>(n) * sizeof(t_atom));
        if (heap_) sysmem_freeptr(heap_);
        atoms_ = heap_ = block;
        size_ = size;
        return true;
    }
};

template <typename Source> class Evaluator {
  public:
    Evaluator(Source &src, t_atom_long argc, const t_atom *argv, Scratch &scratch)
        : src_(src), argc_(argv ? argc : 0), argv_(argv), scratch_(scratch) {}

    void *run(t_object *receiver) {
        t_atom a;
        for (;;) {
            if (!receiver) {
                if (!src_.next(a)) break;
                if (is_separator(a)) continue;
                receiver = name_receiver(a);
                if (!receiver) skip_message();
                continue;
            }
            t_atom_long n = 0;
            bool ok = true;
            short sep = collect(n, ok);
            if (ok && n > 0) {
                send(receiver, n);
                if (!src_.resume()) break;
            }
            if (sep == ATOM_NONE) break;
            if (sep == ATOM_SEMI) receiver = nullptr;
        }
        return result_;
    }

  private:
    Source &src_;
    t_atom_long argc_;
    const t_atom *argv_;
    Scratch &scratch_;
    void *result_ = nullptr;

    void skip_message() {
        t_atom a;
        while (src_.next(a))
            if (is_separator(a)) return;
    }

    bool expand(t_symbol *s, t_symbol **out) const {
        const char *t = s ? s->s_name : "";
        if (!std::isdigit(static_cast<unsigned char>(t[0]))) return false;
        t_atom_long d = t[0] - '0';
        if (argc_ < 1 || d > argc_) return false;
        std::string text = atom_string(&argv_[d]);
        text += t + 1;
        *out = gensym(text.c_str());
        return true;
    }

    t_object *bound_to(t_symbol *s, const t_atom &named) const {
        t_object *o = s ? s->s_thing : nullptr;
        if (!o) error("%s: no such object", Source::text(&named));
        return o;
    }

    // The receiver an atom at the receiver position names, or null after an error.
    t_object *name_receiver(const t_atom &a) const {
        t_symbol *s = nullptr;
        switch (a.a_type) {
        case ATOM_SYM: return bound_to(a.a_value.w_sym, a);
        case ATOM_DOLLAR: {
            t_atom_long k = a.a_value.w_long;
            if (k < 1 || k > argc_) break;
            if (argv_[k].a_type == ATOM_SYM) return bound_to(argv_[k].a_value.w_sym, argv_[k]);
            error("%s: not a symbol", Source::text(&argv_[k]));
            return nullptr;
        }
        case ATOM_DOLLSYM:
            if (expand(a.a_value.w_sym, &s)) return bound_to(s, a);
            break;
        default: error("%s: not a symbol", Source::text(&a)); return nullptr;
        }
        error("%s: argument out of range", Source::text(&a));
        return nullptr;
    }

    // Converts one atom of a message into out; false when the message is to be dropped.
    bool convert(const t_atom &a, t_atom &out) const {
        out = a;
        switch (a.a_type) {
        case ATOM_LONG:
        case ATOM_FLOAT: return true;
        case ATOM_SYM: {
            const char *t = a.a_value.w_sym ? a.a_value.w_sym->s_name : "";
            if (t[0] == '#' && (t[1] == 'f' || t[1] == 'i') && t[2] >= '1' && t[2] <= '9') {
                if (t[1] == 'f')
                    atom_setfloat(&out, 0.0);
                else
                    atom_setlong(&out, 0);
            }
            return true;
        }
        case ATOM_DOLLAR: return dollar(a.a_value.w_long, out);
        case ATOM_DOLLSYM: {
            // A name of digits only ($10 read from text) is the argument of that number.
            if (t_atom_long k = 0; whole_number(a.a_value.w_sym, &k)) return dollar(k, out);
            t_symbol *s = nullptr;
            if (!expand(a.a_value.w_sym, &s)) {
                Source::dollsym_range();
                s = a.a_value.w_sym;
            }
            atom_setsym(&out, s);
            return true;
        }
        default: Source::bad_type(a); return false;
        }
    }

    // A name of digits not starting with 0 (names starting with 0 take the number of $0).
    static bool whole_number(t_symbol *s, t_atom_long *k) {
        const char *t = s ? s->s_name : "";
        size_t n = std::strlen(t);
        if (n == 0 || n > 9 || t[0] == '0' || std::strspn(t, "0123456789") != n) return false;
        *k = static_cast<t_atom_long>(std::strtol(t, nullptr, 10)); // at most nine digits
        return true;
    }

    // Dollar argument k: a copy of argument k, or the symbol "$k" after the range error.
    bool dollar(t_atom_long k, t_atom &out) const {
        if (k >= 1 && k <= argc_) {
            out = argv_[k];
            return true;
        }
        Source::dollar_range(k);
        std::string text = "$" + std::to_string(k);
        atom_setsym(&out, gensym(text.c_str()));
        return true;
    }

    // Collects one message into the scratch array; returns the separator that ended it, or
    // ATOM_NONE at the end of the source.
    short collect(t_atom_long &n, bool &ok) {
        t_atom a;
        while (src_.next(a)) {
            if (is_separator(a)) return a.a_type;
            if (!ok) continue;
            if (!scratch_.room(n)) {
                advise_hooks().ouchstring("Message stack overflow");
                ok = false;
                continue;
            }
            ok = convert(a, scratch_.atoms()[n]);
            if (ok) ++n;
        }
        return ATOM_NONE;
    }

    void send(t_object *receiver, t_atom_long n) {
        t_atom *args = scratch_.atoms();
        t_atom_long count = n;
        t_symbol *selector = nullptr;
        switch (args[0].a_type) {
        case ATOM_SYM:
            selector = args[0].a_value.w_sym;
            ++args;
            --count;
            break;
        case ATOM_LONG: selector = n == 1 ? syms().int_ : syms().list; break;
        case ATOM_FLOAT: selector = n == 1 ? syms().float_ : syms().list; break;
        default: error("badly formed message"); return;
        }
        std::optional<short> shortcount = narrow_checked<short>(count);
        if (!shortcount) {
            error("%s: message too long", selector->s_name);
            return;
        }
        result_ = typedmess(receiver, selector, *shortcount, args);
    }
};

} // namespace

void *atoms_eval(const t_atom *atoms, t_atom_long count, t_atom_long argc, const t_atom *argv,
                 t_object *receiver) {
    if (!atoms || count <= 0) return nullptr;
    t_atom run[kStackAtoms + 1];
    Scratch scratch(run, std::min(count, kStackAtoms) + 1, count + 1);
    ListSource src{atoms, count};
    return Evaluator<ListSource>(src, argc, argv, scratch).run(receiver);
}

void *binbuf_evalraw(t_atom_long argc, const t_atom *argv, t_object *receiver, t_binbuf *b) {
    return binbuf_evalraw_scratch(argc, argv, receiver, b, kPackedScratch);
}

void *binbuf_evalraw_scratch(t_atom_long argc, const t_atom *argv, t_object *receiver, t_binbuf *b,
                             t_atom_long scratchsize) {
    if (!b || !b->b_storage || scratchsize <= 0) return nullptr;
    t_atom run[kStackAtoms];
    Scratch scratch(run, std::min(scratchsize, kStackAtoms), scratchsize);
    PackedSource src{b};
    return Evaluator<PackedSource>(src, argc, argv, scratch).run(receiver);
}
