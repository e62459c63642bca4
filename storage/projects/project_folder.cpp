// project folder: category folders, keeping the folder organised, its watchers, consolidation,
// deconsolidation, snapshots into archives and opening archives.
#include "storage/projects/project_internal.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "runtime/host/liveobjects.h"
#include "runtime/host/platform_folders.h"
#include "storage/dialogs/dialog.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_dictionary.h"
#include "vek_json.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_strings.h"
#include "vek_symbol.h"

namespace {

// The type that path_foldernextfile reports for a folder; entries_of compares against it to tell
// folders from files.
constexpr t_fourcc kFolderType = VEK_FOURCC('f', 'o', 'l', 'd');
constexpr const char *kOpenActions = "openactions.txt";
// Consolidation parks the project's contents here. The name must stay in never_entered, otherwise
// an organise run would plan moves out of a leftover one.
constexpr const char *kConsolidateTemp = "_ConsolidateTemp";
constexpr const char *kDeletedItems = "_DeletedItems";
// Both the suggested snapshot name and the archive name completed after the save dialog use this
// suffix, so the two agree.
constexpr const char *kArchiveSuffix = ".vekzip";
// The watched folders in watcher order: the project folder, then these category folders.
constexpr const char *kWatchedFolders[kProjectWatchers] = {"",     "patchers", "media",
                                                           "data", "code",     "other"};

struct Entry {
    std::string name;
    bool folder; // a real folder: a link to one counts as a file, moved as it is
};

// Reads the whole listing and closes the iterator before returning, so callers can move, delete or
// create entries in the same folder while they loop over the result. A folder that does not open
// gives an empty list.
std::vector<Entry> entries_of(t_pathid folder) {
    std::vector<Entry> out;
    t_folderiter *it = path_openfolder(folder);
    if (!it) return out;
    char name[MAX_PATH_CHARS];
    t_fourcc type = 0;
    while (path_foldernextfile(it, &type, name, 0))
        out.push_back({name, type == kFolderType && !project_islink(folder, name)});
    path_closefolder(it);
    return out;
}

bool is_empty(t_pathid folder) {
    return entries_of(folder).empty();
}

// The match is exact and case-sensitive. walk does not descend into these folders, and
// consolidation leaves them where they are instead of moving them into the temporary folder.
bool never_entered(const std::string &name) {
    return name == ".git" || name == ".svn" || name == kDeletedItems || name == kConsolidateTemp;
}

// One planned step of project_organize. Planning is kept apart from execution, so the folder walk
// never sees the results of its own moves.
struct Move {
    std::string name;
    t_pathid from;
    int category; // -1 for a folder to remove when empty
};

// Plans the moves of one folder; whether it is empty afterwards comes from the caller's check.
void walk(t_project *x, t_pathid folder, const std::string &category, std::vector<Move> &plan) {
    // The walk is depth-first, and category holds the name of the folder being read. A file in
    // "media/old" is compared with "old", not "media", so an item of the media category there is
    // planned to move up into "media".
    for (const Entry &e : entries_of(folder)) {
        if (project_islink(folder, e.name.c_str())) continue;
        if (!e.folder) {
            t_projectitem *item = nullptr;
            // Files that are not project items stay where they are, as does the open-actions file
            // even when it is an item.
            if (e.name == kOpenActions || project_finditem(x, e.name.c_str(), &item) != 0) continue;
            // A kind that no category accepts gives -1, and such a file is left in place.
            int c = project_kindcategory(project_filekind(e.name.c_str(), folder));
            if (c >= 0 && project_category(c)->name->s_name != category)
                plan.push_back({e.name, folder, c});
            continue;
        }
        if (never_entered(e.name)) continue;
        t_pathid sub = 0;
        if (path_getpath(folder, e.name.c_str(), &sub) != 0) continue;
        walk(x, sub, e.name, plan);
        // The removal is planned after the folder's own contents, so by the time carry_out reaches
        // it the files planned out of that folder have been handled. Folders without a category
        // name are never removed here.
        if (project_categorybyname(project_lowered(e.name.c_str()).c_str()) >= 0)
            plan.push_back({e.name, folder, -1});
    }
}

// Returns true only when a file really moved, which is what makes project_organize rebuild the
// cache. Removing an empty folder returns false.
bool carry_out(t_project *x, const Move &m) {
    if (m.category < 0) {
        t_pathid sub = 0;
        // Emptiness is checked now, not while planning, because a move may have failed or been
        // refused on a name clash and left its file behind.
        if (path_getpath(m.from, m.name.c_str(), &sub) == 0 && is_empty(sub))
            path_deletefolder(m.from, m.name.c_str());
        return false;
    }
    t_projectitem *item = nullptr;
    project_finditem(x, m.name.c_str(), &item);
    // The item's watcher goes before the file does, so that the project's own move is not reported
    // as a change to the item.
    if (item && item->watcher) {
        object_free(item->watcher);
        item->watcher = nullptr;
    }
    t_pathid target = project_categoryfolder(x, m.category);
    if (!target) return false;
    t_fileinfo info;
    // A file of that name already in the category folder is never replaced: the user is warned and
    // this one stays where it is.
    if (path_fileinfo(m.name.c_str(), target, &info) == 0) {
        postwarning("Multiple files named %s were found in the project folder (this one in %s). "
                    "Please remove or rename any unused copies.",
                    m.name.c_str(), project_fullname(m.from).c_str());
        return false;
    }
    bool moved = path_movefile(m.from, m.name.c_str(), m.name.c_str(), target) == 0;
    // The new watcher follows the outcome: the category folder after a successful move, the old
    // folder after a failed one.
    if (item) project_watchitem(x, item, moved ? target : m.from);
    return moved;
}

// Moves under the same name. In path_movefile the new name comes before the existing one, which
// matters in move_aside, where the two differ.
bool move_into(t_pathid from, const std::string &name, t_pathid to) {
    return path_movefile(from, name.c_str(), name.c_str(), to) == 0;
}

// The name, or when the folder holds it already "name 2" (before the suffix of a file), "name 3",
// and so on: what lands in "_DeletedItems" never replaces what an earlier run put there.
std::string free_name(t_pathid folder, const std::string &name, bool isfolder) {
    // The number goes before the last dot: with "loop.wav" and "loop 2.wav" present the result is
    // "loop 3.wav". A folder has no suffix, so "v1.2" becomes "v1.2 2".
    size_t dot = isfolder ? std::string::npos : name.rfind('.');
    // A leading dot does not start a suffix: ".hidden" becomes ".hidden 2", not " 2.hidden".
    if (dot == 0) dot = std::string::npos;
    std::string base = name.substr(0, dot),
                suffix = dot == std::string::npos ? "" : name.substr(dot);
    std::string candidate = name;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as a
    // taken name.
    for (int n = 2; std::filesystem::exists(
             std::filesystem::symlink_status(project_fullname(folder, candidate.c_str())));
         ++n)
        candidate = base + " " + std::to_string(n) + suffix;
    return candidate;
}

// Moves the entry into the folder under a free name; links move as they are.
bool move_aside(t_pathid from, const std::string &name, t_pathid to, bool isfolder) {
    std::string target = free_name(to, name, isfolder);
    return path_movefile(from, target.c_str(), name.c_str(), to) == 0;
}

// Looks the folder up first and creates it only when make is set; 0 means it is absent or could
// not be made.
t_pathid subfolder(t_pathid parent, const char *name, bool make) {
    t_pathid out = 0;
    if (path_getpath(parent, name, &out) == 0) return out;
    if (make && path_createfolder(parent, name, &out) == 0) return out;
    return 0;
}

// Closes the item patchers; false when one stays open (it is attached again).
bool close_patchers(t_project *x) {
    for (t_projectitem *item : x->items[0]) {
        if (!item->patcher) continue;
        // The pointer is kept in a local because it is needed after wclose as a key for the
        // live-object table and, if the patcher stayed open, for attaching it again.
        t_object *p = item->patcher;
        // Detached first, so that the project is not notified of a close it is carrying out
        // itself; the item's fields and the open count are adjusted below instead.
        object_detach_byptr(x, p);
        object_method(p, gensym("wclose"));
        // The patcher may be gone: only the live-object table is asked, never its memory.
        if (liveobject_contains(p)) {
            object_attach_byptr_register(x, p, gensym("nobox"));
            return false;
        }
        item->patcher = nullptr;
        // Remembered for settle_item, which queues the patcher to open again once its file has
        // reached its final folder.
        item->reopen = 1;
        --x->openpatchers;
        project_updatedependencies(x, item);
        // Freed after the dependency update, because project_updatedependencies starts a watcher
        // on an item that has none. The file is about to move, so no watcher may remain on its old
        // folder.
        if (item->watcher) {
            object_free(item->watcher);
            item->watcher = nullptr;
        }
    }
    return true;
}

// The common end of consolidating and deconsolidating an item. The watcher is set on the folder
// where the file ended up, and the reopen flag is cleared before queueing so that the patcher
// opens once.
void settle_item(t_project *x, t_projectitem *item, t_pathid folder) {
    project_watchitem(x, item, folder);
    if (item->reopen) {
        item->reopen = 0;
        project_queueopen(x, item);
    }
}

void consolidate_item(t_project *x, t_projectitem *item, t_pathid temp) {
    char name[MAX_PATH_CHARS];
    t_pathid found = 0;
    t_atom_long local = item->local;
    // An item that cannot be located is left as it was, without a new watcher.
    if (project_locateitem(x, item, name, &found, &local) != 0) return;
    int category = project_kindcategory(gensym(item->kind));
    if (category < 0) return;
    t_pathid target = project_categoryfolder(x, category);
    t_pathid below = 0;
    // Three sources are possible: the top of the temporary folder, a folder below it (a file from
    // "media" is now in "_ConsolidateTemp/media"), or somewhere outside the project. The first two
    // are moved; an outside file is copied, so the original stays with its owner.
    if (found == temp) {
        move_into(temp, name, target);
    } else if (project_findinfolder(name, temp, &below) == 0) {
        move_into(below, name, target);
    } else {
        project_copytocategory(x, category, name, found, &target);
    }
    // The item now belongs to the project folder, so an earlier explicit folder must no longer
    // steer the search.
    item->local = 1;
    item->localchanged = 0;
    item->explicitpath = 0;
    settle_item(x, item, target);
}

void deconsolidate_item(t_project *x, t_projectitem *item, t_pathid temp) {
    char name[MAX_PATH_CHARS];
    t_pathid found = 0;
    t_atom_long local = 0;
    // A plain copy of the item with local cleared, so the search can be asked for a non-local file
    // without changing the real item. It shares the item's pointers and must not be freed.
    t_projectitem probe = *item;
    probe.local = 0;
    // A copy found elsewhere takes over, and the project's own copy stays in the temporary folder,
    // from where clear_temp puts it into "_DeletedItems".
    if (project_locateitem(x, &probe, name, &found, &local) == 0) {
        item->local = local;
        item->explicitpath = 0;
    } else {
        // The project's own copy is moved back, never copied and deleted: a failed copy would
        // lose it.
        t_pathid below = 0;
        int category = project_kindcategory(gensym(item->kind));
        found = category >= 0 ? project_categoryfolder(x, category) : 0;
        if (found && project_findinfolder(item->name, temp, &below) == 0 &&
            move_into(below, item->name, found)) {
            project_rebuildcache(x);
            item->local = 1;
        } else {
            // Neither an outside copy nor the project's own could be put in place, so there is no
            // folder to watch.
            item->missing = 1;
            return;
        }
    }
    item->localchanged = 0;
    settle_item(x, item, found);
}

// What no item claimed goes into "_DeletedItems", under a name nothing there has yet. Files,
// links and folders with entries are moved; empty folders are deleted. What cannot be moved stays.
void clear_temp(t_pathid folder, t_pathid temp) {
    t_pathid deleted = 0;
    for (const Entry &e : entries_of(temp)) {
        // Links and files get 0 here, so the empty-folder deletion below applies to real folders
        // alone.
        t_pathid sub = e.folder ? subfolder(temp, e.name.c_str(), false) : 0;
        if (sub && is_empty(sub)) {
            path_deletefolder(temp, e.name.c_str());
            continue;
        }
        // Made on the first entry that needs it, so a run with nothing left over creates no
        // "_DeletedItems".
        if (!deleted) deleted = subfolder(folder, kDeletedItems, true);
        // Without a target folder the remaining entries stay in the temporary folder, and
        // project_consolidate reports that.
        if (!deleted) return;
        move_aside(temp, e.name, deleted, e.folder);
    }
}

void each_item_fromend(t_project *x, void (*fn)(t_project *, t_projectitem *, t_pathid),
                       t_pathid temp) {
    for (int c = 0; c < kProjectCategories; ++c) {
        // Iterates over a copy of the list, so a change to the project's lists inside fn cannot
        // invalidate the iterators.
        std::vector<t_projectitem *> list = x->items[c];
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            fn(x, *it, temp);
    }
}

// A private folder for snapshot copies, closed to other users.
t_pathid snapshot_folder() {
    std::string name = platform_folders::private_folder("snapshots");
    t_pathid path = 0;
    char leaf[MAX_PATH_CHARS];
    // An empty name or a path that does not resolve gives 0, and project_snapshot then stops
    // before copying anything.
    if (name.empty() || path_frompathname(name.c_str(), &path, leaf) != 0) return 0;
    return path;
}

void project_snapshot(t_project *x) {
    t_datetime now;
    systime_datetime(&now);
    char name[MAX_PATH_CHARS];
    strncpy_zero(name, project_snapshotname(x, now).c_str(), sizeof name);
    t_pathid folder = 0;
    t_fourcc type = VEK_FOURCC('m', 'Z', 'i', 'p');
    // A non-zero result ends the snapshot with nothing written.
    if (saveasdialog_extended(name, &folder, &type, &type, 1) != 0) return;
    std::string archive(name);
    if (archive.find(kArchiveSuffix) == std::string::npos) archive += kArchiveSuffix;
    // The base names the copied folder and its project file: "Demo" and "Demo.vekzip" both give
    // base "Demo" and archive "Demo.vekzip".
    std::string base = archive.substr(0, archive.find(kArchiveSuffix));
    t_pathid temp = snapshot_folder();
    // Consolidation moves files about, so it runs on a copy; the open project and its folder keep
    // their layout.
    t_project *copy = temp ? project_copyforsnapshot(temp, x, base.c_str()) : nullptr;
    if (!copy) return;
    // Read before the copy project is freed, since the folder is still needed for archiving and
    // deletion.
    t_pathid copyfolder = copy->folder;
    // The last argument is 0 here: a non-zero one would lead back into project_snapshot.
    project_consolidate(copy, 1, 0);
    object_free(copy);
    t_object *zip = static_cast<t_object *>(object_new(gensym("nobox"), gensym("vekzlib")));
    if (!zip) return;
    std::string from = project_fullname(copyfolder), to = project_fullname(folder, archive.c_str());
    auto r =
        reinterpret_cast<t_ptr_int>(object_method(zip, gensym("vekzip"), from.c_str(), to.c_str()));
    object_free(zip);
    // The temporary folder is deleted only when the archiver returned 0.
    if (r == 0) path_deletefolder(copyfolder, "");
}

} // namespace

