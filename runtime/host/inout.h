// inlets and outlets, for the host: telling them apart from other objects.
#pragma once

#include "vek_inout.h"

// True when x is a live object of that class.
bool inlet_isinlet(const t_object *x);
bool outlet_isoutlet(const t_object *x);
