// patcher stand-ins that tests record: no patcher window shows obtrusive errors, and no box
// class is updated after a collective merge. The tests link a recording double of every function
// here (tests/doubles/patcher_notices.cpp), so a function added here is added there too.
#include "patcher/jpatcher.h"

void jpatcher_post_obtrusiveerror(t_object *, t_object *, const char *, t_object *, void *) {}

t_errcode jpatcher_get_obtrusiveerror(t_object *, t_object **, const char **, t_object **,
                                      void **) {
    return VEK_ERR_GENERIC;
}

void jpatcher_dismiss_obtrusiveerror(t_object *) {}

void jpatcher_classupdate_all(t_symbol *) {}
