// jpatcher_geometry.h: where boxes of a patcher lie relative to one another, as a view sees them;
// the declarations live with the other box geometry queries.
#pragma once

#include "vek_boxgeometry.h"
