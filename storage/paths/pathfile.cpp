// path files: files and folders addressed by a path id and a name: opening, information, dates,
// copying, moving, deleting, temporary copies and folder enumeration.
#include "storage/paths/pathfile_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/host/text.h"
#include "runtime/host/narrow.h"
#include "runtime/host/platform_files.h"
#include "runtime/host/sysfile.h"
#include "storage/collectives/xpcoll.h"
#include "storage/paths/path_internal.h"
#include "vek_fileformat.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace pf = platform_files;

namespace {

// Turns a path id and a name into a full name and then does one operation on the disk through
// platform_files or sysfile. Ids above 0 address collectives, whose entries can be opened and
// typed here but not created, moved or deleted; other ids go through full_name. Enumeration reads
// the whole folder at opening and hands it out entry by entry, and the folder copy is built on it.
// Two pieces of state outlive a call, each under its own mutex: the temporary copies, kept until
// the cleanup call, and the names that must be set before path_replacefile.
constexpr size_t kMaxName = MAX_PATH_CHARS - 1;
constexpr size_t kTempNameMax = 255; // names of temporary copies
constexpr int kTempNameTries = 64;   // unique names tried before a temporary copy gives up
constexpr t_fourcc kFolderType = VEK_FOURCC('f', 'o', 'l', 'd');
// Dates given out here count seconds from 1904, those of pf::Time from 1970. The difference is
// 24107 days of 86400 seconds, which makes 2082844800.
constexpr std::int64_t kSeconds1904To1970 = 2082844800;
constexpr std::int64_t kLargestDate = 0xFFFFFFFFll;
constexpr std::int64_t kLargestSize = 0xFFFFFFFFll; // sizes from 4 GB on do not fit

// The folder id is kept with the name because path_copytotempfile_cleanup deletes by both.
struct TempCopy {
    std::string name;
    t_pathid path;
};

std::mutex g_templock;
// Allocated once and never deleted, so no destructor runs at exit and a late cleanup call still
// finds a valid list.
std::vector<TempCopy> &g_tempcopies = *new std::vector<TempCopy>;

// Both names belong to the same folder. An empty name means nothing usable was set, and
// path_replacefile then refuses.
struct ReplaceNames {
    std::string source;
    std::string target;
    t_pathid folder = 0;
};

std::mutex g_replacelock;
ReplaceNames &g_replace = *new ReplaceNames;

// The code of a known failure as the file functions return it; never 0.
short fail(t_errcode err) {
    // A zero code would read as success to the callers, so it becomes VEK_ERR_GENERIC before the
    // narrowing to short.
    return narrow_wrapped<short>(err ? err : VEK_ERR_GENERIC);
}

// The full name of the file in the folder, existing or not; false for collective ids, unknown
// folders and names too long to name anything.
bool full_name(t_pathid path, const char *name, std::string *out) {
    // An empty name passes this test and yields the folder itself; copy_folder_into,
    // path_openfolder and path_getmoddate depend on that.
    if (path > 0 || !name || strlen(name) > kMaxName) return false;
    char buf[MAX_PATH_CHARS];
    if (path_topotentialname(path, name, buf, 0) != 0) return false;
    *out = buf;
    return true;
}

// A name that carries its own folder: a boot name or a name with a volume ('C:/x').
bool names_folder(const char *name) {
    // Only the first separator decides. 'C:/x' stops at the colon and '/x' at position 0, so both
    // carry a folder; 'sub/x' stops at a slash in the middle and stays relative to the path id.
    const char *sep = strpbrk(name, "/\\:");
    return sep && (sep == name || *sep == ':');
}

// Works without a path id. *out is written only on success, so a caller must not use it after
// false.
bool absolute_name(const char *name, std::string *out) {
    if (strlen(name) > kMaxName) return false;
    char buf[MAX_PATH_CHARS];
    if (path_nameconform(name, buf, PATH_STYLE_NATIVE, PATH_TYPE_ABSOLUTE) != 0) return false;
    *out = buf;
    return true;
}

// A null name or a collective id ends as false in full_name, which is why the date and size
// functions pass their name on without a test of their own.
bool stat_name(t_pathid path, const char *name, pf::Info *info, std::string *full = nullptr) {
    std::string buf;
    if (!full_name(path, name, &buf) || pf::stat(buf.c_str(), info) != 0) return false;
    if (full) *full = buf;
    return true;
}

std::string last_component(const std::string &full) {
    size_t slash = full.find_last_of('/');
    return slash == std::string::npos ? full : full.substr(slash + 1);
}

// Clamped to what 32 bits hold: 0 seconds gives 2082844800, anything before 1904 gives 0, and
// anything from 2212122495 seconds on stays at 0xFFFFFFFF instead of wrapping to an early date.
t_atom_ulong date_from_time(const pf::Time &t) {
    return static_cast<t_atom_ulong>(
        std::clamp<std::int64_t>(t.seconds + kSeconds1904To1970, 0, kLargestDate));
}

// A file record on the named file (folders, pipes and devices are not files); 0 or the system's
// error code.
short open_record(const std::string &full, bool create, short permission, t_filehandle **fh) {
    // A named pipe, socket or device is no file to read or write either: opening a pipe
    // without a writer would wait for one.
    pf::Info info;
    // A failed look is no error at this point: a file to be created need not exist yet, and a
    // missing file to be opened gets its code from sysfile_openname.
    if (pf::stat(full.c_str(), &info) == 0 && !info.is_file)
        return fail(info.is_folder ? EISDIR : EINVAL);
    t_errcode err = create ? sysfile_createname(full.c_str(), fh)
                           : sysfile_openname(full.c_str(), permission, fh);
    // Callers close every record that is not null, so a failed open must not leave a value behind.
    if (err != 0) *fh = nullptr;
    return err == 0 ? 0 : fail(err);
}

short copy_records(t_filehandle *src, t_filehandle *dst) {
    return sysfile_spoolcopy(src, dst, 0) == 0 ? 0 : -1;
}

// Replaces the named file by a move within one file system; refused when the target exists,
// as the file is never overwritten by a rename.
short move_name(const std::string &from, const std::string &to) {
    // Equal names are let through because the existing target is then the source itself, and
    // nothing else could be lost.
    if (from != to && pf::exists(to.c_str())) return -1;
    return pf::rename(from.c_str(), to.c_str()) == 0 ? 0 : -1;
}

// The last component of a spec's name, read in place: the sort compares without copying.
const char *spec_leaf(const void *spec) {
    const char *name = static_cast<const t_filespec *>(spec)->name;
    const char *slash = strrchr(name, '/');
    return slash ? slash + 1 : name;
}

// Names that compare equal count as already in order, whichever of the two is passed first.
t_atom_long spec_before(void *a, void *b) {
    return text_casecompare_lowered(spec_leaf(a), spec_leaf(b)) <= 0;
}

// Entries left out here reach neither the enumeration nor the folder copy. With '.' or '..' let
// in, a recursive copy would walk into the folder itself and its parent.
bool skipped_entry(const std::string &name) {
    return name == ".DS_Store" || name == "." || name == "..";
}

bool append_spec(t_folderiter *x, const std::string &folder, const pf::Entry &e) {
    auto *spec = static_cast<t_filespec *>(sysmem_newptrclear(sizeof(t_filespec)));
    if (!spec) return false;
    // The root already ends in a slash: '/' and 'x' give '/x', while '/a' and 'x' give '/a/x'.
    std::string full = folder == "/" ? "/" + e.name : folder + "/" + e.name;
    // A name that does not fit the spec is left out and the listing goes on. False is kept for
    // lack of memory, on which fill_folder gives up.
    if (full.size() > kMaxName) {
        sysmem_freeptr(spec);
        return true;
    }
    spec->flags = e.is_folder ? FILESPEC_FOLDER : 0;
    spec->folder = x->f_folder;
    memcpy(spec->name, full.c_str(), full.size() + 1);
    linklist_append(x->f_entries, spec);
    x->f_count++;
    if (e.is_folder) x->f_foldercount++;
    return true;
}

// On false the list may be partly filled; path_openfolder then frees it together with the
// iterator.
bool fill_folder(t_folderiter *x, const std::string &folder) {
    std::vector<pf::Entry> entries;
    if (pf::list_folder(folder.c_str(), &entries) != 0) return false;
    for (const pf::Entry &e : entries)
        if (!skipped_entry(e.name) && !append_spec(x, folder, e)) return false;
    linklist_sort(x->f_entries, spec_before);
    return true;
}

// The target folder is about to be replaced: refuse when that would delete the source.
bool replaces_source(const std::string &target, const std::string &source) {
    // The added slash keeps the test on whole components: target '/a' is refused for source
    // '/a/b', since both begin with '/a/', but accepted for source '/ab'.
    return target == source || source.compare(0, target.size() + 1, target + "/") == 0;
}

short copy_folder_into(t_pathid src, t_pathid dstparent, const char *name, short recursive,
                       t_pathid *newpath, std::vector<std::string> *made);

// True when the name is a symbolic link (to a folder, here).
bool is_link(const std::string &full) {
    pf::Info info;
    return pf::stat(full.c_str(), &info, false) == 0 && info.is_link;
}

// Copies the entries of src into dst, skipping folders this copy has made (a copy into the
// source itself would otherwise copy itself without end) and links to folders, which are not
// followed: one pointing up the tree would copy it again at every level.
short copy_entries(t_pathid src, t_pathid dst, short recursive, std::vector<std::string> *made) {
    t_folderiter *it = path_openfolder(src);
    if (!it) return -1;
    // A failed entry sets the result to -1 and the loop goes on, so one unreadable file does not
    // keep the rest from being copied.
    short result = 0;
    char name[MAX_PATH_CHARS];
    t_fourcc type = 0;
    while (path_foldernextfile(it, &type, name, 0)) {
        // f_current holds the full name while the name buffer gets only the last component; the
        // folders in made are full names, so the comparison needs this one.
        std::string full = it->f_current.name;
        if (std::find(made->begin(), made->end(), full) != made->end()) continue;
        if (!(it->f_current.flags & FILESPEC_FOLDER)) {
            if (path_copyfile(src, name, dst, name) != 0) result = -1;
            continue;
        }
        if (is_link(full)) continue;
        t_pathid sub = 0, copied = 0;
        // Without recursive the subfolders are passed over, and that does not count as a failure.
        if (recursive && (path_getpath(src, name, &sub) != 0 ||
                          copy_folder_into(sub, dst, name, recursive, &copied, made) != 0))
            result = -1;
    }
    path_closefolder(it);
    return result;
}

short copy_folder_into(t_pathid src, t_pathid dstparent, const char *name, short recursive,
                       t_pathid *newpath, std::vector<std::string> *made) {
    std::string source, target;
    if (!full_name(src, "", &source) || !full_name(dstparent, name, &target)) return -1;
    if (replaces_source(target, source)) return -1;
    pf::Info info;
    // An existing folder of that name is replaced, not merged. The look does not follow links, so
    // a link is not taken for the folder it points to and that folder's content is not removed.
    if (pf::stat(target.c_str(), &info, false) == 0 && info.is_folder &&
        pf::remove_tree(target.c_str()) != 0)
        return -1;
    if (pf::make_folder(target.c_str()) != 0) return -1;
    // Must be recorded before copy_entries lists the source. Copying '/a' into itself as 'b' first
    // makes '/a/b'; the listing of '/a' then contains '/a/b', which is skipped because it is found
    // here.
    made->push_back(target);
    t_pathid dst = path_idfromfoldername(target.c_str());
    if (!dst) return -1;
    // Set before the entries are copied, so the caller has the new folder's id even when some
    // entry fails and the result is -1.
    if (newpath) *newpath = dst;
    return copy_entries(src, dst, recursive, made);
}

// Leading dots are dropped because unique_tempname puts in its own: '.wav' and 'wav' both give
// 'wav'.
std::string temp_suffix(const char *name) {
    char suffix[MAX_PATH_CHARS];
    fileformat_suffix(name, suffix);
    const char *s = suffix;
    while (*s == '.')
        s++;
    return s;
}

// A name for a temporary copy that no file in the folder has yet, or an empty text.
std::string unique_tempname(t_pathid temp, const std::string &suffix) {
    for (int i = 0; i < kTempNameTries; i++) {
        std::string name = std::string(symbol_unique()->s_name) + "." + suffix;
        // Cutting at the end shortens the suffix and leaves the unique part in front whole.
        if (name.size() > kTempNameMax) name.resize(kTempNameMax);
        std::string full;
        if (!full_name(temp, name.c_str(), &full)) return std::string();
        if (!pf::exists(full.c_str())) return name;
    }
    return std::string();
}

short copy_to(t_pathid path, const char *name, t_pathid temp, const std::string &tempname) {
    t_filehandle *src = nullptr, *dst = nullptr;
    if (path_opensysfile(name, path, &src, PATH_READ_PERM) != 0) return -1;
    short err = path_createsysfile(tempname.c_str(), temp, 0, &dst);
    if (err == 0) err = copy_records(src, dst);
    // Both records are closed before the deletion below, so a failed copy is removed only after
    // its file is no longer open here.
    sysfile_close(src);
    if (dst) sysfile_close(dst);
    // A partial copy has to go now: path_copytotempfile records only copies that succeeded, so the
    // later cleanup would not know of it.
    if (err != 0) path_deletefile(tempname.c_str(), temp);
    return err == 0 ? 0 : -1;
}

short replace_content(const ReplaceNames &r, t_fourcc type) {
    t_filehandle *src = nullptr, *dst = nullptr;
    short err = path_opensysfile(r.source.c_str(), r.folder, &src, PATH_READ_PERM);
    if (err != 0) {
        error("%s: error %d renaming file", r.source.c_str(), err);
        return err;
    }
    // An existing target is opened and its content rewritten in place; it is created only when it
    // cannot be opened for writing.
    err = path_opensysfile(r.target.c_str(), r.folder, &dst, PATH_WRITE_PERM);
    if (err != 0) err = path_createsysfile(r.target.c_str(), r.folder, type, &dst);
    if (err != 0) {
        sysfile_close(src);
        error("%s: error %d creating file", r.target.c_str(), err);
        return err;
    }
    // The target is emptied first, so that no tail of a longer old content remains behind a
    // shorter new one.
    err = sysfile_seteof(dst, 0) == 0 ? copy_records(src, dst) : -1;
    sysfile_close(src);
    sysfile_close(dst);
    if (err != 0) {
        error("%s: error %d renaming file", r.source.c_str(), err);
        return err;
    }
    t_fileinfo info = {type, 0, 0, 0};
    // path_setfileinfo stores nothing, so the type has no effect here and the result only tells
    // whether the target can be found.
    return path_setfileinfo(r.target.c_str(), r.folder, &info);
}

} // namespace

