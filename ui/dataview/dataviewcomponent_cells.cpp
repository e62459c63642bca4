// DataViewComponent and the user: cell components, clicks, keys, hovering, dragging, and the
// cell operations through which the cell components reach the client.
#include <cmath>
#include <cstring>

#include "patcher/jdrag.h"
#include "runtime/host/nativecall.h"
#include "ui/dataview/dataviewcomponent.h"
#include "ui/dataview/datatablecomponent.h"
#include "ui/dataview/jdataview_internal.h"
#include "vek_atomtext.h"
#include "vek_object.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr t_atom_long kTooltipSize = 2048;
constexpr t_atom_long kValueRoom = 16;
constexpr juce::uint32 kTypeSelectPause = 1000;

// Milliseconds since an arbitrary start, so only differences between two readings mean anything;
// keyPressed() uses them to time the pause between typed characters.
juce::uint32 toolkit_clock() {
    return juce::Time::getMillisecondCounter();
}

// The default hooks do nothing, which lets sendclue() and cellMouseExit() call through g_clue and
// g_clueclear without testing for null.
void no_clue(const char *, const char *, bool, bool) {}
void no_clear() {}

t_dataview_clock g_clock = toolkit_clock;
t_dataview_cluehook g_clue = no_clue;
t_dataview_clueclearhook g_clueclear = no_clear;

// gensym() gives one symbol per spelling, so comparing pointers is the same as comparing the
// names.
bool is(t_symbol *s, const char *name) {
    return s == gensym(name);
}

// Row and column numbers arrive as t_atom_long while the table works in int; a value beyond the
// range of int does not survive the cast.
int whole(t_atom_long value) {
    return static_cast<int>(value);
}

// Depth-first search that starts with the component itself, so the first editor in child order
// wins. Null is accepted and gives null, which getCellEditor() relies on when the cell has no
// component.
juce::TextEditor *find_editor(juce::Component *c) {
    if (!c) return nullptr;
    if (auto *editor = dynamic_cast<juce::TextEditor *>(c)) return editor;
    for (juce::Component *child : c->getChildren())
        if (juce::TextEditor *editor = find_editor(child)) return editor;
    return nullptr;
}

} // namespace

// Replaces the time source for type-select; null puts the toolkit clock back, so g_clock can be
// called without a check.
void dataviewcomponent_setclock(t_dataview_clock clock) {
    g_clock = clock ? clock : toolkit_clock;
}

juce::uint32 dataviewcomponent_now() {
    return g_clock();
}

// The two hooks are set together, and a null one falls back to its do-nothing default rather than
// keeping the hook set before.
void dataviewcomponent_setcluehooks(t_dataview_cluehook show, t_dataview_clueclearhook clear) {
    g_clue = show ? show : no_clue;
    g_clueclear = clear ? clear : no_clear;
}

// Returns whether s is one of the cell notifications, not whether anything changed: a known name
// with no ref, or with a row the table does not show, still gives true. A false tells the caller
// that the notification is of some other kind.
bool DataViewComponent::cellnotification(t_symbol *s, const t_jdataview_cellref *ref) {
    bool cell = is(s, "1cellchanged") || is(s, "rowchanged") || is(s, "selectcell") ||
                is(s, "rowenabled") || is(s, "cellenabled") || is(s, "editcell");
    if (!cell) return false;
    if (!ref || !ref->section) return true;
    int row = whole(ref->row), columnId = whole(ref->column);
    // row counts within its section, tableRow over the whole table. A negative tableRow means the
    // table does not show the row now, so each use as a table position is guarded.
    int tableRow = tablerow(ref->section, ref->row);
    if (is(s, "selectcell")) {
        if (tableRow >= 0) table_->selectRow(tableRow);
    } else if (is(s, "1cellchanged")) {
        // A cell may be a component, or be drawn by paintCell() and have none. The component is
        // refreshed if there is one, and the table area is repainted for either case.
        if (DataTableComponent *c = getCellComponent(ref->section, row, columnId)) {
            c->refresh();
            c->repaint();
        }
        if (tableRow >= 0) table_->repaint(table_->getCellPosition(columnId, tableRow, true));
    } else if (is(s, "rowchanged")) {
        juce::Component *rowComponent = table_->getItemRowComponent(ref->section, row);
        if (!rowComponent || tableRow < 0) return true;
        // Children that are not data cells fail the cast and are passed over; the repaint of the
        // whole row then covers the cells drawn without a component.
        for (juce::Component *child : rowComponent->getChildren())
            if (auto *c = dynamic_cast<DataTableComponent *>(child)) c->refresh();
        rowComponent->repaint();
    } else if (is(s, "rowenabled")) {
        juce::TableHeaderComponent &header = table_->getHeader();
        // Goes over the visible columns only, since a hidden column has no cell on screen to
        // enable or disable.
        for (int i = 0; i < header.getNumColumns(true); ++i)
            setCellEnabled(ref->section, row, header.getColumnIdOfIndex(i, true), ref->flag != 0);
    } else if (is(s, "cellenabled")) {
        setCellEnabled(ref->section, row, columnId, ref->flag != 0);
        if (tableRow >= 0) table_->repaint(table_->getCellPosition(columnId, tableRow, true));
    } else {
        DataTableComponent *c = getCellComponent(ref->section, row, columnId);
        // A row scrolled out of view has no components. It is brought on screen first and the cell
        // looked up again; if there is still none, as for a cell that is merely painted, nothing
        // is edited.
        if (!c && tableRow >= 0) {
            table_->scrollToEnsureRowIsOnscreen(tableRow);
            c = getCellComponent(ref->section, row, columnId);
        }
        if (c) c->startEditing();
    }
    return true;
}

