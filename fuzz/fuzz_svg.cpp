// SVG text: any text makes a drawing or nothing, never loading a file; a drawing measures and
// renders into a small surface.
#include "fuzz/support/fuzz_support.h"
#include "vek_jsvg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text = fuzz_text(data, size);
    t_jsvg *svg = jsvg_create_from_xmlstring(text.c_str());
    if (!svg) return 0;
    double w = -1, h = -1;
    jsvg_get_size(svg, &w, &h);
    FUZZ_CHECK(w == w && h == h); // numbers, not NaN
    t_jsurface *s = jgraphics_image_surface_create(0, 32, 32);
    t_jgraphics *g = jgraphics_create(s);
    jsvg_render(svg, g);
    jgraphics_destroy(g);
    jgraphics_surface_destroy(s);
    jsvg_destroy(svg);
    return 0;
}
