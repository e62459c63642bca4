/* Test plug-in of the current interface: registers the box class "ldnew_a". */
#include "vek.h"

static t_class *ldnew_class;

static void *ldnew_new(void *unused, ...) {
    (void)unused;
    return object_alloc(ldnew_class);
}

VEK_EXPORT void main(void *module) {
    (void)module;
    ldnew_class = class_new("ldnew_a", ldnew_new, NULL, sizeof(t_object), NULL, 0);
    class_register(gensym("box"), ldnew_class);
}
