// prototype_internal.h: the object prototypes' index, made again on request.
#pragma once

#include "vek_prototype.h"

// Indexes the "object-prototypes" folder of the search path afresh (dropping the previous
// index) and takes the folder out of the search path; without the folder nothing is indexed.
void prototype_reindex();
