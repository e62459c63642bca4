// signed text: a dictionary's JSON text with its MD5 digest transformed by an RSA key, carried
// as marked compressed text; the reader holding the other key of the pair verifies it.
#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

#include <cstring>
#include <memory>
#include <string>

#include "storage/formats/jsonreader_internal.h"
#include "storage/formats/jsonwriter_internal.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_textforms.h"

namespace {

constexpr size_t kDigestLength = 32; // hexadecimal digits of an MD5 digest
constexpr size_t kCountSize = 4;     // the signature's length ahead of it, little-endian

// Owns a block of the runtime's allocator.
struct BlockDeleter {
    void operator()(char *p) const { sysmem_freeptr(p); }
};
using Block = std::unique_ptr<char, BlockDeleter>;

struct HandleDeleter {
    void operator()(t_handle *h) const { sysmem_freehandle(h); }
};
using Handle = std::unique_ptr<t_handle, HandleDeleter>;

struct ObjectDeleter {
    void operator()(void *x) const { object_free(x); }
};

bool signedtext_ishex(const juce::String &s) {
    return s.isNotEmpty() && s.containsOnly("0123456789abcdefABCDEF");
}

// The key's exponent and modulus; false unless it is two hexadecimal numbers and a comma, with a
// nonzero exponent and a modulus above 1 (the toolkit's key would never finish with 1).
bool signedtext_parsekey(const char *key, juce::BigInteger &exponent, juce::BigInteger &modulus) {
    // Only ASCII can form a key; the toolkit's string would misread bytes that are not UTF-8.
    for (const char *p = key; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80) return false;
    juce::String text = juce::String::fromUTF8(key).trim();
    juce::String first = text.upToFirstOccurrenceOf(",", false, false);
    juce::String second = text.fromFirstOccurrenceOf(",", false, false);
    if (!text.containsChar(',') || !signedtext_ishex(first) || !signedtext_ishex(second))
        return false;
    exponent.parseString(first, 16);
    modulus.parseString(second, 16);
    return !exponent.isZero() && modulus > 1;
}

t_errcode signedtext_fail(char **out, t_ptr_int *outsize) {
    *out = nullptr;
    *outsize = 0;
    return VEK_ERR_GENERIC;
}

// The dictionary's JSON text as written by a JSON writer.
bool signedtext_writejson(t_dictionary *d, std::string &json) {
    std::unique_ptr<t_jsonwriter, ObjectDeleter> writer(jsonwriter_new());
    t_handle *output = nullptr;
    if (!writer || jsonwriter_writedictionary(writer.get(), d) ||
        jsonwriter_getoutput(writer.get(), &output) || !output || !output->h_data)
        return false;
    json.assign(output->h_data, strnlen(output->h_data, sysmem_handlesize(output)));
    return true;
}

// The signature: the key applied to the digest's 32 characters.
bool signedtext_sign(const std::string &json, const char *key, std::string &signature) {
    char *digest = nullptr;
    if (signedtext_digest(json.data(), static_cast<t_ptr_int>(json.size()), &digest)) return false;
    Block owned(digest);
    char *result = nullptr;
    t_ptr_int size = 0;
    if (signedtext_applykey(key, digest, kDigestLength, &result, &size)) return false;
    Block ownedresult(result);
    signature.assign(result, static_cast<size_t>(size));
    return true;
}

std::string signedtext_block(const std::string &signature, const std::string &json) {
    std::string block(kCountSize, '\0');
    auto n = static_cast<uint32_t>(signature.size());
    for (size_t i = 0; i < kCountSize; i++)
        block[i] = static_cast<char>(n >> (8 * i) & 0xFF);
    return block + signature + json;
}

uint32_t signedtext_readcount(const char *data) {
    uint32_t n = 0;
    for (size_t i = 0; i < kCountSize; i++)
        n |= static_cast<uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    return n;
}

// True when the key applied to the signature gives the JSON text's whole digest.
bool signedtext_verify(const char *key, const char *signature, size_t n, const char *json) {
    char *result = nullptr;
    t_ptr_int m = 0;
    if (signedtext_applykey(key, signature, static_cast<t_ptr_int>(n), &result, &m)) return false;
    Block ownedresult(result);
    char *digest = nullptr;
    if (signedtext_digest(json, static_cast<t_ptr_int>(strlen(json)), &digest)) return false;
    Block owned(digest);
    return static_cast<size_t>(m) == kDigestLength && !memcmp(digest, result, kDigestLength);
}

// The dictionary the JSON text holds, or null.
t_dictionary *signedtext_readjson(const char *json) {
    std::unique_ptr<t_jsonreader, ObjectDeleter> reader(jsonreader_new());
    if (!reader) return nullptr;
    t_atom result = {};
    if (jsonreader_parse_len(reader.get(), json, static_cast<t_ptr_int>(strlen(json)), &result) ||
        result.a_type != ATOM_OBJ || !result.a_value.w_obj)
        return nullptr;
    t_object *value = result.a_value.w_obj;
    if (object_classname(value) == gensym("dictionary"))
        return reinterpret_cast<t_dictionary *>(value);
    object_free(value);
    return nullptr;
}

} // namespace

