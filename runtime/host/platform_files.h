// platform_files.h: the file system through POSIX calls: descriptors (open, create, read, write,
// seek, size, truncate, close), file information with birth times, renaming, removing, folders and
// folder listings. Names are UTF-8 passed to the system unchanged.
//
// Every function returns a Result: 0 for success, else the system's error number (errno, a
// positive value). Outputs are left untouched on failure unless a function says otherwise.
// Reads and writes retry after interruptions and short transfers, so a count that comes back
// smaller than asked for means the end of the file (reads) or an error (writes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform_files {

using Result = int;
using Descriptor = int;
constexpr Descriptor kNoDescriptor = -1;

enum class Access { Read, Write, ReadWrite };
enum class Whence { Start, Current, End };

// A moment as seconds and nanoseconds since 1970-01-01 00:00:00 UTC.
struct Time {
    std::int64_t seconds = 0;
    std::int32_t nanoseconds = 0;
};

struct Info {
    bool is_folder = false;
    bool is_file = false; // a regular file
    bool is_link = false; // only when asked not to follow links
    std::int64_t size = 0;
    Time modified;
    Time accessed;
    Time changed;             // last change of the file's status
    Time created;             // meaningful only when has_created
    bool has_created = false; // the file system recorded a birth time
    std::uint32_t mode = 0;   // permission bits
};

struct Entry {
    std::string name; // last component only
    bool is_folder;   // a link to a folder counts as a folder
};

// Opens an existing file; *fd receives the descriptor.
Result open(const char *name, Access access, Descriptor *fd);
// Opens for reading and writing, making the file (mode 0666 less the umask) when it does not
// exist; an existing file keeps its contents.
Result create(const char *name, Descriptor *fd);
// Makes a new file for reading and writing; EEXIST when the name exists (a link included).
Result create_exclusive(const char *name, Descriptor *fd);
// Closes the descriptor (once, even when the system reports an error).
Result close(Descriptor fd);

// Reads up to *count bytes at the file position; *count receives the bytes read (also on error).
Result read(Descriptor fd, void *buffer, std::size_t *count);
// Writes *count bytes at the file position; *count receives the bytes written (also on error).
Result write(Descriptor fd, const void *buffer, std::size_t *count);
// Moves the file position; *position (optional) receives the new position from the start.
Result seek(Descriptor fd, std::int64_t offset, Whence whence, std::int64_t *position = nullptr);
// The file position from the start.
Result tell(Descriptor fd, std::int64_t *position);
// The file's size in bytes.
Result size(Descriptor fd, std::int64_t *bytes);
// Makes the file exactly length bytes long (cutting or extending with zeros); the position stays.
Result truncate(Descriptor fd, std::int64_t length);

// Information about the named file; with follow_links false a link describes itself.
Result stat(const char *name, Info *info, bool follow_links = true);
// Information about an open file.
Result stat(Descriptor fd, Info *info);
// Sets the last-modification time, keeping the access time.
Result set_modified(const char *name, Time modified);
// True when the name exists (following links).
bool exists(const char *name);

// Renames or moves within one file system, replacing an existing file of the new name.
Result rename(const char *from, const char *to);
// Sets the permission bits (the low 12 bits of mode) of the named file, following links.
Result set_mode(const char *name, std::uint32_t mode);
// Flushes the named file's or folder's data and information to disk.
Result sync(const char *name);
// The name the symbolic links starting at name lead to, followed to the end of the chain (a
// relative link reads from the link's folder); name itself when it is no link or does not
// exist. ELOOP for a chain longer than the system follows.
Result link_destination(const char *name, std::string *destination);
// Removes a file (or a link, never its target).
Result unlink(const char *name);
// Makes one folder (mode 0777 less the umask); EEXIST when the name exists.
Result make_folder(const char *name);
// Removes an empty folder.
Result remove_folder(const char *name);
// Removes a folder with everything in it; links inside are removed, never followed.
Result remove_tree(const char *name);
// The entries of a folder other than "." and "..", in the order the system gives them.
Result list_folder(const char *name, std::vector<Entry> *entries);

} // namespace platform_files
