// application core stand-ins: the tools' "singleinspector" class.
#include "standins/app.h"

#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/vekapp.h"
#include "standins/app_shell.h"
#include "app/vekobject_internal.h"
#include "app/app_init.h"
#include "runtime/host/atom.h"
#include "runtime/host/nativecall.h"
#include "tools/tools_init.h"
#include "storage/collectives/xpcoll.h"
#include "storage/loader/nametab_internal.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_attr.h"

namespace {

std::mutex g_madelock;
t_class *g_inspector = nullptr;

// An inspector is a window that owns itself: here the ones made stay for the whole process.
void *singleinspector_new(t_object *) {
    singleinspector_made();
    void *x = object_alloc(g_inspector);
    static auto *made = new std::vector<void *>;
    std::lock_guard<std::mutex> guard(g_madelock);
    made->push_back(x);
    return x;
}

} // namespace

void singleinspector_initclass() {
    if (g_inspector) return; // once: start-up may run again in one process
    t_class *i = class_new("singleinspector", as_method(singleinspector_new), nullptr,
                           sizeof(t_object), nullptr, ATOM_CCALL, 0);
    class_register(gensym("nobox"), i);
    g_inspector = i;
}
