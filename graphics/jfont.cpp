// jfont: counted fonts made from a family, slant, weight and size, their measures, the installed
// families and the font settings of the drawing interface.
#include <cstring>

#include "graphics/jgraphics_internal.h"
#include "runtime/core/apphooks.h"
#include "vek_attr.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr size_t kSystemFontNameSize = 128;
constexpr double kWrapMeasureHeight = 100.0;
// Box font faces: 0 regular, 1 bold, 2 italic, 3 bold italic.
constexpr int kFaceBold = 1;
constexpr int kFaceItalic = 2;
constexpr int kFaceBoldItalic = 3;

constexpr double font_scale = 1.0; // the user-interface start-up keeps it at 1.0
bool native_text_rendering = false;
char system_font_name[kSystemFontNameSize];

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
    const t_symbol *name = apphooks().fontinfo_getname(number);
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

void jfont_text_measuretext_wrapped(t_jfont *font, const char *utf8, double wrapwidth,
                                    t_atom_long includewhitespace, double *width, double *height,
                                    t_atom_long *numlines) {
    t_jtextlayout *layout = jtextlayout_create();
    jtextlayout_set(layout, utf8, font, 0.0, 0.0, wrapwidth, kWrapMeasureHeight,
                    JGRAPHICS_TEXT_JUSTIFICATION_LEFT, 0);
    jtextlayout_measuretext(layout, 0, -1, includewhitespace, width, height, numlines);
    jtextlayout_destroy(layout);
}

double jfont_get_heighttocharheightratio(t_jfont *font) {
    if (!font || !font->font.getTypefacePtr()) return 1.0;
    return jfont_face_metrics(face_name(font->font), font->font.isBold(), font->font.isItalic())
        .heightratio;
}

t_errcode jfont_getfontlist(t_atom_long *count, t_symbol ***list) {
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

void jfont_initsystemfontname() {
    const juce::String name =
        face_name(juce::Font(juce::Font::getDefaultSansSerifFontName(), 12.0f, 0));
    std::strncpy(system_font_name, name.toRawUTF8(), kSystemFontNameSize - 1);
    system_font_name[kSystemFontNameSize - 1] = '\0';
}

const char *jfont_getsystemfontname() {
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
