// project_internal.h: the project record, its items, search-path entries and category table,
// shared by the project's files.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/host/nativecall.h"
#include "storage/projects/project.h"
#include "vek_dictionary.h"
#include "vek_fileformat.h"
#include "vek_filewatcher.h"
#include "vek_linklist.h"
#include "vek_qelem.h"
#include "vek_sysinfo.h"

constexpr int kProjectCategories = 5;
constexpr int kProjectWatchers = 6; // the project folder, then the category folders

// One category of the fixed table: kinds accepted (null: any) and excluded (null: none).
struct t_projectcategory {
    t_symbol *name;
    t_linklist *accepted;
    t_linklist *excluded;
};

struct t_project;

struct t_projectitem {
    char *name; // text of an interned symbol
    char *kind;
    t_atom_long toplevel;
    t_atom_long isexplicit;
    t_atom_long local;
    t_atom_long missing;
    t_atom_long localchanged;
    std::vector<t_projectitem *> *parents; // items that depend on this one, or null
    t_object *patcher;                     // opened from this item, or null
    t_atom_long reopen;
    t_atom_long nodependencycache;
    t_filewatcher *watcher;
    t_pathid explicitpath;
};

struct t_projectsearchpath {
    t_project *project;
    t_symbol *folder; // "<none>" for a placeholder
    t_pathid path;
    char recursive;
    char enabled;
    char fixed;
    t_symbol *label;
};

struct t_project {
    t_object ob;
    t_symbol *name;
    t_pathid folder;
    t_datetime created;
    t_datetime modified;
    std::vector<t_projectsearchpath *> *search;
    void *cache; // the project's own fast path cache
    char searchchanged;
    t_object *view;
    std::vector<t_projectitem *> *items; // one list per category, in table order
    // Items by lower-cased name, built again on the next search after the lists changed.
    std::unordered_map<std::string, t_projectitem *> *index;
    char indexdirty;
    t_object *window;
    char autoorganize;
    char hideprojectwindow;
    char showdependencies;
    char autolocalize;
    t_atom_long openpatchers;
    t_filewatcher *watchers[kProjectWatchers];
    char nowindow;
    char unreadable; // the file exists but did not read: never written over until reloaded
    t_object *searchwindow;
    double viewrect[4];
    char detailsvisible;
    t_qelem *refresh;
    t_object *windowview; // the window's first view, attached while the window is shown
    t_object *details;    // the window's details text and panel boxes, when their classes exist
    t_object *panel;
    t_projectitem *cachedselection; // the view's selection while its tree is rebuilt
};

// The full name of a file (or, with an empty name, of the folder), existing or not; "" when the
// folder is unknown.
std::string project_fullname(t_pathid path, const char *name = "");
// Whether the name in the folder is a symbolic link; the project's folder walks never enter one,
// and links are moved as they are, never through them.
bool project_islink(t_pathid folder, const char *name);
// Whether a name read from a file can name an item: a plain file name, no folder parts.
bool project_validitemname(const char *name);
// The text with A to Z lowered.
std::string project_lowered(const char *text);

// The category table, in its order; null before project_initclass.
t_projectcategory *project_category(int index);
// The index of the first category the kind belongs to, or -1.
int project_kindcategory(t_symbol *kind);
// The category of a category name, case-insensitively, or -1.
int project_categorybyname(const char *name);

// Whether the project is in the open-projects list (the pointer is only compared).
bool project_isopen(const t_project *x);
// The project folder's id (made in the projects folder when the field is 0), or 0.
t_pathid project_getfolder(t_project *x);
// The projects folder, made when missing; 0 when the documents folder cannot be had.
t_pathid project_projectsfolder();
// Writes the project file (unless it exists but did not read); watchers are paused around it.
// 0, or an error code when the file was not written (the old one stays as it was).
t_errcode project_save(t_project *x);
void project_refreshview(t_project *x);
// The window's first view's rectangle as whole numbers when the window is shown, else the kept one.
void project_viewrect(t_project *x, double rect[4]);

