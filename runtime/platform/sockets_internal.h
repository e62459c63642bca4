// sockets_internal.h: declared in the host interface (runtime/host/platform_sockets.h), which the
// application's remote-object server and client use.
#pragma once

#include "runtime/host/platform_sockets.h"
