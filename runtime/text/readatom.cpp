// atom tokeniser: splits message text and old-format patcher text into atoms, one per call.
#include "runtime/text/readatom_internal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>

#include "vek_atom.h"
#include "vek_symbol.h"

std::atomic<bool> readatom_filemode{false};

namespace {

// Characters a token holds at most; the token buffer holds them and a terminating zero.
constexpr t_atom_long kTokenMax = READATOM_TOKEN_SIZE - 1;

constexpr bool is_white(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r'); // tab, line feed, vertical tab, form feed, CR
}

// Characters that never end or change a token: not white space, ";", ",", backslash, quote or
// zero.
constexpr auto kPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = 0; c < 256; ++c)
        plain[c] = !is_white(static_cast<unsigned char>(c)) && c != ';' && c != ',' && c != '\\' &&
                   c != '"' && c != 0;
    return plain;
}();

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_hex(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    return (c | 0x20) - 'a' + 10;
}

void set_mark(t_atom *out, short type) {
    out->a_type = type;
    out->a_value.w_long = 0;
}

// Skips white space; false at the end of the text.
bool skip_white(const char *text, t_atom_long *position, t_atom_long length) {
    while (*position < length && is_white(static_cast<unsigned char>(text[*position])))
        ++*position;
    return *position < length;
}

// A separator at the position gives its atom; true when one was read.
bool read_separator(const char *text, t_atom_long *position, t_atom *out, bool semi, bool comma) {
    char c = text[*position];
    if ((c == ';' && semi) || (c == ',' && comma)) {
        set_mark(out, c == ';' ? ATOM_SEMI : ATOM_COMMA);
        ++*position;
        return true;
    }
    return false;
}

// The state of one token being gathered.
struct Token {
    char *buf;
    t_atom_long n = 0;
    bool escapedfirst = false;
    bool zero = false; // a zero byte was put: the name ends there

    bool full() const { return n >= kTokenMax; }
    void put(char c) {
        zero |= c == 0;
        buf[n++] = c;
    }
    // Terminates the token and cuts it at its first zero byte.
    void end() {
        buf[n] = '\0';
        if (zero) n = static_cast<t_atom_long>(std::strlen(buf));
    }
    // Copies the run of plain characters from *p, within the token's room.
    void put_plain(const char *s, t_atom_long *p, t_atom_long length) {
        t_atom_long end = std::min(length, *p + (kTokenMax - n));
        t_atom_long i = *p;
        char *out = buf + n;
        for (; i < end && kPlain[static_cast<unsigned char>(s[i])]; ++i)
            *out++ = s[i];
        n += i - *p;
        *p = i;
    }
};

// Symbols of recent tokens with their name lengths, so that repeated words skip the symbol
// table's lock.
constexpr size_t kSymbolCache = 256;
struct Recent {
    t_symbol *s;
    size_t n;
};
thread_local std::array<Recent, kSymbolCache> t_recent{};

t_symbol *token_symbol(const char *token, t_atom_long length) {
    auto n = static_cast<size_t>(length);
    if (n >= 3 && token[0] == '-' && token[1] == '-' && token[2] == '-') return gensym(token);
    size_t slot = (n * 31 + static_cast<unsigned char>(token[0]) * 7 +
                   static_cast<unsigned char>(token[n > 0 ? n - 1 : 0])) %
                  kSymbolCache;
    Recent &r = t_recent[slot];
    if (r.s && r.n == n && std::memcmp(r.s->s_name, token, n) == 0) return r.s;
    t_symbol *s = gensym(token);
    r = Recent{s, std::strlen(s->s_name)};
    return s;
}

// A token of decimal digits with an optional "-": the long it reads as; false for anything else.
bool plain_long(const char *t, t_atom_long n, t_atom_long *value) {
    t_atom_long i = t[0] == '-' ? 1 : 0;
    if (i >= n || (n - i > 1 && t[i] == '0' && t[i + 1] == 'x')) return false;
    t_atom_ulong v = 0;
    for (; i < n; ++i) {
        if (!is_digit(t[i])) return false;
        v = v * 10 + static_cast<t_atom_ulong>(t[i] - '0');
    }
    *value = static_cast<t_atom_long>(t[0] == '-' ? 0u - v : v);
    return true;
}

