// jgraphics image surfaces: counted images that contexts draw into, loaded from files and
// memory, written as PNG or JPEG and read pixel by pixel.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "graphics/jgraphics_file.h"
#include "graphics/jgraphics_internal.h"
#include "graphics/qtimage.h"
#include "vek_fileformat.h"
#include "vek_hashtab.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Manages counted surfaces around toolkit images. The create calls end in jsurface_wrap, and
// reference and destroy move the count until jgraphics_surface_free drops the context, the pixel
// lock and the image. Surfaces loaded by name can be shared through a table that holds no
// reference, so a dying surface has to take its own entry out. Pixels are reached one by one or
// through a single lock per surface, and requests for a lock are clamped to the image. Drawing
// maps positions with the context's combined transform and skips whatever lies out of reach.
constexpr int kWriteBufferSize = 32768;

// The furthest an image is drawn from the origin, in device pixels and in its own: far past any
// window, and near enough that the toolkit's fixed-point image fill cannot overflow.
constexpr double kImageDrawReach = 1 << 20;

bool within_reach(std::initializer_list<double> values) {
    // An undefined value fails the comparison and so counts as out of reach.
    return std::all_of(values.begin(), values.end(),
                       [](double v) { return std::fabs(v) <= kImageDrawReach; });
}
constexpr size_t kFiledataInitialSize = 1024;

t_hashtab *shared_surfaces = nullptr; // file name and folder to surface, no reference held

// Any format other than the two colour ones becomes a single channel image.
juce::Image::PixelFormat toolkit_format(t_atom_long format) {
    if (format == JGRAPHICS_FORMAT_ARGB32) return juce::Image::ARGB;
    if (format == JGRAPHICS_FORMAT_RGB24) return juce::Image::RGB;
    return juce::Image::SingleChannel;
}

// Bytes from one pixel to the next, also used to check the row length of callers' data.
int pixel_stride(juce::Image::PixelFormat format) {
    return format == juce::Image::RGB ? 3 : (format == juce::Image::ARGB ? 4 : 1);
}

bool size_ok(t_atom_long width, t_atom_long height) {
    return jgraphics_size_ok(width, height);
}

// Pixels owned by a caller: drawing writes into them, and the free callback runs when the last
// user of the image goes.
class ExternalDataImage : public juce::ImagePixelData {
  public:
    ExternalDataImage(juce::Image::PixelFormat format, int w, int h, int rowbytes,
                      unsigned char *data, t_jsurface_freefun freefun, void *freearg)
        : ImagePixelData(format, w, h), data_(data), freefun_(freefun), freearg_(freearg),
          rowbytes_(rowbytes) {}
    ~ExternalDataImage() override {
        // Without a callback the buffer simply stays with the caller, who must keep it until the
        // last user of the image is gone.
        if (freefun_) freefun_(freearg_);
    }
    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override {
        // Tells listeners that the pixels are about to change, so that copies cached from them are
        // renewed.
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer>(juce::Image(*this));
    }
    juce::ImagePixelData::Ptr clone() override {
        // The copy has memory of its own: changing it does not touch the caller's buffer, and the
        // free callback stays with the original.
        juce::Image copy(pixelFormat, width, height, false, juce::SoftwareImageType());
        const juce::Image::BitmapData dst(copy, juce::Image::BitmapData::writeOnly);
        // Only the pixels of a row are copied, as the caller's rows may be padded: 10 ARGB pixels
        // are 40 bytes even when rowbytes is 64.
        const size_t rowsize = static_cast<size_t>(width * pixel_stride(pixelFormat));
        for (int y = 0; y < height; y++)
            std::memcpy(dst.getLinePointer(y), data_ + static_cast<ptrdiff_t>(y) * rowbytes_,
                        rowsize);
        return copy.getPixelData();
    }
    std::unique_ptr<juce::ImageType> createType() const override {
        return std::make_unique<juce::SoftwareImageType>();
    }
    void initialiseBitmapData(juce::Image::BitmapData &bitmap, int x, int y,
                              juce::Image::BitmapData::ReadWriteMode mode) override {
        const int stride = pixel_stride(pixelFormat);
        // Pixel (2, 3) of an ARGB image with 64 bytes a row lies at 8 + 192 = 200. The rows
        // advance by the caller's rowbytes, not by the width.
        const size_t offset = static_cast<size_t>(x * stride) +
                              static_cast<size_t>(y) * static_cast<size_t>(rowbytes_);
        bitmap.data = data_ + offset;
        // What is left of the buffer from that pixel on.
        bitmap.size = static_cast<size_t>(height) * static_cast<size_t>(rowbytes_) - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = rowbytes_;
        bitmap.pixelStride = stride;
        if (mode != juce::Image::BitmapData::readOnly) sendDataChangeMessage();
    }

