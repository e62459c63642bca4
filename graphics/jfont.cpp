// jfont: counted fonts made from a family, slant, weight and size, their measures, the installed
// families and the font settings of the drawing interface.
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "graphics/fontlist.h"
#include "graphics/jgraphics_internal.h"
#include "vek_attr.h"
#include "vek_oldgraphics.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr size_t kSystemFontNameSize = 128;
// Box font faces: 0 regular, 1 bold, 2 italic, 3 bold italic.
constexpr int kFaceBold = 1;
constexpr int kFaceItalic = 2;
constexpr int kFaceBoldItalic = 3;

constexpr double font_scale = 1.0; // the user-interface start-up keeps it at 1.0
bool native_text_rendering = false;
char system_font_name[kSystemFontNameSize];
std::atomic<bool> system_font_wanted{false}; // asked for and not taken yet

t_jfont *wrap_font(const juce::Font &font) {
    auto *f = new (std::nothrow) t_jfont;
    if (f) f->font = font;
    return f;
}

// The name of the face the toolkit actually uses for the font.
juce::String face_name(const juce::Font &font) {
    const juce::Typeface::Ptr face = font.getTypefacePtr();
    return face ? face->getName() : font.getTypefaceName();
}

int box_fontface(t_object *box) {
    static t_symbol *const fontface = gensym("fontface");
    return static_cast<unsigned char>(object_attr_getchar(box, fontface));
}

// The spaces the toolkit's layouts keep but do not draw, as they do its other whitespace.
constexpr bool non_breaking_space(juce::juce_wchar c) {
    return c == 0x00a0 || c == 0x2007 || c == 0x202f || c == 0x2060;
}

// What a measure needs to know of a glyph's character: whether it is whitespace (the bounds may
// leave it out) and whether it breaks the line.
enum GlyphFlag : unsigned char {
    kGlyphWhitespace = 1,
    kGlyphNewline = 2,
    kGlyphReturn = 4,
    kGlyphBreak = kGlyphNewline | kGlyphReturn,
};

unsigned char glyph_flags(juce::CharPointer_UTF8 t) {
    const juce::juce_wchar c = *t;
    unsigned char flags = non_breaking_space(c) || t.isWhitespace() ? kGlyphWhitespace : 0;
    if (c == '\n') flags |= kGlyphNewline;
    if (c == '\r') flags |= kGlyphReturn;
    return flags;
}

// The glyphs of the text last measured: a box fitting its width to its text measures one text at
// several widths, and boxes often hold the same text, so the text is shaped once for them. The
// font's measures are kept with it, as asking the font for its ascent takes the font's lock.
struct ShapedText {
    juce::Font font;
    std::string utf8;
    bool valid = false;
    float ascent = 0.0f;
    float height = 0.0f;
    juce::Array<int> glyphs;
    juce::Array<float> offsets; // each glyph's left edge, then the right edge of the last
    std::vector<unsigned char> flags;
};

std::mutex &shaped_lock() {
    static auto *lock = new std::mutex;
    return *lock;
}

// The glyphs of the text in the font, as the toolkit places them on one line from x = 0.
// Called with the lock held.
const ShapedText &shaped(const juce::Font &font, const char *utf8) {
    static auto *last = new ShapedText; // kept to the end: the toolkit's fonts go before statics
    if (last->valid && last->font == font && last->utf8 == utf8) {
        last->font = font; // an equal font made afresh is then found by its pointer
        return *last;
    }
    last->valid = false;
    last->font = font;
    last->utf8 = utf8;
    last->ascent = font.getAscent();
    last->height = font.getHeight();
    const juce::String text = jgraphics_string(utf8);
    last->glyphs.clearQuick();
    last->offsets.clearQuick();
    if (text.isNotEmpty()) font.getGlyphPositions(text, last->glyphs, last->offsets);
    last->flags.resize(static_cast<size_t>(last->glyphs.size()));
    auto t = text.getCharPointer();
    for (unsigned char &flags : last->flags) {
        flags = glyph_flags(t);
        ++t;
    }
    last->valid = true;
    return *last;
}

struct WrapMeasure {
    double width = 0;
    double height = 0;
    t_atom_long lines = 0;
};

