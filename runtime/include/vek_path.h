/* vek_path.h: path identifiers, the folder lists of the search path, file location by name and
   type, and path names: conversion between styles, splitting and the special folders.
   Threads: the folder lists, the default folder and file location: main thread only; path ids
   and path names: any thread (the path table is locked). */
#ifndef VEK_PATH_H
#define VEK_PATH_H

#include "vek_types.h"

VEK_BEGIN_C

/* A folder: negative ids name slots of the path table, 0 the default folder, positive ids open
   collectives. */
typedef short t_pathid;

/* Four-character file type held big-endian ("TEXT" is 0x54455854); 0 is no type. */
typedef t_atom_long t_fourcc;

/* Room of a buffer that receives a full name: names are at most 2047 bytes of UTF-8. */
#define MAX_PATH_CHARS 2048

/* A folder record: the id (0 while unknown) and the folder's full name in native form. */
typedef struct path {
    t_pathid p_id;
    t_symbol *p_name;
} t_path;

/* One folder of a path list; lists are published under "__pathlist_search__",
   "__pathlist_startup__", "__pathlist_help__" and "__pathlist_default__", whose bound value is
   the address of the list's head pointer. */
typedef struct pathnode {
    t_pathid pn_id;
    t_pathid pn_root; /* the folder added to the list through which this one came in */
    short pn_stale;   /* set while a subtree is rescanned */
    struct pathnode *pn_next;
    t_pathid pn_parent; /* the folder in which a recursive walk found this one; 0 if added */
    short pn_recursive; /* 1 when added with its subfolders */
} t_pathnode;

/* Path styles of path_nameconform and path_getstyle. */
enum {
    PATH_STYLE_DEFAULT = 0,  /* the slash style */
    PATH_STYLE_NATIVE = 1,   /* the slash style on this system */
    PATH_STYLE_COLON = 2,    /* 'C:dir:file' */
    PATH_STYLE_SLASH = 3,    /* 'C:/dir/file' */
    PATH_STYLE_BACKSLASH = 4 /* 'C:\dir\file' */
};

/* Path types of path_nameconform. */
enum {
    PATH_TYPE_KEEP = 0, /* keep the kind, change the style only */
    PATH_TYPE_ABSOLUTE = 1,
    PATH_TYPE_RELATIVE = 2, /* relative to the application folder */
    PATH_TYPE_BOOT = 3,     /* on the system drive */
    PATH_TYPE_SUPPORT = 4,  /* 'KVO:/...' in the support folder */
    PATH_TYPE_PATH = 5,     /* absolute, as 1 */
    PATH_TYPE_DESKTOP = 6,  /* 'Desktop:/...' */
    PATH_TYPE_HOME = 7,     /* '~:/...' in the documents folder */
    PATH_TYPE_TEMP = 8      /* 'Tempfolder:/...' */
};

/* Path list types of path_addnamed. */
enum { PATH_LIST_STARTUP = 0, PATH_LIST_SEARCH = 1, PATH_LIST_HELP = 3 };

/* Folder lists. */

/* The application folder's id. */
VEK_EXPORT t_pathid path_getapppath(void);
/* The support folder's id; 0 in standalone mode. */
VEK_EXPORT t_pathid path_getsupportpath(void);
/* Adds the folder (nothing for id 0) and, when recursive, all its subfolders to the list whose
   head *list is; 0, or -1 when the last append failed. */
VEK_EXPORT short path_build(t_pathnode **list, t_pathid folder, short recursive);
/* Adds the folder to the search list; a nonzero slot also stores it in that search-path slot. */
VEK_EXPORT short path_addpath(t_pathid folder, short recursive, t_atom_long slot);
/* Adds the existing folder of that full name to the start-up (0), search (1) or help (3) list;
   0, or -1 for a missing folder or another list type. */
VEK_EXPORT short path_addnamed(t_atom_long listtype, const char *name, short recursive);
/* Removes the folder and everything that came in with it from the search list. */
VEK_EXPORT short path_removepath(t_pathid folder);
/* Removes every node whose root is the folder from the list. */
VEK_EXPORT short path_removefromlist(t_pathnode **list, t_pathid root);
/* With 0 in *id the list's first id, otherwise the id after *id; 0, or -1 at the end or when
 *id is not in the list. */
VEK_EXPORT short path_getnext(t_pathnode *list, t_pathid *id);
/* Makes the folder (a negative id) and, when recursive, its subfolders the default list. */
VEK_EXPORT void path_setdefault(t_pathid folder, short recursive);
/* The first id of the default list, 0 when it is empty. */
VEK_EXPORT t_pathid path_getdefault(void);
/* The search-list folder whose last name component is name; 0, or -1. */
VEK_EXPORT short nameinpath(const char *name, t_pathid *out);
/* The same among the nodes whose id or parent is folder. */
VEK_EXPORT short path_nameinpath(const char *name, t_pathid folder, t_pathid *out);
/* The named subfolder of the application folder, its "support" subfolder, the support folder,
   or else of the whole search list; 0, or -1. */
