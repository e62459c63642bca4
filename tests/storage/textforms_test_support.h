// textforms_test_support.h: runs python3 scripts for the compressed and signed text tests, which
// cross-check zlib streams, the 6-bit form and RSA arithmetic against python's own.
#pragma once

#include <string>

// True when python3 is on the search path.
bool textforms_haspython();
// Why a test that needs python3 fails without it.
constexpr const char *kNoPythonHint = "python3 is missing: scripts/install-deps.sh installs it";
// The standard output of the script, run by python3; empty when it cannot be run.
std::string textforms_runpython(const std::string &script);
// The bytes as lower-case hexadecimal digits, for passing data into scripts.
std::string textforms_hex(const std::string &bytes);
