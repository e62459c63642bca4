// datatablecomponent.h: the components a data view puts into its cells. The base knows its cell,
// reports clicks and hovering of itself and its children to the data view component and draws
// the cell's grid; the kinds read and write the cell's value through the data view component.
#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/dataview/dataviewcomponent.h"
#include "ui/dataview/jdataview.h"

class DataViewComponent;

// Cell component kinds a column or its row component message names.
enum DataTableKind : int {
    kCellNone = 0,
    kCellCheckBox = 1,
    kCellLabel = 2,
    kCellSlider = 3,
    kCellColor = 4,
    kCellMenu = 5
};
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
    // The screen area a popup menu of the cell opens against: with a ticked result (from 1)
    // its row lies over the cell, else it drops down from the cell's bottom-left corner.
    virtual juce::Rectangle<int> menuArea(int ticked);

    DataViewComponent &owner() { return owner_; }

  protected:
    // A press on the cell or any child: select for click, or for popup with the popup button.
    void pressed(const juce::MouseEvent &e);
    // Two small grey triangles, up and down, at x around the half height; paler when disabled.
    void drawArrows(juce::Graphics &g, int x);
    // The rectangle that opens a popup with its item of the index over the target, moved right
    // by the offset.
    juce::Rectangle<int> popupPlacement(juce::Rectangle<int> target, int index, int offset);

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

// The text in the user's language, for the cells' menus and buttons.
juce::String datatable_translated(const char *text);

// Creates the cell component of a kind, or null for a kind without one.
DataTableComponent *datatable_make(DataViewComponent &owner, t_atom_long kind, int options);

// Shows a cell's popup menu and answers the chosen item's result, 0 for none; the ticked
// result (0 for none) places the menu (DataTableComponent::menuArea). Null restores the
// toolkit's own tracking. Answers the tracker it replaces.
using t_menucell_tracker = int (*)(juce::PopupMenu &menu, juce::Component &cell, int ticked);
t_menucell_tracker menucell_settracker(t_menucell_tracker tracker);
// Shows the menu in the standard look through the current tracker while the data view
// component's menu flag is set; the result, or 0 when the cell went away meanwhile.
int menucell_track(DataTableComponent &cell, juce::PopupMenu &menu, int ticked);

// Options of the label cell.
constexpr int kLabelSymbol = 0x1;
constexpr int kLabelIcon = 0x4;
constexpr int kLabelButton = 0x8;
constexpr int kLabelChoose = 0x10;
constexpr int kLabelView = 0x20;
constexpr int kLabelModalEdit = 0x40;
constexpr int kLabelUnit = 0x80;
constexpr int kLabelDragFloat = 0x100;
constexpr int kLabelDragInt = 0x200;
constexpr int kLabelNoDoubleClick = 0x400;
constexpr int kLabelValueMenu = 0x800;
constexpr int kLabelFilter = 0x2000;
constexpr int kLabelString = 0x4000;

class LabelCustomComponent;

// The label of a label cell: its text, its editor, and dragging a number up and down.
class BoxyLabel : public juce::Label, public juce::Timer {
  public:
    explicit BoxyLabel(LabelCustomComponent &cell);

    void paint(juce::Graphics &g) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseDoubleClick(const juce::MouseEvent &e) override;
    void inputAttemptWhenModal() override;
    // The long press: the press is still held and the label not edited.
    void timerCallback() override;
    bool isDragging() const { return dragging_; }

  protected:
    juce::TextEditor *createEditorComponent() override;
    // Typing never ends the edit (the toolkit's label ends it on a change while its window has
    // no focus); losing the focus keeps the text, as Return does.
    void textEditorTextChanged(juce::TextEditor &) override {}
    void textEditorFocusLost(juce::TextEditor &field) override;
    void textWasEdited() override;
    void editorAboutToBeHidden(juce::TextEditor *editor) override;

  private:
    void dragto(int screeny);
    void keeponscreen(juce::Point<int> at);

    LabelCustomComponent &cell_;
    bool draggable_;
    bool floating_;
    bool dragging_ = false;
    bool released_ = true;
    int lasty_ = 0;
    t_atom_long intvalue_ = 0;
    double floatvalue_ = 0;
    juce::Point<int> pressedat_;
    juce::MouseCursor savedcursor_;
};

// The label cell's button: a bold font that fits its height.
class BoxyTextButton : public juce::TextButton {
  public:
    using juce::TextButton::TextButton;
    void paintButton(juce::Graphics &g, bool highlighted, bool down) override;
    // Arial bold, the smaller of 0.6 times the height and 15.
    juce::Font getFont() const;
};

// The label cell: the cell's text, editable unless the client says otherwise, with an optional
// icon, "choose", "view" or "edit" button, unit menu, value menu and number dragging as its
// options ask.
class LabelCustomComponent : public DataTableComponent, private juce::Button::Listener {
  public:
    LabelCustomComponent(DataViewComponent &owner, int options);
    ~LabelCustomComponent() override;