// File format.
t_dictionary *project_todictionary(t_project *x);
void project_fromdictionary(t_project *x, t_dictionary *d);
t_errcode project_resolverelative(const char *relative, t_pathid projectfolder, char *name,
                                  t_pathid *path);

// Search paths and location.
t_atom_long project_addsearchpath(t_project *x, t_symbol *folder, t_atom_long recursive,
                                  t_atom_long index, t_atom_long enabled, t_symbol *label);
void project_addfoldersearchpath(t_project *x);
void project_clearsearchpaths(t_project *x);
void project_rebuildcache(t_project *x);
// A search through the global search path with the application folder as the default folder.
short project_globallocate(char *name, t_pathid *path, t_fourcc *type, t_fourcc *types,
                           short numtypes);
t_atom_long project_locateitem(t_project *x, t_projectitem *item, char *name, t_pathid *outpath,
                               t_atom_long *local);
t_errcode project_findinfolder(const char *name, t_pathid folder, t_pathid *outpath);
void project_relocateall(t_project *x);

// Items.
// Called whenever an item list or an item's name changes.
void project_itemschanged(t_project *x);
t_atom_long project_finditem(t_project *x, const char *name, t_projectitem **out);
t_atom_long project_addfile(char *name, t_project *x, t_pathid folder, t_atom_long index,
                            t_projectitem **out);
t_atom_long project_openitem(t_project *x, t_projectitem *item);
void project_removeitem(t_projectitem *item, t_project *x, t_atom_long force);
void project_updatedependencies(t_project *x, t_projectitem *item);
t_projectitem *project_newitem(t_project *x, const char *name, t_symbol *kind,
                               t_atom_long isexplicit, t_atom_long toplevel, t_atom_long local,
                               t_pathid explicitpath);
void project_freeitem(t_project *x, t_projectitem *item);
void project_clearitems(t_project *x);
void project_removeimplicit(t_project *x);
void project_watchitem(t_project *x, t_projectitem *item, t_pathid folder);
void project_setshowdependencies(t_project *x, char on);
void project_queueopen(t_project *x, t_projectitem *item);
t_symbol *project_filekind(const char *name, t_pathid path);

// Folder organisation, consolidation, snapshots.
t_pathid project_categoryfolder(t_project *x, int category);
void project_copytocategory(t_project *x, int category, const char *name, t_pathid from,
                            t_pathid *out);
void project_organize(t_project *x);
void project_stopwatchers(t_project *x);
void project_startwatchers(t_project *x);
void project_freewatchers(t_project *x);
void project_removeemptyfolders(t_project *x);
void project_setautoorganize(t_project *x, char on);
void project_consolidate(t_project *x, t_atom_long consolidate, t_atom_long snapshot);
// The suggested archive name of a snapshot taken at that time.
std::string project_snapshotname(t_project *x, const t_datetime &when);
// Copies the project into the folder under the base name and makes a no-window project of it.
t_project *project_copyforsnapshot(t_pathid target, t_project *x, const char *base);
// A watcher's report on an item's file: its dependencies are taken again.
void project_itemchanged(t_project *x, t_projectitem *item);

// The project's window and the model side of its "projectview" box.
// The window's patcher with its view, details text and panel boxes (those whose classes exist).
t_object *project_newwindow(t_project *x);
void project_forgetwindowboxes(t_project *x);
// Places the boxes after the window's first view's rectangle and the details switch.
void project_layoutwindow(t_project *x);
void project_view_addmethods(t_class *c);
// The item's flag bits as the view reads them: 1 toplevel, 2 explicit, 4 local, 8 missing,
// 16 local-changed.
t_atom_long project_itemflags(const t_projectitem *item);
// The category's title: first letter upper case, the rest lower case.
std::string project_categorytitle(int category);
// The details pane's HTML for the item.
std::string project_detailstext(t_project *x, t_projectitem *item);
// The header menu's commands: a file chosen in the open dialog, and a new file made through the
// save dialog starting in the folder (0: the project folder).
void project_addexistingfile(t_project *x);
void project_addnewfile(t_project *x, t_pathid start);
