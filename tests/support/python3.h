// python3.h: the python3 the tests start to check our output against an independent reader.
#pragma once

#include <unistd.h>

#include <string>

// The system's interpreter when there is one, else the first "python3" on the search path. A
// version manager's shim in front of it on the search path starts a shell and costs seconds per
// start on a loaded machine, and a few tests start python once per case.
inline std::string test_python3() {
    static const std::string path =
        access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    return path;
}
