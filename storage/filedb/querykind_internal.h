// querykind_internal.h: the statement texts of the canned queries, for the tests that pin them.
#pragma once

#include <string>

// The statement of the kind of that name, or "" for a name that is not a kind.
std::string querykind_statement(const char *name);
// The query by role: the role name is its one bound value.
std::string querykind_rolestatement();
