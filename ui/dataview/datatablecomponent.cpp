// The cell components of a data view: the base that reports clicks and hovering to the data view
// component, draws the grid and places popup menus, and the check box cell.
#include "ui/dataview/datatablecomponent.h"

#include <utility>

#include "graphics/jpopupmenu.h"
#include "ui/dataview/dataviewcomponent.h"
#include "ui/translation/translation.h"

namespace {

// Connects the components shown in a data view's cells to the DataViewComponent that owns them.
// setCell gives a component its section, row and column, and hovering, presses and value changes
// go to the owner with those three, so it has to come before them. Popup menus run through
// menucell_track, which calls one replaceable tracker shared by the cells. The check box keeps a
// copy of its value just for drawing: a click writes through the owner, then rereads.
constexpr int kTextInset = 4;
constexpr int kBoxSide = 12;
constexpr float kArrowWidth = 6.0f;
constexpr float kArrowHeight = 3.0f;
constexpr int kPopupSlack = 2;      // added to the rows above the current item
constexpr double kMenuFontSize = 0; // the standard look's own size
const juce::Colour kGrid = juce::Colours::black.withAlpha(0.2f);
const juce::Colour kArrowGrey(100, 100, 100);

// The tracker signature takes a plain component, so the cast finds out whether menuArea can place
// the menu; for anything else the menu opens against the component's screen bounds.
int toolkit_tracker(juce::PopupMenu &menu, juce::Component &cell, int ticked) {
    auto *c = dynamic_cast<DataTableComponent *>(&cell);
    juce::Rectangle<int> at = c ? c->menuArea(ticked) : cell.getScreenBounds();
    return menu.showMenu(juce::PopupMenu::Options().withTargetScreenArea(at));
}

t_menucell_tracker g_tracker = toolkit_tracker;

} // namespace

// Returns the tracker that was in place, so a caller can put it back later. g_tracker is never
// null, which lets menucell_track call it unchecked.
t_menucell_tracker menucell_settracker(t_menucell_tracker tracker) {
    return std::exchange(g_tracker, tracker ? tracker : toolkit_tracker);
}

int menucell_track(DataTableComponent &cell, juce::PopupMenu &menu, int ticked) {
    jpopupmenu_applystandardlook(&menu, kMenuFontSize);
    // The cell can be deleted while the menu is open, since other events are handled meanwhile;
    // the pointer then turns null and the members of the cell must not be used.
    juce::Component::SafePointer<DataTableComponent> safe(&cell);
    DataViewComponent &owner = cell.owner();
    owner.menuopen = 1;
    int result = g_tracker(menu, cell, ticked);
    if (!safe) return 0;
    owner.menuopen = 0;
    return result;
}

// Hovering over a child counts as hovering over the cell.
class DataTableComponent::HoverListener : public juce::MouseListener {
  public:
    explicit HoverListener(DataTableComponent &cell) : cell_(cell) {}
    void mouseEnter(const juce::MouseEvent &e) override {
        // The cell receives its own events directly, so passing them on here as well would report
        // them twice. The call is virtual: a kind whose mouseEnter does nothing, such as the label
        // cell, stays silent for its children too.
        if (e.eventComponent != &cell_) cell_.mouseEnter(e.getEventRelativeTo(&cell_));
    }
    void mouseExit(const juce::MouseEvent &e) override {
        if (e.eventComponent != &cell_) cell_.mouseExit(e.getEventRelativeTo(&cell_));
    }

  private:
    DataTableComponent &cell_;
};

DataTableComponent::DataTableComponent(DataViewComponent &owner, t_atom_long kind, int options)
    : owner_(owner), kind_(kind), options_(options),
      hover_(std::make_unique<HoverListener>(*this)) {
    // True asks for the events of nested children as well, which is what HoverListener depends on.
    addMouseListener(hover_.get(), true);
}

DataTableComponent::~DataTableComponent() {
    removeMouseListener(hover_.get());
    // Children held as members of a derived class are already destroyed by now and have left the
    // child list, so this deletes just the ones still attached.
    deleteAllChildren();
}

void DataTableComponent::setCell(t_jdataview_section *section, int row, int columnId) {
    section_ = section;
    row_ = row;
    columnid_ = columnId;
}

void DataTableComponent::mouseEnter(const juce::MouseEvent &e) {
    owner_.cellMouseEnter(section_, row_, columnid_, e);
}

void DataTableComponent::mouseExit(const juce::MouseEvent &e) {
    owner_.cellMouseExit(section_, row_, columnid_, e);
}

void DataTableComponent::paint(juce::Graphics &g) {
    g.setColour(kGrid);
    g.fillRect(getWidth() - 1, 0, 1, getHeight());
    if (owner_.dataview()->horizontalgrid) g.fillRect(0, getHeight() - 1, getWidth(), 1);
}

