// startup_internal.h: the start-up sequence, a fixed list of named steps run once in order.
#pragma once

enum class StartupMode {
    Program,  // every step
    Headless, // without the steps that start timers (tests drive the scheduler themselves)
};

// Runs the steps that exist, logging each as "startup call: %s" to the debugger output;
// 0, or -1 when a step fails (the later steps are not run).
int main_startup(StartupMode mode);

// Runs the shutdown steps that exist, in their order: stops the scheduler timer, runs the quit
// tasks (the background workers end by theirs), unloads the plug-in modules, deletes temporary
// copies and frees the file-type registry.
void main_shutdown();
