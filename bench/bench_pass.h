// bench pass: the "bench_pass" box class the benchmarks load (each object adds an int to its
// total and passes it on through its outlet) and the patcher files of object boxes of it.
#pragma once

#include <string>

#include "vek.h"

struct Pass {
    t_object ob;
    t_outlet *out;
    t_atom_long total;
};

// Registers "bench_pass" in "box", once.
void bench_pass_initclass();
// A new object of the class (the class registered first), or null; free it with object_free.
Pass *bench_pass_new();
// The int message: adds n to the total and sends it on. Returns x.
void *bench_pass_int(Pass *x, t_atom_long n);

// The entry of object box i ("obj-<i+1>") of the text, and of a cord from box from to box to.
std::string bench_pass_boxentry(int i, const std::string &text);
std::string bench_pass_cordentry(int from, int to);

// A patcher file of n object boxes, box i of the text text(i), and cords from each box to the
// next (with wrap, the last to the first too, so that there are as many cords as boxes).
template <typename Text> std::string bench_pass_boxesfile(int n, bool wrap, Text text) {
    std::string file = "{\"patcher\": {\"boxes\": [";
    for (int i = 0; i < n; ++i)
        file += (i ? ", " : "") + bench_pass_boxentry(i, text(i));
    file += "], \"lines\": [";
    int cords = wrap ? n : n - 1;
    for (int i = 0; i < cords; ++i)
        file += (i ? ", " : "") + bench_pass_cordentry(i, (i + 1) % n);
    return file + "]}}";
}

// The file of n "bench_pass" boxes and their cords (the class registered first).
std::string bench_pass_file(int n, bool wrap);