  private:
    // Borrowed from the caller; this class itself neither allocates nor frees it.
    unsigned char *data_;
    t_jsurface_freefun freefun_;
    void *freearg_;
    int rowbytes_;
};

// Works in place on pixels of 4 bytes with the alpha in the last one.
void premultiply(unsigned char *data, t_atom_long width, t_atom_long height, t_atom_long rowbytes) {
    for (t_atom_long y = 0; y < height; y++) {
        unsigned char *p = data + static_cast<ptrdiff_t>(y) * rowbytes;
        for (t_atom_long x = 0; x < width; x++, p += 4) {
            const unsigned alpha = p[3];
            // Opaque pixels must be skipped, because the shift divides by 256 and not 255: a full
            // 255 would come out as 254. For alpha 128 a value of 200 becomes (25600 + 127) >> 8 =
            // 100.
            if (alpha == 255) continue;
            for (int c = 0; c < 3; c++)
                p[c] = alpha ? static_cast<unsigned char>((p[c] * alpha + 127) >> 8) : 0;
        }
    }
}

// The integer rectangle of the request clamped to the image, or empty.
juce::Rectangle<int> clamp_to_image(const t_jsurface *s, t_atom_long x, t_atom_long y,
                                    t_atom_long width, t_atom_long height) {
    // Computed in 64 bits so that x + width cannot overflow. A request from -5 with width 10 keeps
    // the columns 0 to 4, and a negative size counts as 0.
    const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t{x} + std::max(width, 0), s->image.getWidth());
    const int64_t bottom =
        std::min<int64_t>(int64_t{y} + std::max(height, 0), s->image.getHeight());
    if (right <= left || bottom <= top) return {};
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
            static_cast<int>(bottom - top)};
}

// The 0 leaves the resolution out of the PNG. A type other than these two fails.
bool encode(const juce::Image &image, t_atom_long type, juce::OutputStream &out) {
    if (type == JGRAPHICS_FILEDATA_PNG) return jpng_write(image, out, 0);
    if (type == JGRAPHICS_FILEDATA_JPEG)
        return juce::JPEGImageFormat().writeImageToStream(image, out);
    return false;
}

} // namespace

// The surface shares the pixels of the image it is given. Null means that memory ran out.
t_jsurface *jsurface_wrap(const juce::Image &image) {
    auto *s = new (std::nothrow) t_jsurface;
    if (s) s->image = image;
    return s;
}

t_jsurface *jgraphics_image_surface_create(t_atom_long format, t_atom_long width,
                                           t_atom_long height) {
    // After this check a size below 1 is raised to 1, so the image made is a valid one, and its
    // pixels start out cleared.
    if (!size_ok(width, height)) return nullptr;
    return jsurface_wrap(
        juce::Image(toolkit_format(format), std::max(width, 1), std::max(height, 1), true));
}

t_jsurface *jgraphics_image_surface_create_from_image(const juce::Image &image) {
    return jsurface_wrap(image);
}

// The movie importer is the last resort; it is never installed here, so nothing comes of it.
static t_jsurface *movie_import(const char *name, t_pathid path) {
    t_qti_extra *options = qti_extra_new();
    qti_extra_flags_set(options, 1);
    qti_extra_pixelformat_set(options, VEK_FOURCC('B', 'G', 'R', 'A'));
    void *buffer = nullptr;
    qtimage_open(name, path, &buffer, options);
    qti_extra_free(options);
    return nullptr;
}