short path_opensysfile(const char *name, t_pathid path, t_filehandle **fh, short permission) {
    if (!fh) return -1;
    *fh = nullptr;
    if (!name) return -1;
    if (path > 0) {
        // xpcoll_openfile is given a writable copy of the name, because the caller's text is
        // const.
        std::string entry(name);
        t_errcode err = xpcoll_openfile(path, entry.data(), fh, permission);
        if (err == 0) return 0;
        *fh = nullptr;
        return fail(err);
    }
    std::string full;
    if (!full_name(path, name, &full)) return -1;
    return open_record(full, false, permission, fh);
}

short path_createsysfile(const char *name, t_pathid path, t_fourcc, t_filehandle **fh) {
    if (!fh) return -1;
    *fh = nullptr;
    if (!name || path > 0) return -1;
    std::string full;
    // A name with its own folder is taken as absolute only for id 0 or the default folder. With
    // any other id the caller has chosen the folder, and the name is resolved against it.
    bool own_folder = (path == 0 || path == path_getdefault()) && names_folder(name);
    if (own_folder ? !absolute_name(name, &full) : !full_name(path, name, &full)) return -1;
    return open_record(full, true, PATH_RW_PERM, fh);
}

// This function and the next four refuse every call with -1 and leave their output arguments as
// they were, so a caller must not read *fh or *info afterwards.
short path_openressysfile(const char *, t_pathid, t_filehandle **, short) {
    return -1;
}

