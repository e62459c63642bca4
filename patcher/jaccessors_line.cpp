// patch cord accessors: the exported getters and setters of a cord's attributes, each a call of
// the attribute interface so that setters and notifications always run.
#include "patcher/jaccessors_internal.h"

t_errcode jpatchline_get_startpoint(t_object *l, double *x, double *y) {
    return jaccess_getpair(l, JSYM("startpoint"), x, y);
}

t_errcode jpatchline_get_endpoint(t_object *l, double *x, double *y) {
    return jaccess_getpair(l, JSYM("endpoint"), x, y);
}

JACCESS_GETLONG(jpatchline_get_nummidpoints, "nummidpoints")
JACCESS_GETLONG(jpatchline_get_outletnum, "outletnum")
JACCESS_GETLONG(jpatchline_get_inletnum, "inletnum")
JACCESS_GETOBJ(jpatchline_get_box1, "box1")
JACCESS_GETOBJ(jpatchline_get_box2, "box2")
JACCESS_GETOBJ(jpatchline_get_nextline, "nextline")
JACCESS_GETCHAR(jpatchline_get_pending, "pending")
JACCESS_GETCHAR(jpatchline_get_straightstart, "straightstart")
JACCESS_SETCHAR(jpatchline_set_straightstart, "straightstart")
JACCESS_GETCHAR(jpatchline_get_straightend, "straightend")
JACCESS_SETCHAR(jpatchline_set_straightend, "straightend")
JACCESS_GETDOUBLE(jpatchline_get_straightthresh, "straightthresh")
JACCESS_SETDOUBLE(jpatchline_set_straightthresh, "straightthresh")
