// vek_main: the program's entry: the options that end it at once ("--help", "--version", an
// option not ours) are answered before anything starts; without a display it says so and ends;
// otherwise the toolkit application runs the start-up sequence, the main loop and the shutdown.
#include "app/vek_main.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/application_internal.h"
#include "ui/web/webchild.h"

namespace {

constexpr int kExitRefused = 2;

// The folder the command was started in, or empty when it is gone.
std::string start_folder() {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::current_path(ec);
    return ec ? std::string() : folder.string();
}

// The exit code of a command line that ends the program before it starts.
int answer(const CommandLine &line) {
    switch (line.action) {
    case CommandAction::Help: std::fputs(app_usage(), stdout); return EXIT_SUCCESS;
    case CommandAction::Version: std::printf("Vek %s\n", kAppVersion); return EXIT_SUCCESS;
    default:
        std::fprintf(stderr, "vek: unknown option %s\n%s", line.refused.c_str(), app_usage());
        return kExitRefused;
    }
}

} // namespace

int vek_main(int argc, char **argv) {
    // The web browser's child process is this program started again with the toolkit's option.
    if (webchild_isoption(argc, argv)) webchild_main(argc, argv);
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i)
        words.emplace_back(argv[i]);
    CommandLine line = app_readcommandline(words);
    if (line.action != CommandAction::Run) return answer(line);
    const char *display = std::getenv("DISPLAY");
    if (!display || !display[0]) {
        std::fputs("Vek: no display: set DISPLAY (or run it under xvfb-run -a)\n", stderr);
        return 1;
    }
    return app_runapplication(app_absolutecommandline(line.words, start_folder()));
}