short path_createressysfile(const char *, t_pathid, t_fourcc, t_filehandle **) {
    return -1;
}

short path_openresfile(const char *, t_pathid) {
    return -1;
}

short path_createresfile(const char *, t_pathid, t_fourcc) {
    return -1;
}

short path_infoforopensysfile(t_filehandle *, t_fileinfo *) {
    return -1;
}

short path_fileinfo(const char *name, t_pathid path, t_fileinfo *info) {
    return path_extendedfileinfo(name, path, info, nullptr, 0, 0);
}

// *info is written only on success. An entry of a collective gets its type from the collective and
// flags 0, so the folder flag can come only from a look at the disk.
short path_extendedfileinfo(const char *name, t_pathid path, t_fileinfo *info, t_fourcc *typelist,
                            short numtypes, short sniff) {
    if (!name || !info) return -1;
    t_fourcc type = 0;
    t_atom_long flags = 0;
    if (path > 0) {
        std::string entry(name);
        if (xpcoll_getfiletype(path, entry.data(), typelist, numtypes, &type) != 0) return -1;
    } else {
        pf::Info st;
        if (!stat_name(path, name, &st)) return -1;
        if (st.is_folder) {
            type = kFolderType;
            flags = PATH_FILEINFO_FOLDER;
        } else if (!fileformat_typeofname(path, name, &type, typelist, numtypes, sniff)) {
            // A file of no known type is still a success: the result is 0 and the type is 0.
            // Callers have to test both.
            type = 0;
        }
    }
    info->type = type;
    info->creator = 0;
    info->flags = flags;
    return 0;
}

