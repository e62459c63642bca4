// inspector tabs: the tab an inspector showed last, remembered per class and on a single target,
// the category popup of the All tab, which opens one category's section and closes the others,
// and the sections of the categories, whose picture files give them their icons.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/drawable_file.h"
#include "ui/dataview/jdataview.h"
#include "ui/inspector/inspector.h"
#include "ui/inspector/inspector_internal.h"
#include "vek_jmenu.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_symbol.h"
#include "vek_sysinfo.h"
#include "vek_sysipc.h"

namespace {

// The obex entry under this key holds a symobject whose symbol is the tab's name; tabs_onobject
// and tabs_storeonobject must agree on that type.
constexpr const char *kInspectorTabKey = "inspector_tab";
constexpr t_atom_ulong kInspectorPopupPause = 1000; // ms between two category popups
constexpr std::size_t kInspectorSvgSuffix = 4;      // ".svg"
constexpr int kInspectorIconSize = 32;              // drawn once, scaled into each header

std::map<t_symbol *, t_symbol *> &tabs_byclass() {
    static std::map<t_symbol *, t_symbol *> tabs;
    return tabs;
}

// Wrapped so that g_tabs_clock has a default to return to when inspector_setpopupclock is given
// null.
t_atom_ulong tabs_systemclock() {
    return systime_ms();
}

t_atom_ulong (*g_tabs_clock)() = tabs_systemclock;

// False for no targets and for a null among them. The first pass tests the front itself, so a null
// front returns before its class is asked for.
bool tabs_oneclass(const std::vector<t_object *> &targets) {
    for (t_object *o : targets)
        if (!o || object_class(o) != object_class(targets.front())) return false;
    return !targets.empty();
}

t_symbol *tabs_onobject(t_object *target) {
    t_object *stored = nullptr;
    if (object_obex_lookup(target, gensym(kInspectorTabKey), &stored) != VEK_ERR_NONE || !stored)
        return nullptr;
    return reinterpret_cast<t_symobject *>(stored)->sym;
}

// The old symobject leaves the obex before it is freed, so the object never holds a freed entry.
void tabs_storeonobject(t_object *target, t_symbol *tab) {
    t_object *old = nullptr;
    if (object_obex_lookup(target, gensym(kInspectorTabKey), &old) == VEK_ERR_NONE && old) {
        object_obex_chuck(target, gensym(kInspectorTabKey));
        object_free(old);
    }
    // A symobject that could not be stored has no owner, so it is freed here.
    if (t_symobject *s = symobject_new(tab))
        if (object_obex_store(target, gensym(kInspectorTabKey), &s->obj) != VEK_ERR_NONE)
            object_free(&s->obj);
}

bool tabs_ispicture(const std::string &category) {
    return category.find(".svg") != std::string::npos && category.size() >= kInspectorSvgSuffix;
}

// The popup shows its texts' ampersands as key marks: doubled, one shows as it is written.
std::string tabs_literal(const std::string &text) {
    std::string out;
    // "Cut & Paste" becomes "Cut && Paste".
    for (char c : text)
        out += c == '&' ? std::string("&&") : std::string(1, c);
    return out;
}

// The pictures drawn so far by file name; a file not found is looked for again next time.
std::map<std::string, std::unique_ptr<juce::Image>> &tabs_icons() {
    // Allocated once and never destroyed, so no image is torn down among the statics at exit.
    static auto &icons = *new std::map<std::string, std::unique_ptr<juce::Image>>;
    return icons;
}

std::unique_ptr<juce::Image> tabs_drawicon(const std::string &file) {
    char name[MAX_PATH_CHARS], full[MAX_PATH_CHARS];
    std::snprintf(name, sizeof name, "%s", file.c_str());
    t_pathid path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(name, &path, &type, nullptr, 0) != 0 ||
        path_topathname(path, name, full) != 0)
        return nullptr;
    std::unique_ptr<juce::Drawable> drawing = drawable_fromsvgfile(full);
    if (!drawing) return nullptr;
    // The image starts cleared and the drawing keeps its proportions, so a picture that is not
    // square leaves transparent margins in the 32 by 32 pixels.
    auto image = std::make_unique<juce::Image>(juce::Image::ARGB, kInspectorIconSize,
                                               kInspectorIconSize, true);
    juce::Graphics g(*image);
    drawing->drawWithin(g, image->getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    return image;
}

// Sections are matched by the category's full name, suffix included, not by the text the popup
// shows.
void tabs_opencategory(t_inspector *x, const std::string &category) {
    for (auto &[name, cat] : *x->categories)
        if (cat.section) jdataview_setsectionopen(name == category ? 1 : 0, cat.section, x->d.dv);
    jdataview_scrolltotop(x->d.dv);
}

} // namespace

