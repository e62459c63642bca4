// regions made on first use: a record's own region, made by the first caller that locks it.
#pragma once

#include "vek_critical.h"

// The region held in *slot, made there by the first caller when there is none yet; callers that
// race keep the first region stored. Null when none can be made (critical_enter then takes the
// global region).
t_critical critical_once(t_critical *slot);
