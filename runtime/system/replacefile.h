// replacefile.h: replacing a file in one step. The new contents go to a temporary file beside the
// file replaced, which is flushed to disk, given the old file's permission bits and renamed over
// it; a save that fails anywhere leaves the old file as it was. A name that is a symbolic link
// replaces the file the link leads to, and the link stays. Every saver goes through here.
#pragma once

#include <string>

#include "vek_path.h"
#include "vek_sysfile.h"

struct ReplacingFile {
    std::string target;           // the file replaced: where the name's links lead
    std::string temp;             // the new contents, in the target's folder
    t_filehandle *file = nullptr; // open on temp, until committed or a writer takes it over
};

// The native full name of name in path (a full name with path 0 or the default path stands for
// itself); false when none can be made or it names a folder.
bool replacefile_fullname(const char *name, t_pathid path, std::string *full);
// Starts replacing the named file: makes the temporary file, open in r->file. 0, or the system's
// error code (nothing is left behind and r is empty).
t_errcode replacefile_begin(const char *fullname, ReplacingFile *r);
// Closes the temporary file when still open, flushes it to disk, gives it the target's permission
// bits, renames it over the target and flushes the folder. 0, or the error code (posted; the
// temporary file is removed and the target is as it was). r is empty afterwards.
t_errcode replacefile_commit(ReplacingFile *r);
// Closes and removes the temporary file; the target stays as it was. r is empty afterwards.
void replacefile_abandon(ReplacingFile *r);
// Replaces the named file by length bytes of text. A null text is refused with an error and the
// file stays as it was. 0, or the error code.
t_errcode replacefile_write(const char *fullname, const char *text, t_ptr_size length);
// Replaces the named file by the handle's text, its line endings converted as
// sysfile_writetextfile does with flags. A null handle is refused as a null text is.
t_errcode replacefile_writetext(const char *fullname, t_handle *text, t_atom_long flags);
