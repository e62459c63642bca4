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
constexpr float kArrowSide = 5.0f;

int toolkit_tracker(juce::PopupMenu &menu, juce::Component &cell, int) {
    return menu.showMenu(juce::PopupMenu::Options().withTargetComponent(&cell));
}

t_menucell_tracker g_tracker = toolkit_tracker;

juce::String atom_text(const t_atom *a) {
    char *text = nullptr;
    t_atom_long size = 0;
    atom_gettext(1, a, &size, &text, ATOM_GETTEXT_SYM_RAW); // an item's text as it is, unquoted
    juce::String out = text ? juce::String::fromUTF8(text) : juce::String();
    if (text) sysmem_freeptr(text);
    return out;
}

} // namespace

t_menucell_tracker menucell_settracker(t_menucell_tracker tracker) {
    return std::exchange(g_tracker, tracker ? tracker : toolkit_tracker);
}

struct MenuCustomComponent::Items {
    std::vector<t_atom> atoms;
    std::vector<bool> enabled;
    t_atom_long ticked = -1;
};

MenuCustomComponent::MenuCustomComponent(DataViewComponent &owner, int options)
    : DataTableComponent(owner, kCellMenu, options) {}

bool MenuCustomComponent::items(Items &out) {
    t_jdataview *x = owner().dataview();
    t_jcolumn *col = jdataview_getcolumnbyid(x, columnId());
    t_rowid id = getRowId();
    t_symbol *getmenu = gensym("getcellmenu");
    if (!col || !id || !jdataview_clientmethod(x, getmenu)) return false;
    t_atom_long count = 0;
    t_atom *atoms = nullptr;
    char *enable = nullptr;
    object_method(x->client, getmenu, col->name, id, &count, &atoms, &enable, &out.ticked);
    for (t_atom_long i = 0; atoms && i < count; ++i) {
        out.atoms.push_back(atoms[i]);
        out.enabled.push_back(!enable || enable[i] != 0);
    }
    if (atoms) sysmem_freeptr(atoms);
    if (enable) sysmem_freeptr(enable);
    return true;
}

void MenuCustomComponent::refresh() {
    juce::String text;
    if (options() & kMenuClientPaints) {
        repaint();
        return;
    }
    if (options() & kMenuIndexValue) {
        index_ = owner().getCellValueLong(section(), row(), columnId());
        Items list;
        if (items(list) && index_ >= 0 && index_ < static_cast<t_atom_long>(list.atoms.size()))
            text = atom_text(&list.atoms[static_cast<size_t>(index_)]);
    } else {
        t_atom value[16];
        t_atom_long count = 16;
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
    float alpha = isEnabled() ? 1.0f : 0.5f;
    const int arrowx = kArrowX;
    float mid = static_cast<float>(getHeight()) / 2;
    juce::Path arrows;
    arrows.addTriangle(float(arrowx), mid - 1, float(arrowx) + kArrowSide, mid - 1,
                       float(arrowx) + kArrowSide / 2, mid - 1 - kArrowSide / 2 - 1);
    arrows.addTriangle(float(arrowx), mid + 1, float(arrowx) + kArrowSide, mid + 1,
                       float(arrowx) + kArrowSide / 2, mid + 1 + kArrowSide / 2 + 1);
    g.setColour(juce::Colours::black.withAlpha(alpha));
    g.fillPath(arrows);
    g.setFont(owner().font());
    g.drawText(text_, kTextX, 0, getWidth() - kTextX, getHeight(), juce::Justification::centredLeft,
               true);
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
    Items list;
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
    juce::Component::SafePointer<MenuCustomComponent> safe(this);
    owner().menuopen = 1;
    int result = g_tracker(menu, *this, ticked);
    if (!safe) return;
    owner().menuopen = 0;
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
