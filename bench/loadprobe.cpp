// load probe: starts the runtime headless as the benchmarks do, lists the installed fonts (the
// windowed start has them listed, on a thread of their own, before its first text is measured),
// opens the patcher file named by its argument as the program opens a file named on its command
// line (its loadbang included), then prints one line and ends: its resident memory in bytes, the
// peak of its resident memory during the load, its resident memory before the load and the
// processor time of the load itself (user and system, every thread, in seconds). With no
// argument it only starts. With VEK_PROBE_NOFONTLIST set in its environment it lists no fonts,
// and the first text measured lists them as part of the load. With VEK_PROBE_HEAPBLOCKS set every
// block of the load is a heap block of its own (as in the sanitizer builds), so that a heap
// profiler run over the probe counts the load's blocks by the code that made them.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/application_internal.h"
#include "app/startup_internal.h"
#include "bench/bench_pass.h"
#include "graphics/fontlist.h"
#include "runtime/core/sysmem_internal.h"

namespace {

// VmRSS: the second field of /proc/self/statm, in pages.
long long resident_bytes() {
    long long size = 0;
    long long resident = 0;
    std::ifstream("/proc/self/statm") >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// The peak of the resident memory since the last reset (VmHWM of /proc/self/status), in bytes.
long long peak_bytes() {
    constexpr long long kKilo = 1024;
    std::ifstream status("/proc/self/status");
    std::string word;
    long long kilobytes = 0;
    while (status >> word)
        if (word == "VmHWM:" && status >> kilobytes) return kilobytes * kKilo;
    return 0;
}

// The processor time of the process so far, user and system, every thread, in seconds.
double cpu_seconds() {
    constexpr double kSecondsPerMicro = 1e-6;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const timeval &u = usage.ru_utime;
    const timeval &k = usage.ru_stime;
    return static_cast<double>(u.tv_sec + k.tv_sec) +
           static_cast<double>(u.tv_usec + k.tv_usec) * kSecondsPerMicro;
}

// Makes the peak of the resident memory its present size, so that the next peak read is the load's.
void reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace

int main(int argc, char **argv) {
    if (main_startup(StartupMode::Headless) != 0) return 1;
    if (std::getenv("VEK_PROBE_NOFONTLIST") == nullptr) fontlist_wait();
    bench_pass_initclass();
    if (std::getenv("VEK_PROBE_HEAPBLOCKS") != nullptr) sysmem_pool_setcarving(false);
    long long before = resident_bytes();
    reset_peak();
    const double start = cpu_seconds();
    if (argc > 1 && app_opencommandline({argv[1]}) != 1) return 1;
    const double load = cpu_seconds() - start;
    std::printf("%lld %lld %lld %.6f\n", resident_bytes(), peak_bytes(), before, load);
    return 0;
}
