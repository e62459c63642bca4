// transport_parameter.h: what the parameter double (tests/doubles/) counts.
#pragma once

#include "transport/parameter.h"
#include "vek_types.h"

// Calls made since the start of the process.
struct TransportRecord {
    t_atom_long classinits;
    t_atom_long autoinits;
};
TransportRecord transport_record();
