// character sets: converters between named encodings, UTF-8 to and from UTF-16, UTF-8 checks
// and measures, and the guess of a text's encoding.
#include "runtime/text/charset_internal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

#include "runtime/core/nativecall_internal.h"
#include "runtime/platform/charset_codec_internal.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

struct Encoding {
    const char *name;
    t_atom_long codepage;
    const char *engine; // the conversion engine's name for the code page
};

// Names are matched exactly and code pages by the first entry that has them; 1201 appears twice,
// with the same engine name. No entry may use code page 0, which charset_codepage returns for an
// unknown name.
constexpr Encoding kEncodings[] = {
    {"utf-8", 65001, "UTF-8"},           {"utf-16", 1201, "UTF-16BE"},
    {"utf-16be", 1201, "UTF-16BE"},      {"utf-16le", 1200, "UTF-16LE"},
    {"iso-8859-1", 28591, "ISO-8859-1"}, {"us-ascii", 20127, "US-ASCII"},
    {"ms-ansi", 1252, "CP1252"},         {"macroman", 2, "MACINTOSH"},
    {"shift_jis", 932, "SHIFT_JIS"},
};

constexpr t_atom_long kCodepageUtf8 = 65001;

// Below a tenth of the text, or ten bytes for texts of 41 to 109 bytes, the byte-pair scan of
// the encoding guess stops.
constexpr t_ptr_size kGuessTailDivisor = 10;
constexpr t_ptr_size kGuessTailMinimum = 10;
constexpr t_ptr_size kGuessTailFromLength = 40;

// Stays null until charset_init has registered the class; converter_new allocates from it.
t_class *converter_class;

const char *engine_name(t_atom_long codepage) {
    for (const Encoding &e : kEncodings)
        if (e.codepage == codepage) return e.engine;
    return nullptr;
}

// UTF-8 lead bytes: C2-DF start two bytes, E0-EF three, F0-F4 four; any other byte is one.
int sequence_length(unsigned char c) {
    // C0, C1, F5 to FF and stray continuation bytes all give 1. check_utf8 rejects them for that
    // reason, while the stepping functions count each as one character.
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 1;
}

// True for 80 to BF, the bytes whose top two bits are 10.
bool is_continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The bytes from i on that a bounded text holds in whole words of nonzero ASCII characters:
// a patcher file is mostly such words, stepped over eight bytes at a time.
t_ptr_size ascii_words(const unsigned char *p, t_ptr_size i, t_ptr_size length) {
    // Subtracting 1 from a zero byte borrows and sets its high bit, and ~word keeps that bit only
    // where the original had none: 00 gives FF, but 41 gives 40 & BE, which is 0. A borrow may
    // also mark the byte next to a zero, which does no harm as the word is refused anyway.
    constexpr uint64_t kLow = 0x0101010101010101ULL;
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    t_ptr_size start = i;
    // Needs i no greater than length, as the subtraction is unsigned. Up to seven bytes at the end
    // are left for the caller to check singly.
    for (uint64_t word = 0; length - i >= sizeof word; i += sizeof word) {
        std::memcpy(&word, p + i, sizeof word);
        if ((word | ((word - kLow) & ~word)) & kHigh) break; // a high bit or a zero byte
    }
    return i - start;
}

// Without bounds the text ends at its terminating zero; with bounds a zero byte may only be
// the last byte.
bool check_utf8(const unsigned char *p, t_ptr_size length, bool bounded, bool *ascii) {
    // Only ever clears *ascii, so the caller must set it to true beforehand. When unbounded,
    // length is not looked at.
    for (t_ptr_size i = 0; !bounded || i < length;) {
        if (bounded) i += ascii_words(p, i, length);
        if (bounded && i == length) break;
        // A zero ends an unbounded text. In a bounded one "ab" and a zero pass with length 3, but
        // a zero followed by anything fails.
        if (!p[i]) return !bounded || i == length - 1;
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        *ascii = false;
        int n = sequence_length(p[i]);
        // A byte of 80 or more that starts no longer sequence cannot stand alone in UTF-8.
        if (n == 1) return false;
        // In an unbounded text the terminating zero is no continuation byte, so a cut sequence
        // fails there before anything beyond the zero is read.
        for (int k = 1; k < n; ++k)
            if ((bounded && i + k >= length) || !is_continuation(p[i + k])) return false;
        i += n;
    }
    return true;
}

