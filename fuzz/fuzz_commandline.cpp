// Command-line words (the input split at zero bytes): reading the options never fails, keeps
// only words it was given, and making names absolute changes no word that begins with "/".
#include <algorithm>
#include <string>
#include <vector>

#include "app/application_internal.h"
#include "fuzz/support/fuzz_support.h"

namespace {

std::vector<std::string> words_of(const uint8_t *data, size_t size) {
    std::vector<std::string> words(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            words.emplace_back();
        else
            words.back().push_back(static_cast<char>(data[i]));
    }
    return words;
}

bool given(const std::vector<std::string> &words, const std::string &word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> words = words_of(data, size);
    CommandLine line = app_readcommandline(words);
    for (const std::string &w : line.words)
        FUZZ_CHECK(given(words, w));
    FUZZ_CHECK(line.action != CommandAction::Refuse || given(words, line.refused));
    std::vector<std::string> absolute = app_absolutecommandline(line.words, "/start");
    FUZZ_CHECK(absolute.size() == line.words.size());
    for (size_t i = 0; i < absolute.size(); ++i)
        FUZZ_CHECK(line.words[i].rfind('/', 0) != 0 || absolute[i] == line.words[i]);
    return 0;
}
