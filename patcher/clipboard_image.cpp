// clipboard image: the device-independent bitmap on the clipboard as an image surface. Only
// uncompressed 24-bit bitmaps are read; the rows, stored bottom-up unless the height is negative,
// are turned top-down into a block the surface owns.
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/jclipboard.h"
#include "patcher/clipboard_internal.h"
#include "vek_post.h"
#include "vek_sysmem.h"

namespace {

constexpr size_t kInfoHeaderSize = 40;
constexpr size_t kColourEntrySize = 4;

// Filled by read_layout and meaningful when that returns true; a refused bitmap may leave it
// partly set. The height is kept positive, with the row order held in bottomup.
struct BitmapLayout {
    t_atom_long width = 0;
    t_atom_long height = 0;
    bool bottomup = true;
    size_t rowbytes = 0;
    size_t pixels = 0; // offset of the first stored row
};

// Builds the number from the lowest byte up, whatever the machine's own byte order. The caller
// makes sure that four bytes exist at the position.
uint32_t read32(const std::vector<unsigned char> &b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
           uint32_t{b[at + 3]} << 24;
}

// The layout of a whole uncompressed bitmap, or false when its header or pixels fall short.
bool read_layout(const std::vector<unsigned char> &b, BitmapLayout *layout) {
    if (b.size() < kInfoHeaderSize) return false;
    const uint32_t headersize = read32(b, 0);
    const auto width = static_cast<int32_t>(read32(b, 4));
    const auto height = static_cast<int32_t>(read32(b, 8));
    const uint32_t compression = read32(b, 16);
    const uint64_t colours = read32(b, 32);
    // INT32_MIN is refused because negating it below would overflow.
    if (headersize < kInfoHeaderSize || compression != 0 || width <= 0 || height == 0 ||
        height == INT32_MIN)
        return false;
    layout->width = width;
    layout->height = height < 0 ? -height : height;
    layout->bottomup = height > 0;
    // Rows are padded to a multiple of 4 bytes: width 5 needs 15, and (15 + 3) with the low two
    // bits cleared gives 16. The 64-bit arithmetic keeps three times a large width from
    // overflowing.
    layout->rowbytes = static_cast<size_t>((int64_t{width} * 3 + 3) & ~int64_t{3});
    const uint64_t offset = uint64_t{headersize} + colours * kColourEntrySize;
    // The sizes come from the clipboard, so the sum is made in 64 bits and compared with the real
    // length before a pixel is read. A 5 by 2 bitmap with a 40-byte header and no colours needs 40
    // + 2 * 16 = 72 bytes.
    const uint64_t need = offset + uint64_t{layout->rowbytes} * uint64_t(layout->height);
    layout->pixels = static_cast<size_t>(offset);
    return offset < b.size() && need <= b.size();
}

t_jsurface *surface_of(const std::vector<unsigned char> &b, const BitmapLayout &layout) {
    const size_t rows = static_cast<size_t>(layout.height);
    auto *pixels = static_cast<unsigned char *>(sysmem_newptr(layout.rowbytes * rows));
    if (!pixels) return nullptr;
    for (size_t y = 0; y < rows; ++y) {
        // With 4 rows stored bottom-up, output row 0 comes from stored row 3.
        const size_t stored = layout.bottomup ? rows - 1 - y : y;
        std::memcpy(pixels + y * layout.rowbytes,
                    b.data() + layout.pixels + stored * layout.rowbytes, layout.rowbytes);
    }
    // The block is passed with sysmem_freeptr as its release function, so it must not be freed
    // here once the surface exists. If no surface is made, the block is still ours to free.
    t_jsurface *s = jgraphics_image_surface_create_for_data(
        pixels, JGRAPHICS_FORMAT_RGB24, layout.width, layout.height,
        static_cast<t_atom_long>(layout.rowbytes), sysmem_freeptr, pixels);
    if (!s) sysmem_freeptr(pixels);
    return s;
}

} // namespace

t_atom_long clipboard_getimage(t_object *, t_jsurface **out) {
    std::vector<unsigned char> bitmap;
    if (!out || !jclipboard_getbitmap(&bitmap) || bitmap.empty()) return -1;
    // read_layout does not look at the bit depth, so this test must come before it. A bitmap too
    // short for the header skips the test and is refused by read_layout.
    if (bitmap.size() >= kInfoHeaderSize && (bitmap[14] | bitmap[15] << 8) != 24) {
        error("clipboard_getimage: clipboard image is not 24 bits");
        return -1;
    }
    BitmapLayout layout;
    t_jsurface *s = read_layout(bitmap, &layout) ? surface_of(bitmap, layout) : nullptr;
    if (!s) {
        error("clipboard_getimage: clipboard image cannot be read");
        return -1;
    }
    *out = s;
    return 0;
}
