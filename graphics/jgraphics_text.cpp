// jgraphics text: a context's font, text drawn at and outlined into the current path, text
// measured with the context's font, and outside text made valid UTF-8 for the toolkit.
#include <cstring>

#include "graphics/jgraphics_internal.h"

namespace {

// The length of the valid UTF-8 sequence at s, of whose bytes remaining are left, or 0 when the
// byte there starts none.
size_t utf8_sequence(const char *s, size_t remaining) {
    const auto lead = static_cast<unsigned char>(s[0]);
    // Bytes from 0xf5 up start no sequence: they would encode past the last code point.
    const size_t length = lead < 0x80    ? 1
                          : lead >= 0xf5 ? 0
                          : lead >= 0xf0 ? 4
                          : lead >= 0xe0 ? 3
                          : lead >= 0xc2 ? 2
                                         : 0;
    if (length == 0 || length > remaining) return 0;
    for (size_t k = 1; k < length; k++)
        if ((static_cast<unsigned char>(s[k]) & 0xc0) != 0x80) return 0;
    return length;
}

} // namespace

std::string jgraphics_valid_utf8(std::string text) {
    for (size_t i = 0; i < text.size();) {
        const size_t length = utf8_sequence(text.data() + i, text.size() - i);
        if (length == 0)
            text[i++] = '?';
        else
            i += length;
    }
    return text;
}

// Valid text, the common case, goes to the toolkit as it is, without a copy made to mend it.
juce::String jgraphics_string(const char *utf8) {
    if (!utf8) return {};
    const size_t size = std::strlen(utf8);
    size_t i = 0;
    for (size_t length = 1; i < size && length != 0; i += length)
        length = utf8_sequence(utf8 + i, size - i);
    if (i < size) return juce::String::fromUTF8(jgraphics_valid_utf8(utf8).c_str());
    return {juce::CharPointer_UTF8(utf8), juce::CharPointer_UTF8(utf8 + size)};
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
