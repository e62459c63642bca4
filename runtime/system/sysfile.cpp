// file records: reading, writing and positioning files, windows onto files and memory blocks,
// with whole-file reading, copying and text files.
#include "runtime/system/sysfile_internal.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "runtime/platform/files_internal.h"
#include "runtime/text/charset_internal.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace pf = platform_files;

namespace {

// An upper limit per step, not a required amount: a read that returns fewer bytes is carried on
// from there by the loops that use it.
constexpr t_ptr_size kPiece = 1024; // bytes moved per step by copies and text reading
// Lets sysfile_writetextfile tell flags that choose a line ending from flags that are set for
// other reasons, which then get CR LF.
constexpr t_atom_long kLineEndingBits =
    SYSFILE_TEXT_NATIVE | SYSFILE_TEXT_CR | SYSFILE_TEXT_CRLF | SYSFILE_TEXT_LF;
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

// The block of a pointer record: the data pointer first, so that it reads like a handle.
struct PtrBlock {
    char *data;
    // The whole extent of the caller's memory, fixed when the record is opened. sysfile_seteof
    // measures against it, while fh_length may be set lower and raised again up to it.
    t_ptr_size size;
};

// fh_memory is the one thing that separates the two kinds of record: null means the bytes come
// through the descriptor in fh_file, anything else means a memory record.
bool is_memory(const t_filehandle *f) {
    return f->fh_memory != nullptr;
}

bool is_window(const t_filehandle *f) {
    return f->fh_flags & SYSFILE_WINDOW;
}

// fh_memory holds either a t_handle or a PtrBlock behind the same pointer type, and only this flag
// tells which. Ask it before handle_of or block_of, since a wrong cast reads another structure.
bool by_handle(const t_filehandle *f) {
    return f->fh_flags & SYSFILE_BYHANDLE;
}

t_handle *handle_of(const t_filehandle *f) {
    return reinterpret_cast<t_handle *>(f->fh_memory);
}

PtrBlock *block_of(const t_filehandle *f) {
    return reinterpret_cast<PtrBlock *>(f->fh_memory);
}

// Looked up afresh at each use instead of being kept in the record, because resizing a handle can
// move its data.
char *memory_data(const t_filehandle *f) {
    return by_handle(f) ? handle_of(f)->h_data : block_of(f)->data;
}

t_ptr_size memory_size(const t_filehandle *f) {
    return by_handle(f) ? sysmem_handlesize(handle_of(f)) : block_of(f)->size;
}

pf::Descriptor descriptor(const t_filehandle *f) {
    return static_cast<pf::Descriptor>(f->fh_file);
}

t_filehandle *record_new(t_atom_long flags) {
    auto *f = static_cast<t_filehandle *>(sysmem_newptrclear(sizeof(t_filehandle)));
    if (!f) return nullptr;
    // The cleared record would hold descriptor 0, which can be a real open file, so the field gets
    // the explicit "none" value that sysfile_close checks before closing.
    f->fh_file = pf::kNoDescriptor;
    f->fh_flags = flags;
    return f;
}

// Takes over the descriptor whatever happens: the record owns it on success, and it is closed here
// on failure. Callers must not close it themselves after this call.
t_errcode record_forfile(pf::Descriptor fd, t_atom_long flags, t_filehandle **f) {
    *f = record_new(flags);
    if (!*f) {
        pf::close(fd);
        return VEK_ERR_GENERIC;
    }
    (*f)->fh_file = fd;
    return VEK_ERR_NONE;
}

// Reaching the end is no error here: the read succeeds with a count of 0, whereas a window onto a
// file reports SYSFILE_ERR_WINDOWEND. With length 100 and position 90, a request for 20 bytes
// gives 10 and leaves the position at 100.
t_errcode memory_read(t_filehandle *f, t_ptr_size *count, void *buffer) {
    t_ptr_size left =
        static_cast<t_ptr_size>(std::max<t_ptr_int>(f->fh_length - f->fh_position, 0));
    t_ptr_size n = std::min(*count, left);
    if (n) std::memcpy(buffer, memory_data(f) + f->fh_offset + f->fh_position, n);
    f->fh_position += static_cast<t_ptr_int>(n);
    *count = n;
    return VEK_ERR_NONE;
}

t_errcode file_read(t_filehandle *f, t_ptr_size *count, void *buffer) {
    // A window keeps no position of its own: the descriptor's position, counted from the start of
    // the containing file, is compared with the window's end. With offset 100 and length 50, a
    // read of 40 at file position 130 is cut to 20, and one at 150 gives SYSFILE_ERR_WINDOWEND.
    if (is_window(f)) {
        std::int64_t at = 0;
        std::int64_t end = f->fh_offset + f->fh_length;
        if (pf::Result r = pf::tell(descriptor(f), &at)) {
            *count = 0;
            return r;
        }
        if (at >= end) {
            *count = 0;
            return SYSFILE_ERR_WINDOWEND;
        }
        *count = std::min<t_ptr_size>(*count, static_cast<t_ptr_size>(end - at));
    }
    std::size_t n = *count;
    pf::Result r = pf::read(descriptor(f), buffer, &n);
    *count = n;
    return r;
}

// Growing only ever happens to handle records: pointer records cannot take SYSFILE_GROWS.
bool memory_grow(t_filehandle *f, t_ptr_int end) {
    // The handle must hold the bytes before fh_offset too, so the need is counted from the start
    // of its data, not from the start of the record.
    t_ptr_size need = static_cast<t_ptr_size>(f->fh_offset + end);
    t_handle *h = handle_of(f);
    // Asks for twice the need so that a run of small writes does not resize each time: a write
    // ending at 150 in a 100-byte handle asks for 300. The surplus is given back by
    // memory_release, and fh_length, not the handle's size, says how much is content.
    if (sysmem_handlesize(h) < need && sysmem_resizehandle(h, need * 2) != 0) return false;
    f->fh_length = end;
    return true;
}

// A write past the end either grows the handle or is cut to what fits, and the cut write still
// returns no error, so the count must be looked at. With length 100 and position 90, writing 20
// bytes makes the length 110 when the record may grow, and otherwise stores 10.
t_errcode memory_write(t_filehandle *f, t_ptr_size *count, const void *buffer) {
    if (!(f->fh_flags & SYSFILE_WRITABLE)) {
        *count = 0;
        return VEK_ERR_GENERIC;
    }
    t_ptr_int end = f->fh_position + static_cast<t_ptr_int>(*count);
    if (end > f->fh_length) {
        if ((f->fh_flags & SYSFILE_GROWS) && by_handle(f)) {
            if (!memory_grow(f, end)) {
                *count = 0;
                return VEK_ERR_GENERIC;
            }
        } else {
            *count = static_cast<t_ptr_size>(std::max<t_ptr_int>(f->fh_length - f->fh_position, 0));
        }
    }
    // The data pointer is fetched only after any growth, which may have moved the block.
    if (*count) std::memcpy(memory_data(f) + f->fh_offset + f->fh_position, buffer, *count);
    f->fh_position += static_cast<t_ptr_int>(*count);
    return VEK_ERR_NONE;
}

t_errcode file_write(t_filehandle *f, t_ptr_size *count, const void *buffer) {
    // Windows are for reading only: sysfile_openwindow opens the file with read access, and a
    // write could also run over the bytes that follow the window.
    if (is_window(f)) {
        *count = 0;
        return VEK_ERR_GENERIC;
    }
    std::size_t n = *count;
    pf::Result r = pf::write(descriptor(f), buffer, &n);
    *count = n;
    return r;
}

// For plain files, where the offset goes to the system unclamped. A mode that is none of the three
// moves nothing and still counts as success.
t_errcode file_setpos(t_filehandle *f, t_atom_long mode, t_ptr_int offset) {
    pf::Whence whence;
    switch (mode) {
    case SYSFILE_POS_START: whence = pf::Whence::Start; break;
    case SYSFILE_POS_END: whence = pf::Whence::End; break;
    case SYSFILE_POS_CURRENT: whence = pf::Whence::Current; break;
    default: return VEK_ERR_NONE;
    }
    return pf::seek(descriptor(f), offset, whence);
}

// Memory records and windows stay within 0 .. length of their own positions.
t_errcode bounded_setpos(t_filehandle *f, t_atom_long mode, t_ptr_int offset) {
    // Targets are worked out relative to the start of the window or memory part, and the base is
    // added back at the end because sysfile_setposabsolute counts from the start of the whole.
    t_ptr_int base = f->fh_offset;
    t_ptr_int length = f->fh_length;
    t_ptr_int target;
    switch (mode) {
    case SYSFILE_POS_START: target = std::clamp<t_ptr_int>(offset, 0, length); break;
    // Only moves backwards from the end have an effect: with length 50, an offset of -10 gives 40,
    // -80 gives 0 and +10 gives 50.
    case SYSFILE_POS_END: target = length + std::clamp<t_ptr_int>(offset, -length, 0); break;
    case SYSFILE_POS_CURRENT: {
        // Both kinds are brought to the same scale, counted from the start of the underlying
        // bytes: a memory record adds its offset to its own position, and a window asks the
        // descriptor, whose position already includes it.
        std::int64_t at = base + f->fh_position;
        if (!is_memory(f))
            if (pf::Result r = pf::tell(descriptor(f), &at)) return r;
        if (at >= base + length) return VEK_ERR_NONE;
        // With base 100, length 50 and the position at 120, an offset of -30 would reach 90, is
        // clamped to 100 and gives target 0.
        target =
            std::clamp<t_ptr_int>(static_cast<t_ptr_int>(at) + offset, base, base + length) - base;
        break;
    }
    default: return VEK_ERR_NONE;
    }
    return sysfile_setposabsolute(f, base + target);
}

// What happens to a handle depends on the flags: SYSFILE_LEAVEMEMORY leaves it untouched,
// SYSFILE_GROWS trims it to the content, and SYSFILE_FREEHANDLE frees it unless SYSFILE_KEEPMEMORY
// is set as well.
void memory_release(t_filehandle *f) {
    t_atom_long flags = f->fh_flags;
    if (by_handle(f) && !(flags & SYSFILE_LEAVEMEMORY)) {
        t_handle *h = handle_of(f);
        // Takes back the spare room memory_grow asked for, so that the handle's size again equals
        // the length of what was written.
        if (flags & SYSFILE_GROWS)
            sysmem_resizehandle(h, static_cast<t_ptr_size>(f->fh_offset + f->fh_length));
        if (!(flags & SYSFILE_KEEPMEMORY) && (flags & SYSFILE_FREEHANDLE)) sysmem_freehandle(h);
    }
    if (!by_handle(f)) sysmem_freeptr(block_of(f)); // the record's own block, never the data
    f->fh_memory = nullptr;
}

void owner_notify(t_object *owner) {
    if (!owner) return;
    // The owner is told through its "fclose" method, looked up by name; an owner without one is
    // passed over. The method receives the owner alone, not the record.
    method m = getfn(owner, gensym("fclose"));
    if (m) m(owner);
}

// The line ending the flags choose, or null for none.
const char *line_ending(t_atom_long flags) {
    // The order of the tests settles mixed flags: CR LF wins over CR, and CR over LF. The native
    // ending is CR LF here, whatever the platform.
    if (flags & (SYSFILE_TEXT_NATIVE | SYSFILE_TEXT_CRLF)) return "\r\n";
    if (flags & SYSFILE_TEXT_CR) return "\r";
    if (flags & SYSFILE_TEXT_LF) return "\n";
    return nullptr;
}

// Every CR, LF and CR LF pair becomes the ending.
std::string convert_endings(const std::string &text, const char *ending) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\r' && c != '\n') {
            out.push_back(c);
            continue;
        }
        out.append(ending);
        // Skips the LF of a pair so that it counts as one break: with the ending LF, "a\r\nb\rc"
        // becomes "a\nb\nc". An LF followed by a CR is two breaks.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

