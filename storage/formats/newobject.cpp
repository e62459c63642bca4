// box dictionaries: dictionaries made from text of "@" names and their values, and boxes made
// in a patcher from such text or from a dictionary.
#include "vek_newobject.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_dictionary.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Formatted texts are cut to this many bytes, the terminator included.
constexpr size_t kTextMax = 4096;
// Escaped box text stops growing at this many bytes.
constexpr size_t kEscapedMax = 4094;

struct Syms {
    t_symbol *box = gensym("box");
    t_symbol *newobject = gensym("newobject");
};

const Syms &syms() {
    static const Syms s;
    return s;
}

t_atom word_atom(const std::string &word, bool quoted) {
    t_atom a;
    char *end = nullptr;
    if (!quoted && !word.empty()) {
        long v = std::strtol(word.c_str(), &end, 10);
        if (*end == 0) {
            atom_setlong(&a, static_cast<t_atom_long>(v));
            return a;
        }
        double f = std::strtod(word.c_str(), &end);
        if (*end == 0) {
            atom_setfloat(&a, f);
            return a;
        }
    }
    atom_setsym(&a, gensym(word.c_str()));
    return a;
}

// The words of the text as atoms: numbers, symbols, and double-quoted runs (with backslash
// escapes) as one symbol. The least the box text needs until the atom-text parser is here.
std::vector<t_atom> parse_words(const char *text) {
    std::vector<t_atom> atoms;
    std::string word;
    bool inword = false, quoted = false, inquote = false;
    for (const char *p = text; *p; ++p) {
        if (*p == '\\' && p[1]) {
            word += *++p;
            inword = true;
        } else if (*p == '"') {
            inquote = !inquote;
            inword = quoted = true;
        } else if (!inquote && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) {
            if (inword) atoms.push_back(word_atom(word, quoted));
            word.clear();
            inword = quoted = false;
        } else {
            word += *p;
            inword = true;
        }
    }
    if (inword) atoms.push_back(word_atom(word, quoted));
    return atoms;
}

t_dictionary *dictionary_fromtext(const char *text) {
    t_dictionary *d = dictionary_new();
    if (!d) return nullptr;
    std::vector<t_atom> atoms = parse_words(text);
    auto count = static_cast<short>(std::min<size_t>(atoms.size(), 32767));
    if (count > 0) attr_args_dictionary(d, count, atoms.data());
    return d;
}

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
    atom_setobj(&result, nullptr);
    if (object_method_typed(patcher, syms().newobject, 1, &arg, &result) != VEK_ERR_NONE)
        return nullptr;
    return result.a_type == ATOM_OBJ ? result.a_value.w_obj : nullptr;
}
