// xpcoll_internal.h: the collective and entry records, the file format's reader and writer, the
// list of open collectives, extraction into the private temporary folder and the merge.
#pragma once

#include <string>

#include "runtime/host/nativecall.h"
#include "storage/collectives/xpcoll.h"
#include "vek_class.h"
#include "vek_fileformat.h"
#include "vek_linklist.h"
#include "vek_scheduler.h"
#include "vek_xpcoll.h"

// File types the collectives know.
constexpr t_fourcc kXpcollType = VEK_FOURCC('v', 'k', '@', 'c');
constexpr t_fourcc kXpcollOldType = VEK_FOURCC('v', 'e', 'k', 'c');
constexpr t_fourcc kXpcollFrozenType = VEK_FOURCC('v', 'k', 'f', 'r');
constexpr t_fourcc kXpcPluginType = VEK_FOURCC('i', 'L', 'a', 'F');
constexpr t_fourcc kXpcOldPluginType = VEK_FOURCC('x', 'd', 'l', 'l'); // read as a plug-in
constexpr t_fourcc kXpcBundleType = VEK_FOURCC('i', 'L', 'a', 'X');
constexpr t_fourcc kXpcLibraryType = VEK_FOURCC('a', 'P', 'c', 's');
constexpr t_fourcc kXpcResourceType = VEK_FOURCC('r', 's', 'r', 'c');
constexpr t_fourcc kXpcJsonType = VEK_FOURCC('J', 'S', 'O', 'N');
constexpr t_fourcc kXpcTextType = VEK_FOURCC('T', 'E', 'X', 'T');
constexpr t_fourcc kXpcBinaryPatcherType = VEK_FOURCC('v', 'e', 'k', 'b');

// The folder id of a collective held in memory or read from a file handle.
constexpr short kXpcollInMemory = 0x7fff;
// Volume ids count up from here.
constexpr short kXpcollFirstVolume = 10;

// Entry flags.
enum {
    XPCENTRY_OPENATLOAD = 0x1,
    XPCENTRY_HIDDEN = 0x2,
    XPCENTRY_MAIN = 0x10,
    XPCENTRY_LOWPRIORITY = 0x20
};

struct xpcentry {
    t_object ob;
    t_fourcc type;
    t_symbol *filename;  // null when the directory gave none: never found by name
    t_symbol *lowername; // null with filename
    t_atom_ulong size;
    t_atom_ulong offset; // from the start of the collective's data
    t_atom_ulong version;
    t_fourcc restype;
    t_atom_long resid;
    t_symbol *resname; // null when absent
    t_symbol *author;  // null when absent
    t_fourcc creator;
    t_atom_ulong creatorversion;
    t_atom_ulong compression;
    t_atom_ulong checksum; // read, never written
    t_symbol *decryptor;   // the empty symbol for plain bytes
    t_atom_ulong flags;
    t_atom_ulong moddate; // seconds since 1904, 0 when unknown
    struct xpcoll *owner;
    // The matching file on disk, for the merge.
    short diskpath;
    t_atom_ulong diskdate;
    t_atom_long disksize;
    t_atom_long mergeaction;
};

struct xpcoll {
    t_object ob;
    t_symbol *name;
    t_linklist *entries; // of t_xpcentry, in directory order; owns them
    short vol;
    short path;
    t_filehandle *file;
    std::string *fullname; // the collective file's full name, empty when held in memory
    std::string *target;   // while written: the full name the file replaces at close
    short loadargc;
    t_atom *loadargv;
    short loading;
    t_atom_long flags; // XPCOLL_LOOKUPSUSPENDED
    t_atom_long refcount;
    void *clientarg;
    t_xpcoll_clientfn clientfn;
    t_atom_long conflicts;
    t_atom_long unresolved;
    t_atom_long recount;
    t_clock *closeclock;
    t_atom_long writeerror; // the first write error while written, else 0
    short librariesloaded;  // the support libraries are extracted and loaded
};

