// jgraphics image decoding: PNG through libpng's simplified reader, JPEG through libjpeg with an
// error handler that leaves the decoder, the first frame of a GIF through giflib; header sizes are
// checked before any pixel is allocated.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <jpeglib.h> // after the C headers it needs
#include <png.h>
#include <gif_lib.h>

#include "graphics/drawable_file.h"
#include "graphics/jgraphics_internal.h"
#include "vek_post.h"

namespace {

constexpr int64_t kMaxImageBytes = int64_t{1} << 31;
// Outside image bytes may declare at most this many bytes of ARGB pixels (8192 by 8192): no
// picture drawn in a patcher comes near it, and decoding one stays far inside memory even with
// the decoder's own buffers beside the image.
constexpr int64_t kMaxDecodedImageBytes = int64_t{1} << 28;
constexpr size_t kSvgSniffBytes = 256; // the bytes looked at for a leading '<'
constexpr unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

uint32_t be16(const unsigned char *p) {
    return static_cast<uint32_t>(p[0] << 8 | p[1]);
}

uint32_t be32(const unsigned char *p) {
    return be16(p) << 16 | be16(p + 2);
}

bool is_gif(const unsigned char *p, size_t size) {
    return size >= 10 && (std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0);
}

bool is_png(const unsigned char *p, size_t size) {
    return size >= sizeof kPngSignature &&
           std::equal(std::begin(kPngSignature), std::end(kPngSignature), p);
}

bool is_jpeg(const unsigned char *p, size_t size) {
    return size >= 3 && p[0] == 0xff && p[1] == 0xd8 && p[2] == 0xff;
}

// The frame header's size, found as the decoder finds it: bytes between segments are skipped up
// to the next marker (0xff, then neither a stuffed 0x00 nor another fill 0xff), and markers
// without a length segment are stepped over. The first start-of-frame marker (C0..CF but C4, C8
// and CC) gives the size; a scan or the end before it gives none.
bool jpeg_size(const unsigned char *p, size_t size, int64_t &w, int64_t &h) {
    size_t at = 2;
    for (;;) {
        while (at < size && p[at] != 0xff)
            at++;
        while (at < size && p[at] == 0xff)
            at++;
        if (at >= size) return false;
        const unsigned marker = p[at++];
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;
        if (marker == 0xd8 || marker == 0xd9 || marker == 0xda) return false;
        const bool frame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            if (at + 7 > size) return false;
            h = be16(p + at + 3);
            w = be16(p + at + 5);
            return true;
        }
        if (at + 2 > size) return false;
        at += std::max<size_t>(be16(p + at), 2);
    }
}

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void jpeg_fail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError *>(info->err)->jump, 1);
}

void jpeg_silent(j_common_ptr) {}

// The libjpeg calls: longjmp lands in each on an error, so neither makes anything with a
// destructor.
bool jpeg_start(jpeg_decompress_struct &info, JpegError &err, const unsigned char *p, size_t size) {
    if (setjmp(err.jump)) return false;
    jpeg_mem_src(&info, p, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // Starting allocates for the frame's size: a size the header scan did not find is refused here.
    if (!jgraphics_image_size_readable(info.image_width, info.image_height)) return false;
    info.out_color_space = JCS_EXT_BGR; // the toolkit's RGB pixels: blue, green, red in memory
    jpeg_start_decompress(&info);
    return info.output_components == 3 && info.output_width == info.image_width &&
           info.output_height == info.image_height;
}

bool jpeg_rows(jpeg_decompress_struct &info, JpegError &err, const juce::Image::BitmapData &bits) {
    if (setjmp(err.jump)) return false;
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[] = {bits.getLinePointer(static_cast<int>(info.output_scanline))};
        if (jpeg_read_scanlines(&info, rows, 1) != 1) return false;
    }
    jpeg_finish_decompress(&info);
    return true;
}

