// HierarchicalTableListBox: a table of sections. Item rows are painted and filled with cell
// components by the model; a header row is one header component spanning the row.
#include "ui/dataview/hierarchicaltablelistbox.h"

namespace {

// Shows sections and their items in a toolkit table. Item cells are passed to the model by
// section, item and column, while a header row is carried by one component that sits in the first
// visible column and stretches itself over the table. That component paints the header and handles
// its clicks; keys go through the table, and a mouse listener turns movement over rows into cell
// events. Sections and their open state belong to the model, so a toggle is followed by
// updateContent, which rebuilds or reuses the components, and by repaint.
const juce::Colour kHeaderEdge(244, 244, 244);
constexpr int kLinkMargin = 5;
// Leaves the triangle, whose right edge is at 18, clear of the icon.
constexpr int kIconX = 26;
constexpr int kIconMargin = 2;
constexpr int kIconGap = 6;

bool is_delete(const juce::KeyPress &key) {
    return key.isKeyCode(juce::KeyPress::deleteKey) || key.isKeyCode(juce::KeyPress::backspaceKey);
}

} // namespace

juce::String HierarchicalTableListBoxModel::getShowMoreText(HierarchicalSection section) {
    int limit = getSectionItemLimit(section);
    // With 50 items and a limit of 20 the link reads "Show 30 More", and once all are shown "Show
    // First 20 Results".
    if (isSectionShowingAll(section))
        return juce::String::formatted("Show First %d Results", limit);
    int more = limit > 0 ? std::max(0, getNumItemsInSection(section) - limit) : 0;
    return juce::String::formatted("Show %d More", more);
}

juce::Colour HierarchicalTableListBoxModel::getSectionHeaderColour(HierarchicalSection, bool) {
    return juce::Colour(224, 224, 224);
}

juce::Colour HierarchicalTableListBoxModel::getSectionHeaderTextColour(HierarchicalSection, bool) {
    return juce::Colour(68, 68, 68);
}

juce::Component *HierarchicalTableListBoxModel::refreshComponentForCell(HierarchicalSection, int,
                                                                        int, bool,
                                                                        juce::Component *existing) {
    // The component handed in belongs to this call, so a model that uses none has to delete it.
    delete existing;
    return nullptr;
}

// Turns the mouse moving over the table's rows into entering, moving in and leaving cells.
class HierarchicalTableListBox::HoverListener : public juce::MouseListener {
  public:
    explicit HoverListener(HierarchicalTableListBox &table) : table_(table) {}

    void mouseEnter(const juce::MouseEvent &e) override { moved(e); }
    void mouseMove(const juce::MouseEvent &e) override { moved(e); }
    void mouseExit(const juce::MouseEvent &e) override {
        // Leaving one cell's component for another also arrives as an exit. While the pointer is
        // still inside the table it is treated as a move, and only a real departure ends the
        // hover.
        juce::MouseEvent at = e.getEventRelativeTo(&table_);
        if (table_.getLocalBounds().contains(at.getPosition())) return moved(e);
        leave(at);
    }

  private:
    void moved(const juce::MouseEvent &e) {
        // Events come from whichever child lies under the mouse, with that child's coordinates, so
        // they are first made relative to the table.
        juce::MouseEvent at = e.getEventRelativeTo(&table_);
        int row = table_.getRowContainingPosition(at.x, at.y);
        juce::TableHeaderComponent &header = table_.getHeader();
        // The x goes through the header component's own coordinates, so the column is still right
        // when the table is scrolled sideways. No column at that point gives 0.
        int column = header.getColumnIdAtX(header.getLocalPoint(&table_, at.getPosition()).x);
        SectionItem cell = table_.rowToSectionItem(row);
        // Header rows, the area below the rows and the space beside the columns are not cells;
        // moving there ends the current hover.
        if (!cell.isItem() || column == 0) return leave(at);
        HierarchicalTableListBoxModel &model = *table_.model_;
        // On a change of cell the model gets the exit of the old cell, then the enter of the new
        // one, then the move; within one cell it gets moves only.
        if (cell.section != hovered_.section || cell.item != hovered_.item || column != column_) {
            leave(at);
            hovered_ = cell;
            column_ = column;
            model.cellMouseEnter(cell.section, cell.item, column, at);
        }
        model.cellMouseMove(cell.section, cell.item, column, at);
    }
    void leave(const juce::MouseEvent &at) {
        // Without an entered cell there is nothing to leave, so each exit reported to the model
        // has an enter before it.
        if (!hovered_.section) return;
        // The hover state is reset before the model is called, so a call that leads back here
        // finds no cell to leave a second time.
        SectionItem was = std::exchange(hovered_, SectionItem{});
        table_.model_->cellMouseExit(was.section, was.item, std::exchange(column_, 0), at);
    }

