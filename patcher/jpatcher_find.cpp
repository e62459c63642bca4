// patcher find: the "find" message, a search of the boxes of a patcher and of its subpatchers by
// class name, box text and scripting name.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "patcher/jpatcher.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/textfield.h"
#include "runtime/host/class.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_linklist.h"
#include "vek_loading.h"
#include "vek_object.h"
#include "vek_sysmem.h"

namespace {

constexpr size_t kSearchTextMax = 2047;
constexpr t_atom_long kByClass = 0x1;
constexpr t_atom_long kByText = 0x2;
constexpr t_atom_long kByName = 0x4;
constexpr t_atom_long kCaseSensitive = 0x10000;
constexpr t_atom_long kWholeText = 0x20000;

struct Search {
    std::string text;
    t_atom_long flags = 0;
    t_jpatcher *top = nullptr;
    t_class *lastClass = nullptr; // boxes of one class in a row answer as the first did
    bool lastClassMatched = false;
    t_class *lastHolder = nullptr; // likewise the class last asked whether it holds patchers
    bool lastHolderHolds = false;
    std::vector<t_object *> matches;
    std::vector<std::pair<t_jpatcher *, t_atom_long>> subpatchers;
};

// ASCII letters only: the bytes of other UTF-8 characters stay as they are.
char folded_char(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), folded_char);
    return out;
}

// Whether the candidate holds the folded search text (not empty, no NUL), in any case: one pass
// over the candidate's bytes, its length never taken; a compare stops at its terminating NUL.
bool contains_folded(const char *candidate, std::string_view wanted) {
    for (const char *p = candidate; *p; ++p) {
        if (folded_char(*p) != wanted[0]) continue;
        size_t j = 1;
        while (j < wanted.size() && folded_char(p[j]) == wanted[j])
            ++j;
        if (j == wanted.size()) return true;
    }
    return false;
}

bool equals_folded(std::string_view candidate, std::string_view wanted) {
    return candidate.size() == wanted.size() &&
           std::equal(candidate.begin(), candidate.end(), wanted.begin(),
                      [](char c, char w) { return folded_char(c) == w; });
}

bool text_matches(const Search &search, const char *candidate) {
    if (!candidate) candidate = "";
    if (!(search.flags & (kWholeText | kCaseSensitive)))
        return contains_folded(candidate, search.text);
    const std::string_view c = candidate;
    if (!(search.flags & kCaseSensitive)) return equals_folded(c, search.text);
    return search.flags & kWholeText ? c == search.text
                                     : c.find(search.text) != std::string_view::npos;
}

// The class of the object the box holds (the box itself for a box that is its own object).
bool class_matches(Search &search, t_jbox *b) {
    t_class *c = b->b_firstin ? class_of(b->b_firstin) : nullptr;
    if (c && c == search.lastClass) return search.lastClassMatched;
    search.lastClass = c;
    t_symbol *name = c ? object_classname(b->b_firstin) : nullptr;
    search.lastClassMatched = text_matches(search, name ? name->s_name : "");
    return search.lastClassMatched;
}

bool box_matches(Search &search, t_jbox *b) {
    if ((search.flags & kByClass) && class_matches(search, b)) return true;
    if ((search.flags & kByText) && b->b_textfield &&
        text_matches(search, textfield_text(reinterpret_cast<t_textfield *>(b->b_textfield))))
        return true;
    return (search.flags & kByName) && b->b_varname && b->b_varname->s_name[0] &&
           text_matches(search, b->b_varname->s_name);
}

void count_in_subpatcher(Search &search, t_jpatcher *sub) {
    for (auto &entry : search.subpatchers)
        if (entry.first == sub) {
            ++entry.second;
            return;
        }
    search.subpatchers.emplace_back(sub, 1);
}

void visit(Search &search, t_jbox *b) {
    if (!box_matches(search, b)) return;
    if (b->b_patcher == search.top)
        search.matches.push_back(&b->b_ob);
    else
        count_in_subpatcher(search, b->b_patcher);
}

