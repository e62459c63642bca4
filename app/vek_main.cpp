// vek_main: starts the runtime and shuts it down. The application core (windows, the main loop)
// is not built yet, so the program starts, reports that it is ready and ends.
#include "app/vek_main.h"

#include "app/startup_internal.h"
#include "vek_post.h"

int vek_main(int argc, char **argv) {
    (void)argc;
    (void)argv;
    if (main_startup(StartupMode::Program) != 0) return 1;
    post("Vek: object runtime started");
    main_shutdown();
    return 0;
}
