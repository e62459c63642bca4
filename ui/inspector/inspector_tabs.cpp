// inspector tabs: the tab an inspector showed last, remembered per class and on a single target,
// and the category popup of the All tab, which opens one category's section and closes the
// others.
#include <map>
#include <string>
#include <vector>

#include "ui/dataview/jdataview.h"
#include "ui/inspector/inspector.h"
#include "ui/inspector/inspector_internal.h"
#include "vek_jmenu.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysinfo.h"
#include "vek_sysipc.h"

namespace {

constexpr const char *kInspectorTabKey = "inspector_tab";
constexpr t_atom_ulong kInspectorPopupPause = 1000; // ms between two category popups
constexpr std::size_t kInspectorSvgSuffix = 4;      // ".svg"

std::map<t_symbol *, t_symbol *> &tabs_byclass() {
    static std::map<t_symbol *, t_symbol *> tabs;
    return tabs;
}

t_atom_ulong tabs_systemclock() {
    return systime_ms();
}

t_atom_ulong (*g_tabs_clock)() = tabs_systemclock;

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

void tabs_storeonobject(t_object *target, t_symbol *tab) {
    t_object *old = nullptr;
    if (object_obex_lookup(target, gensym(kInspectorTabKey), &old) == VEK_ERR_NONE && old) {
        object_obex_chuck(target, gensym(kInspectorTabKey));
        object_free(old);
    }
    if (t_symobject *s = symobject_new(tab))
        if (object_obex_store(target, gensym(kInspectorTabKey), &s->obj) != VEK_ERR_NONE)
            object_free(&s->obj);
}

// A category's name in the popup: a picture file's name without its ".svg".
std::string tabs_popuptext(const std::string &category) {
    std::size_t at = category.find(".svg");
    if (at == std::string::npos || category.size() < kInspectorSvgSuffix) return category;
    return category.substr(0, category.size() - kInspectorSvgSuffix);
}

void tabs_opencategory(t_inspector *x, const std::string &category) {
    for (auto &[name, cat] : *x->categories)
        if (cat.section) jdataview_setsectionopen(name == category ? 1 : 0, cat.section, x->d.dv);
    jdataview_scrolltotop(x->d.dv);
}

} // namespace

void inspector_remembertab(t_inspector *x, t_symbol *tab) {
    if (!x->savelasttab || !tab || !tabs_oneclass(*x->targets)) return;
    tabs_byclass()[object_classname(x->targets->front())] = tab;
    if (x->targets->size() == 1) tabs_storeonobject(x->targets->front(), tab);
}

t_symbol *inspector_rememberedtab(const std::vector<t_object *> &targets) {
    if (!tabs_oneclass(targets)) return nullptr;
    if (targets.size() == 1)
        if (t_symbol *tab = tabs_onobject(targets.front())) return tab;
    auto found = tabs_byclass().find(object_classname(targets.front()));
    return found == tabs_byclass().end() ? nullptr : found->second;
}

void inspector_forgettabs() {
    tabs_byclass().clear();
}

t_atom_long inspector_categorypopup(t_object *inspector, t_object *window, t_atom_long sx,
                                    t_atom_long sy) {
    auto *x = reinterpret_cast<t_inspector *>(inspector);
    if (!x) return -1;
    if (!window) {
        x->lastpopup = 0;
        return -1;
    }
    if (x->lastpopup && g_tabs_clock() - x->lastpopup <= kInspectorPopupPause) return -1;
    std::vector<std::string> names;
    std::vector<t_symbol *> texts;
    for (const auto &entry : *x->categories)
        if (entry.second.section) {
            names.push_back(entry.first);
            texts.push_back(gensym(tabs_popuptext(entry.first).c_str()));
        }
    if (texts.empty()) return -1;
    t_atom_long chosen =
        jmenu_proxy_popup(static_cast<t_atom_long>(texts.size()), texts.data(), window, sx, sy);
    x->lastpopup = g_tabs_clock();
    if (chosen >= 0 && chosen < static_cast<t_atom_long>(names.size()))
        tabs_opencategory(x, names[static_cast<std::size_t>(chosen)]);
    return chosen;
}

void inspector_setpopupclock(t_atom_ulong (*clock)()) {
    g_tabs_clock = clock ? clock : tabs_systemclock;
}
