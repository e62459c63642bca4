// old binary patcher format: reads and writes tagged atom records with a symbol table built on
// the fly; the reader evaluates whole files for the patcher loader.
#include "runtime/text/binbuf_oldformat_internal.h"

#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/host/servicehooks.h"
#include "runtime/core/atom_internal.h"
#include "runtime/system/replacefile.h"
#include "runtime/text/binbuf_internal.h"
#include "runtime/text/charset_internal.h"
#include "runtime/text/eval_internal.h"
#include "vek_atom.h"
#include "vek_charset.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// Record kinds: the tag's high four bits.
enum Kind : int {
    // For kLong, kFloat, kSymbol and kDollsym the tag's low four bits give the number of bytes
    // that follow; for the kSmall kinds and kDollar they are the value itself. Tag 0x53 is the
    // long 3, while 0x12 announces a long in the next two bytes.
    kLong = 0x1,
    kFloat = 0x2,
    kSymbol = 0x3,
    kSmallLong = 0x5,
    kSmallSymbol = 0x7,
    kSmallDollsym = 0x9,
    kSemi = 0xA,
    kComma = 0xB,
    kDollar = 0xC,
    kDollsym = 0xD
};
// Bytes of a symbol name kept at most; the rest up to its zero byte is skipped.
constexpr size_t kNameMax = 4095;
// Symbol-table growth and the starting room of the atoms of a loaded file.
constexpr size_t kTableGrowth = 1024;
constexpr size_t kLoadStart = 1024;
constexpr size_t kLoadGrowth = 2048;

// State of the one file being read. While file is set the reader owns it, and bf_closeread gives
// it up.
struct Reader {
    t_toolfile *file = nullptr;
    // Names in order of first appearance; a symbol record refers to one by its position here.
    std::vector<t_symbol *> symbols;
    // Set once the header has been accepted; bf_getatom refuses to read before that.
    bool open = false;
    bool loaded = false; // the file was read into a handle of the tool file's
};

// State of the one file being written. The output goes to a temporary file that bf_finishfile
// either puts in place of the target or discards.
struct Writer {
    t_toolfile *file = nullptr;
    // The number of each symbol written so far, given out in the order in which the reader
    // rebuilds its table.
    std::unordered_map<t_symbol *, t_atom_long> numbers;
    ReplacingFile target;
};

// Shared by all callers and not locked: one file can be read and one written at a time, and
// opening another ends the one before.
Reader g_reader;
Writer g_writer;

bool at_end(t_atom_long c) {
    return c < 0;
}

void set_end(t_atom *out) {
    out->a_type = ATOM_NONE;
    out->a_value.w_long = 0;
}

// A little-endian value of 1 (unsigned), 2 or 4 (signed) bytes; false at the end of the data.
bool read_value(int size, t_atom_long *value) {
    // Bytes that are not read stay 0, so a one-byte value comes out as 0 to 255.
    unsigned char b[4] = {0, 0, 0, 0};
    for (int i = 0; i < size; ++i) {
        t_atom_long c = toolfile_hooks().toolfile_getc(g_reader.file);
        if (at_end(c)) return false;
        b[i] = static_cast<unsigned char>(c);
    }
    t_atom_ulong u = b[0] | (b[1] << 8) | (static_cast<t_atom_ulong>(b[2]) << 16) |
                     (static_cast<t_atom_ulong>(b[3]) << 24);
    // Extends the sign of two-byte values: the bytes FE FF give 0xFFFE and then -2, whereas the
    // single byte FE stays 254.
    if (size == 2) u = static_cast<t_atom_ulong>(static_cast<int16_t>(u & 0xFFFF));
    *value = static_cast<t_atom_long>(u);
    return true;
}

bool read_long(int size, t_atom_long *value) {
    if (size == 1 || size == 2 || size == 4) return read_value(size, value);
    // The size comes from the tag. An unsupported one reads no bytes and yields 0, and reading
    // goes on with the next record.
    error("bf_getlong: data size error %d", size);
    *value = 0;
    return true;
}

