// message buffer files: reading and writing text and old binary files, whole text files into
// handles.
#include <string>

#include "runtime/host/servicehooks.h"
#include "runtime/system/replacefile.h"
#include "runtime/system/sysfile_internal.h"
#include "runtime/text/binbuf_internal.h"
#include "runtime/text/binbuf_oldformat_internal.h"
#include "vek_pathfile.h"
#include "vek_object.h"
#include "vek_post.h"

namespace {

// What reading the old binary form, reading a text that runs out of memory and writing return on
// failure.
constexpr t_errcode kFileFailed = 1;

// Expects a buffer that binbuf_read has already emptied. Until bf_readheader succeeds the file
// belongs to this function, hence the object_free on the early exits; afterwards the shared reader
// owns it and bf_closeread frees it.
t_errcode read_binary(t_binbuf *x, const char *name, t_pathid path) {
    t_atom_long isbinary = 0;
    t_toolfile *f = bf_openread(path, name, &isbinary);
    if (!f) return kFileFailed;
    if (!isbinary) {
        object_free(f);
        error("%s: can't read old format files", name);
        return kFileFailed;
    }
    if (bf_readheader(f, isbinary) != 0) {
        object_free(f);
        error("%s: bad magic number", name);
        return VEK_ERR_GENERIC;
    }
    // Makes room up front for the atoms added one at a time; the resize after the loop cuts the
    // storage back to the used length.
    sysmem_resizehandle(x->b_storage, 4096);
    t_atom a;
    // bf_getatom gives the same result for the end of the data and for a bad record, so both end
    // the loop and the atoms read up to there are kept.
    while (bf_getatom(&a) == 0)
        if (binbuf_addatoms(x, 1, &a, true, true) != VEK_ERR_NONE) {
            bf_closeread();
            // Running out of memory leaves an empty buffer, not half a file.
            binbuf_clear(x);
            return kFileFailed;
        }
    bf_closeread();
    sysmem_resizehandle(x->b_storage, x->b_used);
    return VEK_ERR_NONE;
}

t_errcode read_text(t_binbuf *x, const char *name, t_pathid path) {
    t_filehandle *f = nullptr;
    t_handle *h = nullptr;
    // Each step runs when the one before it succeeded, and the file is closed whichever of them
    // failed.
    t_errcode err = searchpath_hooks().path_opensysfile(name, path, &f, PATH_READ_PERM);
    if (err == 0) err = sysfile_readtohandle(f, &h);
    if (f) sysfile_close(f);
    if (err != 0 || !h) {
        if (h) sysmem_freehandle(h);
        // A read that reports no error but delivers no handle is posted as error -1.
        error("%s: can't load, error %d", name, err ? err : -1);
        return err ? err : VEK_ERR_GENERIC;
    }
    t_atom_long failed = binbuf_parsetext(x, h->h_data, sysmem_handlesize(h), true);
    sysmem_freehandle(h);
    if (failed) error("%s: can't load, out of memory", name);
    return failed ? kFileFailed : VEK_ERR_NONE;
}

// The whole text is built in memory before the file is touched, so running out of memory here
// leaves an existing file as it was.
t_errcode write_text(t_binbuf *x, const char *name, t_pathid path) {
    t_handle *h = sysmem_newhandle(0);
    t_ptr_size length = 0;
    if (!h || binbuf_totext(x, h, &length) != 0) {
        if (h) sysmem_freehandle(h);
        error("%s: out of memory before writing file", name);
        return kFileFailed;
    }
    // The text ends its lines with CR LF already; a line break inside a symbol belongs to its
    // name and is written as it is, so that the file reads back the same atoms.
    std::string full;
    // An empty text may have no data block, so an empty string stands in for the null pointer. A
    // path that cannot be built counts as error -1.
    t_errcode err = replacefile_fullname(name, path, &full)
                        ? replacefile_write(full.c_str(), h->h_data ? h->h_data : "", length)
                        : -1;
    sysmem_freehandle(h);
    if (err != 0) error("%s: error %d creating file", name, err);
    return err != 0 ? kFileFailed : VEK_ERR_NONE;
}

// Writes through the one shared writer of the old format: bf_createfile opens it, bf_putatom adds
// a record per atom and bf_finishfile puts the file in place. No other old-format file may be
// started in between, since bf_createfile discards an unfinished one.
t_errcode write_binary(t_binbuf *x, const char *name, t_pathid path) {
    if (bf_createfile(path, name) != 0) return kFileFailed;
    t_atom_long index = 0;
    t_ptr_int offset = 0;
    t_atom a;
    while (binbuf_getatom(x, &index, &offset, &a) == 0)
        bf_putatom(&a);
    // Passing 0 asks for the file to be kept; a failed flush or replacement comes back as the
    // error.
    t_atom_long err = bf_finishfile(0);
    if (err != 0) error("%s: error %d writing file", name, err);
    return err != 0 ? kFileFailed : VEK_ERR_NONE;
}

} // namespace

t_errcode binbuf_read(t_binbuf *x, const char *name, t_pathid path, t_atom_long binary) {
    if (!x || !x->b_storage || !name) return VEK_ERR_GENERIC;
    // Emptied before the file is opened, so a file that cannot be read leaves an empty buffer. A
    // null name is refused earlier and leaves the content alone.
    binbuf_clear(x);
    return binary ? read_binary(x, name, path) : read_text(x, name, path);
}

// The caller's buffer is read but not changed. Both writers post their own errors, so a caller
// need not post another for them.
t_errcode binbuf_writefile(const char *name, t_binbuf *x, t_pathid path, t_atom_long binary) {
    if (!x || !x->b_storage || !name) return kFileFailed;
    return binary ? write_binary(x, name, path) : write_text(x, name, path);
}

t_errcode binbuf_write(t_binbuf *x, const char *name, t_pathid path, t_atom_long binary) {
    return binbuf_writefile(name, x, path, binary);
}

// Returns 0 and a handle the caller must free, or 1 with *h null. Setting *h first makes that hold
// on each failure path after it.
t_atom_long readtohandle(const char *name, t_pathid path, t_handle **h, t_ptr_size *length) {
    if (!h) return 1;
    *h = nullptr;
    t_filehandle *f = nullptr;
    if (!name || searchpath_hooks().path_opensysfile(name, path, &f, PATH_READ_PERM) != 0) {
        error("%s: can't open", name ? name : "");
        return 1;
    }
    t_ptr_size size = 0;
    // The file's length is just the starting size of the handle.
    sysfile_geteof(f, &size);
    t_handle *text = sysmem_newhandle(size);
    if (!text) {
        sysfile_close(f);
        advise_hooks().ouchstring(("Not enough memory to open " + std::string(name)).c_str());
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
    // Taken from the handle after the read, not from the file, because reading as text with native
    // line breaks can change the length.
    if (length) *length = sysmem_handlesize(text);
    return 0;
}