// Whether the object's class answers "subpatcher" (one lookup for a run of one class).
bool may_hold_patchers(Search &search, t_object *o) {
    t_class *c = class_of(o);
    if (c != search.lastHolder) {
        search.lastHolder = c;
        search.lastHolderHolds = zgetfn(o, gensym("subpatcher")) != nullptr;
    }
    return search.lastHolderHolds;
}

// The walk waits on memory: the box after next is fetched, and the records the next box points
// to (reading them would wait).
void prefetch_ahead(const t_linklist_node *n) {
    const t_linklist_node *next = n->n_next;
    if (!next) return;
    if (next->n_next) __builtin_prefetch(next->n_next->n_item);
    const auto *b = static_cast<const t_jbox *>(next->n_item);
    __builtin_prefetch(b->b_firstin);
    __builtin_prefetch(b->b_textfield);
}

// Every box of the patcher in list order, each followed by the boxes of the subpatchers of the
// object it holds. The walk calls out to nothing that could change the lists.
void walk(Search &search, t_jpatcher *x) {
    for (t_linklist_node *n = x->p_boxes ? x->p_boxes->l_head : nullptr; n; n = n->n_next) {
        auto *b = static_cast<t_jbox *>(n->n_item);
        prefetch_ahead(n);
        visit(search, b);
        t_object *inner = b->b_firstin != &b->b_ob ? b->b_firstin : nullptr;
        if (!inner || !may_hold_patchers(search, inner)) continue;
        for (t_atom_long i = 0;; ++i) {
            t_atom_long index = i;
            t_object *sub = object_subpatcher(inner, &index, nullptr);
            if (!sub) break;
            walk(search, reinterpret_cast<t_jpatcher *>(sub));
        }
    }
}

// A new atom array of count atoms filled by fill(i, atom), or null for none.
template <typename Fill> t_atom *new_atoms(size_t count, Fill fill) {
    if (count == 0) return nullptr;
    auto *atoms = static_cast<t_atom *>(sysmem_newptr(count * sizeof(t_atom)));
    if (!atoms) return nullptr;
    for (size_t i = 0; i < count; ++i)
        fill(i, atoms + i);
    return atoms;
}

void answer(const Search &search, t_atom_long *count, t_atom **matches, t_atom_long *subcount,
            t_atom **pairs) {
    t_atom *m = new_atoms(search.matches.size(),
                          [&](size_t i, t_atom *a) { atom_setobj(a, search.matches[i]); });
    *matches = m;
    *count = m ? static_cast<t_atom_long>(search.matches.size()) : 0;
    const auto &subs = search.subpatchers;
    t_atom *p = new_atoms(subs.size() * 2, [&](size_t i, t_atom *a) {
        if (i % 2 == 0)
            atom_setsym(a, subs[i / 2].first->p_uniquekey);
        else
            atom_setlong(a, subs[i / 2].second);
    });
    *pairs = p;
    *subcount = p ? static_cast<t_atom_long>(subs.size()) : 0;
}

void *find_method(t_jpatcher *x, const char *text, t_ptr_int flags, t_atom_long *count,
                  t_atom **matches, t_atom_long *subcount, t_atom **pairs) {
    if (!count || !matches || !subcount || !pairs) return nullptr;
    *count = *subcount = 0;
    *matches = *pairs = nullptr;
    if (!text || !*text) return nullptr;
    Search search;
    search.flags = static_cast<t_atom_long>(flags);
    search.top = x;
    std::string_view wanted(text);
    wanted = wanted.substr(0, kSearchTextMax);
    search.text = search.flags & kCaseSensitive ? std::string(wanted) : lowered(wanted);
    walk(search, x);
    answer(search, count, matches, subcount, pairs);
    return nullptr;
}

} // namespace

t_object *jpatcher_findbykey(t_symbol *key) {
    for (t_jpatcher *p : jpatcher_all())
        if (p->p_uniquekey == key) return &p->p_ob;
    return nullptr;
}

void jpatcher_addfindmethods(t_class *c) {
    class_addmethod(c, as_method(find_method), "find", ATOM_CCALL, 0);
}