// Follows the table model's ownership rule: existing is handed over, and must be either returned
// or deleted here. A cell is kept only while both its row id and its kind still match, because the
// table reuses components for other rows as it scrolls.
juce::Component *DataViewComponent::refreshComponentForCell(HierarchicalSection section, int row,
                                                            int columnId, bool,
                                                            juce::Component *existing) {
    t_jcolumn *col = jdataview_getcolumnbyid(x_, columnId);
    t_rowid id = rowidof(section, row);
    // The column's own component kind is the default. A client that answers rowcomponentmsg may
    // replace it for this row and set options, which otherwise stay 0.
    t_atom_long kind = col ? col->component : 0, options = 0;
    if (col && id && jdataview_clientmethod(x_, col->rowcomponentmsg))
        object_method(x_->client, col->rowcomponentmsg, col->name, id, &kind, &options);
    auto *cell = dynamic_cast<DataTableComponent *>(existing);
    // Read now because the cell may be deleted just below.
    bool editing = cell && cell->isEditing();
    if (kind == kCellNone || (cell && (cell->getRowId() != id || cell->kind() != kind))) {
        delete existing;
        existing = cell = nullptr;
    }
    if (kind == kCellNone) return nullptr;
    if (!cell) {
        // Still non-null here only if existing was some component other than a DataTableComponent;
        // after the branch above it is null and the delete does nothing.
        delete existing;
        cell = datatable_make(*this, kind, static_cast<int>(options));
        if (!cell) return nullptr;
        // Applied at creation only, so a cell that was enabled later through setCellEnabled() is
        // not disabled again by the next refresh.
        if (options & kCellStartsDisabled) cell->setEnabled(false);
    }
    // The cell must know its section, row and column before refresh(), as those are what the cell
    // operations below take to ask the client for content.
    cell->setCell(static_cast<t_jdataview_section *>(section), row, columnId);
    cell->refresh();
    // Recorded for the next call, which compares it with the id then at this position to decide
    // whether the component can stay.
    cell->setRowId(id);
    if (editing) cell->startEditing();
    return cell;
}

// Sends a cell event under the name s, turning table positions into what the client knows: the
// column's name and the row's id.
void DataViewComponent::clientcell(const char *s, HierarchicalSection section, int row,
                                   int columnId) {
    jdataview_clientcell(x_, gensym(s), columnname(columnId), rowidof(section, row));
}

// With multiple selection the table is left to work out the selection itself. Otherwise the row is
// selected here and the table takes the keyboard focus, so that keys reach it. The client hears
// "selected" in both cases.
void DataViewComponent::cellClicked(HierarchicalSection section, int row, int columnId,
                                    const juce::MouseEvent &) {
    if (!x_->canselectmultiple) {
        table_->selectItem(section, row);
        table_->grabKeyboardFocus();
    }
    clientcell("selected", section, row, columnId);
}

void DataViewComponent::cellDoubleClicked(HierarchicalSection section, int row, int columnId,
                                          const juce::MouseEvent &) {
    clientcell("doubleclick", section, row, columnId);
}

