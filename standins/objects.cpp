// objects stand-ins: class initialisers do nothing; the loadbang of a patcher reaches its
// objects; the loadbang queue is never run.
#include <mutex>

#include "objects/loadbang.h"
#include "objects/objects_init.h"
#include "objects/picture.h"
#include "patcher/jpatcher_internal.h"
#include "runtime/host/object.h"

#include "vek_loading.h"
#include "vek_object.h"
#include "vek_symbol.h"

void picture_initclass() {}

// Inner patchers first. A patcher freed by the walk so far (an object it reached freed a box) is
// left out.
void loadbang_patcher(t_object *patcher) {
    if (!object_valid(patcher)) return;
    if (jpatcher_is(patcher))
        for (t_jpatcher *sub : jpatcher_subpatchers(reinterpret_cast<t_jpatcher *>(patcher)))
            loadbang_patcher(&sub->p_ob);
    if (object_valid(patcher) && zgetfn(patcher, gensym("loadbang")))
        object_method(patcher, gensym("loadbang"));
}

bool loadbang_dequeuerunning() {
    return false;
}

void sched_midiinit() {}
void loadbang_initclass() {}
void send_initclass() {}
void receive_initclass() {}
void value_initclass() {}
void print_initclass() {}
void through_initclass() {}

namespace {

std::mutex g_queuelock;
t_object *g_queuehead = nullptr;

} // namespace

t_object *loadbang_queuehead() {
    std::lock_guard<std::mutex> guard(g_queuelock);
    return g_queuehead;
}

void loadbang_setqueuehead(t_object *patcher) {
    std::lock_guard<std::mutex> guard(g_queuelock);
    g_queuehead = patcher;
}

// The queue is never run here: a freed head empties it, so nothing reaches a freed patcher.
void loadbang_removepatcher(t_object *patcher) {
    std::lock_guard<std::mutex> guard(g_queuelock);
    if (g_queuehead == patcher) g_queuehead = nullptr;
}
