// file types: the registry of suffixes and types, the sniffers that recognise files by their
// first bytes, and the type of a named file.
#include "storage/paths/fileformat_internal.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "runtime/host/debugcheck.h"
#include "runtime/host/narrow.h"
#include "runtime/host/text.h"
#include "storage/collectives/xpcoll.h"
#include "storage/filedb/filedb.h"
#include "storage/paths/filekind_internal.h"
#include "storage/paths/locatefile_internal.h"
#include "vek_pathfile.h"
#include "vek_atom.h"
#include "vek_hashtab.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysfile.h"
#include "vek_sysmem.h"

namespace {

// Decides which four-character type a file has from its name, its leading bytes or both.
// Registration puts suffix and type pairs in g_entries and in per-type lists in g_bytype; suffix
// lookups walk g_entries, so the earliest registration wins. When a suffix is missing, unknown or
// shared by several types, fileformat_typeofname can turn to the tests in g_sniffers, which read
// through one SniffBytes buffer. The functions that add entries or sniffers call fileformat_init
// first, while the queries don't and find nothing before it has run. A new entry, a new sniffer
// and fileformat_free each call locatefile_searchchanged.
constexpr t_atom_long kSniffBytes = 256; // a sniffer sees at most this many leading bytes
constexpr short kAnyByte = -1;           // pattern entry matching every byte

constexpr t_fourcc kText = VEK_FOURCC('T', 'E', 'X', 'T');

t_linklist *g_entries;  // every t_fileformat in registration order, owned
// The lists hold references into g_entries, so an entry must not be freed while its list can still
// be walked.
t_hashtab *g_bytype;    // type symbol -> list of that type's entries, not owned
t_linklist *g_sniffers; // t_sniffer blocks in installation order, owned
t_linklist *g_patterns; // pattern arrays of sniffers defined by message, owned

// One built-in registration, passed field by field to fileformat_addtype. An empty kind would skip
// the file database and the kind mapping.
struct Row {
    const char *suffix;
    const char *type;
    t_atom_long keepsuffix;
    const char *label;
    const char *kind;
};

// Order matters, because suffix lookups return the first match. ".pat" is listed as "vekb" and
// then as "TEXT", so the suffix alone gives "vekb", while both entries are marked ambiguous and
// the contents can decide.
constexpr Row kRows[] = {
    {".txt", "TEXT", 0, "", "textfile"},
    {".vke", "iLaF", 0, "", "object"},
    {".exe", "APPL", 0, "Application", "application"},
    {".pat", "vekb", 0, "", "patcher"},
    {".vkb", "vekb", 0, "", "patcher"},
    {".pat", "TEXT", 0, "", "patcher"},
    {".vkf", "vk@c", 0, "Collective", "collective"},
    {".help", "vekb", 1, "", "helpfile"},
    {".help", "TEXT", 1, "", "helpfile"},
    {".vekpat", "JSON", 0, "Vek 5 patcher", "patcher"},
    {".vekhelp", "JSON", 1, "Vek 5 help file", "helpfile"},
    {".vekproj", "mPrj", 0, "Vek project", "project"},
    {".vekzip", "mZip", 0, "Vek project archive", "projectarchive"},
};

// Byte patterns of the built-in pattern sniffers.
short g_collective[] = {'v', 'k', '@', 'c'};
// The four wildcards skip the chunk size that follows "FORM". Stopping after "AIF" accepts both
// the AIFF and the AIFC form type.
short g_aiff[] = {'F', 'O', 'R', 'M', kAnyByte, kAnyByte, kAnyByte, kAnyByte, 'A', 'I', 'F'};
short g_snd[] = {'.', 's', 'n', 'd'};
short g_wave[] = {'R', 'I', 'F', 'F', kAnyByte, kAnyByte, kAnyByte, kAnyByte, 'W', 'A', 'V', 'E'};
short g_midi[] = {'M', 'T', 'h', 'd'};
// The version digits are left out, so GIF87a and GIF89a both match.
short g_gif[] = {'G', 'I', 'F'};
// Start-of-image marker and the first byte of the next marker, whatever segment follows.
short g_jpeg[] = {0xFF,     0xD8,     0xFF,     kAnyByte, kAnyByte,
                  kAnyByte, kAnyByte, kAnyByte, kAnyByte, kAnyByte};
// The first four bytes are the size of the atom and vary, so only the atom's name is compared.
short g_movie[] = {kAnyByte, kAnyByte, kAnyByte, kAnyByte, 'm', 'o', 'o', 'v'};

struct Pattern {
    const char *type;
    short *bytes;
    t_atom_long size;
};

constexpr t_atom_long kTextSniffSize = 16;
constexpr t_atom_long kBinaryPatcherSniffSize = 16;

// Accepts 0x20 to 0x7E and the control characters from tab to carriage return. Bytes from 0x80 up
// are refused, and with them any multi-byte UTF-8 character.
bool is_textbyte(unsigned char c) {
    bool printable = c >= 0x20 && c <= 0x7E;
    bool space = c == ' ' || (c >= '\t' && c <= '\r');
    return printable || space;
}

t_atom_long sniff_text(t_filehandle *, const unsigned char *bytes, t_atom_long, t_atom_long count,
                       t_atom_long, void *) {
    // Only the bytes handed over are judged, 16 at most as installed. With a count of 0 the loop
    // does not run, so an empty file counts as text.
    for (t_atom_long i = 0; i < count; i++)
        if (!is_textbyte(bytes[i])) return 0;
    return 1;
}

// The header word of an old binary patcher (2 or 3, 0, 0, 0) and the "p" of its first record.
t_atom_long sniff_binarypatcher(t_filehandle *, const unsigned char *bytes, t_atom_long,
                                t_atom_long count, t_atom_long, void *) {
    // The first element is only a placeholder: byte 0 is checked against 2 and 3 instead, and the
    // other four must match exactly.
    constexpr unsigned char kHeader[] = {0, 0, 0, 0, 0x70};
    for (t_atom_long i = 0; i < std::min<t_atom_long>(count, sizeof kHeader); i++) {
        bool ok = i == 0 ? (bytes[0] == 2 || bytes[0] == 3) : bytes[i] == kHeader[i];
        if (!ok) return 0;
    }
    return 1;
}

// Calls f on the items in list order until it returns true, and accepts a null list. The next
// pointer is read after f returns, so f must not remove the current node.
template <class F> void each_item(t_linklist *x, F f) {
    if (!x) return;
    for (t_linklist_node *n = x->l_head; n; n = n->n_next)
        if (f(n->n_item)) return;
}

// Unpacks the code from its highest byte down, so 'TEXT' becomes "TEXT". Padding spaces stay in
// the key, unlike in fileformat_typetosym, and a type of 0 gives the empty symbol.
t_symbol *type_key(t_fourcc type) {
    char text[5];
    for (int i = 0; i < 4; i++)
        text[i] = static_cast<char>((static_cast<t_atom_ulong>(type) >> (24 - 8 * i)) & 0xFF);
    text[4] = 0;
    return gensym(text);
}

// Null both before the registry is set up and for a type without entries; each_item accepts that
// null.
t_linklist *type_entries(t_fourcc type) {
    t_object *list = nullptr;
    if (!g_bytype || hashtab_lookup(g_bytype, type_key(type), &list) != 0) return nullptr;
    return reinterpret_cast<t_linklist *>(list);
}

// The earliest registered entry with this suffix, ignoring case. Later entries for the same suffix
// are reachable only through their type or by walking g_entries.
t_fileformat *first_entry(const char *suffix) {
    t_fileformat *found = nullptr;
    each_item(g_entries, [&](void *item) {
        auto *e = static_cast<t_fileformat *>(item);
        if (text_casecompare(e->suffix->s_name, suffix) == 0) found = e;
        return found != nullptr;
    });
    return found;
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lowered(const char *s) {
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Everything from the last dot on, dot included: "a.b.txt" gives ".txt". A name without a dot, or
// a null name, gives an empty string.
std::string suffix_of(const char *name) {
    const char *dot = name ? strrchr(name, '.') : nullptr;
    return dot ? std::string(dot) : std::string();
}

// With numtypes below 1, typelist_contains accepts any type, so being registered at all is enough.
bool registered_for(const std::string &suffix, t_atom_long *types, short numtypes) {
    bool found = false;
    each_item(g_entries, [&](void *item) {
        auto *e = static_cast<t_fileformat *>(item);
        found = text_casecompare(e->suffix->s_name, suffix.c_str()) == 0 &&
                typelist_contains(numtypes, types, e->type);
        return found;
    });
    return found;
}

// The registered suffix of the name for the types: its own, or the inner one before ".xml".
std::string match_suffix(const char *name, t_atom_long *types, short numtypes) {
    std::string suffix = lowered(suffix_of(name).c_str());
    // The outer suffix has to be registered for the types before an inner one is considered. This
    // includes ".xml", which has no built-in row and so must have been added through
    // fileformat_addtype.
    if (suffix.empty() || !registered_for(suffix, types, numtypes)) return std::string();
    if (suffix != ".xml") return suffix;
    // For "a.vekpat.xml" the inner name is "a.vekpat", and ".vekpat" is returned if it is
    // registered for the types. Otherwise the answer is ".xml".
    std::string inner(name, strlen(name) - suffix.size());
    std::string innersuffix = lowered(suffix_of(inner.c_str()).c_str());
    if (!innersuffix.empty() && registered_for(innersuffix, types, numtypes)) return innersuffix;
    return suffix;
}

// Must run after the new entry is in g_entries, since the count includes it. From two entries on,
// all of them are flagged, so the older entry becomes ambiguous too.
void mark_ambiguity(t_symbol *suffix) {
    std::vector<t_fileformat *> same;
    each_item(g_entries, [&](void *item) {
        auto *e = static_cast<t_fileformat *>(item);
        if (text_casecompare(e->suffix->s_name, suffix->s_name) == 0) same.push_back(e);
        return false;
    });
    if (same.size() < 2) return;
    for (t_fileformat *e : same)
        e->ambiguous = 1;
}

t_linklist *new_readonly_list(t_atom_long flags) {
    t_linklist *x = linklist_new();
    if (!x) return nullptr;
    linklist_flags(x, flags);
    linklist_readonly(x, 1);
    return x;
}

// A missing list is created with OBJ_FLAG_REF because g_entries already owns the entry. If that
// fails, the entry can still be found by suffix but not by type.
void append_to_type(t_fileformat *e) {
    t_linklist *list = type_entries(e->type);
    if (!list) {
        list = new_readonly_list(OBJ_FLAG_REF);
        if (!list) return;
        hashtab_store(g_bytype, type_key(e->type), reinterpret_cast<t_object *>(list));
    }
    linklist_append(list, e);
}

void record_in_database(t_fileformat *e) {
    t_symbol *type = nullptr;
    fileformat_typetosym(e->type, &type);
    db_typeid(type->s_name, e->suffix->s_name, e->label->s_name);
}

// Leading bytes of a file or of memory, read once into one buffer as the sniffers need them.
class SniffBytes {
  public:
    // Copies at most 256 bytes; null data or a negative length counts as empty. The length given
    // to the tests is the copied amount, not the caller's, and opened_ is set so that fill never
    // tries to open a file.
    SniffBytes(const void *data, t_atom_long length) {
        have_ = std::clamp<t_atom_long>(data ? length : 0, 0, kSniffBytes);
        if (have_ > 0) memcpy(bytes_, data, static_cast<size_t>(have_));
        length_ = have_;
        opened_ = true;
    }
    // Opens nothing yet; the first fill does. The name is kept as a pointer and must outlive this
    // object.
    SniffBytes(const char *name, t_pathid path) : name_(name), path_(path) {}
    ~SniffBytes() {
        if (file_) sysfile_close(file_);
    }
    SniffBytes(const SniffBytes &) = delete;
    SniffBytes &operator=(const SniffBytes &) = delete;

    // Makes want bytes available when the file has them; false when it cannot be opened.
    bool fill(t_atom_long want) {
        // Opening is attempted once. A failure stays in failed_, so the remaining sniffers give up
        // without trying the file again.
        if (!opened_ && !open()) return false;
        if (failed_) return false;
        // Reads only what is still missing: after a request for 16 bytes, one for 11 reads
        // nothing. Memory sources have no file_ and skip this.
        if (file_ && want > have_ && have_ < length_) read_more(std::min(want, length_));
        return true;
    }
    const unsigned char *bytes() const { return bytes_; }
    t_atom_long have() const { return have_; }
    t_atom_long length() const { return length_; }
    t_filehandle *file() const { return file_; }

  private:
    bool open() {
        // Set before the attempt so that a failed open is not repeated. If only the size query
        // fails, file_ is still set and the destructor closes it.
        opened_ = true;
        t_ptr_size eof = 0;
        failed_ = path_opensysfile(name_, path_, &file_, 1) != 0 || !file_ ||
                  sysfile_geteof(file_, &eof) != 0;
        // The file size is unsigned, so it is capped at the largest signed value before the
        // conversion.
        length_ = static_cast<t_atom_long>(
            std::min<t_ptr_size>(eof, std::numeric_limits<t_atom_long>::max()));
        return !failed_;
    }
    // Continues at the current file position, which must equal have_. A test that uses the handle
    // therefore has to leave the position as it found it. upto must not exceed kSniffBytes, which
    // run_sniffer ensures.
    void read_more(t_atom_long upto) {
        t_ptr_size count = static_cast<t_ptr_size>(upto - have_);
        sysfile_read(file_, &count, bytes_ + have_); // count holds the bytes read, also on error
        have_ += static_cast<t_atom_long>(count);
    }

    const char *name_ = nullptr;
    t_pathid path_ = 0;
    t_filehandle *file_ = nullptr;
    bool opened_ = false;
    bool failed_ = false;
    unsigned char bytes_[kSniffBytes] = {};
    t_atom_long have_ = 0;
    t_atom_long length_ = 0;
};

bool run_sniffer(t_sniffer *sn, SniffBytes &src) {
    // Clamping the requested size keeps the reads inside the 256-byte buffer, whatever size the
    // sniffer was installed with.
    t_atom_long size = std::clamp<t_atom_long>(sn->size, 0, kSniffBytes);
    if (!src.fill(size)) return false;
    t_atom_long count = std::min(src.have(), size);
    return sn->test(src.file(), src.bytes(), 0, count, src.length(), sn->data) != 0;
}

// The first sniffer of the candidate type (any type when all is set) that recognises the bytes.
t_sniffer *sniff_for(t_fourcc candidate, bool all, SniffBytes &src) {
    t_sniffer *found = nullptr;
    each_item(g_sniffers, [&](void *item) {
        auto *sn = static_cast<t_sniffer *>(item);
        // The type is compared first, so the file is not opened or read for sniffers that are not
        // candidates.
        if ((all || sn->type == candidate) && run_sniffer(sn, src)) found = sn;
        return found != nullptr;
    });
    return found;
}

t_atom_long sniff_source(SniffBytes &src, t_fourcc *type, t_atom_long *types, short numtypes) {
    if (!g_sniffers) return 0;
    t_sniffer *found = nullptr;
    // Without a type list the installation order decides. With one, the order of the caller's
    // types does: all sniffers of types[0] are tried before those of types[1].
    if (numtypes < 1 || !types)
        found = sniff_for(0, true, src);
    else
        for (short i = 0; i < numtypes && !found; i++)
            found = sniff_for(types[i], false, src);
    if (!found) return 0;
    // Written only on a match; fileformat_typeofname relies on this to keep its default type.
    if (type) *type = found->type;
    return 1;
}

// The text test goes in first, so an unrestricted sniff reports TEXT for any content whose first
// 16 bytes are text, even if a later pattern would match as well.
void install_builtin_sniffers() {
    fileformat_installsniffer(kText, sniff_text, kTextSniffSize, nullptr);
    fileformat_installsniffer(VEK_FOURCC('v', 'e', 'k', 'b'), sniff_binarypatcher,
                              kBinaryPatcherSniffSize, nullptr);
    // The sniffers keep pointers to these byte arrays, which have static storage. They are
    // therefore not added to g_patterns, whose items are freed.
    const Pattern patterns[] = {
        {"vk@c", g_collective, std::size(g_collective)},
        {"AIFF", g_aiff, std::size(g_aiff)},
        {"NxTS", g_snd, std::size(g_snd)},
        {"WAVE", g_wave, std::size(g_wave)},
        {"Midi", g_midi, std::size(g_midi)},
        {"GIFf", g_gif, std::size(g_gif)},
        {"JPEG", g_jpeg, std::size(g_jpeg)},
        {"MooV", g_movie, std::size(g_movie)},
    };
    for (const Pattern &p : patterns) {
        t_symbol *name = gensym(p.type);
        t_fourcc type = 0;
        fileformat_typefromstring(&name, &type);
        fileformat_installsniffer(type, fileformat_sniffpattern, p.size, p.bytes);
    }
}

// One pattern byte from an atom: a number 0-255, "*" for any byte, or a symbol's characters.
bool pattern_bytes(const t_atom *a, std::vector<short> *out) {
    // A long from 0 to 255 adds one entry. A symbol adds one entry per character, so RIFF adds
    // four, and only the lone symbol "*" is a wildcard. Floats and empty symbols are refused.
    if (a->a_type == ATOM_LONG) {
        t_atom_long v = a->a_value.w_long;
        if (v < 0 || v > 255) return false;
        out->push_back(narrow_clamped<short>(v));
        return true;
    }
    if (a->a_type != ATOM_SYM || !a->a_value.w_sym || !a->a_value.w_sym->s_name[0]) return false;
    const char *s = a->a_value.w_sym->s_name;
    if (strcmp(s, "*") == 0) {
        out->push_back(kAnyByte);
        return true;
    }
    // The cast to unsigned char keeps bytes from 0x80 up positive. Where char is signed, 0xFF
    // would otherwise become -1, which is kAnyByte.
    for (; *s; s++)
        out->push_back(static_cast<unsigned char>(*s));
    return true;
}

} // namespace

void fileformat_init() {
    // The functions called below to fill the tables call fileformat_init again. g_entries is
    // already set by then, so those nested calls return here.
    if (g_entries) return;
    g_entries = new_readonly_list(OBJ_FLAG_DATA);
    g_sniffers = new_readonly_list(OBJ_FLAG_DATA);
    g_patterns = new_readonly_list(OBJ_FLAG_DATA);
    g_bytype = hashtab_new(0);
    if (g_bytype) hashtab_readonly(g_bytype, 1);
    // Either all four containers exist or none does; fileformat_free accepts a partly built set
    // and resets the pointers.
    if (!g_entries || !g_sniffers || !g_patterns || !g_bytype) {
        fileformat_free();
        return;
    }
    for (const Row &r : kRows)
        fileformat_addtype(gensym(r.suffix), gensym(r.type), r.keepsuffix, gensym(r.label),
                           gensym(r.kind));
    install_builtin_sniffers();
}

void fileformat_free() {
    // The per-type lists go before the entries they refer to. Clearing the pointers afterwards
    // lets a later fileformat_init build the registry again.
    if (g_bytype) object_free(g_bytype);
    if (g_entries) object_free(g_entries);
    if (g_sniffers) object_free(g_sniffers);
    if (g_patterns) object_free(g_patterns);
    g_bytype = nullptr;
    g_entries = g_sniffers = g_patterns = nullptr;
    locatefile_searchchanged();
}

t_fileformat *fileformat_entry(const char *suffix, t_fourcc type) {
    t_fileformat *found = nullptr;
    each_item(g_entries, [&](void *item) {
        auto *e = static_cast<t_fileformat *>(item);
        if (e->type == type && text_casecompare(e->suffix->s_name, suffix) == 0) found = e;
        return found != nullptr;
    });
    return found;
}

void fileformat_postall() {
    each_item(g_entries, [](void *item) {
        fileformat_postentry(static_cast<t_fileformat *>(item));
        return false;
    });
}

// Suffix and type together identify an entry. Adding a known pair again replaces only its label;
// its keepsuffix value and the stored spelling of the suffix stay.
t_errcode fileformat_addtype(t_symbol *suffix, t_symbol *type, t_atom_long keepsuffix,
                             t_symbol *label, t_symbol *kind) {
    VEK_ASSERT_MAIN_THREAD();
    if (!suffix || !type) {
        error("fileformat: a suffix and a type are needed");
        return VEK_ERR_GENERIC;
    }
    fileformat_init();
    if (!g_entries) return VEK_ERR_OUT_OF_MEM;
    t_fourcc code = 0;
    fileformat_typefromstring(&type, &code);
    t_symbol *text = label ? label : gensym("");
    t_fileformat *e = fileformat_entry(suffix->s_name, code);
    if (e) {
        e->label = text;
    } else {
        e = static_cast<t_fileformat *>(sysmem_newptrclear(sizeof(t_fileformat)));
        if (!e) return VEK_ERR_OUT_OF_MEM;
        *e = t_fileformat{suffix, code, keepsuffix, text, 0};
        // The entry joins g_entries before mark_ambiguity counts the entries that share its
        // suffix.
        linklist_append(g_entries, e);
        append_to_type(e);
        mark_ambiguity(suffix);
        locatefile_searchchanged();
    }
    // Also runs for a pair that already existed, so a kind can be supplied later. The suffix is
    // lowered because filekind_getname builds its lookup key from a lowercase suffix.
    if (kind && kind->s_name[0]) {
        record_in_database(e);
        filekind_addmapping(kind, gensym(lowered(suffix->s_name).c_str()), code);
    }
    return VEK_ERR_NONE;
}

// There is one sniffer per type: a second one for the same type, built-in types included, is
// refused. data is stored as a bare pointer and must stay valid as long as the sniffer does.
t_errcode fileformat_installsniffer(t_fourcc type, t_sniffer_fn test, t_atom_long size,
                                    short *data) {
    VEK_ASSERT_MAIN_THREAD();
    if (!test) return VEK_ERR_GENERIC;
    fileformat_init();
    if (!g_sniffers) return VEK_ERR_OUT_OF_MEM;
    bool exists = false;
    each_item(g_sniffers, [&](void *item) {
        exists = static_cast<t_sniffer *>(item)->type == type;
        return exists;
    });
    if (exists) return VEK_ERR_GENERIC;
    auto *sn = static_cast<t_sniffer *>(sysmem_newptrclear(sizeof(t_sniffer)));
    if (!sn) return VEK_ERR_OUT_OF_MEM;
    *sn = t_sniffer{type, size, test, data};
    linklist_append(g_sniffers, sn);
    locatefile_searchchanged();
    return VEK_ERR_NONE;
}

// Builds a wildcard pattern from atoms: 1 * xy becomes the four entries 1, kAnyByte, 'x' and 'y'.
// Nothing is installed unless every atom is valid and the total is 1 to 256 entries.
t_errcode fileformat_definesniffer(t_symbol *type, t_atom_long ac, t_atom *av) {
    VEK_ASSERT_MAIN_THREAD();
    std::vector<short> bytes;
    for (t_atom_long i = 0; i < ac && av; i++) {
        if (!pattern_bytes(av + i, &bytes)) {
            error("definesniffer: bad byte %s", atom_string(av + i));
            return VEK_ERR_GENERIC;
        }
    }
    if (!type || bytes.empty() || static_cast<t_atom_long>(bytes.size()) > kSniffBytes) {
        error("definesniffer: a type and 1 to %d bytes are needed", (int)kSniffBytes);
        return VEK_ERR_GENERIC;
    }
    fileformat_init();
    if (!g_patterns) return VEK_ERR_OUT_OF_MEM;
    auto *pattern = static_cast<short *>(sysmem_newptr(bytes.size() * sizeof(short)));
    if (!pattern) return VEK_ERR_OUT_OF_MEM;
    std::copy(bytes.begin(), bytes.end(), pattern);
    t_fourcc code = 0;
    fileformat_typefromstring(&type, &code);
    t_errcode err = fileformat_installsniffer(code, fileformat_sniffpattern,
                                              static_cast<t_atom_long>(bytes.size()), pattern);
    // g_patterns takes ownership only after the sniffer was accepted. After a refusal, for example
    // for a type that already has a sniffer, nothing refers to the pattern and it is freed here.
    if (err != VEK_ERR_NONE)
        sysmem_freeptr(pattern);
    else
        linklist_append(g_patterns, pattern);
    return err;
}

// count never exceeds the size given at installation, so the pattern must have at least that many
// entries.
t_atom_long fileformat_sniffpattern(t_filehandle *, const unsigned char *bytes, t_atom_long,
                                    t_atom_long count, t_atom_long, void *data) {
    const short *pattern = static_cast<const short *>(data);
    if (!pattern) return 0;
    for (t_atom_long i = 0; i < count; i++)
        if (pattern[i] != kAnyByte && pattern[i] != bytes[i]) return 0;
    return 1;
}

// The buffer must hold the suffix and its NUL; strlen(name) + 1 characters are always enough. A
// name without a suffix gives an empty string.
void fileformat_suffix(const char *name, char *suffix) {
    if (!suffix) return;
    std::string s = suffix_of(name);
    memcpy(suffix, s.c_str(), s.size() + 1);
}

void fileformat_stripsuffix(char *name, t_atom_long *types, short numtypes) {
    fileformat_stripsuffix_ex(numtypes, name, types, 0);
}

void fileformat_stripsuffix_ex(short numtypes, char *name, t_atom_long *types, char force) {
    if (!name) return;
    std::string suffix = match_suffix(name, types, numtypes);
    if (suffix.empty()) return;
    t_fileformat *e = first_entry(suffix.c_str());
    // Entries with keepsuffix, such as ".help", leave the name whole unless force is set.
    if (e && e->keepsuffix && !force) return;
    size_t len = strlen(name);
    size_t cut = len - suffix.size();
    // Handles a suffix found in front of ".xml". For "a.vekpat.xml" the first cut is 12 - 7 = 5,
    // where "pat.xml" is not the suffix; moving back 4 gives 1, and "a" remains.
    if (text_casecompare(name + cut, suffix.c_str()) != 0) cut -= strlen(".xml");
    name[cut] = 0;
}

t_atom_long fileformat_matchsuffix(const char *name, char *suffix, t_atom_long *types,
                                   short numtypes) {
    std::string found = name ? match_suffix(name, types, numtypes) : std::string();
    if (suffix) memcpy(suffix, found.c_str(), found.size() + 1);
    return found.empty() ? 0 : 1;
}

// The result tells whether the name has a suffix, not whether it is known: an unregistered suffix
// returns 1 with type 0.
t_atom_long fileformat_typefromsuffix(const char *name, t_fourcc *type) {
    std::string suffix = suffix_of(name);
    if (suffix.empty()) return 0;
    t_fileformat *e = first_entry(suffix.c_str());
    if (type) *type = e ? e->type : 0;
    return 1;
}

// On entry count is the capacity of suffixes, on return the number stored. Suffixes beyond the
// capacity are dropped, and a null array gives 0.
void fileformat_getsuffixes(t_fourcc type, t_symbol **suffixes, short *count) {
    if (!count) return;
    short max = suffixes ? *count : 0;
    short n = 0;
    each_item(type_entries(type), [&](void *item) {
        if (n >= max) return true;
        suffixes[n++] = static_cast<t_fileformat *>(item)->suffix;
        return false;
    });
    *count = n;
}

// The first suffix registered for the type: ".pat" for "vekb" and ".txt" for "TEXT" with the
// built-in rows. An unknown type gives the empty symbol.
void fileformat_getdefaultsuffix(t_fourcc type, t_symbol **out) {
    if (!out) return;
    t_linklist *list = type_entries(type);
    auto *e = list && list->l_head ? static_cast<t_fileformat *>(list->l_head->n_item) : nullptr;
    *out = e ? e->suffix : gensym("");
}

// A name without a suffix counts as text. One TEXT entry is enough, so ".pat" qualifies although
// its first entry is "vekb".
t_atom_long fileformat_istextsuffix(const char *name) {
    std::string suffix = suffix_of(name);
    if (suffix.empty()) return 1;
    t_atom_long text = kText;
    return registered_for(suffix, &text, 1) ? 1 : 0;
}

// Short strings are padded with spaces and long ones cut after four characters; a null or empty
// string gives four spaces.
void fileformat_typefromstring(t_symbol **string, t_fourcc *out) {
    if (!out) return;
    const char *s = string && *string ? (*string)->s_name : "";
    char c[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; i < 4 && s[i]; i++)
        c[i] = s[i];
    *out = VEK_FOURCC(c[0], c[1], c[2], c[3]);
}

void fileformat_typetosym(t_fourcc type, t_symbol **out) {
    if (!out) return;
    // Removes the padding that fileformat_typefromstring adds, so "ab" comes back as "ab".
    std::string text = type_key(type)->s_name;
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    *out = gensym(text.c_str());
}

t_errcode fileformat_getfiletype(const char *name, t_pathid path, t_fourcc *type) {
    if (!type) return VEK_ERR_GENERIC;
    *type = 0;
    if (!name) return VEK_ERR_GENERIC;
    if (path > 0) {
        short vol = 0;
        char lowpriority = 0;
        // xpcoll_locatefile is given a writable copy, so the caller's const name can't be changed.
        std::string entry(name);
        return xpcoll_locatefile(entry.data(), path, &vol, type, nullptr, 0, &lowpriority);
    }
    // Sniffing is off here, so the suffix alone decides: a ".pat" file is reported as "vekb", and
    // a name without a suffix is an error.
    return fileformat_typeofname(path, name, type, nullptr, 0, 0) ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

t_atom_long fileformat_sniff(const char *name, t_pathid path, t_fourcc *type, t_atom_long *types,
                             short numtypes) {
    if (!name) return 0;
    SniffBytes src(name, path);
    return sniff_source(src, type, types, numtypes);
}

t_atom_long fileformat_sniffdata(const void *data, t_atom_long length, t_fourcc *type,
                                 t_atom_long *types, short numtypes) {
    SniffBytes src(data, length);
    return sniff_source(src, type, types, numtypes);
}

// The caller's types restrict only the sniffing of names with no suffix or an unregistered one.
// For a registered suffix they are ignored, and the result may be a type outside that list.
t_atom_long fileformat_typeofname(t_pathid path, const char *name, t_fourcc *type,
                                  t_atom_long *types, short numtypes, short sniff) {
    std::string suffix = suffix_of(name);
    if (suffix.empty()) return sniff ? fileformat_sniff(name, path, type, types, numtypes) : 0;
    t_fileformat *e = first_entry(suffix.c_str());
    if (!e) {
        if (sniff) return fileformat_sniff(name, path, type, types, numtypes);
        if (type) *type = 0;
        return 1;
    }
    t_fourcc found = e->type;
    if (e->ambiguous && sniff) {
        // The candidates are the types registered for this suffix. For "x.pat" they are "vekb" and
        // then "TEXT"; if neither sniffer matches or the file can't be opened, found keeps the
        // first entry's type.
        std::vector<t_atom_long> candidates;
        each_item(g_entries, [&](void *item) {
            auto *other = static_cast<t_fileformat *>(item);
            if (text_casecompare(other->suffix->s_name, suffix.c_str()) == 0)
                candidates.push_back(other->type);
            return false;
        });
        // The sniffer interface counts types in a short, so a longer list is reported and the
        // first entry's type stands.
        if (std::optional<short> count = narrow_checked<short>(candidates.size()))
            fileformat_sniff(name, path, &found, candidates.data(), *count);
        else
            error("fileformat: too many formats for the suffix %s", suffix.c_str());
    }
    if (type) *type = found;
    return 1;
}

void fileformat_postentry(t_fileformat *entry) {
    if (!entry) return;
    post("%s -> %s, nosub %ld, ambiguous %d", entry->suffix->s_name, type_key(entry->type)->s_name,
         (long)entry->keepsuffix, (int)entry->ambiguous);
}

// Groups are added in the fixed order plug-ins (2), documents (1), collectives (4); flags of 7
// give 1 + 6 + 1 = 8 types. With types null only the count is produced, otherwise the array must
// have room for all.
void typelist_make(t_atom_long *types, t_atom_long flags, short *count) {
    constexpr const char *kPlugins[] = {"iLaF"};
    constexpr const char *kDocuments[] = {"JSON", "vekb", "TEXT", "ZifX", "mPrj", "mZip"};
    constexpr const char *kCollectives[] = {"vk@c"};
    short n = 0;
    auto add = [&](const char *t) {
        if (types) types[n] = VEK_FOURCC(t[0], t[1], t[2], t[3]);
        n++;
    };
    if (flags & 2)
        for (const char *t : kPlugins)
            add(t);
    if (flags & 1)
        for (const char *t : kDocuments)
            add(t);
    if (flags & 4)
        for (const char *t : kCollectives)
            add(t);
    if (count) *count = n;
}

t_atom_long typelist_contains(short count, t_atom_long *types, t_fourcc type) {
    // An empty list means no restriction, whereas a positive count with a null array matches
    // nothing.
    if (count < 1) return 1;
    if (!types) return 0;
    return std::find(types, types + count, type) != types + count ? 1 : 0;
}
