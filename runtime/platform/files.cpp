// platform files: descriptors, file information, renaming, removing and folder listings over
// POSIX calls.
#include "runtime/platform/files_internal.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform_files {

namespace {

constexpr mode_t kFileMode = 0666;   // less the umask
constexpr mode_t kFolderMode = 0777; // less the umask
constexpr int kTreeDescriptors = 16; // descriptors the tree walk may hold open at once
constexpr int kLinksFollowed = 40;   // the links the system itself follows in one name

// Result uses 0 for success, so a failure that left errno at 0 is reported as EIO and can't be
// taken for success.
Result last_error() {
    return errno ? errno : EIO;
}

// Every descriptor opened by name comes through here, so each gets O_CLOEXEC and is not inherited
// by programs started with exec. The mode counts only with O_CREAT. *fd is written only on
// success.
Result open_flags(const char *name, int flags, Descriptor *fd) {
    if (!name || !fd) return EINVAL;
    int d;
    do {
        d = ::open(name, flags | O_CLOEXEC, kFileMode);
    } while (d < 0 && errno == EINTR);
    if (d < 0) return last_error();
    *fd = d;
    return 0;
}

int access_flags(Access access) {
    switch (access) {
    case Access::Read: return O_RDONLY;
    case Access::Write: return O_WRONLY;
    case Access::ReadWrite: return O_RDWR;
    }
    // Reached only by a value outside the enumeration, which then gets the least access.
    return O_RDONLY;
}

Time time_of(const struct timespec &t) {
    return Time{static_cast<std::int64_t>(t.tv_sec), static_cast<std::int32_t>(t.tv_nsec)};
}

Time time_of(const struct statx_timestamp &t) {
    return Time{static_cast<std::int64_t>(t.tv_sec), static_cast<std::int32_t>(t.tv_nsec)};
}

// Clears *info first, so the creation time keeps its default: struct stat has no birth time.
void info_from_stat(const struct stat &st, Info *info) {
    *info = Info{};
    info->is_folder = S_ISDIR(st.st_mode);
    info->is_file = S_ISREG(st.st_mode);
    info->is_link = S_ISLNK(st.st_mode);
    info->size = static_cast<std::int64_t>(st.st_size);
    info->modified = time_of(st.st_mtim);
    info->accessed = time_of(st.st_atim);
    info->changed = time_of(st.st_ctim);
    // Keeps the permission, set-id and sticky bits and drops the file type, which the flags above
    // already carry: 0100644 becomes 0644.
    info->mode = st.st_mode & 07777;
}

void info_from_statx(const struct statx &sx, Info *info) {
    *info = Info{};
    info->is_folder = S_ISDIR(sx.stx_mode);
    info->is_file = S_ISREG(sx.stx_mode);
    info->is_link = S_ISLNK(sx.stx_mode);
    info->size = static_cast<std::int64_t>(sx.stx_size);
    info->modified = time_of(sx.stx_mtime);
    info->accessed = time_of(sx.stx_atime);
    info->changed = time_of(sx.stx_ctime);
    info->mode = sx.stx_mode & 07777;
    // The kernel sets this bit in the mask only when it filled in the birth time; without the test
    // a zero time would pass for a real one.
    if (sx.stx_mask & STATX_BTIME) {
        info->created = time_of(sx.stx_btime);
        info->has_created = true;
    }
}

// statx gives the birth time where the kernel and file system record one; older kernels and
// some sandboxes refuse the call, and then plain stat answers without it.
Result stat_at(int dirfd, const char *name, int flags, Info *info) {
    struct statx sx;
    if (::statx(dirfd, name, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
        info_from_statx(sx, info);
        return 0;
    }
    // Only a refused call falls through to fstatat. Other errors, such as ENOENT, are the answer
    // about the file itself and are returned at once.
    if (errno != ENOSYS && errno != EPERM) return last_error();
    struct stat st;
    // Takes the same flags as statx, so following links or not works the same on both paths.
    if (::fstatat(dirfd, name, &st, flags) != 0) return last_error();
    info_from_stat(st, info);
    return 0;
}

// Uses the type readdir gives and asks the system only for links and for file systems that report
// no type. That fstatat follows links, so a link to a folder counts as a folder and a dangling
// link does not.
bool entry_is_folder(DIR *dir, const struct dirent *e) {
    if (e->d_type == DT_DIR) return true;
    if (e->d_type != DT_UNKNOWN && e->d_type != DT_LNK) return false;
    struct stat st;
    return ::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

bool is_dot_entry(const char *name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Called by nftw for each entry. FTW_DP marks a folder whose contents have been visited, so rmdir
// finds it empty. A nonzero return stops the walk and becomes the result of nftw, which is how the
// error code reaches remove_tree.
int remove_tree_entry(const char *name, const struct stat *, int flag, struct FTW *) {
    int r = (flag == FTW_DP) ? ::rmdir(name) : ::unlink(name);
    return r == 0 ? 0 : last_error();
}

} // namespace

Result open(const char *name, Access access, Descriptor *fd) {
    return open_flags(name, access_flags(access), fd);
}

Result create(const char *name, Descriptor *fd) {
    return open_flags(name, O_RDWR | O_CREAT, fd);
}

// O_EXCL makes the test and the creation one step: when the name exists, even as a dangling link,
// the result is EEXIST and nothing is opened.
Result create_exclusive(const char *name, Descriptor *fd) {
    return open_flags(name, O_RDWR | O_CREAT | O_EXCL, fd);
}

// Linux releases the descriptor even when close reports an error, so it is never retried.
Result close(Descriptor fd) {
    return ::close(fd) == 0 ? 0 : last_error();
}

// *count is the number of bytes wanted on entry and the number read on return, also after an
// error. Short reads are continued, so a result of 0 with a smaller *count means the end of the
// file: asking for 100 bytes of a 30-byte file reads 30, then 0, and returns with *count 30.
Result read(Descriptor fd, void *buffer, std::size_t *count) {
    if (!count || (!buffer && *count)) return EINVAL;
    std::size_t done = 0;
    Result r = 0;
    while (done < *count) {
        ssize_t n = ::read(fd, static_cast<char *>(buffer) + done, *count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) r = last_error();
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    *count = done;
    return r;
}

// Like read, goes on after short writes and leaves in *count what was written, so after an error
// the caller knows how much went out.
Result write(Descriptor fd, const void *buffer, std::size_t *count) {
    if (!count || (!buffer && *count)) return EINVAL;
    std::size_t done = 0;
    Result r = 0;
    while (done < *count) {
        ssize_t n = ::write(fd, static_cast<const char *>(buffer) + done, *count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes nothing without an error would loop forever, so it counts as EIO.
            r = n < 0 ? last_error() : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    *count = done;
    return r;
}

// Moves the descriptor's offset, which duplicates of the descriptor share. A null position is
// allowed when the caller doesn't need the new offset.
Result seek(Descriptor fd, std::int64_t offset, Whence whence, std::int64_t *position) {
    int w = whence == Whence::Start ? SEEK_SET : whence == Whence::End ? SEEK_END : SEEK_CUR;
    off_t p = ::lseek(fd, static_cast<off_t>(offset), w);
    if (p < 0) return last_error();
    if (position) *position = static_cast<std::int64_t>(p);
    return 0;
}

// A seek by 0 from the current place reports the offset without moving it; descriptors that can't
// seek, such as pipes, give an error.
Result tell(Descriptor fd, std::int64_t *position) {
    if (!position) return EINVAL;
    return seek(fd, 0, Whence::Current, position);
}

Result size(Descriptor fd, std::int64_t *bytes) {
    if (!bytes) return EINVAL;
    struct stat st;
    if (::fstat(fd, &st) != 0) return last_error();
    *bytes = static_cast<std::int64_t>(st.st_size);
    return 0;
}

// Works in both directions: a longer length extends the file with zero bytes. The descriptor's
// offset stays where it was, even when it is now past the end.
Result truncate(Descriptor fd, std::int64_t length) {
    if (length < 0) return EINVAL;
    int r;
    do {
        r = ::ftruncate(fd, static_cast<off_t>(length));
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : last_error();
}

// With follow_links false a link is described itself, and only then can is_link be true.
Result stat(const char *name, Info *info, bool follow_links) {
    if (!name || !info) return EINVAL;
    return stat_at(AT_FDCWD, name, follow_links ? 0 : AT_SYMLINK_NOFOLLOW, info);
}

Result stat(Descriptor fd, Info *info) {
    if (!info) return EINVAL;
    return stat_at(fd, "", AT_EMPTY_PATH, info);
}

Result set_modified(const char *name, Time modified) {
    if (!name) return EINVAL;
    struct timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time as it is; only the second entry, the modification time, is
    // set.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(modified.seconds);
    times[1].tv_nsec = modified.nanoseconds;
    return ::utimensat(AT_FDCWD, name, times, 0) == 0 ? 0 : last_error();
}

// Follows links, so a dangling link does not exist here. Any failure gives false, including a
// parent folder that may not be searched.
bool exists(const char *name) {
    struct stat st;
    return name && ::stat(name, &st) == 0;
}

// An existing file at the new name is replaced in one step. Nothing is copied: a move to another
// file system fails with EXDEV.
Result rename(const char *from, const char *to) {
    if (!from || !to) return EINVAL;
    return ::rename(from, to) == 0 ? 0 : last_error();
}

Result set_mode(const char *name, std::uint32_t mode) {
    if (!name) return EINVAL;
    return ::chmod(name, static_cast<mode_t>(mode & 07777)) == 0 ? 0 : last_error();
}

// A read-only descriptor is enough for fsync and also opens folders, so a folder's entries can be
// flushed after a rename.
Result sync(const char *name) {
    Descriptor fd = kNoDescriptor;
    if (Result r = open_flags(name, O_RDONLY, &fd)) return r;
    Result r = ::fsync(fd) == 0 ? 0 : last_error();
    Result closed = close(fd);
    // The error from fsync comes first; one from close is reported only when the flush succeeded.
    return r != 0 ? r : closed;
}

// Follows the links of the last name component one by one, so that a caller can work on the file
// behind a link. The name need not exist: a link to a missing file gives the missing file's name.
Result link_destination(const char *name, std::string *destination) {
    if (!name || !destination) return EINVAL;
    std::string at = name;
    for (int i = 0; i < kLinksFollowed; ++i) {
        char buffer[PATH_MAX];
        ssize_t n = ::readlink(at.c_str(), buffer, sizeof buffer);
        // EINVAL means that the name is no link and ENOENT that nothing is there; either way the
        // chain ends at this name.
        if (n < 0 && (errno == EINVAL || errno == ENOENT)) {
            *destination = at;
            return 0;
        }
        if (n < 0) return last_error();
        // readlink cuts a long target short without an error, so a full buffer can't be told from
        // a truncated one.
        if (static_cast<size_t>(n) >= sizeof buffer) return ENAMETOOLONG;
        std::string next(buffer, static_cast<size_t>(n));
        size_t slash = at.rfind('/');
        // A relative target counts from the link's own folder: "/a/b/link" pointing to "../c"
        // becomes "/a/b/../c". A name without a slash stays relative to the current folder.
        if (next[0] != '/' && slash != std::string::npos) next = at.substr(0, slash + 1) + next;
        at = next;
    }
    return ELOOP;
}

Result unlink(const char *name) {
    if (!name) return EINVAL;
    return ::unlink(name) == 0 ? 0 : last_error();
}

Result make_folder(const char *name) {
    if (!name) return EINVAL;
    return ::mkdir(name, kFolderMode) == 0 ? 0 : last_error();
}

Result remove_folder(const char *name) {
    if (!name) return EINVAL;
    return ::rmdir(name) == 0 ? 0 : last_error();
}

// Removes the folder itself too. The walk stops at the first entry that can't be removed, and what
// was removed before it stays gone.
Result remove_tree(const char *name) {
    if (!name) return EINVAL;
    struct stat st;
    // lstat, so that a link to a folder gives ENOTDIR and the folder behind it is left alone.
    if (::lstat(name, &st) != 0) return last_error();
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    // FTW_DEPTH visits contents before their folder, which rmdir needs; FTW_PHYS keeps the walk
    // from following links, so a link inside the tree is unlinked and its target stays.
    int r = ::nftw(name, remove_tree_entry, kTreeDescriptors, FTW_DEPTH | FTW_PHYS);
    return r < 0 ? last_error() : r;
}

// The order is the file system's, not sorted. *entries is replaced only when the whole listing
// succeeded.
Result list_folder(const char *name, std::vector<Entry> *entries) {
    if (!name || !entries) return EINVAL;
    DIR *dir = ::opendir(name);
    if (!dir) return last_error();
    std::vector<Entry> found;
    errno = 0;
    while (const struct dirent *e = ::readdir(dir)) {
        if (!is_dot_entry(e->d_name)) found.push_back(Entry{e->d_name, entry_is_folder(dir, e)});
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // The work on an entry may have set it, so it is cleared again before the next call.
        errno = 0;
    }
    // Saved before closedir, which may change errno.
    Result r = errno;
    ::closedir(dir);
    if (r == 0) *entries = std::move(found);
    return r;
}

} // namespace platform_files
