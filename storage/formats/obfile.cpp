// byte file object: "obfile", typed reading and writing of one file for code that calls methods
// with a return atom.
#include "storage/formats/obfile.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/host/nativecall.h"
#include "runtime/host/narrow.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_fileformat.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_pathfile.h"
#include "vek_symbol.h"
#include "vek_sysfile.h"
#include "vek_sysmem.h"

namespace {

constexpr int kMaxTypes = 128;
constexpr t_atom_long kDefaultLineLimit = 512;

// State of one object. file is null while nothing is open, and isopen mirrors that for the
// attribute. A path of 0 makes obfile_open search for filename; a successful open leaves the
// folder here for later ones. The first typecount entries of typelist are in use.
struct t_obfile {
    t_object ob;
    t_symbol *filename;
    t_pathid path;
    t_atom_long typecount;
    t_symbol *typelist[kMaxTypes];
    t_symbol *filetype;
    t_symbol *byteorder;
    t_symbol *linebreak;
    t_symbol *access;
    t_atom_long isopen;
    t_filehandle *file;
};

// Options such as access and byteorder are compared with these by pointer, so they must come from
// gensym too. The member order must match the initialiser list in syms().
struct Symbols {
    t_symbol *empty, *native, *big, *little, *dos, *mac, *unix_, *read, *write, *readwrite, *text;
};

const Symbols &syms() {
    static const Symbols s{gensym(""),      gensym("native"),    gensym("big"),  gensym("little"),
                           gensym("dos"),   gensym("mac"),       gensym("unix"), gensym("read"),
                           gensym("write"), gensym("readwrite"), gensym("TEXT")};
    return s;
}

// The one-character symbols "readchars" answers with, one per byte value; byte 0 is "".
const std::array<t_symbol *, 256> &char_symbols() {
    static const std::array<t_symbol *, 256> table = [] {
        std::array<t_symbol *, 256> t{};
        for (int i = 0; i < 256; ++i) {
            char text[2] = {static_cast<char>(i), '\0'};
            t[static_cast<size_t>(i)] = gensym(text);
        }
        return t;
    }();
    return table;
}

void *as_result(t_errcode code) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(code));
}

// Turns a type name into its four-character code. Null or the empty symbol counts as TEXT, so a
// file created without a filetype gets that type.
t_fourcc fourcc_of(t_symbol *s) {
    if (!s || s == syms().empty) s = syms().text;
    t_fourcc code = 0;
    fileformat_typefromstring(&s, &code);
    return code;
}

// ---- the open file

void obfile_closefile(t_obfile *x) {
    // Clearing the handle lets a second close do nothing, as when obfile_free follows a close
    // message.
    if (x->file) sysfile_close(x->file);
    x->file = nullptr;
    x->isopen = 0;
}

// The bytes between the position and the end; 0 without a file.
t_ptr_size bytes_left(t_obfile *x) {
    t_ptr_size eof = 0, pos = 0;
    if (!x->file || sysfile_geteof(x->file, &eof) || sysfile_getpos(x->file, &pos)) return 0;
    // Both are unsigned, so a position past the end would wrap to a huge count without this test.
    return eof > pos ? eof - pos : 0;
}

// Reads up to count values of size bytes, never more than the file still holds; a negative
// count reads nothing.
std::vector<unsigned char> read_values(t_obfile *x, t_atom_long count, size_t size) {
    if (count <= 0 || !x->file) return {};
    // Capping by what is left keeps a huge count from allocating a huge buffer, and the division
    // keeps to whole values: with 10 bytes left, a request for five 4-byte values reads 2 of them,
    // 8 bytes.
    t_ptr_size n = std::min<t_ptr_size>(static_cast<t_ptr_size>(count), bytes_left(x) / size);
    std::vector<unsigned char> bytes(n * size);
    t_ptr_size got = bytes.size();
    if (got && sysfile_read(x->file, &got, bytes.data())) got = 0;
    // A short read is cut back to whole values, so callers can step through the bytes by size: 7
    // bytes of 4-byte values leave 4.
    bytes.resize(got - got % size);
    return bytes;
}

// Returns the bytes written, or 0 on an error, without a file or for no data. write_value takes a
// short write as failure.
t_atom_long write_bytes(t_obfile *x, const void *data, size_t size) {
    if (!x->file || !size) return 0;
    t_ptr_size n = size;
    if (sysfile_write(x->file, &n, data)) return 0;
    return static_cast<t_atom_long>(n);
}