// The info argument is ignored; the call only confirms that the file exists.
short path_setfileinfo(const char *name, t_pathid path, t_fileinfo *) {
    pf::Info st;
    return stat_name(path, name, &st) ? 0 : -1;
}

// Only the three listed types are asked for, with the sniff argument on. *type is 0 after a
// failure, but also for an existing file of another type, so the result is needed to tell them
// apart.
short path_patcherfiletype(t_pathid path, const char *name, t_fourcc *type) {
    t_fourcc types[] = {VEK_FOURCC('v', 'e', 'k', 'b'), VEK_FOURCC('T', 'E', 'X', 'T'),
                        VEK_FOURCC('Z', 'i', 'f', 'X')};
    t_fileinfo info = {};
    short err = path_extendedfileinfo(name, path, &info, types, std::size(types), 1);
    if (type) *type = err == 0 ? info.type : 0;
    return err;
}

// A null name stands for the folder of the path id itself. Collective ids give 0, because
// full_name refuses them.
short path_isfolder(t_pathid path, const char *name) {
    pf::Info st;
    return stat_name(path, name ? name : "", &st) && st.is_folder ? 1 : 0;
}

short path_getmoddate(t_pathid path, t_atom_ulong *date) {
    return path_getfilemoddate("", path, date);
}

