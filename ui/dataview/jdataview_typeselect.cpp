// Typing to select: the typed text is matched against the upper-case texts of the type-select
// column, kept sorted in an index built on the first key.

#include <algorithm>
#include <cctype>

#include "runtime/host/text.h"
#include "ui/dataview/jdataview_internal.h"

namespace {

constexpr t_atom_long kIndexTextSize = 512;
// Only the first 31 characters of a cell's text are kept, so texts that differ later than that
// count as equal in the index.
constexpr size_t kIndexedChars = 31;

using TypeIndex = std::vector<std::pair<std::string, t_rowid>>;

// The cast to unsigned char is needed because toupper is undefined for a negative char.
std::string upper(std::string text) {
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TypeIndex build_index(t_jdataview *x) {
    TypeIndex index;
    for (t_jdataview_section *section : *x->sections) {
        // Rows of closed sections stay out, so a match is a row of an open section.
        if (!section->open) continue;
        for (t_atom_long i = 0; i < indexmap_getcount(section->rows); ++i) {
            t_rowid id = indexmap_getid(section->rows, i);
            std::string text = jdataview_celltext(x, x->typeselectcolumn->name, id, kIndexTextSize);
            index.emplace_back(upper(text.substr(0, kIndexedChars)), id);
        }
    }
    // The stable sort keeps equal texts in section and row order, which decides the entry
    // longest_match() returns on a tie.
    std::stable_sort(index.begin(), index.end(), [](const auto &a, const auto &b) {
        return text_casecompare_lowered(a.first.c_str(), b.first.c_str()) < 0;
    });
    return index;
}

size_t common_prefix(const std::string &a, const std::string &b) {
    size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n])
        ++n;
    return n;
}

// The entry sharing the longest prefix with the typed text; the earliest wins ties.
const TypeIndex::value_type *longest_match(const TypeIndex &index, const std::string &typed) {
    const TypeIndex::value_type *best = nullptr;
    size_t bestlength = 0;
    for (const auto &entry : index) {
        size_t length = common_prefix(entry.first, typed);
        if (length > bestlength) {
            best = &entry;
            bestlength = length;
        } else if (best && length < bestlength) {
            // The sort puts entries with a common prefix side by side, so once the shared length
            // drops nothing later can beat it. With ALPHA, BERLIN, BETA, CAT and "BET" the lengths
            // are 0, 2, 3, 0, and the loop stops at CAT with BETA.
            break;
        }
    }
    return best;
}

unsigned char first_char(const std::string &text) {
    return text.empty() ? 0 : static_cast<unsigned char>(text[0]);
}

// Without any match: the entry where the typed character would sort in.
const TypeIndex::value_type *nearest(const TypeIndex &index, unsigned char c) {
    // The later entry of the pair is returned: with first letters A, C, F a typed D falls between
    // C and F and gives F.
    for (size_t i = 1; i < index.size(); ++i)
        if (first_char(index[i].first) >= c && first_char(index[i - 1].first) <= c)
            return &index[i];
    if (c < first_char(index.front().first)) return &index.front();
    if (c >= first_char(index.back().first)) return &index.back();
    return nullptr;
}

} // namespace

void jdataview_settypeselectcolumn(t_jdataview *x, t_jcolumn *col) {
    x->typeselectcolumn = col;
    // The index holds texts of the previous column, so it cannot outlive the change.
    delete x->typeselectindex;
    x->typeselectindex = nullptr;
}

void jdataview_typeselect(t_jdataview *x, const char *typed) {
    if (!x->typeselectcolumn) return;
    if (!typed || !*typed) {
        // Empty or null text ends the search. The index is a snapshot, so rows changed since the
        // first key are seen only after it is dropped here and built again.
        delete x->typeselectindex;
        x->typeselectindex = nullptr;
        return;
    }
    if (!x->typeselectindex) x->typeselectindex = new TypeIndex(build_index(x));
    const TypeIndex &index = *x->typeselectindex;
    // nearest() reads front() and back(), which need at least one entry.
    if (index.empty()) return;
    std::string text = upper(typed);
    const TypeIndex::value_type *found = longest_match(index, text);
    if (!found) found = nearest(index, first_char(text));
    if (!found) return;
    jdataview_forcecellvisible(x, x->typeselectcolumn->name, found->second);
    jdataview_selectcell(x, x->typeselectcolumn->name, found->second);
}