bool swapped(t_obfile *x) {
    // "native" and "little" both leave the bytes alone.
    return x->byteorder == syms().big; // the processor's own order is little-endian
}

void order_bytes(t_obfile *x, unsigned char *p, size_t size) {
    if (swapped(x)) std::reverse(p, p + size);
}

// Works on a local copy, so p needn't be aligned for T and its bytes stay unchanged. Bytes 01 02
// read as int16 give 513, or 258 when byteorder is big.
template <typename T> T value_at(t_obfile *x, const unsigned char *p) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, p, sizeof(T));
    order_bytes(x, b, sizeof(T));
    T v;
    std::memcpy(&v, b, sizeof(T));
    return v;
}

template <typename T> bool write_value(t_obfile *x, T v) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    order_bytes(x, b, sizeof(T));
    return write_bytes(x, b, sizeof(T)) == static_cast<t_atom_long>(sizeof(T));
}

t_atom_long count_arg(t_atom_long ac, t_atom *av) {
    return ac > 0 ? atom_getlong(av) : 0;
}

// An atom array of the atoms as the result; no result when there are none.
void result_atoms(t_atom *rv, const std::vector<t_atom> &atoms) {
    if (atoms.empty()) return;
    t_atomarray *a = atomarray_new(static_cast<t_atom_long>(atoms.size()), atoms.data());
    if (a) atom_setobj(rv, a);
}

// The number goes into the return atom while the function's own result stays 0, so an error code
// in rv does not make the call itself fail.
void *result_count(t_atom *rv, t_atom_long n) {
    atom_setlong(rv, n);
    return as_result(0);
}

// ---- opening

bool has_separator(const char *name) {
    return std::strpbrk(name, "/:\\") != nullptr;
}

// Makes a missing file for writing: a name with a folder part in that folder, else in the
// default folder.
short create_file(t_obfile *x, char *name, t_fourcc type) {
    t_pathid folder = 0;
    std::string leaf = name;
    if (has_separator(name)) {
        std::string full = name;
        // The separator stays with the folder part: "data/a.txt" splits into "data/" and "a.txt".
        size_t cut = full.find_last_of("/:\\");
        char ignored[MAX_PATH_CHARS] = {};
        if (short err = path_frompathname(full.substr(0, cut + 1).c_str(), &folder, ignored))
            return err;
        leaf = full.substr(cut + 1);
    }
    short err = path_createsysfile(leaf.c_str(), folder, type, &x->file);
    if (!err) {
        // name is the caller's buffer and must hold MAX_PATH_CHARS. It is cut down to the leaf,
        // since the folder now lives in x->path; both change only once the file exists.
        std::snprintf(name, MAX_PATH_CHARS, "%s", leaf.c_str());
        x->path = folder;
    }
    return err;
}

// Closes the current file, then finds, opens or creates the one named by filename. With path 0 the
// name is searched for among the listed types; a path already set skips the search. An empty name
// just closes and reports no error. On success filetype, filename and isopen are brought up to
// date.
t_errcode obfile_open(t_obfile *x) {
    t_fourcc type = fourcc_of(x->filetype);
    t_fourcc types[kMaxTypes];
    // types has room for kMaxTypes entries and the count is passed on as a short, so typecount is
    // clamped before the loop fills the array.
    auto count = narrow_clamped<short>(std::clamp<t_atom_long>(x->typecount, 0, kMaxTypes));
    for (short i = 0; i < count; ++i)
        types[i] = fourcc_of(x->typelist[i]);
    obfile_closefile(x);
    if (!x->filename || !x->filename->s_name[0]) return VEK_ERR_NONE;
    char name[MAX_PATH_CHARS];
    std::snprintf(name, sizeof name, "%s", x->filename->s_name);
    short lookup = 0;
    if (x->path == 0) {
        t_fourcc found = 0;
        lookup = locatefile_extended(name, &x->path, &found, types, count);
        if (!lookup) type = found;
    }
    short err;
    // Reading reports a failed search as its error; other access creates the missing file instead.
    // The last argument of path_opensysfile is 1 to read, 2 to write and 3 for both, and 3 also
    // serves any access word other than read or write.
    if (x->access == syms().read)
        err = lookup ? lookup : path_opensysfile(name, x->path, &x->file, 1);
    else if (lookup)
        err = create_file(x, name, type);
    else
        err = path_opensysfile(name, x->path, &x->file, x->access == syms().write ? 2 : 3);
    if (err) {
        x->file = nullptr;
        return err;
    }
    x->isopen = x->file ? 1 : 0;
    fileformat_typetosym(type, &x->filetype);
    x->filename = gensym(name);
    return VEK_ERR_NONE;
}

