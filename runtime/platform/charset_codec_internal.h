// charset_codec_internal.h: the conversion engine behind the character-set family: text between an
// encoding known to the system's converter (iconv names such as "UTF-8", "CP1252",
// "MACINTOSH") and UTF-16 little-endian bytes.
//
// Decoding turns each byte that cannot be read in the source encoding into U+FFFD; encoding
// turns each character that the destination lacks into U+FFFD when the destination has it,
// else into "?". So a conversion fails only when the engine cannot be had or memory runs out.
#pragma once

#include <cstddef>
#include <string>

namespace platform_charset {

enum class Status {
    Ok,
    Unavailable, // the system has no converter for the encoding
    NoMemory,
    Failed // the converter reported an unexpected error
};

// Appends the UTF-16LE form of len bytes of text in the encoding to *out.
Status decode(const char *encoding, const char *in, std::size_t len, std::string *out);
// Appends the encoding's form of len bytes of UTF-16LE text to *out.
Status encode(const char *encoding, const char *in, std::size_t len, std::string *out);

} // namespace platform_charset
