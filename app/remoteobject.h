// remoteobject.h: what lower subsystems call of the remote-object client.
#pragma once

#include "vek_types.h"

// The handle of the object with that id at the server's URL, or null.
void *remote_object_get_flags(t_symbol *url, t_symbol *objid, t_atom_long, t_atom_long,
                              t_atom_long);
// Sends a typed message to the remote object, waiting for the result only when rv is given; an
// error code, -1 without a handle.
t_errcode remote_object_method_typed_flags(void *remote, t_symbol *selector, t_atom_long argc,
                                           t_atom *argv, t_atom *rv, t_atom_long, t_atom_long);
