// signedtext_test.cpp: MD5 digest text, RSA key application and signed dictionaries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "storage/formats/jsonwriter_internal.h"
#include "tests/storage/textforms_test_support.h"
#include "tests/support/console_capture.h"
#include "vek_atom.h"
#include "vek_dictionary.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_textforms.h"

namespace {

// A 512-bit key pair and a 64-bit one (values wider than its modulus go through in pieces).
const char kPublic[] = "10001,aaa51318cfed2dae38370d7bb259487906aa30c5ae881a0857d213251bcad9a29d1"
                       "9bbd457d65e034e13f834a556bbe2147dcbf6e4701cbc351816c5e7eaae4f";
// A key is its exponent and its modulus in hexadecimal with a comma between them. Both halves of a
// pair have the same modulus and differ in the exponent.
const char kPrivate[] =
    "4a609afb449d973c898a0d596dfa166991eb1a48ff72990e2be107b133f4ed78896f468d1d665679347819be94"
    "03b65c032bcd48a90bede3138b0b585ef06751,aaa51318cfed2dae38370d7bb259487906aa30c5ae881a0857d2"
    "13251bcad9a29d19bbd457d65e034e13f834a556bbe2147dcbf6e4701cbc351816c5e7eaae4f";
// The modulus has 16 hexadecimal digits, which is 8 bytes, so even a short sentence is wider than
// it.
const char kSmallPublic[] = "10001,5f5eea16a8911cbf";
const char kSmallPrivate[] = "e3bc729ddc4cc31,5f5eea16a8911cbf";

// Holds a handle for the length of a scope, so a failed assertion does not leave it behind. text()
// stops at the first zero byte and suits only plain text.
struct HandleOwner {
    t_handle *h = sysmem_newhandle(0);
    ~HandleOwner() { sysmem_freehandle(h); }
    std::string text() const { return std::string(h->h_data); }
};

std::string digest(const std::string &text) {
    // The digest text is allocated by the call and belongs to the caller, so it is copied and then
    // freed.
    char *out = nullptr;
    EXPECT_EQ(signedtext_digest(text.data(), text.size(), &out), 0);
    std::string s = out ? out : "";
    sysmem_freeptr(out);
    return s;
}

// The key applied to the bytes, or "<fail>".
std::string applyKey(const char *key, const std::string &data) {
    // Both outputs start with values no failure should leave, so the checks below prove that a
    // failed call sets them to null and 0.
    char *out = reinterpret_cast<char *>(1);
    t_ptr_int outsize = -1;
    if (signedtext_applykey(key, data.data(), data.size(), &out, &outsize)) {
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(outsize, 0);
        return "<fail>";
    }
    EXPECT_EQ(out[outsize], 0); // the block holds one zero byte more
    // Built with the length, because the result is binary and may hold zero bytes.
    std::string s(out, outsize);
    sysmem_freeptr(out);
    return s;
}

std::string json(t_dictionary *d) {
    t_jsonwriter *w = jsonwriter_new();
    jsonwriter_writedictionary(w, d);
    t_handle *h = nullptr;
    jsonwriter_getoutput(w, &h);
    // The text is copied before the writer is freed, as the handle was obtained from the writer.
    std::string s = h->h_data;
    object_free(w);
    return s;
}

// A dictionary with one value of each kind used here: integer, float, symbol, string with quotes
// to escape, nested dictionary and mixed list. The caller frees it.
t_dictionary *sample() {
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, gensym("version"), 6);
    dictionary_appendfloat(d, gensym("gain"), 0.5);
    dictionary_appendsym(d, gensym("owner"), gensym("studio"));
    dictionary_appendstring(d, gensym("note"), "signed \"text\" with a quote");
    t_dictionary *inner = dictionary_new();
    dictionary_appendlong(inner, gensym("x"), -3);
    // From here inner is part of d, and the tests free only d.
    dictionary_appenddictionary(d, gensym("inner"), inner);
    t_atom list[3];
    atom_setlong(&list[0], 1);
    atom_setfloat(&list[1], 2.5);
    atom_setsym(&list[2], gensym("three"));
    dictionary_appendatoms(d, gensym("list"), 3, list);
    return d;
}

