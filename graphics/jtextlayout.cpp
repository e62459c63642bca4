// jtextlayout: texts laid out in a rectangle (wrapped or on one line, justified), measured and
// drawn into a context.
#include "graphics/jgraphics_internal.h"

// Keeps a text as positioned glyphs plus one colour. jtextlayout_set throws away the old glyphs
// and lays out the new ones, and drawing, measuring and the per-character questions read that
// stored arrangement without laying it out again. So jtextlayout_set has to come before them,
// while the colour can change at any time.
struct _jtextlayout {
    juce::GlyphArrangement glyphs;
    t_jrgba color{0.0, 0.0, 0.0, 1.0};
};

namespace {

constexpr int kJustificationMask = 127;
// With one of these bits the text is first laid out at baseline 0 and then moved into the
// rectangle as a whole.
constexpr int kBlockBits = JGRAPHICS_TEXT_JUSTIFICATION_BOTTOM |
                           JGRAPHICS_TEXT_JUSTIFICATION_VCENTERED |
                           JGRAPHICS_TEXT_JUSTIFICATION_HJUSTIFIED;

// Tests the wide index before callers narrow it to int, so a huge value cannot wrap into range.
bool valid_index(const t_jtextlayout *tl, t_atom_long index) {
    return index >= 0 && index < tl->glyphs.getNumGlyphs();
}

} // namespace

t_jtextlayout *jtextlayout_create() {
    return new (std::nothrow) t_jtextlayout;
}

t_jtextlayout *jtextlayout_withbgcolor(t_jgraphics *, const t_jrgba *) {
    return jtextlayout_create();
}

void jtextlayout_destroy(t_jtextlayout *textlayout) {
    delete textlayout;
}

void jtextlayout_set(t_jtextlayout *tl, const char *utf8, t_jfont *jfont, double x, double y,
                     double width, double height, t_atom_long justification, t_atom_long flags) {
    if (!tl) return;
    // Comes before the early return, so an empty rectangle or a missing font leaves no text behind
    // instead of the previous one.
    tl->glyphs.clear();
    if (width == 0.0 || height == 0.0 || !jfont) return;
    const int j = static_cast<int>(justification) & kJustificationMask;
    const bool block = (j & kBlockBits) != 0;
    const juce::Font &font = jfont->font;
    const juce::String text = jgraphics_string(utf8);
    const auto rx = static_cast<float>(jgraphics_round(x));
    const auto ry = static_cast<float>(jgraphics_round(y));
    // Glyphs are placed by their baseline while y is the top, hence the ascent. Block texts start
    // at 0 because justifyGlyphs sets their height later.
    const float baseline = block ? 0.0f : static_cast<float>(jgraphics_round(y + font.getAscent()));
    const auto w = static_cast<float>(width);
    bool justify = block;
    if (flags & JGRAPHICS_TEXTLAYOUT_NOWRAP) {
        tl->glyphs.addCurtailedLineOfText(font, text, rx, baseline, w,
                                          (flags & JGRAPHICS_TEXTLAYOUT_USEELLIPSIS) ==
                                              JGRAPHICS_TEXTLAYOUT_USEELLIPSIS);
        // addCurtailedLineOfText takes no justification, so a single line needs the second pass
        // for anything but left; addJustifiedText has already placed wrapped lines horizontally.
        justify = j != 0 && j != JGRAPHICS_TEXT_JUSTIFICATION_LEFT;
    } else {
        tl->glyphs.addJustifiedText(font, text, rx, baseline, w, juce::Justification(j));
    }
    if (justify)
        tl->glyphs.justifyGlyphs(0, tl->glyphs.getNumGlyphs(), rx, ry, w,
                                 static_cast<float>(height), juce::Justification(j));
}

void jtextlayout_settextcolor(t_jtextlayout *textlayout, const t_jrgba *textcolor) {
    if (textlayout && textcolor) textlayout->color = *textcolor;
}

void jtextlayout_draw(t_jtextlayout *tl, t_jgraphics *g) {
    if (!tl || !g) return;
    jgraphics_save(g);
    jgraphics_set_source_jrgba(g, &tl->color);
    juce::Graphics &tg = jgraphics_toolkit(g);
    // fastcolor is read after the source is set, so that it stands for this layout's colour.
    tg.setColour(g->state->fastcolor);
    const juce::AffineTransform c = jgraphics_combined(g);
    if (c.isIdentity())
        tl->glyphs.draw(tg);
    else
        tl->glyphs.draw(tg, c);
    jgraphics_restore(g);
}

void jtextlayout_measuretext(t_jtextlayout *tl, t_atom_long startindex, t_atom_long numchars,
                             t_atom_long includewhitespace, double *width, double *height,
                             t_atom_long *numlines) {
    if (!tl) return;
    const juce::Rectangle<float> box = tl->glyphs.getBoundingBox(
        static_cast<int>(startindex), static_cast<int>(numchars), includewhitespace != 0);
    if (width) *width = box.getWidth();
    if (height) *height = box.getHeight();
    if (!numlines) return;
    t_atom_long lines = 0;
    // A line is counted where the baseline changes: 12, 12, 26, 40 gives 3. The start value must
    // differ from a real baseline, or the first line goes uncounted.
    float last = kNoBaseline;
    for (const auto &glyph : tl->glyphs) {
        if (glyph.getBaselineY() != last) lines++;
        last = glyph.getBaselineY();
    }
    *numlines = lines;
}

t_atom_long jtextlayout_getnumchars(t_jtextlayout *tl) {
    return tl ? tl->glyphs.getNumGlyphs() : 0;
}

t_errcode jtextlayout_getcharbox(t_jtextlayout *tl, t_atom_long index, t_rect *rect) {
    if (!tl || !rect || !valid_index(tl, index)) return VEK_ERR_GENERIC;
    const juce::PositionedGlyph &glyph = tl->glyphs.getGlyph(static_cast<int>(index));
    *rect = {glyph.getLeft(), glyph.getTop(), glyph.getRight() - glyph.getLeft(),
             glyph.getBottom() - glyph.getTop()};
    return VEK_ERR_NONE;
}

t_errcode jtextlayout_getchar(t_jtextlayout *tl, t_atom_long index, t_atom_long *pch) {
    if (!tl || !pch || !valid_index(tl, index)) return VEK_ERR_GENERIC;
    *pch = static_cast<uint16_t>(tl->glyphs.getGlyph(static_cast<int>(index)).getCharacter());
    return VEK_ERR_NONE;
}
