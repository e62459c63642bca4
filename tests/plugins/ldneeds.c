/* Test plug-in that needs the support library libcollsup.so and carries no search path for it:
   it loads only when that library is already loaded. Registers the box class "<file>_n". */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "vek.h"

int collsup_value(void);

static t_class *ldneeds_class;

static void *ldneeds_new(void *unused, ...) {
    (void)unused;
    return object_alloc(ldneeds_class);
}

/* The base name of this plug-in's file without its suffix, followed by "_n". */
static void ldneeds_classname(char *name, size_t size) {
    Dl_info info;
    const char *base = "ldneeds";
    size_t length = strlen(base);
    if (dladdr((void *)ldneeds_new, &info) && info.dli_fname) {
        const char *slash = strrchr(info.dli_fname, '/');
        base = slash ? slash + 1 : info.dli_fname;
        const char *dot = strrchr(base, '.');
        length = dot ? (size_t)(dot - base) : strlen(base);
    }
    snprintf(name, size, "%.*s_n", (int)length, base);
}

VEK_EXPORT void main(void *module) {
    char name[256];
    (void)module;
    if (collsup_value() != 42) return;
    ldneeds_classname(name, sizeof name);
    ldneeds_class = class_new(name, ldneeds_new, NULL, sizeof(t_object), NULL, 0);
    class_register(gensym("box"), ldneeds_class);
}
