// calls with floating-point arguments: on x86-64 word and double arguments travel in separate
// register files, each in order, so one call of words and doubles serves every combination.
#include "app/messfloats.h"

#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_post.h"

namespace {

constexpr short kMaxAtoms = 3;

using t_objectcall = void *(*)(void *, t_ptr_int, t_ptr_int, t_ptr_int, double, double, double);
using t_creatorcall = void *(*)(t_ptr_int, t_ptr_int, t_ptr_int, double, double, double);

struct FloatArgs {
    t_ptr_int words[kMaxAtoms] = {};
    double reals[kMaxAtoms] = {};
};

// True for one to three long, float or symbol atoms with at least one float.
bool messfloats_split(short ac, const t_atom *av, FloatArgs *out) {
    if (ac < 1 || ac > kMaxAtoms || !av) return false;
    int nw = 0;
    int nr = 0;
    for (short i = 0; i < ac; ++i) {
        switch (atom_gettype(av + i)) {
        case ATOM_LONG: out->words[nw++] = atom_getlong(av + i); break;
        case ATOM_SYM: out->words[nw++] = reinterpret_cast<t_ptr_int>(atom_getsym(av + i)); break;
        case ATOM_FLOAT: out->reals[nr++] = atom_getfloat(av + i); break;
        default: return false;
        }
    }
    return nr > 0;
}

bool messfloats_prepare(t_symbol *s, short ac, t_atom *av, FloatArgs *args) {
    if (messfloats_split(ac, av, args)) return true;
    error("%s: %d: unknown argument combination", s ? s->s_name : "", mess_floatkey(ac, av));
    return false;
}

} // namespace

t_atom_long mess_floatkey(short ac, const t_atom *av) {
    t_atom_long key = 0;
    for (short i = 0; av && i < ac && i < 4; ++i)
        key += static_cast<t_atom_long>(atom_gettype(av + i)) << (4 * i);
    return key;
}

void *mess_callwithfloats(t_symbol *s, short ac, t_atom *av, method fn, void *x) {
    FloatArgs a;
    if (!fn || !messfloats_prepare(s, ac, av, &a)) return nullptr;
    return method_as<t_objectcall>(fn)(x, a.words[0], a.words[1], a.words[2], a.reals[0],
                                       a.reals[1], a.reals[2]);
}

void *mess_callwithfloats_result(t_symbol *s, short ac, t_atom *av, method fn) {
    FloatArgs a;
    if (!fn || !messfloats_prepare(s, ac, av, &a)) return nullptr;
    return method_as<t_creatorcall>(fn)(a.words[0], a.words[1], a.words[2], a.reals[0], a.reals[1],
                                        a.reals[2]);
}
