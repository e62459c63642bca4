// jgraphics text: a context's font, text drawn at and outlined into the current path, text
// measured with the context's font, and outside text made valid UTF-8 for the toolkit.
#include "graphics/jgraphics_internal.h"

std::string jgraphics_valid_utf8(std::string text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80                   ? 1
                              : lead >= 0xf0 && lead < 0xf5 ? 4
                              : lead >= 0xe0                ? 3
                              : lead >= 0xc2                ? 2
                                                            : 0;
        bool ok = length > 0 && i + length <= text.size();
        for (size_t k = 1; ok && k < length; k++)
            ok = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
        if (!ok) {
            text[i++] = '?';
            continue;
        }
        i += length;
    }
    return text;
}

juce::String jgraphics_string(const char *utf8) {
    if (!utf8) return {};
    return juce::String::fromUTF8(jgraphics_valid_utf8(utf8).c_str());
}

namespace {

// The text laid out as one line with its baseline start at the current point (user
// coordinates); that point is stored in x and y.
juce::GlyphArrangement line_at_current_point(t_jgraphics *g, const char *utf8, float &x, float &y) {
    const juce::Point<float> p = g->path.getCurrentPosition().transformedBy(g->state->inverse);
    x = p.x;
    y = p.y;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(g->state->font, jgraphics_string(utf8), x, y);
    return glyphs;
}

// Starts a new subpath past the laid-out text.
void move_past(t_jgraphics *g, const juce::GlyphArrangement &glyphs, float x, float y) {
    const float w = glyphs.getBoundingBox(0, -1, true).getWidth();
    g->path.startNewSubPath(juce::Point<float>(x + w, y).transformedBy(g->state->user));
}

} // namespace

void jgraphics_select_font_face(t_jgraphics *g, const char *family, t_atom_long slant,
                                t_atom_long weight) {
    g->state->font = jfont_make(family, slant != 0, weight != 0, g->state->font.getHeight());
}

void jgraphics_select_jfont(t_jgraphics *g, t_jfont *jfont) {
    if (jfont) g->state->font = jfont->font;
}

void jgraphics_set_font_size(t_jgraphics *g, double size) {
    g->state->font.setHeight(static_cast<float>(size * jfont_scale()));
}

void jgraphics_set_underline(t_jgraphics *g, char underline) {
    g->state->font.setUnderline(underline != 0);
}

void jgraphics_show_text(t_jgraphics *g, const char *utf8) {
    float x = 0.0f, y = 0.0f;
    const juce::GlyphArrangement glyphs = line_at_current_point(g, utf8, x, y);
    JGraphicsState &st = *g->state;
    if (st.pattern)
        jgraphics_toolkit(g).setFillType(st.pattern->make_fill(st.source.followedBy(st.base), 1.0));
    glyphs.draw(jgraphics_toolkit(g), jgraphics_combined(g));
    move_past(g, glyphs, x, y);
}

void jgraphics_text_path(t_jgraphics *g, const char *utf8) {
    float x = 0.0f, y = 0.0f;
    const juce::GlyphArrangement glyphs = line_at_current_point(g, utf8, x, y);
    juce::Path outlines;
    glyphs.createPath(outlines);
    g->path.addPath(outlines, g->state->user);
    move_past(g, glyphs, x, y);
}

void jgraphics_font_extents(t_jgraphics *g, t_jgraphics_font_extents *extents) {
    if (!extents) return;
    const juce::Font &f = g->state->font;
    *extents = {f.getAscent(), f.getDescent(), f.getHeight(), 0.0, 0.0};
}

void jgraphics_text_measure(t_jgraphics *g, const char *utf8, double *width, double *height) {
    if (height) *height = g->state->font.getHeight();
    if (utf8 && width) *width = g->state->font.getStringWidthFloat(jgraphics_string(utf8));
}

void jgraphics_text_measuretext_wrapped(t_jgraphics *g, const char *utf8, double wrapwidth,
                                        t_atom_long includewhitespace, double *width,
                                        double *height, t_atom_long *numlines) {
    t_jfont font;
    font.font = g->state->font;
    jfont_text_measuretext_wrapped(&font, utf8, wrapwidth, includewhitespace, width, height,
                                   numlines);
}