// A name up to its zero byte, of which the first 4095 bytes are kept; false at the end of data.
bool read_name(std::string *name) {
    for (;;) {
        t_atom_long c = toolfile_hooks().toolfile_getc(g_reader.file);
        if (at_end(c)) return false;
        if (c == 0) return true;
        // Bytes beyond the limit are still consumed, so the next record starts right after the
        // zero byte.
        if (name->size() < kNameMax) name->push_back(static_cast<char>(c));
    }
}

// The symbol of an index record; null for a bad record or the end of the data.
t_symbol *read_symbol(int tag, bool small) {
    // A small record carries its index, 0 to 15, in the tag; otherwise the low four bits are the
    // size of the index that follows.
    t_atom_long index = tag & 0xF;
    if (!small && !read_long(tag & 0xF, &index)) return nullptr;
    auto count = static_cast<t_atom_long>(g_reader.symbols.size());
    // An index equal to the table's size introduces a new symbol whose name follows. The first
    // symbol of a file therefore has index 0 and a name; a later index 0 refers back to it without
    // one.
    if (index == count) {
        std::string name;
        if (!read_name(&name)) return nullptr;
        if (g_reader.symbols.size() == g_reader.symbols.capacity())
            g_reader.symbols.reserve(g_reader.symbols.size() + kTableGrowth);
        g_reader.symbols.push_back(gensym(name.c_str()));
        return g_reader.symbols.back();
    }
    if (count == 0) {
        error("bad file byte %d", tag);
        return nullptr;
    }
    // An index outside the table falls back to the first symbol, so reading can go on.
    return g_reader.symbols[index < 0 || index > count ? 0 : index];
}

bool read_float(int tag, t_atom *out) {
    // Another size is reported, but four bytes are read all the same.
    if ((tag & 0xF) != 4) error("unknown floating-point size");
    t_atom_long bits = 0;
    if (!read_value(4, &bits)) return false;
    float f;
    // Copies the bit pattern; an assignment would convert the integer's value instead.
    std::memcpy(&f, &bits, sizeof f);
    atom_setfloat(out, f);
    return true;
}

bool read_symbol_record(int tag, short type, bool small, t_atom *out) {
    t_symbol *s = read_symbol(tag, small);
    if (!s) return false;
    out->a_type = type;
    out->a_value.w_sym = s;
    return true;
}

// Dispatches on the tag's high four bits. False means that the data ended or the record is bad,
// and bf_getatom then resets the atom.
bool read_record(int tag, t_atom *out) {
    t_atom_long v = 0;
    switch (tag >> 4) {
    case kLong:
        if (!read_long(tag & 0xF, &v)) return false;
        atom_setlong(out, v);
        return true;
    case kFloat: return read_float(tag, out);
    case kSymbol: return read_symbol_record(tag, ATOM_SYM, false, out);
    case kSmallSymbol: return read_symbol_record(tag, ATOM_SYM, true, out);
    case kSmallDollsym: return read_symbol_record(tag, ATOM_DOLLSYM, true, out);
    case kDollsym: return read_symbol_record(tag, ATOM_DOLLSYM, false, out);
    case kSmallLong: atom_setlong(out, tag & 0xF); return true;
    case kSemi:
    case kComma:
        out->a_type = (tag >> 4) == kSemi ? ATOM_SEMI : ATOM_COMMA;
        out->a_value.w_long = 0;
        return true;
    case kDollar:
        out->a_type = ATOM_DOLLAR;
        out->a_value.w_long = tag & 0xF;
        return true;
    default: error("bad file byte %d", tag); return false;
    }
}

void put(int byte) {
    toolfile_hooks().toolfile_putc(g_writer.file, byte & 0xFF);
}