t_jsurface *jgraphics_image_surface_create_from_file(const char *filename, t_pathid path) {
    const GraphicsFile file(filename, path, "jgraphics_image_surface_create_from_file");
    if (file.fullname().empty()) return nullptr;
    juce::MemoryBlock bytes;
    juce::Image image;
    // A file that cannot be read and one that cannot be decoded both leave the image invalid and
    // take the same way out below.
    if (juce::File(jgraphics_string(file.fullname().c_str())).loadFileAsData(bytes))
        image = jgraphics_decode_image(bytes.getData(), bytes.getSize());
    if (!image.isValid()) {
        return movie_import(file.name().c_str(), file.path());
    }
    // Gives files without alpha the 4 byte pixels of the others, so that RGB files do not yield
    // surfaces with a 3 byte stride.
    if (image.getFormat() == juce::Image::RGB) image = image.convertedToFormat(juce::Image::ARGB);
    return jsurface_wrap(image);
}

t_jsurface *jgraphics_image_surface_create_referenced(const char *filename, t_pathid path) {
    char key[MAX_PATH_CHARS + 16];
    // The name is cut to 2047 characters and the folder number added, so the same name in two
    // folders gives two surfaces.
    std::snprintf(key, sizeof key, "%.2047s_%d", filename ? filename : "", path);
    t_symbol *name = gensym(key);
    t_object *stored = nullptr;
    // A lookup result of 0 means found. The caller gets a reference of its own and releases it
    // like that of a newly loaded surface.
    if (shared_surfaces && !hashtab_lookup(shared_surfaces, name, &stored))
        return jgraphics_surface_reference(reinterpret_cast<t_jsurface *>(stored));
    if (!shared_surfaces) {
        shared_surfaces = hashtab_new(0);
        hashtab_flags(shared_surfaces, 1 | HASHTAB_FLAG_NONOTIFY); // values are never freed
    }
    t_jsurface *s = jgraphics_image_surface_create_from_file(filename, path);
    // A failed load is not stored, so the next call tries the file again.
    if (!s) return nullptr;
    // The key lets jgraphics_surface_free find the entry; without it the table would keep a
    // pointer to a deleted surface.
    s->key = name;
    hashtab_storeflags(shared_surfaces, name, reinterpret_cast<t_object *>(s), 1);
    return s;
}

t_jsurface *jgraphics_image_surface_create_from_filedata(const void *data, t_ptr_size size) {
    // Null or empty data and bytes that do not decode all give null.
    if (!data || !size) return nullptr;
    const juce::Image image = jgraphics_decode_image(data, size);
    return image.isValid() ? jsurface_wrap(image) : nullptr;
}

t_jsurface *jgraphics_image_surface_create_for_data(unsigned char *data, t_atom_long format,
                                                    t_atom_long width, t_atom_long height,
                                                    t_atom_long rowbytes,
                                                    t_jsurface_freefun freefun, void *freearg) {
    const juce::Image::PixelFormat f = toolkit_format(format);
    // Each row must hold its pixels, so an RGB image 10 wide needs at least 30 bytes a row; the
    // product is taken in 64 bits against overflow. Arguments refused here do not run the free
    // callback, so the data remains the caller's.
    if (!data || width < 1 || height < 1 || !size_ok(width, height) ||
        int64_t{rowbytes} < int64_t{width} * pixel_stride(f))
        return nullptr;
    return jsurface_wrap(
        juce::Image(new ExternalDataImage(f, width, height, rowbytes, data, freefun, freearg)));
}

t_jsurface *jgraphics_image_surface_create_for_data_premult(unsigned char *data, t_atom_long format,
                                                            t_atom_long width, t_atom_long height,
                                                            t_atom_long rowbytes,
                                                            t_jsurface_freefun freefun,
                                                            void *freearg) {
    // Checked before the pixels are touched, since premultiply writes over width and rowbytes as
    // given. It changes the caller's buffer itself, so the same data must not be passed through
    // here twice. Other formats go on unchanged.
    if (data && format == JGRAPHICS_FORMAT_ARGB32 && size_ok(width, height) &&
        int64_t{rowbytes} >= int64_t{width} * 4)
        premultiply(data, width, height, rowbytes);
    return jgraphics_image_surface_create_for_data(data, format, width, height, rowbytes, freefun,
                                                   freearg);
}