    void refresh() override;
    bool activate() override;
    void startEditing() override;
    bool isEditing() const override { return label_->isBeingEdited(); }
    bool paintsItself() const override;
    void longPress() override;
    void mouseEnter(const juce::MouseEvent &) override {}
    void mouseExit(const juce::MouseEvent &) override {}
    void mouseDown(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;
    void resized() override;
    void lookAndFeelChanged() override;
    juce::Rectangle<int> menuArea(int ticked) override;

    juce::String text() const { return label_->getText(); }
    BoxyLabel &label() { return *label_; }
    BoxyTextButton *button() { return button_.get(); }
    // The label's edited text reaches the client as the options say.
    void commit(const juce::String &text);
    // The value menu (units or values with "Other..."), unless an editor closed just now.
    void openValueMenu();
    void modalInputAttempt();

  private:
    void buttonClicked(juce::Button *) override;
    void choose();
    void editModally();
    void painticon(juce::Graphics &g);
    juce::String unittext();
    // The width of the label beside a unit or value menu.
    int labelright() const;

    std::unique_ptr<BoxyLabel> label_;
    std::unique_ptr<BoxyTextButton> button_;
    int buttonwidth_ = 0;
    juce::uint32 lastmodal_ = 0; // when an input attempt last closed the editor
    bool modalseen_ = false;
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

// Options of the slider cell: no value text box, and the range 0 to 1 without steps.
constexpr int kSliderNoTextBox = 0x1;
constexpr int kSliderUnitRange = 0x2;

// The slider cell: the cell's value on a horizontal slider; every change is sent as a float.
class SliderCustomComponent : public DataTableComponent, private juce::Slider::Listener {
  public:
    SliderCustomComponent(DataViewComponent &owner, int options);
    ~SliderCustomComponent() override;

    void refresh() override;
    void resized() override;
    juce::Slider &slider() { return slider_; }

  private:
    void sliderValueChanged(juce::Slider *) override;

    juce::Slider slider_;
};

// Phases the colour panel reports to a colour cell: the first change, a further change, the
// change finished (mouse released), the panel gone.
enum ColorCellPhase : int {
    kColorFirstChange = 1,
    kColorChange = 2,
    kColorChangeDone = 3,
    kColorPanelGone = 4
};
// What a colour cell asks of the colour panel, filled at start-up by whoever provides the
// panel: open it for the cell with the colour (false when there is no panel), show a new colour
// in a panel open for the cell, and close it when the cell goes. The panel reports back through
// ColorCustomComponent::pickerChanged.
class ColorCustomComponent;
struct t_colorcell_panelhooks {
    bool (*open)(ColorCustomComponent &cell, const t_jrgba &colour);
    void (*show)(ColorCustomComponent &cell, const t_jrgba &colour);
    void (*close)(ColorCustomComponent &cell);
};
void colorcell_setpanelhooks(const t_colorcell_panelhooks *hooks);

// The colour cell: a swatch of the cell's colour (three or four floats), changed in the colour
// panel or by dropping a colour on it.
class ColorCustomComponent : public DataTableComponent, public juce::DragAndDropTarget {
  public:
    ColorCustomComponent(DataViewComponent &owner, int options);
    ~ColorCustomComponent() override;

    void refresh() override;
    bool activate() override;
    void paint(juce::Graphics &g) override;
    void mouseDown(const juce::MouseEvent &e) override;
    // The colour panel's report of a phase with its colour.
    void pickerChanged(int phase, const t_jrgba &colour);
    juce::Colour colour() const { return colour_; }
    bool pickerOpen() const { return pickeropen_; }

    bool isInterestedInDragSource(const SourceDetails &details) override;
    void itemDragEnter(const SourceDetails &) override;
    void itemDragExit(const SourceDetails &) override;
    void itemDropped(const SourceDetails &details) override;

  private:
    void openpicker();
    void setcolour(const t_jrgba &colour);

    juce::Colour colour_ = juce::Colours::black;
    bool inchange_ = false;
    bool pickeropen_ = false;
    bool dragover_ = false;
};

// Options of the menu cell: the value is the index of the chosen item (else the chosen item's
// atom), the menu lists fonts, the data view component paints the cell as its client says
// (text, colour and style) and the cell only opens the menu, a press selects the row before
// the menu opens, and a font menu's "Show Fonts" is disabled and it offers "Clear".
constexpr int kMenuIndexValue = 0x1;
constexpr int kMenuFonts = 0x2;
constexpr int kMenuClientPaints = 0x4;
constexpr int kMenuSelectsFirst = 0x8;
constexpr int kMenuNoShowFonts = 0x10;
constexpr int kMenuClear = 0x20;

// What a font menu asks of the font panel, filled at start-up by whoever provides the panel:
// add a name to the recent or the favourite fonts, the recent and favourite names as kept, and
// show the panel for a target object. Without a panel the lists are empty and nothing shows.
struct t_fontcell_panelhooks {
    void (*addrecent)(t_symbol *name);
    void (*addfavorite)(t_symbol *name);
    std::vector<t_symbol *> (*recent)();
    std::vector<t_symbol *> (*favorites)();
    void (*show)(t_object *target);
};
void fontcell_setpanelhooks(const t_fontcell_panelhooks *hooks);
// Shows the font panel for the target through the hooks.
void fontcell_showpanel(t_object *target);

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
    bool items(t_cellmenu &out);
    void open();
    void openFonts();
    // The current font: the value's first atom when it is a symbol, else the empty symbol;
    // null without a value.
    t_symbol *currentFont();
    // Carries out a font menu's result: sets the chosen name, or shows the font panel or adds a
    // favourite and sets nothing.
    void chooseFont(int result, t_symbol *current, int firstrecent);

    t_atom_long index_ = 0;
    juce::String text_;
    std::vector<t_symbol *> recent_; // the last font menu's names, sorted, decoding its results
    std::vector<t_symbol *> favorites_;
};
