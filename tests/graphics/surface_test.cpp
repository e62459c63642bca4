// image surface tests: creation, caller data, pixels, locks, scrolling, PNG and JPEG files.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <vector>

#include "graphics/drawable_file.h"
#include "graphics/jgraphics_internal.h"
#include "graphics/jgraphics_resource.h"
#include "tests/graphics/graphics_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_folder.h"

namespace {

// Drives the image surface calls and checks their results through pixels, strides, reference
// counts, file bytes and posted errors. Surfaces filled by painted() are encoded to memory or
// written into a temporary folder, then read back, in several tests after their header bytes have
// been patched to declare another size. File calls take a folder id and a name, and folder_of()
// supplies the id. Surfaces are counted, so each create or reference needs its own destroy, and
// encoded bytes are released with sysmem_freeptr once they have been used or copied.
t_pathid folder_of(const TempFolder &temp) {
    t_pathid path = 0;
    char name[MAX_PATH_CHARS] = {};
    // The call splits a full path into folder and file name. The appended "/x" is there to be
    // split off, which leaves the temporary folder itself as the id; the name is thrown away.
    path_frompotentialpathname((temp.root() + "/x").c_str(), &path, name);
    return path;
}

// Big-endian 32-bit value at the offset.
uint32_t be32(const std::string &bytes, size_t at) {
    // Each byte goes through unsigned char first, since a plain char may be signed and a byte of
    // 0x80 or more would spread its sign over the upper bits. The bytes 00 00 0b 13 give 11 * 256
    // + 19 = 2835.
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
           static_cast<unsigned char>(bytes[at + 3]);
}

// Red grows with x and green with y, so a pixel that was moved, or read with its axes swapped,
// shows in its colour. Row 20 of 100 has green 0.2. The caller owns the surface.
t_jsurface *painted(int w, int h) {
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            jgraphics_image_surface_set_pixel(s, x, y, {x / double(w), y / double(h), 0.5, 1.0});
    return s;
}

TEST(JgraphicsSurface, CreateGivesClearedImagesAndRefusesBadSizes) {
    // A size of zero is raised to one pixel, not refused.
    t_jsurface *s = jgraphics_image_surface_create(0, 0, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(s), 1);
    EXPECT_EQ(jgraphics_image_surface_get_height(s), 1);
    // Starts at ones, so the zero alpha checked below must have been written by the call.
    t_jrgba c = {1, 1, 1, 1};
    jgraphics_image_surface_get_pixel(s, 0, 0, &c);
    EXPECT_EQ(c.alpha, 0.0);
    jgraphics_surface_destroy(s);
    // The negative sizes must not be wrapped into large ones. INT_MAX squared times four bytes
    // does not fit a signed 64-bit count, while 100000 squared does, at 40 GB, and must be refused
    // all the same.
    const struct {
        t_atom_long w, h;
    } bad[] = {{-1, 10}, {10, -5}, {INT_MAX, INT_MAX}, {100000, 100000}};
    for (const auto &b : bad)
        EXPECT_EQ(jgraphics_image_surface_create(0, b.w, b.h), nullptr) << b.w << "x" << b.h;
    EXPECT_EQ(jgraphics_image_surface_get_width(nullptr), 0);
    EXPECT_EQ(jgraphics_surface_destroy(nullptr), 0);
}

TEST(JgraphicsSurface, PremultipliedCallerDataAndItsFreeCallback) {
    // Four pixels in two rows of 8 bytes, each pixel as blue, green, red, alpha.
    std::vector<unsigned char> data = {50, 100, 200, 128, 9, 9, 9, 0, 1, 2, 3, 255, 0, 0, 0, 0};
    int freed = 0;
    // The colours are multiplied by alpha in place, in the caller's own memory, so data changes at
    // once. The callback counts its runs through the pointer given last.
    t_jsurface *s = jgraphics_image_surface_create_for_data_premult(
        data.data(), 0, 2, 2, 8, [](void *arg) { ++*static_cast<int *>(arg); }, &freed);
    ASSERT_NE(s, nullptr);
    // 50 * 128 / 255 = 25.1, 100 gives 50.2 and 200 gives 100.4, each stored as the nearest whole
    // number.
    EXPECT_EQ(data[0], 25); // blue 50, green 100, red 200 at alpha 128
    EXPECT_EQ(data[1], 50);
    EXPECT_EQ(data[2], 100);
    EXPECT_EQ(data[3], 128);
    EXPECT_EQ(data[4], 0); // alpha 0 clears the colour
    EXPECT_EQ(data[8], 1); // alpha 255 stays
    t_jgraphics *g = jgraphics_create(s);
    jgraphics_set_source_rgb(g, 1, 1, 1);
    jgraphics_rectangle_fill_fast(g, 1, 1, 1, 1);
    // Pixel (1, 1) starts at 1 * 8 + 1 * 4 = 12.
    EXPECT_EQ(data[12], 255); // drawing writes into the caller's memory
    // The second reference carries the surface past the first destroy, so the callback may run
    // only at the last one, and only once. Calling it earlier would let the caller free memory
    // that is still in use.
    jgraphics_surface_reference(s);
    jgraphics_surface_destroy(s);
    jgraphics_destroy(g);
    EXPECT_EQ(freed, 0);
    jgraphics_surface_destroy(s);
    EXPECT_EQ(freed, 1);
}

TEST(JgraphicsSurface, CallerDataOfOneChannelIsOneBytePerPixel) {
    std::vector<unsigned char> data(3 * 2, 0);
    // Row 1, column 1 with rows of 3 bytes: 1 * 3 + 1 = 4.
    data[4] = 255;
    t_jsurface *s =
        jgraphics_image_surface_create_for_data(data.data(), 2, 3, 2, 3, nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    t_jrgba c{};
    jgraphics_image_surface_get_pixel(s, 1, 1, &c);
    EXPECT_EQ(c.alpha, 1.0);
    jgraphics_image_surface_get_pixel(s, 0, 1, &c);
    EXPECT_EQ(c.alpha, 0.0);
    jgraphics_surface_destroy(s);
    // Format 0 takes 4 bytes a pixel, so three pixels need rows of 12 bytes and 3 are too few.
    EXPECT_EQ(jgraphics_image_surface_create_for_data(data.data(), 0, 3, 2, 3, nullptr, nullptr),
              nullptr); // rows shorter than the pixels
    // The row length is sufficient here, which leaves the null data as the reason for the refusal.
    EXPECT_EQ(jgraphics_image_surface_create_for_data(nullptr, 0, 3, 2, 12, nullptr, nullptr),
              nullptr);
}

TEST(JgraphicsSurface, LockpixelsClampsTheRectangle) {
    t_jsurface *s = jgraphics_image_surface_create(0, 10, 10);
    t_atom_long line = 0, pixel = 0;
    // The rectangle spans -5 to 3 both ways, so 3 by 3 pixels remain inside the image and the
    // pointer is that of the first of them.
    unsigned char *p = jgraphics_image_surface_lockpixels(s, -5, -5, 8, 8, &line, &pixel);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(pixel, 4);
    // Ten pixels of 4 bytes are the least a row can take; rows may be padded beyond that.
    EXPECT_GE(line, 40);
    p[3] = 255; // pixel (0, 0): the clamped rectangle starts there
    jgraphics_image_surface_unlockpixels(s, p);
    t_jrgba c{};
    jgraphics_image_surface_get_pixel(s, 0, 0, &c);
    EXPECT_EQ(c.alpha, 1.0);
    // Column 10 is the first one outside, so nothing remains after clamping.
    EXPECT_EQ(jgraphics_image_surface_lockpixels(s, 10, 0, 5, 5, nullptr, nullptr), nullptr);
    EXPECT_EQ(jgraphics_image_surface_lockpixels(s, 2, 2, 0, 5, nullptr, nullptr), nullptr);
    // Adding x and width as ints would overflow; the clamping has to give null without wrapping
    // round to a rectangle that seems to lie inside.
    EXPECT_EQ(jgraphics_image_surface_lockpixels(s, INT_MAX, 0, INT_MAX, 1, nullptr, nullptr),
              nullptr);
    // Only pixel (9, 9) is left of this rectangle. Both strides may be null when the caller has no
    // use for them.
    EXPECT_NE(jgraphics_image_surface_lockpixels_readonly(s, 9, 9, 100, 100, nullptr, nullptr),
              nullptr);
    jgraphics_image_surface_unlockpixels_readonly(s, nullptr);
    jgraphics_surface_destroy(s);
}

TEST(JgraphicsSurface, ScrollReportsTheUncoveredStripAndClearClears) {
    t_jsurface *s = painted(100, 100);
    t_jpath *invalid = nullptr;
    // Moving everything down by 10 leaves the top 10 rows without a source; they come back as a
    // path that the caller must destroy.
    jgraphics_image_surface_scroll(s, 0, 0, 100, 100, 0, 10, &invalid);
    ASSERT_NE(invalid, nullptr);
    Canvas c(100, 100);
    // A path has no size query of its own here, so it is appended to a scratch context and its
    // extents are measured there.
    jgraphics_append_path(c.g, invalid);
    double x1, y1, x2, y2;
    jgraphics_fill_extents(c.g, &x1, &y1, &x2, &y2);
    EXPECT_EQ(x1, 0.0);
    EXPECT_EQ(y1, 0.0);
    EXPECT_EQ(x2, 100.0);
    EXPECT_EQ(y2, 10.0);
    jgraphics_path_destroy(invalid);
    t_jrgba moved{};
    jgraphics_image_surface_get_pixel(s, 0, 30, &moved);
    EXPECT_NEAR(moved.green, 0.2, 0.01); // row 20 moved down to 30
    jgraphics_image_surface_clear(s, 0, 0, 5, 5);
    // (4, 4) is the last pixel inside the cleared 5 by 5 square.
    jgraphics_image_surface_get_pixel(s, 4, 4, &moved);
    EXPECT_EQ(moved.alpha, 0.0);
    jgraphics_surface_destroy(s);
}

TEST(JgraphicsSurface, WritepngRecordsTheResolutionAndReadsBackEqual) {
    TempFolder temp;
    const t_pathid path = folder_of(temp);
    t_jsurface *s = painted(16, 8);
    // 72 dots per inch are 72 / 0.0254 = 2834.6 dots per metre, recorded as 2835.
    ASSERT_EQ(jgraphics_image_surface_writepng(s, "out.png", path, 72), 0);
    const std::string bytes = temp.read("out.png");
    const size_t phys = bytes.find("pHYs");
    ASSERT_NE(phys, std::string::npos);
    // The chunk's data follows its four-letter name: 4 bytes across, 4 bytes down, then the unit
    // byte, hence the offsets 4, 8 and 12.
    EXPECT_EQ(be32(bytes, phys + 4), 2835u);
    EXPECT_EQ(be32(bytes, phys + 8), 2835u);
    EXPECT_EQ(bytes[phys + 12], 1); // unit: the metre
    t_jsurface *back = jgraphics_image_surface_create_from_file("out.png", path);
    ASSERT_NE(back, nullptr);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 16; x++) {
            t_jrgba a{}, b{};
            jgraphics_image_surface_get_pixel(s, x, y, &a);
            jgraphics_image_surface_get_pixel(back, x, y, &b);
            // Compared as packed 8-bit channels, the form in which both images hold their pixels.
            // Alpha is 1 throughout, so no colour is lost to premultiplying.
            ASSERT_EQ(jrgba_to_colour(&a).getARGB(), jrgba_to_colour(&b).getARGB())
                << x << "," << y;
        }
    // A resolution of 0 means none is recorded, so the chunk must be left out altogether.
    ASSERT_EQ(jgraphics_image_surface_writepng(s, "plain.png", path, 0), 0);
    EXPECT_EQ(temp.read("plain.png").find("pHYs"), std::string::npos);
    jgraphics_surface_destroy(back);
    jgraphics_surface_destroy(s);
}

TEST(JgraphicsSurface, AFailedWritepngKeepsTheOldFile) {
    TempFolder temp;
    temp.write("keep.png", "old");
    const t_pathid path = folder_of(temp);
    // Null data gives no surface, so the write below is handed null and must fail before it
    // touches keep.png.
    t_jsurface *none =
        jgraphics_image_surface_create_for_data(nullptr, 0, 1, 1, 4, nullptr, nullptr);
    EXPECT_EQ(jgraphics_image_surface_writepng(none, "keep.png", path, 72), -1);
    t_jsurface *s = painted(2, 2);
    // The folder "missing" does not exist, so here a good surface fails on its destination.
    EXPECT_EQ(jgraphics_image_surface_writepng(s, "missing/keep.png", path, 72), -1);
    EXPECT_EQ(temp.read("keep.png"), "old");
    ASSERT_EQ(jgraphics_image_surface_writepng(s, "keep.png", path, 72), 0);
    // A PNG file starts with the byte 0x89 followed by these three letters.
    EXPECT_EQ(temp.read("keep.png").substr(1, 3), "PNG");
    jgraphics_surface_destroy(s);
}

TEST(JgraphicsSurface, FiledataEncodesPngAndJpegOnly) {
    t_jsurface *s = painted(8, 8);
    void *data = nullptr;
    // Starts at 99 so that the 0 expected after the refused type 2 must have been set by the call.
    t_ptr_size size = 99;
    EXPECT_NE(jgraphics_write_image_surface_to_filedata(s, 2, &data, &size), 0);
    EXPECT_EQ(size, 0u);
    // Type 0 is PNG and type 1 is JPEG. Only the width is compared after reading back, since JPEG
    // does not keep pixels exactly.
    for (t_atom_long type : {0, 1}) {
        ASSERT_EQ(jgraphics_write_image_surface_to_filedata(s, type, &data, &size), 0);
        ASSERT_GT(size, 0u);
        t_jsurface *back = jgraphics_image_surface_create_from_filedata(data, size);
        ASSERT_NE(back, nullptr) << type;
        EXPECT_EQ(jgraphics_image_surface_get_width(back), 8);
        jgraphics_surface_destroy(back);
        // The encoded bytes belong to the caller; the surface read from them no longer needs them.
        sysmem_freeptr(data);
    }
    EXPECT_EQ(jgraphics_image_surface_create_from_filedata(nullptr, 10), nullptr);
    EXPECT_EQ(jgraphics_image_surface_create_from_filedata("not an image", 12), nullptr);
    jgraphics_surface_destroy(s);
}

// Writes a painted 4 x 4 image as the PNG file of that name in the folder.
bool write_painted_png(t_pathid path, const char *name) {
    t_jsurface *s = painted(4, 4);
    const bool written = jgraphics_image_surface_writepng(s, name, path, 0) == 0;
    jgraphics_surface_destroy(s);
    return written;
}

TEST(JgraphicsSurface, ReferencedSurfacesAreSharedByNameAndFolder) {
    TempFolder temp;
    const t_pathid path = folder_of(temp);
    ASSERT_TRUE(write_painted_png(path, "shared.png"));
    t_jsurface *a = jgraphics_image_surface_create_referenced("shared.png", path);
    t_jsurface *b = jgraphics_image_surface_create_referenced("shared.png", path);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    // The second request finds the loaded surface and adds a reference, so each of the two needs
    // its own destroy.
    EXPECT_EQ(a->refcount, 2);
    jgraphics_surface_destroy(a);
    jgraphics_surface_destroy(b);
    // Both references are gone, so this request must load the file again and not find the name of
    // a destroyed surface.
    t_jsurface *c = jgraphics_image_surface_create_referenced("shared.png", path);
    ASSERT_NE(c, nullptr);
    jgraphics_surface_destroy(c);
    EXPECT_EQ(jgraphics_image_surface_create_referenced("none.png", path), nullptr);
    // A name of 5000 characters must end in null on both the shared and the plain route.
    const std::string longname(5000, 'n');
    EXPECT_EQ(jgraphics_image_surface_create_referenced(longname.c_str(), path), nullptr);
    EXPECT_EQ(jgraphics_image_surface_create_from_file(longname.c_str(), path), nullptr);
}

// A freed surface leaves the shared table at once, so the next request for its file reads the
// file again; the record stays for the last destroy.
TEST(JgraphicsSurface, FreeEmptiesTheSurfaceAndForgetsItsSharedName) {
    TempFolder temp;
    const t_pathid path = folder_of(temp);
    ASSERT_TRUE(write_painted_png(path, "freed.png"));
    t_jsurface *a = jgraphics_image_surface_create_referenced("freed.png", path);
    ASSERT_NE(a, nullptr);
    t_atom_long linestride = 0, pixelstride = 0;
    // The lock is left open on purpose, so that the free below has one to drop.
    EXPECT_NE(jgraphics_image_surface_lockpixels(a, 0, 0, 4, 4, &linestride, &pixelstride),
              nullptr);
    // Unlike destroy, free gives up the pixels whatever the count. The record itself stays valid,
    // which is why its fields can still be read.
    jgraphics_surface_free(a);
    EXPECT_EQ(jgraphics_image_surface_get_width(a), 0);
    EXPECT_EQ(a->key, nullptr);
    EXPECT_EQ(a->lock, nullptr);
    t_jsurface *b = jgraphics_image_surface_create_referenced("freed.png", path);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    EXPECT_EQ(jgraphics_image_surface_get_width(b), 4);
    // Both records came from the same file name. Destroying the old one must not take out the
    // table entry that now belongs to b.
    jgraphics_surface_destroy(a); // b keeps its name
    // This adds a second reference to b, hence the two destroys that follow.
    EXPECT_EQ(jgraphics_image_surface_create_referenced("freed.png", path), b);
    jgraphics_surface_destroy(b);
    jgraphics_surface_destroy(b);
    jgraphics_surface_free(nullptr);
}

TEST(JgraphicsSurface, AnRgbFileBecomesArgbWhileRgbBytesStayRgb) {
    t_jsurface *rgb = jgraphics_image_surface_create(JGRAPHICS_FORMAT_RGB24, 3, 3);
    void *data = nullptr;
    t_ptr_size size = 0;
    ASSERT_EQ(jgraphics_write_image_surface_to_filedata(rgb, 0, &data, &size), 0);
    t_jsurface *mem = jgraphics_image_surface_create_from_filedata(data, size);
    ASSERT_NE(mem, nullptr);
    t_atom_long pixel = 0;
    // The lock is taken only for its pixel stride, which tells the format: 3 bytes for RGB, 4 for
    // ARGB.
    jgraphics_image_surface_lockpixels(mem, 0, 0, 1, 1, nullptr, &pixel);
    EXPECT_EQ(pixel, 3);
    TempFolder temp;
    // The same bytes go into a file, so the route they are read by is the only difference between
    // the two results.
    temp.write("rgb.png", std::string(static_cast<char *>(data), size));
    t_jsurface *file = jgraphics_image_surface_create_from_file("rgb.png", folder_of(temp));
    ASSERT_NE(file, nullptr);
    jgraphics_image_surface_lockpixels(file, 0, 0, 1, 1, nullptr, &pixel);
    EXPECT_EQ(pixel, 4);
    sysmem_freeptr(data);
    for (t_jsurface *x : {rgb, mem, file})
        jgraphics_surface_destroy(x);
}

TEST(JgraphicsSurface, DrawScalesAndTakesTheFastColoursAlpha) {
    t_jsurface *img = jgraphics_image_surface_create(0, 2, 2);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++)
            jgraphics_image_surface_set_pixel(img, x, y, {1, 0, 0, 1});
    Canvas c(20, 20);
    // Only the alpha of this black is used: the red image is drawn at half strength, 0.5 * 255 =
    // 127.5, hence 128 give or take one.
    jgraphics_set_source_rgba(c.g, 0, 0, 0, 0.5);
    jgraphics_image_surface_draw(c.g, img, {0, 0, 2, 2}, {4, 4, 8, 8});
    // The target covers pixels 4 to 11 both ways, so (6, 6) lies inside while (3, 3) and (12, 12)
    // lie just outside.
    EXPECT_NEAR(c.alpha(6, 6), 128, 1);
    EXPECT_EQ(c.alpha(3, 3), 0);
    EXPECT_EQ(c.alpha(12, 12), 0);
    // Sets the alpha back to 1, otherwise the fast draw below would be half transparent too.
    jgraphics_set_source_rgb(c.g, 0, 0, 0);
    jgraphics_translate(c.g, 15, 15);
    // This draws unscaled at the origin, moved here to (15, 15), so the 2 by 2 image covers pixels
    // 15 and 16 and leaves 17 clear.
    jgraphics_image_surface_draw_fast(c.g, img);
    EXPECT_EQ(c.at(15, 15), 0xffff0000u);
    EXPECT_EQ(c.at(17, 17), kClear);
    jgraphics_surface_destroy(img);
}

