// jfont metrics: family names resolved through fontconfig and face metrics read with FreeType.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstdlib>
#include <map>
#include <mutex>

#include "graphics/jgraphics_internal.h"

namespace {

// A fontconfig pattern, destroyed when it goes.
struct FcPatternHolder {
    FcPattern *p;
    // The holder takes over the pointer it is given. Null is allowed and leaves the destructor
    // with nothing to do.
    explicit FcPatternHolder(FcPattern *pattern) : p(pattern) {}
    ~FcPatternHolder() {
        if (p) FcPatternDestroy(p);
    }
    // A copy would hold the same pointer, and the pattern would be destroyed twice.
    FcPatternHolder(const FcPatternHolder &) = delete;
    FcPatternHolder &operator=(const FcPatternHolder &) = delete;
};

// Loads the configuration once; it is released at exit, after the last font is made.
bool fontconfig_ready() {
    // The static is set once even if threads arrive together, and a failed start stays false with
    // no second try.
    static const bool ready = [] {
        if (!FcInit()) return false;
        std::atexit(FcFini);
        return true;
    }();
    return ready;
}

// The best installed match for the family and style, or null.
FcPattern *match(const juce::String &family, bool bold, bool italic) {
    if (!fontconfig_ready()) return nullptr;
    FcPatternHolder pattern(FcPatternCreate());
    if (!pattern.p) return nullptr;
    // Fontconfig copies the text into the pattern, so the UTF-8 pointer need only last for this
    // call.
    FcPatternAddString(pattern.p, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.toRawUTF8()));
    FcPatternAddInteger(pattern.p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // FcFontMatch expects both substitutions first: the configuration's rules, then defaults for
    // whatever is still unset.
    FcConfigSubstitute(nullptr, pattern.p, FcMatchPattern);
    FcDefaultSubstitute(pattern.p);
    FcResult result = FcResultNoMatch;
    // The result is a new pattern that the caller must destroy; both callers here give it to an
    // FcPatternHolder.
    return FcFontMatch(nullptr, pattern.p, &result);
}

juce::String string_of(FcPattern *p, const char *object) {
    // The string returned lies inside the pattern, so it is copied before the caller lets the
    // pattern go.
    FcChar8 *value = nullptr;
    if (FcPatternGetString(p, object, 0, &value) != FcResultMatch || !value) return {};
    return juce::String::fromUTF8(reinterpret_cast<const char *>(value));
}

// Windows-style text metrics of the face: (cell height + external leading) / character height.
double height_ratio(FT_Face face) {
    const auto *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const auto *hhea = static_cast<const TT_HoriHeader *>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    const double em = face->units_per_EM;
    if (!os2 || !hhea || em <= 0) {
        // FreeType's descender is negative below the baseline. With ascender 800, descender -200,
        // height 1200 and em 1000, the cell is 1000 and the ratio 1.2.
        const double cell = face->ascender - face->descender;
        return em > 0 && cell > 0 ? (cell + std::max<double>(face->height - cell, 0)) / em : 1.0;
    }
    const double cell = os2->usWinAscent + os2->usWinDescent;
    // Only the part of the line gap that the cell doesn't already cover counts. With a cell of
    // 2400, hhea 1800 and -400, a gap of 300 and an em of 2000, external is 300 - 200 = 100 and
    // the ratio 1.25.
    const double external =
        std::max(0.0, hhea->Line_Gap - (cell - (hhea->Ascender - hhea->Descender)));
    return (cell + external) / em; // the character height is the cell less its internal leading
}

FaceMetrics read_face(const juce::String &file, int index) {
    FaceMetrics m;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library)) return m;
    FT_Face face = nullptr;
    // FreeType returns zero on success. On failure m keeps its defaults, and only the library is
    // released.
    if (!FT_New_Face(library, file.toRawUTF8(), index, &face)) {
        m.found = true;
        m.heightratio = height_ratio(face);
        const auto *post =
            static_cast<const TT_Postscript *>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
        m.fixedpitch = FT_IS_FIXED_WIDTH(face) || (post && post->isFixedPitch);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return m;
}

std::mutex &cache_lock() {
    static auto *lock = new std::mutex;
    return *lock;
}

} // namespace

void jfont_matching_prepare() {
    fontconfig_ready();
}

juce::String jfont_resolve_family(const juce::String &family) {
    if (family.startsWithChar('<')) return family; // the toolkit's own default names
    static auto *cache = new std::map<juce::String, juce::String>;
    // The lock is held through the fontconfig lookup, so a family new to the cache is matched
    // once.
    const std::lock_guard<std::mutex> guard(cache_lock());
    const auto found = cache->find(family);
    if (found != cache->end()) return found->second;
    FcPatternHolder best(match(family, false, false));
    juce::String resolved = best.p ? string_of(best.p, FC_FAMILY) : juce::String();
    // A failed lookup is cached too, under the name as asked, so it isn't repeated.
    if (resolved.isEmpty()) resolved = family;
    (*cache)[family] = resolved;
    return resolved;
}

FaceMetrics jfont_face_metrics(const juce::String &family, bool bold, bool italic) {
    FcPatternHolder best(match(family, bold, italic));
    if (!best.p) return {};
    int index = 0;
    // The index stays 0, the first face in the file, when the pattern gives none.
    FcPatternGetInteger(best.p, FC_INDEX, 0, &index);
    const juce::String file = string_of(best.p, FC_FILE);
    return file.isEmpty() ? FaceMetrics{} : read_face(file, index);
}
