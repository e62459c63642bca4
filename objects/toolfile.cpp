// tool file: a byte reader or writer of a file through one 512-byte buffer, or a reader of a
// memory handle straight from its data.
#include "objects/toolfile.h"

#include <algorithm>
#include <mutex>

#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_symbol.h"

namespace {

// Bytes of the read and write buffer.
constexpr t_atom_long kBufferSize = 512;
// The handle flag of a locked handle.
constexpr t_atom_long kLocked = 128;

} // namespace

struct toolfile {
    t_object ob;
    t_filehandle *file; // null in memory mode
    short eof;
    short writing;
    short path;
    char *position; // the next byte to read, or the next free byte to write
    char *end;      // the end of the valid bytes (reading)
    char *limit;    // the end of the buffer (writing), null for a memory reader
    char buffer[kBufferSize];
    short writeerror; // the file layer's code of a failed write
    short readerror;
    t_handle *memory; // null in file mode
    t_atom_long savedflags;
    short notowned; // the file is not closed at freeing (memory mode)
    t_atom_long mode;
};

namespace {

t_class *g_class = nullptr;

bool in_memory(const t_toolfile *x) {
    return x->memory != nullptr;
}

// Writes out the buffered bytes; the file layer's error, or 0.
t_errcode empty_buffer(t_toolfile *x) {
    auto count = static_cast<t_ptr_size>(x->position - x->buffer);
    x->position = x->buffer;
    if (count == 0 || !x->file) return VEK_ERR_NONE;
    return sysfile_write(x->file, &count, x->buffer);
}

// Refills the read buffer from the file; false at the end.
bool refill(t_toolfile *x) {
    if (x->readerror || in_memory(x) || !x->file) return false;
    t_ptr_size count = kBufferSize;
    if (sysfile_read(x->file, &count, x->buffer) != VEK_ERR_NONE) x->readerror = 1;
    x->position = x->buffer;
    x->end = x->buffer + count;
    return count > 0;
}

void toolfile_free(t_toolfile *x) {
    if (x->writing) {
        toolfile_flush(x);
        if (!in_memory(x) && x->file) sysfile_close(x->file);
    } else if (in_memory(x)) {
        x->memory->h_flags = (x->savedflags & kLocked) ? kLocked : 0;
    } else if (!x->notowned && x->file) {
        sysfile_close(x->file);
    }
}

// An internal class, never registered.
t_toolfile *toolfile_alloc() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_class = class_new("toolfile", nullptr, as_method(toolfile_free),
                            static_cast<t_atom_long>(sizeof(t_toolfile)), nullptr, 0);
    });
    auto *x = g_class ? static_cast<t_toolfile *>(object_alloc(g_class)) : nullptr;
    if (x) x->position = x->end = x->buffer;
    return x;
}

// Reads from the handle's data: no file, nothing written, the handle locked while read.
void read_memory(t_toolfile *x, t_handle *h, t_atom_long length) {
    x->file = nullptr;
    x->writing = 0;
    x->path = 0;
    x->memory = h;
    x->savedflags = h->h_flags;
    h->h_flags = kLocked;
    x->position = h->h_data;
    x->end = h->h_data + length;
    x->limit = nullptr;
    x->notowned = 1;
}

t_atom_long read_position(t_toolfile *x) {
    if (in_memory(x)) return static_cast<t_atom_long>(x->position - x->memory->h_data);
    t_ptr_size pos = 0;
    if (x->file) sysfile_getpos(x->file, &pos);
    return static_cast<t_atom_long>(pos) - static_cast<t_atom_long>(x->end - x->position);
}

// A file that is a window onto another, or held in memory, takes offsets within its length.
t_ptr_int clamp_offset(const t_filehandle *f, t_atom_long offset) {
    bool bounded = (f->fh_flags & SYSFILE_WINDOW) || f->fh_file < 0;
    if (!bounded) return offset;
    return std::clamp<t_ptr_int>(offset, 0, f->fh_length);
}

} // namespace

t_toolfile *toolfile_new(const char *name, t_pathid path, t_fourcc type) {
    t_filehandle *f = nullptr;
    if (type == 0 && path_opensysfile(name, path, &f, PATH_READ_PERM) != 0) return nullptr;
    if (type != 0 && path_createsysfile(name, path, type, &f) != 0) return nullptr;
    if (type != 0 && sysfile_seteof(f, 0) != VEK_ERR_NONE) {
        sysfile_close(f);
        return nullptr;
    }
    t_toolfile *x = type ? toolfile_newfromfile(f) : toolfile_alloc();
    if (!x) {
        if (!type) sysfile_close(f);
        return nullptr;
    }
    x->file = f;
    x->path = path;
    return x;
}

