// patcher test support: patchers made through the object system and test box classes.
#pragma once

#include <string>

#include "vek.h"
#include "vek_jbox.h"
#include "vek_jpatcher.h"

// A new empty patcher (no arguments); free it with object_free.
inline t_jpatcher *new_patcher() {
    return static_cast<t_jpatcher *>(
        object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
}
