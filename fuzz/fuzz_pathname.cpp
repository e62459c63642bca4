// Path names: conforming is stable (a conformed name conforms to itself in every style and
// type), and a name converted to any kind converts back to the same absolute name.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "vek_path.h"

namespace {

constexpr t_atom_long kStyles[] = {PATH_STYLE_DEFAULT, PATH_STYLE_NATIVE, PATH_STYLE_COLON,
                                   PATH_STYLE_SLASH, PATH_STYLE_BACKSLASH};
constexpr t_atom_long kKinds[] = {PATH_TYPE_RELATIVE, PATH_TYPE_BOOT, PATH_TYPE_SUPPORT,
                                  PATH_TYPE_DESKTOP,  PATH_TYPE_HOME, PATH_TYPE_TEMP};

bool conform(const std::string &name, t_atom_long style, t_atom_long type, std::string *out) {
    char buffer[MAX_PATH_CHARS + 8];
    memset(buffer, 0x55, sizeof buffer);
    short r = path_nameconform(name.c_str(), buffer, style, type);
    FUZZ_CHECK(memchr(buffer, 0, MAX_PATH_CHARS)); // the result stays within its buffer
    if (r != 0) return false;
    *out = buffer;
    return true;
}

// The same name, a folder's closing separator aside (a folder converted to the special form of
// itself comes back without it).
bool same_name(std::string a, std::string b) {
    auto trim = [](std::string &s) {
        if (s.size() > 1 && (s.back() == '/' || s.back() == ':' || s.back() == '\\')) s.pop_back();
    };
    trim(a);
    trim(b);
    return a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    t_atom_long style = kStyles[data[0] % std::size(kStyles)];
    t_atom_long type = (data[0] / std::size(kStyles)) % 9;
    std::string name = fuzz_text(data + 1, size - 1);

    std::string once, twice;
    if (conform(name, style, type, &once)) {
        bool again = conform(once, style, type, &twice);
        if (getenv("FUZZ_VERBOSE"))
            printf("style %d type %d: '%s' -> '%s' -> '%s'\n", static_cast<int>(style),
                   static_cast<int>(type), name.c_str(), once.c_str(), twice.c_str());
        FUZZ_CHECK(again && twice == once);
    }
    std::string kept;
    if (conform(name, style, PATH_TYPE_KEEP, &kept)) {
        FUZZ_CHECK(conform(kept, style, PATH_TYPE_KEEP, &twice) && twice == kept);
    }

    std::string absolute;
    if (!conform(name, style, PATH_TYPE_ABSOLUTE, &absolute)) return 0;
    for (t_atom_long kind : kKinds) {
        std::string form, back;
        if (!conform(absolute, style, kind, &form)) continue;
        bool converted = conform(form, style, PATH_TYPE_ABSOLUTE, &back);
        if (getenv("FUZZ_VERBOSE"))
            printf("style %d kind %d: '%s' -> '%s' -> '%s'\n", static_cast<int>(style),
                   static_cast<int>(kind), absolute.c_str(), form.c_str(), back.c_str());
        FUZZ_CHECK(converted && same_name(back, absolute));
    }

    char folder[MAX_PATH_CHARS], file[MAX_PATH_CHARS];
    if (name.size() < MAX_PATH_CHARS) path_splitnames(name.c_str(), folder, file);
    path_getstyle(name.c_str());
    return 0;
}