// Steps over one character without passing a terminating zero; the bytes stepped over.
t_atom_long step_forward(const unsigned char *p) {
    // Goes by the lead byte and tests the bytes after it only for zero: E2 80 followed by the
    // terminator gives 2, not 3. Callers check that the first byte is not zero.
    int n = sequence_length(*p);
    t_atom_long k = 1;
    while (k < n && p[k])
        ++k;
    return k;
}

// First half of every conversion: the source bytes become 16-bit units, stored low byte first in a
// string. Each failure is posted here, so callers just pass the code on.
t_errcode to_wide(const char *engine, const char *in, t_ptr_size len, std::string *wide) {
    switch (platform_charset::decode(engine, in, len, wide)) {
    case platform_charset::Status::Ok: return VEK_ERR_NONE;
    case platform_charset::Status::Unavailable:
        error("charset: error getting wide character buffer size");
        return VEK_ERR_GENERIC;
    case platform_charset::Status::NoMemory:
        error("charset: memory error allocating wide character buffer");
        return VEK_ERR_OUT_OF_MEM;
    case platform_charset::Status::Failed: break;
    }
    error("charset: error converting string to wide character buffer");
    return VEK_ERR_GENERIC;
}

// Second half, from the 16-bit units to the destination's bytes, with the same mapping of statuses
// to codes as to_wide.
t_errcode from_wide(const char *engine, const std::string &wide, std::string *bytes) {
    switch (platform_charset::encode(engine, wide.data(), wide.size(), bytes)) {
    case platform_charset::Status::Ok: return VEK_ERR_NONE;
    case platform_charset::Status::Unavailable:
        error("charset: error getting multibyte character buffer size");
        return VEK_ERR_GENERIC;
    case platform_charset::Status::NoMemory:
        error("charset: memory error allocating multibyte character buffer");
        return VEK_ERR_OUT_OF_MEM;
    case platform_charset::Status::Failed: break;
    }
    error("charset: error converting wide string to multibyte character buffer");
    return VEK_ERR_GENERIC;
}

