// patcher view, the messages about menus and the toolbar: popping a menu up for the view's
// window, listing the parent patchers, the toolbar's clicks, item bounds and refresh, and the
// tab action menu of the window.
#include "patcherview/view/patcherview_internal.h"

#include <string>
#include <vector>

#include "patcherview/frame/patcherframecomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/tabs/tabactionmenu.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_jmenu.h"
#include "vek_jpatcher.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

t_object *wind_of(t_patcherview *x) {
    t_object *wind = nullptr;
    object_method(&x->ob, S("getwind"), &wind);
    return wind ? wind : &x->ob;
}

void *popupmenu_method(t_patcherview *x, t_jmenu *menu, t_atom_long sx, t_atom_long sy) {
    if (menu) jmenu_popup(S(""), menu, wind_of(x), sx, sy);
    return nullptr;
}

// A patcher's label in the parents menu: its name, else its title, without the brackets of a
// subpatcher's title.
std::string parent_label(t_object *patcher) {
    t_symbol *label = object_attr_getsym(patcher, S("name"));
    if (!label || !label->s_name[0]) {
        t_symbol *title = object_attr_getsym(patcher, S("title"));
        if (title && title->s_name[0]) label = title;
    }
    std::string text = label ? label->s_name : "";
    size_t brackets = 0;
    while (brackets < text.size() && text[brackets] == '[')
        ++brackets;
    if (brackets * 2 > text.size()) return "";
    return text.substr(brackets, text.size() - 2 * brackets);
}

// Called as the enumeration of the "openparents" command too, which passes its command.
void *listparents_method(t_patcherview *x, t_jmenu *menu, t_jcommand *cmd) {
    if (!menu) return nullptr;
    if (!cmd) cmd = jcommand_lookup(S("openparents"));
    std::vector<t_object *> chain;
    for (t_jpatcher *p = jpatcher_parentpatcher(reinterpret_cast<t_jpatcher *>(x->patcher)); p;
         p = jpatcher_parentpatcher(p))
        chain.push_back(reinterpret_cast<t_object *>(p));
    // Top-level first: the item at distance d from the view's patcher is chain[d].
    for (size_t i = chain.size(); i-- > 0;)
        jmenu_addenumitem(menu, cmd, parent_label(chain[i]).c_str());
    // The closing separator is an empty entry of the command, so a rebuild clears it too.
    jmenu_adddisabledtext(menu, cmd, "");
    return nullptr;
}

// The parents menu of the navigation items is rebuilt at their next opening.
void *toolbarclick_method(t_patcherview *x, void *item) {
    t_symbol *command = item ? patcherframe_toolbarcalls().itemcommand(item) : nullptr;
    if (command == S("patchernavmenu") || command == S("genpatchernavmenu"))
        jmenu_command_invalidate(S("openparents"), nullptr, &x->ob);
    return nullptr;
}

juce::Component *shown_toolbar(t_patcherview *x) {
    juce::Component *toolbar = x->frame ? x->frame->getToolbar() : nullptr;
    return toolbar && toolbar->isVisible() ? toolbar : nullptr;
}

bool item_screen_bounds(t_patcherview *x, t_symbol *item, juce::Rectangle<int> &out) {
    juce::Component *toolbar = shown_toolbar(x);
    return toolbar && item && patcherframe_toolbarcalls().itemscreenbounds(*toolbar, item, out);
}

void *gettoolbaritemscreenbounds_method(t_patcherview *x, t_symbol *item, double *out) {
    if (!out) return nullptr;
    juce::Rectangle<int> r;
    if (!item_screen_bounds(x, item, r)) r = {};
    out[0] = r.getX();
    out[1] = r.getY();
    out[2] = r.getWidth();
    out[3] = r.getHeight();
    return nullptr;
}

// The corners go through "screentocanvas" one by one, so the zoom shows in the size.
void *gettoolbaritemcanvasbounds_method(t_patcherview *x, t_symbol *item, double *out) {
    if (!out) return nullptr;
    out[0] = out[1] = out[2] = out[3] = 0;
    juce::Rectangle<int> r;
    if (!item_screen_bounds(x, item, r)) return nullptr;
    double left = 0, top = 0, right = 0, bottom = 0;
    object_method(&x->ob, S("screentocanvas"), static_cast<t_atom_long>(r.getX()),
                  static_cast<t_atom_long>(r.getY()), &left, &top);
    object_method(&x->ob, S("screentocanvas"), static_cast<t_atom_long>(r.getRight()),
                  static_cast<t_atom_long>(r.getBottom()), &right, &bottom);
    out[0] = left;
    out[1] = top;
    out[2] = right - left;
    out[3] = bottom - top;
    return nullptr;
}

void *invalidatetoolbar_method(t_patcherview *x) {
    if (juce::Component *toolbar = x->frame ? x->frame->getToolbar() : nullptr)
        patcherframe_toolbarcalls().refresh(*toolbar);
    return nullptr;
}

// The "?" tab sends its title and the screen point under it; the point is the last two atoms.
void *tabmenu_method(t_patcherview *x, t_symbol *, t_atom_long ac, t_atom *av) {
    if (ac < 2 || !av) return nullptr;
    tabactionmenu_show(&x->ob, atom_getlong(av + ac - 2), atom_getlong(av + ac - 1));
    return nullptr;
}

} // namespace

void patcherview_addmenumessages(t_class *c) {
    const PatcherViewMessage messages[] = {
        {"popupmenu", as_method(popupmenu_method), false},
        {"listparents", as_method(listparents_method), false},
        {"toolbarclick", as_method(toolbarclick_method), false},
        {"gettoolbaritemscreenbounds", as_method(gettoolbaritemscreenbounds_method), false},
        {"gettoolbaritemcanvasbounds", as_method(gettoolbaritemcanvasbounds_method), false},
        {"invalidatetoolbar", as_method(invalidatetoolbar_method), false},
        {"tabmenu", as_method(tabmenu_method), true},
    };
    patcherview_addmessages(c, messages);
}
