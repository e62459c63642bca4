// resampling tests: every filter and a table of sizes against an independent python resampler
// written from the formulas, one-pixel sides, bottom-up buffers, rounding and refused arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/graphics_init.h"
#include "tests/support/python3.h"
#include "tests/support/temp_folder.h"
#include "vek_bitwrap.h"

namespace {

// A four-channel image of its own bytes; rowbytes may be negative (bottom-up storage).
struct BitwrapImage {
    int width, height;
    bool bottomup;
    std::vector<unsigned char> bytes;
    // Rows are packed without padding and start at zero, so a 5 x 4 image holds 80 bytes.
    BitwrapImage(int w, int h, bool up = false)
        : width(w), height(h), bottomup(up), bytes(static_cast<size_t>(w * h * 4), 0) {}
    // Describes the pixels without copying them, so the image must outlive the result. Bottom-up,
    // data points at the last stored row and the stride is negative: a 5 x 4 image starts at byte
    // 60 and steps by -20, which reaches byte 0 at its fourth row.
    t_bitwrap wrap() {
        int stride = width * 4;
        unsigned char *top = bottomup ? bytes.data() + (height - 1) * stride : bytes.data();
        return {top, width, height, bottomup ? -stride : stride, 4, 8, 0, 0};
    }
    // y counts from the top of the picture in both layouts, so the tests compare the same
    // coordinates whatever the storage. In a bottom-up image of height 4, y 0 reads stored row 3.
    unsigned char &at(int x, int y, int c) {
        int row = bottomup ? height - 1 - y : y;
        return bytes[static_cast<size_t>((row * width + x) * 4 + c)];
    }
    // The test pattern the python resampler makes too.
    void fill_pattern() {
        // Must stay equal to pattern() in the python script, or every comparison is made against a
        // different source. For x 2, y 1, c 3 the sum is 74 + 91 + 159 + 14 = 338, stored as 82.
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                for (int c = 0; c < 4; c++)
                    at(x, y, c) =
                        static_cast<unsigned char>((x * 37 + y * 91 + c * 53 + x * y * 7) % 256);
    }
};

// Puts the filter tables in place before each test and drops them after it, so no test here relies
// on what another one left behind.
struct BitwrapFixture : ::testing::Test {
    void SetUp() override { bitwrap_init(); }
    void TearDown() override { bitwrap_free(); }
};

// The name is sent to the python script, which uses it both as a function name and as a key of
// SUPPORT. A new filter therefore needs an entry under the same name in both places.
struct BitwrapFilterName {
    const char *name;
    t_bitwrap_filter filter;
};
const BitwrapFilterName kFilters[] = {
    {"cubic", bitwrap_filter_filter},      {"box", bitwrap_box_filter},
    {"triangle", bitwrap_triangle_filter}, {"bell", bitwrap_bell_filter},
    {"bspline", bitwrap_bspline_filter},   {"mitchell", bitwrap_mitchell_filter},
    {"lanczos3", bitwrap_lanczos3_filter},
};

// The resampler as the formulas state it: weights of the filter at the scaled distance,
// unnormalised, positions outside mirrored (-j before the start, 2n - j - 1 past the end, until
// inside), a row pass rounded to single floats, a column pass rounded half up and clamped. A side
// of 1 pixel has scale 1.
constexpr const char *kBitwrapPython = R"(import math, struct, sys
def f32(x): return struct.unpack('f', struct.pack('f', x))[0]
def sinc(u): return 1.0 if u == 0 else math.sin(math.pi * u) / (math.pi * u)
def cubic(x):
    t = abs(x); return (2*t - 3)*t*t + 1 if t < 1 else 0.0
def box(x): return 1.0 if -0.5 < x <= 0.5 else 0.0
def triangle(x):
    t = abs(x); return 1 - t if t < 1 else 0.0
def bell(x):
    t = abs(x)
    if t < 0.5: return 0.75 - t*t
    if t < 1.5: return 0.5*(t - 1.5)**2
    return 0.0
def bspline(x):
    t = abs(x)
    if t < 1: return 0.5*t**3 - t*t + 2.0/3.0
    if t < 2: return (2 - t)**3 / 6.0
    return 0.0
def mitchell(x):
    t = abs(x)
    if t < 1: return (7*t**3 - 12*t*t + 16.0/3.0) / 6.0
    if t < 2: return (-(7.0/3.0)*t**3 + 12*t*t - 20*t + 32.0/3.0) / 6.0
    return 0.0
def lanczos3(x):
    t = abs(x); return sinc(t)*sinc(t/3.0) if t < 3 else 0.0
SUPPORT = {'cubic': 1, 'box': 0.5, 'triangle': 1, 'bell': 1.5, 'bspline': 2, 'mitchell': 2, 'lanczos3': 3}
def mirror(j, n):
    while j < 0 or j >= n:
        j = -j if j < 0 else 2*n - j - 1
    return j
def contributions(dn, sn, f, s):
    scale = (dn - 1) / (sn - 1) if dn > 1 and sn > 1 else 1.0
    out = []
    for i in range(dn):
        c = i / scale
        w = s / scale if scale < 1 else s
        lst = []
        for j in range(math.ceil(c - w), math.floor(c + w) + 1):
            wt = f((c - j)*scale)*scale if scale < 1 else f(c - j)
            lst.append((mirror(j, sn), wt))
        out.append(lst)
    return out
def pattern(x, y, c): return (x*37 + y*91 + c*53 + x*y*7) % 256
def resample(sw, sh, dw, dh, name):
    f = globals()[name]; s = SUPPORT[name]
    cols = contributions(dw, sw, f, s)
    mid = [[[f32(sum(wt*pattern(j, y, c) for j, wt in cols[i])) for c in range(4)] for i in range(dw)] for y in range(sh)]
    rows = contributions(dh, sh, f, s)
    out = []
    for y in range(dh):
        for x in range(dw):
            for c in range(4):
                v = sum(wt*mid[j][x][c] for j, wt in rows[y]) + 0.5
                out.append(0 if v <= 0 else 255 if v >= 255 else int(v))
    return out
for line in sys.stdin:
    sw, sh, dw, dh, name = line.split()
    print(' '.join(str(b) for b in resample(int(sw), int(sh), int(dw), int(dh), name)))
)";

