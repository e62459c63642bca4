// pcontrol.h: what the patcher control object asks of the patcher, which sits above the objects.
#pragma once

// Filled by the patcher's class set-up; until then "help" opens nothing.
struct PcontrolHooks {
    // Opens the help patcher of the class of that name.
    void (*openhelp)(const char *classname);
};
PcontrolHooks &pcontrol_hooks();