// Reports a row rather than a cell, so no column name goes along. A position without a row id is
// not reported.
void DataViewComponent::itemSelected(HierarchicalSection section, int row) {
    t_rowid id = rowidof(section, row);
    if (id && jdataview_clientmethod(x_, gensym("selectedrow")))
        object_method(x_->client, gensym("selectedrow"), id);
}

// Columns without a width of their own count as 100 wide. The result is scaled by the zoom and
// rounded: a width of 80 at zoom 1.5 gives 120, and an unset width at 1.25 gives 125.
int DataViewComponent::getColumnAutoSizeWidth(HierarchicalSection, int columnId) {
    t_jcolumn *col = jdataview_getcolumnbyid(x_, columnId);
    if (!col) return 0;
    double width = col->width ? static_cast<double>(col->width) : 100.0;
    return static_cast<int>(std::lround(width * zoom()));
}

juce::String DataViewComponent::getCellTooltip(HierarchicalSection section, int row, int columnId) {
    t_symbol *colname = columnname(columnId);
    t_rowid id = rowidof(section, row);
    if (!colname || !id || !jdataview_clientmethod(x_, gensym("getcelltooltip"))) return {};
    // The client also receives the cell's rectangle, relative to the table; sectionItemToRow() is
    // needed because row counts within the section.
    juce::Rectangle<int> cell =
        table_->getCellPosition(columnId, table_->sectionItemToRow(section, row), true);
    t_rect rect = {static_cast<double>(cell.getX()), static_cast<double>(cell.getY()),
                   static_cast<double>(cell.getWidth()), static_cast<double>(cell.getHeight())};
    // One byte more than the size told to the client, all zero. Text that fills all 2048 bytes is
    // still terminated, and a client that writes nothing yields an empty tooltip.
    std::string text(static_cast<size_t>(kTooltipSize) + 1, '\0');
    object_method(x_->client, gensym("getcelltooltip"), colname, id, &rect, text.data(),
                  kTooltipSize);
    return juce::String::fromUTF8(text.c_str());
}

// Dragging rows hands out a drag ("jdrag") of the first selected row's object when the client
// gives one that lets itself be dragged. A client that answers "getdragobject" makes an object
// of its own for the drag, which lives as long as the drag: the row may go while it is dragged.
juce::var DataViewComponent::getDragSourceDescription(HierarchicalSection,
                                                      const juce::SparseSet<int> &) {
    std::vector<t_rowid> ids = selectedrows();
    // Ends whatever the previous drag left behind before drag_ and dragitem_ are set again. An
    // empty result from here on means that no drag starts.
    freedrag();
    if (!x_->dragenabled || ids.empty()) return {};
    t_object *object = nullptr;
    // Only an object made for the drag is stored in dragitem_, and so freed by freedrag(). An
    // object from "getrowobject" is merely borrowed and must not be stored there.
    if (jdataview_clientmethod(x_, gensym("getdragobject")))
        object = dragitem_ = static_cast<t_object *>(
            object_method(x_->client, gensym("getdragobject"), ids.front()));
    else if (jdataview_clientmethod(x_, gensym("getrowobject")))
        object =
            static_cast<t_object *>(object_method(x_->client, gensym("getrowobject"), ids.front()));
    if (!object) return {};
    // An object that has no "candrag" method counts as draggable; one that has it can refuse by
    // returning zero. On refusal freedrag() disposes of an object made just for this drag.
    if (zgetfn(object, gensym("candrag")) && !object_method(object, gensym("candrag"))) {
        freedrag();
        return {};
    }
    drag_ = jdrag_new();
    if (!drag_) return {};
    jdrag_additem(drag_, object);
    // The table gets only the string form of the drag; the drag itself stays in drag_ until
    // freedrag().
    return juce::String(jdrag_tostring(drag_));
}

// The drag goes before the object it was given as an item. Both pointers are cleared, so a second
// call does nothing.
void DataViewComponent::freedrag() {
    if (drag_) object_free(drag_);
    if (dragitem_) object_free(dragitem_);
    drag_ = nullptr;
    dragitem_ = nullptr;
}

