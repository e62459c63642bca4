// the menu cell of a data view: the client's menu items in a popup over the cell, the chosen one
// set as the cell's value.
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
constexpr size_t kValueRoom = 16;

juce::String atom_text(const t_atom *a) {
    char *text = nullptr;
    t_atom_long size = 0;
    atom_gettext(1, a, &size, &text, ATOM_GETTEXT_SYM_RAW); // an item's text as it is, unquoted
    juce::String out = text ? juce::String::fromUTF8(text) : juce::String();
    if (text) sysmem_freeptr(text);
    return out;
}

} // namespace

MenuCustomComponent::MenuCustomComponent(DataViewComponent &owner, int options)
    : DataTableComponent(owner, kCellMenu, options) {}

bool MenuCustomComponent::items(t_cellmenu &out) {
    return owner().getCellMenu(section(), row(), columnId(), out);
}

void MenuCustomComponent::refresh() {
    juce::String text;
    if (options() & kMenuClientPaints) {
        repaint();
        return;
    }
    if (options() & kMenuIndexValue) {
        index_ = owner().getCellValueLong(section(), row(), columnId());
        t_cellmenu list;
        if (items(list) && index_ >= 0 && index_ < static_cast<t_atom_long>(list.atoms.size()))
            text = atom_text(&list.atoms[static_cast<size_t>(index_)]);
    } else {
        t_atom value[kValueRoom];
        t_atom_long count = kValueRoom;
        if (owner().getCellValue(section(), row(), columnId(), &count, value) == 0 && count > 0)
            text = atom_text(value);
    }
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
    drawArrows(g, text_.isEmpty() ? kArrowX : indent + kArrowX);
    DataTableComponent::paint(g);
}

void MenuCustomComponent::mouseDown(const juce::MouseEvent &e) {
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
    t_cellmenu list;
    if (!items(list) || list.atoms.size() < 2) return;
    juce::PopupMenu menu;
    for (size_t i = 0; i < list.atoms.size(); ++i) {
        juce::String text = atom_text(&list.atoms[i]);
        if (text == "-") {
            menu.addSeparator();
            continue;
        }
        menu.addItem(static_cast<int>(i) + 1, text, list.enabled[i],
                     static_cast<t_atom_long>(i) == list.ticked);
    }
    int ticked = list.ticked >= 0 ? static_cast<int>(list.ticked) + 1 : 0;
    int result = menucell_track(*this, menu, ticked);
    if (result < 1 || result > static_cast<int>(list.atoms.size())) return;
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