// An empty result still gets a block, so that a successful conversion always hands one out.
char *new_block(const std::string &bytes) {
    char *block = static_cast<char *>(sysmem_newptr(std::max<t_ptr_size>(bytes.size(), 1)));
    if (block) std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

// Runs any pair of encodings through the common 16-bit form. On success the caller owns the block
// in *out, which holds exactly *outlength bytes with no zero added; after a failed conversion *out
// is null and *outlength 0.
t_ptr_int converter_convert(t_charset_converter *x, const char *in, t_ptr_size inlength, char **out,
                            t_ptr_size *outlength) {
    if (!x || !in || !out || !outlength) return -1;
    *out = nullptr;
    *outlength = 0;
    const char *from = engine_name(x->source);
    const char *to = engine_name(x->destination);
    // Guards the engine calls against a code page that is not in the table.
    if (!from || !to) return -1;
    std::string wide;
    std::string bytes;
    if (t_errcode e = to_wide(from, in, inlength, &wide)) return e;
    if (t_errcode e = from_wide(to, wide, &bytes)) return e;
    char *block = new_block(bytes);
    if (!block) {
        error("charset: memory error allocating multibyte character buffer");
        return -4;
    }
    *out = block;
    *outlength = bytes.size();
    return 0;
}

// Reached through object_new with the two encoding names. It keeps only their code pages;
// converter_convert looks up the engine names on each call.
void *converter_new(t_symbol *source, t_symbol *destination) {
    t_atom_long from = charset_codepage(source);
    t_atom_long to = charset_codepage(destination);
    if (!from || !to) {
        error("charset: could not create new converter (bad or no character set supplied)");
        return nullptr;
    }
    auto *x = static_cast<t_charset_converter *>(object_alloc(converter_class));
    if (!x) return nullptr;
    x->source = from;
    x->destination = to;
    return x;
}

t_charset_converter *converter_make(t_symbol *source, t_symbol *destination) {
    // The class has to be registered before object_new can find it by name, so making a converter
    // needs no earlier setup by the caller.
    charset_init();
    return static_cast<t_charset_converter *>(
        object_new(gensym("nobox"), gensym("charset_converter"), source, destination));
}

// One converter is made on first use and kept, so callers must not free it. If making it fails,
// null is kept as well and later calls do not try again. Sharing it works because converting only
// reads its two code pages.
t_charset_converter *macroman_converter() {
    static std::once_flag once;
    static t_charset_converter *kept;
    std::call_once(once, [] { kept = converter_make(gensym("macroman"), gensym("utf-8")); });
    return kept;
}

t_errcode call_convert(t_charset_converter *x, const char *in, t_ptr_size inlength, char **out,
                       t_ptr_size *outlength) {
    // Sends the "convert" message, which lands in converter_convert; the integer result comes back
    // in a pointer and is narrowed to an error code.
    void *r = object_method(x, gensym("convert"), in, inlength, out, outlength);
    return static_cast<t_errcode>(reinterpret_cast<t_ptr_int>(r));
}

// The zero byte that charset_convert promises after the text.
t_errcode terminate_output(char **out, t_ptr_size *outlength) {
    // The zero is part of the reported length: "abc" grows from 3 to 4 bytes, while output that
    // already ends in a zero byte keeps its size.
    if (*outlength > 0 && (*out)[*outlength - 1] == '\0') return VEK_ERR_NONE;
    char *grown = static_cast<char *>(sysmem_resizeptr(*out, *outlength + 1));
    if (!grown) {
        *out = nullptr;
        *outlength = 0;
        return VEK_ERR_OUT_OF_MEM;
    }
    grown[*outlength] = '\0';
    *out = grown;
    *outlength += 1;
    return VEK_ERR_NONE;
}

bool is_ascii(const char *s) {
    for (const auto *p = reinterpret_cast<const unsigned char *>(s); *p; ++p)
        if (*p >= 0x80) return false;
    return true;
}

// Looks for the zero half of a 16-bit unit: 41 00 means little-endian, 00 41 big-endian. Pairs
// without a zero decide nothing and the scan goes on; a pair of two zeros, or no decision by the
// end, gives "macroman".
t_symbol *guess_by_pairs(const unsigned char *p, t_ptr_size length) {
    t_ptr_size tail = length / kGuessTailDivisor;
    // For 60 bytes the tail is 6, raised to 10, so the last pair examined starts at 48. For 200
    // bytes it is 20 and the last pair starts at 178.
    if (length > kGuessTailFromLength && tail <= kGuessTailMinimum) tail = kGuessTailMinimum;
    for (t_ptr_size i = 0; i + 1 < length && length - i > tail; i += 2) {
        if (p[i] && !p[i + 1]) return gensym("utf-16le");
        if (!p[i] && p[i + 1]) return gensym("utf-16be");
        if (!p[i] && !p[i + 1]) return gensym("macroman");
    }
    return gensym("macroman");
}

} // namespace

// May be called repeatedly, from several threads too: the body runs once, and other callers wait
// until it is done.
void charset_init() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const Encoding &e : kEncodings)
            gensym(e.name);
        t_class *c = class_new("charset_converter", as_method(converter_new), nullptr,
                               sizeof(t_charset_converter), nullptr, ATOM_CCALL, 0);
        if (!c) return;
        class_addmethod(c, as_method(converter_convert), "convert", ATOM_CCALL, 0);
        class_register(gensym("nobox"), c);
        // Assigned only after registration; if class_new fails it stays null.
        converter_class = c;
    });
}

// Returns 0 for a null or unknown name. The comparison is case-sensitive, so "UTF-8" is not found
// although "utf-8" is.
t_atom_long charset_codepage(t_symbol *name) {
    if (!name || !name->s_name) return 0;
    for (const Encoding &e : kEncodings)
        if (std::strcmp(e.name, name->s_name) == 0) return e.codepage;
    return 0;
}

// Builds a converter for this one call. On success the caller owns *out, and *outlength includes
// the closing zero byte, unlike the length converter_convert reports.
t_errcode charset_convert(t_symbol *source, const char *in, t_ptr_size inlength,
                          t_symbol *destination, char **out, t_ptr_size *outlength) {
    if (!source || !in || !destination || !out || !outlength) return VEK_ERR_GENERIC;
    *out = nullptr;
    *outlength = 0;
    t_charset_converter *x = converter_make(source, destination);
    if (!x) return VEK_ERR_GENERIC;
    t_errcode e = call_convert(x, in, inlength, out, outlength);
    // The converter can go before the result is examined, as the output block does not belong to
    // it.
    object_free(x);
    return e ? e : terminate_output(out, outlength);
}