short path_getfilemoddate(const char *name, t_pathid path, t_atom_ulong *date) {
    if (!date) return -1;
    *date = 0;
    pf::Info st;
    if (!stat_name(path, name, &st)) return -1;
    *date = date_from_time(st.modified);
    return 0;
}

// Without a recorded birth time the file system knows no earlier date than the last write.
short path_getfilecreationdate(const char *name, t_pathid path, t_atom_ulong *date) {
    if (!date) return -1;
    *date = 0;
    pf::Info st;
    if (!stat_name(path, name, &st)) return -1;
    *date = date_from_time(st.has_created ? st.created : st.modified);
    return 0;
}

// The reverse of date_from_time: date 2082844800 becomes 0 seconds, and date 0 becomes
// -2082844800.
short path_setfilemoddate(const char *name, t_pathid path, t_atom_ulong date) {
    std::string full;
    if (!full_name(path, name, &full)) return -1;
    pf::Time t{static_cast<std::int64_t>(date) - kSeconds1904To1970, 0};
    return pf::set_modified(full.c_str(), t) == 0 ? 0 : -1;
}

short path_getfilesize(const char *name, t_pathid path, t_atom_ulong *size) {
    if (!size) return -1;
    *size = 0;
    pf::Info st;
    if (!stat_name(path, name, &st) || st.is_folder) return -1;
    // A size of 4294967294 bytes is the largest returned with success. From 4294967295 on, *size
    // is set to 0xFFFFFFFF and the result is -1, so that value always comes with a failure.
    if (st.size > kLargestSize - 1) {
        *size = static_cast<t_atom_ulong>(kLargestSize);
        return -1;
    }
    *size = static_cast<t_atom_ulong>(st.size);
    return 0;
}

