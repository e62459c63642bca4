// The type lists of the open and save dialogs, built from the file-type registry, and the new
// file name when the user picks another type.
#include "storage/dialogs/dialogchooser.h"

#include <algorithm>
#include <cstring>

#include "storage/paths/fileformat_internal.h"
#include "vek_fileformat.h"
#include "runtime/host/text.h"

namespace {

// Turns file types into the type list of a dialog, and turns a picked entry of that list back into
// a file-name suffix. Suffixes come from the registry with their leading dot, so joining them with
// stars gives the patterns, and the patterns are the only record of suffixes that the renaming
// step consults. A list is therefore built first, an entry is then looked up in it by type, and a
// changed pick rewrites the typed name against the same list. No state is kept between calls.
constexpr short kMaxSuffixes = 64;

std::vector<std::string> suffixes_of(t_fourcc type) {
    t_symbol *found[kMaxSuffixes];
    // Goes in as the room in the array and comes back as the number of suffixes found, which
    // bounds the loop below.
    short count = kMaxSuffixes;
    fileformat_getsuffixes(type, found, &count);
    std::vector<std::string> out;
    for (short i = 0; i < count; ++i)
        out.emplace_back(found[i]->s_name);
    return out;
}

// The first part gets `before` and the later ones get `between`, so the star can be put on the
// first suffix only or on each: .a and .b with "*" and ";*" give "*.a;*.b".
std::string joined(const std::vector<std::string> &parts, const char *before, const char *between) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? between : before) + parts[i];
    return out;
}

// "All Documents (*.a, .b)" with "*.a;*.b": each suffix once, in the types' order.
DialogFilter all_documents(const t_fourcc *types, short count) {
    std::vector<std::string> all;
    for (short i = 0; i < count; ++i)
        for (const std::string &s : suffixes_of(types[i]))
            if (std::find(all.begin(), all.end(), s) == all.end()) all.push_back(s);
    return {"All Documents (" + joined(all, "*", ", ") + ")", joined(all, "*", ";*"), 0};
}

std::string type_text(t_fourcc type) {
    // The highest byte is the first character; the fifth byte ends the C string the result is made
    // from.
    const char c[5] = {static_cast<char>(type >> 24), static_cast<char>(type >> 16),
                       static_cast<char>(type >> 8), static_cast<char>(type), 0};
    return c;
}

DialogFilter type_entry(t_fourcc type, const std::vector<std::string> &suffixes) {
    // Needs at least one suffix. The label registered for the first one names the whole entry;
    // without a label the type's four characters followed by "Files" stand in.
    t_fileformat *first = fileformat_entry(suffixes[0].c_str(), type);
    std::string head = first && first->label && first->label->s_name[0]
                           ? std::string(first->label->s_name) + " ("
                           : type_text(type) + " Files (";
    return {head + joined(suffixes, "*", ", *") + ")", joined(suffixes, "*", ";*"), type};
}

std::vector<std::string> split_patterns(const std::string &pattern) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = pattern.find(';', start)) != std::string::npos; start = end + 1)
        out.push_back(pattern.substr(start, end - start));
    // The part after the last semicolon, or the whole pattern when it has none, so the result
    // always has at least one part.
    out.push_back(pattern.substr(start));
    return out;
}

// Whether ".suffix" is one of the pattern's "*.suffix" parts, ignoring case.
bool pattern_holds(const std::string &pattern, const std::string &suffix) {
    const std::string wanted = "*" + suffix;
    for (const std::string &part : split_patterns(pattern))
        if (text_casecompare(part.c_str(), wanted.c_str()) == 0) return true;
    return false;
}

// The suffix the picked entry gives a name: the default extension when the entry holds it, else
// the entry's first suffix; empty when that is "*".
std::string picked_suffix(const std::string &pattern, const std::string &defaultextension) {
    if (!defaultextension.empty() && pattern_holds(pattern, "." + defaultextension))
        return defaultextension;
    // For "*.txt;*.pat" the dot is at 1 and the semicolon at 5, so three characters, "txt", are
    // taken. Without a semicolon the count runs past the end and substr stops at the end of the
    // pattern.
    const size_t dot = pattern.find('.');
    if (dot == std::string::npos) return {};
    std::string first = pattern.substr(dot + 1, pattern.find(';', dot) - dot - 1);
    return first == "*" ? std::string() : first;
}

} // namespace

std::vector<DialogFilter> dialog_buildfilters(const t_fourcc *types, short count,
                                              bool alldocuments) {
    std::vector<DialogFilter> out{{"All Files (*.*)", "*.*", 0}};
    // A null list or a negative count leaves just the entry of all files.
    if (!types || count < 0) count = 0;
    if (alldocuments && count > 1) out.push_back(all_documents(types, count));
    for (short i = 0; i < count; ++i) {
        std::vector<std::string> suffixes = suffixes_of(types[i]);
        // A type without suffixes gets no entry, so positions in the list need not match positions
        // in `types`; use dialog_filterfortype to find one.
        if (!suffixes.empty()) out.push_back(type_entry(types[i], suffixes));
    }
    return out;
}

size_t dialog_filterfortype(const std::vector<DialogFilter> &filters, t_fourcc type) {
    // Type 0 skips the search, because the entries of all files and all documents carry 0
    // themselves.
    for (size_t i = 1; type && i < filters.size(); ++i)
        if (filters[i].type == type) return i;
    return filters.size() > 1 ? 1 : 0;
}

std::string dialog_typechangedname(const std::string &name,
                                   const std::vector<DialogFilter> &filters, size_t picked,
                                   const std::string &defaultextension) {
    // Without a slash find_last_of gives npos, and adding 1 wraps to 0, which keeps the whole
    // name.
    std::string leaf = name.substr(name.find_last_of('/') + 1);
    if (picked >= filters.size()) return leaf;
    const std::string &pattern = filters[picked].pattern;
    const std::string suffix = picked_suffix(pattern, defaultextension);
    if (suffix.empty()) return leaf;
    const size_t dot = leaf.rfind('.');
    if (dot != std::string::npos) {
        const std::string current = leaf.substr(dot);
        // A suffix the picked entry already accepts stays, even when it is not the entry's first
        // one.
        if (pattern_holds(pattern, current)) return leaf;
        // Only a suffix that some entry lists is replaced: with .txt and .pat listed, picking .pat
        // turns "take.txt" into "take.pat", but "take.v2" into "take.v2.pat". The "*.*" entry does
        // not make other suffixes known, since patterns are compared as text.
        const bool known = std::any_of(filters.begin(), filters.end(), [&](const DialogFilter &f) {
            return pattern_holds(f.pattern, current);
        });
        if (known) leaf.erase(dot);
    }
    return leaf + "." + suffix;
}
