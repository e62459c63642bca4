// message buffer benchmarks: binbuf_text parsing 1 MB of old-format patcher text into a buffer,
// beside a plain tokenizer that only splits the same text at white space, ";" and ",".
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "vek.h"

namespace {

constexpr size_t kTextBytes = 1024 * 1024;

// Old-format patcher text: boxes, messages with numbers and quoted symbols, connections.
const std::string &old_text() {
    static const std::string text = [] {
        std::string t = "vek v2;\r\n#N vpatcher 10 59 610 459;\r\n";
        for (int i = 0; t.size() < kTextBytes; ++i) {
            std::string n = std::to_string(i);
            t += "#P newex " + n + " 78 54 196617 metro " + n + ";\r\n";
            t += "#P message 10 " + n + " 31 196617 set \"a b\" 2.5 -" + n + ", bang;\r\n";
            t += "#P connect " + n + " 0 " + std::to_string(i + 1) + " 0;\r\n";
        }
        return t + "#P pop;\r\n";
    }();
    return text;
}

void BM_binbuf_text(benchmark::State &state) {
    const std::string &text = old_text();
    t_binbuf *b = binbuf_new();
    for (auto _ : state) {
        char *p = const_cast<char *>(text.data());
        benchmark::DoNotOptimize(binbuf_text(b, &p, text.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["atoms"] = static_cast<double>(b->b_count);
    object_free(b);
}
BENCHMARK(BM_binbuf_text)->Unit(benchmark::kMillisecond);

bool plain_separator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';' || c == ',';
}

// The peer: tokens as strings, separators as one-character tokens.
void BM_binbuf_text_plain_tokenizer(benchmark::State &state) {
    const std::string &text = old_text();
    std::vector<std::string> tokens;
    for (auto _ : state) {
        tokens.clear();
        size_t i = 0;
        while (i < text.size()) {
            char c = text[i];
            if (c == ';' || c == ',') {
                tokens.emplace_back(1, c);
                ++i;
            } else if (plain_separator(c)) {
                ++i;
            } else {
                size_t start = i;
                while (i < text.size() && !plain_separator(text[i]))
                    ++i;
                tokens.emplace_back(std::string_view(text).substr(start, i - start));
            }
        }
        benchmark::DoNotOptimize(tokens.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["atoms"] = static_cast<double>(tokens.size());
}
BENCHMARK(BM_binbuf_text_plain_tokenizer)->Unit(benchmark::kMillisecond);

} // namespace
