// vek_main: the program's entry: without a display it says so and ends; otherwise the toolkit
// application runs the start-up sequence, the main loop and the shutdown.
#include "app/vek_main.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/application_internal.h"

int vek_main(int argc, char **argv) {
    const char *display = std::getenv("DISPLAY");
    if (!display || !display[0]) {
        std::fputs("Vek: no display: set DISPLAY (or run it under xvfb-run -a)\n", stderr);
        return 1;
    }
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i)
        words.emplace_back(argv[i]);
    return app_runapplication(words);
}
