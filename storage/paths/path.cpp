// path table: gives every folder named a lasting id (its slot number, negated) and finds
// folders by id and by name; also the path system's start-up step.
#include "storage/paths/path_internal.h"

#include <cstring>
#include <mutex>
#include <string>

#include "runtime/host/servicehooks.h"
#include "runtime/host/platform_files.h"
#include "storage/paths/remotepathsync.h"
#include "storage/paths/pathlist_internal.h"
#include "vek_critical.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Slots added each time the table is full.
constexpr t_atom_long kPathTableGrowth = 512;

// Growing replaces the slots array but not the t_path blocks it points to, so entry pointers
// handed out earlier outlive a growth while a kept pointer into slots does not.
struct PathTable {
    t_path **slots = nullptr; // slot 0 is never used
    t_atom_long count = 0;
    t_atom_long highest = 0; // the highest slot given out
    t_critical lock = nullptr;
};

PathTable g_table;
std::once_flag g_tablemade;

// Scoped hold on the table's lock. path_recordid holds it while calling functions that take it
// again, so the lock must let the same thread enter more than once.
class TableLock {
  public:
    TableLock() { critical_enter(g_table.lock); }
    ~TableLock() { critical_exit(g_table.lock); }
    TableLock(const TableLock &) = delete;
    TableLock &operator=(const TableLock &) = delete;
};

// Has to run before any TableLock, since the lock itself is made here, along with the first slots.
void table_make() {
    std::call_once(g_tablemade, [] { path_growtable(kPathTableInitialSlots, 1); });
}

// Ids decide when both sides have one. Otherwise the name symbols are compared as pointers, so the
// spelling must be identical, and a record without a name matches nothing.
bool record_matches(const t_path *entry, const t_path *record) {
    if (entry->p_id && record->p_id) return entry->p_id == record->p_id;
    return record->p_name && entry->p_name == record->p_name;
}

// Entries are never removed, so the first empty slot is the one after the highest.
t_atom_long table_freeslot() {
    // With 1024 slots and 1023 the highest in use, slot 1024 would lie outside the array, so the
    // table first grows to 1536.
    while (g_table.highest + 1 >= g_table.count) {
        // The caller already holds the lock, hence the 0.
        if (path_growtable(g_table.count + kPathTableGrowth, 0) != VEK_ERR_NONE) return 0;
    }
    return g_table.highest + 1;
}

// "/a/b//" becomes "/a/b", while "/" and "C:/" keep their slash because they name roots.
void trim_separators(std::string &name) {
    while (name.size() > 1 && name.back() == '/' && name[name.size() - 2] != ':')
        name.pop_back();
}

} // namespace

t_path *path_indexlookup(t_pathid id) {
    if (id == 0) id = path_getdefault();
    if (id >= 0) return nullptr;
    table_make();
    TableLock guard;
    // Id -5 is slot 5.
    t_atom_long slot = -static_cast<t_atom_long>(id);
    if (slot >= g_table.count) return nullptr;
    t_path *entry = g_table.slots[slot];
    if (!entry) cpost("path_indexlookup: NULL pointer at %d", static_cast<int>(slot));
    return entry;
}

t_pathid path_lookupfolder(t_path *record) {
    if (!record) return 0;
    table_make();
    TableLock guard;
    // A linear scan in slot order; the record is left untouched when nothing matches.
    for (t_atom_long slot = 1; slot <= g_table.highest; ++slot) {
        const t_path *entry = g_table.slots[slot];
        if (!entry || !record_matches(entry, record)) continue;
        record->p_id = static_cast<t_pathid>(-slot);
        return record->p_id;
    }
    return 0;
}

// Does not look for an existing entry of the same folder; path_recordid does that first.
t_pathid path_newid(t_path *record) {
    if (!record) return 0;
    table_make();
    auto *entry = static_cast<t_path *>(sysmem_newptr(sizeof(t_path)));
    if (!entry) return 0;
    *entry = *record;
    TableLock guard;
    t_atom_long slot = table_freeslot();
    // The last slot given out is 0x8000, with id -32768. Past it the copy is freed and the table's
    // highest slot stays as it was.
    if (slot == 0 || slot > 0x8000) {
        sysmem_freeptr(entry);
        return 0;
    }
    entry->p_id = record->p_id = static_cast<t_pathid>(-slot);
    g_table.slots[slot] = entry;
    g_table.highest = slot;
    return entry->p_id;
}

// A nonzero lock also creates the lock on first use; callers already inside it pass 0. On failure
// the old array stays in place.
t_errcode path_growtable(t_atom_long count, short lock) {
    if (lock && !g_table.lock) critical_new(&g_table.lock);
    if (lock) critical_enter(g_table.lock);
    t_errcode result = VEK_ERR_GENERIC;
    // Cleared memory, so slots not yet given out read as null.
    auto **slots = count > 0 ? static_cast<t_path **>(sysmem_newptrclear(
                                   sizeof(t_path *) * static_cast<size_t>(count)))
                             : nullptr;
    if (slots) {
        t_atom_long kept = g_table.count < count ? g_table.count : count;
        if (kept > 0)
            std::memcpy(slots, g_table.slots, sizeof(t_path *) * static_cast<size_t>(kept));
        if (g_table.slots) sysmem_freeptr(g_table.slots);
        g_table.slots = slots;
        g_table.count = count;
        result = VEK_ERR_NONE;
    }
    if (lock) critical_exit(g_table.lock);
    return result;
}

t_errcode path_folderrecord(const char *fullname, t_path *record) {
    if (!fullname || !record) return VEK_ERR_GENERIC;
    char native[MAX_PATH_CHARS];
    if (path_nameconform(fullname, native, PATH_STYLE_NATIVE, PATH_TYPE_PATH) != 0)
        return VEK_ERR_GENERIC;
    std::string name(native);
    // Trimmed before the symbol is made, so that "/a/b/" and "/a/b" share one symbol and therefore
    // one id.
    trim_separators(name);
    platform_files::Info info;
    if (name.empty() || platform_files::stat(name.c_str(), &info) != 0 || !info.is_folder)
        return VEK_ERR_GENERIC;
    // With id 0 the later lookup goes by name.
    record->p_id = 0;
    record->p_name = gensym(name.c_str());
    return record->p_name ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

// The lookup and the new id are one locked step, so that two threads naming the same new
// folder cannot give it two ids.
t_pathid path_recordid(t_path *record) {
    if (!record) return 0;
    // An id already in the record is returned as it is, without checking the table.
    if (record->p_id) return record->p_id;
    table_make();
    TableLock guard;
    if (t_pathid id = path_lookupfolder(record)) return id;
    return path_newid(record);
}

t_pathid path_idfromfoldername(const char *fullname) {
    t_path record{};
    if (path_folderrecord(fullname, &record) != VEK_ERR_NONE) return 0;
    return path_recordid(&record);
}

t_atom_long path_tablecount() {
    table_make();
    TableLock guard;
    return g_table.count;
}

void path_init() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        remotepathsync_initclass();
        for (const char *name : {"addpath", "removepath", "##temppath##", "<none>"})
            gensym(name);
    });
    table_make();
    std::string program = program_hooks().app_programfile();
    size_t cut = program.find_last_of('/');
    std::string folder = cut == std::string::npos ? std::string() : program.substr(0, cut);
    // "/opt/prog" gives "/opt", but for "/prog" the cut is at 0 and would leave an empty name, so
    // the root is set by hand.
    if (cut == 0) folder = "/";
    pathlist_startup(path_idfromfoldername(folder.c_str()));
}
