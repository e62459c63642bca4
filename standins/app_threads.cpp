// app_threads stand-in: the application's overdrive setting.
#include "standins/app_threads.h"

char *app_overdrive() {
    static char overdrive = 0;
    return &overdrive;
}