// The script scales by (destination - 1) / (source - 1). Going from 40 to 3 pixels gives 2/39, so
// lanczos3 reaches 3 * 39 / 2 = 58.5 source pixels each way and some positions are mirrored twice:
// -58 becomes 58, then 21.
struct BitwrapSizeCase {
    int sw, sh, dw, dh;
};

// Source and destination sizes: equal, enlarged, shrunk, a wide filter over a 2-pixel image,
// one-pixel sides on either end and a strong shrink whose filter spans more than the image.
const BitwrapSizeCase kSizes[] = {
    {5, 4, 5, 4}, {3, 2, 7, 5}, {9, 7, 4, 3}, {2, 2, 9, 9},
    {1, 1, 5, 4}, {6, 5, 1, 1}, {5, 1, 9, 3}, {40, 3, 3, 2},
};

// Runs the script once for the whole batch, since starting python per case would be slow. The
// result has one list of bytes per request, in the order of the lines, with channels innermost,
// then x, then y.
std::vector<std::vector<int>> python_references(const std::vector<std::string> &lines) {
    TempFolder folder;
    folder.write("bitwrap.py", kBitwrapPython);
    std::string input;
    for (const auto &l : lines)
        input += l + "\n";
    folder.write("in.txt", input);
    std::string command = test_python3() + " " + folder.full("bitwrap.py") + " < " +
                          folder.full("in.txt") + " > " + folder.full("out.txt");
    // A failed run gives an empty result, which the caller notices because the number of
    // references no longer matches the number of lines.
    if (std::system(command.c_str()) != 0) return {};
    std::istringstream in(folder.read("out.txt"));
    std::vector<std::vector<int>> out;
    for (std::string line; std::getline(in, line);) {
        std::istringstream values(line);
        std::vector<int> bytes;
        for (int v; values >> v;)
            bytes.push_back(v);
        out.push_back(bytes);
    }
    return out;
}

