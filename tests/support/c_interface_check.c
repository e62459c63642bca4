/* The plug-in interface is C: this file only has to compile as C11 with every header. */
#include "vek.h"
#include "vek_preset.h"

int vek_c_interface_check(void);
int vek_c_interface_check(void) {
    t_atom a;
    atom_setlong(&a, 1);
    return (int)atom_getlong(&a) + (int)sizeof(t_object) + (int)sizeof(t_class);
}