// Reads into text; the end of a window is the end of the text, not a failure.
t_errcode read_some(t_filehandle *f, t_ptr_size count, std::string *text, t_ptr_size *got) {
    std::size_t at = text->size();
    // The string is first stretched to take the whole request, then cut back to what arrived: at
    // 2048 bytes, a request for 1024 that yields 300 goes to 3072 and ends at 2348.
    text->resize(at + count);
    t_errcode r = sysfile_read(f, &count, text->data() + at);
    text->resize(at + count);
    *got = count;
    return r == SYSFILE_ERR_WINDOWEND ? VEK_ERR_NONE : r;
}

t_errcode read_pieces(t_filehandle *f, std::string *text) {
    t_ptr_size got = 0;
    do {
        // Goes on until a read yields nothing, not until one falls short, so a short read in the
        // middle does not end the text early.
        if (read_some(f, kPiece, text, &got) != 0) return VEK_ERR_GENERIC;
    } while (got > 0);
    return VEK_ERR_NONE;
}

// The length of the UTF-8 byte-order mark the text begins with: 3, or 0 without one.
t_ptr_size mark_length(const char *text, t_ptr_size length) {
    // The array's closing zero is not part of the mark, hence the one less.
    constexpr t_ptr_size kMark = sizeof kUtf8Mark - 1;
    return length >= kMark && std::memcmp(text, kUtf8Mark, kMark) == 0 ? kMark : 0;
}

