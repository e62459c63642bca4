// File types: sniffing any bytes and reading the suffix of any name stay within their buffers
// and agree with each other (a matched suffix is the name's own suffix, lower-cased).
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "vek_fileformat.h"
#include "vek_symbol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Sniffing: exactly the bytes, with no terminator.
    std::vector<unsigned char> bytes(data, data + size);
    t_fourcc type = 0;
    fileformat_sniffdata(bytes.data(), static_cast<t_atom_long>(bytes.size()), &type, nullptr, 0);

    // Suffixes: the bytes as a name.
    std::string name = fuzz_text(data, size);
    std::vector<char> suffix(name.size() + 1, 'x');
    fileformat_suffix(name.c_str(), suffix.data());
    std::string own = suffix.data();
    size_t dot = name.rfind('.');
    FUZZ_CHECK(own == (dot == std::string::npos ? std::string() : name.substr(dot)));

    std::vector<char> matched(name.size() + 1, 'x');
    if (fileformat_matchsuffix(name.c_str(), matched.data(), nullptr, 0)) {
        std::string m = matched.data();
        std::string lowered = name;
        for (char &c : lowered)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        FUZZ_CHECK(!m.empty() && lowered.find(m) != std::string::npos);
    }
    t_fourcc bysuffix = 0;
    fileformat_typefromsuffix(name.c_str(), &bysuffix);
    fileformat_istextsuffix(name.c_str());

    std::vector<char> stripped(name.c_str(), name.c_str() + name.size() + 1);
    fileformat_stripsuffix(stripped.data(), nullptr, 0);
    FUZZ_CHECK(name.compare(0, strlen(stripped.data()), stripped.data()) == 0);

    t_symbol *s = gensym(name.c_str());
    t_fourcc fourcc = 0;
    fileformat_typefromstring(&s, &fourcc);
    t_symbol *back = nullptr;
    fileformat_typetosym(fourcc, &back);
    FUZZ_CHECK(back);
    return 0;
}
