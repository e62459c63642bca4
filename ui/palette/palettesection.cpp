// palette sections: a category query's result as ordered sections of item objects, their flags
// carried over from the sections they replace.
#include "ui/palette/palettesection.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// "Basic" first, then by bytes.
bool comes_before(const t_qlookupcategory *a, const t_qlookupcategory *b) {
    t_symbol *first = gensym(kPaletteFirstCategory);
    // When exactly one of the two is "Basic", it wins whatever its bytes: "Audio" against "Basic"
    // gives false although 'A' sorts lower. Two equal names fall through to strcmp, which gives 0
    // and so false, as std::sort requires.
    if ((a->name == first) != (b->name == first)) return a->name == first;
    return std::strcmp(a->name->s_name, b->name->s_name) < 0;
}

std::vector<t_qlookupcategory *> sorted_categories(t_hashtab *result) {
    std::vector<t_qlookupcategory *> out;
    t_atom_long count = 0;
    t_symbol **keys = nullptr;
    // A null result or a failed key query gives an empty list, which palettesection_build turns
    // into a null array with a count of 0.
    if (!result || hashtab_getkeys(result, &count, &keys) != 0) return out;
    for (t_atom_long i = 0; i < count; ++i) {
        t_object *found = nullptr;
        if (hashtab_lookup(result, keys[i], &found) == 0 && found)
            out.push_back(reinterpret_cast<t_qlookupcategory *>(found));
    }
    // Just the key array is released here. The categories in the list still belong to the table,
    // so the result must outlive the sections being built.
    if (keys) sysmem_freeptr(keys);
    std::sort(out.begin(), out.end(), comes_before);
    return out;
}

void fill_section(t_palettesection &s, const t_qlookupcategory *c, const t_palettesection *was,
                  t_palette_makeitem make) {
    s.name = c->name;
    s.open = was ? was->open : 1;
    s.showall = was ? was->showall : 1;
    t_atom_long n = linklist_getsize(c->entries);
    // An empty category still gets one slot, so a null items pointer can only mean that the
    // allocation failed.
    s.items = static_cast<t_object **>(sysmem_newptrclear(sizeof(t_object *) * (n ? n : 1)));
    for (s.fill = 0; s.items && s.fill < n; ++s.fill)
        s.items[s.fill] = make(static_cast<t_dictionary *>(linklist_getindex(c->entries, s.fill)));
    // The count is set last and stays 0 without an array, so loops over the items never index a
    // null pointer.
    s.count = s.items ? n : 0;
}

} // namespace

t_palettesection *palettesection_build(t_hashtab *result, const t_palettesection *previous,
                                       t_atom_long previouscount, t_palette_makeitem make,
                                       t_atom_long *count) {
    *count = 0;
    std::vector<t_qlookupcategory *> categories = sorted_categories(result);
    if (categories.empty()) return nullptr;
    auto *sections = static_cast<t_palettesection *>(
        sysmem_newptrclear(sizeof(t_palettesection) * categories.size()));
    if (!sections) return nullptr;
    for (t_qlookupcategory *c : categories) {
        // The cast serves just the signature of palettesection_find; the previous sections are
        // only read.
        const t_palettesection *was =
            palettesection_find(const_cast<t_palettesection *>(previous), previouscount, c->name);
        fill_section(sections[(*count)++], c, was, make);
    }
    return sections;
}

void palettesection_filter(t_palettesection **sections, t_atom_long *count, t_palette_makeitem make,
                           t_qlookup_filter filter, void *data, t_atom_long flags,
                           t_atom_long queries, t_object **objects) {
    t_hashtab *result = qlookup_query(filter, data, flags, queries, objects);
    t_palettesection *previous = *sections;
    // palettesection_build zeroes *count before it reads the previous sections, so the old count
    // needs its own copy.
    t_atom_long previouscount = *count;
    *sections = palettesection_build(result, previous, previouscount, make, count);
    // The old sections go after the build, which copies their open and show-all flags, and the
    // result goes after that, because the build reads its categories.
    palettesection_free(previous, previouscount);
    if (result) object_free(result);
}

void palettesection_free(t_palettesection *sections, t_atom_long count) {
    if (!sections) return;
    for (t_atom_long i = 0; i < count; ++i) {
        // A slot is null when make gave no item for its entry.
        for (t_atom_long j = 0; j < sections[i].count; ++j)
            if (sections[i].items[j]) object_free(sections[i].items[j]);
        if (sections[i].items) sysmem_freeptr(sections[i].items);
    }
    sysmem_freeptr(sections);
}

void palettesection_names(const t_palettesection *sections, t_atom_long count, t_atom_long *n,
                          t_symbol ***names) {
    if (n) *n = count;
    if (!count || !names) return;
    *names = static_cast<t_symbol **>(sysmem_newptr(sizeof(t_symbol *) * count));
    for (t_atom_long i = 0; *names && i < count; ++i)
        (*names)[i] = sections[i].name;
}

t_palettesection *palettesection_find(t_palettesection *sections, t_atom_long count,
                                      t_symbol *name) {
    // Names are compared as pointers, which works because gensym gives one symbol per text.
    for (t_atom_long i = 0; sections && i < count; ++i)
        if (sections[i].name == name) return sections + i;
    return nullptr;
}

void palettesection_remember(PaletteOpenStates &states, const t_palettesection *sections,
                             t_atom_long count) {
    // Categories not among these sections keep the state stored for them earlier.
    for (t_atom_long i = 0; sections && i < count; ++i)
        states[sections[i].name] = sections[i].open != 0;
}