t_pathid project_categoryfolder(t_project *x, int category) {
    t_pathid folder = project_getfolder(x);
    t_projectcategory *c = project_category(category);
    if (!folder || !c) return 0;
    t_pathid out = subfolder(folder, c->name->s_name, false);
    if (out) return out;
    // Creating the folder would otherwise trigger the project's own folder watcher. The restart
    // also creates the watcher for the new category folder, which had none while the folder did
    // not exist.
    project_stopwatchers(x);
    out = subfolder(folder, c->name->s_name, true);
    project_startwatchers(x);
    return out;
}

void project_copytocategory(t_project *x, int category, const char *name, t_pathid from,
                            t_pathid *out) {
    t_pathid target = project_categoryfolder(x, category);
    // The caller gets the category folder, or 0 when there is none; the result of the copy itself
    // is not reported, so a caller that depends on the file must check for it, as project_addfile
    // does.
    if (out) *out = target;
    if (target) path_copyfile(from, name, target, name);
    project_rebuildcache(x);
}

void project_organize(t_project *x) {
    t_pathid folder = project_getfolder(x);
    if (!folder) return;
    project_stopwatchers(x);
    std::vector<Move> plan;
    walk(x, folder, x->name->s_name, plan);
    bool moved = false;
    // carry_out stands on the left of the "or", so it runs for each planned step even after one
    // has moved a file.
    for (const Move &m : plan)
        moved = carry_out(x, m) || moved;
    if (moved) project_rebuildcache(x);
    project_startwatchers(x);
}

