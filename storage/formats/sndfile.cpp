// sndfile: sound-file headers (".snd", AIFF, AIFF-C, RIFF WAVE) read into an information record
// and written in front of the caller's samples. Every field is read and written byte by byte in
// the format's own byte order, and every size a header gives is checked against the bytes the
// file really holds before it is used.
#include "storage/formats/sndfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "runtime/host/narrow.h"
#include "vek_fileformat.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_sysmem.h"

namespace {

// Reads sound-file headers into a t_sndfileinfo and builds new headers for samples the caller
// writes. sndfile_readheader chooses a parser by type code: the WAVE and AIFF parsers give
// walk_chunks callbacks that fill the record chunk by chunk, while the .snd parser reads one fixed
// block. The parsers read through a Source, which must be opened first so that it knows the file's
// length. Frame size and frame count are worked out after parsing, and a failure frees the marker
// and instrument copies the record owns. Writers collect the whole header in an Out, which is then
// written in one call.
constexpr t_fourcc fourcc(const char (&s)[5]) {
    return VEK_FOURCC(s[0], s[1], s[2], s[3]);
}

// A four-character name and a 32-bit size; the size does not count these 8 bytes.
constexpr size_t kChunkHeader = 8;
// Six 32-bit fields: name, data offset, data size, encoding, rate and channels.
constexpr size_t kSndHeader = 24;
constexpr uint32_t kSndSizeUnknown = 0xFFFFFFFF;
constexpr uint32_t kWaveFmtMax = 40;
constexpr uint32_t kWaveFmtMin = 16;
constexpr uint32_t kCommMin = 18;
constexpr uint32_t kCommWithType = 22;
constexpr size_t kCommRead = 24;    // the first 32 bytes of the chunk, its header included
constexpr uint32_t kSsndFields = 8; // the offset and block size before the samples
constexpr size_t kMarkBlockMin = 272;
// inst_to_host touches bytes up to 27, so a block of this size is enough even when the chunk in
// the file is shorter.
constexpr size_t kInstBlockMin = 28;
constexpr uint32_t kAifcVersion = 0xA2805140;
constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagAlaw = 6;
constexpr uint16_t kTagUlaw = 7;
constexpr uint16_t kTagExtensible = 0xFFFE;
constexpr t_atom_long kMaxChannels = 0xFFFF;
// Sample sizes are in bytes but headers store bits in 16 bits: 8191 * 8 = 65528 still fits.
constexpr t_atom_long kMaxSampleSize = 0xFFFF / 8;

uint16_t be16(const uint8_t *p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
uint32_t be32(const uint8_t *p) {
    // Each byte is widened to unsigned before its shift; a top byte of 0x80 or more shifted by 24
    // as an int would run into the sign bit.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
// Four characters read as a code.
t_fourcc code(const uint8_t *p) {
    return static_cast<t_fourcc>(be32(p));
}
uint16_t le16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t *p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// A sub-format identifier as stored in a file (first three fields little-endian).
struct Guid {
    uint8_t b[16];
};

// The WAVE format tag fills the first byte, and the remaining bytes are the same for all four
// identifiers below.
constexpr Guid subtype(uint8_t code) {
    return Guid{{code, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}};
}
constexpr Guid kSubPcm = subtype(kTagPcm);
constexpr Guid kSubFloat = subtype(kTagFloat);
constexpr Guid kSubAlaw = subtype(kTagAlaw);
constexpr Guid kSubUlaw = subtype(kTagUlaw);

// The identifier with its 32-bit and two 16-bit leading fields in the other byte order.
Guid swapped(const Guid &g) {
    // For PCM the leading bytes 01 00 00 00 become 00 00 00 01; the last eight bytes are a plain
    // byte string and stay in place.
    Guid s = g;
    std::reverse(s.b, s.b + 4);
    std::reverse(s.b + 4, s.b + 6);
    std::reverse(s.b + 6, s.b + 8);
    return s;
}

bool same(const Guid &a, const Guid &b) {
    return std::memcmp(a.b, b.b, sizeof a.b) == 0;
}

// Reads at absolute positions of a file record whose length is known.
struct Source {
    t_filehandle *f;
    uint64_t length = 0;

    // Must run before any read: until then length is 0 and a read of one or more bytes fails. The
    // file stays the caller's to close.
    bool open() {
        t_ptr_size eof = 0;
        if (sysfile_geteof(f, &eof) != VEK_ERR_NONE) return false;
        length = eof;
        return true;
    }
    // Answers 0 at or past the end instead of wrapping: with a length of 100, position 92 leaves 8
    // and position 120 leaves 0.
    uint64_t left(uint64_t pos) const { return pos < length ? length - pos : 0; }
    // Exactly n bytes at pos, or false.
    bool read(uint64_t pos, void *buffer, size_t n) const {
        if (left(pos) < n) return false;
        if (sysfile_setpos(f, SYSFILE_POS_START, static_cast<t_ptr_int>(pos)) != VEK_ERR_NONE)
            return false;
        // The call takes the wanted count and returns the count it read, so a short read shows up
        // as a difference and is a failure.
        t_ptr_size count = n;
        return sysfile_read(f, &count, buffer) == VEK_ERR_NONE && count == n;
    }
};

// A chunk's size as the record keeps it: no more than the file holds from its start.
t_atom_long bounded_size(const Source &src, uint64_t start, uint64_t size) {
    // In a 1000-byte file, a chunk body starting at 44 that claims 5000 bytes is recorded as 956.
    return narrow_clamped<t_atom_long>(std::min(size, src.left(start)));
}

// 5 becomes 6 and 6 stays 6. The sum is 64-bit, so a size of 0xFFFFFFFF does not wrap to 0.
uint64_t padded(uint64_t size) {
    return size + (size & 1);
}

// The rate as a whole number of Hz: truncated, and -2^31 outside the 32-bit range.
t_atom_long whole_rate(double rate) {
    // The test is written as a negated range so that NaN, which fails both comparisons, also takes
    // this branch. The cast below would be undefined for such values.
    if (!(rate > -2147483649.0 && rate < 2147483648.0))
        return std::numeric_limits<t_atom_long>::min();
    return static_cast<t_atom_long>(rate);
}

t_fourcc wave_compression(uint16_t tag, uint16_t bits, t_atom_long samplesize, const Guid &sub) {
    switch (tag) {
    // The range matches a sample size of bits / 8 = 1: 8-bit PCM in WAVE is unsigned, and wider
    // samples are signed. The float case likewise uses 64 to 71 for 8 bytes.
    case kTagPcm: return bits >= 8 && bits <= 15 ? fourcc("UNSN") : fourcc("NONE");
    case kTagFloat: return bits >= 64 && bits <= 71 ? fourcc("FL64") : fourcc("FL32");
    case kTagAlaw: return fourcc("ALAW");
    case kTagUlaw: return fourcc("ULAW");
    case kTagExtensible:
        // The identifier is tried as stored and then with its leading fields reversed, so files
        // written in either byte order are recognised.
        for (const Guid &g : {sub, swapped(sub)}) {
            if (same(g, kSubPcm)) return samplesize == 1 ? fourcc("UNSN") : fourcc("NONE");
            if (same(g, kSubFloat)) return samplesize == 8 ? fourcc("FL64") : fourcc("FL32");
            if (same(g, kSubAlaw)) return fourcc("ALAW");
            if (same(g, kSubUlaw)) return fourcc("ULAW");
        }
        return fourcc("????");
    default: error("wave_parse: unknown WAVE_FORMAT_EXTENSIBLE SubFormat"); return fourcc("????");
    }
}

// Walks the chunks from the start of the file: the 4-byte type after the form chunk's header
// goes to on_form, every other chunk (its position, name and size) to on_chunk; either stops the
// walk as a failure by answering false. Sizes are padded to an even number of bytes.
template <typename Form, typename Chunk>
bool walk_chunks(const Source &src, bool little, t_fourcc form, Form on_form, Chunk on_chunk) {
    uint64_t pos = 0;
    uint8_t head[kChunkHeader];
    // Running out of file ends the walk as a success, so a few stray bytes after the last chunk do
    // no harm. Each pass moves on by at least 8 bytes, so chunks of size 0 cannot stall it.
    while (src.read(pos, head, sizeof head)) {
        const t_fourcc name = code(head);
        const uint32_t size = little ? le32(head + 4) : be32(head + 4);
        const uint64_t body = pos + kChunkHeader;
        if (name == form) {
            uint8_t kind[4];
            if (!src.read(body, kind, sizeof kind) || !on_form(code(kind))) return false;
            // Steps into the form, not over it: the next chunk starts 12 bytes after the form's
            // own start. The form's stated size is not used.
            pos = body + sizeof kind;
            continue;
        }
        if (!on_chunk(pos, name, size)) return false;
        // A chunk at 12 with size 5 has its body at 20 and the next chunk at 26. The 64-bit
        // position cannot wrap on a huge size; the next read simply fails.
        pos = body + padded(size);
    }
    return true;
}

bool read_wave(const Source &src, t_sndfileinfo *info) {
    info->bigendian = 0;
    auto form = [](t_fourcc kind) { return kind == fourcc("WAVE"); };
    auto chunk = [&](uint64_t pos, t_fourcc name, uint32_t size) {
        const uint64_t body = pos + kChunkHeader;
        if (name == fourcc("fmt ")) {
            // The upper limit is also the size of the local buffer, so it must hold before the
            // read. A longer or shorter format chunk fails the whole header.
            if (size > kWaveFmtMax || size < kWaveFmtMin) return false;
            uint8_t fmt[kWaveFmtMax] = {};
            if (!src.read(body, fmt, size)) return false;
            uint16_t tag = le16(fmt);
            uint16_t bits = le16(fmt + 14);
            info->nchans = le16(fmt + 2);
            info->sr = narrow_clamped<t_atom_long>(le32(fmt + 4));
            info->samplesize = bits / 8;
            Guid sub{};
            if (size >= kWaveFmtMax) std::memcpy(sub.b, fmt + 24, sizeof sub.b);
            info->comptype = wave_compression(tag, bits, info->samplesize, sub);
        } else if (name == fourcc("data")) {
            // If a file has several data chunks, the last one is what the record describes.
            info->datasize = bounded_size(src, body, size);
            info->dataoffset = narrow_clamped<t_atom_long>(body);
        }
        return true;
    };
    return walk_chunks(src, true, fourcc("RIFF"), form, chunk);
}

// Turns big-endian 16- and 32-bit fields of a chunk copy into host order in place.
void host16(uint8_t *block, size_t at) {
    // The bytes are copied rather than stored through a pointer because a field may not be aligned
    // for its type; marker positions, for instance, can fall at offset 18.
    uint16_t v = be16(block + at);
    std::memcpy(block + at, &v, sizeof v);
}
void host32(uint8_t *block, size_t at) {
    uint32_t v = be32(block + at);
    std::memcpy(block + at, &v, sizeof v);
}

// The whole chunk at pos in a new zero-filled block of at least minimum bytes, or null when the
// file does not hold it.
uint8_t *copy_chunk(const Source &src, uint64_t pos, uint32_t size, size_t minimum) {
    uint64_t whole = kChunkHeader + uint64_t{size};
    // The size is checked against the file before allocating, so a false size cannot ask for a
    // huge block. The sum is 64-bit for the same reason.
    if (src.left(pos) < whole) return nullptr;
    // The block goes to the caller, who must free it. Bytes beyond the chunk up to the minimum are
    // zero, so the converters can read fixed fields of a short chunk.
    auto *block = static_cast<uint8_t *>(
        sysmem_newptrclear(std::max<t_ptr_size>(static_cast<t_ptr_size>(whole), minimum)));
    if (block && !src.read(pos, block, static_cast<size_t>(whole))) {
        sysmem_freeptr(block);
        return nullptr;
    }
    return block;
}

// Marker count, then markers of identifier, position and a padded counted name.
void mark_to_host(uint8_t *block, size_t whole) {
    host32(block, 4);
    host16(block, 8);
    uint16_t count;
    std::memcpy(&count, block + 8, sizeof count);
    size_t at = 10;
    // The bound keeps the name's length byte, at at + 6, inside the chunk, so a marker count
    // larger than the chunk can hold ends the loop early.
    for (uint16_t i = 0; i < count && at + 6 < whole; ++i) {
        host16(block, at);
        host32(block, at + 2);
        at += 6;
        // The length byte and the name together take an even number of bytes. A marker at 10 with
        // a 3-letter name has its length byte at 16, adds 4, and the next marker is at 20.
        at += padded(1 + uint64_t{block[at]});
    }
}

// Gain, then the sustain and release loops' play mode, begin and end.
void inst_to_host(uint8_t *block) {
    host32(block, 4);
    // Seven 16-bit fields: the gain at 14 and two loops of three fields each. Bytes 8 to 13 are
    // single-byte values and need no conversion.
    for (size_t at = 14; at <= 26; at += 2)
        host16(block, at);
}

// The sample size and compression an AIFF-C compression type gives; false for an unknown type.
bool aifc_compression(t_fourcc type, t_sndfileinfo *info) {
    struct Kind {
        t_fourcc lower, upper, comp;
        t_atom_long size;
    };
    static const Kind kinds[] = {
        {fourcc("in24"), fourcc("IN24"), fourcc("NONE"), 3},
        {fourcc("in32"), fourcc("IN32"), fourcc("NONE"), 4},
        {fourcc("fl32"), fourcc("FL32"), fourcc("FL32"), 4},
        {fourcc("fl64"), fourcc("FL64"), fourcc("FL64"), 8},
        {fourcc("alaw"), fourcc("ALAW"), fourcc("ALAW"), 1},
        {fourcc("ulaw"), fourcc("ULAW"), fourcc("ULAW"), 1},
    };
    // This case relies on read_comm having already set the sample size from the chunk; the types
    // further down replace it with a fixed one.
    if (type == fourcc("NONE")) {
        // Linear samples of 1 to 4 bytes keep their size; anything else is taken as 16-bit.
        if (info->samplesize < 1 || info->samplesize > 4) info->samplesize = 2;
        info->comptype = fourcc("NONE");
        return true;
    }
    if (type == fourcc("sowt")) {
        // The one type here whose samples are little-endian; it overrides the big-endian setting
        // read_aiff made at the start.
        info->bigendian = 0;
        info->samplesize = 2;
        info->comptype = fourcc("NONE");
        return true;
    }
    for (const Kind &k : kinds) {
        if (type != k.lower && type != k.upper) continue;
        info->samplesize = k.size;
        info->comptype = k.comp;
        return true;
    }
    return false;
}

bool read_comm(const Source &src, uint64_t body, uint32_t size, bool aifc, t_sndfileinfo *info) {
    if (size < kCommMin) return false;
    uint8_t comm[kCommRead] = {};
    // A longer chunk, such as one with a long compression name, is read only as far as the type
    // code and the start of the name.
    size_t want = std::min<size_t>(size, kCommRead);
    if (!src.read(body, comm, want)) return false;
    // The chunk's own frame count, in bytes 2 to 5, is skipped; frames are later derived from the
    // data size.
    info->nchans = be16(comm);
    info->samplesize = be16(comm + 6) / 8;
    info->sr = whole_rate(sndfile_decoderate(comm + 8));
    info->comptype = fourcc("NONE");
    // A plain AIFF chunk of 18 bytes ends here. AIFF-C, or a longer chunk in either form, must
    // reach 22 bytes to hold the compression type.
    if (size <= kCommMin && !aifc) return true;
    if (size < kCommWithType) return false;
    return aifc_compression(code(comm + kCommMin), info);
}

// The samples begin after the offset and block-size fields and as many bytes again as the
// offset says; an offset past the chunk's end is refused.
bool read_ssnd(const Source &src, uint64_t body, uint32_t size, t_sndfileinfo *info) {
    uint8_t fields[kSsndFields];
    // Requiring 8 bytes first keeps the subtraction size - kSsndFields below from wrapping.
    if (size < kSsndFields || !src.read(body, fields, sizeof fields)) return false;
    const uint32_t offset = be32(fields);
    if (offset > size - kSsndFields) return false;
    // With a chunk size of 1008 and an offset of 0 the samples start 8 bytes into the body and
    // take 1000 bytes; an offset of 16 moves the start to 24 and leaves 984.
    const uint64_t start = body + kSsndFields + offset;
    info->datasize = bounded_size(src, start, size - kSsndFields - offset);
    info->dataoffset = narrow_clamped<t_atom_long>(start);
    return true;
}

bool read_aiff(const Source &src, t_sndfileinfo *info) {
    info->bigendian = 1;
    // Set when the form type is met and used by the COMM chunk after it, since only AIFF-C demands
    // a compression type.
    bool aifc = false;
    auto form = [&](t_fourcc kind) {
        aifc = kind == fourcc("AIFC");
        return aifc || kind == fourcc("AIFF");
    };
    auto chunk = [&](uint64_t pos, t_fourcc name, uint32_t size) {
        const uint64_t body = pos + kChunkHeader;
        if (name == fourcc("COMM")) return read_comm(src, body, size, aifc, info);
        if (name == fourcc("SSND")) return read_ssnd(src, body, size, info);
        if (name == fourcc("MARK") || name == fourcc("INST")) {
            const bool mark = name == fourcc("MARK");
            uint8_t *block = copy_chunk(src, pos, size, mark ? kMarkBlockMin : kInstBlockMin);
            if (!block) return false;
            void *&kept = mark ? info->mark : info->inst;
            if (mark)
                mark_to_host(block, kChunkHeader + size_t{size});
            else
                inst_to_host(block);
            // A repeated MARK or INST chunk replaces the earlier copy, which is freed here so that
            // it does not leak.
            sysmem_freeptr(kept);
            kept = block;
        }
        return true;
    };
    return walk_chunks(src, false, fourcc("FORM"), form, chunk);
}

bool read_snd(const Source &src, t_sndfileinfo *info) {
    uint8_t h[kSndHeader];
    if (!src.read(0, h, sizeof h) || code(h) != fourcc(".snd")) return false;
    uint32_t offset = be32(h + 4);
    uint32_t size = be32(h + 8);
    if (offset < kSndHeader || offset > src.length) return false;
    info->bigendian = 1;
    info->dataoffset = narrow_clamped<t_atom_long>(offset);
    // A size of 0xFFFFFFFF means the writer did not know it, and everything from the offset to the
    // end of the file counts as samples.
    info->datasize = bounded_size(src, offset, size == kSndSizeUnknown ? src.left(offset) : size);
    struct Encoding {
        t_atom_long size;
        t_fourcc comp;
    };
    static const Encoding encodings[] = {
        {1, fourcc("ULAW")}, {1, fourcc("NONE")}, {2, fourcc("NONE")}, {3, fourcc("NONE")},
        {4, fourcc("NONE")}, {4, fourcc("FL32")}, {8, fourcc("FL64")}};
    uint32_t encoding = be32(h + 12);
    // Encodings count from 1, so encoding 3 picks the third entry: 2 bytes, linear. The check must
    // come before the table is indexed.
    if (encoding >= 1 && encoding <= std::size(encodings)) {
        info->samplesize = encodings[encoding - 1].size;
        info->comptype = encodings[encoding - 1].comp;
    } else {
        // A sample size of 0 marks an unknown encoding; sndfile_readheader then refuses the file.
        info->samplesize = 0;
        info->comptype = fourcc("NONE");
    }
    info->sr = static_cast<t_atom_long>(be32(h + 16));
    info->nchans = static_cast<t_atom_long>(be32(h + 20));
    return true;
}

// Big-endian or little-endian fields appended to a header being built.
struct Out {
    std::vector<uint8_t> bytes;
    // Sets the byte order of u16 and u32 only. Names and codes go out first character first in
    // both orders, so that they read as text.
    bool little;

    // The array's fifth character is the terminating 0 and is left out.
    void tag(const char (&s)[5]) { bytes.insert(bytes.end(), s, s + 4); }
    void code(t_fourcc c) { word(static_cast<uint32_t>(c), true); }
    void u32(uint32_t v) { word(v, !little); }
    void u16(uint16_t v) {
        if (little) {
            bytes.push_back(static_cast<uint8_t>(v));
            bytes.push_back(static_cast<uint8_t>(v >> 8));
        } else {
            bytes.push_back(static_cast<uint8_t>(v >> 8));
            bytes.push_back(static_cast<uint8_t>(v));
        }
    }
    void raw(const uint8_t *p, size_t n) { bytes.insert(bytes.end(), p, p + n); }

  private:
    void word(uint32_t v, bool big) {
        for (int i = 0; i < 4; ++i) {
            // For 0x01020304 the big-endian shifts 24, 16, 8, 0 give 01 02 03 04, and the
            // little-endian ones give 04 03 02 01.
            int shift = big ? 24 - 8 * i : 8 * i;
            bytes.push_back(static_cast<uint8_t>(v >> shift));
        }
    }
};

uint32_t u32of(t_atom_long v) {
    return static_cast<uint32_t>(v);
}
uint16_t u16of(t_atom_long v) {
    return narrow_wrapped<uint16_t>(v);
}

void write_snd(Out &o, t_atom_long datasize, t_atom_long nchans, t_atom_long samplesize,
               t_atom_long sr, t_fourcc comp) {
    // 16-bit linear is the starting choice. Compression is looked at before sample size, so 4-byte
    // FL32 samples get 6 and not the 5 of 32-bit integers. The numbers are those read_snd looks
    // up.
    uint32_t encoding = 3;
    if (comp == fourcc("FL32"))
        encoding = 6;
    else if (comp == fourcc("FL64"))
        encoding = 7;
    else if (comp == fourcc("ULAW"))
        encoding = 1;
    else if (samplesize == 1)
        encoding = 2;
    else if (samplesize == 3)
        encoding = 4;
    else if (samplesize == 4)
        encoding = 5;
    o.tag(".snd");
    // The data offset equals the header's length, so the samples must follow directly.
    o.u32(kSndHeader);
    o.u32(u32of(datasize));
    o.u32(encoding);
    o.u32(u32of(sr));
    o.u32(u32of(nchans));
}

t_fourcc aifc_written_type(t_fourcc comp) {
    // Known types are written in lower case, which aifc_compression accepts alongside upper case;
    // any other code is written unchanged.
    if (comp == fourcc("FL32")) return fourcc("fl32");
    if (comp == fourcc("FL64")) return fourcc("fl64");
    if (comp == fourcc("ALAW")) return fourcc("alaw");
    if (comp == fourcc("ULAW")) return fourcc("ulaw");
    return comp;
}

void write_aiff(Out &o, t_atom_long datasize, t_atom_long nchans, t_atom_long samplesize,
                t_atom_long sr, t_fourcc comp) {
    bool aifc = comp != fourcc("NONE");
    uint32_t size = u32of(datasize);
    uint8_t rate[10];
    sndfile_encoderate(sr, rate);
    o.tag("FORM");
    // The form size leaves out its own 8-byte header. Plain AIFF adds 4 + 26 + 16 = 46 for the
    // form type, COMM and the SSND header with its two fields; AIFF-C adds 12 for FVER and 6 more
    // in COMM, giving 64.
    o.u32(size + (aifc ? 64 : 46));
    o.tag(aifc ? "AIFC" : "AIFF");
    if (aifc) {
        o.tag("FVER");
        o.u32(4);
        o.u32(kAifcVersion);
    }
    o.tag("COMM");
    o.u32(aifc ? 24 : kCommMin);
    o.u16(u16of(nchans));
    // Number of frames: 1000 bytes of 16-bit stereo are 1000 / 4 = 250. The limits in
    // sndfile_writeheader keep the divisor above 0 and within 32 bits.
    o.u32(size / u32of(nchans * samplesize));
    // Floating-point samples record their real width: readers refuse a float type whose
    // sample size says 16 bits. Other compressed types keep the customary 16.
    const bool floats = comp == fourcc("FL32") || comp == fourcc("FL64");
    o.u16(aifc && !floats ? 16 : u16of(samplesize * 8));
    o.raw(rate, sizeof rate);
    if (aifc) {
        o.code(aifc_written_type(comp));
        o.u16(0); // an empty counted name and its pad byte
    }
    o.tag("SSND");
    // The chunk size also counts the offset and block-size fields that follow, both written as 0.
    o.u32(size + 8);
    o.u32(0);
    o.u32(0);
}

const Guid &wave_subtype(t_fourcc comp) {
    if (comp == fourcc("ALAW")) return kSubAlaw;
    if (comp == fourcc("FL32") || comp == fourcc("FL64")) return kSubFloat;
    if (comp == fourcc("ULAW")) return kSubUlaw;
    return kSubPcm;
}

void write_wave(Out &o, t_atom_long datasize, t_atom_long nchans, t_atom_long samplesize,
                t_atom_long sr, t_fourcc comp) {
    // More than two channels use the extensible layout, where the real format moves from the tag
    // to the sub-format identifier.
    bool extensible = nchans > 2;
    uint16_t tag = kTagPcm;
    if (comp == fourcc("ALAW"))
        tag = kTagAlaw;
    else if (comp == fourcc("FL32") || comp == fourcc("FL64"))
        tag = kTagFloat;
    else if (comp == fourcc("ULAW"))
        tag = kTagUlaw;
    uint16_t bits = u16of(samplesize * 8);
    uint32_t size = u32of(datasize);
    o.tag("RIFF");
    // After the 8-byte RIFF header come 4 bytes of form type, the format chunk (8 + 18, or 8 + 40
    // when extensible) and the 8-byte data header: 38 or 60 in all.
    o.u32(size + (extensible ? 60 : 38));
    o.tag("WAVE");
    o.tag("fmt ");
    o.u32(extensible ? kWaveFmtMax : 18);
    o.u16(extensible ? kTagExtensible : tag);
    o.u16(u16of(nchans));
    o.u32(u32of(sr));
    // Bytes per second, multiplied in 64 bits and cut to the field's 32: 16-bit stereo at 44100 Hz
    // gives 4 * 44100 = 176400.
    o.u32(static_cast<uint32_t>(uint64_t{u32of(nchans * samplesize)} * u32of(sr)));
    o.u16(u16of(nchans * samplesize));
    o.u16(bits);
    if (extensible) {
        // Length of the extension: 2 bytes of valid bits, 4 of channel mask and 16 of identifier.
        o.u16(22);
        o.u16(bits);
        // One bit per channel from the lowest up, so 6 channels give 0x3F. From 32 channels on the
        // mask is all ones, because a 32-bit value may not be shifted by 32.
        o.u32(nchans >= 32 ? 0xFFFFFFFF : (uint32_t{1} << nchans) - 1);
        o.raw(wave_subtype(comp).b, sizeof(Guid::b));
    } else {
        o.u16(0);
    }
    o.tag("data");
    o.u32(size);
}

} // namespace

// Reads an 80-bit extended float: a sign bit, a 15-bit exponent biased by 16383, and a 64-bit
// mantissa whose top bit is the whole-number part.
double sndfile_decoderate(const uint8_t bytes[10]) {
    int exponent = be16(bytes) & 0x7FFF;
    bool negative = (bytes[0] & 0x80) != 0;
    uint32_t high = be32(bytes + 2);
    uint32_t low = be32(bytes + 6);
    if (exponent == 0 && high == 0 && low == 0) return 0;
    // The exponent reserved for infinity and NaN gives 1.0, so the caller gets a finite rate.
    if (exponent == 0x7FFF) return 1.0;
    // Each mantissa half is scaled on its own. For 44100 the exponent is 16398 and the high half
    // 0xAC440000, so the scale is 2^-16 and the result 44100.
    double v = std::ldexp(high, exponent - 16383 - 31) + std::ldexp(low, exponent - 16383 - 63);
    return negative ? -v : v;
}

void sndfile_encoderate(t_atom_long rate, uint8_t bytes[10]) {
    std::memset(bytes, 0, 10);
    if (rate == 0) return;
    // Negating as unsigned also works for the smallest negative rate, whose positive value may not
    // fit the signed type.
    uint64_t magnitude =
        rate < 0 ? uint64_t{0} - static_cast<uint64_t>(int64_t{rate}) : static_cast<uint64_t>(rate);
    int top = 63;
    // Finds the highest set bit. It ends only because a rate of 0 has already returned.
    while (!(magnitude >> top))
        --top;
    // Moves that bit to the top of the mantissa. For 44100 top is 15 and the exponent 16398, so
    // the bytes begin 40 0E AC 44 and the rest are 0.
    uint64_t mantissa = magnitude << (63 - top);
    unsigned exponent = 16383u + static_cast<unsigned>(top);
    bytes[0] = static_cast<uint8_t>((rate < 0 ? 0x80 : 0) | (exponent >> 8));
    bytes[1] = static_cast<uint8_t>(exponent);
    for (int i = 0; i < 8; ++i)
        bytes[2 + i] = static_cast<uint8_t>(mantissa >> (56 - 8 * i));
}

// Releases what a successful read left in the record. The pointers are cleared, so a second call
// has no old block to free again.
void sndfile_freechunks(t_sndfileinfo *info) {
    sysmem_freeptr(info->inst);
    sysmem_freeptr(info->mark);
    info->inst = nullptr;
    info->mark = nullptr;
}

t_errcode sndfile_readheader(t_filehandle *f, t_fourcc type, t_sndfileinfo *info) {
    if (!f || !info) return VEK_ERR_GENERIC;
    // Clears the record without freeing anything, so chunk copies from an earlier read must be
    // released first. The zeros also show below when a file never gave its format.
    std::memset(info, 0, sizeof *info);
    info->filetype = type;
    info->comptype = fourcc("NONE");
    Source src{f};
    if (!src.open()) return VEK_ERR_GENERIC;
    bool ok = false;
    if (type == fourcc("WAVE") || type == fourcc(".WAV"))
        ok = read_wave(src, info);
    else if (type == fourcc("AIFF") || type == fourcc("AIFC"))
        ok = read_aiff(src, info);
    else if (type == fourcc("ULAW") || type == fourcc("NxTS"))
        ok = read_snd(src, info);
    // Multiplied in 64 bits so that a large channel count cannot overflow before the range check.
    int64_t framesize = int64_t{info->nchans} * info->samplesize;
    // Rules out a zero divisor for the frame count. A file with no format chunk fails here too,
    // since its sample size and channels are still 0.
    if (!ok || info->samplesize <= 0 || info->nchans <= 0 ||
        framesize > std::numeric_limits<t_atom_long>::max()) {
        sndfile_freechunks(info);
        return VEK_ERR_GENERIC;
    }
    info->framesize = static_cast<t_atom_long>(framesize);
    // An incomplete last frame is dropped: 1003 bytes in frames of 4 give 250.
    info->frames = info->datasize / info->framesize;
    return VEK_ERR_NONE;
}

t_errcode sndfile_info(const char *name, t_pathid path, t_fourcc type, t_sndfileinfo *info) {
    if (!name || !info) return VEK_ERR_GENERIC;
    // A type of 0 asks for the type to be found from the file itself.
    if (type == 0) {
        t_errcode err = fileformat_getfiletype(name, path, &type);
        if (err != VEK_ERR_NONE) return err;
    }
    t_filehandle *fh = nullptr;
    short opened = path_opensysfile(name, path, &fh, PATH_READ_PERM);
    if (opened != 0) return opened;
    t_errcode err = sndfile_readheader(fh, type, info);
    // Closed whether or not the header was good. After success the record may own chunk copies,
    // which the caller releases with sndfile_freechunks.
    sysfile_close(fh);
    if (err == VEK_ERR_NONE) {
        std::strncpy(info->filename, name, sizeof info->filename - 1);
        // strncpy writes no terminating 0 when the name fills the field, so a long name is cut and
        // ended here.
        info->filename[sizeof info->filename - 1] = '\0';
    }
    return err;
}

t_errcode sndfile_writeheader(t_filehandle *f, t_fourcc type, t_atom_long datasize,
                              t_atom_long nchans, t_atom_long samplesize, t_atom_long sr,
                              t_fourcc comptype) {
    // These limits let channels and bits fit their 16-bit fields and keep the frame size above 0,
    // which write_aiff divides by.
    if (!f || datasize < 0 || nchans < 1 || nchans > kMaxChannels || samplesize < 1 ||
        samplesize > kMaxSampleSize)
        return VEK_ERR_GENERIC;
    Out o{{}, type == fourcc("WAVE")};
    if (type == fourcc("AIFF"))
        write_aiff(o, datasize, nchans, samplesize, sr, comptype);
    else if (type == fourcc("ULAW"))
        write_snd(o, datasize, nchans, samplesize, sr, comptype);
    else if (type == fourcc("WAVE"))
        write_wave(o, datasize, nchans, samplesize, sr, comptype);
    else
        return VEK_ERR_GENERIC;
    t_ptr_size count = o.bytes.size();
    // Nothing here moves the file position, so the caller must have placed it where the header
    // belongs. A short write counts as a failure.
    if (sysfile_write(f, &count, o.bytes.data()) != VEK_ERR_NONE || count != o.bytes.size())
        return VEK_ERR_GENERIC;
    return VEK_ERR_NONE;
}