// Asks the client for the hover text of a cell and passes it to the clue hook. One of headline and
// text is enough, so a hook must cope with the other being null. Neither string is freed here.
void DataViewComponent::sendclue(t_jdataview_section *section, int row, int columnId) {
    t_jcolumn *col = jdataview_getcolumnbyid(x_, columnId);
    t_rowid id = rowidof(section, row);
    if (!col || !id || !jdataview_clientmethod(x_, col->cellcluemsg)) return;
    char *headline = nullptr, *text = nullptr, lookup = 0, colour = 0;
    object_method(x_->client, col->cellcluemsg, col->name, id, &headline, &text, &lookup, &colour);
    if (headline || text) g_clue(headline, text, lookup != 0, colour != 0);
}

// Remembers the cell under the mouse so that cellMouseMove() can tell a move within it from a move
// to another one.
void DataViewComponent::cellMouseEnter(HierarchicalSection section, int row, int columnId,
                                       const juce::MouseEvent &) {
    hoversection_ = static_cast<t_jdataview_section *>(section);
    hoverrow_ = row;
    hovercolumn_ = columnId;
    sendclue(hoversection_, row, columnId);
}

// A move in a cell other than the remembered one counts as entering it. Moves inside the same cell
// send nothing, which keeps the client from being asked on every mouse event.
void DataViewComponent::cellMouseMove(HierarchicalSection section, int row, int columnId,
                                      const juce::MouseEvent &e) {
    if (section != hoversection_ || row != hoverrow_ || columnId != hovercolumn_)
        cellMouseEnter(section, row, columnId, e);
}

void DataViewComponent::cellMouseExit(HierarchicalSection, int, int, const juce::MouseEvent &) {
    g_clueclear();
    hoversection_ = nullptr;
    // Row -1 matches no real cell, so the next move over any cell, even the one just left, shows
    // its clue again.
    hoverrow_ = hovercolumn_ = -1;
}

// With a return key column set, only that column's cell is tried, and there is no fallback if it
// has no component. Otherwise the visible columns are tried in order until a cell's activate()
// returns true.
void DataViewComponent::returnKeyPressed(HierarchicalSection section, int row) {
    auto *s = static_cast<t_jdataview_section *>(section);
    if (x_->returnkeycolumn) {
        if (DataTableComponent *c = getCellComponent(s, row, whole(x_->returnkeycolumn->id)))
            c->activate();
        return;
    }
    juce::TableHeaderComponent &header = table_->getHeader();
    for (int i = 0; i < header.getNumColumns(true); ++i) {
        DataTableComponent *c = getCellComponent(s, row, header.getColumnIdOfIndex(i, true));
        if (c && c->activate()) return;
    }
}

void DataViewComponent::deleteKeyPressed(HierarchicalSection, int) {
    if (x_->deletekeydeletes) jdataview_deleteselectedrowsforview(pv_, x_);
}

// Typing selects the row whose type-select text starts most like the characters typed since
// the last pause.
bool DataViewComponent::keyPressed(const juce::KeyPress &key, HierarchicalSection section, int) {
    juce::uint32 now = g_clock();
    // A gap of exactly 1000 ms still continues the text, 1001 ms starts afresh. The empty string
    // tells the type-select that the old text is over. This comes before the key is looked at, so
    // any key after a pause resets it.
    if (now - lasttype_ > kTypeSelectPause) {
        typed_.clear();
        jdataview_typeselect(x_, "");
    }
    // Space on a row is reported as handled and does not become part of the typed text.
    if (section && key == juce::KeyPress::spaceKey) return true;
    juce::juce_wchar c = key.getTextCharacter();
    // Control characters, and keys without a character such as the arrows, are not typing. They
    // leave lasttype_ alone, so they do not prolong the time allowed between letters.
    if (c < ' ') return false;
    typed_ += juce::String::charToString(c).toStdString();
    lasttype_ = now;
    // The whole text so far is searched for, not the last character: typing "a" then "b" within
    // the pause searches for "a" and then "ab".
    jdataview_typeselect(x_, typed_.c_str());
    // Reported as unhandled even though it was used, so the key can still be handled elsewhere.
    return false;
}

bool DataViewComponent::keyPressedWithoutItem(const juce::KeyPress &key) {
    if (key == juce::KeyPress::returnKey) return keyPressed(key, nullptr, -1);
    return false;
}