// Both pointers must be valid, as they are written before any test. Unlike path_getfilesize, a
// very large file is no failure here: its size is held at 0xFFFFFFFF and the result is 0.
short path_getfiledatesize(const char *name, t_pathid path, t_atom_ulong *date,
                           t_atom_ulong *size) {
    *date = 0;
    *size = 0;
    pf::Info st;
    if (!stat_name(path, name, &st)) return -1;
    *date = date_from_time(st.modified);
    if (!st.is_folder)
        *size = static_cast<t_atom_ulong>(std::min<std::int64_t>(st.size, kLargestSize));
    return 0;
}

// A folder that already exists counts as success and its id is returned. A file of the same name
// gives -1.
short path_createfolder(t_pathid parent, const char *name, t_pathid *newpath) {
    if (newpath) *newpath = 0;
    std::string full;
    if (!name || !*name || !full_name(parent, name, &full)) return -1;
    pf::Info st;
    bool exists = pf::stat(full.c_str(), &st) == 0;
    if (exists ? !st.is_folder : pf::make_folder(full.c_str()) != 0) return -1;
    t_pathid id = path_idfromfoldername(full.c_str());
    if (!id) return -1;
    if (newpath) *newpath = id;
    return 0;
}

// The source may be an entry of a collective, since it is opened by path_opensysfile; the target
// may not, since path_createsysfile refuses ids above 0.
short path_copyfile(t_pathid srcpath, const char *srcname, t_pathid dstpath, const char *dstname) {
    t_filehandle *src = nullptr, *dst = nullptr;
    if (!dstname || path_opensysfile(srcname, srcpath, &src, PATH_READ_PERM) != 0) return -1;
    short err = path_createsysfile(dstname, dstpath, 0, &dst);
    if (err == 0) err = copy_records(src, dst);
    sysfile_close(src);
    if (dst) sysfile_close(dst);
    return err == 0 ? 0 : -1;
}

short path_copyfolder(t_pathid src, t_pathid dstparent, const char *name, short recursive,
                      t_pathid *newpath) {
    if (newpath) *newpath = 0;
    if (!name || !*name) return -1;
    // One list serves the whole recursion, so a folder made at one level is recognised at every
    // other.
    std::vector<std::string> made;
    return copy_folder_into(src, dstparent, name, recursive, newpath, &made);
}

// Mind the order of the arguments: name belongs to src and newname to dst.
short path_movefile(t_pathid src, const char *newname, const char *name, t_pathid dst) {
    std::string from, to;
    if (!full_name(src, name, &from) || !full_name(dst, newname, &to)) return -1;
    return move_name(from, to);
}

short path_renamefile(const char *name, t_pathid path, const char *newname) {
    std::string from, to;
    if (!newname || !*newname || !full_name(path, name, &from) || !full_name(path, newname, &to))
        return -1;
    return move_name(from, to);
}

// An empty name is refused because its full name would be the folder itself.
short path_deletefile(const char *name, t_pathid path) {
    std::string full;
    if (!name || !*name || !full_name(path, name, &full)) return -1;
    return pf::unlink(full.c_str()) == 0 ? 0 : -1;
}

// Here a null or empty name is allowed and means the folder of the path id, which is removed with
// all its content. A link to a folder is refused, as the look does not follow it.
short path_deletefolder(t_pathid path, const char *name) {
    std::string full;
    pf::Info st;
    if (!full_name(path, name ? name : "", &full) || pf::stat(full.c_str(), &st, false) != 0 ||
        !st.is_folder)
        return -1;
    return pf::remove_tree(full.c_str()) == 0 ? 0 : -1;
}

