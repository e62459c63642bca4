// interface version: what the running library answers plug-ins that ask for its interface
// version.
#include "vek_version.h"

t_atom_long vek_interface_version() {
    return VEK_INTERFACE_VERSION;
}
