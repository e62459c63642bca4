// box dictionaries: dictionaries made from text of "@" names and their values, and boxes made
// in a patcher from such text or from a dictionary.
#include "vek_newobject.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/host/narrow.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_dictionary.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Formatted texts are cut to this many bytes, the terminator included.
constexpr size_t kTextMax = 4096;
// Escaped box text stops growing at this many bytes.
constexpr size_t kEscapedMax = 4094;

struct Syms {
    t_symbol *box = gensym("box");
    t_symbol *newobject = gensym("newobject");
};

// Built on the first call rather than at static initialisation, so gensym runs only once a caller
// needs it.
const Syms &syms() {
    static const Syms s;
    return s;
}

// Parses the text into atoms, which then fill a new dictionary as "@" names and values. Text
// without atoms gives an empty dictionary, so null means that none could be made. The caller owns
// the result.
t_dictionary *dictionary_fromtext(const char *text) {
    t_dictionary *d = dictionary_new();
    if (!d) return nullptr;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    atom_setparse(&ac, &av, text);
    // The count is passed on as a short, so a longer list is clamped rather than wrapped to a
    // negative number.
    auto count = narrow_clamped<short>(ac);
    if (count > 0) attr_args_dictionary(d, count, av);
    if (av) sysmem_freeptr(av);
    return d;
}

// Takes over box: it is freed here when the wrapper can't be made, and otherwise goes with the
// wrapper, the only one freed afterwards.
t_object *newobject_frombox(t_object *patcher, t_dictionary *box) {
    if (!box) return nullptr;
    t_dictionary *wrapper = dictionary_new();
    if (!wrapper) {
        object_free(box);
        return nullptr;
    }
    dictionary_appenddictionary(wrapper, syms().box, box);
    t_object *made = newobject_fromdictionary(patcher, wrapper);
    object_free(wrapper);
    return made;
}

// Text beginning with "newobj" only gets the "@vekclass " prefix. Other text becomes the quoted
// @text of a newobj: print "hi" turns into @vekclass newobj @text "print \"hi\"".
std::string box_text(const char *text) {
    if (std::strncmp(text, "newobj", 6) == 0)
        return std::string("@vekclass ").append(text).substr(0, kTextMax - 1);
    std::string out = "@vekclass newobj @text \"";
    for (const char *p = text; *p && out.size() < kEscapedMax; ++p) {
        if (*p == '"') out += '\\';
        out += *p;
    }
    return out + '"';
}

} // namespace

t_dictionary *dictionary_sprintf(const char *fmt, ...) {
    char text[kTextMax];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt ? fmt : "", ap);
    va_end(ap);
    return dictionary_fromtext(text);
}

t_object *newobject_sprintf(t_object *patcher, const char *fmt, ...) {
    char text[kTextMax];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt ? fmt : "", ap);
    va_end(ap);
    return newobject_frombox(patcher, dictionary_fromtext(text));
}

t_object *newobject_fromtext(const char *text, t_object *patcher) {
    if (!text) return nullptr;
    return newobject_frombox(patcher, dictionary_fromtext(box_text(text).c_str()));
}

t_object *newobject_fromdictionary(t_object *patcher, t_dictionary *d) {
    if (!patcher || !d) return nullptr;
    t_atom arg;
    atom_setobj(&arg, d);
    t_atom result;
    // Preset to a null object, so a method that succeeds without setting a result yields null.
    atom_setobj(&result, nullptr);
    if (object_method_typed(patcher, syms().newobject, 1, &arg, &result) != VEK_ERR_NONE)
        return nullptr;
    return result.a_type == ATOM_OBJ ? result.a_value.w_obj : nullptr;
}