    HierarchicalTableListBox &table_;
    // The cell last reported as entered; a null section means none, and column_ is then 0.
    SectionItem hovered_;
    int column_ = 0;
};

HierarchicalTableListBox::HierarchicalTableListBox(HierarchicalTableListBoxModel *m)
    : juce::TableListBox({}, nullptr), model_(m), hover_(std::make_unique<HoverListener>(*this)) {
    // The model is used at once and must not be null. The row height is read only here.
    setRowHeight(model_->getRowHeight());
    setModel(this);
    // True includes the nested children: rows and cells cover the table, which would itself see
    // little of the movement.
    addMouseListener(hover_.get(), true);
}

HierarchicalTableListBox::~HierarchicalTableListBox() {
    // hover_ is a member and is destroyed before the table base, so it has to be taken off the
    // listener list while it still exists.
    removeMouseListener(hover_.get());
    setModel(nullptr);
}

SectionItem HierarchicalTableListBox::rowToSectionItem(int row) const {
    return hierarchical_rowtosectionitem(*model_, row);
}

int HierarchicalTableListBox::sectionItemToRow(HierarchicalSection section, int item) const {
    return hierarchical_sectionitemtorow(*model_, section, item);
}

int HierarchicalTableListBox::getNumRows() {
    return hierarchical_numrows(*model_);
}

void HierarchicalTableListBox::paintRowBackground(juce::Graphics &g, int row, int width, int height,
                                                  bool isSelected) {
    SectionItem at = rowToSectionItem(row);
    // Header rows are left out because their component paints the whole row.
    if (at.isItem()) model_->paintRowBackground(g, at.section, at.item, width, height, isSelected);
}

void HierarchicalTableListBox::paintCell(juce::Graphics &g, int row, int columnId, int width,
                                         int height, bool isSelected) {
    SectionItem at = rowToSectionItem(row);
    if (at.isItem()) model_->paintCell(g, at.section, at.item, columnId, width, height, isSelected);
}

// The viewport is opaque and hides the list box's own painting: the area below the rows is
// painted over the (empty) viewport, before the outline.
void HierarchicalTableListBox::paintOverChildren(juce::Graphics &g) {
    paintbelow(g);
    juce::TableListBox::paintOverChildren(g);
}

void HierarchicalTableListBox::paintbelow(juce::Graphics &g) {
    juce::Viewport *view = getViewport();
    // The lower edge of the last row in table coordinates. With the view at y 25, scrolled by 30,
    // and 5 rows of 20, it is 25 - 30 + 100 = 95; a view 200 high then leaves 25 + 200 - 95 = 130
    // to paint.
    int bottom = view->getY() - view->getViewPositionY() + getNumRows() * getRowHeight();
    juce::Rectangle<int> below(view->getX(), bottom, view->getMaximumVisibleWidth(),
                               view->getY() + view->getMaximumVisibleHeight() - bottom);
    // When the rows reach the bottom of the view or go past it, the height is zero or negative and
    // counts as empty.
    if (below.isEmpty()) return;
    // Restores the clip and the origin at the end of the scope; the base class paints with the
    // same g afterwards and needs them unchanged.
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(below);
    g.setOrigin(below.getPosition());
    model_->paintBelowRows(g, 0, 0, below.getWidth(), below.getHeight());
}

juce::Component *HierarchicalTableListBox::refreshComponentForCell(int row, int columnId,
                                                                   bool isSelected,
                                                                   juce::Component *existing) {
    SectionItem at = rowToSectionItem(row);
    auto *sectionHeader = dynamic_cast<HTLBSectionHeaderComponent *>(existing);
    if (at.header) {
        // Only the first visible column carries the header component; the other cells of the row
        // stay empty beneath it.
        if (columnId != getHeader().getColumnIdOfIndex(0, true)) {
            delete existing;
            return nullptr;
        }
        // Reusing the component for the same section keeps it alive across updates. Its section is
        // fixed at construction, so another section needs a new one.
        if (sectionHeader && sectionHeader->section() == at.section) {
            sectionHeader->setRow(row, isSelected);
            return sectionHeader;
        }
        delete existing;
        return new HTLBSectionHeaderComponent(row, *this, *model_, at.section, isSelected);
    }
    // The row was a header and is now an item or beyond the end. The model must not receive a
    // component it did not make, so it gets null instead.
    if (sectionHeader) {
        delete sectionHeader;
        existing = nullptr;
    }
    if (!at.section) {
        delete existing;
        return nullptr;
    }
    return model_->refreshComponentForCell(at.section, at.item, columnId, isSelected, existing);
}