// The shared check before a cell message is sent: the column has a name, the row has an id and the
// client has a method for s. Callers may use colname and id for the call only if this returns
// true.
bool DataViewComponent::cellmessage(t_symbol *s, t_jdataview_section *section, int row,
                                    int columnId, t_symbol **colname, t_rowid *id) const {
    *colname = columnname(columnId);
    *id = rowidof(section, row);
    return *colname && *id && jdataview_clientmethod(x_, s);
}

// Returns 0 when the client was asked and -1 when it was not, in which case text is left
// untouched. The buffer is made empty beforehand, in case the client writes nothing, and its last
// byte is forced to zero afterwards, so at most size - 1 bytes of text remain.
t_atom_long DataViewComponent::getCellText(t_jdataview_section *section, int row, int columnId,
                                           char *text, t_atom_long size) {
    t_symbol *colname = nullptr;
    t_rowid id = 0;
    if (!text || size <= 0 ||
        !cellmessage(gensym("getcelltext"), section, row, columnId, &colname, &id))
        return -1;
    text[0] = '\0';
    object_method(x_->client, gensym("getcelltext"), colname, id, text, size);
    text[size - 1] = '\0';
    return 0;
}

// The length stays -1 if the client has no such method or does not fill it in, which tells an
// unknown length from an empty text, 0.
t_atom_long DataViewComponent::getCellTextLength(t_jdataview_section *section, int row,
                                                 int columnId) {
    t_symbol *colname = nullptr;
    t_rowid id = 0;
    t_atom_long length = -1;
    if (cellmessage(gensym("getcelltextlength"), section, row, columnId, &colname, &id))
        object_method(x_->client, gensym("getcelltextlength"), colname, id, &length);
    return length;
}

// count goes in as the room in atoms and comes back as set by the client, so the caller must set
// it before the call. A result of 0 says that the client was asked, not that it gave a value; the
// callers below test count as well.
t_atom_long DataViewComponent::getCellValue(t_jdataview_section *section, int row, int columnId,
                                            t_atom_long *count, t_atom *atoms) {
    t_symbol *colname = nullptr;
    t_rowid id = 0;
    if (!count || !atoms ||
        !cellmessage(gensym("getcellvalue"), section, row, columnId, &colname, &id))
        return -1;
    object_method(x_->client, gensym("getcellvalue"), colname, id, count, atoms);
    return 0;
}

// Only the first atom counts, though there is room for 16. No answer and an empty answer both give
// 0, the same as a real value of zero.
t_atom_long DataViewComponent::getCellValueLong(t_jdataview_section *section, int row,
                                                int columnId) {
    t_atom atoms[kValueRoom];
    t_atom_long count = kValueRoom;
    if (getCellValue(section, row, columnId, &count, atoms) < 0 || count < 1) return 0;
    return atom_getlong(atoms);
}

double DataViewComponent::getCellValueFloat(t_jdataview_section *section, int row, int columnId) {
    t_atom atoms[kValueRoom];
    t_atom_long count = kValueRoom;
    if (getCellValue(section, row, columnId, &count, atoms) < 0 || count < 1) return 0;
    return atom_getfloat(atoms);
}

// Cells are editable unless the client says otherwise: without a "getcelleditable" method the
// answer is true, and with one a zero result makes the cell read-only.
bool DataViewComponent::isCellEditable(t_jdataview_section *section, int row, int columnId) {
    t_symbol *colname = nullptr;
    t_rowid id = 0;
    if (!cellmessage(gensym("getcelleditable"), section, row, columnId, &colname, &id)) return true;
    return object_method(x_->client, gensym("getcelleditable"), colname, id) != nullptr;
}

// The message is the column's own valuemsg rather than a fixed name, so the column must be found
// before cellmessage() can check the client for it. The long, float and text setters all end here.
void DataViewComponent::setCellValue(t_jdataview_section *section, int row, int columnId,
                                     t_atom_long count, const t_atom *atoms) {
    t_jcolumn *col = jdataview_getcolumnbyid(x_, columnId);
    t_symbol *colname = nullptr;
    t_rowid id = 0;
    if (!col || !cellmessage(col->valuemsg, section, row, columnId, &colname, &id)) return;
    object_method(x_->client, col->valuemsg, colname, id, count, atoms);
}

void DataViewComponent::setCellValueLong(t_jdataview_section *section, int row, int columnId,
                                         t_atom_long value) {
    t_atom a;
    atom_setlong(&a, value);
    setCellValue(section, row, columnId, 1, &a);
}

