// objects stand-ins: error relaying records what it would relay; class initialisers do nothing;
// the loadbang queue and the opened-file notices are counted and recorded.
#include "standins/objects.h"

#include <mutex>

#include "objects/objects_init.h"
#include "patcher/jpatcher_internal.h"

#include "vek_loading.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

std::mutex record_lock;
ObjectsBroadcastRecord record{0, nullptr, {}};

} // namespace

void error_broadcast(t_object *x, const char *text) {
    std::lock_guard<std::mutex> guard(record_lock);
    record.count++;
    record.lastobject = x;
    record.lasttext = text ? text : "";
}

void picture_initclass() {}

ObjectsBroadcastRecord objects_broadcastrecord() {
    std::lock_guard<std::mutex> guard(record_lock);
    return record;
}

void objects_broadcastreset() {
    std::lock_guard<std::mutex> guard(record_lock);
    record = ObjectsBroadcastRecord{0, nullptr, {}};
}

namespace {

LoadbangRecord g_loadbangs{0, 0};

} // namespace

void loadbang_patcher(t_object *patcher) {
    if (jpatcher_is(patcher))
        for (t_jpatcher *sub : jpatcher_subpatchers(reinterpret_cast<t_jpatcher *>(patcher)))
            loadbang_patcher(&sub->p_ob);
    if (zgetfn(patcher, gensym("loadbang"))) object_method(patcher, gensym("loadbang"));
}

void loadbang_dequeue() {
    ++g_loadbangs.dequeues;
}

void loadbang_clearqueue() {
    ++g_loadbangs.clears;
}

bool loadbang_dequeuerunning() {
    return false;
}

LoadbangRecord objects_loadbangrecord() {
    return g_loadbangs;
}

namespace {

std::vector<std::string> g_notified;

} // namespace

void opened_notify(const char *name, short, t_atom_long) {
    g_notified.push_back(name ? name : "");
}

std::vector<std::string> objects_openednotified() {
    return g_notified;
}

void operators_initclass() {}
void key_initclass() {}
void keyup_initclass() {}
void sched_midiinit() {}
void menubar_initclass() {}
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
