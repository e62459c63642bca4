// text helpers: case conversion and comparison, bracket stripping, quoting of texts with white
// space, and filling memory.
#include "runtime/core/text_internal.h"
#include "vek_strings.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

bool text_hasspace(const char *s) {
    for (; *s; s++)
        if (isspace((unsigned char)*s)) return true;
    return false;
}

// Folds only A to Z, whatever the locale, where tolower in the other helpers follows the C locale.
unsigned char text_lowerascii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? (unsigned char)(c - 'A' + 'a') : c;
}

} // namespace

void text_toupper(char *s) {
    if (!s) return;
    for (; *s; s++)
        *s = (char)toupper((unsigned char)*s);
}

void text_tolower(char *s) {
    if (!s) return;
    for (; *s; s++)
        *s = (char)tolower((unsigned char)*s);
}

char *text_stripbrackets(char *s) {
    if (!s) return s;
    while (s[0] == '[') {
        size_t len = strlen(s);
        if (len < 2) {
            s[0] = 0;
            break;
        }
        // Drops the first and last characters together: "[[a]]" becomes "[a]", then "a". A lone
        // "[" has no last character to pair with, so it ends as the empty string above.
        memmove(s, s + 1, len - 2);
        s[len - 2] = 0;
    }
    return s;
}

// The sign runs opposite to strcmp: "a" against "b" gives 1, and "abc" against "ab" gives -1. A
// null sorts after every string.
t_atom_long text_casecompare(const char *a, const char *b) {
    if (!a || !b) return a == b ? 0 : (a ? -1 : 1);
    size_t i = 0;
    for (; a[i] && b[i]; i++) {
        int la = tolower((unsigned char)a[i]);
        int lb = tolower((unsigned char)b[i]);
        // The difference is cut to a signed byte before its sign is taken, so bytes 128 or more
        // apart swap their order.
        if (la != lb) return (signed char)(lb - la) < 0 ? -1 : 1;
    }
    if (!a[i] && !b[i]) return 0;
    return a[i] ? -1 : 1;
}

// Sorts in ascending order, unlike text_casecompare: null comes first, and a prefix precedes the
// longer string because its final 0 is the smaller byte.
t_atom_long text_casecompare_lowered(const char *a, const char *b) {
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    for (;; a++, b++) {
        unsigned char la = text_lowerascii((unsigned char)*a);
        unsigned char lb = text_lowerascii((unsigned char)*b);
        if (la != lb) return la < lb ? -1 : 1;
        if (!la) return 0;
    }
}

const char *text_quoteifspaces(const char *s) {
    if (!s || !text_hasspace(s)) return s;
    thread_local std::string quoted;
    quoted.assign("\"").append(s).append("\"");
    return quoted.c_str();
}

// dst must hold strlen(src) + 7 bytes, for up to three characters on each side and the final 0,
// and must not overlap src.
void text_copyquoted(char *dst, const char *src, t_atom_long escaped) {
    if (!dst || !src) return;
    bool spaces = text_hasspace(src);
    const char *open = "";
    const char *close = "";
    // With both conditions the text a b is written as "\"a b\""; with just one, plain quotes go
    // round it.
    if (escaped && spaces) {
        open = "\"\\\"";
        close = "\\\"\"";
    } else if (escaped || spaces) {
        open = close = "\"";
    }
    size_t lo = strlen(open), ls = strlen(src);
    memcpy(dst, open, lo);
    memcpy(dst + lo, src, ls);
    strcpy(dst + lo + ls, close);
}

void fill_memory(t_ptr_size count, void *addr, int value) {
    if (!addr || !count) return;
    memset(addr, value, count);
}

std::string text_bounded(const char *text, size_t max) {
    std::string s = text ? text : "";
    if (s.size() <= max) return s;
    size_t cut = max;
    // s[cut] is the first byte dropped; while it continues a UTF-8 character, the cut moves back
    // to that character's start. Bytes 61 C3 A9 with max 2 leave just 61.
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
        --cut;
    s.resize(cut);
    return s;
}
