// colour attributes: four-value attributes of objects read as colours.
#include "graphics/jcolor.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_sysmem.h"

t_errcode object_attr_getcolor(t_object *b, t_symbol *attrname, t_jrgba *prgba) {
    if (!prgba) return VEK_ERR_GENERIC;
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    const t_errcode err = object_attr_getvalueof(b, attrname, &argc, &argv);
    if (err) return err;
    t_errcode result = VEK_ERR_GENERIC;
    if (argc == 4) {
        jrgba_set(prgba, atom_getfloat(argv), atom_getfloat(argv + 1), atom_getfloat(argv + 2),
                  atom_getfloat(argv + 3));
        result = VEK_ERR_NONE;
    }
    sysmem_freeptr(argv);
    return result;
}
