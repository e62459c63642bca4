// user history stand-in: the entries live in memory only (no "userhistory.vekpref" is read or
// written), newest first per category.
#include "app/userhistory.h"
#include "standins/app.h"

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

struct Entry {
    t_symbol *text;
    t_symbol *kind;
    t_symbol *othertext;
};

std::mutex g_lock;
std::map<t_symbol *, std::vector<Entry>> g_history;

t_symbol *or_empty(t_symbol *s) {
    return s ? s : gensym("");
}

t_symbol **new_symbols(const std::vector<t_symbol *> &v) {
    auto *a = static_cast<t_symbol **>(sysmem_newptr(sizeof(t_symbol *) * v.size()));
    for (size_t i = 0; a && i < v.size(); ++i)
        a[i] = v[i];
    return a;
}

} // namespace

void userhistory_add(t_symbol *category, t_symbol *text, t_symbol *kind, t_symbol *othertext) {
    if (!category || !text) return;
    std::lock_guard<std::mutex> guard(g_lock);
    std::vector<Entry> &entries = g_history[category];
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->text == text) {
            entries.erase(it);
            break;
        }
    entries.insert(entries.begin(), Entry{text, or_empty(kind), or_empty(othertext)});
}

void userhistory_getentries(t_symbol *category, const char *pattern, t_atom_long *count,
                            t_symbol ***texts, t_symbol ***kinds) {
    std::vector<t_symbol *> found, foundkinds;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto it = g_history.find(category);
        if (it != g_history.end())
            for (const Entry &e : it->second)
                if (std::strstr(e.text->s_name, pattern ? pattern : "")) {
                    found.push_back(e.text);
                    foundkinds.push_back(e.kind);
                }
    }
    t_symbol **t = found.empty() ? nullptr : new_symbols(found);
    t_symbol **k = found.empty() ? nullptr : new_symbols(foundkinds);
    if (!t || !k) {
        if (t) sysmem_freeptr(t);
        if (k) sysmem_freeptr(k);
        t = k = nullptr;
    }
    if (count) *count = t ? static_cast<t_atom_long>(found.size()) : 0;
    if (texts)
        *texts = t;
    else if (t)
        sysmem_freeptr(t);
    if (kinds)
        *kinds = k;
    else if (k)
        sysmem_freeptr(k);
}

void userhistory_standin_clear() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_history.clear();
}