// Accepts null and returns it, which lets a pattern be made without a surface.
t_jsurface *jgraphics_surface_reference(t_jsurface *s) {
    if (s) s->refcount++;
    return s;
}

t_errcode jgraphics_surface_destroy(t_jsurface *s) {
    // The contents are released before the object itself, as the shared table still needs the key
    // and address to find the entry.
    if (s && --s->refcount <= 0) {
        jgraphics_surface_free(s);
        delete s;
    }
    return VEK_ERR_NONE;
}

// An open pixel lock goes too: its view of the pixels would outlive the image.
void jgraphics_surface_free(t_jsurface *s) {
    if (!s) return;
    t_object *stored = nullptr;
    // Removes the entry only if it is this very surface; another one may have been stored under
    // the same key.
    if (s->key && shared_surfaces && !hashtab_lookup(shared_surfaces, s->key, &stored) &&
        stored == reinterpret_cast<t_object *>(s))
        hashtab_chuckkey(shared_surfaces, s->key);
    s->key = nullptr;
    // A context the surface does not own is only forgotten, and whoever owns it deletes it.
    if (s->ownsgraphics) delete s->graphics;
    s->graphics = nullptr;
    s->ownsgraphics = false;
    s->lock.reset();
    // The surface is empty from here on, and calls that test for a valid image do nothing with it.
    s->image = juce::Image();
}

t_atom_long jgraphics_image_surface_get_width(t_jsurface *s) {
    return s ? s->image.getWidth() : 0;
}

t_atom_long jgraphics_image_surface_get_height(t_jsurface *s) {
    return s ? s->image.getHeight() : 0;
}

// The toolkit ignores positions outside the image. Each call opens the pixels anew, so larger
// areas are better handled through a lock.
void jgraphics_image_surface_set_pixel(t_jsurface *s, t_atom_long x, t_atom_long y, t_jrgba color) {
    if (s && s->image.isValid()) s->image.setPixelAt(x, y, jrgba_to_colour(&color));
}

// Positions outside the image read as transparent black.
void jgraphics_image_surface_get_pixel(t_jsurface *s, t_atom_long x, t_atom_long y,
                                       t_jrgba *color) {
    if (s && s->image.isValid() && color) jrgba_from_colour(s->image.getPixelAt(x, y), color);
}

void jgraphics_image_surface_clear(t_jsurface *s, t_atom_long x, t_atom_long y, t_atom_long width,
                                   t_atom_long height) {
    if (!s || !s->image.isValid()) return;
    const juce::Rectangle<int> r = clamp_to_image(s, x, y, width, height);
    if (!r.isEmpty()) s->image.clear(r);
}

void jgraphics_image_surface_scroll(t_jsurface *s, t_atom_long x, t_atom_long y, t_atom_long width,
                                    t_atom_long height, t_atom_long dx, t_atom_long dy,
                                    t_jpath **invalid) {
    if (!s || !s->image.isValid()) return;
    // Reports what the move uncovers: the old area less the new one. For 100 by 50 at the origin
    // moved by dx 10 that is the strip from x 0 to 10, in image pixels. The caller owns the path.
    // Without a valid image the function has already returned and the pointer is not written.
    if (invalid) {
        juce::RectangleList<int> area(juce::Rectangle<int>(x, y, width, height));
        area.subtract(juce::Rectangle<int>(x + dx, y + dy, width, height));
        *invalid = new t_jpath;
        for (const auto &r : area)
            (*invalid)->path.addRectangle(r);
    }
    // The toolkit takes the destination first and the source area after it.
    s->image.moveImageSection(x + dx, y + dy, x, y, width, height);
}

unsigned char *jgraphics_image_surface_lockpixels(t_jsurface *s, t_atom_long x, t_atom_long y,
                                                  t_atom_long width, t_atom_long height,
                                                  t_atom_long *linestride,
                                                  t_atom_long *pixelstride) {
    if (!s || !s->image.isValid()) return nullptr;
    // A surface has one lock at most, so a new request ends the old one, even if it then fails,
    // and the earlier pointer must no longer be used.
    s->lock.reset();
    // The pointer returned belongs to the clamped area: a request from x -5 points at column 0,
    // not at five columns before it. Callers must allow for that.
    const juce::Rectangle<int> r = clamp_to_image(s, x, y, width, height);
    if (r.isEmpty()) return nullptr;
    // Kept in the surface because the pixel view has to live until the unlock.
    s->lock = std::make_unique<juce::Image::BitmapData>(s->image, r.getX(), r.getY(), r.getWidth(),
                                                        r.getHeight(),
                                                        juce::Image::BitmapData::readWrite);
    if (linestride) *linestride = s->lock->lineStride;
    if (pixelstride) *pixelstride = s->lock->pixelStride;
    return s->lock->data;
}

