// tool windows' start-up: their classes and the console window object, made at start so that
// what is posted reaches the console (and standard error) before any window shows it.
#include "tools/tools_init.h"

#include "tools/clue.h"
#include "tools/console.h"
#include "tools/jvekwindow.h"
#include "tools/wiretap.h"

void tools_initclass() {
    jvekwindow_initclass();
    wiretap_initclass();
    jvekwindow_open();
    jclue_initclass();
}
