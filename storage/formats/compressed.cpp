// compressed text: patcher text deflated with zlib and carried in the toolkit's 6-bit character
// form (headless, or between marker lines), and binary data kept in dictionaries as 6-bit text.
#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "storage/formats/compressed_internal.h"
#include "vek_atom.h"
#include "vek_dictionary.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"
#include "vek_textforms.h"

namespace {

// The 6-bit alphabet; a character's index is the value of its six bits.
constexpr char kAlphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
constexpr unsigned char kNotInAlphabet = 255;

constexpr char kPreOpen[] = "<pre><code>";
constexpr char kPreClose[] = "</code></pre>";
constexpr char kBeginMarker[] = "----------begin_vek5_patcher----------";
constexpr char kEndMarker[] = "-----------end_vek5_patcher-----------";
constexpr t_ptr_int kMarkerLength = 38;
static_assert(sizeof(kBeginMarker) - 1 == kMarkerLength && sizeof(kEndMarker) - 1 == kMarkerLength);
constexpr size_t kLineLength = 60;
constexpr char kLineEnd[] = "\r\n";

constexpr int kDeflateLevel = 9;
constexpr t_ptr_size kInflateMinRoom = 1024;
constexpr t_ptr_size kInflateGrowth = 32768;
constexpr t_ptr_size kHandleLimit = INT32_MAX; // a handle's length is a 32-bit value

constexpr std::array<unsigned char, 256> make_decoding_table() {
    std::array<unsigned char, 256> table{};
    for (auto &v : table)
        v = kNotInAlphabet;
    for (unsigned char i = 0; i < sizeof(kAlphabet) - 1; i++)
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}

constexpr std::array<unsigned char, 256> kDecodingTable = make_decoding_table();

// The characters a sized 6-bit text is made of: the alphabet, which holds its period and digits.
bool compression_iskept(char c) {
    return kDecodingTable[static_cast<unsigned char>(c)] != kNotInAlphabet;
}

// Characters needed for n bytes: every byte is 8 bits, every character 6.
t_ptr_size compression_charsforbytes(t_ptr_size n) {
    return (8 * n + 5) / 6;
}

// The sized 6-bit text ("<count>.<characters>") of the zlib stream of the bytes.
bool compression_deflate(const char *text, t_ptr_size len, std::string &sized) {
    juce::MemoryBlock stream;
    {
        juce::MemoryOutputStream sink(stream, false);
        juce::GZIPCompressorOutputStream zip(sink, kDeflateLevel);
        if (len && !zip.write(text, len)) return false;
        zip.flush();
    }
    sized = compression_sizedtext(stream.getData(), stream.getSize());
    return true;
}

// Replaces the handle's content with the text and a 0 byte.
t_errcode compression_sethandle(t_handle *handle, const std::string &text) {
    if (text.size() + 1 > kHandleLimit || sysmem_resizehandle(handle, text.size() + 1))
        return VEK_ERR_GENERIC;
    memcpy(handle->h_data, text.c_str(), text.size() + 1);
    return VEK_ERR_NONE;
}

std::string compression_markedform(const std::string &sized) {
    std::string out = std::string(kPreOpen) + kLineEnd + kBeginMarker + kLineEnd;
    for (size_t at = 0; at < sized.size(); at += kLineLength)
        out += sized.substr(at, kLineLength) + kLineEnd;
    return out + kEndMarker + kLineEnd + kPreClose + kLineEnd;
}

// The count of a sized text, read exactly as the toolkit reads it (a "+" sign, then the digits
// before the first non-digit), refused when it does not fit in 32 bits or asks for more bytes
// than the characters carry.
bool compression_sizedcount(const std::string &sized, size_t period, t_ptr_size &count) {
    count = 0;
    size_t i = period > 0 && sized[0] == '+' ? 1 : 0;
    for (; i < period && sized[i] >= '0' && sized[i] <= '9'; i++) {
        count = count * 10 + static_cast<t_ptr_size>(sized[i] - '0');
        if (count > kHandleLimit) return false;
    }
    t_ptr_size chars = sized.size() - period - 1;
    return count <= chars * 6 / 8;
}

// Decodes a sized text made only of kept characters; false for a malformed one.
bool compression_decodesized(std::string sized, juce::MemoryBlock &block) {
    size_t period = sized.find('.');
    t_ptr_size count = 0;
    if (period == std::string::npos || !compression_sizedcount(sized, period, count)) {
        error("compression: bad byte count in compressed text");
        return false;
    }
    sized.resize(period + 1 + compression_charsforbytes(count)); // what the count can use
    return block.fromBase64Encoding(sized) && block.getSize() == count;
}

// Makes room for at least kInflateMinRoom bytes past used.
bool compression_growhandle(t_handle *handle, t_ptr_size used) {
    t_ptr_size length = sysmem_handlesize(handle);
    if (length - used >= kInflateMinRoom) return true;
    if (length + kInflateGrowth > kHandleLimit) return false;
    return sysmem_resizehandle(handle, length + kInflateGrowth) == 0;
}

// Inflates the zlib stream into the handle, which ends with a 0 byte afterwards.
t_errcode compression_inflate(const juce::MemoryBlock &block, t_handle *handle) {
    juce::MemoryInputStream source(block, false);
    juce::GZIPDecompressorInputStream unzip(source);
    t_ptr_size used = 0;
    for (;;) {
        if (!compression_growhandle(handle, used)) return VEK_ERR_GENERIC;
        t_ptr_size room = sysmem_handlesize(handle) - used;
        int got = unzip.read(handle->h_data + used, static_cast<int>(room));
        if (got <= 0) break;
        used += static_cast<t_ptr_size>(got);
    }
    if (sysmem_resizehandle(handle, used)) return VEK_ERR_GENERIC;
    if (used == 0 || handle->h_data[used - 1] != 0) {
        const char zero = 0;
        return sysmem_ptrandhand(&zero, handle, 1);
    }
    return VEK_ERR_NONE;
}

t_errcode compression_decodeinto(const std::string &sized, t_handle *handle) {
    juce::MemoryBlock block;
    if (!compression_decodesized(sized, block)) return VEK_ERR_GENERIC;
    return compression_inflate(block, handle);
}

bool compression_ismarker(const char *text, t_ptr_int len, t_ptr_int at, const char *marker) {
    return at + kMarkerLength <= len && text[at] == '-' &&
           !memcmp(text + at, marker, kMarkerLength);
}

// Position of the begin marker, which must start below len - 38; -1 when there is none.
t_ptr_int compression_findbegin(const char *text, t_ptr_int len) {
    for (t_ptr_int at = 0; at < len - kMarkerLength; at++)
        if (compression_ismarker(text, len, at, kBeginMarker)) return at;
    return -1;
}

bool compression_badargs(const char *text, t_ptr_int len, t_handle *handle) {
    return !text || len < 0 || !handle;
}

t_errcode compression_compress(const char *text, t_ptr_int len, t_handle *handle, bool marked) {
    if (compression_badargs(text, len, handle)) return VEK_ERR_GENERIC;
    std::string sized;
    if (!compression_deflate(text, static_cast<t_ptr_size>(len), sized)) return VEK_ERR_GENERIC;
    return compression_sethandle(handle, marked ? compression_markedform(sized) : sized);
}

} // namespace

