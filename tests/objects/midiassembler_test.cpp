// The ALSA driver's message assembler: whole messages from bytes written one at a time, running
// status, real-time bytes inside other messages, and system exclusive cut at its bound.
#include <gtest/gtest.h>

#include <vector>

#include "midiassembler.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One message as the assembler's callback delivered it. The defaulted comparison covers bytes and
// cut flag alike, so EXPECT_EQ can compare whole vectors.
struct Out {
    Bytes bytes;
    bool cut;
    bool operator==(const Out &) const = default;
};

// Feeds the bytes singly to a new assembler. A message still unfinished when the input ends does
// not show in the result.
std::vector<Out> assemble(const Bytes &in, size_t limit = 8) {
    std::vector<Out> out;
    MidiAssembler a(limit, [&out](const uint8_t *b, size_t n, bool cut) {
        // The bytes are copied inside the callback, so the record does not depend on the
        // assembler's buffer afterwards.
        out.push_back({Bytes(b, b + n), cut});
    });
    for (uint8_t b : in)
        a.put(b);
    return out;
}

TEST(MidiAssembler, BytesFormWholeMessages) {
    struct Case {
        const char *what;
        Bytes in;
        std::vector<Out> out;
    };
    // With the limit of 8 the cut exclusive keeps 0xF0, the data 1 to 6 and a closing 0xF7, eight
    // bytes in all. A clock byte comes out ahead of the message it interrupts, and an exclusive
    // ended by another status is dropped.
    const Case cases[] = {
        {"note", {0x90, 60, 100}, {{{0x90, 60, 100}, false}}},
        {"running status",
         {0x90, 60, 100, 61, 0},
         {{{0x90, 60, 100}, false}, {{0x90, 61, 0}, false}}},
        {"program change", {0xC1, 5, 6}, {{{0xC1, 5}, false}, {{0xC1, 6}, false}}},
        {"clock inside a note", {0x90, 60, 0xF8, 100}, {{{0xF8}, false}, {{0x90, 60, 100}, false}}},
        {"data without status", {1, 2, 3}, {}},
        {"song position, then no running status", {0xF2, 1, 2, 3}, {{{0xF2, 1, 2}, false}}},
        {"tune request", {0xF6}, {{{0xF6}, false}}},
        {"stray end of exclusive", {0xF7}, {}},
        {"system exclusive", {0xF0, 1, 2, 0xF7}, {{{0xF0, 1, 2, 0xF7}, false}}},
        {"system exclusive cut at the bound",
         {0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xF7},
         {{{0xF0, 1, 2, 3, 4, 5, 6, 0xF7}, true}}},
        {"a status ends an open exclusive", {0xF0, 1, 0x80, 5, 6}, {{{0x80, 5, 6}, false}}},
        {"clock inside an exclusive",
         {0xF0, 1, 0xFA, 0xF7},
         {{{0xFA}, false}, {{0xF0, 1, 0xF7}, false}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(assemble(c.in), c.out) << c.what;
}

} // namespace
