// jgraphics PNG writer: libpng with the resolution chunk the toolkit's writer lacks.
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <vector>

#include "graphics/jgraphics_internal.h"

namespace {

// Writes an image as an 8 bit PNG into an output stream, one converted row at a time. jpng_write
// owns the libpng structures, the pixel view and the row buffer, and write_png makes the calls
// that can fail. A failed stream write raises a libpng error, which jumps back into write_png and
// comes out as false, after which jpng_write still frees the structures. The stream may then hold
// part of a file.
constexpr double kInchesPerMetre = 39.3700787;

void write_data(png_structp png, png_bytep data, png_size_t length) {
    auto *out = static_cast<juce::OutputStream *>(png_get_io_ptr(png));
    // png_error does not return: it jumps to the setjmp in write_png.
    if (!out->write(data, length)) png_error(png, "write failed");
}

void flush_data(png_structp png) {
    static_cast<juce::OutputStream *>(png_get_io_ptr(png))->flush();
}

// One row of the image as RGB or un-premultiplied RGBA bytes.
void fill_row(const juce::Image::BitmapData &bits, int y, bool alpha, std::vector<png_byte> &row) {
    // The row must hold 3 bytes a pixel, or 4 with alpha; jpng_write sizes it with the same flag.
    png_byte *p = row.data();
    for (int x = 0; x < bits.width; x++) {
        const juce::Colour c = bits.getPixelColour(x, y);
        *p++ = c.getRed();
        *p++ = c.getGreen();
        *p++ = c.getBlue();
        if (alpha) *p++ = c.getAlpha();
    }
}

// The libpng calls; longjmp lands here on an error, so nothing with a destructor lives in it.
bool write_png(png_structp png, png_infop info, const juce::Image::BitmapData &bits, bool alpha,
               t_atom_long dpi, std::vector<png_byte> &row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(bits.width),
                 static_cast<png_uint_32>(bits.height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (dpi > 0) {
        // The chunk counts pixels per metre: 72 dpi gives 2834.65, stored as 2835. A dpi of 0 or
        // less leaves the chunk out.
        const auto ppm = static_cast<png_uint_32>(std::lround(dpi * kInchesPerMetre));
        png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
    }
    png_write_info(png, info);
    for (int y = 0; y < bits.height; y++) {
        fill_row(bits, y, alpha, row);
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    return true;
}

} // namespace

bool jpng_write(const juce::Image &image, juce::OutputStream &out, t_atom_long dpi) {
    if (!image.isValid()) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // Anything but RGB, single channel images included, is written with alpha.
    const bool alpha = image.getFormat() != juce::Image::RGB;
    const juce::Image::BitmapData bits(image, juce::Image::BitmapData::readOnly);
    std::vector<png_byte> row(static_cast<size_t>(bits.width) * (alpha ? 4 : 3));
    bool ok = false;
    if (info) {
        png_set_write_fn(png, &out, write_data, flush_data);
        ok = write_png(png, info, bits, alpha, dpi, row);
    }
    // Reached on success and failure alike; info may be null if its creation failed.
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return ok;
}