juce::Image decode_jpeg(const unsigned char *p, size_t size) {
    jpeg_decompress_struct info{};
    JpegError err{};
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg_fail;
    err.mgr.output_message = jpeg_silent;
    jpeg_create_decompress(&info);
    juce::Image image;
    if (jpeg_start(info, err, p, size)) {
        image = juce::Image(juce::Image::RGB, static_cast<int>(info.output_width),
                            static_cast<int>(info.output_height), false, juce::SoftwareImageType());
        bool ok = false;
        {
            const juce::Image::BitmapData bits(image, juce::Image::BitmapData::writeOnly);
            ok = jpeg_rows(info, err, bits);
        }
        if (!ok) image = juce::Image();
    }
    jpeg_destroy_decompress(&info);
    return image;
}

// libpng's simplified reader, which handles its own errors: RGB images stay RGB, the others
// become premultiplied ARGB.
juce::Image decode_png(const unsigned char *p, size_t size) {
    png_image info{};
    info.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&info, p, size)) return {};
    const bool alpha = (info.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    if (!jgraphics_image_size_readable(info.width, info.height)) {
        png_image_free(&info);
        return {};
    }
    info.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    juce::Image image(alpha ? juce::Image::ARGB : juce::Image::RGB, static_cast<int>(info.width),
                      static_cast<int>(info.height), false, juce::SoftwareImageType());
    bool ok = false;
    {
        const juce::Image::BitmapData bits(image, juce::Image::BitmapData::writeOnly);
        ok = png_image_finish_read(&info, nullptr, bits.data, bits.lineStride, nullptr) != 0;
        for (int y = 0; ok && alpha && y < bits.height; y++)
            for (int x = 0; x < bits.width; x++)
                reinterpret_cast<juce::PixelARGB *>(bits.getPixelPointer(x, y))->premultiply();
    }
    png_image_free(&info);
    return ok ? image : juce::Image();
}

struct GifInput {
    const unsigned char *p;
    size_t size;
    size_t at;
};

int gif_read(GifFileType *gif, GifByteType *buffer, int n) {
    auto *in = static_cast<GifInput *>(gif->UserData);
    const size_t count = std::min(static_cast<size_t>(std::max(n, 0)), in->size - in->at);
    std::memcpy(buffer, in->p + in->at, count);
    in->at += count;
    return static_cast<int>(count);
}

// The transparent colour index a graphic control extension names, or -1.
int gif_transparent(GifFileType *gif, int current) {
    int code = 0;
    GifByteType *ext = nullptr;
    if (DGifGetExtension(gif, &code, &ext) != GIF_OK) return current;
    int transparent = current;
    if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4)
        transparent = (ext[1] & 1) ? ext[4] : -1;
    while (ext && DGifGetExtensionNext(gif, &ext) == GIF_OK) {
    }
    return transparent;
}

// Draws the first frame's rows, de-interlaced, on the image (a row at a time: a frame larger
// than the screen costs no memory); false when a row cannot be read.
bool gif_draw_frame(GifFileType *gif, const ColorMapObject &map, int transparent,
                    juce::Image &image) {
    const GifImageDesc &d = gif->Image;
    if (d.Width <= 0 || d.Height <= 0) return false;
    std::vector<GifPixelType> row(static_cast<size_t>(d.Width));
    static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; pass++)
        for (int y = d.Interlace ? kStart[pass] : 0; y < d.Height;
             y += d.Interlace ? kStep[pass] : 1) {
            if (DGifGetLine(gif, row.data(), d.Width) != GIF_OK) return false;
            for (int x = 0; x < d.Width; x++) {
                const int index = row[static_cast<size_t>(x)];
                if (index == transparent || index >= map.ColorCount) continue;
                const GifColorType &c = map.Colors[index];
                image.setPixelAt(d.Left + x, d.Top + y, juce::Colour(c.Red, c.Green, c.Blue));
            }
        }
    return true;
}

// The first frame drawn on the logical screen, transparent where it does not reach.
juce::Image gif_first_frame(GifFileType *gif) {
    int transparent = -1;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    while (DGifGetRecordType(gif, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
        if (type == EXTENSION_RECORD_TYPE) {
            transparent = gif_transparent(gif, transparent);
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) != GIF_OK) return {};
        const ColorMapObject *map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
        if (!map) return {};
        juce::Image image(juce::Image::ARGB, std::max(gif->SWidth, 1), std::max(gif->SHeight, 1),
                          true, juce::SoftwareImageType());
        return gif_draw_frame(gif, *map, transparent, image) ? image : juce::Image();
    }
    return {};
}

