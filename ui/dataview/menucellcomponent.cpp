// the menu cell of a data view: the client's menu items, or the font panel's recent and
// favourite fonts, in a popup over the cell, the chosen one set as the cell's value.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "runtime/host/nativecall.h"
#include "ui/dataview/datatablecomponent.h"
#include "ui/dataview/dataviewcomponent.h"
#include "ui/dataview/jdataview_internal.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr int kArrowX = 6;
constexpr int kTextX = 14;
// Capacity for reading a value; this cell uses only its first atom.
constexpr size_t kValueRoom = 16;

juce::String atom_text(const t_atom *a) {
    char *text = nullptr;
    t_atom_long size = 0;
    atom_gettext(1, a, &size, &text, ATOM_GETTEXT_SYM_RAW); // an item's text as it is, unquoted
    juce::String out = text ? juce::String::fromUTF8(text) : juce::String();
    if (text) sysmem_freeptr(text);
    return out;
}

// Results of the font menu's fixed items; the recent names follow "Show Fonts" and "Clear".
constexpr int kShowFonts = 1;
constexpr int kClearFont = 2;
// The ids must not overlap. Recent fonts count up from 2 or 3 and have to stay below 1000, and
// favourites run from 1000 and have to stay below 2000.
constexpr int kFirstFavorite = 1000;
constexpr int kAddFavorite = 2000;

// These do nothing and return empty lists, so the hooks in g_fonts can be called without null
// checks even before a panel is set.
void no_name(t_symbol *) {}
std::vector<t_symbol *> no_names() {
    return {};
}
void no_show(t_object *) {}

const t_fontcell_panelhooks kNoPanel = {no_name, no_name, no_names, no_names, no_show};
t_fontcell_panelhooks g_fonts = kNoPanel;

// The list is taken by value, so the caller's order is untouched. Names compare byte by byte,
// which puts capitals before small letters.
std::vector<t_symbol *> sorted(std::vector<t_symbol *> names) {
    std::sort(names.begin(), names.end(),
              [](t_symbol *a, t_symbol *b) { return std::strcmp(a->s_name, b->s_name) < 0; });
    return names;
}

void add_header(juce::PopupMenu &menu, const char *title) {
    menu.addSeparator();
    menu.addSectionHeader(datatable_translated(title) + ":");
}

} // namespace

// The hooks are copied, so the caller's struct need not live on. Null brings back the hooks that
// do nothing.
void fontcell_setpanelhooks(const t_fontcell_panelhooks *hooks) {
    g_fonts = hooks ? *hooks : kNoPanel;
}

void fontcell_showpanel(t_object *target) {
    g_fonts.show(target);
}

MenuCustomComponent::MenuCustomComponent(DataViewComponent &owner, int options)
    : DataTableComponent(owner, kCellMenu, options) {}

bool MenuCustomComponent::items(t_cellmenu &out) {
    return owner().getCellMenu(section(), row(), columnId(), out);
}

void MenuCustomComponent::refresh() {
    juce::String text;
    // The client draws from its own data, so no text is fetched and the cell is simply painted
    // again.
    if (options() & kMenuClientPaints) {
        repaint();
        return;
    }
    if (options() & kMenuIndexValue) {
        index_ = owner().getCellValueLong(section(), row(), columnId());
        t_cellmenu list;
        // An index outside the client's list leaves the text empty.
        if (items(list) && index_ >= 0 && index_ < static_cast<t_atom_long>(list.atoms.size()))
            text = atom_text(&list.atoms[static_cast<size_t>(index_)]);
    } else {
        t_atom value[kValueRoom];
        t_atom_long count = kValueRoom;
        if (owner().getCellValue(section(), row(), columnId(), &count, value) == 0 && count > 0)
            text = atom_text(value);
    }
    // An unchanged text costs no repaint.
    if (text == text_) return;
    text_ = text;
    repaint();
}

void MenuCustomComponent::paint(juce::Graphics &g) {
    if (options() & kMenuClientPaints) {
        owner().paintCell(g, section(), row(), columnId(), getWidth(), getHeight(), false);
        DataTableComponent::paint(g);
        return;
    }
    int indent = owner().getCellIndent(section(), row(), columnId());
    juce::Colour colour = owner().getCellTextColour(section(), row(), columnId());
    g.setColour(colour.withMultipliedAlpha(isEnabled() ? 1.0f : 0.5f));
    g.setFont(owner().font());
    g.drawText(text_, indent + kTextX, 0, getWidth() - indent - kTextX, getHeight(),
               juce::Justification::centredLeft, true);
    // The arrows follow the indent only when there is text: an indent of 20 puts them at 26 and
    // the text at 34, while an empty cell has them at 6.
    drawArrows(g, text_.isEmpty() ? kArrowX : indent + kArrowX);
    DataTableComponent::paint(g);
}

void MenuCustomComponent::mouseDown(const juce::MouseEvent &e) {
    // A popup click selects the cell for its popup and leaves the value menu closed.
    if (e.mods.isPopupMenu()) {
        selectForPopup();
        return;
    }
    if (!owner().menuopen) open();
}

bool MenuCustomComponent::activate() {
    open();
    return true;
}