t_errcode text_to_utf8(std::string *text) {
    t_symbol *encoding = charset_guessencoding(text->data(), text->size());
    // Symbols are unique for each name, so comparing the pointers compares the names.
    if (encoding != gensym("utf-8")) {
        // The converter class must be registered before object_new can find it; the step runs
        // once, so calling it for each conversion costs little.
        charset_init();
        void *x =
            object_new(gensym("nobox"), gensym("charset_converter"), encoding, gensym("utf-8"));
        if (!x) return VEK_ERR_GENERIC;
        char *out = nullptr;
        t_ptr_size length = 0;
        void *r = object_method(x, gensym("convert"), text->data(), text->size(), &out, &length);
        object_free(x);
        if (reinterpret_cast<t_ptr_int>(r) != 0) return VEK_ERR_GENERIC;
        text->assign(out, length);
        // The converter allocated the output; it is freed here once the string holds its own copy.
        sysmem_freeptr(out);
    }
    // Done after the conversion so that a mark is removed both from text that was UTF-8 already
    // and from converted output that begins with one.
    text->erase(0, mark_length(text->data(), text->size()));
    return VEK_ERR_NONE;
}

t_errcode store_text(t_handle *h, const std::string &text) {
    // The handle's size becomes exactly the text's, so any closing zero added by finish_text is
    // counted in it.
    if (sysmem_resizehandle(h, text.size()) != 0) return VEK_ERR_GENERIC;
    if (!text.empty()) std::memcpy(h->h_data, text.data(), text.size());
    return VEK_ERR_NONE;
}

