// debug tracking record for tests: a hook that keeps the last values set under each name.
#include "tests/support/vekdebug_record.h"

#include <map>
#include <mutex>

#include "runtime/core/vekdebug_internal.h"

namespace {

std::mutex g_valueslock;
std::map<t_symbol *, std::string> *g_values = new std::map<t_symbol *, std::string>;

void record(t_symbol *name, const char *format, va_list ap) {
    std::string text;
    for (const char *f = format; *f == 'l'; f++) {
        if (!text.empty()) text += ' ';
        text += std::to_string(va_arg(ap, t_atom_long));
    }
    std::lock_guard<std::mutex> guard(g_valueslock);
    (*g_values)[name] = text;
}

// Watching from the start of the process, before the start-up sequence makes dictionaries.
const bool g_installed = (vekdebug_sethook(record), true);

} // namespace

std::string vekdebug_lastvalue(t_symbol *name) {
    (void)g_installed;
    std::lock_guard<std::mutex> guard(g_valueslock);
    auto found = g_values->find(name);
    return found == g_values->end() ? std::string() : found->second;
}
