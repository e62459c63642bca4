// allocation_faults.h: a save run again and again with one allocation failing, the 1st, the 2nd,
// ... until the save needs fewer allocations than the one chosen. Every run that reports failure
// must leave the file byte for byte as it was; every run that reports success must have written
// what an undisturbed save writes; no run leaves a file beside it.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "runtime/core/sysmem_faults_internal.h"
#include "vek_types.h"

namespace allocation_faults {

// Allocations of one save at most: a save that still makes the chosen one fail after this many
// runs never ends.
constexpr t_atom_long kRunsMax = 200000;

inline std::string bytes_of(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void put_bytes(const std::string &file, const std::string &bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

inline size_t entries_beside(const std::string &file) {
    size_t n = 0;
    for (const auto &e :
         std::filesystem::directory_iterator(std::filesystem::path(file).parent_path())) {
        (void)e;
        ++n;
    }
    return n;
}

// The bytes a save writes, with what changes from one save to the next (a date) taken out.
using Settled = std::function<std::string(const std::string &)>;

inline std::string as_written(const std::string &bytes) {
    return bytes;
}

// The number of runs that reported failure; the file holds `old` again afterwards.
inline t_atom_long sweep(const std::string &file, const std::string &old,
                         const std::function<t_errcode()> &save,
                         const Settled &settled = as_written) {
    put_bytes(file, old);
    size_t entries = entries_beside(file);
    EXPECT_EQ(save(), 0);
    std::string saved = settled(bytes_of(file));
    EXPECT_NE(saved, old) << "the fixture's old file must differ from what a save writes";
    t_atom_long n = 1, failures = 0;
    for (; n < kRunsMax; ++n) {
        put_bytes(file, old);
        sysmem_fault_failnth(n);
        t_errcode err = save();
        bool fired = sysmem_fault_fired();
        sysmem_fault_failnth(0);
        if (!fired) {
            EXPECT_EQ(err, 0);
            break;
        }
        failures += err != 0 ? 1 : 0;
        std::string now = bytes_of(file);
        EXPECT_EQ(err != 0 ? now : settled(now), err != 0 ? old : saved)
            << "allocation " << n << " failed, the save returned " << err;
        EXPECT_EQ(entries_beside(file), entries) << "allocation " << n;
    }
    EXPECT_LT(n, kRunsMax);
    put_bytes(file, old);
    return failures;
}

} // namespace allocation_faults