TEST(JgraphicsSurface, DrawOutOfReachOrFromAnEmptySourceDrawsNothing) {
    t_jsurface *img = jgraphics_image_surface_create(0, 2, 2);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++)
            jgraphics_image_surface_set_pixel(img, x, y, {1, 0, 0, 1});
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // In turn: a source far outside the image, a source without width, a target too wide, a scale
    // too large, and a target at infinity and at NaN. The too wide target does cover the canvas,
    // so the whole draw is dropped, not clipped to what is visible.
    const struct {
        t_rect src, dst;
        double scale;
    } cases[] = {
        {{1.6e32, 8, 2, 2}, {0, 0, 8, 8}, 1}, {{0, 0, 0, 2}, {0, 0, 8, 8}, 1},
        {{0, 0, 2, 2}, {0, 0, 1e30, 8}, 1},   {{0, 0, 2, 2}, {0, 0, 8, 8}, 1e30},
        {{0, 0, 2, 2}, {kInf, 0, 8, 8}, 1},   {{0, 0, 2, 2}, {std::nan(""), 0, 8, 8}, 1},
    };
    for (const auto &c : cases) {
        Canvas canvas(20, 20);
        jgraphics_set_source_rgb(canvas.g, 0, 0, 0);
        jgraphics_scale(canvas.g, c.scale, c.scale);
        jgraphics_image_surface_draw(canvas.g, img, c.src, c.dst);
        // Looks at every third pixel, 49 in all, which is enough to catch a stray fill.
        for (int y = 0; y < 20; y += 3)
            for (int x = 0; x < 20; x += 3)
                EXPECT_EQ(canvas.at(x, y), kClear) << x << "," << y << " scale " << c.scale;
    }
    // The fast draw takes its place from the transform alone, so the bad values come in through
    // translate.
    for (double far : {1e30, -kInf, std::nan("")}) {
        Canvas canvas(20, 20);
        jgraphics_translate(canvas.g, far, 0);
        jgraphics_image_surface_draw_fast(canvas.g, img);
        EXPECT_EQ(canvas.at(0, 0), kClear) << far;
    }
    jgraphics_surface_destroy(img);
}

