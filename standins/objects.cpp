// objects stand-ins: error relaying records what it would relay; class initialisers do nothing.
#include "standins/objects.h"

#include <mutex>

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
