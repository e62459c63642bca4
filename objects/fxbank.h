// fxbank.h: plug-in bank ("fxb") and program ("fxp") files, read and written byte by byte in
// their big-endian layout: a program holds either its parameter values or an opaque chunk, a
// bank either a list of parameter programs or an opaque chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fxbank {

constexpr std::size_t kNameBytes = 28;          // program name field, NUL-terminated
constexpr std::size_t kProgramHeaderBytes = 56; // up to and with the name
constexpr std::size_t kBankHeaderBytes = 156;   // up to and with the reserved field
constexpr std::int32_t kFormatVersion = 1;
constexpr std::int32_t kBankVersion = 2; // version 2 banks record the current program

// A four-character mark as the big-endian number it is stored as.
constexpr std::uint32_t fourcc(const char (&s)[5]) {
    return (std::uint32_t{static_cast<unsigned char>(s[0])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(s[1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(s[2])} << 8) |
           std::uint32_t{static_cast<unsigned char>(s[3])};
}

constexpr std::uint32_t kChunkMagic = fourcc("CcnK");
constexpr std::uint32_t kProgramParams = fourcc("FxCk");
constexpr std::uint32_t kProgramChunk = fourcc("FPCh");
constexpr std::uint32_t kBankParams = fourcc("FxBk");
constexpr std::uint32_t kBankChunk = fourcc("FBCh");

struct Program {
    bool opaque = false; // chunk rather than parameter values
    std::int32_t version = kFormatVersion;
    std::int32_t fxid = 0;
    std::int32_t fxversion = 0;
    std::int32_t numparams = 0; // stored count; equals params.size() for parameter programs
    std::string name;           // at most 27 bytes are stored
    std::vector<float> params;
    std::vector<std::uint8_t> chunk;
};

struct Bank {
    bool opaque = false;
    std::int32_t version = kBankVersion;
    std::int32_t fxid = 0;
    std::int32_t fxversion = 0;
    std::int32_t numprograms = 0;    // stored count; equals programs.size() for parameter banks
    std::int32_t currentprogram = 0; // version 2 and later; 0 in older banks
    std::vector<Program> programs;
    std::vector<std::uint8_t> chunk;
};

enum class Kind { Program, Bank };

struct File {
    Kind kind = Kind::Program;
    Program program;
    Bank bank;
};

std::vector<std::uint8_t> write_program(const Program &p);
std::vector<std::uint8_t> write_bank(const Bank &b);

// Reads a whole file; false with the reason in *error when the bytes are not a program or bank
// whose counts and sizes fit in them.
bool read(const std::uint8_t *data, std::size_t size, File *out, std::string *error);

} // namespace fxbank
