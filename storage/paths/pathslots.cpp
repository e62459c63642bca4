// path slots: the numbered search-path slots, the start-up and help preference strings, and the
// application's messages that set them; kept between runs as a text preference file.
#include "storage/paths/pathprefs.h"

#include <cstring>
#include <string>
#include <vector>

#include "storage/prefs/preferences.h"
#include "storage/servicehooks.h"
#include "runtime/host/debugcheck.h"
#include "runtime/host/narrow.h"
#include "storage/paths/path_internal.h"
#include "storage/paths/pathlist_internal.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_preferences.h"
#include "vek_symbol.h"

namespace {

// Keeps a growing table of numbered search-path slots and one help-folder string, and matches slot
// changes to the live search list. Given an owner, a pathslot_ function passes the request to it
// as a message; otherwise it works on the table. Writers find their entry through slot_index,
// which may grow the table, while readers go through slot_read, which clamps. path_setprefstring
// only records, so its callers update the search list themselves. Saving writes the used slots as
// setsearchpath messages, the same form path_setsearchpath_message takes when they come back.
constexpr t_atom_long kInitialSlots = 16;
constexpr t_atom_long kGrowBy = 10;
// Slots 1 and 2 of the global table; pathslot_removeslot leaves them alone.
constexpr t_atom_long kReadOnlySlots = 2;
constexpr t_atom_long kRecursiveFlag = 1;
constexpr const char *kStartupString = "vek-startup";
constexpr const char *kSlotsFile = "veksearchpaths.txt";

struct Slot {
    t_symbol *path;
    t_symbol *name;
    t_atom_long flags;
};

// Slot number n sits at index n - 1. The table is empty until its first use and again after
// pathslot_reset.
std::vector<Slot> g_slots;
t_symbol *g_helpstring = nullptr;
void (*g_listener)() = nullptr;

t_symbol *none() {
    return gensym("<none>");
}

// Must run before any indexing: with an empty table the clamp in slot_read would have no entry to
// land on.
void ensure_table() {
    if (g_slots.empty()) g_slots.assign(kInitialSlots, Slot{none(), none(), 0});
}

// The index of the slot, growing the table to it; -1 takes the first free slot.
std::size_t slot_index(t_atom_long slot) {
    ensure_table();
    if (slot == -1) {
        for (std::size_t i = 0; i < g_slots.size(); ++i)
            if (g_slots[i].path == none()) return i;
        g_slots.resize(g_slots.size() + kGrowBy, Slot{none(), none(), 0});
        return g_slots.size() - 1;
    }
    if (slot < 1) slot = 1;
    // Asked for slot 20 with 16 entries, the table grows to 20 and index 19 comes back. Growth may
    // move the entries, so a Slot reference from before this call must not be used after it.
    if (static_cast<std::size_t>(slot) > g_slots.size())
        g_slots.resize(static_cast<std::size_t>(slot), Slot{none(), none(), 0});
    return static_cast<std::size_t>(slot - 1);
}

// The slot for reading: numbers are clamped to the table.
const Slot &slot_read(t_atom_long slot) {
    ensure_table();
    t_atom_long n = static_cast<t_atom_long>(g_slots.size());
    // With 16 entries, slot 0 reads slot 1 and slot 40 reads slot 16. Reading does not grow the
    // table.
    return g_slots[static_cast<std::size_t>((slot < 1 ? 1 : slot > n ? n : slot) - 1)];
}

t_atom_long slots_in_use() {
    ensure_table();
    // Searching from the end counts gaps: with only slots 1 and 5 filled the answer is 5. A name
    // alone is enough to make a slot count.
    for (std::size_t i = g_slots.size(); i > 0; --i)
        if (g_slots[i - 1].path != none() || g_slots[i - 1].name != none())
            return static_cast<t_atom_long>(i);
    return 1;
}

// The name in slash style; "<none>" and names that cannot be converted stay as given.
t_symbol *slash_style(t_symbol *path) {
    if (!path || path == none() || !path->s_name[0]) return path ? path : none();
    char out[MAX_PATH_CHARS];
    if (path_nameconform(path->s_name, out, PATH_STYLE_SLASH, PATH_TYPE_ABSOLUTE) != 0) return path;
    return gensym(out);
}

t_pathid folder_id(t_symbol *path) {
    if (!path || path == none()) return 0;
    return path_idfromfoldername(path->s_name);
}

void search_add(t_symbol *path, t_atom_long flags) {
    // Only the lowest bit of the flags chooses recursion. A folder id of 0 means there is nothing
    // to add.
    if (t_pathid id = folder_id(path)) path_addpath(id, flags & kRecursiveFlag ? 1 : 0, 0);
}

void search_remove(t_symbol *path) {
    if (t_pathid id = folder_id(path)) path_removefromsearchpath(id);
}

void changed(t_atom_long slot) {
    // Call this after the table holds the new value, since the listener may read it at once.
    if (slot > 1 && g_listener) g_listener();
}

template <typename T> T owner_result(t_object *owner, const char *msg, t_atom_long slot) {
    T out{};
    object_method(owner, gensym(msg), slot, &out);
    return out;
}

} // namespace