// ---- messages

void *obfile_openmsg(t_obfile *x, t_symbol *, t_atom_long, t_atom *, t_atom *rv) {
    return result_count(rv, obfile_open(x));
}

void *obfile_closemsg(t_obfile *x, t_symbol *, t_atom_long, t_atom *, t_atom *) {
    obfile_closefile(x);
    return as_result(0);
}

// Each byte becomes a long from 0 to 255. With nothing read, rv is left untouched.
void *obfile_readbytes(t_obfile *x, t_symbol *, t_atom_long ac, t_atom *av, t_atom *rv) {
    std::vector<t_atom> atoms;
    for (unsigned char b : read_values(x, count_arg(ac, av), 1)) {
        atoms.emplace_back();
        atom_setlong(&atoms.back(), b);
    }
    result_atoms(rv, atoms);
    return as_result(0);
}

void *obfile_readchars(t_obfile *x, t_symbol *, t_atom_long ac, t_atom *av, t_atom *rv) {
    std::vector<t_atom> atoms;
    for (unsigned char b : read_values(x, count_arg(ac, av), 1)) {
        atoms.emplace_back();
        atom_setsym(&atoms.back(), char_symbols()[b]);
    }
    result_atoms(rv, atoms);
    return as_result(0);
}

void *obfile_readstring(t_obfile *x, t_symbol *, t_atom_long ac, t_atom *av, t_atom *rv) {
    std::vector<unsigned char> bytes = read_values(x, count_arg(ac, av), 1);
    // c_str ends the symbol at the first zero byte, though the file position has moved past all
    // the bytes read.
    if (!bytes.empty()) atom_setsym(rv, gensym(std::string(bytes.begin(), bytes.end()).c_str()));
    return as_result(0);
}

// The line's length before its break, and the bytes the break takes (0, 1 or 2).
std::pair<size_t, size_t> line_extent(t_obfile *x, const std::vector<unsigned char> &bytes) {
    auto end = std::find_if(bytes.begin(), bytes.end(),
                            [](unsigned char c) { return c == '\r' || c == '\n'; });
    auto len = static_cast<size_t>(end - bytes.begin());
    if (end == bytes.end()) return {len, 0};
    if (*end == '\n') return {len, 1};
    if (end + 1 != bytes.end()) return {len, end[1] == '\n' ? 2u : 1u};
    unsigned char next = 0; // the CR ended the read: the LF of a pair may follow
    t_ptr_size one = 1;
    // Peeks at one byte and steps back, so the position ends up the same whether or not an LF
    // follows.
    if (bytes_left(x) && !sysfile_read(x->file, &one, &next) && one == 1)
        sysfile_setpos(x->file, SYSFILE_POS_CURRENT, -1);
    return {len, next == '\n' ? 2u : 1u};
}

// Reads a block up to the limit, then moves back to just after its first line break. A blank line
// answers the empty symbol, while the end of the file leaves rv untouched, so a caller can tell
// them apart. A line longer than the limit comes in pieces: 600 characters give 512, then 88.
void *obfile_readline(t_obfile *x, t_symbol *, t_atom_long ac, t_atom *av, t_atom *rv) {
    t_ptr_size start = 0;
    if (!x->file || sysfile_getpos(x->file, &start)) return as_result(0);
    std::vector<unsigned char> bytes =
        read_values(x, ac > 0 ? atom_getlong(av) : kDefaultLineLimit, 1);
    if (bytes.empty()) return as_result(0);
    auto [len, brk] = line_extent(x, bytes);
    // Counted from start, because the current position is already at the end of the block: from
    // 100, a line of 2 characters with CR LF moves to 104. Without a break the position stays
    // after the block.
    if (brk) sysfile_setpos(x->file, SYSFILE_POS_START, static_cast<t_ptr_int>(start + len + brk));
    atom_setsym(rv, len ? gensym(std::string(bytes.begin(),
                                             bytes.begin() + static_cast<std::ptrdiff_t>(len))
                                     .c_str())
                        : syms().empty);
    return as_result(0);
}