// Returns a new zero-terminated block that the caller frees. *outlength counts 16-bit units
// without the terminator, so a character above U+FFFF counts as two; on failure it is left
// untouched.
unsigned short *charset_utf8towchar(const char *s, t_atom_long *outlength) {
    if (!s) return nullptr;
    std::string wide;
    if (platform_charset::decode(engine_name(kCodepageUtf8), s, std::strlen(s), &wide) !=
        platform_charset::Status::Ok)
        return nullptr;
    t_ptr_size units = wide.size() / 2;
    auto *w = static_cast<unsigned short *>(sysmem_newptr((units + 1) * sizeof(unsigned short)));
    if (!w) return nullptr;
    const auto *b = reinterpret_cast<const unsigned char *>(wide.data());
    // Putting each unit together from its two bytes gives the same value on any host byte order:
    // E9 00 becomes 0x00E9.
    for (t_ptr_size i = 0; i < units; ++i)
        w[i] = static_cast<unsigned short>(b[2 * i] | b[2 * i + 1] << 8);
    w[units] = 0;
    if (outlength) *outlength = static_cast<t_atom_long>(units);
    return w;
}

char *charset_wchartoutf8(const unsigned short *s, t_atom_long length, t_atom_long *outlength) {
    if (!s) return nullptr;
    // A length of 0 or less means that the text ends at its first zero unit, so an empty piece of
    // a longer text cannot be asked for with 0.
    if (length <= 0)
        for (length = 0; s[length]; ++length) {
        }
    std::string wide;
    std::string bytes;
    wide.reserve(static_cast<t_ptr_size>(length) * 2);
    for (t_atom_long i = 0; i < length; ++i) {
        // Low byte first, the same order in which charset_utf8towchar reads decoded text.
        wide.push_back(static_cast<char>(s[i] & 0xFF));
        wide.push_back(static_cast<char>(s[i] >> 8));
    }
    if (platform_charset::encode(engine_name(kCodepageUtf8), wide.data(), wide.size(), &bytes) !=
        platform_charset::Status::Ok)
        return nullptr;
    auto *text = static_cast<char *>(sysmem_newptr(bytes.size() + 1));
    if (!text) return nullptr;
    std::memcpy(text, bytes.data(), bytes.size());
    text[bytes.size()] = '\0';
    // Reports the 16-bit units read, not the bytes produced: the single unit 0x00E9 gives 1
    // although its UTF-8 text has two bytes.
    if (outlength) *outlength = length;
    return text;
}

unsigned short *charset_utf8tounicode(const char *s, t_atom_long *outlength) {
    return charset_utf8towchar(s, outlength);
}

char *charset_unicodetoutf8(const unsigned short *s, t_atom_long length, t_atom_long *outlength) {
    return charset_wchartoutf8(s, length, outlength);
}

// A negative length means zero-terminated text. Read *isascii together with the result: "ab", a
// zero and "c" with length 4 is invalid, yet has no byte of 80 or more and so still reports 1.
// Null bytes leave *isascii unset.
t_atom_long charset_isvalidutf8(const char *bytes, t_atom_long length, t_atom_long *isascii) {
    if (!bytes) return 0;
    bool ascii = true;
    bool valid = check_utf8(reinterpret_cast<const unsigned char *>(bytes),
                            static_cast<t_ptr_size>(length), length >= 0, &ascii);
    if (isascii) *isascii = ascii ? 1 : 0;
    return valid ? 1 : 0;
}

// Neither count includes the terminating zero: 61 C3 A9 gives 2 characters and 3 bytes. Null text
// gives 0 for both.
t_atom_long charset_utf8_count(const char *s, t_atom_long *bytecount) {
    t_atom_long chars = 0;
    t_atom_long bytes = 0;
    if (s) {
        const auto *p = reinterpret_cast<const unsigned char *>(s);
        for (; p[bytes]; ++chars)
            bytes += step_forward(p + bytes);
    }
    if (bytecount) *bytecount = bytes;
    return chars;
}

