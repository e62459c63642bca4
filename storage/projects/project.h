// project.h: projects, as the path system, the loader, the object system's start-up and the
// patcher see them.
#pragma once

#include "vek_path.h"

// The flag bits of an item's row as the project view reads them ("getitemincategory").
enum ProjectItemFlags : t_atom_long {
    kItemToplevel = 1,
    kItemExplicit = 2,
    kItemLocal = 4,
    kItemMissing = 8,
    kItemLocalChanged = 16,
};

// Where the project window learns the name of the system font, which its details text shows:
// start-up fills it from the drawing layer. Starts harmless: an empty name.
struct ProjectWindowHooks {
    // The system font's family name; the text stays the answerer's.
    const char *(*systemfontname)();
};
ProjectWindowHooks &project_windowhooks();

// Registers the class "project" and builds the category table (from obex_init).
void project_initclass();
// Frees the category table (at shutdown).
void project_freeall();
// The project that owns the current work, or null.
t_object *project_getcontextproject();
// Location through a project; 0 found, -1 not. name (MAX_PATH_CHARS bytes) receives the name
// found; local, when given, is read (0 asks for the global copy first) and receives 1 for a
// project-local result.
t_errcode project_locatefile_extended(char *name, t_object *project, t_pathid *outpath,
                                      t_fourcc *outtype, t_fourcc *types, short numtypes,
                                      t_atom_long *local);
// Opens the project file (an open project of that file is brought forward), or its archive;
// the project, or null. The open-projects list owns the project.
t_object *project_open(char *name, short path);
t_object *project_openarchive(char *name, short path);
// Writes into out (2048 bytes) the target's full name relative to the folder's, backslash
// separated with a "..\" per level climbed; empty when equal or the target holds the folder.
void path_makerelative(const char *folder, const char *target, char *out);
// The dependency lists' class initialisers, which the patcher's start-up calls.
#include "storage/collectives/dependencylist.h"
