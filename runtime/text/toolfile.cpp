// tool file: buffered byte reading and writing of a file or a memory handle.
#include "runtime/text/toolfile.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "runtime/core/apphooks.h"
#include "runtime/core/class_internal.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_pathfile.h"

namespace {

// Bytes of the read and write buffer.
constexpr t_atom_long kBufferSize = 512;

t_class *g_toolfileclass = nullptr;

} // namespace

// Either tf_file or tf_memory is the source, and a null tf_file is what sends reads to memory.
// When reading, tf_next to tf_fill is the unread part of the buffer; when writing, tf_fill counts
// the bytes still waiting and tf_next plays no part.
struct toolfile {
    t_messlist *tf_messlist; // tiny object header
    t_atom_ulong tf_magic;
    t_filehandle *tf_file; // the open file, or null once reading from memory
    t_handle *tf_memory;   // the bytes read from memory, or null
    bool tf_ownsmemory;    // tf_memory was made by toolfile_loadtomemory
    t_atom_long tf_locked; // the handle's lock flag before it was taken
    bool tf_writing;
    t_ptr_int tf_position; // memory position
    unsigned char tf_buffer[kBufferSize];
    t_atom_long tf_fill; // bytes in the buffer
    t_atom_long tf_next; // next byte of the buffer to read
    t_atom_long tf_error;
};

namespace {

// Empties the buffer even when the write fails, since toolfile_putc needs tf_fill below
// kBufferSize before it stores a byte. Only the first error is kept.
t_atom_long flush(t_toolfile *x) {
    if (!x->tf_writing || x->tf_fill == 0) return 0;
    auto n = static_cast<t_ptr_size>(x->tf_fill);
    t_errcode err = sysfile_write(x->tf_file, &n, x->tf_buffer);
    x->tf_fill = 0;
    if (err != 0 && x->tf_error == 0) x->tf_error = err;
    return err ? -1 : 0;
}

// Refills the read buffer from the file; false at the end or on an error.
bool refill(t_toolfile *x) {
    if (!x->tf_file) return false;
    t_ptr_size n = kBufferSize;
    // An error that still delivered bytes counts as a success here, so the last partial block is
    // not lost.
    if (sysfile_read(x->tf_file, &n, x->tf_buffer) != 0 && n == 0) return false;
    x->tf_fill = static_cast<t_atom_long>(n);
    x->tf_next = 0;
    return n > 0;
}

// The flush must come before the close, as it writes through tf_file. A caller's handle only gets
// its former lock state back, while a handle made by toolfile_loadtomemory is freed.
void toolfile_free(t_toolfile *x) {
    flush(x);
    if (x->tf_file) sysfile_close(x->tf_file);
    x->tf_file = nullptr;
    if (x->tf_memory && !x->tf_ownsmemory) sysmem_lockhandle(x->tf_memory, x->tf_locked);
    toolfile_freehandle(x);
}

t_toolfile *alloc_toolfile() {
    static std::once_flag once;
    // Runs a single time even when threads race. If the class cannot be made, later calls return
    // null too, because the attempt is not repeated.
    std::call_once(once, [] {
        g_toolfileclass = class_new("toolfile", nullptr, as_method(toolfile_free),
                                    static_cast<t_atom_long>(sizeof(t_toolfile)), nullptr, 0);
        if (g_toolfileclass) g_toolfileclass->c_tiny = 1;
    });
    return g_toolfileclass ? static_cast<t_toolfile *>(object_alloc(g_toolfileclass)) : nullptr;
}

} // namespace

t_toolfile *toolfile_newfromfile(t_filehandle *f, bool writing) {
    if (!f) return nullptr;
    t_toolfile *x = alloc_toolfile();
    if (!x) {
        // The file record is taken over even on failure, so callers such as toolfile_new must not
        // close it again.
        sysfile_close(f);
        return nullptr;
    }
    x->tf_file = f;
    x->tf_writing = writing;
    return x;
}

t_toolfile *toolfile_new(const char *name, t_pathid path, t_fourcc type) {
    t_filehandle *f = nullptr;
    if (type) {
        if (apphooks().path_createsysfile(name, path, type, &f) != 0) return nullptr;
        if (sysfile_seteof(f, 0) != 0) {
            sysfile_close(f);
            return nullptr;
        }
    } else if (apphooks().path_opensysfile(name, path, &f, PATH_READ_PERM) != 0) {
        return nullptr;
    }
    return toolfile_newfromfile(f, type != 0);
}

t_toolfile *toolfile_newfromhandle(t_handle *h, t_atom_long) {
    if (!h) return nullptr;
    t_toolfile *x = alloc_toolfile();
    if (!x) return nullptr;
    x->tf_memory = h;
    // The earlier lock state is kept so that toolfile_free can restore it instead of simply
    // unlocking.
    x->tf_locked = sysmem_lockhandle(h, 1);
    return x;
}

