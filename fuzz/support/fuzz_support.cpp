// fuzz support: start-up, console counting, and value comparison for the fuzz targets.
#include "fuzz/support/fuzz_support.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/startup_internal.h"
#include "fuzz/support/fuzz_dispatch.h"
#include "runtime/core/sysmem_internal.h"
#include "tools/console.h"
#include "storage/formats/jsonreader_internal.h"
#include "storage/formats/jsonwriter_internal.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

std::atomic<long> errors{0};

void count_line(void *, t_object *, t_atom_long kind, t_atom_long, const char *) {
    if (kind == 1) errors++;
}

// Two floats count as equal when six decimals agree: 0.1234561 and 0.1234564 both give "0.123456",
// while -0.0 and 0.0 differ by their sign. The largest double needs 309 digits before the point,
// so 512 characters are enough.
std::string float_text(double v) {
    char text[512];
    snprintf(text, sizeof text, "%.6f", v);
    return text;
}

// Gives "" for an atom that is not an object, a null object or an object without a class name, so
// the caller can compare names without testing for null.
const char *class_of(const t_atom &a) {
    if (a.a_type != ATOM_OBJ || !a.a_value.w_obj) return "";
    t_symbol *name = object_classname(a.a_value.w_obj);
    return name ? name->s_name : "";
}

// Walks both key lists by position, so the same keys in another order are unequal. Values go back
// through fuzz_values_equal, which recurses into nested dictionaries and arrays. A difference ends
// the loop through the flag rather than a return, so that both key lists are still freed.
bool dictionaries_equal(t_dictionary *a, t_dictionary *b) {
    t_atom_long na = 0, nb = 0;
    t_symbol **ka = nullptr, **kb = nullptr;
    dictionary_getkeys_ordered(a, &na, &ka);
    dictionary_getkeys_ordered(b, &nb, &kb);
    bool equal = na == nb;
    for (t_atom_long i = 0; equal && i < na; i++) {
        equal = ka[i] == kb[i];
        // Strings through their own getter: the atom getter turns a string entry into a symbol,
        // which the writer then writes by the symbols' rule.
        bool sa = dictionary_entryisstring(a, ka[i]), sb = dictionary_entryisstring(b, kb[i]);
        if (equal && (sa || sb)) {
            const char *ta = nullptr, *tb = nullptr;
            // A string against a non-string is unequal. The order of the tests matters: ta and tb
            // are read only after both getters succeed.
            equal = sa && sb && dictionary_getstring(a, ka[i], &ta) == 0 &&
                    dictionary_getstring(b, kb[i], &tb) == 0 && std::string(ta) == tb;
            continue;
        }
        t_atom va, vb;
        equal = equal && dictionary_getatom(a, ka[i], &va) == 0 &&
                dictionary_getatom(b, kb[i], &vb) == 0 && fuzz_values_equal(va, vb);
    }
    if (ka) dictionary_freekeys(a, na, ka);
    if (kb) dictionary_freekeys(b, nb, kb);
    return equal;
}

bool arrays_equal(t_atomarray *a, t_atomarray *b) {
    t_atom_long na = 0, nb = 0;
    t_atom *va = nullptr, *vb = nullptr;
    atomarray_getatoms(a, &na, &va);
    atomarray_getatoms(b, &nb, &vb);
    // Equal counts make every index below valid in both arrays.
    if (na != nb) return false;
    for (t_atom_long i = 0; i < na; i++)
        if (!fuzz_values_equal(va[i], vb[i])) return false;
    return true;
}

} // namespace

// Reading its configuration on the first font match, the system's font library keeps blocks it
// no longer points to; they are its own, made once per process.
extern "C" const char *__lsan_default_suppressions() {
    // LeakSanitizer asks for this text by the function's fixed name; a leak whose allocation stack
    // passes through the named library is then not reported.
    return "leak:libfontconfig.so\n";
}

// The runtime comes up first because the classes and the target's set-up rely on it. The listener
// goes in after start-up, so lines posted while starting are not counted, but before the target is
// chosen, so errors from its set-up are.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    if (main_startup(StartupMode::Headless) != 0) {
        fprintf(stderr, "fuzz: the runtime did not start\n");
        abort();
    }
    // Carved pool blocks hide small overflows from AddressSanitizer: the build must turn it off.
    if (sysmem_pool_setcarving(false)) {
        fprintf(stdout,
                "fuzz: the memory pools carve blocks; the sanitizer would miss overflows\n");
        // abort does not flush stdio buffers, so without this the message could be lost.
        fflush(stdout);
        abort();
    }
    jsonreader_initclass();
    jsonwriter_initclass();
    tools_setpostlistener(count_line, nullptr);
    // A missing program name is passed as null, which leaves the choice to VEK_FUZZ_TARGET.
    fuzz_dispatch_choose(argc && *argc > 0 && argv && *argv ? (*argv)[0] : nullptr);
    return 0;
}

