/* argwriter: the program the process tests launch. Its first argument names a file, into which
   it writes every further argument, each ended by a line feed; the file appears whole (written
   beside it, then renamed). An argument "--linger=N" makes it wait N milliseconds first. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <threads.h>

static void linger(const char *arg) {
    long ms = strtol(arg + strlen("--linger="), NULL, 10);
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    thrd_sleep(&t, NULL);
}

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    for (int i = 2; i < argc; ++i)
        if (strncmp(argv[i], "--linger=", 9) == 0) linger(argv[i]);
    char partial[4096];
    snprintf(partial, sizeof partial, "%s.partial", argv[1]);
    FILE *f = fopen(partial, "wb");
    if (!f) return 1;
    for (int i = 2; i < argc; ++i)
        fprintf(f, "%s\n", argv[i]);
    if (fclose(f) != 0) return 1;
    return rename(partial, argv[1]) == 0 ? 0 : 1;
}
