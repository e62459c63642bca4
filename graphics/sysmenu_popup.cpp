// sysmenu popup: the native menus as the toolkit's popup menus, and pop-up tracking that
// answers the chosen command id.
#include "graphics/sysmenu.h"
#include "graphics/sysmenu_internal.h"

#include <unordered_set>
#include <utility>

#include "vek_post.h"

namespace {

// Turns an in-memory menu into a toolkit popup, shows it and translates the choice back into a
// command id. The filling walks the items and their submenus, giving each item but the separators
// the next result id and storing its command id in a list shared by all levels. That list must be
// kept until the popup has answered, as the result means nothing without it. A handler set here
// takes the place of the modal display.
t_sysmenu_popuphandler g_popuphandler = nullptr;

juce::String display_text(const std::u16string &stored) {
    const juce::String text(juce::CharPointer_UTF16(
        reinterpret_cast<const juce::CharPointer_UTF16::CharType *>(stored.c_str())));
    if (!text.containsChar('&')) return text;
    juce::String shown;
    for (int i = 0; i < text.length(); ++i) {
        // Skipping the ampersand takes the next character as it is: "A&&B" shows as "A&B" and
        // "&Open" as "Open". One at the very end has nothing to mark and is shown.
        if (text[i] == '&' && i + 1 < text.length()) ++i;
        shown += text[i];
    }
    return shown;
}

// A menu hung inside itself is shown once, its repetition as a plain item.
void fill(t_sysmenu *menu, juce::PopupMenu &popup, std::vector<t_atom_long> &cmdids,
          std::unordered_set<t_sysmenu *> &open) {
    // The set holds only the menus on the path down to this one.
    open.insert(menu);
    for (const t_sysmenu_item &it : menu->items) {
        if (it.separator) {
            popup.addSeparator();
            continue;
        }
        cmdids.push_back(it.cmdid);
        juce::PopupMenu::Item item(display_text(it.text));
        // The size after the push makes the first id 1, leaving 0 free for the toolkit's answer
        // when nothing is chosen.
        item.itemID = static_cast<int>(cmdids.size());
        item.isEnabled = it.enabled;
        item.isTicked = it.checked;
        if (sysmenu_live(it.submenu) && !open.count(it.submenu)) {
            auto sub = std::make_unique<juce::PopupMenu>();
            fill(it.submenu, *sub, cmdids, open);
            item.subMenu = std::move(sub);
        }
        popup.addItem(std::move(item));
    }
    // Taking the menu out again lets it appear in full under another item beside this one.
    open.erase(menu);
}

int show_modal(juce::PopupMenu &popup, juce::Point<int> where) {
    return popup.showMenu(
        juce::PopupMenu::Options().withTargetScreenArea({where.x, where.y, 1, 1}));
}

} // namespace

juce::String sysmenu_displaytext(t_sysmenu *menu, t_atom_long item) {
    const t_sysmenu_item *it = sysmenu_item(menu, item);
    return it ? display_text(it->text) : juce::String();
}

void sysmenu_fillpopup(t_sysmenu *menu, juce::PopupMenu &popup, std::vector<t_atom_long> &cmdids) {
    std::unordered_set<t_sysmenu *> open;
    if (sysmenu_live(menu)) fill(menu, popup, cmdids, open);
}

t_atom_long sysmenu_resultcmdid(const std::vector<t_atom_long> &cmdids, int result) {
    if (result < 1 || static_cast<size_t>(result) > cmdids.size()) return 0;
    return cmdids[static_cast<size_t>(result - 1)];
}

t_sysmenu_popuphandler sysmenu_setpopuphandler(t_sysmenu_popuphandler handler) {
    return std::exchange(g_popuphandler, handler);
}

// The vertical coordinate comes before the horizontal one. A dead menu and a dismissed popup both
// answer 0, the same as an item without a command id.
t_atom_long sysmenu_cmdid_popup(t_sysmenu *menu, t_atom_long y, t_atom_long x) {
    if (!sysmenu_live(menu)) return 0;
    juce::PopupMenu popup;
    std::vector<t_atom_long> cmdids;
    sysmenu_fillpopup(menu, popup, cmdids);
    const juce::Point<int> where(static_cast<int>(x), static_cast<int>(y));
    const int result = g_popuphandler ? g_popuphandler(popup, where) : show_modal(popup, where);
    return sysmenu_resultcmdid(cmdids, result);
}

t_atom_long sysmenu_menufromid(t_atom_long) {
    error("sysmenu_menufromid: not implemented on windows yet");
    return 0;
}

t_atom_long sysmenu_popup(t_atom_long) {
    error("sysmenu_popup: not supported on windows");
    return 0;
}