TEST(JgraphicsSurface, DeviceOffsetAndFileTypes) {
    t_jsurface *s = jgraphics_image_surface_create(0, 4, 4);
    jgraphics_surface_set_device_offset(s, 2.5, -1);
    double x = 0, y = 0;
    jgraphics_surface_get_device_offset(s, &x, &y);
    EXPECT_EQ(x, 2.5);
    EXPECT_EQ(y, -1.0);
    jgraphics_surface_destroy(s);
    t_atom_long count = 0;
    t_fourcc *types = nullptr;
    // Starts at 1 so that the 0 checked below must come from the call; the test accordingly leaves
    // the list unfreed.
    char alloc = 1;
    EXPECT_EQ(jgraphics_getfiletypes(nullptr, &count, &types, &alloc), 0);
    EXPECT_EQ(count, 34);
    EXPECT_EQ(alloc, 0);
    EXPECT_EQ(types[0], VEK_FOURCC('M', 'o', 'o', 'V'));
    EXPECT_EQ(types[33], VEK_FOURCC('s', 'v', 'g', ' '));
}

} // namespace

namespace {

// Encoded bytes of a small painted surface.
std::string encoded(t_atom_long type) {
    // Width and height differ so that a reader mixing them up is noticed; tests below count on 6
    // by 5.
    t_jsurface *s = painted(6, 5);
    void *data = nullptr;
    t_ptr_size size = 0;
    jgraphics_write_image_surface_to_filedata(s, type, &data, &size);
    // Copied with its size, since encoded bytes contain zeros, and before the buffer is freed.
    std::string bytes(static_cast<char *>(data), size);
    sysmem_freeptr(data);
    jgraphics_surface_destroy(s);
    return bytes;
}

TEST(JgraphicsSurface, TruncatedAndDamagedImageBytesGiveNullOrASurface) {
    const std::string gif = "GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04"
                            "\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x02"
                            "\x84Q\x00;";
    for (const std::string &whole : {encoded(0), encoded(1), gif}) {
        // Tries each length from nothing up to one byte short. A reader may give null or a partly
        // filled surface, but a surface it does give must have a width.
        for (size_t cut = 0; cut < whole.size(); cut++) {
            t_jsurface *s = jgraphics_image_surface_create_from_filedata(whole.data(), cut);
            if (s) {
                EXPECT_GT(jgraphics_image_surface_get_width(s), 0);
            }
            // Destroying null is allowed, so the refused cuts need no branch of their own.
            jgraphics_surface_destroy(s);
        }
        std::string damaged = whole;
        // Flips every seventh byte from 16 on, which leaves the signature whole so that the
        // decoder is still chosen. The result isn't checked; the bytes only have to be survived.
        for (size_t i = 16; i < damaged.size(); i += 7)
            damaged[i] = static_cast<char>(~damaged[i]);
        jgraphics_surface_destroy(
            jgraphics_image_surface_create_from_filedata(damaged.data(), damaged.size()));
    }
    // A header declaring an image larger than a surface may be is refused before decoding.
    std::string huge = encoded(0);
    // In a PNG the width is at byte 16 and the height at 20, both big-endian: 00 01 00 00 is
    // 65536. The length 4 is given because the string contains zeros.
    for (size_t at : {16u, 20u})
        huge.replace(at, 4, std::string("\x00\x01\x00\x00", 4));
    EXPECT_EQ(jgraphics_image_surface_create_from_filedata(huge.data(), huge.size()), nullptr);
}

// The size an image header declares is found as the decoders find it, whatever lies between
// the segments before the frame.
TEST(JgraphicsSurface, HeaderSizeIsFoundPastFillStuffingAndLengthlessMarkers) {
    // Marker ff c2, a length of 17, a precision of 8, then height 2 before width 3. Only 9 bytes
    // are given, just enough to reach the end of the width.
    const std::string frame = std::string("\xff\xc2\x00\x11\x08\x00\x02\x00\x03", 9);
    struct Case {
        const char *name;
        std::string bytes;
        bool found;
        int64_t width = 0, height = 0;
    };
    // A marker may be preceded by extra ff bytes; ff 00 is no marker, and ff d0 has no length
    // after it. A length below two can't cover its own two bytes, so the search goes on behind it.
    // The scan marker ff da ends the search. The GIF size is little-endian: 05 01 is 256 + 5 =
    // 261.
    const Case cases[] = {
        {"frame first", "\xff\xd8" + frame, true, 3, 2},
        {"after a segment", std::string("\xff\xd8\xff\xe0\x00\x04\xaa\xbb", 8) + frame, true, 3, 2},
        {"stuffed zero and stray bytes", std::string("\xff\xd8\xff\x00\xe0\x10JFIF", 10) + frame,
         true, 3, 2},
        {"fill bytes", std::string("\xff\xd8\xff\xff\xff", 5) + frame.substr(1), true, 3, 2},
        {"restart marker", std::string("\xff\xd8\xff\xd0", 4) + frame, true, 3, 2},
        {"length below two", std::string("\xff\xd8\xff\xe0\x00\x00", 6) + frame, true, 3, 2},
        {"scan before the frame", std::string("\xff\xd8\xff\xda\x00\x02", 6) + frame, false, 0, 0},
        {"frame cut short", std::string("\xff\xd8") + frame.substr(0, 8), false, 0, 0},
        {"segment longer than the bytes", std::string("\xff\xd8\xff\xe0\xff\xff", 6) + frame, false,
         0, 0},
        {"png",
         std::string("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x01\x00\x00\x00\x00\x07", 24),
         true, 256, 7},
        {"gif", std::string("GIF89a\x05\x01\x06\x00", 10), true, 261, 6},
        {"none", "not an image at all", false, 0, 0},
    };
    for (const Case &c : cases) {
        int64_t w = -1, h = -1;
        EXPECT_EQ(jgraphics_image_header_size(c.bytes.data(), c.bytes.size(), w, h), c.found)
            << c.name;
        if (c.found) {
            EXPECT_EQ(w, c.width) << c.name;
            EXPECT_EQ(h, c.height) << c.name;
        }
    }
}

// Bytes declaring a larger image than outside bytes may give are refused with an error before
// a decoder allocates for them, even where a decoder skips stray bytes before the frame.
TEST(JgraphicsSurface, ImageBytesDeclaringATooLargeSizeAreRefusedWithAnError) {
    const std::string jpeg = encoded(1);
    // The search starts behind the two bytes that open the file and finds the baseline frame
    // marker.
    const size_t sof = jpeg.find("\xff\xc0", 2);
    ASSERT_NE(sof, std::string::npos);
    std::string large = jpeg;
    // The marker, the length and the precision take 5 bytes, and the height comes before the
    // width.
    large.replace(sof + 5, 4, std::string("\x20\x01\x20\x00", 4)); // 8192 wide, 8193 high
    // Inserted only after the size is patched, because it moves the frame by 4 bytes and sof would
    // no longer point to it.
    large.insert(2, std::string("\xff\x00\x12\x34", 4));
    std::string png = encoded(0);
    // PNG puts the width first, so the two values are in the opposite order from the JPEG patch.
    png.replace(16, 8, std::string("\x00\x00\x20\x00\x00\x00\x20\x01", 8));
    static const char kGif[] = "GIF89a\x01\x20\x01\x20\x80\x00\x00\x00\x00\x00\xff\xff\xff,"
                               "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;";
    // Built from the array's size less its terminator, which keeps the zero bytes inside. The
    // screen size 01 20 is little-endian, 0x2001 = 8193, though the one frame is a single pixel.
    const std::string gif(kGif, sizeof kGif - 1);
    // The first six bytes are the opening marker and the four stray bytes; the unpatched rest of
    // the JPEG follows.
    const std::string stuffedOnly = large.substr(0, 6) + jpeg.substr(2);
    struct Case {
        const char *name;
        std::string bytes;
        const char *error;
    };
    const Case cases[] = {
        {"jpeg behind stray bytes", large,
         "jgraphics: image of 8192 by 8193 pixels is too large to read"},
        {"png", png, "jgraphics: image of 8192 by 8193 pixels is too large to read"},
        {"gif", gif, "jgraphics: image of 8193 by 8193 pixels is too large to read"},
    };
    for (const Case &c : cases) {
        // A fresh capture for each case, so that the message of an earlier one can't satisfy this
        // one.
        ConsoleCapture console;
        EXPECT_EQ(jgraphics_image_surface_create_from_filedata(c.bytes.data(), c.bytes.size()),
                  nullptr)
            << c.name;
        EXPECT_TRUE(console.posted(c.error)) << c.name << ::testing::PrintToString(console.texts());
    }
    // The same stray bytes before a frame of a usable size leave the image readable.
    ConsoleCapture console;
    t_jsurface *s =
        jgraphics_image_surface_create_from_filedata(stuffedOnly.data(), stuffedOnly.size());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(s), 6);
    EXPECT_EQ(jgraphics_image_surface_get_height(s), 5);
    EXPECT_TRUE(console.texts().empty()) << ::testing::PrintToString(console.texts());
    jgraphics_surface_destroy(s);
}

