// user history: the texts typed per category, newest first, read from "userhistory.vekpref" on
// first use and written back at shutdown.
#include "app/userhistory.h"

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "app/app_init.h"
#include "runtime/host/dictionary.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_object.h"
#include "vek_preferences.h"
#include "vek_symbol.h"
#include "vek_sysinfo.h"
#include "vek_sysmem.h"

namespace {

// Holds the typed texts in one process-wide History and converts it to and from the dictionary
// form of its file. Adding and querying call load_once first, which reads the file at most once
// until userhistory_clear resets it. The public functions take the mutex and the helpers expect it
// to be held, so a helper must not call a public function. Texts and categories are compared as
// symbol pointers, not by characters.
constexpr const char *kFile = "userhistory.vekpref";

// The three symbols are never null: or_empty or a check in userhistory_add sees to that, and
// readers use s_name without testing.
struct Entry {
    t_symbol *text;
    t_symbol *kind;
    t_symbol *othertext;
    t_atom_long date;
};

struct History {
    std::mutex lock;
    // Means that loading was tried or made needless, not that it succeeded.
    bool loaded = false;
    std::vector<std::pair<t_symbol *, std::vector<Entry>>> categories; // in the order made
    t_atom_long (*clock)() = nullptr;
};

History &history() {
    // Never deleted, so the history can still be used while static objects are destroyed at exit.
    static auto *h = new History;
    return *h;
}

t_symbol *or_empty(t_symbol *s) {
    return s ? s : gensym("");
}

t_atom_long now(const History &h) {
    return h.clock ? h.clock() : static_cast<t_atom_long>(systime_seconds());
}

// Makes the category when it is missing. The reference holds only until another category is added,
// since the vector may then move its elements.
std::vector<Entry> &category_of(History &h, t_symbol *category) {
    for (auto &c : h.categories)
        if (c.first == category) return c.second;
    h.categories.emplace_back(category, std::vector<Entry>{});
    return h.categories.back().second;
}

// Unlike category_of it adds nothing, so a query does not leave an empty category to be saved.
const std::vector<Entry> *find_category(History &h, t_symbol *category) {
    for (auto &c : h.categories)
        if (c.first == category) return &c.second;
    return nullptr;
}

t_symbol *sym_entry(t_dictionary *d, const char *key) {
    t_symbol *s = nullptr;
    return d && dictionary_getsym(d, gensym(key), &s) == VEK_ERR_NONE ? or_empty(s) : gensym("");
}

Entry entry_from(const t_atom *a) {
    t_dictionary *d = nullptr;
    // An atom that is not a dictionary leaves d null; it still becomes an entry, with empty texts
    // and date 0.
    if (atom_gettype(a) == ATOM_OBJ && object_classname(atom_getobj(a)) == gensym("dictionary"))
        d = static_cast<t_dictionary *>(atom_getobj(a));
    t_atom_long date = 0;
    if (d && dictionary_getlong(d, gensym("date"), &date) != VEK_ERR_NONE) date = 0;
    return Entry{sym_entry(d, "text"), sym_entry(d, "kind"), sym_entry(d, "othertext"), date};
}

void read_category(History &h, t_dictionary *d, t_symbol *key) {
    std::vector<Entry> &entries = category_of(h, key);
    // Appending keeps the file's order, which is already newest first.
    dictionary_eachatom(d, key, [&entries](t_atom *a) { entries.push_back(entry_from(a)); });
}

void read_dictionary(History &h, t_dictionary *d) {
    // Cleared before the dictionary is checked, so a null one leaves an empty history.
    h.categories.clear();
    t_atom_long n = 0;
    t_symbol **keys = nullptr;
    if (!d || dictionary_getkeys_ordered(d, &n, &keys) != VEK_ERR_NONE) return;
    for (t_atom_long i = 0; i < n; ++i)
        read_category(h, d, keys[i]);
    dictionary_freekeys(d, n, keys);
}

void load_once(History &h) {
    if (h.loaded) return;
    // Set before reading, so a missing or unreadable file is not tried again at each use.
    h.loaded = true;
    t_dictionary *d = nullptr;
    if (preferences_readdictionary(kFile, &d) == VEK_ERR_NONE && d) read_dictionary(h, d);
    if (d) object_free(d);
}

t_dictionary *entry_dictionary(const Entry &e) {
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, gensym("kind"), e.kind);
    // Left out when empty; sym_entry supplies the empty symbol again on reading.
    if (e.othertext->s_name[0]) dictionary_appendsym(d, gensym("othertext"), e.othertext);
    dictionary_appendlong(d, gensym("date"), e.date);
    dictionary_appendsym(d, gensym("text"), e.text);
    return d;
}

