// unique_name.h: names that no earlier run of a test in this process has used, for tests that
// register classes or intern symbols and must pass again when repeated in the same process.
#pragma once

#include <atomic>
#include <string>

// The base followed by "_" and a number counted once per process.
inline std::string unique_name(const std::string &base) {
    static std::atomic<int> count{0};
    return base + "_" + std::to_string(++count);
}
