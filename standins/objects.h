// objects.h: stand-ins for the built-in objects: error relaying and the "picture" class.
#pragma once

#include <string>
#include <vector>

#include "vek_types.h"

// Relays an error text of the object to the error subscribers; here it is only recorded.
void error_broadcast(t_object *x, const char *text);
// Class initialiser of "picture"; the class does not exist yet, so it does nothing.
void picture_initclass();

// What error_broadcast has received since the last reset.
struct ObjectsBroadcastRecord {
    t_atom_long count;
    t_object *lastobject;
    std::string lasttext;
};
ObjectsBroadcastRecord objects_broadcastrecord();
void objects_broadcastreset();

// The loadbang queue of the built-in loadbang objects: loadbang_patcher sends "loadbang" to
// every sub-patcher and then the patcher; the queue's dequeue and clearing are counted here.
void loadbang_patcher(t_object *patcher);
void loadbang_dequeue();
void loadbang_clearqueue();
bool loadbang_dequeuerunning();
struct LoadbangRecord {
    t_atom_long dequeues;
    t_atom_long clears;
};
LoadbangRecord objects_loadbangrecord();

// Offers a file that no loader took to the objects waiting for opened files; here recorded.
void opened_notify(const char *name, short path, t_atom_long type);
std::vector<std::string> objects_openednotified();
