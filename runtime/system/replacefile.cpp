// file replacement: new contents written beside the target and renamed over it in one step.
#include "runtime/system/replacefile.h"

#include <atomic>
#include <cerrno>

#include "runtime/platform/files_internal.h"
#include "runtime/host/servicehooks.h"
#include "runtime/system/sysfile_internal.h"
#include "vek_pathfile.h"
#include "vek_post.h"

namespace pf = platform_files;

namespace {

// The counter behind temporary names: increased before each use, so the first name ends in 61.
std::atomic<t_atom_long> g_tempcounter{60};
// Numbers tried for a temporary name that is taken before giving up.
constexpr int kTempTries = 1000;
// Bytes of a file name's last component at most.
constexpr size_t kComponentMax = 255;

// The target's name followed by the number, its last component kept within the system's limit.
std::string temp_name(const std::string &target, t_atom_long number) {
    std::string digits = std::to_string(number);
    size_t slash = target.rfind('/');
    std::string folder = target.substr(0, slash + 1), last = target.substr(slash + 1);
    if (last.size() + digits.size() > kComponentMax) last.resize(kComponentMax - digits.size());
    return folder + last + digits;
}

std::string folder_of(const std::string &name) {
    size_t slash = name.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

// Gives the temporary file the bits of the file it replaces, when there is one.
pf::Result keep_mode(const ReplacingFile &r) {
    pf::Info old;
    if (pf::stat(r.target.c_str(), &old) != 0) return 0;
    return pf::set_mode(r.temp.c_str(), old.mode);
}

// The steps that put the closed temporary file in place; 0, or the first failure.
pf::Result put_in_place(const ReplacingFile &r) {
    if (pf::Result e = pf::sync(r.temp.c_str())) return e;
    if (pf::Result e = keep_mode(r)) return e;
    if (pf::Result e = pf::rename(r.temp.c_str(), r.target.c_str())) return e;
    return pf::sync(folder_of(r.target).c_str());
}

} // namespace

bool replacefile_fullname(const char *name, t_pathid path, std::string *full) {
    if (!name || !*name) return false;
    char joined[MAX_PATH_CHARS], native[MAX_PATH_CHARS];
    bool own = (path == 0 || path == searchpath_hooks().path_getdefault()) && name[0] == '/';
    if (own) {
        if (searchpath_hooks().path_nameconform(name, native, PATH_STYLE_NATIVE,
                                                PATH_TYPE_ABSOLUTE) != 0)
            return false;
    } else if (searchpath_hooks().path_topotentialname(path, name, joined, 0) != 0 ||
               searchpath_hooks().path_nameconform(joined, native, PATH_STYLE_NATIVE,
                                                   PATH_TYPE_ABSOLUTE) != 0) {
        return false;
    }
    *full = native;
    return !full->empty() && full->back() != '/';
}

t_errcode replacefile_begin(const char *fullname, ReplacingFile *r) {
    *r = ReplacingFile{};
    if (!fullname || !*fullname) return VEK_ERR_GENERIC;
    if (pf::Result e = pf::link_destination(fullname, &r->target)) return e;
    t_errcode err = EEXIST;
    for (int i = 0; i < kTempTries && err == EEXIST; ++i) {
        r->temp = temp_name(r->target, ++g_tempcounter);
        err = sysfile_createexclusive(r->temp.c_str(), &r->file);
    }
    if (err != 0) *r = ReplacingFile{};
    return err;
}

t_errcode replacefile_commit(ReplacingFile *r) {
    if (r->temp.empty()) return VEK_ERR_GENERIC;
    t_errcode err = r->file ? sysfile_close(r->file) : 0;
    r->file = nullptr;
    if (err == 0) err = put_in_place(*r);
    if (err != 0) {
        // A failed folder flush comes after the rename: the new file is in place by then.
        if (pf::exists(r->temp.c_str())) pf::unlink(r->temp.c_str());
        error("%s: error %d renaming file", r->temp.c_str(), err);
    }
    *r = ReplacingFile{};
    return err;
}

void replacefile_abandon(ReplacingFile *r) {
    if (r->file) sysfile_close(r->file);
    if (!r->temp.empty()) pf::unlink(r->temp.c_str());
    *r = ReplacingFile{};
}

namespace {

// Replaces the named file by what write puts into the open temporary file (0, or its error).
template <typename Write> t_errcode replace_with(const char *fullname, bool has_text, Write write) {
    if (!has_text) {
        error("%s: no text to write, the file is left as it was", fullname ? fullname : "");
        return VEK_ERR_GENERIC;
    }
    ReplacingFile r;
    if (t_errcode err = replacefile_begin(fullname, &r)) return err;
    if (t_errcode err = write(r.file)) {
        replacefile_abandon(&r);
        return err;
    }
    return replacefile_commit(&r);
}

} // namespace

t_errcode replacefile_write(const char *fullname, const char *text, t_ptr_size length) {
    return replace_with(fullname, text != nullptr, [text, length](t_filehandle *f) -> t_errcode {
        t_ptr_size count = length;
        t_errcode err = length ? sysfile_write(f, &count, text) : 0;
        return err == 0 && count != length ? EIO : err;
    });
}

t_errcode replacefile_writetext(const char *fullname, t_handle *text, t_atom_long flags) {
    return replace_with(fullname, text != nullptr, [text, flags](t_filehandle *f) {
        return sysfile_writetextfile(f, text, flags);
    });
}