t_errcode toolfile_loadtomemory(t_toolfile *x) {
    if (!x || !x->tf_file || x->tf_writing) return VEK_ERR_GENERIC;
    t_ptr_size pos = 0, eof = 0;
    sysfile_getpos(x->tf_file, &pos);
    sysfile_geteof(x->tf_file, &eof);
    // Bytes already fetched from the file but not yet handed out. In a 2000-byte file with 10
    // bytes read, the file stands at 512, so 502 buffered bytes and 1488 from the file make a
    // handle of 1990.
    t_ptr_size buffered = static_cast<t_ptr_size>(x->tf_fill - x->tf_next);
    t_ptr_size rest = eof > pos ? eof - pos : 0;
    t_handle *h = sysmem_newhandle(buffered + rest);
    if (!h) return VEK_ERR_GENERIC;
    std::memcpy(h->h_data, x->tf_buffer + x->tf_next, buffered);
    t_ptr_size n = rest;
    // A short read is a failure as well; the new handle is freed and the tool file stays on its
    // file.
    if (rest && (sysfile_read(x->tf_file, &n, h->h_data + buffered) != 0 || n != rest)) {
        sysmem_freehandle(h);
        return VEK_ERR_GENERIC;
    }
    sysfile_close(x->tf_file);
    x->tf_file = nullptr;
    x->tf_memory = h;
    x->tf_ownsmemory = true;
    // Memory position 0 is the byte that was next to be read, which is the file's start only if
    // nothing had been read.
    x->tf_position = 0;
    x->tf_fill = x->tf_next = 0;
    return VEK_ERR_NONE;
}

// Does nothing to a caller's handle. After an owned one is freed there is neither file nor memory,
// and toolfile_getc reports the end.
void toolfile_freehandle(t_toolfile *x) {
    if (!x || !x->tf_ownsmemory) return;
    sysmem_freehandle(x->tf_memory);
    x->tf_memory = nullptr;
    x->tf_ownsmemory = false;
}

t_atom_long toolfile_getc(t_toolfile *x) {
    if (!x || x->tf_writing) return TOOLFILE_END;
    if (!x->tf_file) {
        if (!x->tf_memory || x->tf_position >= x->tf_memory->h_length) return TOOLFILE_END;
        // The cast keeps byte 0xFF at 255. As a negative char it would widen to a value with the
        // TOOLFILE_END bit set and look like the end.
        return static_cast<unsigned char>(x->tf_memory->h_data[x->tf_position++]);
    }
    if (x->tf_next >= x->tf_fill && !refill(x)) return TOOLFILE_END;
    return x->tf_buffer[x->tf_next++];
}

t_ptr_size toolfile_fread(t_toolfile *x, void *buffer, t_ptr_size count) {
    auto *out = static_cast<unsigned char *>(buffer);
    t_ptr_size n = 0;
    for (; n < count; ++n) {
        t_atom_long c = toolfile_getc(x);
        if (c & TOOLFILE_END) break;
        out[n] = static_cast<unsigned char>(c);
    }
    return n;
}

t_atom_long toolfile_putc(t_toolfile *x, t_atom_long byte) {
    if (!x || !x->tf_writing) return -1;
    x->tf_buffer[x->tf_fill++] = static_cast<unsigned char>(byte);
    // The 512th byte triggers the write, so a write error shows up on the byte that fills the
    // buffer, or later in toolfile_flush.
    return x->tf_fill == kBufferSize ? flush(x) : 0;
}

t_ptr_size toolfile_fwrite(t_toolfile *x, const void *buffer, t_ptr_size count) {
    const auto *in = static_cast<const unsigned char *>(buffer);
    t_ptr_size n = 0;
    // Counts bytes accepted into the buffer, some of which may not have reached the file yet.
    while (n < count && toolfile_putc(x, in[n]) == 0)
        ++n;
    return n;
}

void toolfile_seek(t_toolfile *x, t_ptr_int position) {
    if (!x) return;
    position = std::max<t_ptr_int>(position, 0);
    if (!x->tf_file) {
        // The length itself is allowed as a position; the next toolfile_getc there returns
        // TOOLFILE_END.
        if (x->tf_memory) x->tf_position = std::min<t_ptr_int>(position, x->tf_memory->h_length);
        return;
    }
    // Pending bytes belong at the old position, so they go out before the move. They may also
    // lengthen the file, which is why its end is asked for afterwards.
    flush(x);
    t_ptr_size eof = 0;
    sysfile_geteof(x->tf_file, &eof);
    sysfile_setpos(x->tf_file, SYSFILE_POS_START,
                   std::min<t_ptr_int>(position, static_cast<t_ptr_int>(eof)));
    // Drops the read-ahead, which belongs to the old position.
    x->tf_fill = x->tf_next = 0;
}

t_atom_long toolfile_setmode(t_toolfile *x, t_atom_long mode) {
    if (!x || (mode != 2 && mode != 3 && mode != 5)) return 1;
    if (mode == 5) {
        t_ptr_size pos = 0;
        if (x->tf_file) sysfile_getpos(x->tf_file, &pos);
        // When reading, the file is ahead of the caller by the unread buffer: at file position 512
        // with 10 of 512 bytes consumed, the result is 512 - 502 = 10.
        t_ptr_int at =
            x->tf_file ? static_cast<t_ptr_int>(pos) - (x->tf_fill - x->tf_next) : x->tf_position;
        toolfile_seek(x, at);
    }
    return 0;
}

t_atom_long toolfile_flush(t_toolfile *x) {
    if (!x) return -1;
    flush(x);
    return x->tf_error;
}

t_atom_long toolfile_geterror(t_toolfile *x) {
    return x ? x->tf_error : -1;
}
