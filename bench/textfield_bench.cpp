// text field benchmarks: a box's text measured again at the same width, as the box's size rules
// do on every rectangle change, answered from the field's cache (/1), beside the same measure
// with the cache dropped before each (/0). Two boxes of different texts take turns, so that a
// measure afresh shapes its text anew, as it does when the text has changed.
#include <benchmark/benchmark.h>

#include "tests/patcher/patcher_test_support.h"
#include "vek.h"

namespace {

void BM_TextfieldMeasure(benchmark::State &state) {
    const bool cached = state.range(0) != 0;
    t_jpatcher *x = new_patcher();
    t_object *fields[] = {
        new_box(x, R"({"vekclass": "ptest_text", "patching_rect": [0, 0, 120, 20],
                       "text": "metro 500 @active 1 @quantize 4n @interval 250"})")
            ->b_textfield,
        new_box(x, R"({"vekclass": "ptest_text", "patching_rect": [0, 40, 120, 20],
                       "text": "line 0. @grain 20 @maxpoints 1024 @repeat 0"})")
            ->b_textfield,
    };
    // The selectors are made once, as the box's size rules hold theirs.
    t_symbol *const getptr = gensym("getptr");
    t_symbol *const getlayoutinfo = gensym("getlayoutinfo");
    size_t next = 0;
    for (auto _ : state) {
        t_object *tf = fields[next++ & 1];
        if (!cached) object_method(tf, getptr);
        double width = 120, height = 20;
        t_atom_long lines = 0;
        object_method(tf, getlayoutinfo, reinterpret_cast<void *>(t_ptr_int{1}), &width, &height,
                      &lines, nullptr, nullptr);
        benchmark::DoNotOptimize(lines);
    }
    object_free(x);
}
BENCHMARK(BM_TextfieldMeasure)->Arg(0)->Arg(1);

} // namespace