// read_values returns whole values only, so the division is exact and each step stays inside the
// buffer.
template <typename T> void read_numbers(t_obfile *x, t_atom_long ac, t_atom *av, t_atom *rv) {
    std::vector<unsigned char> bytes = read_values(x, count_arg(ac, av), sizeof(T));
    std::vector<t_atom> atoms(bytes.size() / sizeof(T));
    for (size_t i = 0; i < atoms.size(); ++i) {
        T v = value_at<T>(x, bytes.data() + i * sizeof(T));
        if constexpr (std::is_floating_point_v<T>)
            atom_setfloat(&atoms[i], static_cast<double>(v));
        else
            atom_setlong(&atoms[i], static_cast<t_atom_long>(v));
    }
    result_atoms(rv, atoms);
}

template <typename T>
void *obfile_readnumbers(t_obfile *x, t_symbol *, t_atom_long ac, t_atom *av, t_atom *rv) {
    read_numbers<T>(x, ac, av, rv);
    return as_result(0);
}

// Writes one value at a time and stops at the first that fails, so rv counts values written whole,
// not bytes. Integers keep only their low bits: 70000 as int16 is written as 4464.
template <typename T>
void *obfile_writenumbers(t_obfile *x, t_symbol *, t_atom_long ac, t_atom *av, t_atom *rv) {
    t_atom_long n = 0;
    for (t_atom_long i = 0; i < ac && x->file; ++i) {
        T v;
        if constexpr (std::is_floating_point_v<T>)
            v = static_cast<T>(atom_getfloat(av + i));
        else
            v = static_cast<T>(atom_getlong(av + i));
        if (!write_value<T>(x, v)) break;
        ++n;
    }
    return result_count(rv, n);
}

// Keeps the low 8 bits of each number, so 300 is written as 44 and -1 as 255. All bytes go out in
// one write.
void *obfile_writebytes(t_obfile *x, t_symbol *, t_atom_long ac, t_atom *av, t_atom *rv) {
    std::vector<unsigned char> bytes;
    for (t_atom_long i = 0; i < ac; ++i)
        bytes.push_back(static_cast<unsigned char>(atom_getlong(av + i)));
    return result_count(rv, write_bytes(x, bytes.data(), bytes.size()));
}

// Takes the first byte of each symbol. An empty symbol, or an atom of another type, writes a zero
// byte, which matches readchars answering byte 0 with the empty symbol.
void *obfile_writechars(t_obfile *x, t_symbol *, t_atom_long ac, t_atom *av, t_atom *rv) {
    std::vector<unsigned char> bytes;
    for (t_atom_long i = 0; i < ac; ++i) {
        t_symbol *s = av[i].a_type == ATOM_SYM ? av[i].a_value.w_sym : nullptr;
        bytes.push_back(s ? static_cast<unsigned char>(s->s_name[0]) : 0);
    }
    return result_count(rv, write_bytes(x, bytes.data(), bytes.size()));
}

// A missing or non-symbol argument counts as empty text, so writestring writes nothing and
// writeline just its break.
const char *text_arg(t_atom_long ac, t_atom *av) {
    return ac > 0 && av[0].a_type == ATOM_SYM && av[0].a_value.w_sym ? av[0].a_value.w_sym->s_name
                                                                     : "";
}

void *obfile_writestring(t_obfile *x, t_symbol *, t_atom_long ac, t_atom *av, t_atom *rv) {
    const char *text = text_arg(ac, av);
    return result_count(rv, write_bytes(x, text, std::strlen(text)));
}

// "native" has no case of its own and gives CR LF, as "dos" does. This matters for writing only:
// readline accepts all three breaks whatever is set.
const char *line_break(t_obfile *x) {
    if (x->linebreak == syms().mac) return "\r";
    if (x->linebreak == syms().unix_) return "\n";
    return "\r\n";
}

void *obfile_writeline(t_obfile *x, t_symbol *, t_atom_long ac, t_atom *av, t_atom *rv) {
    const char *text = text_arg(ac, av);
    t_atom_long n = write_bytes(x, text, std::strlen(text));
    if (x->file) write_bytes(x, line_break(x), std::strlen(line_break(x)));
    // n leaves out the break, so a blank line answers 0 even when its break was written.
    return result_count(rv, n);
}

