// failed plug-in files: the full path names of files that failed to load, kept until the next
// low-priority queue pass so that such a file is not tried again in the meantime.
#include "app/loaderfailed.h"

#include <set>

#include "runtime/host/nativecall.h"
#include "vek_path.h"
#include "vek_qelem.h"
#include "vek_symbol.h"

namespace {

std::set<t_symbol *> &failed() {
    static auto *table = new std::set<t_symbol *>;
    return *table;
}

t_symbol *fullname(short path, const char *name) {
    char full[MAX_PATH_CHARS];
    return name && path_topathname(path, name, full) == 0 ? gensym(full) : nullptr;
}

void *clear_later(void *) {
    loader_clearfailed();
    return nullptr;
}

} // namespace

void loader_markfailed(short path, const char *name) {
    t_symbol *full = fullname(path, name);
    if (!full) return;
    failed().insert(full);
    defer_low(nullptr, as_method(clear_later), nullptr, 0, nullptr);
}

t_atom_long loader_hasfailed(const char *name, short path) {
    t_symbol *full = fullname(path, name);
    return full && failed().count(full) ? 1 : 0;
}

void loader_clearfailed() {
    failed().clear();
}
