/* vek_version.h: the version of the plug-in interface, which a plug-in can test at compile time
   against the headers it is built with and at run time against the library that loaded it.
   A new minor version only adds to the interface; a new major version changes or removes.
   Threads: any thread. */
#ifndef VEK_VERSION_H
#define VEK_VERSION_H

#include "vek_types.h"

#define VEK_INTERFACE_VERSION_MAJOR 1
#define VEK_INTERFACE_VERSION_MINOR 0
/* One number that orders versions: the major in the upper 16 bits, the minor in the lower. */
#define VEK_INTERFACE_VERSION_OF(major, minor) (((major) << 16) | (minor))
#define VEK_INTERFACE_VERSION                                                                      \
    VEK_INTERFACE_VERSION_OF(VEK_INTERFACE_VERSION_MAJOR, VEK_INTERFACE_VERSION_MINOR)

VEK_BEGIN_C

/* The interface version of the library running the plug-in, in the form of
   VEK_INTERFACE_VERSION. */
VEK_EXPORT t_atom_long vek_interface_version(void);

VEK_END_C

#endif