// ---- attributes

t_symbol *choose(t_symbol *s, std::initializer_list<t_symbol *> allowed, t_symbol *otherwise) {
    return std::find(allowed.begin(), allowed.end(), s) != allowed.end() ? s : otherwise;
}

t_symbol *sym_arg(t_atom_long ac, t_atom *av) {
    return ac > 0 ? atom_getsym(av) : nullptr;
}

// Changes only the stored word; a file already open keeps its mode until the next open.
void *obfile_setaccess(t_obfile *x, void *, t_atom_long ac, t_atom *av) {
    x->access = choose(sym_arg(ac, av), {syms().write, syms().readwrite}, syms().read);
    return as_result(0);
}

// Takes effect at once on an open file, since each number read or written looks at byteorder
// again.
void *obfile_setbyteorder(t_obfile *x, void *, t_atom_long ac, t_atom *av) {
    x->byteorder = choose(sym_arg(ac, av), {syms().big, syms().little}, syms().native);
    return as_result(0);
}

void *obfile_setlinebreak(t_obfile *x, void *, t_atom_long ac, t_atom *av) {
    x->linebreak = choose(sym_arg(ac, av), {syms().dos, syms().mac, syms().unix_}, syms().native);
    return as_result(0);
}

void *put_long(t_atom_long *ac, t_atom **av, t_atom_long value) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return as_result(VEK_ERR_OUT_OF_MEM);
    atom_setlong(*av, value);
    return as_result(0);
}

// Answers -1, which no real position can be, when no file is open or the position can't be read.
void *obfile_getposition(t_obfile *x, void *, t_atom_long *ac, t_atom **av) {
    t_ptr_size pos = 0;
    bool ok = x->file && !sysfile_getpos(x->file, &pos);
    return put_long(ac, av, ok ? static_cast<t_atom_long>(pos) : -1);
}

void *obfile_setposition(t_obfile *x, void *, t_atom_long ac, t_atom *av) {
    if (!x->file || ac < 1) return as_result(0);
    t_ptr_int pos = std::max<t_ptr_int>(atom_getlong(av), 0);
    // For these handles the position is also held to the end: 500 in a 200-byte file becomes 200.
    // For others a position past the end is passed on as it is.
    if (x->file->fh_file < 0 || (x->file->fh_flags & SYSFILE_WINDOW)) {
        t_ptr_size eof = 0;
        sysfile_geteof(x->file, &eof);
        pos = std::min(pos, static_cast<t_ptr_int>(eof));
    }
    return as_result(sysfile_setpos(x->file, SYSFILE_POS_START, pos));
}

void *obfile_geteof(t_obfile *x, void *, t_atom_long *ac, t_atom **av) {
    t_ptr_size eof = 0;
    bool ok = x->file && !sysfile_geteof(x->file, &eof);
    return put_long(ac, av, ok ? static_cast<t_atom_long>(eof) : -1);
}

// A negative length becomes 0; cast to unsigned as it stands, it would be a huge size.
void *obfile_seteof(t_obfile *x, void *, t_atom_long ac, t_atom *av) {
    if (!x->file || ac < 1) return as_result(0);
    return as_result(sysfile_seteof(
        x->file, static_cast<t_ptr_size>(std::max<t_atom_long>(atom_getlong(av), 0))));
}

void *obfile_getfoldername(t_obfile *x, void *, t_atom_long *ac, t_atom **av) {
    char folder[MAX_PATH_CHARS] = {};
    if (x->path) path_topotentialname(x->path, "", folder, 0);
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return as_result(VEK_ERR_OUT_OF_MEM);
    atom_setsym(*av, gensym(folder));
    return as_result(0);
}

// ---- the class

t_class *obfile_class();

void obfile_free(t_obfile *x) {
    obfile_closefile(x);
}

constexpr t_atom_long kReadOnly = ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER;

void add_offset_attr(t_class *c, const char *name, const char *type, t_atom_long flags, method set,
                     size_t offset) {
    class_addattr(c, attr_offset_new(name, gensym(type), flags, nullptr, set,
                                     static_cast<t_ptr_int>(offset)));
}