TEST(JgraphicsSurface, DrawingsFromFilesGoThroughTheCheckedReaders) {
    TempFolder temp;
    std::string large = encoded(0);
    large.replace(16, 8, std::string("\x00\x00\x20\x00\x00\x00\x20\x01", 8)); // 8192 x 8193
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" "
                            "height=\"10\"><rect width=\"20\" height=\"10\"/></svg>";
    temp.write("note.txt", "50");
    // Points to a real file: picture.png is written by the first case, before this drawing is
    // read. The empty bounds therefore show that the link was not followed, not that its target
    // was absent.
    const std::string linked = "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                               "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><image xlink:href=\"" +
                               temp.full("picture.png") + "\" width=\"5\" height=\"5\"/></svg>";
    struct Case {
        const char *name;
        std::string bytes;
        int width; // of the drawing read as an image; -1 when nothing is read
        const char *error;
    };
    // Content decides, not the suffix: an SVG without one is recognised behind a byte order mark
    // and blank space, and words in a .png file are not a picture. The cut PNG ends within its
    // first chunk, which runs to byte 33.
    const Case cases[] = {
        {"picture.png", encoded(0), 6, nullptr},
        {"picture.jpg", encoded(1), 6, nullptr},
        {"drawing.svg", svg, 20, nullptr},
        {"drawing-without-suffix", "\xef\xbb\xbf\n  " + svg, 20, nullptr},
        {"linked.svg", linked, 0, nullptr}, // the linked picture is not loaded
        {"large.png", large, -1, "jgraphics: image of 8192 by 8193 pixels is too large to read"},
        {"damaged.png", encoded(0).substr(0, 30), -1, nullptr},
        {"text.png", "not a picture", -1, nullptr},
    };
    for (const Case &c : cases) {
        temp.write(c.name, c.bytes);
        ConsoleCapture console;
        std::unique_ptr<juce::Drawable> d = drawable_fromimagefile(temp.full(c.name).c_str());
        // The right edge equals the width for drawings that start at 0, and -1 stands for no
        // drawing at all.
        EXPECT_EQ(d ? d->getDrawableBounds().toNearestInt().getRight() : -1, c.width) << c.name;
        if (c.error) {
            EXPECT_TRUE(console.posted(c.error))
                << c.name << ::testing::PrintToString(console.texts());
        }
    }
    EXPECT_NE(drawable_fromsvgfile(temp.full("drawing.svg").c_str()), nullptr);
    EXPECT_EQ(drawable_fromsvgfile(temp.full("absent.svg").c_str()), nullptr);
    EXPECT_EQ(drawable_fromimagefile(temp.full("absent.png").c_str()), nullptr);
    EXPECT_EQ(drawable_fromimagefile(nullptr), nullptr);
}

