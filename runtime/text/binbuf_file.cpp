// message buffer files: reading and writing text and old binary files, whole text files into
// handles, and the temporary file that replaces its target in one step.
#include <atomic>
#include <cerrno>
#include <string>

#include "runtime/platform/files_internal.h"
#include "runtime/system/sysfile_internal.h"
#include "runtime/text/binbuf_internal.h"
#include "runtime/text/binbuf_oldformat_internal.h"
#include "app/ouch.h"
#include "vek_pathfile.h"
#include "vek_object.h"
#include "vek_post.h"

namespace pf = platform_files;

namespace {

// The counter behind temporary names: increased before each use, so the first name ends in 61.
std::atomic<t_atom_long> g_tempcounter{60};
// Numbers tried for a temporary name that is taken before giving up.
constexpr int kTempTries = 1000;
// Bytes of a file name's last component at most.
constexpr size_t kComponentMax = 255;

// The native full name of name in path; false when it cannot be made.
bool target_name(const char *name, t_pathid path, std::string *out) {
    char full[MAX_PATH_CHARS], native[MAX_PATH_CHARS];
    bool own = (path == 0 || path == path_getdefault()) && std::string(name).find('/') == 0;
    if (own) {
        if (path_nameconform(name, native, PATH_STYLE_NATIVE, PATH_TYPE_ABSOLUTE) != 0)
            return false;
    } else if (path_topotentialname(path, name, full, 0) != 0 ||
               path_nameconform(full, native, PATH_STYLE_NATIVE, PATH_TYPE_ABSOLUTE) != 0) {
        return false;
    }
    *out = native;
    return !out->empty() && out->back() != '/';
}

// The target's name followed by the number, its last component kept within the system's limit.
std::string temp_name(const std::string &target, t_atom_long number) {
    std::string digits = std::to_string(number);
    size_t slash = target.rfind('/');
    std::string folder = target.substr(0, slash + 1), last = target.substr(slash + 1);
    if (last.size() + digits.size() > kComponentMax) last.resize(kComponentMax - digits.size());
    return folder + last + digits;
}

t_errcode read_binary(t_binbuf *x, const char *name, t_pathid path) {
    t_atom_long isbinary = 0;
    t_toolfile *f = bf_openread(path, name, &isbinary);
    if (!f) return 1;
    if (!isbinary) {
        object_free(f);
        error("%s: can't read old format files", name);
        return 1;
    }
    if (bf_readheader(f, isbinary) != 0) {
        object_free(f);
        error("%s: bad magic number", name);
        return -1;
    }
    sysmem_resizehandle(x->b_storage, 4096);
    t_atom a;
    while (bf_getatom(&a) == 0)
        if (binbuf_addatoms(x, 1, &a, true, true) != VEK_ERR_NONE) {
            bf_closeread();
            binbuf_clear(x);
            return 1;
        }
    bf_closeread();
    sysmem_resizehandle(x->b_storage, x->b_used);
    return 0;
}

t_errcode read_text(t_binbuf *x, const char *name, t_pathid path) {
    t_filehandle *f = nullptr;
    t_handle *h = nullptr;
    t_errcode err = path_opensysfile(name, path, &f, PATH_READ_PERM);
    if (err == 0) err = sysfile_readtohandle(f, &h);
    if (f) sysfile_close(f);
    if (err != 0 || !h) {
        if (h) sysmem_freehandle(h);
        error("%s: can't load, error %d", name, err ? err : -1);
        return err ? err : -1;
    }
    t_atom_long failed = binbuf_parsetext(x, h->h_data, sysmem_handlesize(h), true);
    sysmem_freehandle(h);
    if (failed) error("%s: can't load, out of memory", name);
    return failed ? 1 : 0;
}

t_errcode write_text(t_binbuf *x, const char *name, t_pathid path) {
    t_handle *h = sysmem_newhandle(0);
    t_ptr_size length = 0;
    if (!h || binbuf_totext(x, h, &length) != 0) {
        if (h) sysmem_freehandle(h);
        error("%s: out of memory before writing file", name);
        return 1;
    }
    ReplacingFile r;
    t_errcode err = replacingfile_create(name, path, &r);
    if (err != 0) {
        sysmem_freehandle(h);
        error("%s: error %d creating file", name, err);
        return 1;
    }
    bool written = sysfile_writetextfile(r.file, h, SYSFILE_TEXT_NATIVE) == 0;
    sysmem_freehandle(h);
    err = replacingfile_finish(&r, written);
    if (!written) err = 1;
    if (err != 0) error("%s: error %d creating file", name, err);
    return err != 0 ? 1 : 0;
}

t_errcode write_binary(t_binbuf *x, const char *name, t_pathid path) {
    if (bf_createfile(path, name) != 0) return 1;
    t_atom_long index = 0;
    t_ptr_int offset = 0;
    t_atom a;
    while (binbuf_getatom(x, &index, &offset, &a) == 0)
        bf_putatom(&a);
    t_atom_long err = bf_finishfile(0);
    if (err != 0) error("%s: error %d writing file", name, err);
    return err != 0 ? 1 : 0;
}

} // namespace