// The encoding is settled before the line endings, so that text in UTF-16 keeps its breaks.
// The text read, made UTF-8 unless raw, given the ending and the closing zero the flags ask for,
// and stored in the handle.
t_errcode finish_text(t_handle *h, std::string &text, t_atom_long flags, const char *ending) {
    if (!(flags & SYSFILE_TEXT_RAW) && text_to_utf8(&text) != 0) return VEK_ERR_GENERIC;
    if (ending) text = convert_endings(text, ending);
    // Added last, after the encoding was guessed and the breaks converted, so that the zero takes
    // no part in either.
    if (flags & SYSFILE_TEXT_ZEROEND) text.push_back('\0');
    return store_text(h, text);
}

// read_text without a change of line endings: the bytes go straight into a handle of their own,
// with room for the closing zero, which then gives its data to the caller's. One buffer and no
// copy for a large file, and the caller's handle is left as it was when the read fails. A text
// in another encoding is converted as the other way does.
t_errcode read_text_direct(t_filehandle *f, t_handle *h, t_ptr_size maxlength, t_atom_long flags) {
    t_ptr_size length = 0;
    if (sysfile_geteof(f, &length) != 0) return VEK_ERR_GENERIC;
    // A maxlength of 0 means no limit.
    if (maxlength && maxlength < length) length = maxlength;
    t_handle *fresh = sysmem_newhandle(0);
    // The extra byte is the room for the closing zero, so adding it later needs no second resize.
    if (!fresh || sysmem_resizehandle(fresh, length + 1) != 0) {
        sysmem_freehandle(fresh);
        return VEK_ERR_GENERIC;
    }
    t_ptr_size got = length;
    t_errcode r = sysfile_read(f, &got, fresh->h_data);
    // The end of a window only means there is no more text, so an empty window gives an empty text
    // instead of a failure.
    if (r != VEK_ERR_NONE && r != SYSFILE_ERR_WINDOWEND) {
        sysmem_freehandle(fresh);
        return VEK_ERR_GENERIC;
    }
    char *data = fresh->h_data;
    if (!(flags & SYSFILE_TEXT_RAW)) {
        if (charset_guessencoding(data, got) != gensym("utf-8")) {
            // The bytes are copied out before their handle is freed, and finish_text then guesses
            // the encoding again and converts. The null ending keeps the line breaks as they are.
            std::string text(data, got);
            sysmem_freehandle(fresh);
            return finish_text(h, text, flags, nullptr);
        }
        const t_ptr_size mark = mark_length(data, got);
        got -= mark;
        // The ranges overlap, which memmove allows and memcpy does not: of 10 bytes beginning with
        // the mark, the last 7 move to the front.
        if (mark) std::memmove(data, data + mark, got);
    }
    if (flags & SYSFILE_TEXT_ZEROEND) data[got++] = '\0';
    // The length is set to the bytes really in use, since the handle was sized for the full
    // request plus one.
    fresh->h_length = static_cast<t_atom_long>(got);
    // Data, length and capacity must change hands together, since they describe one block.
    // Afterwards fresh holds the caller's old block, and freeing it releases that one.
    std::swap(h->h_data, fresh->h_data);
    std::swap(h->h_length, fresh->h_length);
    std::swap(h->h_capacity, fresh->h_capacity);
    sysmem_freehandle(fresh);
    return VEK_ERR_NONE;
}