juce::Image decode_gif(const unsigned char *p, size_t size) {
    GifInput in{p, size, 0};
    int err = 0;
    GifFileType *gif = DGifOpen(&in, gif_read, &err);
    if (!gif) return {};
    juce::Image image;
    if (jgraphics_image_size_readable(gif->SWidth, gif->SHeight)) image = gif_first_frame(gif);
    DGifCloseFile(gif, &err);
    return image;
}

// Whether the bytes begin, after a byte-order mark and blanks, with '<': SVG text, not an image.
bool looks_like_markup(const void *data, size_t size) {
    const auto *p = static_cast<const unsigned char *>(data);
    const size_t end = std::min(size, kSvgSniffBytes);
    size_t i = size >= 3 && p[0] == 0xef && p[1] == 0xbb && p[2] == 0xbf ? 3 : 0;
    while (i < end && (p[i] == ' ' || p[i] == '\t' || p[i] == '\r' || p[i] == '\n'))
        ++i;
    return i < end && p[i] == '<';
}

} // namespace

bool jgraphics_size_ok(int64_t width, int64_t height) {
    return width >= 0 && height >= 0 && width <= INT32_MAX && height <= INT32_MAX &&
           std::max<int64_t>(width, 1) * std::max<int64_t>(height, 1) <= kMaxImageBytes / 4;
}

bool jgraphics_image_header_size(const void *data, size_t size, int64_t &width, int64_t &height) {
    const auto *p = static_cast<const unsigned char *>(data);
    if (size >= 24 && is_png(p, size)) {
        width = be32(p + 16);
        height = be32(p + 20);
        return true;
    }
    if (is_gif(p, size)) {
        width = p[6] | p[7] << 8;
        height = p[8] | p[9] << 8;
        return true;
    }
    return is_jpeg(p, size) && jpeg_size(p, size, width, height);
}

int64_t jgraphics_image_pixels_max() {
    return kMaxDecodedImageBytes / 4;
}

bool jgraphics_image_size_readable(int64_t width, int64_t height) {
    if (width >= 0 && height >= 0 && width <= INT32_MAX && height <= INT32_MAX &&
        std::max<int64_t>(width, 1) * std::max<int64_t>(height, 1) <= jgraphics_image_pixels_max())
        return true;
    error("jgraphics: image of %lld by %lld pixels is too large to read",
          static_cast<long long>(width), static_cast<long long>(height));
    return false;
}

bool jgraphics_image_bytes_readable(const void *data, size_t size) {
    int64_t w = 0, h = 0;
    return data && jgraphics_image_header_size(data, size, w, h) &&
           jgraphics_image_size_readable(w, h);
}

juce::Image jgraphics_decode_image(const void *data, size_t size) {
    if (!data || !size) return {};
    int64_t w = 0, h = 0;
    if (jgraphics_image_header_size(data, size, w, h) && !jgraphics_image_size_readable(w, h))
        return {};
    const auto *p = static_cast<const unsigned char *>(data);
    if (is_jpeg(p, size)) return decode_jpeg(p, size);
    if (is_png(p, size)) return decode_png(p, size);
    return is_gif(p, size) ? decode_gif(p, size) : juce::Image();
}

std::unique_ptr<juce::Drawable> drawable_fromimagefile(const char *fullpath) {
    if (!fullpath) return nullptr;
    const juce::File file(jgraphics_string(fullpath));
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes)) return nullptr;
    if (file.hasFileExtension("svg") || looks_like_markup(bytes.getData(), bytes.getSize()))
        return drawable_fromsvgfile(fullpath);
    juce::Image image = jgraphics_decode_image(bytes.getData(), bytes.getSize());
    if (!image.isValid()) return nullptr;
    auto drawable = std::make_unique<juce::DrawableImage>();
    drawable->setImage(image);
    return drawable;
}