VEK_EXPORT short path_sysnameinpath(const char *name, t_pathid *out);

/* File location. The name buffer must hold MAX_PATH_CHARS bytes: on success it holds the name
   found (a suffix added, a full name cut to its last component), otherwise the name as given. */

/* 0 found (*path, *outtype set), 1 not found; numtypes 0 accepts any type. */
VEK_EXPORT short locatefile_extended(char *name, t_pathid *path, t_fourcc *outtype,
                                     t_fourcc *typelist, short numtypes);
/* Finds a patcher of the old types "vekb" and "TEXT"; *binary becomes 1 for "vekb". 0 or 1. */
VEK_EXPORT short locatefile(char *name, t_pathid *path, short *binary);
/* Finds a file of one type (0 any) and, when nonzero, one creator. 0 or 1. */
VEK_EXPORT short locatefiletype(char *name, t_pathid *path, t_fourcc type, t_fourcc creator);
/* Searches only the default list and then the search list. 0 or 1. */
VEK_EXPORT short locatefilelist(char *name, t_pathid *path, t_fourcc *outtype, t_fourcc *typelist,
                                short numtypes);
/* Locates the file by name and writes its "file:///..." URL into url (MAX_PATH_CHARS bytes),
   a "#..." or "?..." part of the name kept at the end; 0, or -1 (also when it does not fit). */
VEK_EXPORT short locatefile_tourl(const char *name, char *url);

/* Path names. Every output buffer of a full name holds MAX_PATH_CHARS bytes. */

/* Converts src into dst in the style and type; 0, or -1 (dst empty when the name does not lie
   in the folder the type requires). Names over 2047 bytes are refused. */
VEK_EXPORT short path_nameconform(const char *src, char *dst, t_atom_long style, t_atom_long type);
/* The style of the name's first separator (2, 3 or 4), or -1 without one. */
VEK_EXPORT t_atom_long path_getstyle(const char *name);
/* The first separator's style character ('/', '\\' or ':'), 0 without one. */
VEK_EXPORT char path_getseparator(const char *name);
/* 1 when the name begins with ":" (*kind 1) or "./" or ".\" (*kind 2); kind may be null. */
VEK_EXPORT short path_nameisrelative(const char *name, t_atom_long *kind);
/* The existing file's (or, with an empty name, the folder's) full name in slash style. */
VEK_EXPORT short path_topathname(t_pathid path, const char *name, char *out);
/* The same; existence is checked only when check is nonzero. */
VEK_EXPORT short path_topotentialname(t_pathid path, const char *name, char *out, short check);
/* The existing file's full name as a new UTF-16 buffer the caller frees (sysmem_freeptr);
 *length receives its units. */
VEK_EXPORT short path_topotentialunicodename(t_pathid path, const char *name, unsigned short **out,
                                             t_atom_long *length);
/* An existing file gives its folder's id and last component, a folder its own id and "". */
VEK_EXPORT short path_frompathname(const char *fullname, t_pathid *path, char *name);
/* The same; for a missing file only its folder must exist. */
VEK_EXPORT short path_frompotentialpathname(const char *fullname, t_pathid *path, char *name);
/* path_frompathname (mustexist nonzero) or path_frompotentialpathname of a UTF-16 name. */
VEK_EXPORT short path_fromunicodepathname(const unsigned short *fullname, t_pathid *path,
                                          char *name, short mustexist);
/* Resolves name (in and out) against the folder into the id of the folder that holds it and
   its last component; a folder gives its own id and "". 0 or -1. */
VEK_EXPORT short path_resolvefile(char *name, t_pathid path, t_pathid *out);
/* The folder's last name component and its parent's id; -1 for the root. */
VEK_EXPORT short path_getname(t_pathid path, char *name, t_pathid *parent);
/* The id of the existing subfolder; 0 or -1. */
VEK_EXPORT short path_getpath(t_pathid folder, const char *subfolder, t_pathid *out);
/* Cuts at the last separator into folder and name (each MAX_PATH_CHARS bytes); a trailing
   separator is dropped first, and a leading one that is the only one stays as the folder ('/a'
   gives '/' and 'a'). The length of the name part, or of the folder part when the name has no
   separator. */
VEK_EXPORT t_atom_long path_splitnames(const char *fullname, char *folder, char *name);
/* Copies the length-prefixed name of an old file record into name (256 bytes). */
VEK_EXPORT void path_namefromspec(const void *spec, char *name);
/* Retired: post that they are no longer supported; -1. */
VEK_EXPORT short file_getfsspec_from_elaboratedname(const char *name, void *spec);
VEK_EXPORT short file_getelaboratedname_from_fsspec(const void *spec, char *name);

/* Special folders: their ids, 0 when they cannot be found. */
VEK_EXPORT t_pathid path_desktopfolder(void);
VEK_EXPORT t_pathid path_documentsfolder(void);
VEK_EXPORT t_pathid path_tempfolder(void);

VEK_END_C

#endif