// Takes the same read-write lock, so it also ends one that is open, and the pixels count as
// changed.
unsigned char *jgraphics_image_surface_lockpixels_readonly(t_jsurface *s, t_atom_long x,
                                                           t_atom_long y, t_atom_long width,
                                                           t_atom_long height,
                                                           t_atom_long *linestride,
                                                           t_atom_long *pixelstride) {
    return jgraphics_image_surface_lockpixels(s, x, y, width, height, linestride, pixelstride);
}

// The pointer is not looked at, as there is only the one lock to drop.
void jgraphics_image_surface_unlockpixels(t_jsurface *s, unsigned char *) {
    if (s && s->image.isValid()) s->lock.reset();
}

void jgraphics_image_surface_unlockpixels_readonly(t_jsurface *s, unsigned char *) {
    if (s) s->lock.reset();
}

void jgraphics_surface_set_device_offset(t_jsurface *s, double x, double y) {
    if (!s) return;
    // The toolkit adds each origin to the one before, so only the difference is passed: going from
    // 10 to 15 moves it by 5. The old offsets are therefore replaced after this step, and a
    // fractional difference is cut to whole pixels.
    if (s->graphics)
        s->graphics->setOrigin(static_cast<int>(x - s->offsetx), static_cast<int>(y - s->offsety));
    s->offsetx = x;
    s->offsety = y;
}

void jgraphics_surface_get_device_offset(t_jsurface *s, double *x, double *y) {
    if (!s) return;
    if (x) *x = s->offsetx;
    if (y) *y = s->offsety;
}

void jgraphics_image_surface_draw(t_jgraphics *g, t_jsurface *s, t_rect src, t_rect dst) {
    if (!s || !s->image.isValid()) return;
    const juce::AffineTransform c = jgraphics_combined(g);
    // Two opposite corners are mapped, so the image is scaled and moved but stays upright under a
    // rotation.
    float px = static_cast<float>(dst.x), py = static_cast<float>(dst.y);
    float qx = static_cast<float>(dst.x + dst.width), qy = static_cast<float>(dst.y + dst.height);
    c.transformPoints(px, py, qx, qy);
    // An empty source or a place out of reach (a huge, infinite or undefined scale) draws nothing.
    if (!within_reach({px, py, qx, qy, src.x, src.y, src.x + src.width, src.y + src.height}))
        return;
    // Rounded before the test, so a source that rounds to less than one pixel draws nothing.
    const auto sw = static_cast<int>(jgraphics_round(src.width));
    const auto sh = static_cast<int>(jgraphics_round(src.height));
    if (sw < 1 || sh < 1) return;
    juce::Graphics &tg = jgraphics_toolkit(g);
    // The toolkit draws images with the opacity of the current colour, so the alpha of fastcolor
    // fades the image.
    tg.setColour(g->state->fastcolor);
    tg.drawImage(
        s->image, static_cast<int>(jgraphics_round(px)), static_cast<int>(jgraphics_round(py)),
        static_cast<int>(jgraphics_round(qx - px)), static_cast<int>(jgraphics_round(qy - py)),
        static_cast<int>(jgraphics_round(src.x)), static_cast<int>(jgraphics_round(src.y)), sw, sh);
}

// Puts the image's top left corner at the mapped origin and leaves its size alone, so only the
// position follows the matrix.
void jgraphics_image_surface_draw_fast(t_jgraphics *g, t_jsurface *s) {
    if (!s || !s->image.isValid()) return;
    float x = 0.0f, y = 0.0f;
    jgraphics_combined(g).transformPoint(x, y);
    if (!within_reach({x, y})) return;
    juce::Graphics &tg = jgraphics_toolkit(g);
    tg.setColour(g->state->fastcolor);
    // The position is cut towards zero and not rounded: 10.8 becomes 10.
    tg.drawImageAt(s->image, static_cast<int>(x), static_cast<int>(y));
}

