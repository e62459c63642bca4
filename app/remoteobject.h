// remoteobject.h: what lower subsystems call of the remote-object client (the plug-in interface
// of vek_remote.h).
#pragma once

#include "vek_remote.h"
