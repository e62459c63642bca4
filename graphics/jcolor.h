// jcolor.h: colour attributes of objects.
#pragma once

#include "vek_jgraphics.h"

// Reads the object's four-value attribute into the colour; 0, -1 when the record is null or the
// attribute does not hold four values, else the getter's error.
t_errcode object_attr_getcolor(t_object *b, t_symbol *attrname, t_jrgba *prgba);