void DataTableComponent::drawArrows(juce::Graphics &g, int x) {
    auto left = static_cast<float>(x), h = static_cast<float>(getHeight()) / 2;
    juce::Path arrows;
    // The triangles leave a gap of two pixels around the middle: at height 20, h is 10, the upper
    // one spans y 6 to 9 and the lower one 11 to 14.
    arrows.addTriangle(left, h - 1, left + kArrowWidth, h - 1, left + kArrowWidth / 2,
                       h - 1 - kArrowHeight);
    arrows.addTriangle(left, h + 1, left + kArrowWidth, h + 1, left + kArrowWidth / 2,
                       h + 1 + kArrowHeight);
    g.setColour(kArrowGrey.withAlpha(isEnabled() ? 1.0f : 0.5f));
    g.fillPath(arrows);
}

juce::Rectangle<int> DataTableComponent::popupPlacement(juce::Rectangle<int> target, int index,
                                                        int offset) {
    int item = 0, unused = 0;
    getLookAndFeel().getIdealPopupMenuItemSize("Foo", false, -1, unused, item);
    // The menu drops below the returned strip, so the strip moves up by the rows above the wanted
    // item. With index 2, rows 22 high and a target at y 200, it lands at 200 - (44 + 2) = 154.
    return target.translated(offset, -(index * item + kPopupSlack)).withHeight(1);
}

juce::Rectangle<int> DataTableComponent::menuArea(int ticked) {
    juce::Rectangle<int> screen = getScreenBounds();
    // Ticked results count from 1 and popup rows from 0, hence the minus one.
    if (ticked > 0) return popupPlacement(screen, ticked - 1, 0);
    return screen;
}

void DataTableComponent::selectForClick() {
    owner_.selectForClick(section_, row_, columnid_);
}

void DataTableComponent::selectForPopup() {
    owner_.selectForPopup(section_, row_, columnid_);
}

// Goes through the virtual select methods, so a kind can change what a press selects by overriding
// them.
void DataTableComponent::pressed(const juce::MouseEvent &e) {
    if (e.mods.isPopupMenu())
        selectForPopup();
    else
        selectForClick();
}

juce::String datatable_translated(const char *text) {
    juce::String out;
    string_fromtranslated(text, out);
    return out;
}

// The component is allocated with new and handed over as a raw pointer, so the caller has to take
// ownership or give it a parent that deletes it.
DataTableComponent *datatable_make(DataViewComponent &owner, t_atom_long kind, int options) {
    switch (kind) {
    case kCellCheckBox: return new CheckBoxCustomComponent(owner, options);
    case kCellLabel: return new LabelCustomComponent(owner, options);
    case kCellSlider: return new SliderCustomComponent(owner, options);
    case kCellColor: return new ColorCustomComponent(owner, options);
    case kCellMenu: return new MenuCustomComponent(owner, options);
    default: return nullptr;
    }
}

CheckBoxCustomComponent::CheckBoxCustomComponent(DataViewComponent &owner, int options)
    : DataTableComponent(owner, kCellCheckBox, options) {}

void CheckBoxCustomComponent::refresh() {
    // Any nonzero value counts as checked; a change from 1 to 5 therefore causes no repaint.
    bool checked = owner().getCellValueLong(section(), row(), columnId()) != 0;
    if (checked == checked_) return;
    checked_ = checked;
    repaint();
}

void CheckBoxCustomComponent::paint(juce::Graphics &g) {
    // Centring sets the vertical position and withX then moves the box to the left inset: in a
    // cell 20 high it covers x 4 to 16 and y 4 to 16.
    juce::Rectangle<float> box =
        getLocalBounds().withSizeKeepingCentre(kBoxSide, kBoxSide).withX(kTextInset).toFloat();
    g.setColour(juce::Colours::black.withAlpha(isEnabled() ? 1.0f : 0.5f));
    g.drawRect(box);
    if (checked_) g.fillRect(box.reduced(3.0f));
    DataTableComponent::paint(g);
}

void CheckBoxCustomComponent::mouseDown(const juce::MouseEvent &e) {
    // Selection comes before the flip, and it happens even when the cell is disabled or the popup
    // button is used; neither of those changes the value.
    pressed(e);
    if (!e.mods.isPopupMenu() && isEnabled()) flip();
}

bool CheckBoxCustomComponent::activate() {
    if (!isEnabled()) return false;
    flip();
    return true;
}

// checked_ isn't set here: refresh rereads the value after the change has ended, so the box shows
// what the owner now reports even if the new value was not accepted.
void CheckBoxCustomComponent::flip() {
    owner().beginValueChange(section(), row(), columnId());
    owner().setCellValueLong(section(), row(), columnId(), checked_ ? 0 : 1);
    owner().endValueChange(section(), row(), columnId());
    refresh();
}
