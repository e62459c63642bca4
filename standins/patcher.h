// patcher.h: stand-ins for the patcher document model: obtrusive errors at a box.
#pragma once

#include <string>

#include "vek_types.h"

// Queues an error that the patcher shows at the object's box; here it is only recorded.
void jpatcher_post_obtrusiveerror(t_object *patcher, t_object *x, const char *text, t_object *owner,
                                  void *parameter);

// What jpatcher_post_obtrusiveerror has received since the last reset.
struct PatcherObtrusiveRecord {
    t_atom_long count;
    t_object *lastpatcher;
    t_object *lastobject;
    std::string lasttext;
};
PatcherObtrusiveRecord patcher_obtrusiverecord();
void patcher_obtrusivereset();

// The object an object box ("newobj") holds, or null; here what a test set for the box.
t_object *jbox_get_object(t_object *box);
void patcher_setboxobject(t_object *box, t_object *held);
