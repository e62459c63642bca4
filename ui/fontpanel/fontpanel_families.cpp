// font panel families: the scalable font families this machine has, from fontconfig.
#include <fontconfig/fontconfig.h>

#include <memory>
#include <set>

#include "ui/fontpanel/fontpanel.h"

namespace {

// Lists the installed fonts through fontconfig and reduces them to family names. The deleters tie
// the fontconfig objects to unique_ptr, so an early return frees what was made before it. Fonts
// that pass the scalable test go into a set, which sorts the names and drops duplicates.
struct PatternDeleter {
    void operator()(FcPattern *p) const { FcPatternDestroy(p); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet *o) const { FcObjectSetDestroy(o); }
};
struct FontSetDeleter {
    void operator()(FcFontSet *s) const { FcFontSetDestroy(s); }
};

bool scalable(FcPattern *font) {
    // A font that does not state the property counts as scalable: the value matters only on a
    // match.
    FcBool value = FcTrue;
    return FcPatternGetBool(font, FC_SCALABLE, 0, &value) != FcResultMatch || value;
}

} // namespace

std::vector<std::string> fontpanel_families(bool fixedwidth) {
    if (!FcInit()) return {};
    std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    if (!pattern) return {};
    if (fixedwidth) FcPatternAddInteger(pattern.get(), FC_SPACING, FC_MONO);
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
        FcObjectSetBuild(FC_FAMILY, FC_SCALABLE, nullptr));
    if (!objects) return {};
    std::unique_ptr<FcFontSet, FontSetDeleter> set(
        FcFontList(nullptr, pattern.get(), objects.get()));
    std::set<std::string> names;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8 *family = nullptr;
        if (!scalable(set->fonts[i]) ||
            FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || !family)
            continue;
        // The string belongs to the pattern, so it is copied before the font set is freed.
        names.insert(reinterpret_cast<const char *>(family));
    }
    return {names.begin(), names.end()};
}
