// message buffer text: parsing text into a buffer, writing atoms as text, and the escaped and
// quoted text forms of symbols.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/text/binbuf_internal.h"
#include "runtime/text/charset_internal.h"
#include "runtime/text/readatom_internal.h"
#include "vek_atom.h"
#include "vek_charset.h"
#include "vek_class.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// Characters of a name written inside double quotes at most: the tokeniser ends a quoted token
// at kAtomTextMax characters, before it could see the closing quote.
constexpr size_t kQuotedMax = kAtomTextMax - 1;
// Fraction digits from which a float's text is rounded when its magnitude is 2 or more.
constexpr size_t kRoundingDigits = 5;
// Largest text the 32-bit read position of the tokeniser can walk.
constexpr t_ptr_size kParseMax = 0x7FFFFFFF;

bool text_is_white(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool escapes(char c, t_atom_long flags) {
    return c == '\\' || c == '"' || (c == ';' && !(flags & READATOM_KEEPSEMI)) ||
           (c == ',' && !(flags & READATOM_KEEPCOMMA));
}

// A "$" and a digit would read back as a dollar form.
bool leading_dollar(const char *name) {
    return name[0] == '$' && name[1] >= '0' && name[1] <= '9';
}

// "123" to "124", "-99" to "-100": the integer text moved one away from zero.
std::string away_from_zero(std::string digits) {
    size_t first = !digits.empty() && digits[0] == '-' ? 1 : 0;
    size_t i = digits.size();
    while (i > first && digits[i - 1] == '9')
        digits[--i] = '0';
    if (i > first)
        ++digits[i - 1];
    else
        digits.insert(first, 1, '1');
    return digits;
}

// The fraction rounded by its first four digits: f0 f1 f2 f3.
std::string round_fraction(const std::string &whole, const std::string &f) {
    if (f[1] == '9' && f[2] == '9') {
        if (f[0] == '9') return away_from_zero(whole) + ".";
        return whole + "." + static_cast<char>(f[0] + 1);
    }
    if (f[2] == '9' && (f[3] == '9' || f[3] == '8'))
        return whole + "." + f[0] + static_cast<char>(f[1] + 1);
    if (f[1] == '0' && f[2] == '0') return whole + "." + (f[0] == '0' ? "" : std::string(1, f[0]));
    if (f[2] == '0' && f[3] == '0') return whole + "." + f.substr(0, 2);
    return whole + "." + f;
}

std::string float_text(double v) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%f", v);
    std::string s(buf);
    size_t dot = s.find('.');
    if (dot == std::string::npos) return s;
    while (s.back() == '0')
        s.pop_back();
    std::string whole = s.substr(0, dot), fraction = s.substr(dot + 1);
    double t = std::trunc(v);
    if ((t > 1 || t < -1) && fraction.size() >= kRoundingDigits)
        return round_fraction(whole, fraction);
    return s;
}

std::string symbol_text(t_symbol *s, t_atom_long flags) {
    std::string escaped = binbuf_escapesym(s && s->s_name ? s->s_name : "", flags);
    return binbuf_quotesym(escaped);
}