t_toolfile *toolfile_newfromfile(t_filehandle *f) {
    t_toolfile *x = f ? toolfile_alloc() : nullptr;
    if (!x) {
        if (f) sysfile_close(f);
        return nullptr;
    }
    x->file = f;
    x->writing = 1;
    x->limit = x->buffer + kBufferSize;
    return x;
}

t_toolfile *toolfile_newfromhandle(t_handle *h, t_atom_long length) {
    t_toolfile *x = h ? toolfile_alloc() : nullptr;
    if (x) read_memory(x, h, std::clamp<t_atom_long>(length, 0, h->h_length));
    return x;
}

short toolfile_getc(t_toolfile *x) {
    if (!x || x->writing || x->eof) return -1;
    if (x->position >= x->end && !refill(x)) {
        x->eof = 1;
        return -1;
    }
    return static_cast<unsigned char>(*x->position++);
}

t_atom_long toolfile_fread(t_toolfile *x, void *buffer, t_atom_long count) {
    auto *out = static_cast<unsigned char *>(buffer);
    t_atom_long n = 0;
    for (short c = 0; n < count && (c = toolfile_getc(x)) >= 0; ++n)
        out[n] = static_cast<unsigned char>(c);
    return n;
}

t_atom_long toolfile_readlong(t_toolfile *x, t_atom_long *value) {
    unsigned char b[4];
    if (!value || toolfile_fread(x, b, 4) != 4) return 0;
    *value = static_cast<t_atom_long>(static_cast<t_atom_ulong>(b[0]) << 24 |
                                      static_cast<t_atom_ulong>(b[1]) << 16 |
                                      static_cast<t_atom_ulong>(b[2]) << 8 | b[3]);
    return 1;
}

short toolfile_putc(t_toolfile *x, t_atom_long byte) {
    if (!x || !x->writing) return -1;
    if (x->position >= x->limit) {
        if (t_errcode err = empty_buffer(x)) {
            x->writeerror = narrow_clamped<short>(err);
            return -1;
        }
    }
    *x->position++ = static_cast<char>(byte);
    return 0;
}

t_atom_long toolfile_fwrite(t_toolfile *x, const void *buffer, t_atom_long count) {
    const auto *in = static_cast<const unsigned char *>(buffer);
    t_atom_long n = 0;
    while (n < count && toolfile_putc(x, in[n]) == 0)
        ++n;
    return n;
}

t_atom_long toolfile_flush(t_toolfile *x) {
    if (!x || !x->writing) return -1;
    if (t_errcode err = empty_buffer(x)) x->writeerror = narrow_clamped<short>(err);
    return x->writeerror;
}

void toolfile_seek(t_toolfile *x, t_atom_long offset) {
    if (!x) return;
    if (x->writing) toolfile_flush(x);
    if (in_memory(x)) {
        x->position = x->memory->h_data + std::clamp<t_atom_long>(offset, 0, x->memory->h_length);
    } else if (x->file) {
        sysfile_setpos(x->file, SYSFILE_POS_START, clamp_offset(x->file, offset));
        if (!x->writing) x->position = x->end = x->buffer;
    }
    x->eof = 0;
    x->readerror = 0;
}

t_errcode toolfile_loadtomemory(t_toolfile *x) {
    if (!x || !x->file || x->writing) return VEK_ERR_GENERIC;
    t_ptr_size eof = 0;
    t_atom_long from = read_position(x);
    sysfile_geteof(x->file, &eof);
    t_ptr_size rest = eof > static_cast<t_ptr_size>(from) ? eof - static_cast<t_ptr_size>(from) : 0;
    t_handle *h = sysmem_newhandle(rest);
    if (!h) return VEK_ERR_GENERIC;
    t_ptr_size count = rest;
    sysfile_setpos(x->file, SYSFILE_POS_START, from);
    if (rest && (sysfile_read(x->file, &count, h->h_data) != VEK_ERR_NONE || count != rest)) {
        sysmem_freehandle(h);
        return VEK_ERR_GENERIC;
    }
    sysfile_close(x->file);
    read_memory(x, h, static_cast<t_atom_long>(rest));
    x->writeerror = x->readerror = 0;
    x->eof = 0;
    return VEK_ERR_NONE;
}

void toolfile_freehandle(t_toolfile *x) {
    if (!x || !x->memory) return;
    x->memory->h_flags = 0;
    sysmem_freehandle(x->memory);
    x->memory = nullptr;
    x->position = x->end = x->buffer;
}

short toolfile_setmode(t_atom_long mode, t_toolfile *x) {
    if (!x) return 1;
    x->mode = mode;
    if (mode == 2 || mode == 3) return 0;
    if (mode != 5) return 1;
    t_atom_long position = read_position(x);
    toolfile_seek(x, position);
    gensym("##%pdm%##")->s_thing = reinterpret_cast<t_object *>(static_cast<t_ptr_int>(position));
    return 0;
}
