// patcher stand-ins that tests record: no patcher window shows obtrusive errors, and no box
// class is updated after a collective merge. The tests link a recording double of every function
// here (tests/doubles/patcher_notices.cpp), so a function added here is added there too.
#include "patcher/jpatcher.h"

void jpatcher_post_obtrusiveerror(t_object *, t_object *, const char *, t_object *, void *) {}

void jpatcher_get_obtrusiveerror(t_object *, t_object **x, const char **text, t_object **owner,
                                 void **parameter) {
    if (x) *x = nullptr;
    if (text) *text = nullptr;
    if (owner) *owner = nullptr;
    if (parameter) *parameter = nullptr;
}

void jpatcher_dismiss_obtrusiveerror(t_object *) {}

void jpatcher_classupdate_all(t_symbol *) {}