short path_copytotempfile(t_pathid path, const char *name, t_pathid *temppath, char *tempname) {
    t_pathid temp = path_tempfolder();
    // *temppath is set even when the copy fails later, so only the result tells whether there is a
    // copy; *tempname stays empty until it exists.
    if (temppath) *temppath = temp;
    if (tempname) tempname[0] = 0;
    if (!name || !temp) return -1;
    std::string copy = unique_tempname(temp, temp_suffix(name));
    if (copy.empty() || copy_to(path, name, temp, copy) != 0) return -1;
    {
        std::lock_guard<std::mutex> guard(g_templock);
        g_tempcopies.push_back(TempCopy{copy, temp});
    }
    if (tempname) memcpy(tempname, copy.c_str(), copy.size() + 1);
    return 0;
}

// The list is swapped out under the lock and the files are deleted without it, so other threads
// can go on recording copies. Those land in the emptied list and wait for the next call.
void path_copytotempfile_cleanup() {
    std::vector<TempCopy> copies;
    {
        std::lock_guard<std::mutex> guard(g_templock);
        copies.swap(g_tempcopies);
    }
    for (const TempCopy &c : copies)
        path_deletefile(c.name.c_str(), c.path);
}

void path_replacefile_setnames(const char *source, const char *target, t_pathid folder) {
    std::lock_guard<std::mutex> guard(g_replacelock);
    g_replace = ReplaceNames{source ? source : "", target ? target : "", folder};
}

// The names are copied out under the lock, so the slow content copy does not hold it. They are not
// cleared, so a second call works on the same pair again.
short path_replacefile(t_fourcc type) {
    ReplaceNames r;
    {
        std::lock_guard<std::mutex> guard(g_replacelock);
        r = g_replace;
    }
    if (r.source.empty() || r.target.empty()) return -1;
    if (r.source == r.target) return 0;
    return replace_content(r, type);
}

// The whole folder is listed here, so files made later do not show up in the iterator. A non-null
// result must be given to path_closefolder.
t_folderiter *path_openfolder(t_pathid path) {
    std::string folder;
    if (path > 0 || !path_indexlookup(path) || !full_name(path, "", &folder)) return nullptr;
    auto *x = static_cast<t_folderiter *>(sysmem_newptrclear(sizeof(t_folderiter)));
    if (!x) return nullptr;
    x->f_folder = path;
    x->f_entries = linklist_new();
    if (x->f_entries) linklist_flags(x->f_entries, OBJ_FLAG_DATA);
    if (!x->f_entries || !fill_folder(x, folder)) {
        path_closefolder(x);
        return nullptr;
    }
    return x;
}

short path_foldernextfile(t_folderiter *x, t_fourcc *type, char *name, short flags) {
    if (!x || !x->f_entries || linklist_getsize(x->f_entries) < 1) return 0;
    auto *spec = static_cast<t_filespec *>(linklist_getindex(x->f_entries, 0));
    // Copied out before the entry leaves the list, so f_current stays readable until the next
    // call.
    x->f_current = *spec;
    // Entries are taken from the front, so an iterator can be walked only once. f_count is not
    // lowered and keeps the number found at opening.
    linklist_deleteindex(x->f_entries, 0);
    t_filespec &cur = x->f_current;
    std::string last = last_component(cur.name);
    // The type is worked out only when an entry is handed out, so a caller that stops early does
    // not pay for typing the rest.
    if (!(cur.flags & FILESPEC_TYPED)) {
        t_fourcc t = 0;
        if (cur.flags & FILESPEC_FOLDER)
            t = kFolderType;
        else
            fileformat_typeofname(cur.folder, last.c_str(), &t, nullptr, 0, flags & PATH_SNIFF);
        cur.type = t;
        cur.flags |= FILESPEC_TYPED;
    }
    if (type) *type = cur.type;
    // The caller's buffer needs room for MAX_PATH_CHARS characters, as no size is passed.
    if (name) memcpy(name, last.c_str(), last.size() + 1);
    return 1;
}

// Accepts null and an iterator without a list, which path_openfolder passes when its setup fails
// halfway.
void path_closefolder(t_folderiter *x) {
    if (!x) return;
    if (x->f_entries) object_free(x->f_entries);
    sysmem_freeptr(x);
}
