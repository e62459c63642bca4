// plug-in bank and program files: the byte layouts of fxb and fxp, read within the file's length.
#include "objects/fxbank.h"

#include <algorithm>
#include <cstring>

namespace fxbank {

namespace {

constexpr std::size_t kBankReservedBytes = 128; // after the program count; version 2 takes 4

class Writer {
  public:
    void u32(std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes_.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void f32(float f) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        u32(bits);
    }
    void zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    void raw(const std::vector<std::uint8_t> &b) {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
    }
    void name(const std::string &s) {
        std::size_t n = std::min(s.size(), kNameBytes - 1);
        bytes_.insert(bytes_.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
        zeros(kNameBytes - n);
    }
    // Fills in the size word at offset 4: the bytes after it.
    std::vector<std::uint8_t> finish() {
        auto rest = static_cast<std::uint32_t>(bytes_.size() - 8);
        for (int k = 0; k < 4; ++k)
            bytes_[4 + static_cast<std::size_t>(k)] =
                static_cast<std::uint8_t>(rest >> (24 - 8 * k));
        return std::move(bytes_);
    }

  private:
    std::vector<std::uint8_t> bytes_;
};

class Reader {
  public:
    Reader(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    std::size_t left() const { return size_ - pos_; }
    std::size_t pos() const { return pos_; }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v = (v << 8) | data_[pos_++];
        return v;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    float f32() {
        std::uint32_t bits = u32();
        float f = 0;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // The field's text up to its 0 byte; a field without one gives the bytes a written field
    // holds (all but the last), so a name reads the same from the file and from its copy.
    std::string name() {
        const auto *p = reinterpret_cast<const char *>(data_ + pos_);
        std::string s(p, strnlen(p, kNameBytes - 1));
        pos_ += kNameBytes;
        return s;
    }
    std::vector<std::uint8_t> bytes(std::size_t n) {
        std::vector<std::uint8_t> v(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return v;
    }
    void skip(std::size_t n) { pos_ += n; }

  private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

bool fail(std::string *error, const char *why) {
    if (error) *error = why;
    return false;
}

// An opaque chunk: its size word, then that many bytes, all within the file.
bool read_chunk(Reader &r, std::vector<std::uint8_t> *chunk, std::string *error) {
    if (r.left() < 4) return fail(error, "the chunk size is missing");
    std::int32_t n = r.i32();
    if (n < 0 || static_cast<std::size_t>(n) > r.left())
        return fail(error, "the chunk size exceeds the file");
    *chunk = r.bytes(static_cast<std::size_t>(n));
    return true;
}

// A program from its mark "CcnK" on; a bank's programs must hold parameters.
bool read_program(Reader &r, bool params_only, Program *p, std::string *error) {
    if (r.left() < kProgramHeaderBytes) return fail(error, "the program header is cut short");
    if (r.u32() != kChunkMagic) return fail(error, "a program lacks its CcnK mark");
    r.skip(4);
    std::uint32_t magic = r.u32();
    if (magic != kProgramParams && (params_only || magic != kProgramChunk))
        return fail(error, "the program kind is unknown");
    p->opaque = magic == kProgramChunk;
    p->version = r.i32();
    p->fxid = r.i32();
    p->fxversion = r.i32();
    p->numparams = r.i32();
    p->name = r.name();
    if (p->opaque) return read_chunk(r, &p->chunk, error);
    if (p->numparams < 0 || static_cast<std::size_t>(p->numparams) > r.left() / 4)
        return fail(error, "the parameter count exceeds the file");
    p->params.resize(static_cast<std::size_t>(p->numparams));
    for (float &v : p->params)
        v = r.f32();
    return true;
}

bool read_bank(Reader &r, Bank *b, std::string *error) {
    if (r.left() < kBankHeaderBytes) return fail(error, "the bank header is cut short");
    r.skip(8);
    b->opaque = r.u32() == kBankChunk;
    b->version = r.i32();
    b->fxid = r.i32();
    b->fxversion = r.i32();
    b->numprograms = r.i32();
    std::size_t reserved = kBankReservedBytes;
    b->currentprogram = 0;
    if (b->version >= kBankVersion) {
        b->currentprogram = r.i32();
        reserved -= 4;
    }
    r.skip(reserved);
    if (b->opaque) return read_chunk(r, &b->chunk, error);
    if (b->numprograms < 0 ||
        static_cast<std::size_t>(b->numprograms) > r.left() / kProgramHeaderBytes)
        return fail(error, "the program count exceeds the file");
    b->programs.resize(static_cast<std::size_t>(b->numprograms));
    for (Program &p : b->programs)
        if (!read_program(r, true, &p, error)) return false;
    return true;
}

// The fields both kinds begin with: the mark, the size word (filled in at the end), the kind,
// the version, the plug-in's id and version, and the count of parameters or programs.
void write_head(Writer &w, std::uint32_t kind, std::int32_t version, std::int32_t fxid,
                std::int32_t fxversion, std::int32_t count) {
    w.u32(kChunkMagic);
    w.u32(0);
    w.u32(kind);
    w.i32(version);
    w.i32(fxid);
    w.i32(fxversion);
    w.i32(count);
}

void write_program_to(Writer &w, const Program &p) {
    write_head(w, p.opaque ? kProgramChunk : kProgramParams, p.version, p.fxid, p.fxversion,
               p.opaque ? p.numparams : static_cast<std::int32_t>(p.params.size()));
    w.name(p.name);
    if (p.opaque) {
        w.i32(static_cast<std::int32_t>(p.chunk.size()));
        w.raw(p.chunk);
    } else {
        for (float v : p.params)
            w.f32(v);
    }
}

} // namespace

std::vector<std::uint8_t> write_program(const Program &p) {
    Writer w;
    write_program_to(w, p);
    return w.finish();
}

std::vector<std::uint8_t> write_bank(const Bank &b) {
    Writer w;
    write_head(w, b.opaque ? kBankChunk : kBankParams, b.version, b.fxid, b.fxversion,
               b.opaque ? b.numprograms : static_cast<std::int32_t>(b.programs.size()));
    std::size_t reserved = kBankReservedBytes;
    if (b.version >= kBankVersion) {
        w.i32(b.currentprogram);
        reserved -= 4;
    }
    w.zeros(reserved);
    if (b.opaque) {
        w.i32(static_cast<std::int32_t>(b.chunk.size()));
        w.raw(b.chunk);
    } else {
        // Each program of a bank is a whole program record with its own size word.
        for (const Program &p : b.programs) {
            Program params = p;
            params.opaque = false;
            std::vector<std::uint8_t> one = write_program(params);
            w.raw(one);
        }
    }
    return w.finish();
}

bool read(const std::uint8_t *data, std::size_t size, File *out, std::string *error) {
    if (!data || size < 12) return fail(error, "the file is too short for a preset");
    Reader peek(data, size);
    if (peek.u32() != kChunkMagic) return fail(error, "the file lacks the CcnK mark");
    peek.skip(4);
    std::uint32_t magic = peek.u32();
    Reader r(data, size);
    if (magic == kProgramParams || magic == kProgramChunk) {
        *out = File{};
        out->kind = Kind::Program;
        return read_program(r, false, &out->program, error);
    }
    if (magic == kBankParams || magic == kBankChunk) {
        *out = File{};
        out->kind = Kind::Bank;
        return read_bank(r, &out->bank, error);
    }
    return fail(error, "the preset kind is unknown");
}

} // namespace fxbank
