// defaults.h: object defaults, the saved "defaultname" attribute values of classes.
#pragma once

#include "vek_types.h"

// Registers the class's "defaultname" attributes with the object defaults.
void defaults_registerclassattr(t_class *c);
