// storage.h: what the stand-ins of the name table, the plug-in loader and the class
// prototypes record for tests. Nothing is ever found.
#pragma once

#include "storage/formats/prototype.h"
#include "storage/loader/loader.h"
#include "storage/loader/nametab.h"
#include "vek_types.h"

// Name-table lookups of class files made since the start of the process.
t_atom_long storage_nametabcount();