// Lowest byte first, the order read_value expects. The shifts work on the unsigned form, so
// negative values come out in two's complement.
void put_le(t_atom_long v, int size) {
    auto u = static_cast<t_atom_ulong>(v);
    for (int i = 0; i < size; ++i)
        put(static_cast<int>((u >> (8 * i)) & 0xFF));
}

// A value in its smallest form: small tag + v for 0 to 15, else a sized tag and its bytes.
void put_coded(t_atom_long v, int small, int sized) {
    if (v >= 0 && v <= 15) {
        put(small + v);
        return;
    }
    // One byte is used for 16 to 255 and not for negatives, because the reader takes one byte as
    // unsigned. With the long tags, 200 becomes 11 C8, -5 becomes 12 FB FF and 40000 becomes 14 40
    // 9C 00 00.
    int size = v >= 16 && v <= 255 ? 1 : (v >= -32768 && v <= 32767 ? 2 : 4);
    put(sized + size);
    put_le(v, size);
}

void put_symbol(t_symbol *s, int small, int sized) {
    // A new symbol gets the table's size before the insertion as its number, which is the index
    // the reader takes as the sign of a new name. try_emplace leaves a known symbol's number
    // alone.
    auto [at, added] =
        g_writer.numbers.try_emplace(s, static_cast<t_atom_long>(g_writer.numbers.size()));
    put_coded(at->second, small, sized);
    // The name is written on first use alone. If "foo" is the first symbol, it is written as 70,
    // the three letters and a zero byte; the next time the single byte 70 is enough.
    if (!added) return;
    const char *name = s && s->s_name ? s->s_name : "";
    toolfile_hooks().toolfile_fwrite(g_writer.file, name,
                                     static_cast<t_atom_long>(std::strlen(name) + 1));
}

// Names of old files are Mac OS Roman; names that are already UTF-8 (files written here) stay.
t_symbol *name_to_utf8(t_symbol *s) {
    if (charset_isvalidutf8(s->s_name, -1, nullptr)) return s;
    return charset_symboltoutf8(s);
}