// "$" and the dollar symbol's name escaped, its white space too (line breaks included): quotes
// would make it a plain symbol.
std::string dollsym_text(t_symbol *s, t_atom_long flags) {
    const char *name = s && s->s_name ? s->s_name : "";
    std::string escaped = binbuf_escapesym(name, flags), out = "$";
    for (char c : escaped) {
        if (text_is_white(c)) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string piece(const t_atom &a, t_atom_long flags) {
    switch (a.a_type) {
    case ATOM_LONG: return std::to_string(a.a_value.w_long);
    case ATOM_FLOAT: return float_text(a.a_value.w_float);
    case ATOM_SYM: return symbol_text(a.a_value.w_sym, flags);
    case ATOM_OBJ: {
        t_symbol *c = object_classname(a.a_value.w_obj);
        return std::string("(") + (c && c->s_name ? c->s_name : "") + ")";
    }
    case ATOM_SEMI: return ";\r\n";
    case ATOM_COMMA: return ",";
    case ATOM_DOLLAR: return "$" + std::to_string(a.a_value.w_long);
    case ATOM_DOLLSYM: return dollsym_text(a.a_value.w_sym, flags);
    default: return "???";
    }
}

// Mac OS Roman text converted to UTF-8, with curly single quotes turned into double quotes.
bool from_macroman(const char *text, t_ptr_size length, std::string *out) {
    char *converted = nullptr;
    t_ptr_size n = 0;
    if (charset_macromantoutf8(text, static_cast<t_ptr_int>(length), &converted, &n) != 0)
        return false;
    out->reserve(n);
    for (t_ptr_size i = 0; i < n; ++i) {
        bool curly = i + 2 < n && static_cast<unsigned char>(converted[i]) == 0xE2 &&
                     static_cast<unsigned char>(converted[i + 1]) == 0x80 &&
                     (static_cast<unsigned char>(converted[i + 2]) == 0x98 ||
                      static_cast<unsigned char>(converted[i + 2]) == 0x99);
        out->push_back(curly ? '"' : converted[i]);
        if (curly) i += 2;
    }
    sysmem_freeptr(converted);
    return true;
}

// No byte of 128 or more; eight bytes at a time.
bool is_ascii(const char *text, t_ptr_size length) {
    t_ptr_size i = 0;
    uint64_t any = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, sizeof word);
        any |= word;
    }
    for (; i < length; ++i)
        any |= static_cast<unsigned char>(text[i]);
    return (any & 0x8080808080808080ull) == 0;
}

// Appends scratch atoms with both growth flags; false (buffer emptied) when it cannot grow.
bool flush_run(t_binbuf *x, std::vector<t_atom> &run) {
    if (run.empty()) return true;
    bool ok = binbuf_addatoms(x, static_cast<t_atom_long>(run.size()), run.data(), true, true) == 0;
    run.clear();
    if (!ok) binbuf_clear(x);
    return ok;
}

void separator_to_symbol(t_atom *a) {
    if (a->a_type == ATOM_SEMI) atom_setsym(a, gensym(";"));
    if (a->a_type == ATOM_COMMA) atom_setsym(a, gensym(","));
}

} // namespace

bool binbuf_needsescape(const char *name, t_atom_long flags) {
    if (!name) return false;
    if (leading_dollar(name)) return true;
    for (const char *p = name; *p; ++p)
        if (escapes(*p, flags)) return true;
    return false;
}

std::string binbuf_escapesym(const char *name, t_atom_long flags) {
    if (!name) return {};
    std::string out = leading_dollar(name) ? "\\" : "";
    for (const char *p = name; *p; ++p) {
        if (escapes(*p, flags)) out.push_back('\\');
        out.push_back(*p);
    }
    return out;
}

t_symbol *binbuf_unescapesym(t_symbol *s) {
    if (!s || !s->s_name || !std::strchr(s->s_name, '\\')) return s;
    std::string out;
    for (const char *p = s->s_name; *p && out.size() < kAtomTextMax; ++p) {
        if (*p == '\\' && !*++p) break;
        out.push_back(*p);
    }
    return gensym(out.c_str());
}

std::string binbuf_quotesym(const std::string &escaped) {
    bool white = false;
    for (char c : escaped)
        white |= text_is_white(c);
    if (!escaped.empty() && !white &&
        !readatom_isnumber(escaped.c_str(), static_cast<t_atom_long>(escaped.size())))
        return escaped;
    std::string out = "\"";
    // Counts the characters the tokeniser reads back, which it holds within quotes up to the
    // limit; the backslashes that keep a backslash or a double quote are not among them.
    for (size_t i = 0, kept = 0; i < escaped.size() && kept < kQuotedMax; ++i, ++kept) {
        char c = escaped[i];
        if (c == '\\' && i + 1 < escaped.size()) {
            char next = escaped[++i];
            if (next == '\\' || next == '"') out.push_back('\\');
            c = next;
        }
        out.push_back(c);
    }
    return out + "\"";
}

