// HierarchicalListBox: a list box of sections drawn as headers with a disclosure triangle and
// an optional show-more link, and items drawn as icon, text and detail.
#include "ui/dataview/hierarchicallistbox.h"

#include "ui/dataview/dataviewfont.h"

namespace {

// Drives a flat toolkit list whose rows stand for section headers and items. The box is its own
// row model: the toolkit calls it with row numbers, each is turned into a section and item at that
// moment, and the call goes on to the header code, the item code or the section model. Open and
// show-all states live in the section model, which is not owned and must stay valid while the box
// is in use. After a toggle the list needs updateContent and repaint to pick up the moved rows.
constexpr int kItemTextX = 36;
constexpr int kIconMargin = 2;

} // namespace

juce::String HierarchicalListBoxModel::getShowMoreText(HierarchicalSection section) {
    return isSectionShowingAll(section) ? "Show Less" : "Show More";
}

juce::Colour HierarchicalListBoxModel::getSectionHeaderColour(HierarchicalSection, bool) {
    return juce::Colour(211, 211, 211);
}

juce::Colour HierarchicalListBoxModel::getSectionHeaderTextColour(HierarchicalSection, bool) {
    return juce::Colour(85, 85, 85);
}

juce::Font HierarchicalListBoxModel::getItemFont(HierarchicalSection, int) {
    return dataviewfont_make("Arial", 13.0f, juce::Font::plain);
}

void HierarchicalListBoxModel::paintDisclosureTriangle(HierarchicalSection section,
                                                       juce::Graphics &g, int, int height,
                                                       bool open, bool isSelected) {
    hierarchical_filltriangle(g, height, open, getSectionHeaderTextColour(section, isSelected));
}

void HierarchicalListBoxModel::paintShowMoreLink(HierarchicalSection section, juce::Graphics &g,
                                                 int width, int height) {
    // The font and colour are those paintheader has already set on g. The text is right-aligned
    // over the whole row, so the caller checks first that it clears the name.
    g.drawText(getShowMoreText(section), 0, 0, width, height, juce::Justification::centredRight,
               false);
}

juce::Component *HierarchicalListBoxModel::refreshComponentForItem(HierarchicalSection, int, bool,
                                                                   juce::Component *existing) {
    delete existing;
    return nullptr;
}

HierarchicalListBox::HierarchicalListBox(HierarchicalListBoxModel *m)
    : juce::ListBox({}, nullptr), model_(m) {
    // The model is read from here on, so it must not be null. The row height is taken once, at
    // construction.
    setRowHeight(model_->getRowHeight());
    setModel(this);
}

HierarchicalListBox::~HierarchicalListBox() {
    // The row model is a base of this object and is destroyed before the ListBox base, which must
    // not keep a pointer to it.
    setModel(nullptr);
}

SectionItem HierarchicalListBox::rowToSectionItem(int row) const {
    return hierarchical_rowtosectionitem(*model_, row);
}

int HierarchicalListBox::sectionItemToRow(HierarchicalSection section, int item) const {
    return hierarchical_sectionitemtorow(*model_, section, item);
}

int HierarchicalListBox::getNumRows() {
    return hierarchical_numrows(*model_);
}

void HierarchicalListBox::paintListBoxItem(int row, juce::Graphics &g, int width, int height,
                                           bool isSelected) {
    SectionItem at = rowToSectionItem(row);
    if (at.header) return paintheader(at.section, g, width, height, isSelected);
    if (at.section) paintitem(at, g, width, height, isSelected);
}

void HierarchicalListBox::paintheader(HierarchicalSection section, juce::Graphics &g, int width,
                                      int height, bool isSelected) {
    if (model_->paintSectionHeader(section, g, width, height, isSelected)) return;
    // A click can select a header row that the keys would skip; masking the flag keeps it from
    // looking selected.
    isSelected = isSelected && model_->isSectionHeaderSelectable(section);
    g.fillAll(model_->getSectionHeaderColour(section, isSelected));
    bool open = model_->isSectionOpen(section);
    model_->paintDisclosureTriangle(section, g, width, height, open, isSelected);
    juce::Font font = model_->getSectionHeaderFont(section);
    g.setFont(font);
    g.setColour(model_->getSectionHeaderTextColour(section, isSelected));
    juce::String name = model_->getSectionName(section);
    // The count is of all items, not of the rows shown: 50 items under a limit of 20 still give
    // "(50)".
    if (model_->showsSectionItemCount(section))
        name << " (" << model_->getNumItemsInSection(section) << ")";
    g.drawText(name, kHierarchicalHeaderTextX, 0, width - kHierarchicalHeaderTextX, height,
               juce::Justification::centredLeft, false);
    if (!open || !model_->sectionHasMoreItems(section)) return;
    // With a width of 200 and a name 80 wide, 200 - 80 - 23 leaves 97; a link of 97 or more is
    // left out so that it cannot run into the name.
    int room = width - font.getStringWidth(name) - kHierarchicalHeaderTextX;
    if (font.getStringWidth(model_->getShowMoreText(section)) < room)
        model_->paintShowMoreLink(section, g, width, height);
}