TEST(JgraphicsSurface, ResourcesAreTheFilesOfTheModulesFolder) {
    TempFolder temp;
    temp.write("icon.png", encoded(0));
    temp.write("icon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"3\" "
                           "height=\"2\"/></svg>");
    static const int module = 0; // any address stands for a module handle
    // Ties the folder to the handle's address; the lookups below find files only through this
    // entry.
    jgraphics_resource_setfolder(&module, temp.root().c_str());
    t_jsurface *s = jgraphics_image_surface_create_from_resource(&module, "icon.png");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(s), 6);
    jgraphics_surface_destroy(s);
    void *data = nullptr;
    t_ptr_size size = 0;
    EXPECT_EQ(jgraphics_get_resource_data(&module, "icon.svg", 0, nullptr, &data, &size), 0);
    ASSERT_NE(data, nullptr);
    // Built with a length of 4, as the bytes need not end in a zero.
    EXPECT_EQ(std::string(static_cast<char *>(data), 4), "<svg");
    t_jsvg *svg = jsvg_create_from_resource(&module, "icon.svg"); // not NUL-terminated
    ASSERT_NE(svg, nullptr);
    double w = 0, h = 0;
    jsvg_get_size(svg, &w, &h);
    // The SVG gives no size of its own, so the 3 comes from the rectangle it draws.
    EXPECT_EQ(w, 3.0);
    jsvg_destroy(svg);
    // A name that isn't found still answers 0 and leaves the pointer as it was. A caller must
    // therefore set the pointer to null beforehand and test it afterwards, not the result.
    void *untouched = &size;
    EXPECT_EQ(jgraphics_get_resource_data(&module, "none", 0, nullptr, &untouched, &size), 0);
    EXPECT_EQ(untouched, &size);
    // A resource name must stay inside the module's folder: a path climbing out of it, an absolute
    // path, an empty name and null are refused alike.
    for (const char *bad : {"../icon.png", "/etc/passwd", "", static_cast<const char *>(nullptr)})
        EXPECT_EQ(jgraphics_image_surface_create_from_resource(&module, bad), nullptr);
    EXPECT_EQ(jgraphics_image_surface_create_from_resource(nullptr, "icon.png"), nullptr);
    // A null folder removes the entry, so icon.png is no longer found although it is still on
    // disk.
    jgraphics_resource_setfolder(&module, nullptr);
    EXPECT_EQ(jgraphics_image_surface_create_from_resource(&module, "icon.png"), nullptr);
}

} // namespace

namespace {

TEST(JgraphicsSurface, AFileNoDecoderReadsGoesToTheAbsentMovieImporter) {
    TempFolder temp;
    temp.write("notes.png", "these are not pixels");
    ConsoleCapture console;
    EXPECT_EQ(jgraphics_image_surface_create_from_file("notes.png", folder_of(temp)), nullptr);
    // The null result alone would not show which way the file went; the message proves that after
    // the image decoders gave up, the movie importer was asked too.
    EXPECT_TRUE(console.posted("qtimage_open: quicktime is not installed"))
        << ::testing::PrintToString(console.texts());
}

} // namespace