t_errcode read_text(t_filehandle *f, t_handle *h, t_ptr_size maxlength, t_atom_long flags) {
    const char *ending = line_ending(flags);
    if (!ending) return read_text_direct(f, h, maxlength, flags);
    std::string text;
    if (read_pieces(f, &text) != 0) return VEK_ERR_GENERIC;
    return finish_text(h, text, flags, ending);
}

// Cuts the destination at its current position, so that older, longer contents do not remain
// behind what was just written.
t_errcode end_here(t_filehandle *f) {
    t_ptr_size at = 0;
    if (sysfile_getpos(f, &at) != 0) return VEK_ERR_GENERIC;
    return sysfile_seteof(f, at) == 0 ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

} // namespace

t_errcode sysfile_openname(const char *name, t_atom_long permission, t_filehandle **f) {
    if (!f) return VEK_ERR_GENERIC;
    *f = nullptr;
    // Permission 2 is writing and 3 is both; every other value opens for reading.
    pf::Access access = permission == 2   ? pf::Access::Write
                        : permission == 3 ? pf::Access::ReadWrite
                                          : pf::Access::Read;
    pf::Descriptor fd = pf::kNoDescriptor;
    if (pf::Result r = pf::open(name, access, &fd)) return r;
    return record_forfile(fd, 0, f);
}

