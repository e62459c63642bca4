/* Test support library: what a plug-in inside a collective needs beside it. Loaded by its
   soname (libcollsup.so) only when something loaded it first with its symbols open to all. */
int collsup_value(void);
__attribute__((visibility("default"))) int collsup_value(void) {
    return 42;
}