void project_stopwatchers(t_project *x) {
    for (t_filewatcher *w : x->watchers)
        if (w) filewatcher_stop(w);
}

void project_freewatchers(t_project *x) {
    for (t_filewatcher *&w : x->watchers) {
        if (w) object_free(w);
        w = nullptr;
    }
}

void project_startwatchers(t_project *x) {
    // With auto-organise off the folder counts as 0, so the loop frees the watchers instead of
    // starting them. Callers can therefore restart without checking the switch.
    t_pathid folder = x->autoorganize ? project_getfolder(x) : 0;
    for (int i = 0; i < kProjectWatchers; ++i) {
        t_filewatcher *&w = x->watchers[i];
        // Index 0 is the project folder itself and needs no lookup. A category folder that has
        // disappeared loses its watcher here and gets a new one on a later call, once it exists.
        bool exists = folder && (i == 0 || subfolder(folder, kWatchedFolders[i], false));
        if (!exists) {
            if (w) object_free(w);
            w = nullptr;
            continue;
        }
        if (!w) w = filewatcher_new(&x->ob, folder, kWatchedFolders[i]);
        if (w) filewatcher_start(w);
    }
}

void project_removeemptyfolders(t_project *x) {
    t_pathid folder = project_getfolder(x);
    if (!folder) return;
    for (int c = 0; c < kProjectCategories; ++c) {
        const char *name = project_category(c)->name->s_name;
        t_pathid sub = subfolder(folder, name, false);
        if (sub && is_empty(sub)) path_deletefolder(folder, name);
    }
}