void HierarchicalTableListBox::cellClicked(int row, int columnId, const juce::MouseEvent &e) {
    SectionItem at = rowToSectionItem(row);
    // Clicks on a header are handled by its component in mouseDown.
    if (at.isItem()) model_->cellClicked(at.section, at.item, columnId, e);
}

void HierarchicalTableListBox::cellDoubleClicked(int row, int columnId, const juce::MouseEvent &e) {
    SectionItem at = rowToSectionItem(row);
    if (at.isItem()) model_->cellDoubleClicked(at.section, at.item, columnId, e);
}

void HierarchicalTableListBox::backgroundClicked(const juce::MouseEvent &) {
    model_->backgroundClicked();
}

void HierarchicalTableListBox::sortOrderChanged(int columnId, bool forwards) {
    model_->sortOrderChanged(columnId, forwards);
}

int HierarchicalTableListBox::getColumnAutoSizeWidth(int columnId) {
    int width = 0;
    // The widest answer of all sections counts, closed ones included, so the column need not
    // change when a section is opened.
    for (int i = 0; i < model_->getNumSections(); ++i)
        width = std::max(width, model_->getColumnAutoSizeWidth(model_->getSection(i), columnId));
    return width;
}

juce::String HierarchicalTableListBox::getCellTooltip(int row, int columnId) {
    SectionItem at = rowToSectionItem(row);
    return at.isItem() ? model_->getCellTooltip(at.section, at.item, columnId) : juce::String();
}

void HierarchicalTableListBox::selectedRowsChanged(int lastRow) {
    SectionItem at = rowToSectionItem(lastRow);
    if (at.isItem()) model_->itemSelected(at.section, at.item);
}

juce::var HierarchicalTableListBox::getDragSourceDescription(const juce::SparseSet<int> &rows) {
    return hierarchical_dragdescription(*model_, rows);
}

void HierarchicalTableListBox::step(int direction) {
    hierarchical_step(*this, *model_, getNumRows(), direction);
}

void HierarchicalTableListBox::selectNextRow() {
    step(1);
}

void HierarchicalTableListBox::selectPreviousRow() {
    step(-1);
}

void HierarchicalTableListBox::scrollToSection(HierarchicalSection section) {
    hierarchical_scrolltorow(*this, sectionItemToRow(section, -1));
}

void HierarchicalTableListBox::selectItem(HierarchicalSection section, int item,
                                          bool deselectOthers) {
    // The false lets the table scroll to the row. The item must be one that is currently shown, as
    // the row is worked out without checking that.
    selectRow(sectionItemToRow(section, item), false, deselectOthers);
}

void HierarchicalTableListBox::scrollToEnsureItemIsOnscreen(HierarchicalSection section, int item) {
    scrollToEnsureRowIsOnscreen(sectionItemToRow(section, item));
}

juce::Component *HierarchicalTableListBox::getItemRowComponent(HierarchicalSection section,
                                                               int item) const {
    // The toolkit has components only for rows on or near the screen, so callers must expect null
    // for an item scrolled out of view.
    return getComponentForRowNumber(sectionItemToRow(section, item));
}

juce::Component *HierarchicalTableListBox::getItemCellComponent(HierarchicalSection section,
                                                                int item, int columnId) const {
    return getCellComponent(columnId, sectionItemToRow(section, item));
}

bool HierarchicalTableListBox::keyPressed(const juce::KeyPress &key) {
    if (model_->refusesKeyPresses()) return false;
    // Taken before the model sees any key, and reported as handled even if the selection stays, so
    // that the table's own stepping cannot stop on a header that is not selectable.
    if (key.isKeyCode(juce::KeyPress::downKey) || key.isKeyCode(juce::KeyPress::upKey)) {
        step(key.isKeyCode(juce::KeyPress::downKey) ? 1 : -1);
        return true;
    }
    SectionItem at = rowToSectionItem(getLastRowSelected());
    if (at.isItem()) {
        // With an item selected, return and the delete keys have calls of their own and do not
        // reach the model's general keyPressed.
        if (key.isKeyCode(juce::KeyPress::returnKey)) {
            model_->returnKeyPressed(at.section, at.item);
            return true;
        }
        if (is_delete(key)) {
            model_->deleteKeyPressed(at.section, at.item);
            return true;
        }
        return model_->keyPressed(key, at.section, at.item) || juce::TableListBox::keyPressed(key);
    }
    // A header or nothing is selected. The model is asked before headerkey, so it can take over
    // left and right.
    if (model_->keyPressedWithoutItem(key)) return true;
    return (at.header && headerkey(key, at.section)) || juce::TableListBox::keyPressed(key);
}

