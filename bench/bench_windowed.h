// bench windowed: whether the benchmark program started as a program that shows windows.
#pragma once

// True when VEK_BENCH_WINDOWED=1 is in the environment: the patchers get the real patcher view
// and its windows (a display is needed: scripts/with-xvfb.sh).
bool bench_windowed();
