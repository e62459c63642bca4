// movie importer tests: it is absent here, so every import reports it and fails, the presence
// test runs once, and the options record keeps what it is given.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/qtimage.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

// Repeated to show that later calls fail and report just as the first does, whatever is remembered
// about the importer.
TEST(Qtimage, EveryImportReportsTheImporterAbsent) {
    for (int i = 0; i < 3; ++i) {
        // Made anew in each pass, so the comparison below sees the messages of one call: exactly
        // one line.
        ConsoleCapture console;
        // Starts null and has to stay so, as a failed open hands out no buffer.
        void *buffer = nullptr;
        EXPECT_EQ(qtimage_open("a.mov", 0, &buffer, nullptr), -1);
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(console.texts(),
                  std::vector<std::string>{"qtimage_open: quicktime is not installed"});
        EXPECT_EQ(qtimage_presence(), 2);
    }
}

TEST(Qtimage, UnfinishedCallsPostTheirBug) {
    struct Case {
        t_errcode (*call)();
        const char *text;
    };
    const Case cases[] = {{qtimage_getrect, "qtimage_getrect: need to fix for windows"},
                          {handle2tempfile, "handle2tempfile: needs to be done for windows"}};
    for (const Case &c : cases) {
        ConsoleCapture console;
        EXPECT_EQ(c.call(), -1);
        std::vector<PostedLine> lines = console.lines();
        // Stops the test unless there is exactly one line, because lines[0] is read next.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, c.text);
        EXPECT_EQ(lines[0].kind, 3);
    }
}

TEST(QtiExtra, NewRecordHoldsTheDefaults) {
    t_qti_extra *x = qti_extra_new();
    ASSERT_NE(x, nullptr);
    // The -1 values are not defaults, so a getter that returned 0 without writing its result would
    // be caught.
    t_atom_long v = -1;
    double t = -1;
    EXPECT_EQ(qti_extra_scalemode_get(x, &v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(qti_extra_pixelformat_get(x, &v), 0);
    EXPECT_EQ(v, 32);
    EXPECT_EQ(qti_extra_flags_get(x, &v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(qti_extra_time_get(x, &t), 0);
    EXPECT_EQ(t, 0);
    int32_t matrix[9] = {};
    EXPECT_EQ(qti_extra_matrix_get(x, matrix), 0);
    // The ones on the diagonal are fixed-point: 16 fraction bits in the first two, 30 in the last.
    const int32_t identity[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
    EXPECT_EQ(std::memcmp(matrix, identity, sizeof identity), 0);
    int16_t rect[4] = {1, 1, 1, 1};
    EXPECT_EQ(qti_extra_rect_get(x, rect), 0);
    // The OR is 0 only if all four numbers are, and they began as 1.
    EXPECT_EQ(rect[0] | rect[1] | rect[2] | rect[3], 0);
    qti_extra_free(x);
    // Freeing null is allowed.
    qti_extra_free(nullptr);
}

// Values are set first and read back afterwards, so a setter that disturbed another field would
// show. The refused pixel format 0 comes after a valid one, which must survive it.
TEST(QtiExtra, SettersKeepValuesAndRefuseWhatTheyMust) {
    t_qti_extra *x = qti_extra_new();
    t_atom_long v = 0;
    double t = 0;
    EXPECT_EQ(qti_extra_scalemode_set(x, 3), 0);
    EXPECT_EQ(qti_extra_flags_set(x, 5), 0);
    EXPECT_EQ(qti_extra_time_set(x, 1500), 0);
    EXPECT_EQ(qti_extra_pixelformat_set(x, 0x42475241), 0);
    EXPECT_EQ(qti_extra_pixelformat_set(x, 0), -1); // refused, the format stays
    qti_extra_scalemode_get(x, &v);
    EXPECT_EQ(v, 3);
    qti_extra_flags_get(x, &v);
    EXPECT_EQ(v, 5);
    qti_extra_time_get(x, &t);
    EXPECT_EQ(t, 1500);
    qti_extra_pixelformat_get(x, &v);
    EXPECT_EQ(v, 0x42475241);
    const int16_t rect[4] = {10, 20, 110, 220};
    int16_t back[4] = {};
    EXPECT_EQ(qti_extra_rect_set(x, rect), 0);
    EXPECT_EQ(qti_extra_rect_get(x, back), 0);
    EXPECT_EQ(std::memcmp(rect, back, sizeof rect), 0);
    // Null records and pointers.
    EXPECT_EQ(qti_extra_scalemode_get(nullptr, &v), -1);
    EXPECT_EQ(qti_extra_scalemode_get(x, nullptr), -1);
    EXPECT_EQ(qti_extra_scalemode_set(nullptr, 1), -1);
    EXPECT_EQ(qti_extra_matrix_get(x, nullptr), -1);
    // rect is much shorter than a matrix of nine 32-bit numbers. It serves here only because the
    // null record is refused before the data is read.
    EXPECT_EQ(qti_extra_matrix_set(nullptr, rect), -1);
    EXPECT_EQ(qti_extra_rect_get(nullptr, back), -1);
    EXPECT_EQ(qti_extra_time_get(nullptr, &t), -1);
    EXPECT_EQ(qti_extra_pixelformat_set(nullptr, 32), -1);
    qti_extra_free(x);
}

} // namespace
