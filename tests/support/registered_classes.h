// registered classes: the names of the built-in classes a start-up registers, as a user places
// them, for the tests that hold the program's data files against the class registry.
#pragma once

#include <set>
#include <string>

#include "vek_types.h"

// Registered names that are no class a user places (the object creator's own words).
const std::set<std::string> &registered_internalnames();

// The classes of the "box" namespace and the names of the object creator's table, internal
// names included.
std::set<std::string> registered_classnames();

// The same without the internal names and the stand-ins for plug-in box classes.
std::set<std::string> registered_builtinnames();

// The class a registered name makes: found in the "box" namespace, or else the class of an object
// the creator makes of it once, with no arguments or, for the names that need one, with a number
// or a word. Null for names that make no object.
t_class *registered_class(const std::string &name);