t_atom_long path_setprefstring(t_atom_long type, t_atom_long slot, t_symbol *path,
                               t_atom_long flags, t_symbol *name, t_atom_long) {
    VEK_ASSERT_MAIN_THREAD();
    t_symbol *conformed = slash_style(path);
    switch (type) {
    case PATH_LIST_STARTUP: return 0;
    case PATH_LIST_HELP: g_helpstring = conformed; return 0;
    case PATH_LIST_SEARCH: {
        std::size_t i = slot_index(slot);
        g_slots[i] = Slot{conformed, name ? name : none(), flags};
        // The number actually used: a request for -1 that lands on index 4 reports 5, and the
        // listener test sees 5 as well.
        auto number = static_cast<t_atom_long>(i + 1);
        changed(number);
        return number;
    }
    default: return 1;
    }
}

t_atom_long path_getprefstring(t_atom_long type, t_atom_long slot, t_symbol **out) {
    t_symbol *value = none();
    if (type == PATH_LIST_STARTUP)
        value = gensym(kStartupString);
    else if (type == PATH_LIST_HELP)
        value = g_helpstring ? g_helpstring : none();
    else if (type == PATH_LIST_SEARCH && slot_read(slot).path != none()) {
        char conformed[MAX_PATH_CHARS];
        if (path_nameconform(slot_read(slot).path->s_name, conformed, PATH_STYLE_SLASH,
                             PATH_TYPE_ABSOLUTE) != 0)
            error("path_getprefstring: path_nameconform");
        else
            value = gensym(conformed);
    }
    if (out) *out = value;
    return value == none() ? 1 : 0;
}

t_symbol *pathslot_getname(t_object *owner, t_atom_long slot) {
    if (owner) return owner_result<t_symbol *>(owner, "pathslot_getname", slot);
    return slot_read(slot).name;
}

void pathslot_setname(t_object *owner, t_atom_long slot, t_symbol *name) {
    if (owner) {
        object_method(owner, gensym("pathslot_setname"), slot, name);
        return;
    }
    Slot &s = g_slots[slot_index(slot)];
    s.name = name ? name : none();
    changed(slot);
}

t_symbol *pathslot_getpath(t_object *owner, t_atom_long slot) {
    if (owner) return owner_result<t_symbol *>(owner, "pathslot_getpath", slot);
    t_symbol *out = none();
    path_getprefstring(PATH_LIST_SEARCH, slot, &out);
    return out;
}

void pathslot_setpath(t_object *owner, t_atom_long slot, t_symbol *path) {
    if (owner) {
        object_method(owner, gensym("pathslot_setpath"), slot, path);
        return;
    }
    // A copy, not a reference: path_setprefstring overwrites the entry, and the old path is still
    // needed to take its folder off the search list.
    Slot old = g_slots[slot_index(slot)];
    t_symbol *conformed = slash_style(path);
    path_setprefstring(PATH_LIST_SEARCH, slot, conformed, old.flags, old.name, 0);
    if (conformed == old.path) return;
    // Remove before adding: if the old and new spellings name the same folder, the other order
    // would take off the folder just added.
    search_remove(old.path);
    search_add(conformed, old.flags);
}

t_atom_long pathslot_getflags(t_object *owner, t_atom_long slot) {
    if (owner) return owner_result<t_atom_long>(owner, "pathslot_getflags", slot);
    return slot_read(slot).flags;
}

void pathslot_setflags(t_object *owner, t_atom_long slot, t_atom_long flags) {
    if (owner) {
        object_method(owner, gensym("pathslot_setflags"), slot, flags);
        return;
    }
    g_slots[slot_index(slot)].flags = flags;
    changed(slot);
}