char *charset_utf8_offset(char *s, t_atom_long charoffset, t_atom_long *byteoffset) {
    // With no start given, nothing stops a backward move, so the caller must know that enough
    // characters precede s.
    return charset_utf8_offset_within(nullptr, s, charoffset, byteoffset);
}

// Moves forward for a positive charoffset and back for a negative one, stopping early at the
// terminating zero or at start. *byteoffset is the signed distance actually moved.
char *charset_utf8_offset_within(const char *start, char *s, t_atom_long charoffset,
                                 t_atom_long *byteoffset) {
    if (!s) return nullptr;
    auto *p = reinterpret_cast<unsigned char *>(s);
    t_atom_long moved = 0;
    for (t_atom_long n = 0; n < charoffset && p[moved]; ++n)
        moved += step_forward(p + moved);
    // Backward, a character is the byte before the pointer, or the lead byte and continuation
    // bytes of one sequence that ends there: a stray continuation byte is a character of its
    // own, as going forward, and the look for a lead byte goes back three bytes at most.
    t_ptr_int room = start ? s - start : std::numeric_limits<t_ptr_int>::max();
    for (t_atom_long n = 0; n > charoffset && -static_cast<t_ptr_int>(moved) < room; --n) {
        // end is where the character being stepped over stops. moved first assumes a single byte,
        // which stands unless a matching lead byte turns up.
        t_atom_long end = moved--;
        t_atom_long lead = moved;
        // The last condition keeps the search from reading before start: with one byte of room,
        // lead stays at -1.
        while (is_continuation(p[lead]) && end - lead < 4 &&
               -static_cast<t_ptr_int>(lead - 1) <= room)
            --lead;
        // Only a sequence of exactly the right length is taken whole. Going back from after C3 A9,
        // lead is -2 and C3 calls for two bytes, so both are passed; after 61 A9 the length does
        // not match and only A9 is.
        if (lead < moved && sequence_length(p[lead]) == end - lead) moved = lead;
    }
    if (byteoffset) *byteoffset = moved;
    return s + moved;
}

t_errcode charset_macromantoutf8(const char *in, t_ptr_int inlength, char **out,
                                 t_ptr_size *outlength) {
    if (!in || !out || !outlength) return VEK_ERR_GENERIC;
    // A negative length takes in the terminating zero, so the result ends in one and counts it.
    // With an explicit length no zero is added, and the caller must go by *outlength.
    if (inlength < 0) inlength = static_cast<t_ptr_int>(std::strlen(in)) + 1;
    t_charset_converter *x = macroman_converter();
    if (!x) return VEK_ERR_GENERIC;
    return static_cast<t_errcode>(
        converter_convert(x, in, static_cast<t_ptr_size>(inlength), out, outlength));
}

// ASCII names are the same in both encodings and come back as they are, as does the original
// symbol when converting fails. Any other name is read as Mac OS Roman, so it must not be UTF-8
// already.
t_symbol *charset_symboltoutf8(t_symbol *s) {
    if (!s || !s->s_name || is_ascii(s->s_name)) return s;
    char *out = nullptr;
    t_ptr_size length = 0;
    if (charset_macromantoutf8(s->s_name, static_cast<t_ptr_int>(std::strlen(s->s_name)), &out,
                               &length) != 0)
        return s;
    // The converted block has no terminator, so the string is built with its length to supply the
    // zero that gensym needs.
    t_symbol *converted = gensym(std::string(out, length).c_str());
    sysmem_freeptr(out);
    return converted;
}

t_symbol *charset_guessencoding(const char *bytes, t_ptr_size length) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    bool ascii = true;
    // Tested first, so plain ASCII and empty text count as "utf-8". Byte order marks are not lost
    // by this, since FE and FF never occur in valid UTF-8, and 41 00 42 00 fails because of the
    // zero inside it.
    if (bytes && check_utf8(p, length, true, &ascii)) return gensym("utf-8");
    // Also makes sure that the two bytes read for the byte order mark exist.
    if (!bytes || length < 2) return gensym("macroman");
    if (p[0] == 0xFF && p[1] == 0xFE) return gensym("utf-16le");
    if (p[0] == 0xFE && p[1] == 0xFF) return gensym("utf-16be");
    return guess_by_pairs(p, length);
}
