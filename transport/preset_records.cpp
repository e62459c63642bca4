// preset records: the calls by which objects describe their state to a preset box storing a slot.
// Each call adds one message to the buffer that the storing box hangs on the symbol "_preset"; the
// box turns the messages into the slot's records.
#include <cstdarg>
#include <vector>

#include "vek_atom.h"
#include "vek_binbuf.h"
#include "vek_class.h"
#include "vek_preset.h"
#include "vek_symbol.h"

namespace {

// The arguments read after the format: 100 bytes of 4-byte words, a float taking two.
constexpr int kArgumentWords = 25;

t_binbuf *collecting() {
    return reinterpret_cast<t_binbuf *>(gensym("_preset")->s_thing);
}

void add(t_binbuf *to, std::vector<t_atom> &atoms) {
    if (atoms.empty()) return;
    binbuf_insert(to, gensym(""), static_cast<t_atom_long>(atoms.size()), atoms.data());
}

void add_value(t_object *obj, const char *selector, t_atom_long value) {
    t_binbuf *to = collecting();
    if (!to) return;
    std::vector<t_atom> atoms(4);
    atom_setobj(&atoms[0], obj);
    atom_setsym(&atoms[1], obj ? object_classname(obj) : gensym(""));
    atom_setsym(&atoms[2], gensym(selector));
    atom_setlong(&atoms[3], value);
    add(to, atoms);
}

} // namespace

void preset_store(const char *fmt, ...) {
    t_binbuf *to = collecting();
    if (!to || !fmt) return;
    std::vector<t_atom> atoms;
    int words = 0;
    va_list args;
    va_start(args, fmt);
    for (const char *p = fmt; *p; ++p) {
        const int need = *p == 'f' ? 2 : 1;
        if ((*p == 'l' || *p == 'f' || *p == 's' || *p == 'o') && words + need > kArgumentWords)
            break;
        t_atom a;
        switch (*p) {
        case 'l': atom_setlong(&a, va_arg(args, t_atom_long)); break;
        case 'f': atom_setfloat(&a, va_arg(args, double)); break;
        case 's': atom_setsym(&a, va_arg(args, t_symbol *)); break;
        case 'o': atom_setobj(&a, va_arg(args, t_object *)); break;
        default: continue;
        }
        words += need;
        atoms.push_back(a);
    }
    va_end(args);
    add(to, atoms);
}

void preset_set(t_object *obj, t_atom_long value) {
    add_value(obj, "set", value);
}

void preset_int(t_object *obj, t_atom_long value) {
    add_value(obj, "int", value);
}
