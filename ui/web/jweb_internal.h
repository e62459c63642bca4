// jweb_internal.h: what the web box's files share: the parts of its class set-up each file
// adds, and the box's live components.
#pragma once

#include <vector>

#include "ui/web/jweb.h"
#include "vek_class.h"

// The requests passed on to the components.
void jweb_addmethods_requests(t_class *c);
// The messages of the views and the drop messages; the attributes.
void jweb_addmethods_views(t_class *c);
void jweb_addattributes(t_class *c);
// "gethistory" and "writehistory".
void jweb_addmethods_history(t_class *c);

// The components whose views still exist, in the order the views were made.
std::vector<MyWebComponent *> jweb_live(t_jweb *x);