constexpr int kLevelTolerance = 1; // the two sides may round a sum lying on .5 differently

TEST_F(BitwrapFixture, EveryFilterAndSizeMatchesAnIndependentResampler) {
    std::vector<std::string> lines;
    // Sizes outside, filters inside: the comparison loops below must nest the same way, because n
    // indexes both lines and references.
    for (const BitwrapSizeCase &s : kSizes)
        for (const BitwrapFilterName &f : kFilters)
            lines.push_back(std::to_string(s.sw) + " " + std::to_string(s.sh) + " " +
                            std::to_string(s.dw) + " " + std::to_string(s.dh) + " " + f.name);
    auto references = python_references(lines);
    // Stops the test before references[n] could be read past the end.
    ASSERT_EQ(references.size(), lines.size());
    size_t n = 0;
    for (const BitwrapSizeCase &s : kSizes) {
        for (const BitwrapFilterName &f : kFilters) {
            // One reference serves both layouts, because dst.at hides the row order; n moves on
            // only after both have been compared.
            for (bool bottomup : {false, true}) {
                BitwrapImage src(s.sw, s.sh), dst(s.dw, s.dh, bottomup);
                src.fill_pattern();
                t_bitwrap a = src.wrap(), b = dst.wrap();
                // A support of 0 is accepted for these standard filters, while a custom filter
                // with 0 is refused (see the refused arguments below).
                ASSERT_EQ(bitwrap_interp(&a, &b, f.filter, 0), 0) << lines[n];
                const auto &want = references[n];
                // Checked first because the loops below index want without a bounds check.
                ASSERT_EQ(want.size(), static_cast<size_t>(s.dw * s.dh * 4)) << lines[n];
                // Keeps the largest difference over all channels, so a bad case reports one
                // failure instead of one per byte.
                int worst = 0;
                for (int y = 0; y < s.dh; y++)
                    for (int x = 0; x < s.dw; x++)
                        for (int c = 0; c < 4; c++)
                            worst = std::max(
                                worst, std::abs(dst.at(x, y, c) - want[((y * s.dw) + x) * 4 + c]));
                EXPECT_LE(worst, kLevelTolerance) << lines[n] << (bottomup ? " bottom-up" : "");
            }
            n++;
        }
    }
}