t_atomarray *category_array(const std::vector<Entry> &entries) {
    t_atomarray *array = atomarray_new(0, nullptr);
    // Makes the array own the entry dictionaries, so they go when it is freed.
    atomarray_flags(array, ATOMARRAY_FLAG_FREECHILDREN);
    for (const Entry &e : entries) {
        t_atom a;
        atom_setobj(&a, entry_dictionary(e));
        atomarray_appendatom(array, &a);
    }
    return array;
}

// Returns null when memory runs out. The caller passes only lists with at least one element.
t_symbol **new_symbols(const std::vector<t_symbol *> &v) {
    auto *a = static_cast<t_symbol **>(sysmem_newptr(sizeof(t_symbol *) * v.size()));
    for (size_t i = 0; a && i < v.size(); ++i)
        a[i] = v[i];
    return a;
}

// The array goes to the caller, or is freed here when the caller passed no place for it.
template <class T> void hand_over(T *made, T **out) {
    if (out)
        *out = made;
    else if (made)
        sysmem_freeptr(made);
}

} // namespace

void userhistory_add(t_symbol *category, t_symbol *text, t_symbol *kind, t_symbol *othertext) {
    if (!category || !text) return;
    History &h = history();
    std::lock_guard<std::mutex> guard(h.lock);
    load_once(h);
    std::vector<Entry> &entries = category_of(h, category);
    // Removing the old entry before inserting moves a repeated text to the front: adding a to [b,
    // a] gives [a, b] with a's new kind and date. The loop must stop after the erase, which
    // invalidates its iterator.
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->text == text) {
            entries.erase(it);
            break;
        }
    entries.insert(entries.begin(), Entry{text, or_empty(kind), or_empty(othertext), now(h)});
}

void userhistory_getentries(t_symbol *category, const char *pattern, t_atom_long *count,
                            t_symbol ***texts, t_symbol ***kinds) {
    std::vector<t_symbol *> found, foundkinds;
    {
        // The lock covers only the search; the arrays are built after it is released.
        History &h = history();
        std::lock_guard<std::mutex> guard(h.lock);
        load_once(h);
        if (const std::vector<Entry> *entries = find_category(h, category))
            for (const Entry &e : *entries)
                if (std::strstr(e.text->s_name, pattern ? pattern : "")) {
                    found.push_back(e.text);
                    foundkinds.push_back(e.kind);
                }
    }
    t_symbol **t = found.empty() ? nullptr : new_symbols(found);
    t_symbol **k = found.empty() ? nullptr : new_symbols(foundkinds);
    // Both arrays or neither: if one allocation fails the other is freed, and the caller sees a
    // count of 0.
    if (!t || !k) {
        if (t) sysmem_freeptr(t);
        if (k) sysmem_freeptr(k);
        t = k = nullptr;
    }
    if (count) *count = t ? static_cast<t_atom_long>(found.size()) : 0;
    hand_over(t, texts);
    hand_over(k, kinds);
}

t_atom_long userhistory_getdate(t_symbol *category, t_symbol *text) {
    History &h = history();
    std::lock_guard<std::mutex> guard(h.lock);
    load_once(h);
    if (const std::vector<Entry> *entries = find_category(h, category))
        for (const Entry &e : *entries)
            if (e.text == text) return e.date;
    // Differs from 0, which is the date of an entry whose file record had none.
    return -1;
}

t_dictionary *userhistory_todictionary() {
    History &h = history();
    std::lock_guard<std::mutex> guard(h.lock);
    // Does not load the file, so the result is null if nothing used the history. userhistory_save
    // then leaves the file alone.
    if (h.categories.empty()) return nullptr;
    t_dictionary *d = dictionary_new();
    for (const auto &c : h.categories)
        dictionary_appendatomarray(d, c.first, category_array(c.second));
    return d;
}

void userhistory_fromdictionary(t_dictionary *d) {
    History &h = history();
    std::lock_guard<std::mutex> guard(h.lock);
    // Otherwise the next use would read the file and replace what was just given.
    h.loaded = true;
    read_dictionary(h, d);
}

void userhistory_clear() {
    History &h = history();
    std::lock_guard<std::mutex> guard(h.lock);
    h.categories.clear();
    h.loaded = false;
}

void userhistory_setclock(t_atom_long (*clock)()) {
    History &h = history();
    std::lock_guard<std::mutex> guard(h.lock);
    h.clock = clock;
}

void userhistory_save() {
    // Takes and releases the lock inside this call, so the file is written without it. Holding the
    // lock here would deadlock, as the mutex is not recursive.
    t_dictionary *d = userhistory_todictionary();
    if (!d) return;
    preferences_writedictionary(d, kFile);
    object_free(d);
}