t_errcode sysfile_createname(const char *name, t_filehandle **f) {
    if (!f) return VEK_ERR_GENERIC;
    *f = nullptr;
    pf::Descriptor fd = pf::kNoDescriptor;
    if (pf::Result r = pf::create(name, &fd)) return r;
    return record_forfile(fd, 0, f);
}

t_errcode sysfile_createexclusive(const char *name, t_filehandle **f) {
    if (!f) return VEK_ERR_GENERIC;
    *f = nullptr;
    pf::Descriptor fd = pf::kNoDescriptor;
    if (pf::Result r = pf::create_exclusive(name, &fd)) return r;
    t_errcode r = record_forfile(fd, 0, f);
    // A failed creation has already returned above with the system's code, so an existing file is
    // never removed, and replacefile_begin can see EEXIST and try its next name.
    if (r != 0) pf::unlink(name); // made here, so no one else's file
    return r;
}

t_errcode sysfile_openwindow(const char *name, t_ptr_int base, t_ptr_int length, t_filehandle **f) {
    if (!f) return VEK_ERR_GENERIC;
    *f = nullptr;
    if (base < 0 || length < 0) return VEK_ERR_GENERIC;
    pf::Descriptor fd = pf::kNoDescriptor;
    if (pf::Result r = pf::open(name, pf::Access::Read, &fd)) return r;
    // Reading relies on the descriptor's own position, so it has to stand at the window's start
    // before the record is handed out.
    if (pf::Result r = pf::seek(fd, base, pf::Whence::Start)) {
        pf::close(fd);
        return r;
    }
    if (t_errcode r = record_forfile(fd, SYSFILE_WINDOW, f)) return r;
    (*f)->fh_offset = base;
    (*f)->fh_length = length;
    return VEK_ERR_NONE;
}

// The position counts from the start of the whole file or memory, window or offset included. A
// memory record turns it into its own scale and clamps it to 0 .. fh_length; a file is moved as
// asked.
t_errcode sysfile_setposabsolute(t_filehandle *f, t_ptr_int position) {
    if (!f) return VEK_ERR_GENERIC;
    if (!is_memory(f)) return pf::seek(descriptor(f), position, pf::Whence::Start);
    f->fh_position = std::clamp<t_ptr_int>(position - f->fh_offset, 0, f->fh_length);
    return VEK_ERR_NONE;
}

t_errcode sysfile_close(t_filehandle *f) {
    if (!f) return VEK_ERR_GENERIC;
    t_errcode r = 0;
    if (is_memory(f))
        memory_release(f);
    else if (f->fh_file != pf::kNoDescriptor)
        r = pf::close(descriptor(f));
    // The owner hears of the close after the file or memory is let go but before the record is
    // freed. The record is gone even when closing reports an error, so the caller must not use it
    // again.
    owner_notify(f->fh_owner);
    sysmem_freeptr(f);
    return r;
}

t_errcode sysfile_read(t_filehandle *f, t_ptr_size *count, void *buffer) {
    if (!f || !count) return VEK_ERR_GENERIC;
    // A null buffer is accepted only for a request of no bytes. Here and in sysfile_write the
    // count goes in as the bytes wanted and comes out as the bytes moved.
    if (!buffer && *count) {
        *count = 0;
        return VEK_ERR_GENERIC;
    }
    return is_memory(f) ? memory_read(f, count, buffer) : file_read(f, count, buffer);
}

t_errcode sysfile_readwindow(t_filehandle *f, t_ptr_size *count, void *buffer) {
    return sysfile_read(f, count, buffer);
}

t_errcode sysfile_write(t_filehandle *f, t_ptr_size *count, const void *buffer) {
    if (!f || !count) return VEK_ERR_GENERIC;
    if (!buffer && *count) {
        *count = 0;
        return VEK_ERR_GENERIC;
    }
    return is_memory(f) ? memory_write(f, count, buffer) : file_write(f, count, buffer);
}