void HierarchicalListBox::paintitem(const SectionItem &at, juce::Graphics &g, int width, int height,
                                    bool isSelected) {
    if (model_->paintItem(at.section, at.item, g, width, height, isSelected)) return;
    g.fillAll(model_->getItemBackgroundColour(at.section, at.item, isSelected));
    juce::Font font = model_->getItemFont(at.section, at.item);
    juce::Image icon;
    juce::String text, detail;
    model_->getItemContent(at.section, at.item, icon, text, detail);
    // In a row 20 high the icon is fitted into a box 32 wide and 16 high at (2, 2), which ends
    // before the text at 36.
    if (icon.isValid())
        g.drawImageWithin(icon, kIconMargin, kIconMargin, kItemTextX - 2 * kIconMargin,
                          height - 2 * kIconMargin, juce::RectanglePlacement::centred);
    g.setColour(model_->getItemTextColour(at.section, at.item, isSelected));
    juce::Font bold = font.boldened();
    g.setFont(bold);
    g.drawText(text, kItemTextX, 0, width - kItemTextX, height, juce::Justification::centredLeft,
               true);
    if (detail.isEmpty()) return;
    // The text was drawn bold, so it is measured bold; the added space is the gap before the
    // detail.
    int x = kItemTextX + bold.getStringWidth(text + " ");
    g.setFont(font);
    g.drawText(detail, x, 0, width - x, height, juce::Justification::centredLeft, true);
}

juce::Component *HierarchicalListBox::refreshComponentForRow(int row, bool isSelected,
                                                             juce::Component *existing) {
    SectionItem at = rowToSectionItem(row);
    // Rows are reused, so an item's component can arrive for a row that is now a header or past
    // the end; it is deleted here and does not reach the model.
    if (!at.isItem()) {
        delete existing;
        return nullptr;
    }
    return model_->refreshComponentForItem(at.section, at.item, isSelected, existing);
}

void HierarchicalListBox::listBoxItemClicked(int row, const juce::MouseEvent &e) {
    SectionItem at = rowToSectionItem(row);
    if (at.header) return headerclicked(at.section, e);
    if (at.section) model_->itemClicked(at.section, at.item, e);
}

void HierarchicalListBox::headerclicked(HierarchicalSection section, const juce::MouseEvent &e) {
    if (model_->sectionHeaderClicked(section, e)) return;
    // Below x 18 the click toggles the section; from 18 on the whole rest of the header acts as
    // the show-more link, not just its text.
    if (e.x < kHierarchicalToggleWidth)
        hierarchical_togglesection(*model_, section);
    else if (model_->sectionHasMoreItems(section))
        hierarchical_toggleshowingall(*model_, section);
    else
        return;
    updateContent();
    repaint();
}

void HierarchicalListBox::listBoxItemDoubleClicked(int row, const juce::MouseEvent &e) {
    SectionItem at = rowToSectionItem(row);
    if (at.isItem()) return model_->itemDoubleClicked(at.section, at.item, e);
    if (!at.header) return;
    hierarchical_togglesection(*model_, at.section);
    updateContent();
    repaint();
}

void HierarchicalListBox::selectedRowsChanged(int lastRow) {
    // An emptied selection comes as row -1 and maps to no section, so the model hears of neither
    // that nor a selected header.
    SectionItem at = rowToSectionItem(lastRow);
    if (at.isItem()) model_->itemSelected(at.section, at.item);
}

juce::var HierarchicalListBox::getDragSourceDescription(const juce::SparseSet<int> &rows) {
    return hierarchical_dragdescription(*model_, rows);
}

void HierarchicalListBox::step(int direction) {
    hierarchical_step(*this, *model_, getNumRows(), direction);
}

void HierarchicalListBox::selectNextRow() {
    step(1);
}

void HierarchicalListBox::selectPreviousRow() {
    step(-1);
}

void HierarchicalListBox::scrollToSection(HierarchicalSection section) {
    hierarchical_scrolltorow(*this, sectionItemToRow(section, -1));
}

bool HierarchicalListBox::keyPressed(const juce::KeyPress &key) {
    if (model_->refusesKeyPresses()) return false;
    // Up and down are taken even when the selection cannot move, so the toolkit's own stepping,
    // which knows nothing of headers, does not run.
    if (key.isKeyCode(juce::KeyPress::downKey)) {
        selectNextRow();
        return true;
    }
    if (key.isKeyCode(juce::KeyPress::upKey)) {
        selectPreviousRow();
        return true;
    }
    if (model_->keyPressed(key)) return true;
    SectionItem at = rowToSectionItem(getLastRowSelected());
    bool left = key.isKeyCode(juce::KeyPress::leftKey);
    if (at.header && (left || key.isKeyCode(juce::KeyPress::rightKey))) {
        // Left acts on an open section (true == true) and right on a closed one (false == false);
        // otherwise nothing changes, but the key still counts as handled.
        if (model_->isSectionOpen(at.section) == left) {
            hierarchical_togglesection(*model_, at.section);
            updateContent();
            repaint();
        }
        return true;
    }
    return juce::ListBox::keyPressed(key);
}