// Number forms after an optional "-": digits and "." characters, or "0x" and hexadecimal digits
// at the very start. Sets *points to the count of "." characters; false for anything else.
bool number_form(const char *t, t_atom_long n, bool *hex, int *points) {
    t_atom_long i = t[0] == '-' ? 1 : 0;
    *hex = i == 0 && n > 2 && t[0] == '0' && t[1] == 'x';
    if (*hex) i = 2;
    if (i >= n) return false;
    *points = 0;
    for (; i < n; ++i) {
        if (t[i] == '.')
            ++*points;
        else if (!(*hex ? is_hex(t[i]) : is_digit(t[i])))
            return false;
    }
    return true;
}

// Decimal or hexadecimal digits, wrapping at 32 bits.
t_atom_long parse_long(const char *t, t_atom_long n, bool hex) {
    bool negative = t[0] == '-';
    t_atom_ulong v = 0;
    for (t_atom_long i = hex ? 2 : (negative ? 1 : 0); i < n; ++i)
        v = hex ? v * 16 + static_cast<t_atom_ulong>(hex_value(t[i]))
                : v * 10 + static_cast<t_atom_ulong>(t[i] - '0');
    if (negative) v = 0u - v;
    return static_cast<t_atom_long>(v);
}

// Decimal only (a hexadecimal prefix reads as its leading 0), held within the float range.
double parse_float(const char *t, t_atom_long n, bool hex) {
    double d = 0;
    if (hex) return d;
    auto [end, ec] = std::from_chars(t, t + n, d, std::chars_format::fixed);
    if (ec == std::errc::result_out_of_range) {
        const char *first = t + (t[0] == '-' ? 1 : 0);
        bool big = std::find_if(first, end, [](char c) { return c >= '1' && c <= '9'; }) <
                   std::find(first, end, '.');
        d = big ? std::numeric_limits<float>::max() : 0.0;
        if (t[0] == '-') d = -d;
    }
    return std::clamp<double>(d, -std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::max());
}

bool classify_dollar(const char *t, t_atom_long n, t_atom *out) {
    if (n < 2 || t[0] != '$' || !is_digit(t[1])) return false;
    if (n == 2) {
        out->a_type = ATOM_DOLLAR;
        out->a_value.w_long = t[1] - '0';
        return true;
    }
    if (t[2] >= '1' && t[2] <= '9') return false;
    out->a_type = ATOM_DOLLSYM;
    out->a_value.w_sym = gensym(t + 1);
    return true;
}

// The number a token reads as, in *out; false for a token that reads as no number.
bool read_number(const char *t, t_atom_long n, t_atom *out) {
    char first = t[0];
    if (!is_digit(first) && first != '-' && first != '.') return false;
    t_atom_long v = 0;
    if (plain_long(t, n, &v)) {
        atom_setlong(out, v);
        return true;
    }
    bool hex = false;
    int points = 0;
    if (!number_form(t, n, &hex, &points)) return false;
    if (points == 0) {
        atom_setlong(out, parse_long(t, n, hex));
        return true;
    }
    // A lone "." is a symbol, also after a sign: "-." is no float.
    if (points != 1 || n - (first == '-' ? 1 : 0) <= 1) return false;
    atom_setfloat(out, parse_float(t, n, hex));
    return true;
}

} // namespace

void readatom_classify(const char *token, t_atom_long n, bool escapedfirst, t_atom *out) {
    if (token[0] == '$' && !escapedfirst && classify_dollar(token, n, out)) return;
    if (read_number(token, n, out)) return;
    atom_setsym(out, token_symbol(token, n));
}

bool readatom_isnumber(const char *token, t_atom_long n) {
    t_atom a;
    return token && n > 0 && read_number(token, n, &a);
}