t_atom_long pathslot_addslot(t_object *owner) {
    t_atom_long slot = pathslot_getprefsize(owner) + 1;
    std::string name = "userpath_" + std::to_string(slot);
    if (owner) {
        object_method(owner, gensym("pathslot_addslot"), slot, none(), kRecursiveFlag,
                      gensym(name.c_str()));
        return slot;
    }
    return path_setprefstring(PATH_LIST_SEARCH, slot, none(), kRecursiveFlag, gensym(name.c_str()),
                              0);
}

void pathslot_removeslot(t_object *owner, t_atom_long slot) {
    if (owner) {
        object_method(owner, gensym("pathslot_removeslot"), slot);
        return;
    }
    if (pathslot_isreadonly(nullptr, slot) || slot > slots_in_use()) return;
    Slot &s = g_slots[slot_index(slot)];
    // The folder comes off the list first, while the slot still holds its path.
    search_remove(s.path);
    // Clearing the last slot lets the count shrink. A slot in the middle keeps its name and flags,
    // so the slots after it keep their numbers.
    if (slot == slots_in_use())
        s = Slot{none(), none(), 0};
    else
        s.path = none();
    changed(slot);
}

t_atom_long pathslot_getprefsize(t_object *owner) {
    if (owner)
        return narrow_clamped<t_atom_long>(
            reinterpret_cast<t_ptr_int>(object_method(owner, gensym("pathslot_getprefsize"))));
    return slots_in_use();
}

t_handle *pathslot_listpaths(t_object *owner) {
    if (owner) return static_cast<t_handle *>(object_method(owner, gensym("pathslot_listpaths")));
    return path_searchlisttext();
}

bool pathslot_isreadonly(t_object *owner, t_atom_long slot) {
    if (owner) return object_method(owner, gensym("pathslot_isreadonly"), slot) != nullptr;
    return slot >= 1 && slot <= kReadOnlySlots;
}

void pathslot_setlistener(void (*listener)()) {
    g_listener = listener;
}

void path_setsearchpath_message(bool recursive, t_atom_long argc, const t_atom *argv) {
    t_atom_long i = 0, slot = -1;
    // A leading number picks the slot and moves i on to the folder; without one, slot stays -1 and
    // the first free slot is used.
    if (argc > 0 && atom_gettype(argv) == ATOM_LONG) slot = atom_getlong(argv + i++);
    if (i >= argc || atom_gettype(argv + i) != ATOM_SYM) return;
    t_symbol *folder = atom_getsym(argv + i++);
    t_symbol *name =
        i < argc && atom_gettype(argv + i) == ATOM_SYM ? atom_getsym(argv + i) : none();
    t_atom_long flags = recursive ? kRecursiveFlag : 0;
    search_add(folder, flags);
    path_setprefstring(PATH_LIST_SEARCH, slot, folder, flags, name, 0);
}

void path_sethelppath(t_symbol *folder) {
    if (!folder || !folder->s_name[0]) return;
    path_addnamed(PATH_LIST_HELP, folder->s_name, 1);
    path_setprefstring(PATH_LIST_HELP, 0, folder, 0, none(), 0);
}

void path_saveslots() {
    t_pathid prefs = 0;
    if (preferences_getpath("", 1, &prefs) != 0) return;
    t_binbuf *b = textpreferences_open();
    if (!b) return;
    for (t_atom_long slot = 1; slot <= slots_in_use(); ++slot) {
        const Slot &s = slot_read(slot);
        // Unused slots are skipped, but each message carries its slot number, so slot 5 comes back
        // as slot 5 even when 4 was empty.
        if (s.path == none() && s.name == none()) continue;
        bool recursive = (s.flags & kRecursiveFlag) != 0;
        textpreferences_add(b, "slss",
                            gensym(recursive ? "setsearchpath" : "setsearchpath_nonrecursive"),
                            slot, s.path, s.name);
    }
    if (g_helpstring && g_helpstring != none())
        textpreferences_add(b, "ss", gensym("sethelppath"), g_helpstring);
    textpreferences_close(b, kSlotsFile, prefs);
}

void path_readslots() {
    textpreferences_read(kSlotsFile, 0, 0);
}

void pathslot_reset() {
    // Only the records go: the search list and the listener stay as they are.
    g_slots.clear();
    g_helpstring = nullptr;
}