void add_attrs(t_class *c) {
    add_offset_attr(c, "filename", "symbol", 0, nullptr, offsetof(t_obfile, filename));
    class_addattr(c, attr_offset_array_new("typelist", gensym("symbol"), kMaxTypes, 0, nullptr,
                                           nullptr, offsetof(t_obfile, typecount),
                                           offsetof(t_obfile, typelist)));
    add_offset_attr(c, "filetype", "symbol", 0, nullptr, offsetof(t_obfile, filetype));
    add_offset_attr(c, "byteorder", "symbol", 0, as_method(obfile_setbyteorder),
                    offsetof(t_obfile, byteorder));
    add_offset_attr(c, "linebreak", "symbol", 0, as_method(obfile_setlinebreak),
                    offsetof(t_obfile, linebreak));
    add_offset_attr(c, "access", "symbol", 0, as_method(obfile_setaccess),
                    offsetof(t_obfile, access));
    add_offset_attr(c, "isopen", "long", kReadOnly, nullptr, offsetof(t_obfile, isopen));
    // foldername, position and eof have no field of their own: their getters work the value out
    // from the path or the open file on each request.
    class_addattr(c, attribute_new("foldername", gensym("symbol"), kReadOnly,
                                   as_method(obfile_getfoldername), nullptr));
    class_addattr(c, attribute_new("position", gensym("long"), 0, as_method(obfile_getposition),
                                   as_method(obfile_setposition)));
    class_addattr(c, attribute_new("eof", gensym("long"), 0, as_method(obfile_geteof),
                                   as_method(obfile_seteof)));
}

using result_method = void *(*)(t_obfile *, t_symbol *, t_atom_long, t_atom *, t_atom *);

// Pairs a message name with its handler. The shared signature lets obfile_class register them all
// in one loop, each with the return atom as its last argument.
struct Message {
    const char *name;
    result_method fn;
};

constexpr Message kMessages[] = {
    {"open", obfile_openmsg},
    {"close", obfile_closemsg},
    {"readbytes", obfile_readbytes},
    {"writebytes", obfile_writebytes},
    {"readchars", obfile_readchars},
    {"writechars", obfile_writechars},
    {"readstring", obfile_readstring},
    {"writestring", obfile_writestring},
    {"readline", obfile_readline},
    {"writeline", obfile_writeline},
    {"readint16", obfile_readnumbers<int16_t>},
    {"readint32", obfile_readnumbers<int32_t>},
    {"writeint16", obfile_writenumbers<int16_t>},
    {"writeint32", obfile_writenumbers<int32_t>},
    {"readfloat32", obfile_readnumbers<float>},
    {"readfloat64", obfile_readnumbers<double>},
    {"writefloat32", obfile_writenumbers<float>},
    {"writefloat64", obfile_writenumbers<double>},
};

// Arguments are the filename, the access, then the types. object_alloc must hand back zeroed
// memory: path, typecount and file are read before anything here sets them. The result of opening
// is dropped, so the object exists even when its file can't be opened; isopen tells.
void *obfile_new(t_symbol *, t_atom_long ac, t_atom *av) {
    auto *x = static_cast<t_obfile *>(object_alloc(obfile_class()));
    if (!x) return nullptr;
    x->filename = ac > 0 ? atom_getsym(av) : syms().empty;
    x->filetype = syms().empty;
    x->byteorder = syms().native;
    x->linebreak = syms().native;
    x->access = ac > 1 ? atom_getsym(av + 1) : syms().read; // kept as given: see obfile_open
    for (t_atom_long i = 2; i < ac && x->typecount < kMaxTypes; ++i)
        x->typelist[x->typecount++] = atom_getsym(av + i);
    if (x->typecount) x->filetype = x->typelist[0];
    obfile_open(x);
    return x;
}

// The lambda runs once, on the first call, and later calls return the same class, so obfile_new
// can ask for it each time.
t_class *obfile_class() {
    static t_class *c = [] {
        t_class *k =
            class_new("obfile", as_method(obfile_new), as_method(obfile_free),
                      static_cast<t_atom_long>(sizeof(t_obfile)), nullptr, ATOM_LISTARGS, 0);
        for (const Message &m : kMessages)
            class_addmethod(k, as_method(m.fn), m.name, ATOM_LISTRESULT, 0);
        add_attrs(k);
        // Builds the symbol table now, so the first readchars doesn't have to make 256 gensym
        // calls.
        char_symbols();
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

} // namespace

void obfile_initclass() {
    obfile_class();
}
