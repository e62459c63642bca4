// patcher find: the "find" message, a search of the boxes of a patcher and of its subpatchers by
// class name, box text and scripting name.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "patcher/jpatcher.h"
#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/textfield.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_sysmem.h"

namespace {

constexpr size_t kSearchTextMax = 2047;
constexpr t_atom_long kByClass = 0x1;
constexpr t_atom_long kByText = 0x2;
constexpr t_atom_long kByName = 0x4;
constexpr t_atom_long kCaseSensitive = 0x10000;
constexpr t_atom_long kWholeText = 0x20000;
constexpr t_atom_long kDescendAndPassBoxes = 7; // the walk: descend, every box, pass the box

struct Search {
    std::string text;
    t_atom_long flags = 0;
    t_jpatcher *top = nullptr;
    std::string folded; // the candidate lowercased, reused from box to box
    std::vector<t_object *> matches;
    std::vector<std::pair<t_jpatcher *, t_atom_long>> subpatchers;
};

std::string lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool text_matches(Search &search, const char *candidate) {
    std::string_view c = candidate ? candidate : "";
    if (!(search.flags & kCaseSensitive)) {
        search.folded.assign(c);
        for (char &ch : search.folded)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        c = search.folded;
    }
    if (search.flags & kWholeText) return c == search.text;
    return c.find(search.text) != std::string_view::npos;
}

// The class of the object the box holds (the box itself for a box that is its own object).
const char *class_text(t_jbox *b) {
    t_symbol *name = b->b_firstin ? object_classname(b->b_firstin) : nullptr;
    return name ? name->s_name : "";
}

bool box_matches(Search &search, t_jbox *b) {
    if ((search.flags & kByClass) && text_matches(search, class_text(b))) return true;
    if ((search.flags & kByText) && b->b_textfield &&
        text_matches(search, textfield_getptr(reinterpret_cast<t_textfield *>(b->b_textfield))))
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

void *visit(Search *search, t_jbox *b) {
    if (!box_matches(*search, b)) return nullptr;
    if (b->b_patcher == search->top)
        search->matches.push_back(&b->b_ob);
    else
        count_in_subpatcher(*search, b->b_patcher);
    return nullptr;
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
    jpatcher_iterate(x, as_method(visit), &search, kDescendAndPassBoxes, nullptr);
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
