// element labels: per element class, the label of each element id, read once at start from the
// element-label file of the interfaces folder.
#include "patcher/elementlabels.h"

#include <unordered_map>

#include "patcher/jpatcher_internal.h"
#include "runtime/host/dictionary.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_dictionary.h"
#include "vek_json.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_symbol.h"

namespace {

using t_labeltable = std::unordered_map<t_symbol *, t_symbol *>;

// Keeps one table of labels per element class, filled from a parsed dictionary and searched by
// symbol. Loading reads the file, hands its dictionary to the reader and frees it; lookups then
// use the tables alone. The map is built on first use, so start-up order does not matter.
std::unordered_map<t_symbol *, t_labeltable> &tables() {
    static std::unordered_map<t_symbol *, t_labeltable> all;
    return all;
}

// The dictionaries among the atoms of the array under the key (none when it is missing).
template <typename F> void each_dictionary(t_dictionary *d, t_symbol *key, F f) {
    dictionary_eachatom(d, key, [&f](t_atom *a) {
        if (atomisdictionary(a)) f(static_cast<t_dictionary *>(atom_getobj(a)));
    });
}

// A missing entry, or one that is not a symbol, becomes the empty symbol, so callers get a usable
// key or label.
t_symbol *symbol_entry(t_dictionary *d, t_symbol *key) {
    t_atom a;
    if (dictionary_getatom(d, key, &a) != VEK_ERR_NONE || a.a_type != ATOM_SYM || !a.a_value.w_sym)
        return gensym("");
    return a.a_value.w_sym;
}

void readclass(t_dictionary *entry) {
    t_labeltable &table = tables()[symbol_entry(entry, JSYM("class"))];
    // Clearing first means that labels gone from a newly read file do not linger; of two entries
    // for one class, the later one stays.
    table.clear();
    each_dictionary(entry, JSYM("elements"), [&table](t_dictionary *element) {
        table[symbol_entry(element, JSYM("id"))] = symbol_entry(element, JSYM("label"));
    });
}

} // namespace

t_errcode elementlabels_read(t_dictionary *d) {
    if (!d || !dictionary_entryisatomarray(d, JSYM("vekelements"))) return VEK_ERR_GENERIC;
    each_dictionary(d, JSYM("vekelements"), readclass);
    return VEK_ERR_NONE;
}

t_errcode elementlabels_load(t_pathid folder) {
    t_dictionary *d = nullptr;
    if (dictionary_read("vekelements.json", folder, &d) != VEK_ERR_NONE || !d)
        return VEK_ERR_GENERIC;
    t_errcode err = elementlabels_read(d);
    // The tables hold symbols and no part of the dictionary, so it can go now.
    object_free(d);
    return err;
}

// The id's own text is stored before the search, so a caller can show the label without looking at
// the result.
t_errcode elementlabel_lookup(t_symbol *elementclass, t_symbol *id, const char **label) {
    if (!label) return VEK_ERR_GENERIC;
    *label = id ? id->s_name : "";
    // The search uses find because indexing would add an empty table for an unknown class.
    auto table = tables().find(elementclass);
    if (!id || table == tables().end()) return VEK_ERR_GENERIC;
    auto found = table->second.find(id);
    if (found == table->second.end()) return VEK_ERR_GENERIC;
    *label = found->second->s_name;
    return VEK_ERR_NONE;
}

void elementlabels_clear() {
    tables().clear();
}

void elementlabels_init() {
    t_pathid folder = 0;
    if (path_sysnameinpath("interfaces", &folder) == 0) elementlabels_load(folder);
}
