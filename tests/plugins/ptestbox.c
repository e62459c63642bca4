/* Test plug-in of a box class: "ptestbox", a box of the box base with a colour, made from the
   patcher and its box dictionary. */
#include "vek.h"

typedef struct ptestbox {
    t_jbox b;
} t_ptestbox;

static t_class *ptestbox_class;

static void *ptestbox_new(t_symbol *s, long argc, t_atom *argv) {
    (void)s;
    t_ptestbox *x = (t_ptestbox *)object_alloc(ptestbox_class);
    if (!x) return NULL;
    jbox_new(&x->b, 0, (t_atom_long)argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    jbox_ready(&x->b);
    return x;
}

static void ptestbox_free(t_ptestbox *x) {
    jbox_free(&x->b);
}

VEK_EXPORT void main(void *module) {
    (void)module;
    ptestbox_class = class_new("ptestbox", (method)ptestbox_new, (method)ptestbox_free,
                               sizeof(t_ptestbox), NULL, ATOM_LISTARGS, 0);
    jbox_initclass(ptestbox_class, JBOX_CLASS_COLOR);
    class_register(gensym("box"), ptestbox_class);
}