// The total is never reset between inputs; the errors of one input are the difference between two
// calls.
long fuzz_errors_posted() {
    return errors.load();
}

void fuzz_fail(const char *what, const char *file, int line) {
    // Standard output: the runs close standard error to quiet the console.
    fprintf(stdout, "fuzz: property failed at %s:%d: %s\n", file, line, what);
    fflush(stdout);
    abort();
}

std::string fuzz_text(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    // Without a zero byte find gives npos and substr keeps the whole text; "ab\0c" becomes "ab".
    return text.substr(0, text.find('\0'));
}

// Symbols are compared by pointer. Types that fall to the default are equal by type alone, and
// objects of a class not handled below are equal only when they are the same object.
bool fuzz_values_equal(const t_atom &a, const t_atom &b) {
    if (a.a_type != b.a_type) return false;
    switch (a.a_type) {
    case ATOM_LONG:
    case ATOM_DOLLAR: return a.a_value.w_long == b.a_value.w_long;
    case ATOM_FLOAT: return float_text(a.a_value.w_float) == float_text(b.a_value.w_float);
    case ATOM_SYM:
    case ATOM_DOLLSYM: return a.a_value.w_sym == b.a_value.w_sym;
    case ATOM_OBJ: break;
    default: return true;
    }
    std::string ca = class_of(a), cb = class_of(b);
    if (ca != cb) return false;
    if (ca == "dictionary")
        return dictionaries_equal(reinterpret_cast<t_dictionary *>(a.a_value.w_obj),
                                  reinterpret_cast<t_dictionary *>(b.a_value.w_obj));
    if (ca == "atomarray")
        return arrays_equal(reinterpret_cast<t_atomarray *>(a.a_value.w_obj),
                            reinterpret_cast<t_atomarray *>(b.a_value.w_obj));
    if (ca == "string") {
        const char *ta = string_getptr(reinterpret_cast<t_string *>(a.a_value.w_obj));
        const char *tb = string_getptr(reinterpret_cast<t_string *>(b.a_value.w_obj));
        // A null text counts as an empty one.
        return std::string(ta ? ta : "") == std::string(tb ? tb : "");
    }
    return a.a_value.w_obj == b.a_value.w_obj;
}

std::string fuzz_json_of(const t_atom &value) {
    t_jsonwriter *writer = jsonwriter_new();
    if (!writer) return {};
    // The writer takes a pointer to a non-const atom, so it gets a copy and the caller's value
    // stays const.
    t_atom copy = value;
    jsonwriter_writeatom(writer, &copy);
    t_handle *h = nullptr;
    jsonwriter_getoutput(writer, &h);
    // The text is copied out before the writer is freed, and it ends at its first zero byte.
    std::string text = h && h->h_data ? std::string(h->h_data) : std::string();
    object_free(writer);
    return text;
}

long fuzz_parse_json(const char *text, size_t length, t_atom *out) {
    t_jsonreader *reader = jsonreader_new();
    if (!reader) return -1;
    // Set before parsing, so that after a failure that stores nothing fuzz_free_value finds no
    // object to free. When no reader could be made, *out is left untouched.
    out->a_type = ATOM_NONE;
    out->a_value.w_long = 0;
    long code =
        static_cast<long>(jsonreader_parse_len(reader, text, static_cast<t_ptr_int>(length), out));
    object_free(reader);
    return code;
}

// Numbers, symbols and null objects are ignored, so a parse result can be passed without checking
// its type.
void fuzz_free_value(const t_atom &a) {
    if (a.a_type == ATOM_OBJ && a.a_value.w_obj) object_free(a.a_value.w_obj);
}

std::string fuzz_tempfolder_name() {
    char name[MAX_PATH_CHARS];
    FUZZ_CHECK(path_topathname(path_tempfolder(), "", name) == 0);
    std::string folder = name;
    // Stops at one character so that the root folder stays "/"; "/tmp//" becomes "/tmp".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

bool fuzz_write_file(const std::string &fullname, const uint8_t *data, size_t size) {
    FILE *f = fopen(fullname.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(data, 1, size, f) == size;
    // Buffered bytes may fail to reach the file only at the close, so its result counts too.
    // fclose stands first so that the file is closed even after a short write. Zero bytes succeed
    // and leave an empty file.
    return fclose(f) == 0 && ok;
}
