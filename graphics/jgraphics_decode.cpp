// jgraphics image decoding: PNG through libpng's simplified reader, JPEG through libjpeg with an
// error handler that leaves the decoder, GIF through the toolkit; header sizes are checked
// before any pixel is allocated.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <jpeglib.h> // after the C headers it needs
#include <png.h>

#include "graphics/jgraphics_internal.h"

namespace {

constexpr int64_t kMaxImageBytes = int64_t{1} << 31;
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

// The frame header's size: the first start-of-frame marker (C0..CF but C4, C8 and CC).
bool jpeg_size(const unsigned char *p, size_t size, int64_t &w, int64_t &h) {
    size_t at = 2;
    while (at + 4 <= size) {
        if (p[at] != 0xff) return false;
        const unsigned marker = p[at + 1];
        if (marker == 0xff) {
            at++;
            continue;
        }
        const size_t length = be16(p + at + 2);
        const bool frame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame && at + 9 <= size) {
            h = be16(p + at + 5);
            w = be16(p + at + 7);
            return true;
        }
        if (length < 2) return false;
        at += 2 + length;
    }
    return false;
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
    info.out_color_space = JCS_EXT_BGR; // the toolkit's RGB pixels: blue, green, red in memory
    jpeg_start_decompress(&info);
    return info.output_components == 3 && jgraphics_size_ok(info.output_width, info.output_height);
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
    if (!jgraphics_size_ok(info.width, info.height)) {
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

juce::Image jgraphics_decode_image(const void *data, size_t size) {
    if (!data || !size) return {};
    int64_t w = 0, h = 0;
    if (jgraphics_image_header_size(data, size, w, h) && !jgraphics_size_ok(w, h)) return {};
    const auto *p = static_cast<const unsigned char *>(data);
    if (is_jpeg(p, size)) return decode_jpeg(p, size);
    if (is_png(p, size)) return decode_png(p, size);
    if (!is_gif(p, size)) return {};
    juce::MemoryInputStream in(data, size, false);
    return juce::GIFImageFormat().decodeImage(in);
}
