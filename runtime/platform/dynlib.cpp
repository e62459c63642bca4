// dynamic libraries over dlopen: RTLD_NOW, so that a plug-in with a missing symbol fails here
// and not at its first call.
#include "runtime/platform/dynlib_internal.h"

#include <dlfcn.h>

namespace {

void *open_with(const char *fullname, int flags, std::string *reason) {
    void *library = dlopen(fullname, RTLD_NOW | flags);
    if (!library && reason) {
        const char *text = dlerror();
        *reason = text ? text : "";
    }
    return library;
}

} // namespace

void *dynlib_open(const char *fullname, std::string *reason) {
    return open_with(fullname, RTLD_LOCAL, reason);
}

void *dynlib_openglobal(const char *fullname, std::string *reason) {
    return open_with(fullname, RTLD_GLOBAL, reason);
}

void *dynlib_self() {
    static void *self = dlopen(nullptr, RTLD_NOW);
    return self;
}

void *dynlib_symbol(void *library, const char *name) {
    return library ? dlsym(library, name) : nullptr;
}

void dynlib_close(void *library) {
    if (library) dlclose(library);
}