// Reads every record of the open reader into atoms; false when they cannot be held.
bool read_all(std::vector<t_atom> *atoms, bool convert) {
    try {
        atoms->reserve(kLoadStart);
        t_atom a;
        while (bf_getatom(&a) == 0) {
            // Grows in fixed steps instead of leaving the growth to push_back. A failed allocation
            // throws and is caught below, so the caller gets false.
            if (atoms->size() == atoms->capacity()) atoms->reserve(atoms->size() + kLoadGrowth);
            if (convert && a.a_type == ATOM_SYM) a.a_value.w_sym = name_to_utf8(a.a_value.w_sym);
            atoms->push_back(a);
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// A null argv forces the count to 0, so the evaluator is not given a count without arguments.
void *evaluate(std::vector<t_atom> &atoms, t_atom_long argc, t_atom *argv) {
    return atoms_eval(atoms.data(), static_cast<t_atom_long>(atoms.size()), argv ? argc : 0, argv,
                      nullptr);
}

// The longs after a leading "table" symbol, with a warning for anything after them.
bool is_table(const std::vector<t_atom> &atoms) {
    if (atoms.empty() || atoms[0].a_type != ATOM_SYM || atoms[0].a_value.w_sym != gensym("table"))
        return false;
    // Extra atoms cause a warning but do not change the answer: the leading symbol alone makes it
    // a table.
    for (size_t i = 1; i < atoms.size(); ++i)
        if (atoms[i].a_type != ATOM_LONG) {
            postwarning("extra baggage after %s", atoms[0].a_value.w_sym->s_name);
            break;
        }
    return true;
}

} // namespace

// Looks at the first four bytes and returns the file, which the caller then owns. A file shorter
// than four bytes fails. The shared reader is not touched.
t_toolfile *bf_openread(t_pathid path, const char *name, t_atom_long *isbinary) {
    t_toolfile *f = toolfile_hooks().toolfile_new(name, path, 0);
    if (!f) {
        error("%s: error %d opening file", name ? name : "", -1);
        return nullptr;
    }
    unsigned char head[4];
    if (toolfile_hooks().toolfile_fread(f, head, 4) != 4) {
        object_free(f);
        error("%s: error %d reading file", name ? name : "", -1);
        return nullptr;
    }
    // Rewinds, because bf_readheader reads the same four bytes again as the mode.
    toolfile_hooks().toolfile_seek(f, 0);
    // The fourth byte alone decides: 1 means not binary, anything else binary.
    if (isbinary) *isbinary = head[3] != 1;
    return f;
}

t_atom_long bf_isbinaryfile(t_pathid path, const char *name, t_atom_long *isbinary) {
    t_toolfile *f = bf_openread(path, name, isbinary);
    if (!f) return 1;
    object_free(f);
    return 0;
}

// Ends any earlier read and makes f the shared reader's file. Ownership passes on success alone;
// on failure the caller must still free f.
t_atom_long bf_readheader(t_toolfile *f, t_atom_long isbinary) {
    t_atom_long mode = 0;
    bf_closeread();
    // Set before the check because read_value reads from the shared reader's file.
    g_reader.file = f;
    if (!f || !isbinary || !read_value(4, &mode) ||
        toolfile_hooks().toolfile_setmode(mode, f) != 0) {
        // Forgets the file, otherwise the next bf_closeread would free what the caller still owns.
        g_reader.file = nullptr;
        return 1;
    }
    g_reader.symbols.reserve(kTableGrowth);
    g_reader.open = true;
    return 0;
}

t_atom_long bf_getatom(t_atom *out) {
    if (!out) return -1;
    // Marked as the end first, so a caller that ignores the result finds ATOM_NONE and not an old
    // value.
    set_end(out);
    if (!g_reader.open) {
        postbug("no text yet");
        return -1;
    }
    t_atom_long tag = toolfile_hooks().toolfile_getc(g_reader.file);
    // The end of the data and a bad record look the same to the caller. A failed record may have
    // filled part of the atom, so it is reset. The reader stays open until bf_closeread.
    if (at_end(tag) || !read_record(static_cast<int>(tag), out)) {
        set_end(out);
        return -1;
    }
    return 0;
}

void bf_closeread() {
    // The handle is released first, while the file object it is reached through still exists. With
    // nothing open, the function just resets the state.
    if (g_reader.loaded) toolfile_hooks().toolfile_freehandle(g_reader.file);
    if (g_reader.file) object_free(g_reader.file);
    g_reader = Reader{};
}

t_atom_long bf_createfile(t_pathid path, const char *name) {
    // Discards an output that was begun and not finished; -1 keeps it from replacing its target.
    bf_finishfile(-1);
    std::string full;
    t_errcode err = replacefile_fullname(name, path, &full) ? 0 : -1;
    if (err == 0) err = replacefile_begin(full.c_str(), &g_writer.target);
    if (err == 0) {
        g_writer.file = toolfile_hooks().toolfile_newfromfile(g_writer.target.file);
        // The tool file now works on this open file, so the target drops its pointer and the two
        // do not both deal with it.
        g_writer.target.file = nullptr;
        if (!g_writer.file) err = -1;
    }
    if (err != 0) {
        replacefile_abandon(&g_writer.target);
        error("%s: error %d creating file", name ? name : "", err);
        return 1;
    }
    // The header: four bytes that bf_readheader reads back as the mode. It goes out before any
    // record.
    put_le(kOldFormatMode, 4);
    g_writer.numbers.clear();
    return 0;
}

void bf_putatom(const t_atom *a) {
    if (!g_writer.file) {
        postbug("no text yet");
        return;
    }
    // A null atom is treated as ATOM_NONE and ends in the default branch, which reports it and
    // writes nothing.
    switch (a ? a->a_type : short{ATOM_NONE}) {
    case ATOM_LONG: put_coded(a->a_value.w_long, 0x50, 0x10); break;
    case ATOM_FLOAT: {
        t_atom_long bits;
        std::memcpy(&bits, &a->a_value.w_float, sizeof bits);
        // Kind 2 with size 4; the float's bits follow as four bytes.
        put(0x24);
        put_le(bits, 4);
        break;
    }
    case ATOM_SYM: put_symbol(a->a_value.w_sym, 0x70, 0x30); break;
    case ATOM_DOLLSYM: put_symbol(a->a_value.w_sym, 0x90, 0xD0); break;
    case ATOM_SEMI: put(0xA0); break;
    case ATOM_COMMA: put(0xB0); break;
    // Brings the number into 0 to 15 so that it cannot spill into the kind bits: 18 is written as
    // C2, and -1 gives -1, then 15, and so CF.
    case ATOM_DOLLAR: put(0xC0 + ((a->a_value.w_long % 16) + 16) % 16); break;
    default: postbug("bf_putatom"); break;
    }
}

// Ends the output: err 0 puts the file in place, any other value discards it and is returned. With
// no output begun, err 0 gives -1.
t_atom_long bf_finishfile(t_atom_long err) {
    if (g_writer.file) {
        t_atom_long written = toolfile_hooks().toolfile_flush(g_writer.file);
        // A failed flush counts as an error, so an incomplete file does not replace the old one.
        // An error passed in takes precedence.
        if (err == 0) err = written;
        // The file object is freed before the temporary file is put in place or discarded.
        object_free(g_writer.file);
    }
    bool had = !g_writer.target.temp.empty();
    t_errcode result = -1;
    if (err == 0 && had)
        result = replacefile_commit(&g_writer.target);
    else
        replacefile_abandon(&g_writer.target);
    g_writer = Writer{};
    return err != 0 ? err : result;
}

void *bf_loadfile(t_pathid path, const char *name, t_atom_long argc, t_atom *argv) {
    const char *shown = name ? name : "";
    t_toolfile *f = toolfile_hooks().toolfile_new(name, path, 0);
    if (!f) {
        error("%s: can't open, error %d", shown, -1);
        return nullptr;
    }
    // Reads the whole file into memory first, so the many single-byte reads that follow do not go
    // to the disk.
    if (toolfile_hooks().toolfile_loadtomemory(f) != 0) {
        object_free(f);
        error("%s: can't read, out of memory", shown);
        return nullptr;
    }
    toolfile_hooks().toolfile_seek(f, 0);
    if (bf_readheader(f, 1) != 0) {
        // bf_readheader has not taken the file, so both the memory and the file object must be
        // released here.
        toolfile_hooks().toolfile_freehandle(f);
        object_free(f);
        error("%s: can't open, bad header.", shown);
        return nullptr;
    }
    // Must come after bf_readheader, which resets the reader. It tells bf_closeread to release the
    // memory too.
    g_reader.loaded = true;
    std::vector<t_atom> atoms;
    bool ok = read_all(&atoms, true);
    // Closed before the evaluation, so the shared reader is free again if a message being
    // evaluated loads another file.
    bf_closeread();
    if (!ok) {
        error("%s: can't read, out of memory", shown);
        return nullptr;
    }
    // A table is data and is not evaluated; the result is null, as it is for an error.
    return is_table(atoms) ? nullptr : evaluate(atoms, argc, argv);
}

// Evaluates old-format data that is already in memory. Symbol names are used as they are, without
// the conversion to UTF-8 that bf_loadfile applies.
void *bf_singlefast(t_handle *h, t_atom_long, t_atom_long argc, t_atom *argv) {
    t_toolfile *f = toolfile_hooks().toolfile_newfromhandle(h, h ? h->h_length : 0);
    if (!f) return nullptr;
    if (bf_readheader(f, 1) != 0) {
        object_free(f);
        return nullptr;
    }
    std::vector<t_atom> atoms;
    read_all(&atoms, false);
    // The reader's loaded flag was not set, so toolfile_freehandle is not called for the caller's
    // handle.
    bf_closeread();
    return evaluate(atoms, argc, argv);
}
