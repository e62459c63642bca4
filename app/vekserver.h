// vekserver.h: what lower subsystems ask of the remote-object server.
#pragma once

#include "vek_types.h"

// The URL symbol of the remote-object server the program talks to, or null.
t_symbol *vekserver_getremoteurl();
// 1 while the request being carried out arrived on the server's local UNIX socket from a peer
// of the program's own user (checked with SO_PEERCRED); 0 otherwise, also outside a request.
t_atom_long vekserver_peerislocaluser();