void project_setautoorganize(t_project *x, char on) {
    // Set before organising, because project_organize ends in project_startwatchers, which reads
    // this flag.
    x->autoorganize = on;
    if (on)
        project_organize(x);
    else
        project_freewatchers(x);
}

void project_consolidate(t_project *x, t_atom_long consolidate, t_atom_long snapshot) {
    if (snapshot) {
        project_snapshot(x);
        return;
    }
    t_pathid folder = project_getfolder(x);
    // Patchers must be closed before their files move. If one stays open, nothing has been moved
    // yet and the call ends here.
    if (!folder || !close_patchers(x)) return;
    char organize = x->autoorganize;
    // Switched off for the whole operation, so that no folder watcher reacts to the moves; the
    // previous setting is kept in organize and restored near the end.
    project_setautoorganize(x, 0);
    t_pathid temp = subfolder(folder, kConsolidateTemp, true);
    if (!temp) return;
    // Everything but the kept folders and the project files goes into the temporary folder. Each
    // item then fetches its file back, and what remains is by definition unclaimed.
    for (const Entry &e : entries_of(folder))
        if (!(e.folder && never_entered(e.name)) && e.name.find(".vekproj") == std::string::npos)
            move_into(folder, e.name, temp);
    if (consolidate) {
        // The files have just moved, so the cache must be rebuilt before the items are located.
        project_rebuildcache(x);
        each_item_fromend(x, consolidate_item, temp);
    } else {
        // The first search entry is disabled before the rebuild, so that its folder does not
        // answer while items look for copies elsewhere. It is enabled again before the final
        // rebuild below.
        x->search->front()->enabled = 0;
        project_rebuildcache(x);
        each_item_fromend(x, deconsolidate_item, temp);
        x->search->front()->enabled = 1;
    }
    // Must follow the item pass: run earlier, it would put files that items still need into
    // "_DeletedItems".
    clear_temp(folder, temp);
    if (is_empty(temp))
        path_deletefolder(folder, kConsolidateTemp);
    else
        error("project: %s keeps what could not be put in %s", kConsolidateTemp, kDeletedItems);
    project_rebuildcache(x);
    if (organize) project_setautoorganize(x, 1);
    project_refreshview(x);
    project_save(x);
}

