// Image bytes: any PNG, JPEG or GIF data, truncated or random, makes a surface or nothing; a
// surface made has a usable size and pixels, and encodes again.
#include "fuzz/support/fuzz_support.h"
#include "graphics/jgraphics_internal.h"
#include "vek_jgraphics.h"
#include "vek_sysmem.h"

namespace {
// Inputs declaring larger images are left out: the memory per input stays bounded (the library
// itself refuses only images over 2^31 bytes).
constexpr int64_t kMaxFuzzPixels = int64_t{1} << 20;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    int64_t w = 0, h = 0;
    if (jgraphics_image_header_size(data, size, w, h) &&
        (w > kMaxFuzzPixels || h > kMaxFuzzPixels || w * h > kMaxFuzzPixels))
        return 0;
    t_jsurface *s = jgraphics_image_surface_create_from_filedata(data, size);
    if (!s) return 0;
    const t_atom_long width = jgraphics_image_surface_get_width(s);
    const t_atom_long height = jgraphics_image_surface_get_height(s);
    FUZZ_CHECK(width > 0 && height > 0);
    if (int64_t{width} * height > 4 * kMaxFuzzPixels) {
        jgraphics_surface_destroy(s);
        return 0; // a GIF frame may be larger than its header says; no need to encode it
    }
    t_jrgba c{};
    jgraphics_image_surface_get_pixel(s, width - 1, height - 1, &c);
    FUZZ_CHECK(c.alpha >= 0.0 && c.alpha <= 1.0);
    void *png = nullptr;
    t_ptr_size pngsize = 0;
    FUZZ_CHECK(jgraphics_write_image_surface_to_filedata(s, 0, &png, &pngsize) == 0);
    t_jsurface *back = jgraphics_image_surface_create_from_filedata(png, pngsize);
    FUZZ_CHECK(back && jgraphics_image_surface_get_width(back) == width);
    jgraphics_surface_destroy(back);
    sysmem_freeptr(png);
    jgraphics_surface_destroy(s);
    return 0;
}
