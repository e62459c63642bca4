// the label cell of a data view: the cell's value as editable text, with an icon, a "choose",
// "view" or "edit" button, a unit or value menu and dragging a number as its options ask.
#include <algorithm>
#include <string>
#include <vector>

#include "runtime/host/narrow.h"
#include "graphics/framepump.h"
#include "storage/dialogs/dialog.h"
#include "ui/bubble/modaleditorwindow.h"
#include "ui/dataview/datatablecomponent.h"
#include "ui/dataview/dataviewcomponent.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_fileformat.h"
#include "vek_jgraphics.h"
#include "vek_path.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr int kChildInset = 2;
constexpr int kIconWidth = 20;
constexpr int kChooseWidth = 60;
constexpr int kButtonWidth = 35; // "view" and "edit"
constexpr int kMenuLabelWidth = 60;
constexpr float kMenuLabelShare = 0.6f;
constexpr int kValueMenuShift = 10;
constexpr int kUnitGap = 10;
constexpr int kValueArrowX = 6;
constexpr t_atom_long kTextSize = 2048;
// Capacity of the fixed atom arrays. It is handed to getCellValue() in the count argument, which
// comes back as the number of atoms, so the count must be set again before every call.
constexpr t_atom_long kValueRoom = 64;
constexpr int kLongPressMs = 200;
// openValueMenu() ignores a press that comes within this time of an input attempt blocked by a
// modal component.
constexpr juce::uint32 kAfterModalMs = 50;
constexpr double kFloatStep = 0.01; // per pixel dragged
constexpr int kScreenMargin = 10;
constexpr float kButtonFontShare = 0.6f;
constexpr float kButtonFontMax = 15.0f;
constexpr t_fourcc kFolderType = VEK_FOURCC('f', 'o', 'l', 'd');

// With a null text pointer and size 0, atom_gettext allocates the string itself. It is copied into
// the result before it is freed here. A count of zero or less gives an empty string, which
// refresh() relies on when it passes count - 1.
juce::String atoms_text(t_atom_long count, const t_atom *atoms) {
    if (count <= 0) return {};
    char *text = nullptr;
    t_atom_long size = 0;
    atom_gettext(count, atoms, &size, &text, ATOM_GETTEXT_SYM_RAW);
    juce::String out = text ? juce::String::fromUTF8(text) : juce::String();
    if (text) sysmem_freeptr(text);
    return out;
}

// Types must agree before values are compared, so the integer 1 and the float 1.0 differ. Symbols
// are compared by pointer, which is enough because a name has a single symbol.
bool same_atom(const t_atom &a, const t_atom &b) {
    if (atom_gettype(&a) != atom_gettype(&b)) return false;
    if (atom_gettype(&a) == ATOM_SYM) return atom_getsym(&a) == atom_getsym(&b);
    if (atom_gettype(&a) == ATOM_LONG) return atom_getlong(&a) == atom_getlong(&b);
    if (atom_gettype(&a) == ATOM_FLOAT) return atom_getfloat(&a) == atom_getfloat(&b);
    return atom_getobj(&a) == atom_getobj(&b);
}

} // namespace

// Either drag option makes the label draggable. The integer option decides the kind, so if both
// are set the drag works in whole numbers.
BoxyLabel::BoxyLabel(LabelCustomComponent &cell)
    : cell_(cell), draggable_((cell.options() & (kLabelDragFloat | kLabelDragInt)) != 0),
      floating_((cell.options() & kLabelDragInt) == 0) {
    // The label's own click-to-edit is switched off, because an edit has to start through
    // startEditing(), which asks whether the cell is editable.
    setEditable(false, false);
}

void BoxyLabel::paint(juce::Graphics &g) {
    // When the client paints the cell, the label draws nothing but still takes the mouse.
    if (!cell_.paintsItself()) juce::Label::paint(g);
}

void BoxyLabel::mouseDown(const juce::MouseEvent &e) {
    cell_.selectForClick();
    if (draggable_ && !isBeingEdited()) {
        DataViewComponent &owner = cell_.owner();
        dragging_ = true;
        lasty_ = e.getScreenY();
        pressedat_ = e.getScreenPosition();
        // The change opened here stays open until mouseUp() ends it, so all steps of one drag fall
        // inside a single begin and end pair.
        owner.beginValueChange(cell_.section(), cell_.row(), cell_.columnId());
        if (floating_)
            floatvalue_ = owner.getCellValueFloat(cell_.section(), cell_.row(), cell_.columnId());
        else
            intvalue_ = owner.getCellValueLong(cell_.section(), cell_.row(), cell_.columnId());
        savedcursor_ = getMouseCursor();
        // The pointer is hidden during the drag because keeponscreen() may make it jump. mouseUp()
        // puts the saved cursor back.
        setMouseCursor(juce::MouseCursor::NoCursor);
    }
    if (e.mods.isRightButtonDown()) cell_.selectForPopup();
    // timerCallback() reads this flag when the timer fires. If mouseUp() has not set it by then,
    // the press counts as a long one.
    released_ = false;
    startTimer(kLongPressMs);
}

