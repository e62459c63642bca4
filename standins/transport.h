// transport.h: what the parameter system's stand-ins count for tests.
#pragma once

#include "transport/parameter.h"
#include "vek_types.h"

// Calls made since the start of the process.
struct TransportRecord {
    t_atom_long classinits;
    t_atom_long autoinits;
};
TransportRecord transport_record();
