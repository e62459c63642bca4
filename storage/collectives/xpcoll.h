// xpcoll.h: what the path system, the loaders and the application find, open and load in the
// collectives (the exported calls are in vek_xpcoll.h).
#pragma once

#include "vek_path.h"
#include "vek_sysfile.h"
#include "vek_xpcoll.h"

// Finds an entry of the open collectives (volume vol, or the first with such an entry for
// vol 0) whose type is in the list (any for ntypes < 1); 0 with the volume, type and
// low-priority flag out, or -1.
t_errcode xpcoll_locatefile(char *name, short vol, short *outvol, t_fourcc *outtype,
                            t_fourcc *types, short ntypes, char *lowpriority);
// The entry's type when it is in the list (any for ntypes < 1); 0, or -1.
t_errcode xpcoll_getfiletype(short vol, char *name, t_fourcc *types, short ntypes,
                             t_fourcc *outtype);
// Extracts a plug-in file held in an open collective (volume vol) into the private temporary
// folder and loads it from there so that it registers its classes; 0, or -1.
t_atom_long xpcoll_loadexternal(char *filename, t_symbol *classname, short vol);
// The collective debug flag (the application object's "dumpxpcolls"): while nonzero, reading a
// directory writes each step to the debugger output.
void xpcoll_setdebug(short on);
// Adds the file of the folder to a collective being written as entry entryname (null: the file
// name), and for a plug-in also the parts of its second-platform bundle "<base>.vko" found on
// the search path; the file's entry, or null.
t_xpcentry *xpcoll_addfromdisk(short path, t_fourcc type, char *filename, t_xpcoll *x,
                               char *entryname, t_atom_ulong date, t_atom_long flags);
// The bundle parts of the plug-in file: entry "<base>" (type "iLaX", four zero bytes, the
// executable's date), "<base>/executable", "<base>/plist", "<base>/resource" for
// "<base>.rsrc" and "<base>/resfile/<name>" for the other files of its "Resources" folder.
void xpcoll_addmacexternforwin(t_xpcoll *x, const char *filename, t_atom_long flags);

// Merge actions of an entry ("initmerge" sets them, the caller resolving conflicts chooses 2 or 3).
enum {
    XPCENTRY_MERGE_UNRESOLVED = 0,
    XPCENTRY_MERGE_NOTHING = 1,
    XPCENTRY_MERGE_USECOLLECTIVE = 2,
    XPCENTRY_MERGE_USEDISK = 3
};

// What a conflict editor reads of an entry after "initmerge" compared it with the disk.
struct t_xpcentryinfo {
    t_symbol *filename; // null when the directory gave none
    t_fourcc type;
    t_atom_ulong date; // seconds since 1904, 0 when unknown
    t_atom_ulong size;
    short vol;      // the collective's volume id
    short diskpath; // 0 when no file was found
    t_atom_ulong diskdate;
    t_atom_long disksize;
    t_atom_long mergeaction;
};

// Whether the entry conflicts with its disk file: the disk date is not 0 and the entry's date
// differs from it or, for types other than "iLaX", its size differs from the disk size.
bool xpcentry_conflicts(const t_xpcentry *e);
// Conflict n (counted from 1 in entry order), or null.
t_xpcentry *xpcoll_getconflict(t_xpcoll *x, t_atom_long n);
void xpcentry_getinfo(const t_xpcentry *e, t_xpcentryinfo *out);
// Sets the entry's merge action and marks its collective's counts for recounting.
void xpcentry_setmergeaction(t_xpcentry *e, t_atom_long action);
// Whether the collective's conflict counts are marked for recounting.
bool xpcoll_recountmarked(t_xpcoll *x);