void BoxyLabel::mouseDrag(const juce::MouseEvent &e) {
    if (!dragging_) return;
    // The movement is applied before the pointer may be moved, so the pixels travelled up to the
    // screen edge still count.
    dragto(e.getScreenY());
    keeponscreen(e.getScreenPosition());
}

// Up is more: each pixel adds one to an integer or a hundredth to a float; the client's answer
// (which may clamp) is where the next step starts.
void BoxyLabel::dragto(int screeny) {
    // Screen y grows downwards, hence the reversed subtraction: moving from 300 up to 295 gives
    // +5, which adds 5 to an integer or 0.05 to a float.
    int change = lasty_ - screeny;
    if (change == 0) return;
    lasty_ = screeny;
    DataViewComponent &owner = cell_.owner();
    t_jdataview_section *section = cell_.section();
    if (floating_) {
        floatvalue_ += kFloatStep * change;
        owner.setCellValueFloat(section, cell_.row(), cell_.columnId(), floatvalue_);
        floatvalue_ = owner.getCellValueFloat(section, cell_.row(), cell_.columnId());
    } else {
        intvalue_ += change;
        owner.setCellValueLong(section, cell_.row(), cell_.columnId(), intvalue_);
        // Reading the value back keeps the drag in step with the client. If 10 is dragged up by 5
        // and the client stops at 12, the next pixel down asks for 11 and not 14.
        intvalue_ = owner.getCellValueLong(section, cell_.row(), cell_.columnId());
    }
    cell_.refresh();
}

// Near the edge of its display's work area the pointer jumps to the middle of it.
void BoxyLabel::keeponscreen(juce::Point<int> at) {
    const juce::Displays::Display *display =
        juce::Desktop::getInstance().getDisplays().getDisplayForPoint(at);
    if (!display) return;
    juce::Rectangle<int> inside = display->userArea.reduced(kScreenMargin);
    if (inside.contains(at)) return;
    juce::Point<int> centre = inside.getCentre();
    juce::Desktop::setMousePosition(centre);
    // The jump must not count as dragging. Without this, going from y 5 to a centre at 540 would
    // be taken as 535 pixels downwards on the next drag event.
    lasty_ = centre.y;
}

void BoxyLabel::mouseUp(const juce::MouseEvent &) {
    if (dragging_) {
        dragging_ = false;
        // The pointer returns to where the button went down, however far the drag or its jumps
        // took it.
        juce::Desktop::setMousePosition(pressedat_);
        setMouseCursor(savedcursor_);
        cell_.owner().endValueChange(cell_.section(), cell_.row(), cell_.columnId());
    }
    // Set for every release, dragged or not, so that a pending timer does not report a long press.
    released_ = true;
}

void BoxyLabel::mouseDoubleClick(const juce::MouseEvent &e) {
    if (!(cell_.options() & kLabelNoDoubleClick) && !e.mods.isPopupMenu()) cell_.startEditing();
}

void BoxyLabel::inputAttemptWhenModal() {
    // The time is noted before the base class handles the attempt, and openValueMenu() compares
    // against it.
    cell_.modalInputAttempt();
    juce::Label::inputAttemptWhenModal();
}

void BoxyLabel::timerCallback() {
    // The timer would repeat otherwise; one press gives at most one long press.
    stopTimer();
    if (!released_ && !isBeingEdited()) cell_.longPress();
}

juce::TextEditor *BoxyLabel::createEditorComponent() {
    juce::TextEditor *field = juce::Label::createEditorComponent();
    framepump_quieteditor(*field);
    field->setFont(getFont());
    field->setColour(juce::TextEditor::backgroundColourId, juce::Colours::white);
    field->setColour(juce::TextEditor::outlineColourId, juce::Colours::black);
    field->setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::black);
    field->setColour(juce::TextEditor::textColourId, findColour(juce::Label::textColourId));
    // The 0 sets no limit on the length. The filter string lists the characters that may be typed,
    // and an empty one allows them all.
    if (cell_.options() & kLabelFilter)
        field->setInputRestrictions(
            0, cell_.owner().getCellFilterVal(cell_.section(), cell_.row(), cell_.columnId()));
    return field;
}

