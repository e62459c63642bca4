// app_threads stand-in: the application's overdrive setting.
#include "app/vekapp.h"

char *app_overdrive() {
    static char overdrive = 0;
    return &overdrive;
}
