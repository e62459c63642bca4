// jpatcher.h: what lower subsystems call of the patcher: obtrusive errors at a box, an object's
// top-level patcher, the patcher's outlets-disabled flag, class updates and the views that show
// a patcher.
#pragma once

#include "vek_types.h"

// Queues an error that the patcher shows at the object's box.
void jpatcher_post_obtrusiveerror(t_object *patcher, t_object *x, const char *text, t_object *owner,
                                  void *parameter);
// The top-level patcher of an object: the patcher in its extras under "#P", or the object
// itself when its class is "jpatcher", then that patcher's top-level patcher; null when
// neither.
t_object *object_gettoppatcher(t_object *x);
// The outlets-disabled flag of a top-level patcher (a byte of the patcher record).
char jpatcher_getoutletsdisabled(t_object *patcher);
void jpatcher_setoutletsdisabled(t_object *patcher, char disabled);
// Tells every patcher that the class defined by the file of that name has changed.
void jpatcher_classupdate_all(t_symbol *filename);
// The patcher views that show the patcher, in the order they were made (the patcher's own list);
// null when none does.
struct linklist *jpatcher_getviews(t_object *patcher);
// The process-wide flag raised while a patcher is loaded into a box: the patcher then makes no
// view of its own when it is built or popped.
char jpatcher_getloadingintobox();
void jpatcher_setloadingintobox(char loading);
