// collective files: the chunked big-endian format, written entry by entry and read back as a
// directory of entries, and entries opened as files.
#include "storage/collectives/xpcoll_internal.h"

#include <cstring>
#include <string>
#include <vector>

#include "runtime/host/symbol.h"
#include "runtime/host/platform_files.h"
#include "runtime/host/sysfile.h"
#include "runtime/system/replacefile.h"
#include "storage/paths/locatefile_internal.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_path.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysinfo.h"
#include "vek_sysmem.h"

namespace pf = platform_files;

namespace {

constexpr t_atom_ulong kChunkHeader = 8; // type and length
// The chunk header of 8 bytes and two 32-bit numbers: a zero high half and the offset of the
// directory.
constexpr t_atom_ulong kHeaderLength = 16;
// Checked when an entry is finished and again before the directory is written, because a larger
// position would be cut off when stored in a 32-bit field.
constexpr t_ptr_size kLargestCollective = 0xFFFFFFFFu; // offsets and sizes are 32-bit

constexpr t_fourcc kHeaderChunk = kXpcollType;
constexpr t_fourcc kDirectory = VEK_FOURCC('d', 'l', 's', 't');
constexpr t_fourcc kEntryChunk = VEK_FOURCC('d', 'i', 'r', 'e');
constexpr t_fourcc kFieldType = VEK_FOURCC('t', 'y', 'p', 'e');
constexpr t_fourcc kFieldName = VEK_FOURCC('f', 'n', 'a', 'm');
constexpr t_fourcc kFieldSize = VEK_FOURCC('s', 'z', '3', '2');
constexpr t_fourcc kFieldOffset = VEK_FOURCC('o', 'f', '3', '2');
constexpr t_fourcc kFieldVersion = VEK_FOURCC('v', 'e', 'r', 's');
constexpr t_fourcc kFieldResType = VEK_FOURCC('r', 's', 'r', 'c');
constexpr t_fourcc kFieldResId = VEK_FOURCC('r', 's', 'i', 'd');
constexpr t_fourcc kFieldResName = VEK_FOURCC('r', 'n', 'a', 'm');
constexpr t_fourcc kFieldAuthor = VEK_FOURCC('a', 'u', 't', 'h');
constexpr t_fourcc kFieldCreator = VEK_FOURCC('c', 'r', 'e', 'a');
constexpr t_fourcc kFieldCreatorVersion = VEK_FOURCC('c', 'v', 'r', 's');
constexpr t_fourcc kFieldCompression = VEK_FOURCC('c', 'o', 'm', 'p');
constexpr t_fourcc kFieldChecksum = VEK_FOURCC('c', 'k', 's', 'm');
constexpr t_fourcc kFieldDecryptor = VEK_FOURCC('d', 'c', 'p', 't');
constexpr t_fourcc kFieldFlags = VEK_FOURCC('f', 'l', 'a', 'g');
constexpr t_fourcc kFieldDate = VEK_FOURCC('m', 'd', 'a', 't');

short g_debug = 0;
t_class *g_entryclass = nullptr;

// Four-character codes as their characters, "<zero>" for 0.
std::string fourcc_text(t_atom_ulong code) {
    if (code == 0) return "<zero>";
    std::string s(4, ' ');
    // The highest byte comes first: 0x74797065 gives "type".
    for (int i = 0; i < 4; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    return s;
}

unsigned long address(const void *p) {
    return static_cast<unsigned long>(reinterpret_cast<t_ptr_uint>(p));
}

const char *name_or_empty(t_symbol *s) {
    return s ? s->s_name : "";
}

// A name that carries its own folder ('/dir/x.vkf') stands alone with the folder 0 or the default.
bool names_folder(const char *name, short path) {
    const char *sep = std::strpbrk(name, "/\\:");
    // Just the first separator counts: "/dir/x.vkf" starts with it and "c:/x.vkf" has a colon
    // there, so both carry their folder, while "dir/x.vkf" is relative and does not.
    return (path == 0 || path == path_getdefault()) && sep && (sep == name || *sep == ':');
}

// Writing: big-endian numbers and chunks into a byte string.

void put32(std::string *out, t_atom_ulong v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(static_cast<char>((v >> shift) & 0xFF));
}

// A chunk of the type around the bytes the writer appends.
template <typename Fn> void put_chunk(std::string *out, t_fourcc type, Fn content) {
    // Remembers where the chunk starts, because its length is known only after content has run,
    // and content may itself put chunks inside. The length counts the chunk's own 8 header bytes,
    // so a number field has length 12.
    size_t start = out->size();
    put32(out, static_cast<t_atom_ulong>(type));
    put32(out, 0);
    content(out);
    auto length = static_cast<t_atom_ulong>(out->size() - start);
    // Patches the zero written as a placeholder. It goes by index, not by a pointer taken earlier,
    // since appending may have moved the string's buffer.
    for (int i = 0; i < 4; ++i)
        (*out)[start + 4 + static_cast<size_t>(i)] =
            static_cast<char>((length >> (24 - 8 * i)) & 0xFF);
}

void put_number(std::string *out, t_fourcc field, t_atom_ulong v) {
    put_chunk(out, field, [v](std::string *o) { put32(o, v); });
}

// The text, its zero byte and zero bytes up to a multiple of 4.
void put_string(std::string *out, t_fourcc field, t_symbol *s) {
    put_chunk(out, field, [s](std::string *o) {
        size_t start = o->size();
        o->append(s->s_name);
        o->push_back('\0');
        // Counted from the start of the text: "abc" with its zero byte is 4 bytes and needs no
        // padding, "abcd" is 5 and grows to 8.
        while ((o->size() - start) % 4)
            o->push_back('\0');
    });
}

// The size is 16 bytes whatever the offset, which lets write_header overwrite the first header in
// place without touching the entry data behind it.
std::string header_bytes(t_atom_ulong diroffset) {
    std::string out;
    put_chunk(&out, kHeaderChunk, [diroffset](std::string *o) {
        put32(o, 0);
        put32(o, diroffset);
    });
    return out;
}

bool has_text(t_symbol *s) {
    return s && s->s_name[0];
}

// Optional fields are left out when they are null, zero or empty. The resource fields go out for
// entries of the resource type alone, so a reader must not expect them elsewhere.
void put_entry(std::string *out, const t_xpcentry *e) {
    put_chunk(out, kEntryChunk, [e](std::string *o) {
        put_number(o, kFieldType, static_cast<t_atom_ulong>(e->type));
        if (e->filename) put_string(o, kFieldName, e->filename);
        put_number(o, kFieldSize, e->size);
        put_number(o, kFieldOffset, e->offset);
        put_number(o, kFieldVersion, e->version);
        if (e->type == kXpcResourceType) {
            put_number(o, kFieldResType, static_cast<t_atom_ulong>(e->restype));
            put_number(o, kFieldResId, static_cast<t_atom_ulong>(e->resid));
            if (e->resname) put_string(o, kFieldResName, e->resname);
        }
        if (e->author) put_string(o, kFieldAuthor, e->author);
        if (e->creator) put_number(o, kFieldCreator, static_cast<t_atom_ulong>(e->creator));
        if (e->creatorversion) put_number(o, kFieldCreatorVersion, e->creatorversion);
        if (e->compression) put_number(o, kFieldCompression, e->compression);
        if (has_text(e->decryptor)) put_string(o, kFieldDecryptor, e->decryptor);
        put_number(o, kFieldFlags, e->flags);
        put_number(o, kFieldDate, e->moddate);
    });
}

std::string directory_bytes(t_xpcoll *x) {
    std::string out;
    put_chunk(&out, kDirectory, [x](std::string *o) {
        t_atom_long n = linklist_getsize(x->entries);
        for (t_atom_long i = 0; i < n; ++i)
            put_entry(o, static_cast<t_xpcentry *>(linklist_getindex(x->entries, i)));
    });
    return out;
}

t_errcode write_all(t_filehandle *f, const std::string &bytes) {
    t_ptr_size count = bytes.size();
    t_errcode r = sysfile_write(f, &count, bytes.data());
    // A write that reports success but stored fewer bytes counts as an error, or a cut-off
    // collective could replace a good file.
    if (r == 0 && count != bytes.size()) r = -1;
    return r;
}

// The first write error is kept; the collective is then never put in place.
bool note_error(t_xpcoll *x, t_errcode r) {
    if (r != 0 && x->writeerror == 0) x->writeerror = r;
    return r == 0;
}

// Reading: a bounded walk over chunks in memory.

t_atom_ulong get32(const unsigned char *p) {
    // Each byte is widened before the shift; as a plain int, a first byte of 0x80 or more would be
    // shifted into the sign bit.
    return (t_atom_ulong(p[0]) << 24) | (t_atom_ulong(p[1]) << 16) | (t_atom_ulong(p[2]) << 8) |
           t_atom_ulong(p[3]);
}

// A view into the directory buffer held by xpcoll_readdirectory. It owns nothing and is valid no
// longer than that buffer.
struct Chunk {
    t_fourcc type;
    const unsigned char *data;
    size_t length; // of the data
};

// The next sub-chunk of a parent's data at *at; false (a malformed parent) when its header or
// data does not fit, or its length is below the header's.
bool next_chunk(const unsigned char *data, size_t length, size_t *at, Chunk *out) {
    // Needs *at <= length, or the subtraction wraps. The callers' loop conditions and the check of
    // total below keep that true.
    if (length - *at < kChunkHeader) return false;
    t_atom_ulong total = get32(data + *at + 4);
    // Comparing with what is left avoids computing *at + total, which could overflow. With 20
    // bytes and *at at 12, a total of 8 is an empty chunk that ends the walk, and 9 is malformed.
    // The lower bound also makes each step advance, so a zero length cannot loop forever.
    if (total < kChunkHeader || total > length - *at) return false;
    *out = Chunk{static_cast<t_fourcc>(get32(data + *at)), data + *at + kChunkHeader,
                 total - kChunkHeader};
    *at += total;
    return true;
}

bool read_number(const Chunk &c, t_atom_ulong *v) {
    // Longer data is accepted and the bytes after the first four are ignored.
    if (c.length < 4) return false;
    *v = get32(c.data);
    return true;
}

bool read_string(const Chunk &c, t_symbol **s) {
    // The zero byte must lie inside the chunk, otherwise gensym would read on into the following
    // data. Padding after it is ignored, and a chunk without data fails.
    const void *end = std::memchr(c.data, 0, c.length);
    if (!end) return false;
    *s = gensym(reinterpret_cast<const char *>(c.data));
    return true;
}

void debug_date(t_atom_ulong date) {
    if (!date) {
        cpost("  file mod date is zero\n");
        return;
    }
    t_datetime d{};
    systime_secondstodate(date, &d);
    cpost("  file mod date: %d/%d/%d, %d:%d:%d\n", int(d.month), int(d.day), int(d.year),
          int(d.hour), int(d.minute), int(d.second));
}

bool read_numberfield(const Chunk &c, t_xpcentry *e) {
    t_atom_ulong v = 0;
    // Unknown field types come through here too. They are skipped by the default case, but one
    // with fewer than 4 data bytes makes the whole directory malformed.
    if (!read_number(c, &v)) return false;
    switch (c.type) {
    case kFieldType:
        e->type = static_cast<t_fourcc>(v);
        // Both plug-in types become one, so a search for kXpcPluginType finds old entries as well.
        // The debug line still shows the type as stored in the file.
        if (e->type == kXpcOldPluginType) e->type = kXpcPluginType;
        if (g_debug) cpost("  filetype: %s\n", fourcc_text(v).c_str());
        break;
    case kFieldSize:
        e->size = v;
        if (g_debug) cpost("  size: %ld\n", long(v));
        break;
    case kFieldOffset:
        e->offset = v;
        if (g_debug) cpost("  offset: %ld\n", long(v));
        break;
    case kFieldVersion:
        e->version = v;
        if (g_debug && v) cpost("  version: %ld\n", long(v));
        break;
    case kFieldChecksum:
        e->checksum = v;
        if (g_debug) cpost("  checksum: %ld\n", long(v));
        break;
    case kFieldResType:
        e->restype = static_cast<t_fourcc>(v);
        if (g_debug) cpost("  resource type: %s\n", fourcc_text(v).c_str());
        break;
    case kFieldResId:
        e->resid = static_cast<t_atom_long>(v);
        if (g_debug) cpost("  resource id: %d\n", int(e->resid));
        break;
    case kFieldCreator:
        e->creator = static_cast<t_fourcc>(v);
        if (g_debug) cpost("  creator type: %s\n", fourcc_text(v).c_str());
        break;
    case kFieldCreatorVersion:
        e->creatorversion = v;
        if (g_debug) cpost("  creator version: %d\n", int(v));
        break;
    case kFieldCompression:
        e->compression = v;
        if (g_debug) cpost("  compression data: %lx\n", static_cast<unsigned long>(v));
        break;
    case kFieldFlags:
        e->flags = v;
        if (g_debug && v) cpost("  item flags: %lx\n", static_cast<unsigned long>(v));
        break;
    case kFieldDate:
        e->moddate = v;
        if (g_debug) debug_date(v);
        break;
    default: break;
    }
    return true;
}

bool read_stringfield(const Chunk &c, t_xpcentry *e) {
    t_symbol *s = nullptr;
    if (!read_string(c, &s)) return false;
    switch (c.type) {
    case kFieldName:
        e->filename = s;
        // Must change together with filename, since lookup by name compares the lowered form.
        e->lowername = xpcoll_lowername(s->s_name);
        if (g_debug) cpost("  filename: %s\n", s->s_name);
        break;
    case kFieldResName:
        e->resname = s;
        if (g_debug) cpost("  resource name: %s\n", s->s_name);
        break;
    case kFieldAuthor:
        e->author = s;
        if (g_debug) cpost("  author info: %s\n", s->s_name);
        break;
    // Safe to treat as the decryptor only while is_stringfield admits exactly the four types
    // handled here. A new text field needs a place in both functions.
    default: // kFieldDecryptor
        e->decryptor = s;
        if (g_debug) cpost("  decryptor name: %s\n", s->s_name);
        break;
    }
    return true;
}

bool is_stringfield(t_fourcc type) {
    return type == kFieldName || type == kFieldResName || type == kFieldAuthor ||
           type == kFieldDecryptor;
}

bool read_entry(t_xpcoll *x, const Chunk &dire) {
    t_xpcentry *e = xpcentry_new(x, nullptr);
    if (!e) return false;
    // Appended before its fields are read, so the list owns the entry from here on. A malformed
    // field can then simply return false, and the half-filled entry goes away with the collective.
    linklist_append(x->entries, e);
    locatefile_searchchanged();
    size_t at = 0;
    Chunk field{};
    while (at < dire.length) {
        if (!next_chunk(dire.data, dire.length, &at, &field)) return false;
        bool ok =
            is_stringfield(field.type) ? read_stringfield(field, e) : read_numberfield(field, e);
        if (!ok) return false;
    }
    if (g_debug) cpost("-------\n");
    return true;
}

bool read_entries(t_xpcoll *x, const unsigned char *data, size_t length) {
    size_t at = 0;
    Chunk c{};
    while (at < length) {
        if (!next_chunk(data, length, &at, &c)) return false;
        if (g_debug) cpost("--- chunk type %s:\n", fourcc_text(c.type).c_str());
        // Chunks of other types between the entries are stepped over by their length.
        if (c.type == kEntryChunk && !read_entry(x, c)) return false;
    }
    return true;
}

t_errcode read_at(t_filehandle *f, t_ptr_size at, void *buffer, t_ptr_size count) {
    if (t_errcode r = sysfile_setpos(f, SYSFILE_POS_START, static_cast<t_ptr_int>(at))) return r;
    t_ptr_size got = count;
    t_errcode r = sysfile_read(f, &got, buffer);
    // Fewer bytes than asked for is an error, so callers may use the whole buffer whenever this
    // returns 0. Reaching the end of a window is reported as the generic error.
    if (r == 0 && got != count) r = -1;
    return r == SYSFILE_ERR_WINDOWEND ? VEK_ERR_GENERIC : r;
}

void debug_error(t_xpcoll *x, const char *what, t_errcode r) {
    if (g_debug) cpost("xpcoll %lx (%s) error %d %s\n", address(x), x->name->s_name, int(r), what);
}

// The directory offset from the header: the low 32 bits of its 64-bit number.
t_errcode read_header(t_xpcoll *x, t_ptr_size eof, t_atom_ulong *diroffset) {
    unsigned char header[kHeaderLength];
    // Checked before the read, since the fixed 16 bytes must all be there.
    if (eof < kHeaderLength) {
        debug_error(x, "getting header", -1);
        return VEK_ERR_GENERIC;
    }
    if (t_errcode r = read_at(x->file, 0, header, kHeaderLength)) {
        debug_error(x, "getting header", r);
        return r;
    }
    t_atom_ulong length = get32(header + 4);
    // A header chunk longer than 16 bytes is accepted if the file can hold it; the offset is still
    // taken from bytes 12 to 15.
    if (length < kHeaderLength || length > eof) {
        debug_error(x, "getting header", -1);
        return VEK_ERR_GENERIC;
    }
    *diroffset = get32(header + 12);
    return VEK_ERR_NONE;
}

t_errcode read_directorychunk(t_xpcoll *x, t_ptr_size eof, t_atom_ulong at,
                              std::vector<unsigned char> *data) {
    unsigned char header[kChunkHeader];
    // The first test has to come first: with at beyond eof, the unsigned eof - at would wrap to a
    // huge number and pass.
    if (at > eof || eof - at < kChunkHeader) {
        debug_error(x, "getting directory chunk", -1);
        return VEK_ERR_GENERIC;
    }
    if (t_errcode r = read_at(x->file, at, header, kChunkHeader)) {
        debug_error(x, "getting directory chunk", r);
        return r;
    }
    if (static_cast<t_fourcc>(get32(header)) != kDirectory) {
        if (g_debug)
            cpost("the first chunk is %s, not dlst, bailing\n", fourcc_text(get32(header)).c_str());
        return VEK_ERR_GENERIC;
    }
    t_atom_ulong length = get32(header + 4);
    // Bounding the length by the rest of the file also bounds the resize below, so a damaged
    // length in a small file cannot ask for gigabytes.
    if (length < kChunkHeader || length > eof - at) {
        debug_error(x, "getting directory chunk", -1);
        return VEK_ERR_GENERIC;
    }
    data->resize(length - kChunkHeader);
    // A directory of just its 8 header bytes is valid and means a collective without entries.
    if (data->empty()) return VEK_ERR_NONE;
    return read_at(x->file, at + kChunkHeader, data->data(), data->size());
}

t_errcode write_header(t_xpcoll *x, t_atom_ulong diroffset) {
    if (t_errcode r = sysfile_setpos(x->file, SYSFILE_POS_START, 0)) return r;
    return write_all(x->file, header_bytes(diroffset));
}

// Writes the directory at the current position, which must be the end of the entry data, and only
// then points the header at it. With no entries the directory starts at 16 and the file ends at 24
// bytes. The position is noted first because writing moves it.
t_errcode write_directory(t_xpcoll *x) {
    t_ptr_size at = 0;
    if (t_errcode r = sysfile_getpos(x->file, &at)) return r;
    if (at > kLargestCollective) return VEK_ERR_GENERIC;
    if (t_errcode r = write_all(x->file, directory_bytes(x))) return r;
    if (t_errcode r = write_header(x, static_cast<t_atom_ulong>(at))) return r;
    return sysfile_setpos(x->file, SYSFILE_POS_END, 0);
}

// The position where the next entry's bytes go.
bool entry_start(t_xpcoll *x, t_ptr_size *at) {
    if (!x || !x->file || x->writeerror) return false;
    if (!note_error(x, sysfile_setpos(x->file, SYSFILE_POS_END, 0))) return false;
    return note_error(x, sysfile_getpos(x->file, at));
}

// The size is derived from file positions, not passed in: with at 16 and the position now at 116,
// the entry gets offset 16 and size 100. Nothing else may move the position between entry_start
// and this call.
t_xpcentry *entry_finish(t_xpcoll *x, const char *name, t_ptr_size at, t_fourcc type,
                         t_atom_long flags, t_atom_ulong moddate) {
    t_ptr_size end = 0;
    if (!note_error(x, sysfile_getpos(x->file, &end))) return nullptr;
    if (end > kLargestCollective) {
        note_error(x, -1);
        return nullptr;
    }
    // An entry its directory would lack fails the whole collective, never only itself.
    t_xpcentry *e = xpcentry_new(x, name);
    if (!e) {
        note_error(x, -1);
        return nullptr;
    }
    e->offset = static_cast<t_atom_ulong>(at);
    e->size = static_cast<t_atom_ulong>(end - at);
    e->type = type;
    e->flags = static_cast<t_atom_ulong>(flags);
    e->moddate = moddate;
    // The list did not take the entry, so it is still owned here and must be freed.
    if (linklist_append(x->entries, e) < 0) {
        object_free(e);
        note_error(x, -1);
        return nullptr;
    }
    locatefile_searchchanged();
    return e;
}

// A handle on the entry's bytes read from the collective's own file.
t_errcode entry_tohandle(t_xpcoll *x, t_xpcentry *e, t_filehandle **out) {
    t_handle *h = sysmem_newhandle(e->size);
    if (!h) return VEK_ERR_GENERIC;
    // An entry of size 0 skips the read and becomes an empty file.
    t_errcode r = e->size ? read_at(x->file, e->offset, h->h_data, e->size) : 0;
    if (r == 0) r = sysfile_openhandle(h, SYSFILE_FREEHANDLE, out);
    // With SYSFILE_FREEHANDLE the opened file takes over the handle, so it is freed here only when
    // no file came about.
    if (r != 0) sysmem_freehandle(h);
    return r;
}

t_errcode entry_window(t_xpcoll *x, t_xpcentry *e, t_filehandle **out) {
    // Without a file name there is nothing on disk to open a second time, so the bytes are copied
    // into memory instead.
    if (x->fullname->empty()) return entry_tohandle(x, e, out);
    // The collective may itself be a window in a larger file, while entry offsets count from its
    // own start. With the window at 1000, an entry at offset 16 lies at 1016 of the file that is
    // opened.
    t_ptr_int base = (x->file->fh_flags & SYSFILE_WINDOW) ? x->file->fh_offset : 0;
    return sysfile_openwindow(x->fullname->c_str(), base + static_cast<t_ptr_int>(e->offset),
                              static_cast<t_ptr_int>(e->size), out);
}

// Offset and size come unchecked from the directory, so they are tested when the entry is opened.
// Comparing size with eof - offset avoids a sum that could overflow.
bool entry_fits(t_xpcoll *x, t_xpcentry *e) {
    t_ptr_size eof = 0;
    if (sysfile_geteof(x->file, &eof) != 0) return false;
    return e->offset <= eof && e->size <= eof - e->offset;
}

// Replaces *f by a handle on the decryptor's result; false when it gave none.
bool entry_decrypt(t_xpcentry *e, t_filehandle **f) {
    auto *decryptor = static_cast<t_object *>(newinstance(e->decryptor, 0, nullptr));
    method m = decryptor ? zgetfn(decryptor, gensym("decrypt")) : nullptr;
    t_handle *result = nullptr;
    // The result stays null when the decryptor can't be made, lacks the method or yields nothing.
    // In each case the encrypted file is closed below, so the caller must not use the old *f
    // again.
    if (m) m(decryptor, *f, &result);
    if (decryptor) object_free(decryptor);
    sysfile_close(*f);
    *f = nullptr;
    return result && sysfile_openhandle(result, SYSFILE_FREEHANDLE, f) == 0;
}

// Has nothing to release: the texts are symbols, and owner is a plain back pointer that holds no
// reference.
void *xpcentry_objfree(t_xpcentry *) {
    return nullptr;
}

} // namespace

t_class *xpcentry_class() {
    // Made on first use, so entries can be created without a separate setup call.
    if (!g_entryclass) {
        t_class *c = class_new("xpcentry", nullptr, as_method(xpcentry_objfree), sizeof(t_xpcentry),
                               nullptr, 0);
        class_register(gensym("nobox"), c);
        g_entryclass = c;
    }
    return g_entryclass;
}

namespace {

std::string lowered(const char *name) {
    std::string lower(name);
    // Changes ASCII letters alone and ignores the locale; the bytes of other UTF-8 characters stay
    // as they are. Stored names and searched names must both pass through here to match.
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

} // namespace

t_symbol *xpcoll_lowername(const char *name) {
    return gensym(lowered(name).c_str());
}

t_symbol *xpcoll_findlowername(const char *name) {
    return symbol_find(lowered(name).c_str());
}

t_xpcentry *xpcentry_new(t_xpcoll *owner, const char *name) {
    auto *e = static_cast<t_xpcentry *>(object_alloc(xpcentry_class()));
    if (!e) return nullptr;
    if (name) {
        e->filename = gensym(name);
        e->lowername = xpcoll_lowername(name);
    }
    e->decryptor = gensym("");
    e->owner = owner;
    return e;
}

short xpcoll_fullname(const char *name, short path, char *out, short check) {
    if (!names_folder(name, path)) return path_topotentialname(path, name, out, check);
    if (path_nameconform(name, out, PATH_STYLE_NATIVE, PATH_TYPE_ABSOLUTE) != 0) return -1;
    // The name has already been written to out when a missing file gives -1.
    return check && !pf::exists(out) ? -1 : 0;
}

short xpcoll_getdebug() {
    return g_debug;
}

void xpcoll_setdebug(short on) {
    g_debug = on;
}

// The header gives the offset, the directory chunk is read whole into memory, and the entries are
// then parsed from that copy. After a failure the entries parsed so far remain in the list, so the
// caller should discard the collective.
t_errcode xpcoll_readdirectory(t_xpcoll *x) {
    if (!x || !x->file) return VEK_ERR_GENERIC;
    t_ptr_size eof = 0;
    if (t_errcode r = sysfile_geteof(x->file, &eof)) return r;
    t_atom_ulong diroffset = 0;
    if (t_errcode r = read_header(x, eof, &diroffset)) return r;
    if (g_debug)
        cpost("xpcoll %lx (%s) reading directory: starts at offset %ld\n", address(x),
              x->name->s_name, long(diroffset));
    std::vector<unsigned char> data;
    if (t_errcode r = read_directorychunk(x, eof, diroffset, &data)) return r;
    if (!read_entries(x, data.data(), data.size())) return VEK_ERR_GENERIC;
    if (g_debug) cpost("---- end of directory for %lx (%s)\n", address(x), x->name->s_name);
    return VEK_ERR_NONE;
}

t_errcode xpcoll_create(char *name, short path, t_xpcoll **out) {
    if (!out) return VEK_ERR_GENERIC;
    *out = nullptr;
    if (!name) return VEK_ERR_GENERIC;
    char full[MAX_PATH_CHARS];
    ReplacingFile file;
    // A positive folder id is refused before any file is made.
    t_errcode r = path > 0 || xpcoll_fullname(name, path, full, 0) != 0 ? -1 : 0;
    if (r == 0) r = replacefile_begin(full, &file);
    if (r != 0) {
        error("%s: can't create file error %d", name, int(r));
        return VEK_ERR_GENERIC;
    }
    t_xpcoll *x = xpcoll_new(gensym(name), path);
    if (!x) {
        replacefile_abandon(&file);
        return VEK_ERR_GENERIC;
    }
    // While writing, the collective works on the temporary file, and fullname is that file's name,
    // so entries already added can be opened again through it.
    x->file = file.file;
    *x->fullname = file.temp;
    // A non-null target marks the collective as being written; xpcoll_close chooses its path by
    // it.
    x->target = new std::string(file.target);
    // Reserves the first 16 bytes with a directory offset of 0, to be replaced at close. A failure
    // here is noted, not returned: the call still succeeds and xpcoll_close reports the error.
    note_error(x, write_all(x->file, header_bytes(0)));
    *out = x;
    return VEK_ERR_NONE;
}

t_xpcentry *xpcoll_addhandle(t_xpcoll *x, char *name, t_handle *handle, t_fourcc type,
                             t_fourcc restype, short resid, t_atom_long flags,
                             t_atom_ulong moddate) {
    t_ptr_size at = 0;
    if (!handle || !entry_start(x, &at)) return nullptr;
    t_ptr_size length = sysmem_handlesize(handle);
    // The bytes are copied and the handle is not freed here. An empty handle's data pointer is
    // left untouched.
    std::string bytes(length ? handle->h_data : "", length);
    if (!note_error(x, write_all(x->file, bytes))) return nullptr;
    t_xpcentry *e = entry_finish(x, name, at, type, flags, moddate);
    // A nonzero restype marks a resource: it gets its id and is hidden, which keeps it out of
    // searches by name.
    if (e && restype) {
        e->restype = restype;
        e->resid = resid;
        e->flags |= XPCENTRY_HIDDEN;
    }
    return e;
}

t_xpcentry *xpcoll_addfile(t_xpcoll *x, char *name, t_filehandle *source, t_fourcc type,
                           t_atom_long flags, t_atom_ulong moddate) {
    t_ptr_size at = 0;
    if (!source || !entry_start(x, &at)) return nullptr;
    // The whole source is copied, wherever its position stood before. An empty source skips the
    // copy and still becomes an entry of size 0.
    t_errcode r = sysfile_setpos(source, SYSFILE_POS_START, 0);
    t_ptr_size length = 0;
    if (r == 0) r = sysfile_geteof(source, &length);
    if (r == 0 && length) r = sysfile_spoolcopy(source, x->file, length);
    if (!note_error(x, r)) return nullptr;
    return entry_finish(x, name, at, type, flags, moddate);
}

t_errcode xpcoll_close(t_xpcoll *x) {
    if (!x) return VEK_ERR_GENERIC;
    // A collective that was opened for reading just loses one reference and may live on while
    // entry files still hold theirs.
    if (!x->target) {
        xpcoll_dereference(x);
        return VEK_ERR_NONE;
    }
    note_error(x, write_directory(x));
    // Closed before the commit, and its result counts too, since a write error may show up only
    // when the file is closed. The pointer is then cleared so that xpcoll_free does not close it
    // again.
    note_error(x, sysfile_close(x->file));
    x->file = nullptr;
    // Rebuilt from the names kept since xpcoll_create, with a null file because that one is
    // already closed.
    ReplacingFile file{*x->target, *x->fullname, nullptr};
    t_errcode r = x->writeerror;
    if (r == 0)
        r = replacefile_commit(&file);
    else
        replacefile_abandon(&file);
    if (r != 0) error("%s: error %d writing collective", x->name->s_name, int(r));
    delete x->target; // settled: nothing is left to abandon
    x->target = nullptr;
    // The collective is gone whether or not the commit worked, so the caller must not use x after
    // any return from here.
    xpcoll_free(x);
    return r == 0 ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

t_errcode xpcoll_openentry(t_xpcoll *x, t_xpcentry *entry, t_filehandle **out) {
    if (!out) return VEK_ERR_GENERIC;
    *out = nullptr;
    if (!x || !entry || !x->file) return VEK_ERR_GENERIC;
    if (!entry_fits(x, entry) || entry_window(x, entry, out) != 0) {
        error("Unable to open entry %s", name_or_empty(entry->filename));
        return VEK_ERR_GENERIC;
    }
    // Decryption replaces the window by a file on the decrypted bytes, so its length can differ
    // from the entry's size.
    if (has_text(entry->decryptor) && !entry_decrypt(entry, out)) {
        error("Unable to open entry %s", name_or_empty(entry->filename));
        return VEK_ERR_GENERIC;
    }
    // Taken only once nothing can fail any more, so the error returns above have no reference to
    // give back. The file carries it through fh_owner.
    xpcoll_reference(x);
    (*out)->fh_owner = &x->ob;
    return VEK_ERR_NONE;
}

t_errcode xpcoll_readentry(t_xpcoll *x, t_xpcentry *entry, std::string *bytes) {
    bytes->clear();
    t_filehandle *f = nullptr;
    if (t_errcode r = xpcoll_openentry(x, entry, &f)) return r;
    t_ptr_size length = 0;
    t_errcode r = sysfile_geteof(f, &length);
    if (r == 0) bytes->resize(length);
    t_ptr_size got = length;
    if (r == 0 && length) r = sysfile_read(f, &got, bytes->data());
    if (r == 0 && got != length) r = -1;
    sysfile_close(f);
    // A partial read is not handed on: after an error the caller finds an empty string.
    if (r != 0) bytes->clear();
    return r;
}