t_errcode replacingfile_create(const char *name, t_pathid path, ReplacingFile *r) {
    *r = ReplacingFile{};
    if (!name || !*name || !target_name(name, path, &r->target)) return -1;
    t_errcode err = EEXIST;
    for (int i = 0; i < kTempTries && err == EEXIST; ++i) {
        r->temp = temp_name(r->target, ++g_tempcounter);
        err = sysfile_createexclusive(r->temp.c_str(), &r->file);
    }
    if (err != 0) *r = ReplacingFile{};
    return err;
}

t_errcode replacingfile_finish(ReplacingFile *r, bool ok) {
    t_errcode err = 0;
    if (r->file) err = sysfile_close(r->file);
    r->file = nullptr;
    if (r->temp.empty()) return ok ? 0 : -1;
    if (ok && err == 0) err = pf::rename(r->temp.c_str(), r->target.c_str());
    if (!ok || err != 0) pf::unlink(r->temp.c_str());
    if (err != 0) error("%s: error %d renaming file", r->temp.c_str(), err);
    *r = ReplacingFile{};
    return err;
}

t_errcode binbuf_read(t_binbuf *x, const char *name, t_pathid path, t_atom_long binary) {
    if (!x || !x->b_storage || !name) return -1;
    binbuf_clear(x);
    return binary ? read_binary(x, name, path) : read_text(x, name, path);
}

t_errcode binbuf_writefile(const char *name, t_binbuf *x, t_pathid path, t_atom_long binary) {
    if (!x || !x->b_storage || !name) return 1;
    return binary ? write_binary(x, name, path) : write_text(x, name, path);
}

t_errcode binbuf_write(t_binbuf *x, const char *name, t_pathid path, t_atom_long binary) {
    return binbuf_writefile(name, x, path, binary);
}

t_atom_long readtohandle(const char *name, t_pathid path, t_handle **h, t_ptr_size *length) {
    if (!h) return 1;
    *h = nullptr;
    t_filehandle *f = nullptr;
    if (!name || path_opensysfile(name, path, &f, PATH_READ_PERM) != 0) {
        error("%s: can't open", name ? name : "");
        return 1;
    }
    t_ptr_size size = 0;
    sysfile_geteof(f, &size);
    t_handle *text = sysmem_newhandle(size);
    if (!text) {
        sysfile_close(f);
        ouchstring("Not enough memory to open %s", name);
        return 1;
    }
    t_errcode err = sysfile_readtextfile(f, text, 0, SYSFILE_TEXT_NATIVE);
    sysfile_close(f);
    if (err != 0) {
        sysmem_freehandle(text);
        error("%s: read failed", name);
        return 1;
    }
    *h = text;
    if (length) *length = sysmem_handlesize(text);
    return 0;
}