// Where the line that starts at glyph start ends (the glyph after its last): after a line break
// (a return and a newline after it break once), or at the last whitespace before the first glyph
// that reaches past the width, or before that glyph when the line has no whitespace. Every line
// holds at least one glyph. Glyphs stand where the toolkit placed them, left edges at x + offset.
int line_end(const ShapedText &s, int start, float x, float maxwidth) {
    const int n = static_cast<int>(s.flags.size());
    const float *offsets = s.offsets.getRawDataPointer();
    const unsigned char *flags = s.flags.data();
    int i = flags[start] & kGlyphBreak ? start : start + 1;
    const float linemax = (x + offsets[start]) + maxwidth;
    int wordbreak = -1;
    for (; i < n; ++i) {
        if (flags[i] & kGlyphBreak) {
            const bool cr = flags[i++] & kGlyphReturn;
            return cr && i < n && (flags[i] & kGlyphNewline) ? i + 1 : i;
        }
        if (flags[i] & kGlyphWhitespace)
            wordbreak = i + 1;
        else if ((x + offsets[i]) + (offsets[i + 1] - offsets[i]) - 0.0001f >= linemax)
            return wordbreak >= 0 ? wordbreak : i;
    }
    return i;
}

// The toolkit's justified text, left-justified at x = 0 from the rounded ascent down: each line
// is moved to start at x, one font height below the last. The bounds are the union of the glyphs'
// (or the visible glyphs') boxes, one font height tall from the ascent above their baseline; the
// lines are the baselines counted. The arithmetic is the layout's own, so that the figures are
// the same to the last bit as those of the toolkit's layout.
WrapMeasure measure_wrapped(const juce::Font &font, const char *utf8, float maxwidth,
                            bool includewhitespace) {
    const std::lock_guard<std::mutex> guard(shaped_lock());
    const ShapedText &s = shaped(font, utf8 ? utf8 : "");
    const int n = static_cast<int>(s.flags.size());
    const float *offsets = s.offsets.getRawDataPointer();
    const float x = 0.0f;
    const auto originy = static_cast<float>(jgraphics_round(static_cast<double>(s.ascent)));
    juce::Rectangle<float> box;
    WrapMeasure m;
    float last = kNoBaseline;
    float y = originy;
    for (int start = 0; start < n; y += s.height) {
        const int end = line_end(s, start, x, maxwidth);
        const float dx = x - (x + offsets[start]);
        const float dy = y - originy;
        const bool moved = dx != 0.0f || dy != 0.0f;
        const float baseline = moved ? originy + dy : originy;
        if (baseline != last) m.lines++;
        last = baseline;
        for (int k = start; k < end; k++) {
            if (!includewhitespace && (s.flags[k] & kGlyphWhitespace)) continue;
            const float left = (x + offsets[k]) + dx; // adding +0 when unmoved keeps it
            box = box.getUnion({left, baseline - s.ascent, offsets[k + 1] - offsets[k], s.height});
        }
        start = end;
    }
    m.width = box.getWidth();
    m.height = box.getHeight();
    return m;
}

} // namespace

double jfont_scale() {
    return font_scale;
}

juce::Font jfont_make(const char *family, bool italic, bool bold, float height) {
    const juce::String name = jfont_resolve_family(jgraphics_string(family));
    const int style = (bold ? juce::Font::bold : 0) | (italic ? juce::Font::italic : 0);
    return juce::Font(name, height, style);
}

t_jfont *jfont_create(const char *family, t_atom_long slant, t_atom_long weight, double size) {
    return wrap_font(
        jfont_make(family, slant != 0, weight != 0, static_cast<float>(size * font_scale)));
}

t_jfont *jfont_create_from_vekfont(short number, short size) {
    const t_symbol *name = fontinfo_getname(number);
    const char *family = name && name != gensym("") ? name->s_name : "Courier";
    return jfont_create(family, 0, 0, size);
}

t_jfont *jfont_reference(t_jfont *font) {
    font->refcount++;
    return font;
}

t_errcode jfont_destroy(t_jfont *font) {
    if (--font->refcount <= 0) delete font;
    return VEK_ERR_NONE;
}

void jfont_set_font_size(t_jfont *font, double size) {
    if (font) font->font.setHeight(static_cast<float>(size * font_scale));
}

void jfont_set_underline(t_jfont *font, char underline) {
    if (font) font->font.setUnderline(underline != 0);
}

void jfont_extents(t_jfont *font, t_jgraphics_font_extents *extents) {
    *extents = {font->font.getAscent(), font->font.getDescent(), font->font.getHeight(), 0.0, 0.0};
}

