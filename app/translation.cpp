// The translation table: English interface texts to the active translation's texts, and the
// calls that pass texts through it.
#include "app/translate.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "app/translation_internal.h"
#include "ui/translation/translation.h"
#include "vek_symbol.h"

namespace {

// Looks interface texts up in one table keyed by symbol pointer, which works because gensym gives
// equal texts the same symbol. One lock guards both the table and the active flag. It is not
// recursive, so the calls here take it for one step at a time and never call each other while
// holding it. If the table is emptied between the active test and the lookup, the lookup simply
// yields the original text.
std::mutex g_tablelock;
std::unordered_map<t_symbol *, t_symbol *> g_table;
bool g_active = false;

t_symbol *lookup(t_symbol *text) {
    std::lock_guard<std::mutex> guard(g_tablelock);
    const auto found = g_table.find(text);
    return found == g_table.end() ? text : found->second;
}

// The conversions of a format in order ("%-5ld" gives "ld"), "%%" left out.
std::string conversions(const char *format) {
    // Each conversion ends in ";", so "%-5ld of %*d" gives "ld;*d;". A "*" is kept because it
    // takes an int argument of its own.
    std::string out;
    for (const char *p = std::strchr(format, '%'); p; p = std::strchr(p, '%')) {
        ++p;
        if (*p == '%') {
            ++p;
            continue;
        }
        // strchr also finds the terminating zero, so *p is tested first; otherwise a format ending
        // in "%" would be read past its end.
        for (; *p && std::strchr("-+ #0123456789.*", *p); ++p)
            if (*p == '*') out.push_back('*');
        while (*p && std::strchr("hljztL", *p))
            out.push_back(*p++);
        if (*p) out.push_back(*p++);
        out.push_back(';');
    }
    return out;
}

} // namespace

void translation_activate(bool active) {
    std::lock_guard<std::mutex> guard(g_tablelock);
    g_active = active;
    // Switching off drops all entries, so translations must be stored again before the next
    // activation; switching on keeps those already stored.
    if (!active) g_table.clear();
}

bool translation_isactive() {
    std::lock_guard<std::mutex> guard(g_tablelock);
    return g_active;
}

t_symbol *symbol_tr(t_symbol *text) {
    return text ? lookup(text) : text;
}

t_symbol *gensym_tr(const char *text) {
    t_symbol *s = gensym(text ? text : "");
    return translation_isactive() ? lookup(s) : s;
}

const char *str_tr(const char *text) {
    if (!text || !translation_isactive()) return text;
    t_symbol *s = gensym(text);
    t_symbol *translated = lookup(s);
    // An unchanged symbol means no entry, and the caller gets its own pointer back.
    return translated == s ? text : translated->s_name;
}

int sprintf_tr(char *buffer, size_t size, const char *format, ...) {
    if (!buffer || !size || !format) return -1;
    const char *translated = str_tr(format);
    // A translation that takes other values than the program passes would read them wrongly.
    if (conversions(translated) != conversions(format)) translated = format;
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, size, translated, args);
    va_end(args);
    // The length is that of the full text, so a value of size or more means the buffer holds a cut
    // text.
    return length;
}

const char *mayquote(const char *text) {
    thread_local std::string quoted;
    if (!text || !*text || *text == '"' || !std::strchr(text, ' ')) return text;
    quoted = std::string("\"") + text + "\"";
    return quoted.c_str();
}

void translation_store(t_symbol *text, t_symbol *translated) {
    if (!text || !translated) return;
    std::lock_guard<std::mutex> guard(g_tablelock);
    g_table[text] = translated;
}

long translation_readtext(const char *data, size_t size) {
    if (!data) return 0;
    // The copy ends at the first zero byte or at size, so data needs no terminator.
    const std::string text(data, strnlen(data, size));
    return static_cast<long>(translation_parsequoted(text.c_str()));
}
