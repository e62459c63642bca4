/* vek_pathfile.h: files and folders addressed by a path id and a name: opening and creating,
   information and dates, copying, moving, deleting, temporary copies and folder enumeration.
   Threads: any thread. */
#ifndef VEK_PATHFILE_H
#define VEK_PATHFILE_H

#include "vek_types.h"
#include "vek_linklist.h"
#include "vek_path.h"
#include "vek_sysfile.h"

VEK_BEGIN_C

/* Permissions of path_opensysfile. */
enum { PATH_READ_PERM = 1, PATH_WRITE_PERM = 2, PATH_RW_PERM = 3 };

/* Folder iteration flag: sniff for the type when the suffix does not tell it. */
enum { PATH_SNIFF = 2 };

/* Information about a file or folder. */
typedef struct fileinfo {
    t_fourcc type;      /* "fold" for a folder; 0 when unknown */
    t_fourcc creator;   /* always 0 */
    t_atom_long unused; /* neither read nor written */
    t_atom_long flags;  /* 2 for a folder, else 0 */
} t_fileinfo;

#define PATH_FILEINFO_FOLDER 2

/* One entry of a folder enumeration. */
typedef struct filespec {
    t_atom_long flags;         /* 1: a folder; 4: the type field holds the entry's type */
    t_pathid folder;           /* the folder that holds the entry */
    char name[MAX_PATH_CHARS]; /* the entry's full name */
    t_fourcc type;
} t_filespec;

enum { FILESPEC_FOLDER = 1, FILESPEC_TYPED = 4 };

/* The state of one folder enumeration; free it with path_closefolder. */
typedef struct folderiter {
    t_filespec f_current;
    t_pathid f_folder;
    t_atom_long f_count;       /* entries read */
    t_atom_long f_foldercount; /* of those, folders */
    void *f_search;            /* unused: every entry is read at once */
    t_linklist *f_entries;     /* the remaining entries' t_filespec blocks, owned */
} t_folderiter;

/* Opening: 0, or -1 or the system's error code with *fh null. Close the record with
   sysfile_close. */
/* Opens an existing file (permission 1 read, 2 write, 3 both); a collective id opens its
   entry. */
VEK_EXPORT short path_opensysfile(const char *name, t_pathid path, t_filehandle **fh,
                                  short permission);
/* Opens for reading and writing, making the file when missing; an existing file keeps its
   content. With path 0 (or the default folder) a full name is honoured. The type is not
   stored. */
VEK_EXPORT short path_createsysfile(const char *name, t_pathid path, t_fourcc type,
                                    t_filehandle **fh);
/* Resource forks do not exist here: each returns -1. */
VEK_EXPORT short path_openressysfile(const char *name, t_pathid path, t_filehandle **fh,
                                     short permission);
VEK_EXPORT short path_createressysfile(const char *name, t_pathid path, t_fourcc type,
                                       t_filehandle **fh);
VEK_EXPORT short path_openresfile(const char *name, t_pathid path);
VEK_EXPORT short path_createresfile(const char *name, t_pathid path, t_fourcc type);
VEK_EXPORT short path_infoforopensysfile(t_filehandle *fh, t_fileinfo *info);

/* File information: 0 or -1. */
/* path_extendedfileinfo without a type list and without sniffing. */
VEK_EXPORT short path_fileinfo(const char *name, t_pathid path, t_fileinfo *info);
/* A folder gives "fold" and flags 2; a file its type by suffix, sniffing among the listed
   types when sniff is nonzero. The list does not filter files on disk; for a collective id the
   entry's type must be in it. */
VEK_EXPORT short path_extendedfileinfo(const char *name, t_pathid path, t_fileinfo *info,
                                       t_fourcc *typelist, short numtypes, short sniff);
/* Succeeds when the file exists; nothing is changed. */
VEK_EXPORT short path_setfileinfo(const char *name, t_pathid path, t_fileinfo *info);
/* path_extendedfileinfo with the types "vekb", "TEXT", "ZifX" and sniffing. */
VEK_EXPORT short path_patcherfiletype(t_pathid path, const char *name, t_fourcc *type);
/* 1 when the name (or, when empty, the folder itself) is a folder. */
VEK_EXPORT short path_isfolder(t_pathid path, const char *name);
/* Dates in seconds since 1904; 0 in *date on failure. The folder's own modification date. */
VEK_EXPORT short path_getmoddate(t_pathid path, t_atom_ulong *date);
VEK_EXPORT short path_getfilemoddate(const char *name, t_pathid path, t_atom_ulong *date);
VEK_EXPORT short path_getfilecreationdate(const char *name, t_pathid path, t_atom_ulong *date);
VEK_EXPORT short path_setfilemoddate(const char *name, t_pathid path, t_atom_ulong date);
/* The size; -1 with 0 on failure, -1 with 0xFFFFFFFF for a file of 4 GB or more. */
VEK_EXPORT short path_getfilesize(const char *name, t_pathid path, t_atom_ulong *size);

/* Changing files and folders: 0 or -1. */
/* Makes (or reuses) the named folder; *newpath its id, 0 on failure. */
VEK_EXPORT short path_createfolder(t_pathid parent, const char *name, t_pathid *newpath);
/* Copies a file, replacing an existing target. */
VEK_EXPORT short path_copyfile(t_pathid srcpath, const char *srcname, t_pathid dstpath,
                               const char *dstname);
/* Replaces the named folder in dstparent by a copy of src (subfolders too when recursive). A
   target that is the source or holds it is refused. */
VEK_EXPORT short path_copyfolder(t_pathid src, t_pathid dstparent, const char *name,
                                 short recursive, t_pathid *newpath);
/* Moves the file name of src to newname in dst; an existing target is refused. */
VEK_EXPORT short path_movefile(t_pathid src, const char *newname, const char *name, t_pathid dst);
/* Renames within the folder; an existing file of the new name is refused. */
VEK_EXPORT short path_renamefile(const char *name, t_pathid path, const char *newname);
VEK_EXPORT short path_deletefile(const char *name, t_pathid path);
/* Deletes the folder (or its named subfolder) with everything in it, permanently; links inside
   are removed, never followed. */
VEK_EXPORT short path_deletefolder(t_pathid path, const char *name);
/* Copies the file into the temp folder under a new unique name with the file's suffix;
   *temppath is set even on failure, tempname receives at most 255 characters. The copy is
   deleted at shutdown. */
VEK_EXPORT short path_copytotempfile(t_pathid path, const char *name, t_pathid *temppath,
                                     char *tempname);
/* The old-format writer's commit: the temporary file it named replaces its target's content;
   0 or the error (posted). */
VEK_EXPORT short path_replacefile(t_fourcc type);

/* Folder enumeration. */
/* All entries of a folder, sorted by lower-cased name; null for a collective or unknown id. */
VEK_EXPORT t_folderiter *path_openfolder(t_pathid path);
/* Hands out the next entry's last name component (MAX_PATH_CHARS bytes) and type; 1, or 0
   when none is left. Flags PATH_SNIFF allows sniffing. */
VEK_EXPORT short path_foldernextfile(t_folderiter *x, t_fourcc *type, char *name, short flags);
VEK_EXPORT void path_closefolder(t_folderiter *x);

VEK_END_C

#endif