void MenuCustomComponent::open() {
    if (!isEnabled()) return;
    if (options() & kMenuSelectsFirst) selectForClick();
    if (options() & kMenuFonts) {
        openFonts();
        return;
    }
    t_cellmenu list;
    // With fewer than two entries there is nothing to choose between, so no menu opens.
    if (!items(list) || list.atoms.size() < 2) return;
    juce::PopupMenu menu;
    for (size_t i = 0; i < list.atoms.size(); ++i) {
        juce::String text = atom_text(&list.atoms[i]);
        // A separator gets no id, but its place in the list still counts, so ids map straight back
        // to atoms: for A, -, B the ids are 1 and 3, and a result of 3 picks atoms[2].
        if (text == "-") {
            menu.addSeparator();
            continue;
        }
        menu.addItem(static_cast<int>(i) + 1, text, list.enabled[i],
                     static_cast<t_atom_long>(i) == list.ticked);
    }
    int ticked = list.ticked >= 0 ? static_cast<int>(list.ticked) + 1 : 0;
    int result = menucell_track(*this, menu, ticked);
    // A result below 1 means nothing was chosen, and the value stays as it was.
    if (result < 1 || result > static_cast<int>(list.atoms.size())) return;
    // The change is opened only once a choice is made, so a dismissed menu leaves no empty change
    // behind.
    owner().beginValueChange(section(), row(), columnId());
    if (options() & kMenuIndexValue)
        owner().setCellValueLong(section(), row(), columnId(), result - 1);
    else
        owner().setCellValue(section(), row(), columnId(), 1,
                             &list.atoms[static_cast<size_t>(result - 1)]);
    owner().endValueChange(section(), row(), columnId());
    refresh();
    repaint();
}

// Null means the value could not be read or has no atoms. A value whose first atom is not a symbol
// gives the empty symbol, so callers must handle both.
t_symbol *MenuCustomComponent::currentFont() {
    t_atom value[kValueRoom];
    t_atom_long count = kValueRoom;
    if (owner().getCellValue(section(), row(), columnId(), &count, value) != 0 || count < 1)
        return nullptr;
    return atom_gettype(value) == ATOM_SYM ? atom_getsym(value) : gensym("");
}

// "Show Fonts", "Clear", the recent fonts (the current one ticked), the favourites and an
// offer to make the current font a favourite. The row of the current font opens over the cell.
void MenuCustomComponent::openFonts() {
    t_symbol *current = currentFont();
    // The current font is added before the list is fetched, so that it can show up among the
    // recent ones.
    if (current) g_fonts.addrecent(current);
    // Both lists are kept in members because chooseFont() turns the result back into a name by its
    // position in them; they must not change in between.
    recent_ = sorted(g_fonts.recent());
    favorites_ = sorted(g_fonts.favorites());
    bool clear = options() & kMenuClear;
    // Without "Clear" the first recent font takes its id: recent fonts start at 3 with it and at 2
    // without.
    int firstrecent = clear ? kClearFont + 1 : kClearFont;
    juce::PopupMenu menu;
    menu.addItem(kShowFonts, datatable_translated("Show Fonts"), !(options() & kMenuNoShowFonts));
    if (clear) menu.addItem(kClearFont, datatable_translated("Clear"));
    int rows = menu.getNumItems(), tickedrow = 0;
    if (!recent_.empty()) {
        add_header(menu, "Recently Used");
        // The separator and the header each take a row. With "Clear" there are 2 + 2 rows before
        // the list, so the first recent font is row 5, counted from 1.
        rows += 2;
        for (size_t i = 0; i < recent_.size(); ++i) {
            bool ticked = recent_[i] == current;
            if (ticked) tickedrow = rows + 1;
            menu.addItem(firstrecent + static_cast<int>(i),
                         juce::String::fromUTF8(recent_[i]->s_name), true, ticked);
            ++rows;
        }
    }
    bool favorite = std::find(favorites_.begin(), favorites_.end(), current) != favorites_.end();
    if (!favorites_.empty()) {
        add_header(menu, "Favorites");
        for (size_t i = 0; i < favorites_.size(); ++i)
            menu.addItem(kFirstFavorite + static_cast<int>(i),
                         juce::String::fromUTF8(favorites_[i]->s_name));
        if (current && !favorite) menu.addSeparator();
    }
    // An empty name, as after "Clear", is not offered as a favourite.
    if (current && current->s_name[0] && !favorite)
        menu.addItem(kAddFavorite, datatable_translated("Add %s to Favorites")
                                       .replace("%s", juce::String::fromUTF8(current->s_name)));
    int result = menucell_track(*this, menu, tickedrow);
    if (result < 1) return;
    owner().beginValueChange(section(), row(), columnId());
    if (options() & kMenuIndexValue)
        owner().setCellValueLong(section(), row(), columnId(), result - 1);
    else
        chooseFont(result, current, firstrecent);
    owner().endValueChange(section(), row(), columnId());
    refresh();
    repaint();
}

// The order of the tests matters: kAddFavorite is also above kFirstFavorite, so it is tested
// first, and id 2 means "Clear" only if firstrecent shows that the item was in the menu.
void MenuCustomComponent::chooseFont(int result, t_symbol *current, int firstrecent) {
    t_symbol *chosen = nullptr;
    if (result == kShowFonts) {
        owner().showFontPanel();
    } else if (result == kAddFavorite) {
        // Current is not null here, since the item is added only when there is a current font.
        g_fonts.addfavorite(current);
    } else if (result == kClearFont && firstrecent > kClearFont) {
        // Clearing sets the empty symbol as the value, which differs from a null chosen, where
        // nothing is set.
        chosen = gensym("");
    } else if (result >= kFirstFavorite) {
        size_t i = static_cast<size_t>(result - kFirstFavorite);
        if (i < favorites_.size()) chosen = favorites_[i];
    } else if (result >= firstrecent) {
        size_t i = static_cast<size_t>(result - firstrecent);
        if (i < recent_.size()) chosen = recent_[i];
    }
    // Showing the panel or adding a favourite leaves the cell's value alone.
    if (!chosen) return;
    t_atom a;
    atom_setsym(&a, chosen);
    owner().setCellValue(section(), row(), columnId(), 1, &a);
}
