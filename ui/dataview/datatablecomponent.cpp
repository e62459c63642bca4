// The cell components of a data view: the base that reports clicks and hovering to the data view
// component and draws the grid, and the label and check box cells.
#include "ui/dataview/datatablecomponent.h"

#include "ui/dataview/dataviewcomponent.h"

namespace {

constexpr t_atom_long kLabelTextSize = 2048;
constexpr int kTextInset = 4;
constexpr int kBoxSide = 12;
const juce::Colour kGrid = juce::Colours::black.withAlpha(0.2f);

} // namespace

// Hovering over a child counts as hovering over the cell.
class DataTableComponent::HoverListener : public juce::MouseListener {
  public:
    explicit HoverListener(DataTableComponent &cell) : cell_(cell) {}
    void mouseEnter(const juce::MouseEvent &e) override {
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
    addMouseListener(hover_.get(), true);
}

DataTableComponent::~DataTableComponent() {
    removeMouseListener(hover_.get());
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

void DataTableComponent::selectForClick() {
    owner_.selectForClick(section_, row_, columnid_);
}

void DataTableComponent::selectForPopup() {
    owner_.selectForPopup(section_, row_, columnid_);
}

void DataTableComponent::pressed(const juce::MouseEvent &e) {
    if (e.mods.isPopupMenu())
        selectForPopup();
    else
        selectForClick();
}

DataTableComponent *datatable_make(DataViewComponent &owner, t_atom_long kind, int options) {
    switch (kind) {
    case kCellCheckBox: return new CheckBoxCustomComponent(owner, options);
    case kCellLabel: return new LabelCustomComponent(owner, options);
    case kCellMenu: return new MenuCustomComponent(owner, options);
    default: return nullptr;
    }
}

LabelCustomComponent::LabelCustomComponent(DataViewComponent &owner, int options)
    : DataTableComponent(owner, kCellLabel, options) {}

LabelCustomComponent::~LabelCustomComponent() {
    if (editor_) owner().setEditingCell(nullptr, -1, -1);
}

void LabelCustomComponent::refresh() {
    std::string buffer(static_cast<size_t>(kLabelTextSize), '\0');
    if (owner().getCellText(section(), row(), columnId(), buffer.data(), kLabelTextSize) < 0)
        buffer[0] = '\0';
    juce::String text = juce::String::fromUTF8(buffer.c_str());
    if (text == text_) return;
    text_ = text;
    repaint();
}

void LabelCustomComponent::paint(juce::Graphics &g) {
    if (!editor_) {
        g.setColour(juce::Colours::black.withAlpha(isEnabled() ? 1.0f : 0.5f));
        g.setFont(owner().font());
        g.drawText(text_, kTextInset, 0, getWidth() - kTextInset, getHeight(),
                   juce::Justification::centredLeft, true);
    }
    DataTableComponent::paint(g);
}

void LabelCustomComponent::resized() {
    if (editor_) editor_->setBounds(getLocalBounds().withTrimmedRight(1));
}

void LabelCustomComponent::mouseDown(const juce::MouseEvent &e) {
    pressed(e);
}

void LabelCustomComponent::mouseDoubleClick(const juce::MouseEvent &) {
    startEditing();
}

bool LabelCustomComponent::activate() {
    if (!isEnabled() || !owner().isCellEditable(section(), row(), columnId())) return false;
    startEditing();
    return true;
}

void LabelCustomComponent::startEditing() {
    if (editor_ || !isEnabled() || !owner().isCellEditable(section(), row(), columnId())) return;
    editor_ = std::make_unique<juce::TextEditor>();
    editor_->setFont(owner().font());
    editor_->setText(text_, false);
    editor_->addListener(this);
    addAndMakeVisible(*editor_);
    resized();
    owner().setEditingCell(section(), row(), columnId());
    owner().beginValueChange(section(), row(), columnId());
    editor_->grabKeyboardFocus();
    editor_->selectAll();
    repaint();
}

void LabelCustomComponent::finish(bool keep) {
    if (!editor_) return;
    std::unique_ptr<juce::TextEditor> editor = std::move(editor_);
    editor->removeListener(this);
    juce::String text = editor->getText();
    owner().setEditingCell(nullptr, -1, -1);
    if (keep && text != text_)
        owner().setCellValueText(section(), row(), columnId(), text.toStdString(),
                                 CellTextAs::symbol);
    owner().endValueChange(section(), row(), columnId());
    editor.reset();
    refresh();
    repaint();
}

CheckBoxCustomComponent::CheckBoxCustomComponent(DataViewComponent &owner, int options)
    : DataTableComponent(owner, kCellCheckBox, options) {}

void CheckBoxCustomComponent::refresh() {
    bool checked = owner().getCellValueLong(section(), row(), columnId()) != 0;
    if (checked == checked_) return;
    checked_ = checked;
    repaint();
}

void CheckBoxCustomComponent::paint(juce::Graphics &g) {
    juce::Rectangle<float> box =
        getLocalBounds().withSizeKeepingCentre(kBoxSide, kBoxSide).withX(kTextInset).toFloat();
    g.setColour(juce::Colours::black.withAlpha(isEnabled() ? 1.0f : 0.5f));
    g.drawRect(box);
    if (checked_) g.fillRect(box.reduced(3.0f));
    DataTableComponent::paint(g);
}

void CheckBoxCustomComponent::mouseDown(const juce::MouseEvent &e) {
    pressed(e);
    if (!e.mods.isPopupMenu() && isEnabled()) flip();
}

bool CheckBoxCustomComponent::activate() {
    if (!isEnabled()) return false;
    flip();
    return true;
}

void CheckBoxCustomComponent::flip() {
    owner().beginValueChange(section(), row(), columnId());
    owner().setCellValueLong(section(), row(), columnId(), checked_ ? 0 : 1);
    owner().endValueChange(section(), row(), columnId());
    refresh();
}
