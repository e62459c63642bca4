// inspector recent lists: the attributes changed last, one list for box attributes and one per
// class for the others, most recent first, kept across runs in "inspector_recent.vekpref" of the
// preferences folder.
#include <algorithm>
#include <deque>
#include <map>
#include <vector>

#include "storage/prefs/preferences.h"
#include "ui/inspector/inspector.h"
#include "ui/inspector/inspector_internal.h"
#include "vek_atom.h"
#include "vek_dictionary.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_preferences.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Both limits hold when a name is added and when the file is read, so a longer list in the file is
// cut to the same length.
constexpr std::size_t kInspectorRecentBox = 4;
constexpr std::size_t kInspectorRecentClass = 10;
// The box list shares one key space with the class names in the file, so this key can't also stand
// for a class.
constexpr const char *kInspectorRecentBoxKey = "jboxattr";

// The list is made on the first call and returned by reference, so callers change the one shared
// list.
std::deque<t_symbol *> &recent_boxlist() {
    static std::deque<t_symbol *> list;
    return list;
}

std::map<t_symbol *, std::deque<t_symbol *>> &recent_classlists() {
    static std::map<t_symbol *, std::deque<t_symbol *>> lists;
    return lists;
}

// A name already listed moves to the front instead of appearing twice. With capacity 4, pushing c
// onto a b c d gives c a b d; pushing e then gives e c a b and drops d.
void recent_push(std::deque<t_symbol *> &list, t_symbol *name, std::size_t capacity) {
    auto at = std::find(list.begin(), list.end(), name);
    if (at != list.end()) list.erase(at);
    list.push_front(name);
    while (list.size() > capacity)
        list.pop_back();
}

// The names of the entry in file order, duplicates and anything but a non-empty symbol left
// out, at most capacity of them.
std::deque<t_symbol *> recent_entrynames(t_dictionary *d, t_symbol *key, std::size_t capacity) {
    std::deque<t_symbol *> out;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (dictionary_getatoms(d, key, &ac, &av) != VEK_ERR_NONE || !av) return out;
    // The limit counts the names kept, not the atoms read, so skipped atoms take no room.
    for (t_atom_long i = 0; i < ac && out.size() < capacity; ++i) {
        if (atom_gettype(av + i) != ATOM_SYM) continue;
        t_symbol *name = atom_getsym(av + i);
        if (name && name->s_name[0] && std::find(out.begin(), out.end(), name) == out.end())
            out.push_back(name);
    }
    return out;
}

// Each entry replaces its whole list rather than merging into it; if the keys can't be read, the
// lists stay as they were.
void recent_fromdictionary(t_dictionary *d) {
    t_atom_long n = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(d, &n, &keys) != VEK_ERR_NONE) return;
    for (t_atom_long i = 0; i < n; ++i) {
        if (!keys[i] || !keys[i]->s_name[0]) continue;
        if (keys[i] == gensym(kInspectorRecentBoxKey))
            recent_boxlist() = recent_entrynames(d, keys[i], kInspectorRecentBox);
        else
            recent_classlists()[keys[i]] = recent_entrynames(d, keys[i], kInspectorRecentClass);
    }
    // The loop uses the key array until its end, so it is released only here.
    dictionary_freekeys(d, n, keys);
}

void recent_append(t_dictionary *d, t_symbol *key, const std::deque<t_symbol *> &list) {
    std::vector<t_atom> atoms(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        atom_setsym(&atoms[i], list[i]);
    dictionary_appendatoms(d, key, static_cast<t_atom_long>(atoms.size()), atoms.data());
}

// Lets the reader tell a file that isn't there, which is no error, from one that can't be read.
bool recent_fileexists() {
    t_pathid folder = 0;
    t_fileinfo info;
    return preferences_getpath(nullptr, 0, &folder) == 0 &&
           path_fileinfo(kInspectorRecentFile, folder, &info) == 0;
}

} // namespace

void inspector_recentadd(t_symbol *classname, t_symbol *name, bool boxattr) {
    if (boxattr) return recent_push(recent_boxlist(), name, kInspectorRecentBox);
    // Indexing the map makes an empty list for a class seen for the first time.
    recent_push(recent_classlists()[classname], name, kInspectorRecentClass);
}

bool inspector_recenthas(t_symbol *classname, t_symbol *name, bool boxattr) {
    std::vector<t_symbol *> list = inspector_recentlist(boxattr ? nullptr : classname);
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Returns a copy, so later pushes don't disturb the caller. A null class name selects the box
// list.
std::vector<t_symbol *> inspector_recentlist(t_symbol *classname) {
    if (!classname) return {recent_boxlist().begin(), recent_boxlist().end()};
    // Looked up with find because indexing would add an empty list for each class merely asked
    // about.
    auto found = recent_classlists().find(classname);
    if (found == recent_classlists().end()) return {};
    return {found->second.begin(), found->second.end()};
}

void inspector_recentclear() {
    recent_boxlist().clear();
    recent_classlists().clear();
}

// Clearing comes first, so a missing or damaged file leaves empty lists, not those from before.
void inspector_recentread() {
    inspector_recentclear();
    if (!recent_fileexists()) return;
    t_dictionary *d = nullptr;
    if (preferences_readdictionary(kInspectorRecentFile, &d) != VEK_ERR_NONE || !d) {
        error("inspector: %s is damaged; the recent attributes start empty", kInspectorRecentFile);
        if (d) object_free(d);
        return;
    }
    recent_fromdictionary(d);
    object_free(d);
}

void inspector_recentwrite() {
    t_dictionary *d = dictionary_new();
    if (!d) return;
    recent_append(d, gensym(kInspectorRecentBoxKey), recent_boxlist());
    // A class named like the box key is left out, since its entry would collide with the box
    // list's and be read back as that.
    for (const auto &[classname, list] : recent_classlists())
        if (classname && classname != gensym(kInspectorRecentBoxKey))
            recent_append(d, classname, list);
    preferences_writedictionary(d, kInspectorRecentFile);
    object_free(d);
}
