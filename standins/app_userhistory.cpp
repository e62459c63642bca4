// user history stand-in: the entries live in memory for the life of the process; nothing is
// read from or written to the preferences folder.
#include "app/userhistory.h"

#include <algorithm>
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
};

std::mutex g_lock;
std::map<t_symbol *, std::vector<Entry>> g_history; // most recent first

} // namespace

void userhistory_add(t_symbol *category, t_symbol *text, t_symbol *kind, t_symbol *) {
    if (!category || !text) return;
    std::lock_guard<std::mutex> guard(g_lock);
    std::vector<Entry> &list = g_history[category];
    list.erase(
        std::remove_if(list.begin(), list.end(), [text](const Entry &e) { return e.text == text; }),
        list.end());
    list.insert(list.begin(), Entry{text, kind ? kind : gensym("")});
}

void userhistory_getentries(t_symbol *category, t_symbol *pattern, t_atom_long *count,
                            t_symbol ***texts, t_symbol ***kinds) {
    if (count) *count = 0;
    if (!category || !count || !texts || !kinds) return;
    std::vector<Entry> found;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto at = g_history.find(category);
        if (at == g_history.end()) return;
        const char *p = pattern ? pattern->s_name : "";
        for (const Entry &e : at->second)
            if (std::strstr(e.text->s_name, p)) found.push_back(e);
    }
    if (found.empty()) return;
    auto bytes = static_cast<t_ptr_size>(found.size() * sizeof(t_symbol *));
    *texts = static_cast<t_symbol **>(sysmem_newptr(bytes));
    *kinds = static_cast<t_symbol **>(sysmem_newptr(bytes));
    if (!*texts || !*kinds) {
        if (*texts) sysmem_freeptr(*texts);
        if (*kinds) sysmem_freeptr(*kinds);
        *texts = *kinds = nullptr;
        return;
    }
    for (size_t i = 0; i < found.size(); ++i) {
        (*texts)[i] = found[i].text;
        (*kinds)[i] = found[i].kind;
    }
    *count = static_cast<t_atom_long>(found.size());
}
