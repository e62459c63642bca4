// graphics drawing stand-ins: colours convert, fonts are made from the name, and a paint's
// context records nothing.
#include "graphics/jgraphics_internal.h"

struct _jgraphics {
    juce::Graphics *graphics;
};

juce::Colour jrgba_to_colour(const t_jrgba *rgba) {
    return juce::Colour::fromFloatRGBA(
        static_cast<float>(rgba->red), static_cast<float>(rgba->green),
        static_cast<float>(rgba->blue), static_cast<float>(rgba->alpha));
}

t_jgraphics *jgraphics_create_for_graphics(juce::Graphics *g, const juce::AffineTransform *, double,
                                           double) {
    return new t_jgraphics{g};
}

void jgraphics_destroy(t_jgraphics *g) {
    delete g;
}

t_jfont *jfont_create(const char *family, t_atom_long slant, t_atom_long weight, double size) {
    const int style = (slant ? juce::Font::italic : 0) | (weight ? juce::Font::bold : 0);
    return new t_jfont{1, juce::Font(family ? family : "", static_cast<float>(size), style)};
}

t_errcode jfont_destroy(t_jfont *font) {
    if (font && --font->refcount == 0) delete font;
    return VEK_ERR_NONE;
}

const char *jfont_getsystemfontname() {
    return "Arial";
}