// Losing the focus ends the edit as the Return key would, so the typed text is kept. Focus that
// stays within the label or its children does not end it. The handler is called through the
// listener base, where it is public.
void BoxyLabel::textEditorFocusLost(juce::TextEditor &field) {
    if (!hasKeyboardFocus(true))
        static_cast<juce::TextEditor::Listener &>(*this).textEditorReturnKeyPressed(field);
}

// The label calls this when an edit has changed its text, and commit() carries the text on to the
// client. setText() does not lead here, which is why choose() and editModally() call commit()
// themselves.
void BoxyLabel::textWasEdited() {
    cell_.commit(getText());
}

// However the edit ends, the data view is told that no cell is being edited, undoing the call made
// in startEditing().
void BoxyLabel::editorAboutToBeHidden(juce::TextEditor *field) {
    juce::Label::editorAboutToBeHidden(field);
    cell_.owner().setEditingCell(nullptr, -1, -1);
}

// The text is drawn here and not by the look and feel, so that it uses getFont(). A disabled
// button shows it at half opacity.
void BoxyTextButton::paintButton(juce::Graphics &g, bool highlighted, bool down) {
    juce::LookAndFeel &look = getLookAndFeel();
    look.drawButtonBackground(g, *this,
                              findColour(getToggleState() ? buttonOnColourId : buttonColourId),
                              highlighted, down);
    g.setFont(getFont());
    g.setColour(findColour(getToggleState() ? textColourOnId : textColourOffId)
                    .withMultipliedAlpha(isEnabled() ? 1.0f : 0.5f));
    g.drawText(getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}

// The font takes 60 percent of the button height, up to 15: a height of 20 gives 12, while 40
// would give 24 and is held at 15.
juce::Font BoxyTextButton::getFont() const {
    float height = std::min(kButtonFontShare * static_cast<float>(getHeight()), kButtonFontMax);
    return juce::Font("Arial", height, juce::Font::bold);
}

LabelCustomComponent::LabelCustomComponent(DataViewComponent &owner, int options)
    : DataTableComponent(owner, kCellLabel, options), label_(std::make_unique<BoxyLabel>(*this)) {
    label_->setFont(owner.font());
    addAndMakeVisible(*label_);
    if (!(options & kLabelButton)) return;
    // Choose takes precedence over view, and "edit" is what remains when neither option is set.
    const char *text = options & kLabelChoose ? "choose" : options & kLabelView ? "view" : "edit";
    buttonwidth_ = options & kLabelChoose ? kChooseWidth : kButtonWidth;
    button_ = std::make_unique<BoxyTextButton>(datatable_translated(text));
    button_->addListener(this);
    addAndMakeVisible(*button_);
}

// An open editor keeps what was typed.
LabelCustomComponent::~LabelCustomComponent() {
    if (button_) button_->removeListener(this);
    // Passing false keeps the text, which can run textWasEdited() and commit(). That needs a whole
    // cell, so the editor is closed here and not left to the destruction of label_.
    if (label_->isBeingEdited()) label_->hideEditor(false);
    owner().setEditingCell(nullptr, -1, -1);
}

// An open editor keeps what is being typed: the toolkit's label would discard it on a new text.
void LabelCustomComponent::refresh() {
    if (label_->isBeingEdited()) return;
    std::string buffer;
    // In a unit cell the last atom is the unit, which paint() draws separately, so the label shows
    // the atoms before it: a value of 12.5 ms gives "12.5".
    if (options() & kLabelUnit) {
        t_atom atoms[kValueRoom];
        t_atom_long count = kValueRoom;
        if (owner().getCellValue(section(), row(), columnId(), &count, atoms) < 0) count = 0;
        buffer = atoms_text(count - 1, atoms).substring(0, kTextSize - 1).toStdString();
    } else {
        t_atom_long length = owner().getCellTextLength(section(), row(), columnId());
        // One byte is added for the terminating zero, and a negative length falls back to
        // kTextSize. The buffer thus has room for the zero written below when reading the text
        // fails.
        buffer.assign(static_cast<size_t>(length < 0 ? kTextSize : length + 1), '\0');
        if (owner().getCellText(section(), row(), columnId(), buffer.data(),
                                static_cast<t_atom_long>(buffer.size())) < 0)
            buffer[0] = '\0';
    }
    // A refresh only mirrors the client's value, so listeners are not told of a text change.
    label_->setText(juce::String::fromUTF8(buffer.c_str()), juce::dontSendNotification);
}

// False means an editor was open already. True says that an edit was requested, even if
// startEditing() then declines because the cell is disabled or not editable.
bool LabelCustomComponent::activate() {
    if (label_->isBeingEdited()) return false;
    startEditing();
    return true;
}

void LabelCustomComponent::startEditing() {
    if (label_->isBeingEdited() || !isEnabled() ||
        !owner().isCellEditable(section(), row(), columnId()))
        return;
    // The data view learns of the edited cell before the editor appears; editorAboutToBeHidden()
    // clears it again.
    owner().setEditingCell(section(), row(), columnId());
    label_->showEditor();
}

bool LabelCustomComponent::paintsItself() const {
    return const_cast<LabelCustomComponent *>(this)->owner().hasCustomPaint(columnId());
}

void LabelCustomComponent::longPress() {
    if (options() & kLabelValueMenu) openValueMenu();
}

// This gets the presses that miss the label and the button, which are child components with their
// own mouse handling. In a unit or value menu cell those land on the arrows or the unit, so the
// menu opens at once; on the label itself a value menu needs a long press.
void LabelCustomComponent::mouseDown(const juce::MouseEvent &e) {
    if (options() & (kLabelUnit | kLabelValueMenu))
        openValueMenu();
    else
        pressed(e);
}

// The label takes 60 percent of the cell, up to 60 pixels: a cell 80 wide gives 48, one 200 wide
// gives 60. resized() and paint() both use this, which keeps the unit and its arrows clear of the
// label.
int LabelCustomComponent::labelright() const {
    return std::min(static_cast<int>(kMenuLabelShare * static_cast<float>(getWidth())),
                    kMenuLabelWidth);
}

void LabelCustomComponent::resized() {
    juce::Rectangle<int> area = getLocalBounds().reduced(kChildInset);
    if (options() & kLabelIcon)
        area.removeFromLeft(kIconWidth);
    else if (button_)
        button_->setBounds(area.removeFromLeft(buttonwidth_));
    else if (options() & (kLabelUnit | kLabelValueMenu))
        area.setWidth(labelright());
    // A value menu cell has its arrows at the left edge, so the label moves right to make room. In
    // a cell 200 wide it covers x 12 to 72 instead of 2 to 62.
    if (!(options() & (kLabelIcon | kLabelButton)) && (options() & kLabelValueMenu))
        area.translate(kValueMenuShift, 0);
    label_->setBounds(area);
}

void LabelCustomComponent::lookAndFeelChanged() {
    label_->setFont(owner().font());
}

void LabelCustomComponent::paint(juce::Graphics &g) {
    if (paintsItself()) {
        owner().paintCell(g, section(), row(), columnId(), getWidth(), getHeight(), false);
        return;
    }
    juce::Colour colour = owner().getCellTextColour(section(), row(), columnId());
    // A component is painted before its children, so the colour set here is in place when the
    // label draws itself.
    label_->setColour(juce::Label::textColourId, colour);
    int style = owner().getCellTextStyle(section(), row(), columnId());
    if (label_->getFont().getStyleFlags() != style)
        label_->setFont(label_->getFont().withStyle(style));
    if (options() & kLabelIcon) painticon(g);
    if (options() & kLabelUnit) {
        // In a cell 200 wide the arrows are drawn at 60 and the unit starts at 70, with 130 pixels
        // left for it.
        int w = labelright();
        g.setColour(colour.withMultipliedAlpha(isEnabled() ? 1.0f : 0.5f));
        g.setFont(owner().font());
        g.drawText(unittext(), w + kUnitGap, 0, getWidth() - w - kUnitGap, getHeight(),
                   juce::Justification::centredLeft, true);
        drawArrows(g, w);
    }
    if (options() & kLabelValueMenu) drawArrows(g, kValueArrowX);
    DataTableComponent::paint(g);
}

void LabelCustomComponent::painticon(juce::Graphics &g) {
    bool destroy = false;
    // The call sets destroy when the surface is ours to release. That happens after drawing, and
    // also if no drawing context could be made.
    t_jsurface *icon = owner().getCellIcon(section(), row(), columnId(), &destroy);
    if (!icon) return;
    auto w = static_cast<double>(jgraphics_image_surface_get_width(icon));
    auto h = static_cast<double>(jgraphics_image_surface_get_height(icon));
    if (t_jgraphics *context =
            jgraphics_create_for_graphics(&g, nullptr, getWidth(), getHeight())) {
        // Source and target have the same size, so the icon is drawn unscaled, one pixel in from
        // the top left corner.
        jgraphics_image_surface_draw(context, icon, t_rect{0, 0, w, h}, t_rect{1, 1, w, h});
        jgraphics_destroy(context);
    }
    if (destroy) jgraphics_surface_destroy(icon);
}

juce::String LabelCustomComponent::unittext() {
    t_atom atoms[kValueRoom];
    t_atom_long count = kValueRoom;
    if (owner().getCellValue(section(), row(), columnId(), &count, atoms) < 0 || count < 1)
        return {};
    // The last atom is the unit, the one refresh() leaves out of the label.
    return atoms_text(1, atoms + count - 1);
}

void LabelCustomComponent::commit(const juce::String &text) {
    std::string typed = text.toStdString();
    t_jdataview_section *s = section();
    // Only the part before the unit was typed, so the old last atom is put back behind it: 10 ms
    // with "20" typed becomes 20 ms. Text that parses to no atoms sets nothing, and the refresh
    // brings the old value back.
    if (options() & kLabelUnit) {
        t_atom old[kValueRoom];
        t_atom_long oldcount = kValueRoom, count = 0;
        t_atom *atoms = nullptr;
        if (owner().getCellValue(s, row(), columnId(), &oldcount, old) < 0) oldcount = 0;
        atom_setparse(&count, &atoms, typed.c_str());
        if (count > 0) {
            // The parsed atoms are copied into a vector so the unit can be appended; the parser's
            // own array is freed further down.
            std::vector<t_atom> value(atoms, atoms + count);
            if (oldcount > 0) value.push_back(old[oldcount - 1]);
            owner().beginValueChange(s, row(), columnId());
            owner().setCellValue(s, row(), columnId(), static_cast<t_atom_long>(value.size()),
                                 value.data());
            owner().endValueChange(s, row(), columnId());
        }
        if (atoms) sysmem_freeptr(atoms);
        refresh();
        return;
    }
    // If several of these options are set, string wins over symbol; with neither, the text is sent
    // as atoms.
    CellTextAs as = options() & kLabelString   ? CellTextAs::string
                    : options() & kLabelSymbol ? CellTextAs::symbol
                                               : CellTextAs::atoms;
    owner().beginValueChange(s, row(), columnId());
    owner().setCellValueText(s, row(), columnId(), typed, as);
    owner().endValueChange(s, row(), columnId());
    // The client may have changed or refused the text, so the label is filled again from its
    // value.
    refresh();
}

void LabelCustomComponent::modalInputAttempt() {
    lastmodal_ = dataviewcomponent_now();
    modalseen_ = true;
}

juce::Rectangle<int> LabelCustomComponent::menuArea(int ticked) {
    juce::Rectangle<int> screen = getScreenBounds();
    if (ticked <= 0) return screen;
    // The ticked item counts from 1 and the placement takes a row from 0. For units the label's
    // width is passed too, since the menu belongs to the part right of the label.
    return popupPlacement(screen, ticked - 1, options() & kLabelUnit ? label_->getWidth() : 0);
}

// The units (the value's last atom ticked) or the client's values followed by "Other...".
void LabelCustomComponent::openValueMenu() {
    if (!(options() & (kLabelUnit | kLabelValueMenu)) || owner().menuopen) return;
    // A press that has just been an attempt to get past a modal component must not open the menu
    // straight away. modalseen_ keeps lastmodal_ from being used before it was ever set.
    if (modalseen_ && dataviewcomponent_now() - lastmodal_ < kAfterModalMs) return;
    selectForClick();
    t_atom value[kValueRoom];
    t_atom_long count = kValueRoom;
    if (owner().getCellValue(section(), row(), columnId(), &count, value) < 0) count = 0;
    std::vector<t_atom> items;
    int ticked = 0;
    if (options() & kLabelUnit) {
        for (t_symbol *unit : owner().getCellUnitSyms(section(), row(), columnId())) {
            items.emplace_back();
            atom_setsym(&items.back(), unit);
            // Ticked is the item's number from 1, with 0 for none. The first match stays if the
            // client lists a unit twice.
            if (!ticked && count > 0 && same_atom(items.back(), value[count - 1]))
                ticked = static_cast<int>(items.size());
        }
    } else {
        t_cellmenu list;
        owner().getCellMenu(section(), row(), columnId(), list);
        items = list.atoms;
        // The client counts its ticked item from 0 and this code from 1, so 2 becomes 3. An index
        // outside the list ticks nothing.
        ticked = list.ticked >= 0 && list.ticked < static_cast<t_atom_long>(items.size())
                     ? static_cast<int>(list.ticked) + 1
                     : 0;
    }
    if (items.empty()) return;
    // This id follows the last item: three values use 1 to 3 and "Other..." gets 4. A unit menu
    // has no item with this id.
    const int others = static_cast<int>(items.size()) + 1;
    juce::PopupMenu menu;
    for (size_t i = 0; i < items.size(); ++i)
        menu.addItem(static_cast<int>(i) + 1, atoms_text(1, &items[i]), true,
                     static_cast<int>(i) + 1 == ticked);
    // "Other..." is ticked when none of the listed values is the current one.
    if ((options() & kLabelValueMenu) && !(options() & kLabelUnit))
        menu.addItem(others, datatable_translated("Other..."), true, ticked == 0);
    // The cell can be deleted while the menu is up, so the pointer is checked before any member is
    // touched again.
    juce::Component::SafePointer<LabelCustomComponent> safe(this);
    int result = menucell_track(*this, menu, ticked);
    if (!safe || result < 1) return;
    if (result == others) {
        activate();
        return;
    }
    if (result > static_cast<int>(items.size())) return;
    // The value is read afresh because it may have changed while the menu was open. Only its last
    // atom is replaced, so choosing s for 10 ms gives 10 s, and a value of one atom is replaced
    // whole.
    count = kValueRoom;
    if (owner().getCellValue(section(), row(), columnId(), &count, value) == 0 && count > 0) {
        value[count - 1] = items[static_cast<size_t>(result - 1)];
        owner().beginValueChange(section(), row(), columnId());
        owner().setCellValue(section(), row(), columnId(), count, value);
        owner().endValueChange(section(), row(), columnId());
    }
    refresh();
    repaint();
}

void LabelCustomComponent::buttonClicked(juce::Button *) {
    if (options() & kLabelChoose)
        choose();
    else if (!(options() & kLabelView) && (options() & kLabelModalEdit))
        editModally();
}

// A file or folder from the dialog becomes the label's text and is sent as an edit.
void LabelCustomComponent::choose() {
    std::vector<t_fourcc> types = owner().getCellFileTypes(section(), row(), columnId());
    char name[MAX_PATH_CHARS] = "";
    char full[MAX_PATH_CHARS] = "";
    t_pathid path = 0;
    // The folder dialog is used only if the folder type is the sole one; otherwise the types go to
    // the file dialog. Leaving either dialog without a choice keeps the value as it is.
    if (types.size() == 1 && types.front() == kFolderType) {
        if (getfolder(&path) != 0) return;
        path_topathname(path, "", full);
    } else {
        t_fourcc type = 0;
        if (open_dialog(name, &path, &type, types.data(), narrow_clamped<short>(types.size())) != 0)
            return;
        char found[MAX_PATH_CHARS];
        // The search takes a writable name, so it works on a copy and the name from the dialog
        // stays intact for the path built below.
        std::copy(std::begin(name), std::end(name), std::begin(found));
        t_pathid foundpath = 0;
        t_fourcc foundtype = 0;
        // A file that the search finds by its name alone is stored as that name; any other is
        // stored with its full path.
        if (locatefile_extended(found, &foundpath, &foundtype, nullptr, 0) != 0)
            path_topathname(path, name, full);
        else
            std::copy(std::begin(name), std::end(name), std::begin(full));
    }
    juce::String text = juce::String::fromUTF8(full);
    label_->setText(text, juce::sendNotification);
    commit(text);
}

// The modal editor over the data view, the client "modal" meanwhile.
void LabelCustomComponent::editModally() {
    juce::String prompt = owner().getCellDescription(section(), row(), columnId());
    auto editor = std::make_unique<ModalEditorWindow>(owner(), label_->getText(), prompt, false);
    // The modal loop goes on handling events, so the cell may be gone when it returns.
    juce::Component::SafePointer<LabelCustomComponent> safe(this);
    owner().setClientModal(true);
    int result = editor->runModalLoop();
    if (!safe) return;
    owner().setClientModal(false);
    // Only a result of 1 takes over the text; any other leaves the value alone.
    if (result != 1) return;
    juce::String text = editor->getText();
    label_->setText(text, juce::sendNotification);
    commit(text);
}
