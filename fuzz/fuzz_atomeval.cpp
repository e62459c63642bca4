// Atom text and evaluation: atoms of any types and values (numbers out of every range, dollar
// arguments out of range, unknown receivers) become text and are evaluated as messages to a
// receiver with typed and list methods, without undefined behaviour.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "runtime/core/class_internal.h"
#include "runtime/core/narrow_internal.h"
#include "runtime/text/eval_internal.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

long received = 0;

void *on_long(t_object *x, t_atom_long) {
    received++;
    return x;
}

void *on_float(t_object *x, double) {
    received++;
    return x;
}

void *on_mixed(t_object *x, t_atom_long, double, t_symbol *, t_atom_long, double, t_atom_long) {
    received++;
    return x;
}

void *on_opt(t_object *x, t_atom_long, double, t_symbol *) {
    received++;
    return x;
}

void *on_list(t_object *x, t_symbol *, t_atom_long, t_atom *) {
    received++;
    return x;
}

t_object *receiver = nullptr;

const char *const kSymbols[] = {"int",  "float", "list",   "mixed", "opt", "fuzzr",
                                "tail", "bang",  "nosuch", "",      "1",   "-2.5e9"};
const char *const kDollarNames[] = {"1",  "2x", "10", "0", "9abc", "3",
                                    "$1", "-1", "1-", "",  "#1",   "12345678901"};

class Reader {
  public:
    Reader(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
    bool more() const { return p_ < end_; }
    uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    uint32_t word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; i++)
            v |= static_cast<uint32_t>(byte()) << (8 * i);
        return v;
    }
    std::string text() {
        size_t n = byte() % 24;
        std::string s;
        while (n-- && more())
            s += static_cast<char>(byte() | 1); // never a zero byte
        return s;
    }

  private:
    const uint8_t *p_, *end_;
};

t_atom next_atom(Reader &in) {
    t_atom a;
    switch (in.byte() % 9) {
    case 0: atom_setlong(&a, static_cast<t_atom_long>(in.word())); break;
    case 1: {
        uint32_t bits = in.word();
        float f;
        memcpy(&f, &bits, sizeof f);
        atom_setfloat(&a, f);
        break;
    }
    case 2: atom_setsym(&a, gensym(kSymbols[in.byte() % std::size(kSymbols)])); break;
    case 3:
        a.a_type = ATOM_SEMI;
        a.a_value.w_long = 0;
        break;
    case 4:
        a.a_type = ATOM_COMMA;
        a.a_value.w_long = 0;
        break;
    case 5:
        a.a_type = ATOM_DOLLAR;
        a.a_value.w_long = static_cast<int8_t>(in.byte());
        break;
    case 6:
        a.a_type = ATOM_DOLLSYM;
        a.a_value.w_sym = gensym(kDollarNames[in.byte() % std::size(kDollarNames)]);
        break;
    case 7: atom_setsym(&a, gensym(in.text().c_str())); break;
    default: atom_setfloat(&a, static_cast<float>(static_cast<int8_t>(in.byte())) * 3.0e7f); break;
    }
    return a;
}

} // namespace

void fuzz_target_setup() {
    t_class *c = class_new("fuzz_receiver", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(c, as_method(on_long), "int", ATOM_LONG, 0);
    class_addmethod(c, as_method(on_float), "float", ATOM_FLOAT, 0);
    class_addmethod(c, as_method(on_mixed), "mixed", ATOM_LONG, ATOM_FLOAT, ATOM_SYM, ATOM_LONG,
                    ATOM_FLOAT, ATOM_LONG, 0);
    class_addmethod(c, as_method(on_opt), "opt", ATOM_LONG_OPT, ATOM_FLOAT_OPT, ATOM_SYM_OPT, 0);
    class_addmethod(c, as_method(on_list), "list", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(on_list), "anything", ATOM_LISTARGS, 0);
    class_register(gensym("nobox"), c);
    receiver = static_cast<t_object *>(object_alloc(c));
    gensym("fuzzr")->s_thing = receiver;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FUZZ_CHECK(receiver);
    Reader in(data, size);
    std::vector<t_atom> atoms;
    while (in.more() && atoms.size() < 300)
        atoms.push_back(next_atom(in));
    if (atoms.empty()) return 0;
    std::vector<t_atom> args = {atoms.front()}; // $0 and two arguments from the first atoms
    for (size_t i = 0; i < 2 && i < atoms.size(); i++)
        args.push_back(atoms[i]);

    size_t room = 1;
    for (const t_atom &a : atoms) {
        FUZZ_CHECK(atom_string(&a) != nullptr);
        room += 64 + (a.a_type == ATOM_SYM || a.a_type == ATOM_DOLLSYM
                          ? strlen(a.a_value.w_sym->s_name) * 2
                          : 0);
    }
    std::vector<char> text(room);
    atoms_totext(text.data(), narrow_clamped<short>(atoms.size()), atoms.data());
    FUZZ_CHECK(memchr(text.data(), 0, text.size()));
    for (const t_atom &a : atoms)
        atom_getlong(&a), atom_getfloat(&a);

    atoms_eval(atoms.data(), static_cast<t_atom_long>(atoms.size()),
               static_cast<t_atom_long>(args.size() - 1), args.data(), receiver);
    return 0;
}