// "color.svg" gives "color"; a category that is no picture keeps its name.
std::string inspector_categorytext(const std::string &category) {
    if (!tabs_ispicture(category)) return category;
    return category.substr(0, category.size() - kInspectorSvgSuffix);
}

// The pointer belongs to the icon table, which drops no entries, so sections may keep it; callers
// must not free it.
void *inspector_categoryicon(const std::string &category) {
    if (!tabs_ispicture(category)) return nullptr;
    auto found = tabs_icons().find(category);
    if (found != tabs_icons().end()) return found->second.get();
    std::unique_ptr<juce::Image> image = tabs_drawicon(category);
    return image ? (tabs_icons()[category] = std::move(image)).get() : nullptr;
}

t_jdataview_section *inspector_addcategorysection(t_inspector *x, const std::string &category) {
    return jdataview_addsection(x->d.dv, inspector_categorytext(category).c_str(),
                                inspector_categoryicon(category), 1);
}

// The class entry is written for one target or many, the object's own only for a single one.
void inspector_remembertab(t_inspector *x, t_symbol *tab) {
    if (!x->savelasttab || !tab || !tabs_oneclass(*x->targets)) return;
    tabs_byclass()[object_classname(x->targets->front())] = tab;
    if (x->targets->size() == 1) tabs_storeonobject(x->targets->front(), tab);
}

// A single target's own tab wins over its class's. If A is left on Layout and then B of the same
// class on Basic, A alone gives Layout, while A and B together give Basic, the class's last.
t_symbol *inspector_rememberedtab(const std::vector<t_object *> &targets) {
    if (!tabs_oneclass(targets)) return nullptr;
    if (targets.size() == 1)
        if (t_symbol *tab = tabs_onobject(targets.front())) return tab;
    auto found = tabs_byclass().find(object_classname(targets.front()));
    return found == tabs_byclass().end() ? nullptr : found->second;
}

// Only the class table is emptied; tabs stored on objects stay.
void inspector_forgettabs() {
    tabs_byclass().clear();
}

t_atom_long inspector_categorypopup(t_object *inspector, t_object *window, t_atom_long sx,
                                    t_atom_long sy) {
    auto *x = reinterpret_cast<t_inspector *>(inspector);
    if (!x) return -1;
    // A call without a window shows nothing: it ends the pause, so the next popup may open at
    // once.
    if (!window) {
        x->lastpopup = 0;
        return -1;
    }
    // After a popup that closed at 5000, a call at 6000 is refused and one at 6001 goes through.
    if (x->lastpopup && g_tabs_clock() - x->lastpopup <= kInspectorPopupPause) return -1;
    std::vector<std::string> names;
    std::vector<t_symbol *> texts;
    // Names and texts grow together, so the index chosen in the menu finds its category.
    // Categories without a section are left out.
    for (const auto &entry : *x->categories)
        if (entry.second.section) {
            names.push_back(entry.first);
            texts.push_back(gensym(tabs_literal(inspector_categorytext(entry.first)).c_str()));
        }
    if (texts.empty()) return -1;
    t_atom_long chosen =
        jmenu_proxy_popup(static_cast<t_atom_long>(texts.size()), texts.data(), window, sx, sy);
    // Read after the menu returns, so the pause counts from its closing, not its opening.
    x->lastpopup = g_tabs_clock();
    if (chosen >= 0 && chosen < static_cast<t_atom_long>(names.size()))
        tabs_opencategory(x, names[static_cast<std::size_t>(chosen)]);
    return chosen;
}

void inspector_setpopupclock(t_atom_ulong (*clock)()) {
    g_tabs_clock = clock ? clock : tabs_systemclock;
}
