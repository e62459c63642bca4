// patcher view accessors: the exported getters and setters of a view's attributes, each a call
// of the attribute interface so that setters and notifications always run.
#include "patcher/jaccessors_internal.h"
#include "vek_patcherview.h"

JACCESS_GETCHAR(patcherview_get_visible, "visible")
JACCESS_SETCHAR(patcherview_set_visible, "visible")
JACCESS_GETCHAR(patcherview_get_locked, "locked")
JACCESS_GETCHAR(patcherview_get_presentation, "presentation")
JACCESS_GETDOUBLE(patcherview_get_zoomfactor, "zoomfactor")
JACCESS_SETDOUBLE(patcherview_set_zoomfactor, "zoomfactor")
JACCESS_GETOBJ(patcherview_get_nextview, "nextview")
JACCESS_GETOBJ(patcherview_get_topview, "topview")
