// application core stand-in: debug tracking of named values, recorded for tests.
#include "standins/app_dictionary.h"

#include <cstdarg>
#include <map>
#include <mutex>

namespace {

std::mutex g_valueslock;
std::map<t_symbol *, std::string> g_values;

} // namespace

void vekdebug_setformat(t_symbol *name, const char *format, ...) {
    if (!name || !format) return;
    std::string text;
    va_list ap;
    va_start(ap, format);
    for (const char *f = format; *f; f++) {
        if (*f != 'l') break;
        if (!text.empty()) text += ' ';
        text += std::to_string(va_arg(ap, t_atom_long));
    }
    va_end(ap);
    std::lock_guard<std::mutex> guard(g_valueslock);
    g_values[name] = text;
}

std::string vekdebug_lastvalue(t_symbol *name) {
    std::lock_guard<std::mutex> guard(g_valueslock);
    auto found = g_values.find(name);
    return found == g_values.end() ? std::string() : found->second;
}
