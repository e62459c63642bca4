// remote-object entry points: what the rest of the program calls of the server and the client,
// in a file of their own so that tests may replace exactly these (tests/doubles/app_remote.cpp
// and app_shell.cpp) and still reach the server and the client behind them.
#include "app/application_internal.h"
#include "app/remoteobject.h"
#include "app/vekobject_internal.h"
#include "app/vekserver.h"
#include "app/vekserver_internal.h"

t_symbol *vekserver_getremoteurl() {
    return vekserver_remoteurlfor(app_keptcommandline());
}

t_atom_long vekserver_peerislocaluser() {
    return vekserver_islocalrequest();
}

t_object *vekserver_start(t_symbol *selector, t_atom *first) {
    return vekserver_new(selector, first);
}

void vekserver_free(t_object *server) {
    vekserver_delete(server);
}

void *remote_object_get_flags(const char *address, t_symbol *name, t_atom_long flags,
                              t_atom_long contentlength, char *content) {
    return remoteclient_get(address, name, flags, contentlength, content);
}

t_errcode remote_object_method_typed_flags(void *remote, t_symbol *selector, t_atom_long argc,
                                           t_atom *argv, t_atom *rv, t_atom_long flags,
                                           t_atom_long contentlength, char *content) {
    return remoteclient_method_typed(remote, selector, argc, argv, rv, flags, contentlength,
                                     content);
}
