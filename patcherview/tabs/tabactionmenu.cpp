// tab action menu: built from the interface definition's "tab_actionmenu" for a view, with
// the entries the view lists for enumerating commands, shown under the "?" tab.
#include "patcherview/tabs/tabactionmenu.h"

#include <utility>

#include "graphics/jpopupmenu.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_fileformat.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Turns a menu definition into a popup for one view and sends the picked command back to that
// view. The constructor asks the installed lister for the items and fills the popup and the list
// of choices side by side, calling addEntries where the view supplies the lines. choose looks the
// popup's answer up in that list, so popup ids and choices must stay paired.
constexpr double kMenuFontSize = 10.5;

std::vector<TabMenuDefinitionItem> no_items(t_symbol *) {
    return {};
}

TabMenuLister g_lister = no_items;

bool filled(t_symbol *s) {
    return s && s->s_name[0];
}

} // namespace

TabMenuLister tabactionmenu_setlister(TabMenuLister lister) {
    // Null puts the empty lister back, so g_lister can be called without a test.
    return std::exchange(g_lister, lister ? lister : no_items);
}

std::string tabactionmenu_entrytext(const t_tabmenuentry &e) {
    const std::string name = e.name ? e.name->s_name : "";
    if (filled(e.detail)) {
        if (e.kind == gensym("object")) return " " + name + " - " + e.detail->s_name;
        return e.detail->s_name;
    }
    return name;
}

TabActionMenu::TabActionMenu(t_object *v) : view(v), popup(jpopupmenu_create()) {
    jpopupmenu_setstandardstyle(popup, 0, kMenuFontSize);
    for (const TabMenuDefinitionItem &item : g_lister(gensym("tab_actionmenu"))) {
        if (item.separator) {
            jpopupmenu_addseperator(popup);
        } else if (!filled(item.enummsg)) {
            // Ids start at 1, which leaves 0 for a dismissed menu. Separators and titles use none:
            // two plain commands followed by three entries get 1 to 5.
            const t_atom_long id = static_cast<t_atom_long>(choices.size()) + 1;
            const std::string text = item.label ? item.label->s_name : "";
            jpopupmenu_additem(popup, id, text.c_str(), nullptr, 0, 0, nullptr);
            choices.push_back({id, text, item.command, false, nullptr, nullptr});
        } else {
            addEntries(item);
        }
    }
}

// The view's answer is copied at once; its arrays go back to the allocator here.
void TabActionMenu::addEntries(const TabMenuDefinitionItem &item) {
    t_atom_long count = 0;
    t_tabmenuentry *entries = nullptr;
    t_symbol *title = nullptr;
    // A view without a method for the message adds neither title nor entries.
    if (!view || !zgetfn(view, item.enummsg)) return;
    object_method(view, item.enummsg, &count, &entries, &title);
    if (filled(title)) {
        jpopupmenu_addheader(popup, title->s_name);
        headers.emplace_back(title->s_name);
    }
    for (t_atom_long i = 0; entries && i < count; ++i) {
        const t_tabmenuentry &e = entries[i];
        const t_atom_long id = static_cast<t_atom_long>(choices.size()) + 1;
        const std::string text = tabactionmenu_entrytext(e);
        auto *icon = static_cast<t_jsurface *>(e.kind ? filekind_nametoicon(e.kind) : nullptr);
        jpopupmenu_additem(popup, id, text.c_str(), nullptr, 0, 0, icon);
        // The entries of one item share its command; the name and kind sent by choose tell them
        // apart.
        choices.push_back({id, text, item.command, true, e.name, e.kind});
    }
    if (entries) sysmem_freeptr(entries);
}

TabActionMenu::~TabActionMenu() {
    jpopupmenu_destroy(popup);
}

void TabActionMenu::choose(t_atom_long id) const {
    for (const Choice &c : choices) {
        if (c.id != id) continue;
        if (!c.message || !view) return;
        if (!c.entry) {
            object_method_typed(view, c.message, 0, nullptr, nullptr);
            return;
        }
        t_atom args[2];
        // A null name or kind is replaced, so the receiver gets two symbols in either case.
        atom_setsym(args, c.name ? c.name : gensym(""));
        atom_setsym(args + 1, c.kind ? c.kind : gensym(""));
        object_method_typed(view, c.message, 2, args, nullptr);
        return;
    }
}

void tabactionmenu_show(t_object *view, t_atom_long x, t_atom_long y) {
    // The menu object has to live until the choice is sent, since choose reads the list built with
    // it.
    const TabActionMenu menu(view);
    if (menu.getChoices().empty()) return;
    menu.choose(
        jpopupmenu_popup(menu.getPopup(), t_pt{static_cast<double>(x), static_cast<double>(y)}, 0));
}
