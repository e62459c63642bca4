// startup_internal.h: the start-up sequence, a fixed list of named steps run once in order.
#pragma once

enum class StartupMode {
    Program,  // every step
    Headless, // the steps that start timers are logged but not run (tests drive the scheduler
              // themselves); the preferences live in a private temporary folder; patchers get
              // views without a display
    Windowed, // as Headless, but patchers are shown in views with the toolkit's interface
};

// Runs the steps in order, logging each as "startup call: %s" to the debugger output (a step
// whose condition does not hold is neither run nor logged); a failing step reports on its own
// and the sequence goes on. 0.
int main_startup(StartupMode mode);

// Runs the shutdown steps in their order: the application's "killjargon", the per-user files
// (preferences first), the scheduler timer, temporary copies, the quit tasks (the background
// workers end by theirs), the plug-in modules, the collectives' temporary folder, the file-type
// registry and the signal-processing library.
void main_shutdown();