t_errcode jgraphics_image_surface_writepng(t_jsurface *s, const char *filename, t_pathid path,
                                           t_atom_long dpi) {
    if (!s || !s->image.isValid() || !filename) return VEK_ERR_GENERIC;
    char full[MAX_PATH_CHARS] = {};
    char conformed[MAX_PATH_CHARS] = {};
    // Both path calls return something other than 0 on failure.
    if (path_topotentialname(path, filename, full, 0) ||
        path_nameconform(full, conformed, PATH_STYLE_NATIVE, PATH_TYPE_ABSOLUTE))
        return VEK_ERR_GENERIC;
    // The old file stays until the new one is complete.
    juce::TemporaryFile temp(juce::File(jgraphics_string(conformed)));
    {
        // The stream lives in a block of its own so that the file is closed before it replaces the
        // old one.
        juce::FileOutputStream out(temp.getFile(), kWriteBufferSize);
        // Leaving early deletes the temporary file along with temp, and the target keeps its old
        // contents.
        if (out.failedToOpen() || !jpng_write(s->image, out, dpi)) return VEK_ERR_GENERIC;
        // Buffered bytes may fail only when they are written out, so the status is read after the
        // flush.
        out.flush();
        if (out.getStatus().failed()) return VEK_ERR_GENERIC;
    }
    return temp.overwriteTargetFileWithTemporary() ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

t_errcode jgraphics_write_image_surface_to_filedata(t_jsurface *s, t_atom_long type, void **data,
                                                    t_ptr_size *size) {
    // With valid pointers a failure leaves size at 0 and data unwritten.
    if (!size || !data) return VEK_ERR_INVALID_PTR;
    *size = 0;
    if (!s || !s->image.isValid()) return VEK_ERR_GENERIC;
    juce::MemoryOutputStream out(kFiledataInitialSize);
    if (!encode(s->image, type, out)) return VEK_ERR_GENERIC;
    // The stream's memory goes away on return, so the bytes move to a block that the caller then
    // owns.
    void *block = sysmem_newptr(static_cast<t_ptr_size>(out.getDataSize()));
    if (!block) return VEK_ERR_OUT_OF_MEM;
    std::memcpy(block, out.getData(), out.getDataSize());
    *data = block;
    *size = out.getDataSize();
    return VEK_ERR_NONE;
}

t_errcode jgraphics_getfiletypes(void *, t_atom_long *count, t_fourcc **filetypes, char *alloc) {
    static const char *const kTypes[] = {"MooV", "sooV", "TVex", "MPG ", "MPEG", "VfW ", "dvc!",
                                         "FLI ", "GIFf", "BINA", "qmed", "Cach", "SWFL", "RTSP",
                                         "SDP ", "SwaT", ".SMI", "JPEG", "3DMF", "MPGv", "MPGx",
                                         "BMP ", "8BPS", "PNGf", "PNG ", "qdgx", "qtif", "SGI ",
                                         "TPIC", "TIFF", "FLI ", "PICS", "PICT", "svg "};
    // Shared by all callers and filled with the same values on each call, so it must not be
    // changed or freed.
    static t_fourcc types[std::size(kTypes)];
    for (size_t i = 0; i < std::size(kTypes); i++) {
        // Read as unsigned so that no sign bits spread over the other bytes. The first character
        // lands in the highest byte: "JPEG" becomes 0x4A504547.
        const auto *c = reinterpret_cast<const unsigned char *>(kTypes[i]);
        types[i] = static_cast<t_fourcc>(static_cast<t_atom_ulong>(c[0]) << 24 |
                                         static_cast<t_atom_ulong>(c[1]) << 16 |
                                         static_cast<t_atom_ulong>(c[2]) << 8 | c[3]);
    }
    // The 0 tells the caller that the list was not allocated for it. Each of the three results is
    // optional.
    if (alloc) *alloc = 0;
    if (count) *count = static_cast<t_atom_long>(std::size(kTypes));
    if (filetypes) *filetypes = types;
    return VEK_ERR_NONE;
}