// Left closes and right opens a isSelected header's section.
bool HierarchicalTableListBox::headerkey(const juce::KeyPress &key, HierarchicalSection section) {
    bool left = key.isKeyCode(juce::KeyPress::leftKey);
    if (!left && !key.isKeyCode(juce::KeyPress::rightKey)) return false;
    // Toggles only if the state differs from what the key asks for: left with an open section,
    // right with a closed one.
    if (model_->isSectionOpen(section) == left) {
        hierarchical_togglesection(*model_, section);
        updateContent();
        repaint();
    }
    return true;
}

HTLBSectionHeaderComponent::HTLBSectionHeaderComponent(int row, HierarchicalTableListBox &table,
                                                       HierarchicalTableListBoxModel &m,
                                                       HierarchicalSection section, bool isSelected)
    : row_(row), table_(table), model_(m), section_(section), selected_(isSelected) {}

void HTLBSectionHeaderComponent::setRow(int row, bool isSelected) {
    // The row number can change while the section stays the same, for example when a section above
    // it is opened.
    row_ = row;
    selected_ = isSelected;
    repaint();
}

void HTLBSectionHeaderComponent::paint(juce::Graphics &g) {
    bool isSelected = selected_ && model_.isSectionHeaderSelectable(section_);
    int width = getWidth(), height = getHeight();
    juce::Colour colour = model_.getSectionHeaderColour(section_, isSelected);
    // The edge colour lies at the top and bottom and the section's colour halfway: in a header 20
    // high it is strongest at y 10.
    juce::ColourGradient gradient(kHeaderEdge, 0, 0, kHeaderEdge, 0, static_cast<float>(height),
                                  false);
    gradient.addColour(0.5, colour);
    g.setGradientFill(gradient);
    g.fillAll();
    // Both lines are on unless the model's call sets one to zero.
    char top = 1, bottom = 1;
    model_.getSectionHeaderLines(top, bottom);
    g.setColour(colour);
    if (top) g.fillRect(0, 0, width, 1);
    if (bottom) g.fillRect(0, height - 1, width, 1);
    juce::Colour text = model_.getSectionHeaderTextColour(section_, isSelected);
    hierarchical_filltriangle(g, height, model_.isSectionOpen(section_), text);
    int offset = 0;
    juce::Image icon = model_.getSectionIcon(section_);
    if (icon.isValid()) {
        g.drawImageWithin(icon, kIconX, kIconMargin, height - 2 * kIconMargin,
                          height - 2 * kIconMargin, juce::RectanglePlacement::centred);
        // In a header 20 high the icon is a box of 16 from x 26 to 42; the offset of 26 moves the
        // name from 23 to 49.
        offset = height + kIconGap;
    }
    g.setColour(text);
    g.setFont(model_.getSectionHeaderFont(section_));
    int x = kHierarchicalHeaderTextX + offset;
    g.drawText(model_.getSectionName(section_), x, 0, width - x, height,
               juce::Justification::centredLeft, false);
    // -1 tells mouseDown that there is no link. It is set on each paint, so a section that has
    // been closed does not keep the old link position.
    linkx_ = -1;
    if (!model_.isSectionOpen(section_) || !model_.sectionHasMoreItems(section_)) return;
    juce::String link = model_.getShowMoreText(section_);
    // With a width of 400 and a link 80 wide this gives 400 - 5 - 80 = 315. A click from there to
    // the right edge counts as a click on the link.
    linkx_ = width - kLinkMargin - g.getCurrentFont().getStringWidth(link);
    g.drawText(link, linkx_, 0, width - kLinkMargin - linkx_, height,
               juce::Justification::centredRight, false);
}

void HTLBSectionHeaderComponent::mouseDown(const juce::MouseEvent &e) {
    if (e.x < kHierarchicalToggleWidth)
        hierarchical_togglesection(model_, section_);
    else if (linkx_ >= 0 && e.x >= linkx_ && model_.sectionHasMoreItems(section_))
        hierarchical_toggleshowingall(model_, section_);
    else
        return;
    refreshtable();
}

void HTLBSectionHeaderComponent::mouseDoubleClick(const juce::MouseEvent &) {
    hierarchical_togglesection(model_, section_);
    refreshtable();
}

// The table may delete this component while it updates: nothing of it is touched after.
void HTLBSectionHeaderComponent::refreshtable() {
    // Copied to a local because reading table_ after updateContent would go through this
    // component.
    HierarchicalTableListBox &table = table_;
    table.updateContent();
    table.repaint();
}

void HTLBSectionHeaderComponent::resized() {
    // The table sizes the component to its cell; this widens it to the whole table. setSize calls
    // resized again, and the flag ends that inner call at once.
    if (resizing_ || getWidth() == table_.getWidth()) return;
    resizing_ = true;
    setSize(table_.getWidth(), getHeight());
    resizing_ = false;
}
