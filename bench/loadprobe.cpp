// load probe: starts the runtime headless as the benchmarks do, lists the installed fonts (the
// windowed start has them listed, on a thread of their own, before its first text is measured),
// opens the patcher file named by its argument as the program opens a file named on its command
// line (its loadbang included), then prints one line, its resident memory in bytes, and ends. With
// no argument it only starts. With VEK_PROBE_NOFONTLIST set in its environment it lists no fonts,
// and the first text measured lists them as part of the load.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "app/application_internal.h"
#include "app/startup_internal.h"
#include "bench/bench_pass.h"
#include "graphics/fontlist.h"

namespace {

// VmRSS: the second field of /proc/self/statm, in pages.
long long resident_bytes() {
    long long size = 0;
    long long resident = 0;
    std::ifstream("/proc/self/statm") >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

} // namespace

int main(int argc, char **argv) {
    if (main_startup(StartupMode::Headless) != 0) return 1;
    if (std::getenv("VEK_PROBE_NOFONTLIST") == nullptr) fontlist_wait();
    bench_pass_initclass();
    if (argc > 1 && app_opencommandline({argv[1]}) != 1) return 1;
    std::printf("%lld\n", resident_bytes());
    return 0;
}