std::string compression_sizedtext(const void *data, t_ptr_size size) {
    return juce::MemoryBlock(data, size).toBase64Encoding().toStdString();
}

t_errcode compression_compressjson_headless(const char *text, t_ptr_int len, t_handle *handle) {
    return compression_compress(text, len, handle, false);
}

t_errcode compression_compressjson_marked(const char *text, t_ptr_int len, t_handle *handle) {
    return compression_compress(text, len, handle, true);
}

t_errcode compression_decompressjson_headless(const char *text, t_ptr_int len, t_handle *handle) {
    if (compression_badargs(text, len, handle)) return VEK_ERR_GENERIC;
    std::string sized;
    for (t_ptr_int i = 0; i < len && text[i]; i++)
        if (compression_iskept(text[i])) sized += text[i];
    return compression_decodeinto(sized, handle);
}

t_errcode compression_decompressjson_marked(const char *text, t_ptr_int len, t_handle *handle) {
    if (compression_badargs(text, len, handle)) return VEK_ERR_GENERIC;
    t_ptr_int begin = compression_findbegin(text, len);
    if (begin < 0) return VEK_ERR_GENERIC;
    std::string sized;
    for (t_ptr_int i = begin + kMarkerLength; i < len - kMarkerLength && text[i]; i++) {
        if (compression_ismarker(text, len, i, kEndMarker)) break;
        if (compression_iskept(text[i])) sized += text[i];
    }
    return compression_decodeinto(sized, handle);
}

