// patcher_roundtrip.h: the patcher targets' property: a text loads as a patcher or leaves no
// trace, and a patcher saves, loads from its save and saves again the same, byte for byte.
#pragma once

#include <string>

#include "vek_path.h"

// Loads the text as the patcher file "fuzz.vekpat" of the folder (0: none), with two arguments.
// A failed load must leave "#P" bound as before; a patcher must write its dictionary, free
// cleanly and leave no binding to itself, and what it writes must load and write again the
// same. Stops the run when any of this fails.
void fuzz_patcher_roundtrip(const std::string &text, t_pathid folder);