TEST_F(BitwrapFixture, FiltersTakeTheirStatedValues) {
    // The box is open on one side: 0.5 counts and -0.5 does not, so a point halfway between two
    // pixels takes one of them, not both or neither.
    EXPECT_DOUBLE_EQ(bitwrap_box_filter(0.5), 1.0);
    EXPECT_DOUBLE_EQ(bitwrap_box_filter(-0.5), 0.0);
    // From the formula, (16/3) / 6 = 8/9 at the centre and (7 - 12 + 16/3) / 6 = 1/18 at distance
    // 1. The centre and its two neighbours add up to 1, which is why a flat image keeps its level
    // at equal size.
    EXPECT_DOUBLE_EQ(bitwrap_mitchell_filter(0), 8.0 / 9.0);
    EXPECT_NEAR(bitwrap_mitchell_filter(1), 1.0 / 18.0, 1e-15);
    EXPECT_NEAR(bitwrap_mitchell_filter(-1), 1.0 / 18.0, 1e-15);
    EXPECT_EQ(bitwrap_mitchell_filter(2), 0.0);
    EXPECT_DOUBLE_EQ(bitwrap_bspline_filter(0), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(bitwrap_bell_filter(1), 0.125);
    EXPECT_DOUBLE_EQ(bitwrap_triangle_filter(-0.25), 0.75);
    EXPECT_DOUBLE_EQ(bitwrap_filter_filter(0.5), 0.5);
    EXPECT_DOUBLE_EQ(bitwrap_lanczos3_filter(0), 1.0);
    // Compared with a tolerance because sin(pi) is not exactly 0 in floating point; at distance 3
    // the filter is cut off, so that value is exactly 0.
    EXPECT_NEAR(bitwrap_lanczos3_filter(1), 0.0, 1e-15);
    EXPECT_EQ(bitwrap_lanczos3_filter(3), 0.0);
    EXPECT_EQ(bitwrap_filter_default(), bitwrap_mitchell_filter);
}

TEST_F(BitwrapFixture, SameSizeMitchellKeepsAFlatImageAndSoftensAnEdge) {
    BitwrapImage src(6, 4), dst(6, 4);
    // Every row is the same, so the column pass changes nothing and the expected values come from
    // the row pass alone.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 6; x++)
            for (int c = 0; c < 4; c++)
                src.at(x, y, c) = x < 3 ? 90 : 180;
    t_bitwrap a = src.wrap(), b = dst.wrap();
    ASSERT_EQ(bitwrap_interp(&a, &b, bitwrap_filter_default(), 0), 0);
    EXPECT_EQ(dst.at(0, 1, 0), 90);
    EXPECT_EQ(dst.at(5, 2, 3), 180);
    EXPECT_EQ(dst.at(2, 0, 0), 95); // 90 * 17/18 + 180 / 18
    // The mirror of the line above: 180 * 17/18 + 90 / 18 = 170 + 5.
    EXPECT_EQ(dst.at(3, 0, 0), 175);
}

// A custom filter: the constant k inside its support.
double g_bitwrap_k = 1.0;
// Ignores the distance, so with support 0.5 on a single pixel each pass is one multiplication by
// k.
double bitwrap_test_constant(double) {
    return g_bitwrap_k;
}

// 1 at the centre, -1 at the neighbours.
double bitwrap_test_signed(double x) {
    // With support 1 it is evaluated at -1, 0 and 1, giving weights -1, 1, -1.
    return std::fabs(x) < 0.5 ? 1.0 : -1.0;
}

TEST_F(BitwrapFixture, SumsRoundHalfUpAndClampToBytes) {
    struct Case {
        double k2; // the two passes multiply by k twice
        unsigned char want;
    };
    // From a level of 100: 254.6 rounds to 255, 254.4 rounds to 254, and 900 is clamped to 255.
    for (Case c : {Case{2.546, 255}, Case{2.544, 254}, Case{9.0, 255}}) {
        BitwrapImage src(1, 1), dst(1, 1);
        src.at(0, 0, 0) = 100;
        // The square root makes the row and column passes together multiply by k2.
        g_bitwrap_k = std::sqrt(c.k2);
        t_bitwrap a = src.wrap(), b = dst.wrap();
        ASSERT_EQ(bitwrap_interp(&a, &b, bitwrap_test_constant, 0.5), 0);
        EXPECT_EQ(dst.at(0, 0, 0), c.want) << c.k2;
    }
    // Over a 3 x 1 image the column pass multiplies by f(-1) + f(0) + f(1) = -1, so the first
    // pixel sums to -(3 - 2 * 0) = -3 and the second to -(0 - 3 - 200) = 203.
    BitwrapImage src(3, 1), dst(3, 1);
    src.at(0, 0, 1) = 3;
    src.at(2, 0, 1) = 200;
    t_bitwrap a = src.wrap(), b = dst.wrap();
    ASSERT_EQ(bitwrap_interp(&a, &b, bitwrap_test_signed, 1.0), 0);
    // The sum of -3 clamps to 0 instead of wrapping round to 253.
    EXPECT_EQ(dst.at(0, 0, 1), 0);
    // The row pass leaves -203 here and the column pass turns it into 203, so this also fails if
    // the result between the passes is clamped to bytes.
    EXPECT_EQ(dst.at(1, 0, 1), 203);
}

TEST_F(BitwrapFixture, RefusedArgumentsLeaveTheDestinationUntouched) {
    BitwrapImage src(4, 4), dst(5, 5);
    src.fill_pattern();
    // A non-zero fill, so that a refused call which cleared the destination would show as a
    // change.
    std::fill(dst.bytes.begin(), dst.bytes.end(), 7);
    const auto untouched = dst.bytes;
    struct Case {
        const char *what;
        // Changes the two descriptors only, not the images, to make the one fault the case is
        // about.
        void (*spoil)(t_bitwrap &, t_bitwrap &);
        t_bitwrap_filter filter;
        double support;
    };
    // The custom filter appears where the support itself is at fault, since the standard filters
    // are accepted with 0. In the short-row case, 8 bytes cannot hold the 5 * 4 = 20 bytes of a
    // destination row.
    const Case cases[] = {
        {"three planes", [](t_bitwrap &a, t_bitwrap &b) { a.planecount = b.planecount = 3; },
         bitwrap_box_filter, 0},
        {"planes differ", [](t_bitwrap &, t_bitwrap &b) { b.planecount = 3; }, bitwrap_box_filter,
         0},
        {"depths differ", [](t_bitwrap &, t_bitwrap &b) { b.depth = 16; }, bitwrap_box_filter, 0},
        {"no filter", [](t_bitwrap &, t_bitwrap &) {}, nullptr, 0},
        {"no support", [](t_bitwrap &, t_bitwrap &) {}, bitwrap_test_constant, 0},
        {"NaN support", [](t_bitwrap &, t_bitwrap &) {}, bitwrap_test_constant, NAN},
        {"huge support", [](t_bitwrap &, t_bitwrap &) {}, bitwrap_test_constant, 1e12},
        {"empty source", [](t_bitwrap &a, t_bitwrap &) { a.width = 0; }, bitwrap_box_filter, 0},
        {"negative height", [](t_bitwrap &, t_bitwrap &b) { b.height = -5; }, bitwrap_box_filter,
         0},
        {"rows too short", [](t_bitwrap &, t_bitwrap &b) { b.rowbytes = 8; }, bitwrap_box_filter,
         0},
        {"no pixels", [](t_bitwrap &a, t_bitwrap &) { a.data = nullptr; }, bitwrap_box_filter, 0},
    };
    for (const Case &c : cases) {
        // Wrapped afresh for each case, so one case's change does not carry over into the next.
        t_bitwrap a = src.wrap(), b = dst.wrap();
        c.spoil(a, b);
        EXPECT_EQ(bitwrap_interp(&a, &b, c.filter, c.support), -1) << c.what;
        EXPECT_EQ(dst.bytes, untouched) << c.what;
    }
    t_bitwrap a = src.wrap(), b = dst.wrap();
    EXPECT_EQ(bitwrap_interp(nullptr, &b, bitwrap_box_filter, 0), -1);
    EXPECT_EQ(bitwrap_interp(&a, nullptr, bitwrap_box_filter, 0), -1);
}

// A plain test rather than one on the fixture, because it controls when the tables exist. It ends
// with them freed, which the fixture's tests tolerate as each sets them up itself.
TEST(Bitwrap, StandardFiltersNeedTheirTables) {
    BitwrapImage src(2, 2), dst(2, 2);
    t_bitwrap a = src.wrap(), b = dst.wrap();
    bitwrap_free(); // as before the start-up step, whichever test ran earlier
    EXPECT_EQ(bitwrap_interp(&a, &b, bitwrap_mitchell_filter, 2), -1);
    bitwrap_init();
    EXPECT_EQ(bitwrap_interp(&a, &b, bitwrap_mitchell_filter, 2), 0);
    bitwrap_free();
    // The same call succeeded just before, so the refusal can only come from the freed tables.
    EXPECT_EQ(bitwrap_interp(&a, &b, bitwrap_mitchell_filter, 2), -1);
    EXPECT_EQ(bitwrap_wrap_gworld(), -1);
}

} // namespace
