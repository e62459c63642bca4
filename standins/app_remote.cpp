// remote-object stand-ins: no server runs, so there is no URL, no request from a peer and no
// remote object. The tests link a double of every function here (tests/doubles/app_remote.cpp)
// that plays the peer, so a function added here is added there too.
#include "app/remoteobject.h"
#include "app/vekserver.h"

t_symbol *vekserver_getremoteurl() {
    return nullptr;
}

t_atom_long vekserver_peerislocaluser() {
    return 0;
}

void *remote_object_get_flags(t_symbol *, t_symbol *, t_atom_long, t_atom_long, t_atom_long) {
    return nullptr;
}

t_errcode remote_object_method_typed_flags(void *, t_symbol *, t_atom_long, t_atom *, t_atom *,
                                           t_atom_long, t_atom_long) {
    return VEK_ERR_GENERIC;
}