void DataViewComponent::setCellValueFloat(t_jdataview_section *section, int row, int columnId,
                                          double value) {
    t_atom a;
    atom_setfloat(&a, value);
    setCellValue(section, row, columnId, 1, &a);
}

// Sends edited text in the form the column wants: parsed into separate atoms, as a single symbol,
// or as a string object. Parsed, "1 2 3" arrives as three atoms; as a symbol it is one.
void DataViewComponent::setCellValueText(t_jdataview_section *section, int row, int columnId,
                                         const std::string &text, CellTextAs as) {
    if (as == CellTextAs::atoms) {
        t_atom_long count = 0;
        t_atom *atoms = nullptr;
        atom_setparse(&count, &atoms, text.c_str());
        setCellValue(section, row, columnId, count, atoms);
        // The array was allocated by atom_setparse() and belongs to this function; the client has
        // had its call by now.
        sysmem_freeptr(atoms);
        return;
    }
    t_atom a;
    if (as == CellTextAs::symbol) {
        atom_setsym(&a, gensym(text.c_str()));
        return setCellValue(section, row, columnId, 1, &a);
    }
    // The string exists just for this call: made here, passed inside an atom, and freed once
    // setCellValue() returns.
    t_string *string = string_new(text.c_str());
    atom_setobj(&a, string);
    setCellValue(section, row, columnId, 1, &a);
    object_free(string);
}

void DataViewComponent::beginValueChange(t_jdataview_section *section, int row, int columnId) {
    t_jcolumn *col = jdataview_getcolumnbyid(x_, columnId);
    t_symbol *colname = nullptr;
    t_rowid id = 0;
    // Set even if the client has no method for the column's begin message, so the flag does not
    // depend on the client. endValueChange() is its counterpart and clears it.
    x_->inchange = 1;
    if (col && cellmessage(col->beginchangemsg, section, row, columnId, &colname, &id))
        object_method(x_->client, col->beginchangemsg, colname, id);
}

void DataViewComponent::endValueChange(t_jdataview_section *section, int row, int columnId) {
    t_jcolumn *col = jdataview_getcolumnbyid(x_, columnId);
    t_symbol *colname = nullptr;
    t_rowid id = 0;
    // Once wantfree_ is set, neither the data view nor the client is touched any more. The test
    // therefore has to stand before inchange is cleared.
    if (wantfree_) return;
    x_->inchange = 0;
    if (col && cellmessage(col->endchangemsg, section, row, columnId, &colname, &id))
        object_method(x_->client, col->endchangemsg, colname, id);
}

// Unlike cellClicked(), selects the row whether or not multiple selection is on, and leaves the
// keyboard focus where it is.
void DataViewComponent::selectForClick(t_jdataview_section *section, int row, int columnId) {
    table_->selectItem(section, row);
    clientcell("selected", section, row, columnId);
}

void DataViewComponent::selectForPopup(t_jdataview_section *section, int row, int columnId) {
    table_->selectItem(section, row);
    clientcell("contextualclick", section, row, columnId);
}

// Null if the table does not show the row, if the row has no component on screen, or if the cell
// is only painted. Callers have to expect null even for a valid cell.
DataTableComponent *DataViewComponent::getCellComponent(t_jdataview_section *section, int row,
                                                        int columnId) {
    if (tablerow(section, row) < 0) return nullptr;
    return dynamic_cast<DataTableComponent *>(table_->getItemCellComponent(section, row, columnId));
}

void DataViewComponent::setCellEnabled(t_jdataview_section *section, int row, int columnId,
                                       bool enabled) {
    if (DataTableComponent *c = getCellComponent(section, row, columnId)) c->setEnabled(enabled);
}

// Records which cell is being edited as a position, not a pointer, because the table may replace
// the component meanwhile. A negative row means that no cell is being edited.
void DataViewComponent::setEditingCell(t_jdataview_section *section, int row, int columnId) {
    editsection_ = section;
    editrow_ = row;
    editcolumn_ = columnId;
}

// Looks the editor up afresh on each call, so it gives null once the cell has scrolled away or its
// editor has closed.
juce::TextEditor *DataViewComponent::getCellEditor() {
    if (editrow_ < 0) return nullptr;
    return find_editor(getCellComponent(editsection_, editrow_, editcolumn_));
}

bool DataViewComponent::hasEditorText() {
    juce::TextEditor *editor = getCellEditor();
    return editor && !editor->isEmpty();
}