void jfont_text_measure(t_jfont *font, const char *utf8, double *width, double *height) {
    if (height) *height = font->font.getHeight();
    if (utf8 && width) *width = font->font.getStringWidthFloat(jgraphics_string(utf8));
}

// Measures as a left-justified layout at (0, 0) of the wrap width would: the glyphs are placed
// and broken into lines by the toolkit's rule for justified text, without making the layout.
void jfont_text_measuretext_wrapped(t_jfont *font, const char *utf8, double wrapwidth,
                                    t_atom_long includewhitespace, double *width, double *height,
                                    t_atom_long *numlines) {
    const WrapMeasure m = font && wrapwidth != 0.0
                              ? measure_wrapped(font->font, utf8, static_cast<float>(wrapwidth),
                                                includewhitespace != 0)
                              : WrapMeasure{};
    if (width) *width = m.width;
    if (height) *height = m.height;
    if (numlines) *numlines = m.lines;
}

double jfont_get_heighttocharheightratio(t_jfont *font) {
    if (!font || !font->font.getTypefacePtr()) return 1.0;
    return jfont_face_metrics(face_name(font->font), font->font.isBold(), font->font.isItalic())
        .heightratio;
}

t_errcode jfont_getfontlist(t_atom_long *count, t_symbol ***list) {
    fontlist_wait();
    juce::Array<juce::Font> fonts;
    juce::Font::findFonts(fonts);
    auto **block = static_cast<t_symbol **>(
        sysmem_newptr(static_cast<t_ptr_size>(std::max(fonts.size(), 1)) * sizeof(t_symbol *)));
    if (!block) return VEK_ERR_OUT_OF_MEM;
    for (int i = 0; i < fonts.size(); i++)
        block[i] = gensym(fonts[i].getTypefaceName().toRawUTF8());
    *count = fonts.size();
    *list = block;
    return VEK_ERR_NONE;
}

t_atom_long jfont_isfixedwidth(const char *family) {
    const juce::Font font = jfont_make(family, false, false, 12.0f);
    return jfont_face_metrics(face_name(font), false, false).fixedpitch ? 1 : 0;
}

const char *jfont_getdefaultmonospacedname() {
    static const std::string *name = new std::string(
        face_name(juce::Font(juce::Font::getDefaultMonospacedFontName(), 12.0f, 0)).toStdString());
    return name->c_str();
}

t_atom_long jfont_name_is_arial(const char *family) {
    return family && std::strcmp(family, "Arial") == 0;
}

// The name is taken when first asked for after the start asked for it, not at the start: the
// typeface it names waits for the installed fonts to be listed.
void jfont_initsystemfontname() {
    system_font_wanted = true;
}

const char *jfont_getsystemfontname() {
    if (!system_font_wanted.exchange(false)) return system_font_name;
    const juce::String name =
        face_name(juce::Font(juce::Font::getDefaultSansSerifFontName(), 12.0f, 0));
    std::strncpy(system_font_name, name.toRawUTF8(), kSystemFontNameSize - 1);
    system_font_name[kSystemFontNameSize - 1] = '\0';
    return system_font_name;
}

double jgraphics_getfontscale() {
    return font_scale;
}

t_atom_long jgraphics_system_canantialiastexttotransparentbg() {
    return native_text_rendering ? 0 : 1;
}

void jgraphics_set_nativetextrendering(t_atom_long on) {
    native_text_rendering = on != 0;
}

void jbox_fontface_to_weight_slant(t_object *box, t_atom_long *weight, t_atom_long *slant) {
    const int face = box_fontface(box);
    if (weight) *weight = face == kFaceBold || face == kFaceBoldItalic;
    if (slant) *slant = face == kFaceItalic || face == kFaceBoldItalic;
}

t_atom_long jbox_get_font_weight(t_object *box) {
    t_atom_long weight = 0;
    jbox_fontface_to_weight_slant(box, &weight, nullptr);
    return weight;
}

t_atom_long jbox_get_font_slant(t_object *box) {
    t_atom_long slant = 0;
    jbox_fontface_to_weight_slant(box, nullptr, &slant);
    return slant;
}

t_jfont *jbox_createfont(t_object *box) {
    if (!box) return nullptr;
    t_atom_long weight = 0, slant = 0;
    jbox_fontface_to_weight_slant(box, &weight, &slant);
    const t_symbol *name = object_attr_getsym(box, gensym("fontname"));
    return jfont_create(name ? name->s_name : "", slant, weight,
                        object_attr_getfloat(box, gensym("fontsize")));
}
