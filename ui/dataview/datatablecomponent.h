// datatablecomponent.h: the components a data view puts into its cells. The base knows its cell,
// reports clicks and hovering of itself and its children to the data view component and draws
// the cell's grid; the kinds read and write the cell's value through the data view component.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/dataview/jdataview.h"

class DataViewComponent;

// Cell component kinds a column or its row component message names.
enum DataTableKind : int { kCellNone = 0, kCellCheckBox = 1, kCellLabel = 2, kCellMenu = 5 };
// Option bit: the component starts disabled.
constexpr int kCellStartsDisabled = 0x1000;

class DataTableComponent : public juce::Component {
  public:
    DataTableComponent(DataViewComponent &owner, t_atom_long kind, int options);
    ~DataTableComponent() override;

    void setCell(t_jdataview_section *section, int row, int columnId);
    t_jdataview_section *section() const { return section_; }
    int row() const { return row_; }
    int columnId() const { return columnid_; }
    int options() const { return options_; }
    t_atom_long kind() const { return kind_; }

    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;

    // Rereads the cell's value through the owner.
    virtual void refresh() = 0;
    virtual void selectForClick();
    virtual void longPress() {}
    virtual void selectForPopup();
    // The return key on the cell's row; true when the kind did something.
    virtual bool activate() { return false; }
    virtual void setRowId(t_rowid id) { rowid_ = id; }
    virtual t_rowid getRowId() const { return rowid_; }
    virtual void startEditing() {}
    virtual bool isEditing() const { return false; }
    virtual bool paintsItself() const { return false; }

  protected:
    DataViewComponent &owner() { return owner_; }
    // A press on the cell or any child: select for click, or for popup with the popup button.
    void pressed(const juce::MouseEvent &e);

  private:
    class HoverListener;

    DataViewComponent &owner_;
    t_jdataview_section *section_ = nullptr;
    int row_ = -1;
    int columnid_ = -1;
    t_rowid rowid_ = 0;
    t_atom_long kind_;
    int options_;
    std::unique_ptr<HoverListener> hover_;
};

// Creates the cell component of a kind, or null for a kind without one.
DataTableComponent *datatable_make(DataViewComponent &owner, t_atom_long kind, int options);

// The label cell: the cell's text, and a text editor over it while it is edited when the client
// lets it. Return or losing focus sets the edited text as the cell's value; escape keeps it.
class LabelCustomComponent : public DataTableComponent, private juce::TextEditor::Listener {
  public:
    LabelCustomComponent(DataViewComponent &owner, int options);
    ~LabelCustomComponent() override;

    void refresh() override;
    bool activate() override;
    void startEditing() override;
    bool isEditing() const override { return editor_ != nullptr; }
    void paint(juce::Graphics &g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDoubleClick(const juce::MouseEvent &e) override;
    const juce::String &text() const { return text_; }

  private:
    void textEditorReturnKeyPressed(juce::TextEditor &) override { finish(true); }
    void textEditorEscapeKeyPressed(juce::TextEditor &) override { finish(false); }
    void textEditorFocusLost(juce::TextEditor &) override { finish(true); }
    void finish(bool keep);

    juce::String text_;
    std::unique_ptr<juce::TextEditor> editor_;
};

// The check box cell: the cell's value as on or off; a click flips it through the client.
class CheckBoxCustomComponent : public DataTableComponent {
  public:
    CheckBoxCustomComponent(DataViewComponent &owner, int options);

    void refresh() override;
    bool activate() override;
    void paint(juce::Graphics &g) override;
    void mouseDown(const juce::MouseEvent &e) override;
    bool checked() const { return checked_; }

  private:
    void flip();

    bool checked_ = false;
};

// Options of the menu cell: the value is the index of the chosen item (else the chosen item's
// atom), the data view component paints the cell as its client says (text, colour and style)
// and the cell only opens the menu, and a press selects the row before the menu opens.
constexpr int kMenuIndexValue = 0x1;
constexpr int kMenuClientPaints = 0x4;
constexpr int kMenuSelectsFirst = 0x8;

// Shows a menu cell's popup over the cell and answers the chosen item's result, 0 for none; the
// ticked result (0 for none) places the menu. Null restores the toolkit's own tracking. Answers
// the tracker it replaces.
using t_menucell_tracker = int (*)(juce::PopupMenu &menu, juce::Component &cell, int ticked);
t_menucell_tracker menucell_settracker(t_menucell_tracker tracker);

// The menu cell: the client's "getcellmenu" items (column, row id, &count, &atoms, &enable bytes,
// &ticked index; the atoms and enable bytes are the cell's to free with sysmem_freeptr) as a
// popup; the choice becomes the cell's value.
class MenuCustomComponent : public DataTableComponent {
  public:
    MenuCustomComponent(DataViewComponent &owner, int options);

    void refresh() override;
    bool activate() override;
    void paint(juce::Graphics &g) override;
    void mouseDown(const juce::MouseEvent &e) override;
    const juce::String &text() const { return text_; }

  private:
    struct Items;
    bool items(Items &out);
    void open();

    t_atom_long index_ = 0;
    juce::String text_;
};
