// font info: the old-style font numbers and names, and the font maps.
#include "graphics/fontinfo.h"

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vek_symbol.h"
#include "runtime/host/narrow.h"

namespace {

constexpr size_t kNameBufferSize = 1024; // a lower-cased name is cut to 1023 bytes

// The name keeps the spelling it was stored with; the lower-cased form serves only as a key in
// byName.
struct FontEntry {
    t_symbol *name;
    short number;
};

struct BuiltinFont {
    short number;
    const char *name;
};

// The old numbers with a family of their own. A name several rows share keeps the number of its
// last row, so "Arial", "Times New Roman" and "Courier New" answer 139, 140 and 141.
constexpr BuiltinFont kBuiltinFonts[] = {
    {0, "Arial"},
    {1, "Arial"},
    {2, "Times New Roman"},
    {3, "Arial"},
    {4, "Courier New"},
    {5, "Times New Roman"},
    {6, "Times New Roman"},
    {7, "Times New Roman"},
    {8, "Times New Roman"},
    {9, "Times New Roman"},
    {10, "Arial"},
    {11, "Wingdings"},
    {12, "Baskerville Old Face"},
    {20, "Times New Roman"},
    {22, "Courier New"},
    {23, "Symbol"},
    {24, "Wingdings"},
    {139, "Arial"},
    {140, "Times New Roman"},
    {141, "Courier New"},
    {307, "Wide Latin"},
    {308, "Wingdings 2"},
    {309, "Wingdings 3"},
    {310, "WST_Czec"},
    {311, "WST_Engl"},
    {312, "WST_Fren"},
    {313, "WST_Germ"},
    {314, "WST_Ital"},
    {315, "WST_Span"},
    {12077, "Arial Black"},
};

// The entries vector owns the records, and the two maps only point at them. Each record has its
// own heap block, so the pointers hold when the vector grows, and a replaced record stays owned.
struct FontTables {
    std::vector<std::unique_ptr<FontEntry>> entries;
    std::map<short, FontEntry *> byNumber;
    std::map<t_symbol *, FontEntry *> byName;
};

std::optional<FontTables> &tables() {
    static std::optional<FontTables> t;
    return t;
}

struct FontMaps {
    std::vector<FontMapEntry> current;
    std::vector<FontMapEntry> saved;
};

std::optional<FontMaps> &maps() {
    static std::optional<FontMaps> m;
    return m;
}

// Only ASCII letters are folded, whatever the locale. The name must not be null.
t_symbol *lowerCased(const t_symbol *name) {
    char buffer[kNameBufferSize];
    std::strncpy(buffer, name->s_name, kNameBufferSize - 1);
    // strncpy leaves no terminator when the name fills the whole count.
    buffer[kNameBufferSize - 1] = '\0';
    for (char *c = buffer; *c; ++c)
        if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
    // Equal text gives the same symbol, so the pointer can serve as a map key.
    return gensym(buffer);
}

} // namespace

void fontinfo_init() {
    // A second run would put the built-in rows back over fonts stored since.
    static bool done = false;
    if (done) return;
    done = true;
    for (const BuiltinFont &f : kBuiltinFonts)
        fontinfo_store(f.number, gensym(f.name));
}

void fontinfo_store(t_atom_long number, t_symbol *name) {
    if (!name) return;
    if (!tables()) tables().emplace();
    auto entry = std::make_unique<FontEntry>(FontEntry{name, narrow_wrapped<short>(number)});
    // The last store wins in each map separately. Storing Arial as 0 and later as 139 leaves
    // number 0 answering "Arial" while the name answers 139.
    tables()->byNumber[entry->number] = entry.get();
    tables()->byName[lowerCased(name)] = entry.get();
    // This must come last, since the move empties the local pointer that the maps were filled
    // from.
    tables()->entries.push_back(std::move(entry));
}

t_symbol *fontinfo_getname(short number) {
    if (tables()) {
        const auto it = tables()->byNumber.find(number);
        if (it != tables()->byNumber.end() && it->second->name->s_name[0]) return it->second->name;
    }
    return gensym("Arial");
}

short fontinfo_getnumber(t_symbol *name) {
    if (!tables() || !name) return -1;
    // The lookup folds case as the store did, so "ARIAL" also finds 139; an unknown name gives -1.
    const auto it = tables()->byName.find(lowerCased(name));
    return it == tables()->byName.end() ? -1 : it->second->number;
}

short fontinfo_getsize(t_atom_long size) {
    return narrow_wrapped<short>(size);
}

void fontmap_init() {
    if (!maps()) maps().emplace();
}

t_symbol *fontmap_getmapping(t_symbol *name, long *mapped) {
    // Names are compared as symbols, so case counts here. Only one step is followed: with A to B
    // and B to C, A gives B.
    if (maps())
        for (const FontMapEntry &e : maps()->current)
            if (e.from == name) {
                if (mapped) *mapped = 1;
                return e.to;
            }
    if (mapped) *mapped = 0;
    return name;
}

void fontmap_set(t_symbol *from, t_symbol *to, bool generic) {
    if (!maps()) return;
    for (FontMapEntry &e : maps()->current)
        if (e.from == from) {
            // Only the target changes; the generic mark keeps its first value.
            e.to = to;
            return;
        }
    maps()->current.push_back({from, to, generic ? 1 : 0});
}

void fontmap_addsaved(t_symbol *from, t_symbol *to, bool generic) {
    // Unlike fontmap_set, this appends without looking for an earlier entry, so duplicates stay in
    // order.
    if (maps()) maps()->saved.push_back({from, to, generic ? 1 : 0});
}

const FontMapEntry *fontmap_saved(size_t *count) {
    *count = maps() ? maps()->saved.size() : 0;
    // The pointer goes into the vector's own storage and holds only until the next
    // fontmap_addsaved.
    return maps() && !maps()->saved.empty() ? maps()->saved.data() : nullptr;
}
