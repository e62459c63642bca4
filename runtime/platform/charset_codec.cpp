// platform charset: text to and from UTF-16LE through the C library's iconv, with
// replacement characters in place of what cannot be converted.
#include "runtime/platform/charset_codec_internal.h"

#include <cerrno>
#include <new>

#include <iconv.h>
#include <strings.h>

namespace platform_charset {

namespace {

// Converts text between a named encoding and UTF-16LE bytes, opening an iconv converter for each
// call. Both directions share one loop, which writes through a fixed buffer and puts a replacement
// where iconv refuses the input; they differ in that replacement and in how many bytes are stepped
// over. Output is appended as it is made, so after a failure *out may hold the part already
// converted.
constexpr const char *kWide = "UTF-16LE";
constexpr char kWideReplacement[] = "\xFD\xFF"; // U+FFFD in UTF-16LE
constexpr std::size_t kChunk = 4096;

class Converter {
  public:
    Converter(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

  private:
    iconv_t cd_;
};

// Bytes to step over after a sequence the converter refuses.
using SkipFn = std::size_t (*)(const char *in, std::size_t left);

std::size_t skip_byte(const char *, std::size_t) {
    return 1;
}

std::size_t skip_wide_unit(const char *, std::size_t left) {
    // A lone last byte is stepped over by itself, so the count left cannot run below zero.
    return left < 2 ? left : 2;
}

// A surrogate pair is one character and is replaced once.
std::size_t skip_wide_char(const char *in, std::size_t left) {
    if (left < 4) return skip_wide_unit(in, left);
    // Joins two bytes, low one first: 3D D8 00 DE gives D83D and DE00, a high and a low surrogate,
    // so all 4 bytes are skipped.
    auto unit = [in](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(in[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(in[at + 1])) << 8;
    };
    bool pair = (unit(0) & 0xFC00) == 0xD800 && (unit(2) & 0xFC00) == 0xDC00;
    return pair ? 4 : 2;
}

bool is_wide(const char *encoding) {
    // Compares six letters without case, so "utf-16be" counts as wide too.
    return strncasecmp(encoding, "UTF-16", 6) == 0;
}

Status run(iconv_t cd, const char *in, std::size_t len, std::string *out, SkipFn skip,
           const std::string &replacement) {
    char *inp = const_cast<char *>(in);
    std::size_t inleft = len;
    char buffer[kChunk];
    while (inleft > 0) {
        char *outp = buffer;
        std::size_t outleft = sizeof buffer;
        std::size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
        // Saved at once, because the append may allocate and change errno.
        int err = errno;
        out->append(buffer, static_cast<std::size_t>(outp - buffer));
        // A full buffer is no error: the next turn goes on from inp with an empty one.
        if (r != static_cast<std::size_t>(-1) || err == E2BIG) continue;
        if (err == EINVAL) { // an incomplete sequence ends the input
            out->append(replacement);
            break;
        }
        if (err != EILSEQ) return Status::Failed;
        out->append(replacement);
        // iconv leaves inp at the refused sequence, so without this step the loop would meet it
        // for ever.
        std::size_t n = skip(inp, inleft);
        inp += n;
        inleft -= n;
    }
    return Status::Ok;
}

// U+FFFD in the destination, or "?" where the destination has no such character.
std::string encode_replacement(iconv_t cd) {
    std::string r;
    // Run with an empty replacement, so a destination that refuses U+FFFD leaves r empty and "?"
    // is chosen.
    Status s = run(cd, kWideReplacement, 2, &r, skip_wide_unit, std::string());
    // Puts the converter back in its initial state before the real text uses it.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return s == Status::Ok && !r.empty() ? r : std::string("?");
}

} // namespace

Status decode(const char *encoding, const char *in, std::size_t len, std::string *out) {
    // A null input is accepted when the length is 0.
    if (!encoding || !out || (!in && len)) return Status::Failed;
    Converter c(kWide, encoding);
    if (!c.ok()) return Status::Unavailable;
    try {
        SkipFn skip = is_wide(encoding) ? skip_wide_unit : skip_byte;
        return run(c.get(), in, len, out, skip, std::string(kWideReplacement, 2));
    } catch (const std::bad_alloc &) {
        return Status::NoMemory;
    }
}

Status encode(const char *encoding, const char *in, std::size_t len, std::string *out) {
    if (!encoding || !out || (!in && len)) return Status::Failed;
    Converter c(encoding, kWide);
    if (!c.ok()) return Status::Unavailable;
    try {
        std::string replacement = encode_replacement(c.get());
        return run(c.get(), in, len, out, skip_wide_char, replacement);
    } catch (const std::bad_alloc &) {
        return Status::NoMemory;
    }
}

} // namespace platform_charset