t_errcode sysfile_geteof(t_filehandle *f, t_ptr_size *length) {
    if (!f || !length) return VEK_ERR_GENERIC;
    if (is_memory(f) || is_window(f)) {
        *length = static_cast<t_ptr_size>(f->fh_length);
        return VEK_ERR_NONE;
    }
    std::int64_t bytes = 0;
    pf::Result r = pf::size(descriptor(f), &bytes);
    *length = r ? 0 : static_cast<t_ptr_size>(bytes);
    return r;
}

// A window is refused: ending the file there would cut the file that contains it.
t_errcode sysfile_seteof(t_filehandle *f, t_ptr_size length) {
    if (!f || is_window(f)) return VEK_ERR_GENERIC;
    auto end = static_cast<t_ptr_int>(length);
    if (is_memory(f)) {
        // The limit is the size of the memory itself, not the present length, so the end can also
        // be moved out again as far as the block reaches. A length too large for the signed type
        // turns negative and is refused.
        if (end < 0 || static_cast<t_ptr_size>(f->fh_offset) + length > memory_size(f))
            return VEK_ERR_GENERIC;
        f->fh_length = end;
        // Keeps the position from lying beyond the length, which the reading and writing
        // arithmetic counts on.
        f->fh_position = std::min(f->fh_position, end);
        return VEK_ERR_NONE;
    }
    // Moves to the new end before cutting there, so the next write to the file continues from it.
    if (pf::Result r = pf::seek(descriptor(f), end, pf::Whence::Start)) return r;
    return pf::truncate(descriptor(f), end);
}

t_errcode sysfile_getpos(t_filehandle *f, t_ptr_size *position) {
    if (!f || !position) return VEK_ERR_GENERIC;
    if (is_memory(f)) {
        *position = static_cast<t_ptr_size>(f->fh_position);
        return VEK_ERR_NONE;
    }
    std::int64_t at = 0;
    if (pf::Result r = pf::tell(descriptor(f), &at)) return r;
    *position = static_cast<t_ptr_size>(at - (is_window(f) ? f->fh_offset : 0));
    return VEK_ERR_NONE;
}

t_errcode sysfile_setpos(t_filehandle *f, t_atom_long mode, t_ptr_int offset) {
    if (!f) return VEK_ERR_GENERIC;
    if (!is_memory(f) && !is_window(f)) return file_setpos(f, mode, offset);
    return bounded_setpos(f, mode, offset);
}

// The caller owns the new handle; on failure it gets null. The length asked for is that of the
// whole file or window, while reading begins at the current position, so the record should stand
// at its start.
t_errcode sysfile_readtohandle(t_filehandle *f, t_handle **h) {
    if (!f || !h) return VEK_ERR_GENERIC;
    *h = nullptr;
    t_ptr_size length = 0;
    if (t_errcode r = sysfile_geteof(f, &length)) return r;
    t_handle *fresh = sysmem_newhandleclear(length);
    if (!fresh) return VEK_ERR_GENERIC;
    t_atom_long saved = sysmem_lockhandle(fresh, 1);
    t_errcode r = sysfile_read(f, &length, fresh->h_data);
    sysmem_lockhandle(fresh, saved & 128);
    if (r != 0) {
        sysmem_freehandle(fresh);
        return r;
    }
    *h = fresh;
    return VEK_ERR_NONE;
}

// Like sysfile_readtohandle, but the plain block carries no length and no closing zero: the caller
// has to learn the size from sysfile_geteof and frees the block.
t_errcode sysfile_readtoptr(t_filehandle *f, char **p) {
    if (!f || !p) return VEK_ERR_GENERIC;
    *p = nullptr;
    t_ptr_size length = 0;
    if (t_errcode r = sysfile_geteof(f, &length)) return r;
    auto *block = static_cast<char *>(sysmem_newptr(length));
    if (!block) return VEK_ERR_GENERIC;
    t_errcode r = sysfile_read(f, &length, block);
    if (r != 0) {
        sysmem_freeptr(block);
        return r;
    }
    *p = block;
    return VEK_ERR_NONE;
}

