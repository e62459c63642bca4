/* Test plug-in with object properties; loading it sets an environment variable, so a test can
   tell that reading its properties never loaded it. */
#include <stdlib.h>

#include "vek_loading.h"

VEK_OBJECT_PROPERTIES("{\"kvofactoryexternal\": \"yes\", \"count\": 3, \"kind\": \"test\"}");

__attribute__((constructor)) static void ldprops_loaded(void) {
    setenv("VEK_LDPROPS_LOADED", "1", 1);
}

VEK_EXPORT void main(void *module) {
    (void)module;
}
