// graphics_test_support.h: offscreen surfaces and their pixels for the drawing tests.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <memory>

#include "vek.h"

// A surface and a context on it, released together.
struct Canvas {
    t_jsurface *surface;
    t_jgraphics *g;
    explicit Canvas(int width = 40, int height = 40, double zoom = 0.0)
        : surface(jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, width, height)),
          g(zoom > 0.0 ? jgraphics_create_zoomed(surface, zoom) : jgraphics_create(surface)) {}
    ~Canvas() {
        jgraphics_destroy(g);
        jgraphics_surface_destroy(surface);
    }
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    // The pixel as 0xAARRGGBB, un-premultiplied.
    uint32_t at(int x, int y) const {
        t_jrgba c{};
        jgraphics_image_surface_get_pixel(surface, x, y, &c);
        return jrgba_to_colour(&c).getARGB();
    }
    uint8_t alpha(int x, int y) const { return static_cast<uint8_t>(at(x, y) >> 24); }
    // Opaque pixels along a row, from x0 up to (not including) x1.
    int opaque_run(int y, int x0, int x1) const {
        int n = 0;
        for (int x = x0; x < x1; x++)
            n += alpha(x, y) == 255;
        return n;
    }
};

constexpr uint32_t kOpaqueBlack = 0xff000000;
constexpr uint32_t kOpaqueWhite = 0xffffffff;
constexpr uint32_t kClear = 0x00000000;
