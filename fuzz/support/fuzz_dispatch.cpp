// fuzz_dispatch.cpp: every fuzz target in one program. Each target's source is compiled with its
// entry point renamed to fuzz_one_<target> and its set-up to fuzz_setup_<target>; the program
// runs the target its own name names (build/fuzz/fuzz/<target> is a link to it), or the one
// VEK_FUZZ_TARGET names when it runs under its own name. One program links once where a program
// per target linked the whole library each.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/support/fuzz_dispatch.h"

namespace {

struct FuzzTarget {
    const char *name;
    int (*one)(const uint8_t *, size_t);
    void (*setup)();
};

} // namespace

// The table the build writes: declarations of every target's entry point and weak set-up, then
// kFuzzTargets.
#include "fuzz_targets_table.inc"

namespace {

const FuzzTarget *chosen = nullptr;

const char *dispatch_basename(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

const FuzzTarget *dispatch_find(const char *name) {
    for (const FuzzTarget &t : kFuzzTargets)
        if (strcmp(t.name, name) == 0) return &t;
    return nullptr;
}

} // namespace

void fuzz_dispatch_choose(const char *argv0) {
    const char *name = dispatch_basename(argv0 ? argv0 : "");
    const char *named = getenv("VEK_FUZZ_TARGET");
    if (named && *named) name = named;
    chosen = dispatch_find(name);
    if (!chosen) {
        fprintf(stderr,
                "fuzz: no target \"%s\"; run the program as one of (or set "
                "VEK_FUZZ_TARGET to):\n",
                name);
        for (const FuzzTarget &t : kFuzzTargets)
            fprintf(stderr, "  %s\n", t.name);
        exit(2);
    }
    if (chosen->setup) chosen->setup();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return chosen->one(data, size);
}