// A failed write stops the copy and is returned, so that no shortened copy passes for whole.
t_errcode sysfile_spoolcopy(t_filehandle *src, t_filehandle *dst, t_ptr_size count) {
    if (!src || !dst) return VEK_ERR_GENERIC;
    if (count == 0)
        if (t_errcode r = sysfile_geteof(src, &count)) return r;
    char piece[kPiece];
    t_errcode result = 0;
    for (t_ptr_size left = count; left > 0 && result == 0;) {
        // A copy of 2500 bytes goes in steps of 1024, 1024 and 452.
        t_ptr_size n = std::min(left, kPiece);
        sysfile_read(src, &n, piece);
        // The read's result is judged by its count alone: nothing read ends the copy, so a count
        // larger than the source stops at the source's end.
        if (n == 0) break;
        t_ptr_size written = n;
        result = sysfile_write(dst, &written, piece);
        left -= n;
    }
    // The destination is cut after a failed write as well, but the write's error takes precedence
    // in the result.
    t_errcode ended = end_here(dst);
    return result ? result : ended;
}

t_errcode sysfile_readtextfile(t_filehandle *f, t_handle *text, t_ptr_size maxlength,
                               t_atom_long flags) {
    if (!f || !text) return VEK_ERR_GENERIC;
    t_atom_long saved = sysmem_lockhandle(text, 1);
    t_errcode r = read_text(f, text, maxlength, flags);
    sysmem_lockhandle(text, saved & 128);
    return r;
}

t_errcode sysfile_writetextfile(t_filehandle *f, t_handle *text, t_atom_long flags) {
    if (!f || !text) return VEK_ERR_GENERIC;
    std::string body(text->h_data, sysmem_handlesize(text));
    // Drops one closing zero, such as SYSFILE_TEXT_ZEROEND adds on reading, so that it does not
    // end up in the file.
    if (!body.empty() && body.back() == '\0') body.pop_back();
    // Flags of 0 write the breaks untouched; other flags that name no ending get CR LF.
    if (flags) {
        const char *ending = (flags & kLineEndingBits) ? line_ending(flags) : "\r\n";
        body = convert_endings(body, ending);
    }
    t_ptr_size count = body.size();
    if (count && sysfile_write(f, &count, body.data()) != 0) return VEK_ERR_GENERIC;
    return end_here(f);
}

// Wraps the handle without copying it, so it has to outlive the record unless the flags let the
// close free it. The length is taken once, here; resizing the handle elsewhere would leave it out
// of date.
t_errcode sysfile_openhandle(t_handle *h, t_atom_long flags, t_filehandle **f) {
    if (!f) return VEK_ERR_GENERIC;
    *f = record_new(flags | SYSFILE_BYHANDLE);
    if (!*f) return VEK_ERR_GENERIC;
    (*f)->fh_length = static_cast<t_ptr_int>(sysmem_handlesize(h));
    (*f)->fh_memory = reinterpret_cast<char **>(h);
    return VEK_ERR_NONE;
}

t_errcode sysfile_openptrsize(char *p, t_ptr_size size, t_atom_long flags, t_filehandle **f) {
    if (!f) return VEK_ERR_GENERIC;
    *f = nullptr;
    // Memory given by a plain pointer cannot be resized through the record, and memory_grow would
    // take its PtrBlock for a handle.
    if (flags & SYSFILE_GROWS) return VEK_ERR_GENERIC;
    auto *block = static_cast<PtrBlock *>(sysmem_newptr(sizeof(PtrBlock)));
    t_filehandle *record = block ? record_new(flags | SYSFILE_BYPTRSIZE) : nullptr;
    if (!record) {
        sysmem_freeptr(block);
        return VEK_ERR_GENERIC;
    }
    block->data = p;
    // A null pointer makes an empty record whatever size was given, so nothing is ever read
    // through it.
    block->size = p ? size : 0;
    record->fh_length = static_cast<t_ptr_int>(block->size);
    record->fh_memory = reinterpret_cast<char **>(block);
    *f = record;
    return VEK_ERR_NONE;
}