std::string sign(t_dictionary *d, const char *key) {
    HandleOwner out;
    EXPECT_EQ(signedtext_fromdictionary(d, out.h, key), 0);
    return out.text();
}

// The signed block inside a signed text, and back.
std::string unpack(const std::string &text) {
    HandleOwner out;
    EXPECT_EQ(compression_decompressjson_marked(text.data(), text.size(), out.h), 0);
    // The size less one leaves out the terminating zero. The length is needed because the
    // signature in front of the JSON may itself contain zero bytes.
    return std::string(out.h->h_data, sysmem_handlesize(out.h) - 1);
}

std::string pack(const std::string &block) {
    HandleOwner out;
    EXPECT_EQ(compression_compressjson_marked(block.data(), block.size(), out.h), 0);
    return out.text();
}

// Lays out a block by hand: the signature's length in four bytes, lowest first, then the
// signature, then the JSON text. A length of 300, which is 0x12C, gives the bytes 2C 01 00 00.
std::string blockOf(const std::string &signature, const std::string &jsonText) {
    std::string n(4, '\0');
    for (int i = 0; i < 4; i++)
        n[i] = static_cast<char>(signature.size() >> (8 * i) & 0xFF);
    return n + signature + jsonText;
}

TEST(SignedTextDigest, Md5AsLowerCaseHex) {
    struct Case {
        std::string text, hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {std::string("\0\xff\0", 3), "b2b237a1bbd9c57b93b952c24e7936a8"},
    };
    // The last case has zero bytes at both ends and passes an explicit length of 3, so a digest
    // that stopped at a zero byte would fail.
    for (const Case &c : cases) {
        std::string d = digest(c.text);
        EXPECT_EQ(d, c.hex);
        EXPECT_EQ(d.size(), 32u);
        EXPECT_EQ(d.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    char *out = nullptr;
    EXPECT_EQ(signedtext_digest(nullptr, 0, &out), -1);
    EXPECT_EQ(signedtext_digest("abc", 3, nullptr), -1);
}

TEST(SignedTextDigest, MatchesPythonHashlib) {
    ASSERT_TRUE(textforms_haspython()) << kNoPythonHint;
    // 3000 bytes are 46 blocks of 64 and 56 bytes more. MD5's padding needs at least 9 bytes and
    // only 8 are left, so it runs into an additional block. The formula gives varied bytes, zeros
    // among them.
    std::string text(3000, '\0');
    for (size_t i = 0; i < text.size(); i++)
        text[i] = static_cast<char>(i * 7 + i / 13);
    // The bytes travel as hexadecimal so that none of them can upset the script's text.
    std::string script = "import hashlib, sys\nsys.stdout.write(hashlib.md5(bytes.fromhex('" +
                         textforms_hex(text) + "')).hexdigest())\n";
    EXPECT_EQ(digest(text), textforms_runpython(script));
}

TEST(SignedTextKey, OneKeyOfAPairUndoesTheOther) {
    const std::string inputs[] = {"d41d8cd98f00b204e9800998ecf8427e", "x", "\x01\x02\x03"};
    for (const std::string &in : inputs) {
        EXPECT_EQ(applyKey(kPublic, applyKey(kPrivate, in)), in);
        EXPECT_EQ(applyKey(kPrivate, applyKey(kPublic, in)), in);
    }
    // 36 bytes against a modulus of 8, so the value is cut into pieces, and the other key has to
    // find the same pieces again.
    std::string wide = "a value wider than the small modulus";
    EXPECT_EQ(applyKey(kSmallPublic, applyKey(kSmallPrivate, wide)), wide);
}

// A result of zero (80 to the 10th is a multiple of 160) has no bytes: the block holds only its
// terminating zero.
TEST(SignedTextKey, ZeroResultHasNoBytes) {
    char *out = nullptr;
    t_ptr_int outsize = -1;
    // The key reads as exponent 10 and modulus 160, and the byte 0x50 is 80. Already 80 * 80 =
    // 6400 is 40 * 160, so every higher power leaves 0 as well.
    ASSERT_EQ(signedtext_applykey("a,a0", "\x50", 1, &out, &outsize), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(outsize, 0);
    EXPECT_EQ(out[0], 0);
    sysmem_freeptr(out);
}

TEST(SignedTextKey, IsModularExponentiationOfTheLittleEndianValue) {
    ASSERT_TRUE(textforms_haspython()) << kNoPythonHint;
    std::string in = "900150983cd24fb0d6963f7d28e17f72";
    // The script reads the input with its first byte lowest, raises it to e modulo n and writes
    // the result in the same byte order. It uses as few bytes as the value needs: 9 bits give (9 +
    // 7) // 8 = 2 bytes.
    std::string script =
        std::string("import sys\n") + "e, n = [int(x, 16) for x in '" + kPrivate +
        "'.split(',')]\n" + "v = pow(int.from_bytes(bytes.fromhex('" + textforms_hex(in) +
        "'), 'little'), e, n)\n" +
        "sys.stdout.write(v.to_bytes((v.bit_length() + 7) // 8, 'little').hex())\n";
    EXPECT_EQ(textforms_hex(applyKey(kPrivate, in)), textforms_runpython(script));
}

TEST(SignedTextKey, MalformedKeysAndValuesFail) {
    struct Case {
        const char *key;
        std::string data;
        bool badKey;
    } cases[] = {
        {"10001", "abc", true},   // no comma
        {"0,aaa5", "abc", true},  // zero exponent
        {"10001,0", "abc", true}, // zero modulus
        {"3,1", "abc", true},     // a modulus of 1 would never finish
        {"-3,aaa5", "abc", true}, // not hexadecimal
        {"10001,zz", "abc", true},
        {",aaa5", "abc", true},
        {"", "abc", true},
        {kPublic, std::string(4, '\0'), false}, // zero value
        {"1,\xF0\x9F", "abc", true}, // not UTF-8: refused before the toolkit's string reads it
        {"\xFF\xFE,10001", "abc", true},
        {"10001,5f5e\xC3\xA9", "abc", true},
        {kPublic, "", false},
        {nullptr, "abc", true},
    };
    // Each case must fail, but only a faulty key posts the console line. With a good key, an empty
    // value or one made of zero bytes fails without it, which is what badKey tells apart.
    for (const Case &c : cases) {
        ConsoleCapture console;
        EXPECT_EQ(applyKey(c.key, c.data), "<fail>") << (c.key ? c.key : "null");
        EXPECT_EQ(console.posted("signedtext_applykey: bad key"), c.badKey);
    }
    char *out = nullptr;
    EXPECT_EQ(signedtext_applykey(kPublic, "abc", 3, &out, nullptr), -1);
}

TEST(SignedText, SignedWithOneKeyReadsWithTheOther) {
    t_dictionary *d = sample();
    std::string text = sign(d, kPrivate);
    // rfind with position 0 can match only at the start, so this checks that the text begins with
    // the marker.
    EXPECT_EQ(text.rfind("<pre><code>\r\n----------begin_vek5_patcher----------\r\n", 0), 0u);
    t_dictionary *back = nullptr;
    ASSERT_EQ(signedtext_todictionary(kPublic, text.data(), text.size(), &back), 0);
    ASSERT_NE(back, nullptr);
    // Comparing the JSON texts covers all values at once, the nested dictionary and the list
    // included.
    EXPECT_EQ(json(back), json(d));
    t_atom_long version = 0;
    EXPECT_EQ(dictionary_getlong(back, gensym("version"), &version), 0);
    EXPECT_EQ(version, 6);
    object_free(back);
    object_free(d);
}

TEST(SignedText, BlockHoldsSignatureAndJson) {
    t_dictionary *d = sample();
    std::string block = unpack(sign(d, kPrivate));
    uint32_t n = 0;
    // Each byte goes through unsigned char first; a plain char of 0x80 or more could be negative
    // and would set the higher bits of n.
    for (int i = 0; i < 4; i++)
        n |= static_cast<uint32_t>(static_cast<unsigned char>(block[i])) << (8 * i);
    // Checked before the block is cut, so that n is known to lie within it.
    ASSERT_LE(4 + n, block.size());
    std::string jsonText = block.substr(4 + n);
    EXPECT_EQ(jsonText, json(d));
    // The signature is the digest of the JSON text with the private key applied, so the public key
    // brings back its 32 characters.
    EXPECT_EQ(applyKey(kPublic, block.substr(4, n)), digest(jsonText));
    object_free(d);
}

TEST(SignedText, OneChangedCharacterFails) {
    t_dictionary *d = sample();
    std::string block = unpack(sign(d, kPrivate));
    size_t at = block.find("\"studio\"");
    ASSERT_NE(at, std::string::npos);
    // The index is one past the opening quote, so the s of studio becomes S. The lengths stay the
    // same and the JSON stays valid, which leaves the digest as the only thing that no longer
    // fits.
    block[at + 1] = 'S';
    std::string tampered = pack(block);
    // An address that is only compared and never read. It shows that a failed call leaves the
    // caller's pointer as it was.
    auto *sentinel = reinterpret_cast<t_dictionary *>(0x1234);
    t_dictionary *out = sentinel;
    EXPECT_EQ(signedtext_todictionary(kPublic, tampered.data(), tampered.size(), &out), -1);
    EXPECT_EQ(out, sentinel);
    object_free(d);
}

TEST(SignedText, WrongKeysAndBrokenTextsFail) {
    t_dictionary *d = sample();
    std::string text = sign(d, kPrivate);
    std::string jsonText = json(d);
    std::string sig = applyKey(kPrivate, digest(jsonText));
    // Signed with the right key, but over the first 4 of the digest's 32 characters. It must fail,
    // so the comparison has to cover the full length and not just the characters present.
    std::string shortSig = applyKey(kPrivate, digest(jsonText).substr(0, 4));
    std::string cut = text;
    cut.replace(cut.find("begin"), 5, "start");
    struct Case {
        const char *key;
        std::string text;
    } cases[] = {
        {kPrivate, text},                                          // the signing key itself
        {kSmallPublic, text},                                      // another pair
        {kPublic, cut},                                            // no begin marker
        {kPublic, pack(blockOf(shortSig, jsonText))},              // a prefix of the digest
        {kPublic, pack(blockOf(sig, jsonText).substr(0, 3))},      // shorter than the count
        {kPublic, pack(std::string("\xff\xff\x00\x00", 4) + sig)}, // count past the end
        {kPublic, pack(blockOf(applyKey(kPrivate, digest("[1, 2]")), "[1, 2]"))}, // no dictionary
        {kPublic, pack(blockOf(applyKey(kPrivate, digest("{\"a\"")), "{\"a\""))}, // unfinished
    };
    // In the last two cases the signature fits its text, so they fail only because the text is an
    // array or breaks off. The count in the case before them reads as 0xFFFF = 65535, far more
    // than the bytes that follow.
    for (const Case &c : cases) {
        t_dictionary *out = nullptr;
        EXPECT_EQ(signedtext_todictionary(c.key, c.text.data(), c.text.size(), &out), -1);
        EXPECT_EQ(out, nullptr);
    }
    object_free(d);
}

TEST(SignedText, NullArgumentsFail) {
    t_dictionary *d = sample();
    HandleOwner out;
    EXPECT_EQ(signedtext_fromdictionary(nullptr, out.h, kPrivate), -1);
    EXPECT_EQ(signedtext_fromdictionary(d, nullptr, kPrivate), -1);
    EXPECT_EQ(signedtext_fromdictionary(d, out.h, nullptr), -1);
    // A key without a comma makes signing fail with the same -1 as a null argument.
    EXPECT_EQ(signedtext_fromdictionary(d, out.h, "not a key"), -1);
    t_dictionary *back = nullptr;
    EXPECT_EQ(signedtext_todictionary(nullptr, "x", 1, &back), -1);
    EXPECT_EQ(signedtext_todictionary(kPublic, nullptr, 1, &back), -1);
    EXPECT_EQ(signedtext_todictionary(kPublic, "x", 1, nullptr), -1);
    object_free(d);
}

} // namespace