t_errcode signedtext_digest(const char *text, t_ptr_int len, char **out) {
    if (!text || len < 0 || !out) return VEK_ERR_GENERIC;
    std::string hex = juce::MD5(text, static_cast<size_t>(len)).toHexString().toStdString();
    *out = static_cast<char *>(sysmem_newptr(hex.size() + 1));
    if (!*out) return VEK_ERR_GENERIC;
    memcpy(*out, hex.c_str(), hex.size() + 1);
    return VEK_ERR_NONE;
}

t_errcode signedtext_applykey(const char *key, const char *data, t_ptr_int size, char **out,
                              t_ptr_int *outsize) {
    if (!out || !outsize) return VEK_ERR_GENERIC;
    juce::BigInteger exponent, modulus, value;
    if (!key || !signedtext_parsekey(key, exponent, modulus)) {
        error("signedtext_applykey: bad key");
        return signedtext_fail(out, outsize);
    }
    if (!data || size <= 0) return signedtext_fail(out, outsize);
    value.loadFromMemoryBlock(juce::MemoryBlock(data, static_cast<size_t>(size)));
    if (value.isZero() || !juce::RSAKey(juce::String::fromUTF8(key).trim()).applyToValue(value))
        return signedtext_fail(out, outsize);
    juce::MemoryBlock bytes = value.toMemoryBlock();
    *out = static_cast<char *>(sysmem_newptrclear(bytes.getSize() + 1));
    if (!*out) return signedtext_fail(out, outsize);
    if (bytes.getSize()) memcpy(*out, bytes.getData(), bytes.getSize()); // a zero result has none
    *outsize = static_cast<t_ptr_int>(bytes.getSize());
    return VEK_ERR_NONE;
}

t_errcode signedtext_fromdictionary(t_dictionary *d, t_handle *handle, const char *key) {
    if (!d || !handle || !key) return VEK_ERR_GENERIC;
    std::string json, signature;
    if (!signedtext_writejson(d, json) || !signedtext_sign(json, key, signature))
        return VEK_ERR_GENERIC;
    std::string block = signedtext_block(signature, json);
    return compression_compressjson_marked(block.data(), static_cast<t_ptr_int>(block.size()),
                                           handle);
}

t_errcode signedtext_todictionary(const char *key, const char *text, t_ptr_int len,
                                  t_dictionary **out) {
    if (!key || !text || !out) return VEK_ERR_GENERIC;
    Handle decoded(sysmem_newhandle(0));
    if (!decoded || compression_decompressjson_marked(text, len, decoded.get()))
        return VEK_ERR_GENERIC;
    const char *data = decoded->h_data;
    t_ptr_size size = sysmem_handlesize(decoded.get()) - 1; // the decoder's 0 byte excluded
    if (size < kCountSize) return VEK_ERR_GENERIC;
    uint32_t n = signedtext_readcount(data);
    if (n > size - kCountSize) return VEK_ERR_GENERIC;
    const char *json = data + kCountSize + n;
    if (!signedtext_verify(key, data + kCountSize, n, json)) return VEK_ERR_GENERIC;
    t_dictionary *d = signedtext_readjson(json);
    if (!d) return VEK_ERR_GENERIC;
    *out = d;
    return VEK_ERR_NONE;
}
