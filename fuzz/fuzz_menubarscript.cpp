// Menu bar scripts: any text, read as the lines of a menubar's script, is kept or refused line by
// line with console errors; the script the menubar then writes reads back to itself.
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "objects/menubar.h"
#include "vek.h"

namespace {

t_object *fuzz_menubar() {
    static t_object *x = [] {
        t_atom count;
        atom_setlong(&count, 12);
        return static_cast<t_object *>(
            object_new_typed(gensym("box"), gensym("menubar"), 1, &count));
    }();
    return x;
}

// Every line of the input goes to the menubar, as the lines of an edited script do.
std::string as_script(const std::string &input) {
    std::string script;
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find(';', start);
        if (end == std::string::npos) end = input.size();
        script += "#X " + input.substr(start, end - start) + ";\n";
        start = end + 1;
    }
    return script;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    t_object *x = fuzz_menubar();
    FUZZ_CHECK(x);
    menubar_setscripttext(x, as_script(fuzz_text(data, size)));
    std::string written = menubar_scripttext(x);
    menubar_setscripttext(x, written);
    FUZZ_CHECK(menubar_scripttext(x) == written);
    return 0;
}