namespace {

// One token of the message tokeniser: 1 with an atom, 0 at the end, -1 for a token that held
// nothing (a lone zero byte) before the end.
short message_token(char *token, const char *s, t_atom_long *position, t_atom_long length,
                    t_atom *out, t_atom_long flags) {
    if (!skip_white(s, position, length)) return 0;
    bool semi = !(flags & READATOM_KEEPSEMI), comma = !(flags & READATOM_KEEPCOMMA);
    if (read_separator(s, position, out, semi, comma)) return 1;
    Token t{token};
    bool inquote = false, quoted = false;
    t_atom_long p = *position;
    while (p < length && !t.full()) {
        if (!inquote) {
            t.put_plain(s, &p, length);
            if (p >= length || t.full()) break;
        }
        char c = s[p];
        if (c == '\\') {
            if (++p >= length) break;
            if (t.n == 0) t.escapedfirst = true;
            t.put(s[p++]);
        } else if (c == '"') {
            quoted |= inquote;
            inquote = !inquote;
            ++p;
        } else if (!inquote && (is_white(static_cast<unsigned char>(c)) || (c == ';' && semi) ||
                                (c == ',' && comma))) {
            break;
        } else {
            t.put(c);
            ++p;
        }
    }
    *position = p;
    t.end();
    if (quoted) {
        atom_setsym(out, token_symbol(token, t.n));
        return 1;
    }
    if (t.n == 0) return *position < length ? -1 : 0;
    readatom_classify(token, t.n, t.escapedfirst, out);
    return 1;
}

// One token of the file-text tokeniser; results as message_token.
short file_token(char *token, const char *s, t_atom_long *position, t_atom_long length,
                 t_atom *out) {
    if (!skip_white(s, position, length)) return 0;
    if (read_separator(s, position, out, true, true)) return 1;
    Token t{token};
    bool inquote = false, white = false, keptpair = false, separator = false;
    t_atom_long quoteat = 0, p = *position;
    while (p < length && !t.full()) {
        char c = s[p];
        if (c == ';' || c == ',') {
            separator = true;
            break;
        }
        if (c == '\\') {
            if (++p >= length) break;
            if (t.n == 0) t.escapedfirst = true;
            t.put(s[p++]);
        } else if (c == '"') {
            ++p;
            if (!inquote) {
                quoteat = t.n;
                white = false;
            } else if (!white && t.n + 2 <= kTokenMax) {
                std::memmove(token + quoteat + 1, token + quoteat, t.n - quoteat);
                token[quoteat] = '"';
                ++t.n;
                t.put('"');
                keptpair = true;
            }
            inquote = !inquote;
        } else if (!inquote && is_white(static_cast<unsigned char>(c))) {
            break;
        } else {
            white |= is_white(static_cast<unsigned char>(c));
            t.put(c);
            ++p;
        }
    }
    bool cut = separator || (p < length && t.full());
    if (inquote && cut && !keptpair && quoteat == t.n && !t.full()) t.put(' ');
    *position = p;
    t.end();
    if (t.n == 0) return *position < length ? -1 : 0;
    readatom_classify(token, t.n, t.escapedfirst, out);
    return 1;
}

} // namespace

short readatom_withflags(char *token, char **text, t_atom_long *position, t_atom_long length,
                         t_atom *out, t_atom_long flags) {
    if (!token || !text || !*text || !position || !out || *position < 0) return 0;
    short got;
    do
        got = message_token(token, *text, position, length, out, flags);
    while (got < 0);
    return got;
}

short readatom_fileformat(char *token, char **text, t_atom_long *position, t_atom_long length,
                          t_atom *out) {
    if (!token || !text || !*text || !position || !out || *position < 0) return 0;
    short got;
    do
        got = file_token(token, *text, position, length, out);
    while (got < 0);
    return got;
}

short readatom_flags(char *token, const char *text, t_atom_long *position, t_atom_long length,
                     t_atom *out, t_atom_long flags) {
    char *p = const_cast<char *>(text);
    if (readatom_filemode.load(std::memory_order_relaxed))
        return readatom_fileformat(token, &p, position, length, out);
    return readatom_withflags(token, &p, position, length, out, flags);
}

short readatom(char *token, char **text, t_atom_long *position, t_atom_long length, t_atom *out) {
    if (!text) return 0;
    return readatom_flags(token, *text, position, length, out, 0);
}
