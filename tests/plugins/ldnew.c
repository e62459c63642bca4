/* Test plug-in of the current interface: registers the box class "<file>_a", named after its
   own file ("ldnew_a" for ldnew.vke), so that each copy under another name has a class of its
   own. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "vek.h"

static t_class *ldnew_class;

static void *ldnew_new(void *unused, ...) {
    (void)unused;
    return object_alloc(ldnew_class);
}

/* The base name of this plug-in's file without its suffix, followed by "_a". */
static void ldnew_classname(char *name, size_t size) {
    Dl_info info;
    const char *base = "ldnew";
    size_t length = strlen(base);
    if (dladdr((void *)ldnew_new, &info) && info.dli_fname) {
        const char *slash = strrchr(info.dli_fname, '/');
        base = slash ? slash + 1 : info.dli_fname;
        const char *dot = strrchr(base, '.');
        length = dot ? (size_t)(dot - base) : strlen(base);
    }
    snprintf(name, size, "%.*s_a", (int)length, base);
}

VEK_EXPORT void main(void *module) {
    char name[256];
    (void)module;
    ldnew_classname(name, sizeof name);
    ldnew_class = class_new(name, ldnew_new, NULL, sizeof(t_object), NULL, 0);
    class_register(gensym("box"), ldnew_class);
}