t_atom_long compression_hasmarker(const char *text, t_ptr_int len) {
    return text && len > 0 && compression_findbegin(text, len) >= 0;
}

namespace {

// The unsized 6-bit text of the bytes: the sized text without its count and period.
std::string binarydata_encode(const char *data, t_ptr_size size) {
    std::string sized = compression_sizedtext(data, size);
    return sized.substr(sized.find('.') + 1);
}

t_atomarray *binarydata_newentry(t_ptr_int size, t_symbol *type, const std::string &text) {
    t_string *str = string_new(text.c_str());
    if (!str) return nullptr;
    t_atom atoms[3] = {};
    atom_setlong(&atoms[0], static_cast<t_atom_long>(size));
    atom_setsym(&atoms[1], type);
    atom_setobj(&atoms[2], str);
    t_atomarray *entry = atomarray_new(3, atoms);
    if (!entry) {
        object_free(str);
        return nullptr;
    }
    atomarray_flags(entry, ATOMARRAY_FLAG_FREECHILDREN);
    return entry;
}

// Writes the six bits of value at stream bit `bit`, dropping bits past the block's end.
void binarydata_putbits(unsigned char *block, t_ptr_size size, t_ptr_size bit, unsigned value) {
    for (unsigned b = 0; b < 6; b++, bit++)
        if (bit / 8 < size && (value >> b & 1))
            block[bit / 8] |= static_cast<unsigned char>(1u << bit % 8);
}

// The block the text encodes (count bytes), or null for a text too short for count, a character
// outside the alphabet or no memory.
char *binarydata_decode(const char *text, t_ptr_size count) {
    // The text must carry the claimed bytes before any memory is given for them: a short text
    // would otherwise make a block of any size from a few characters.
    if (count > strlen(text) * 6 / 8) return nullptr;
    auto *block = static_cast<unsigned char *>(sysmem_newptrclear(count));
    if (!block) return nullptr;
    for (t_ptr_size i = 0; text[i]; i++) {
        unsigned char value = kDecodingTable[static_cast<unsigned char>(text[i])];
        if (value == kNotInAlphabet) {
            sysmem_freeptr(block);
            return nullptr;
        }
        if (i * 6 < count * 8) binarydata_putbits(block, count, i * 6, value);
    }
    return reinterpret_cast<char *>(block);
}

// The atoms of a binary-data entry: a positive count, a type symbol and an object.
bool binarydata_isentry(t_atom_long ac, const t_atom *av) {
    return ac == 3 && av && av[0].a_type == ATOM_LONG && av[0].a_value.w_long > 0 &&
           av[1].a_type == ATOM_SYM && av[2].a_type == ATOM_OBJ && av[2].a_value.w_obj;
}

} // namespace

t_errcode binarydata_appendtodictionary(const char *data, t_ptr_int size, t_symbol *key,
                                        t_symbol *type, t_dictionary *d) {
    if (!data || size < 0 || size > INT32_MAX || !key || !type || !d) return VEK_ERR_GENERIC;
    t_atomarray *entry =
        binarydata_newentry(size, type, binarydata_encode(data, static_cast<t_ptr_size>(size)));
    if (!entry) return VEK_ERR_GENERIC;
    if (dictionary_appendatomarray(d, key, entry)) {
        object_free(entry);
        return VEK_ERR_GENERIC;
    }
    return VEK_ERR_NONE;
}

t_errcode atomarray_decodebinarydata(t_atomarray *a, char **data, t_ptr_int *size,
                                     t_symbol **type) {
    if (!a || !data || !size || !type) return VEK_ERR_GENERIC;
    *data = nullptr;
    *size = 0;
    *type = nullptr;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    object_method(a, gensym("getatoms"), &ac, &av);
    if (!binarydata_isentry(ac, av)) return VEK_ERR_GENERIC;
    auto *text = static_cast<const char *>(object_method(av[2].a_value.w_obj, gensym("getptr")));
    auto count = static_cast<t_ptr_size>(av[0].a_value.w_long);
    char *block = text ? binarydata_decode(text, count) : nullptr;
    if (!block) return VEK_ERR_GENERIC;
    *data = block;
    *size = static_cast<t_ptr_int>(count);
    *type = av[1].a_value.w_sym;
    return VEK_ERR_NONE;
}