enum { XPCOLL_LOOKUPSUSPENDED = 0x1 };

// Format: reading and writing the file (xpcoll_file.cpp).
// A new collective record on no file (volume 0); null without memory.
t_xpcoll *xpcoll_new(t_symbol *name, short path);
// A new entry with its names set from name (may be null), numbers 0 and no decryptor.
t_xpcentry *xpcentry_new(t_xpcoll *owner, const char *name);
// Reads the header and the directory, appending the entries; 0, or -1 / the system's error code
// for a file that is unreadable or malformed (nothing is read outside the file or a chunk).
t_errcode xpcoll_readdirectory(t_xpcoll *x);
// A read-only file on the entry's bytes that holds a reference to the collective; 0 or -1.
t_errcode xpcoll_openentry(t_xpcoll *x, t_xpcentry *entry, t_filehandle **out);
// The entry's whole content (decrypted when it names a decryptor); 0 or an error code.
t_errcode xpcoll_readentry(t_xpcoll *x, t_xpcentry *entry, std::string *bytes);
// The full name of a file by name and folder (a name with its own folder stands alone); 0 or -1,
// and -1 for a missing file when check is set.
short xpcoll_fullname(const char *name, short path, char *out, short check);
// The collective debug flag: steps of the reader go to the debugger output while it is set.
short xpcoll_getdebug();
// Frees the collective: entries, clock, file; it leaves the list of open collectives. One still
// being written is abandoned: the file it was to replace stays as it was.
void xpcoll_free(t_xpcoll *x);

// Open collectives (xpcoll.cpp).
// Appends a collective to the list of open collectives under the next volume id.
void xpcoll_addopen(t_xpcoll *x);
t_xpcoll *xpcoll_findbyvol(short vol);
// The first visible entry whose lower-case name equals name lowered (type 0: any type); a null
// name finds the main entry.
t_xpcentry *xpcoll_findentry(t_symbol *name, t_xpcoll *x, t_fourcc type);
// The first open collective, not lookup-suspended, with an entry of that name.
t_xpcoll *xpcoll_findbyentryname(t_symbol *name);
// The name with A to Z lowered.
t_symbol *xpcoll_lowername(const char *name);
// The same when that symbol exists already, else null: then no entry has the name, since every
// entry's lowered name is a symbol.
t_symbol *xpcoll_findlowername(const char *name);
// Makes the classes "xpcoll" and "xpcentry" once; the class of collectives.
t_class *xpcoll_class();
t_class *xpcentry_class();
// Tests: the next volume id goes back to 10 when no collective is open; true when it did.
bool xpcoll_resetvolumes();
// The number of open collectives.
t_atom_long xpcoll_opencount();

// Extraction (xpcoll_extract.cpp).
// An entry name that stays inside the folder it is written to: relative, no ".." part (with
// "\" read as "/"); posts "%s: refusing entry name %s" naming the collective otherwise.
bool xpcoll_safeentryname(t_xpcoll *x, const char *name);
// The name with "\" turned into "/".
std::string xpcoll_slashed(const char *name);
// Writes the bytes as the file of a relative name inside folder (making the folders between):
// first under a temporary name, which then replaces any file of that name. Its full name, or ""
// when it could not be written (a file it would replace stays as it was).
std::string xpcoll_writefile(const std::string &folder, const std::string &relative,
                             const std::string &bytes);
// Extracts and loads (globally) the collective's support libraries ("aPcs"), once.
void xpcoll_loadlibraries(t_xpcoll *x);
// The private temporary folder ("" when none could be made).
const std::string &xpcoll_tempfolder();
// Makes the temporary folder named after the program inside base, emptied; tests give their
// own base. "" for base: the private folder of the user.
void xpcoll_maketempfolder(const char *base);

// Merge methods of the class "xpcoll" (xpcoll_merge.cpp).
void xpcoll_addmergemethods(t_class *c);