bool binbuf_saveatom(const t_atom &a, t_atom *out) {
    switch (a.a_type) {
    case ATOM_LONG:
    case ATOM_FLOAT: *out = a; return true;
    case ATOM_SYM: {
        const char *name = a.a_value.w_sym ? a.a_value.w_sym->s_name : "";
        *out = a;
        if (binbuf_needsescape(name, 0))
            atom_setsym(out, gensym(binbuf_escapesym(name, 0).c_str()));
        return true;
    }
    case ATOM_SEMI: atom_setsym(out, gensym(";")); return true;
    case ATOM_COMMA: atom_setsym(out, gensym(",")); return true;
    case ATOM_DOLLAR:
        atom_setsym(out, gensym(("$" + std::to_string(a.a_value.w_long)).c_str()));
        return true;
    case ATOM_DOLLSYM: {
        const char *name = a.a_value.w_sym ? a.a_value.w_sym->s_name : "";
        atom_setsym(out, gensym(("$" + binbuf_escapesym(name, 0)).c_str()));
        return true;
    }
    default: return false;
    }
}

void AtomTextWriter::add(const t_atom &a) {
    bool separator = a.a_type == ATOM_SEMI || a.a_type == ATOM_COMMA;
    if (!after_line_ && !separator) text_.push_back(' ');
    text_ += piece(a, flags_);
    after_line_ = a.a_type == ATOM_SEMI;
}

t_atom_long binbuf_texttohandle(const std::string &text, t_handle *h, t_ptr_size *length) {
    if (length) *length = 0;
    if (!h) return 1;
    if (sysmem_resizehandle(h, text.size()) != VEK_ERR_NONE) {
        sysmem_resizehandle(h, 1);
        return 1;
    }
    if (!text.empty()) std::memcpy(h->h_data, text.data(), text.size());
    if (length) *length = text.size();
    return 0;
}

t_atom_long binbuf_parsetext(t_binbuf *x, const char *text, t_ptr_size length, bool replace) {
    if (!x || !x->b_storage) return 1;
    if (replace) binbuf_clear(x);
    if (!text || length == 0) return 0;
    if (length > kParseMax) return 1;
    std::string converted;
    if (!is_ascii(text, length) &&
        !charset_isvalidutf8(text, static_cast<t_atom_long>(length), nullptr)) {
        if (!from_macroman(text, length, &converted) || converted.size() > kParseMax) return 1;
        text = converted.data();
        length = converted.size();
    }
    auto token = std::make_unique_for_overwrite<char[]>(READATOM_TOKEN_SIZE); // written before read
    std::vector<t_atom> run;
    run.reserve(std::min<size_t>(kBinbufScratch, length)); // a byte or more per atom
    t_atom_long position = 0, n = static_cast<t_atom_long>(length);
    t_atom a;
    while (readatom_flags(token.get(), text, &position, n, &a, 0)) {
        if (!replace) separator_to_symbol(&a);
        run.push_back(a);
        if (static_cast<t_atom_long>(run.size()) == kBinbufScratch && !flush_run(x, run)) return 1;
    }
    return flush_run(x, run) ? 0 : 1;
}

t_atom_long binbuf_text(t_binbuf *x, char **text, t_ptr_size length) {
    return binbuf_parsetext(x, text ? *text : nullptr, length, true);
}

t_atom_long binbuf_addtext(t_binbuf *x, char **text, t_ptr_size length) {
    return binbuf_parsetext(x, text ? *text : nullptr, length, false);
}

t_atom_long binbuf_totext(t_binbuf *x, t_handle *text, t_ptr_size *length) {
    if (!x || !x->b_storage) return binbuf_texttohandle({}, text, length);
    t_atom_long locked = sysmem_lockhandle(x->b_storage, 1);
    AtomTextWriter writer(0);
    t_atom_long index = 0;
    t_ptr_int offset = 0;
    t_atom a;
    while (binbuf_getatom(x, &index, &offset, &a) == 0)
        writer.add(a);
    sysmem_lockhandle(x->b_storage, locked);
    return binbuf_texttohandle(writer.text(), text, length);
}
