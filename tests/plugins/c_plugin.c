/* c_plugin: a plug-in object file written in C against libvek's exported interface only: a
   counter class with "add" and "total". The plug-in test loads it with dlopen and calls main. */
#include "vek.h"

typedef struct counter {
    t_object ob;
    t_atom_long total;
} t_counter;

static t_class *counter_class;

/* Methods are stored as the generic method type; C converts between any two function types
   through void (*)(void) without a warning. */
#define COUNTER_METHOD(f) ((method)(void (*)(void))(f))

static void *counter_new(t_atom_long start) {
    t_counter *x = (t_counter *)object_alloc(counter_class);
    if (x) x->total = start;
    return x;
}

static void *counter_add(t_counter *x, t_atom_long n) {
    x->total += n;
    object_post(&x->ob, "total %ld", (long)x->total);
    return NULL;
}

static void *counter_total(t_counter *x) {
    return (void *)(t_ptr_int)x->total;
}

static t_class *counter_makeclass(void) {
    t_class *c = class_new("cplugin_counter", COUNTER_METHOD(counter_new), NULL,
                           (t_atom_long)sizeof(t_counter), NULL, ATOM_LONG_OPT, 0);
    if (!c) return NULL;
    class_addmethod(c, COUNTER_METHOD(counter_add), "add", ATOM_LONG, 0);
    class_addmethod(c, COUNTER_METHOD(counter_total), "total", ATOM_CCALL, 0);
    return class_register(gensym("nobox"), c) == VEK_ERR_NONE ? c : NULL;
}

#if VEK_INTERFACE_VERSION < VEK_INTERFACE_VERSION_OF(1, 0)
#error "cplugin_counter needs the plug-in interface 1.0 or later"
#endif

/* The entry point the loader calls with the module handle. A library of another major interface
   version gets nothing from it; otherwise the class is made on the first call only, and every
   call makes one counter, adds to it and frees it. */
VEK_EXPORT void main(void *module);
void main(void *module) {
    t_atom_long host = vek_interface_version();
    if (host >> 16 != VEK_INTERFACE_VERSION_MAJOR) {
        error("cplugin_counter: built for interface %d.x, loaded by %d.%d",
              VEK_INTERFACE_VERSION_MAJOR, (int)(host >> 16), (int)(host & 0xffff));
        return;
    }
    if (!counter_class) counter_class = counter_makeclass();
    if (!counter_class || !module) {
        error("cplugin_counter: not loaded");
        return;
    }
    void *x = object_new(gensym("nobox"), gensym("cplugin_counter"), (t_ptr_int)40);
    object_method(x, gensym("add"), (t_ptr_int)2);
    object_free(x);
}