std::string project_snapshotname(t_project *x, const t_datetime &when) {
    char text[MAX_PATH_CHARS];
    // Fields are padded with zeros so that names sort by time: month 3 is written "03", and hour 9
    // with minute 5 and second 0 gives "090500".
    std::snprintf(text, sizeof text, "%s_%4d%02d%02d_%02d%02d%02d%s", x->name->s_name,
                  static_cast<int>(when.year), static_cast<int>(when.month),
                  static_cast<int>(when.day), static_cast<int>(when.hour),
                  static_cast<int>(when.minute), static_cast<int>(when.second), kArchiveSuffix);
    return text;
}

t_project *project_copyforsnapshot(t_pathid target, t_project *x, const char *base) {
    t_pathid folder = project_getfolder(x);
    // With no target given, the copy is made in the projects folder.
    if (!target) target = project_projectsfolder();
    t_pathid copy = 0;
    if (!folder || !target || path_copyfolder(folder, target, base, 1, &copy) != 0) return nullptr;
    std::string oldfile = std::string(x->name->s_name) + ".vekproj";
    std::string newfile = std::string(base) + ".vekproj";
    // The copied folder still holds the project file under the old name; it must match the base,
    // because it is read and written under that name below.
    if (oldfile != newfile && path_renamefile(oldfile.c_str(), copy, newfile.c_str()) != 0)
        return nullptr;
    t_dictionary *d = nullptr;
    if (dictionary_read(newfile.c_str(), copy, &d) != 0 || !d) return nullptr;
    // The old entry is removed first, so the dictionary ends up with a single "name" holding the
    // base.
    dictionary_deleteentry(d, gensym("name"));
    dictionary_appendsym(d, gensym("name"), gensym(base));
    t_dictionary *search = nullptr;
    // Entry "0" is the first search path of the source project and is dropped, so that the copy
    // does not search through it.
    if (dictionary_getdictionary(d, gensym("searchpath"), &search) == 0 && search)
        dictionary_deleteentry(search, gensym("0"));
    dictionary_write(d, newfile.c_str(), copy);
    object_free(d);
    auto *p = static_cast<t_project *>(object_new(gensym("nobox"), gensym("project"), gensym(base),
                                                  copy, static_cast<t_atom_long>(1)));
    // Saved at once, so the file on disk reflects the project as it was loaded from the copied
    // folder.
    if (p) project_save(p);
    return p;
}

t_object *project_openarchive(char *name, short path) {
    t_object *zip = static_cast<t_object *>(object_new(gensym("nobox"), gensym("vekzlib")));
    t_pathid projects = project_projectsfolder();
    if (!zip || !projects) {
        if (zip) object_free(zip);
        return nullptr;
    }
    std::string archive = project_fullname(path, name), dest = project_fullname(projects);
    char projectfile[MAX_PATH_CHARS] = "";
    t_pathid folder = 0;
    // The archive is unpacked into the projects folder; the call fills in the project file's name
    // and its folder for the open below.
    auto r = reinterpret_cast<t_ptr_int>(object_method(zip, gensym("unvekzip"), archive.c_str(),
                                                       dest.c_str(), projectfile, &folder));
    object_free(zip);
    if (r != 0) return nullptr;
    t_object *app = gensym("vek")->s_thing;
    // Unpacking has already happened here. Null can therefore also mean that the application's
    // "openvekzip" setting is off or that no project file was reported, not just that unpacking
    // failed.
    if (!app || !object_attr_getlong(app, gensym("openvekzip")) || !projectfile[0]) return nullptr;
    return project_open(projectfile, folder);
}
