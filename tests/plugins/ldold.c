/* Test plug-in of the older interface: one class with "int" and "in3", named by the loader. */
#include "vek.h"
#include "vek_oldstyle.h"

typedef struct {
    t_object ob;
    t_atom_long last;
} t_ldold;

static t_oldclass ldold_class;

static void *ldold_new(t_atom_long n) {
    t_ldold *x = (t_ldold *)newobject(ldold_class);
    if (x) x->last = n;
    return x;
}

static void *ldold_int(t_ldold *x, t_atom_long n) {
    x->last = n;
    return NULL;
}

static void *ldold_in3(t_ldold *x, t_atom_long n) {
    x->last = 300 + n;
    return NULL;
}

VEK_EXPORT void main(void *module) {
    (void)module;
    setup(&ldold_class, (method)ldold_new, NULL, (short)sizeof(t_ldold), NULL, ATOM_LONG_OPT, 0);
    addint((method)ldold_int);
    addinx((method)ldold_in3, 3);
}
