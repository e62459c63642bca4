// fourvalues_internal.h: attributes of four doubles (colours, margins) kept outside a record's
// fields, read and set as an array of four kept in the record is: a read fills the caller's
// array (cut to its size) or a new one of four, a set takes the values given and zeros after them.
#pragma once

#include <algorithm>
#include <cstring>

#include "vek_atom.h"
#include "vek_sysmem.h"
#include "vek_types.h"

inline t_errcode fourvalues_get(const double (&values)[4], t_atom_long *ac, t_atom **av) {
    if (!ac || !av) return VEK_ERR_GENERIC;
    t_atom out[4];
    for (int i = 0; i < 4; ++i)
        atom_setfloat(out + i, values[i]);
    if (*ac <= 0 || !*av) {
        *av = static_cast<t_atom *>(sysmem_newptr(sizeof out));
        if (!*av) {
            *ac = 0;
            return VEK_ERR_OUT_OF_MEM;
        }
        *ac = 4;
    }
    *ac = std::min<t_atom_long>(*ac, 4);
    std::memcpy(*av, out, static_cast<size_t>(*ac) * sizeof(t_atom));
    return VEK_ERR_NONE;
}

inline void fourvalues_set(double (&values)[4], t_atom_long ac, const t_atom *av) {
    const t_atom_long n = av ? std::clamp<t_atom_long>(ac, 0, 4) : 0;
    for (t_atom_long i = 0; i < 4; ++i)
        values[i] = i < n ? atom_getfloat(av + i) : 0;
}
