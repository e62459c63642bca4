// Program entry point: starts the runtime and hands over to the application.
#include "app/vek_main.h"

int main(int argc, char **argv) {
    return vek_main(argc, argv);
}
