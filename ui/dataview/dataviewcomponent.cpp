// DataViewComponent: the data view's notifications, its columns in the table header, fitting
// to the patcher and the selection the data view asks about.
#include "ui/dataview/dataviewcomponent.h"

#include <algorithm>

#include "ui/dataview/datatablecomponent.h"
#include "ui/dataview/dataviewfont.h"
#include "ui/dataview/jdataview_internal.h"
#include "ui/ui_init.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_preferences.h"
#include "vek_symbol.h"

namespace {

// gensym gives one symbol per distinct name, so comparing pointers is enough to compare names.
bool is(t_symbol *s, const char *name) {
    return s == gensym(name);
}

juce::Colour colour_of(const t_jrgba &c) {
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

// The cast drops the fraction toward zero, so a row height of 18.9 becomes 18.
int whole(double value) {
    return static_cast<int>(value);
}

} // namespace

// Only the three pointers are stored here. table_ stays null until buildtable(), which is why
// update(), resized(), detach() and handlenotification() test it first.
DataViewComponent::DataViewComponent(t_jdataview *x, t_object *pv, t_object *box)
    : x_(x), pv_(pv), box_(box) {}

DataViewComponent::~DataViewComponent() {
    // The order matters: detach() still needs the table's header to take the listener off, and the
    // table uses this component as its model and reads x_ through it, so the table goes before the
    // ghost that x_ may point to.
    freedrag();
    detach();
    table_.reset();
    if (ghost_) object_free(ghost_);
}

// The data view is being freed while this component stays with its patcher view: from now on the
// component shows an empty data view of its own, without a client, so that nothing reaches the
// freed one.
void DataViewComponent::forget() {
    // A second call finds ghost_ set and stops. If no ghost can be made, x_ is left as it was.
    // Otherwise x_ is switched before update(), so the table asks the ghost for its sections and
    // rows.
    wantfree_ = 1;
    if (ghost_ || !(ghost_ = jdataview_new())) return;
    x_ = ghost_;
    update();
    repaintall();
}

DataViewPeer *dataviewcomponent_make(t_jdataview *x, t_object *pv, t_object *box) {
    return new DataViewComponent(x, pv, box);
}

// Has to run before the selection and scroll methods, which use table_ without a test. The header
// listener added here is taken off again in detach().
void DataViewComponent::buildtable(t_object *pv) {
    pv_ = pv;
    fontname_ = preferences_getsym("system_fontname");
    buildfont();
    wrapSelection = 0;
    deselectAtEnd = 0;
    table_ = std::make_unique<HierarchicalTableListBox>(this);
    addAndMakeVisible(*table_);
    table_->setRowHeight(whole(x_->rowheight));
    table_->setHeaderHeight(whole(x_->columnheaderheight));
    table_->getHeader().addListener(this);
    // The arguments are vertical, then horizontal. When the right column is fitted to the free
    // width there is no horizontal bar.
    table_->getViewport()->setScrollBarsShown(true, !x_->autosizerightcolumn);
    table_->setOutlineThickness(whole(x_->borderthickness));
    // Any earlier resized() did nothing for want of a table, so the table gets its first bounds
    // here.
    resized();
}

// A data view in a box fills the patcher's visible area, the nearest viewport around it: the box
// component it sits in is wider than the box by its margins and would grow with each fit.
void DataViewComponent::attach() {
    // May be called again whenever the component is moved to another parent: an unchanged parent
    // returns early, and a new one takes over the listener, so at most one component is listened
    // to.
    juce::Component *parent = box_ ? findParentComponentOfClass<juce::Viewport>() : nullptr;
    if (!parent) parent = getParentComponent();
    if (parent == patchercomponent_) return;
    if (patchercomponent_) patchercomponent_->removeComponentListener(this);
    patchercomponent_ = parent;
    if (patchercomponent_) patchercomponent_->addComponentListener(this);
    fit();
}

// Clearing the pointer lets attach() register afresh later, even with the same parent, and stops
// fit() from measuring a component no longer watched.
void DataViewComponent::detach() {
    if (patchercomponent_) patchercomponent_->removeComponentListener(this);
    patchercomponent_ = nullptr;
    if (table_) table_->getHeader().removeListener(this);
}

void DataViewComponent::componentMovedOrResized(juce::Component &, bool, bool resized) {
    // A mere move leaves the container's size as it was, so there is nothing to fit.
    if (resized) fit();
}

void DataViewComponent::fit() {
    if (!patchercomponent_ || !box_ || !(x_->autosizeright || x_->autosizebottom)) return;
    // width and height go in as the present size and come back as the wanted one; a zero answer
    // leaves the component as it is.
    double width = getWidth(), height = getHeight();
    if (!jdataview_containersizechange(box_, patchercomponent_->getWidth(),
                                       patchercomponent_->getHeight(), &width, &height,
                                       x_->autosizeright, x_->autosizebottom))
        return;
    // setSize() calls resized() at once when the size differs, so the table already has its new
    // bounds when the right column is measured next.
    setSize(whole(width), whole(height));
    autosizerightcolumn();
}

void DataViewComponent::resized() {
    // The inset is taken off all four sides: with an inset of 2, a 200 by 100 component gives the
    // table 196 by 96 at (2, 2).
    if (table_) table_->setBounds(getLocalBounds().reduced(whole(static_cast<double>(x_->inset))));
}

void DataViewComponent::lookAndFeelChanged() {
    // Without usesystemfont a changed system font must not replace the name the data view set
    // through "fontnamechanged".
    if (!x_->usesystemfont) return;
    fontname_ = preferences_getsym("system_fontname");
    buildfont();
}

void DataViewComponent::focusGained(FocusChangeType) {
    // Keys are handled by the table, so focus is passed on to it unless the data view asks for it
    // to stay here.
    if (!x_->keepfocus && table_) table_->grabKeyboardFocus();
}

// Works from fontname_, fontsize_ and pointsizefont_ alone, so callers set those first. It does
// not repaint; looknotification() does that itself.
void DataViewComponent::buildfont() {
    juce::String name = fontname_ && *fontname_->s_name ? fontname_->s_name : "";
    if (!dataviewfont_installed(name)) name.clear(); // the default sans-serif draws its rows
    auto size = static_cast<float>(fontsize_);
    if (pointsizefont_) {
        font_ = name.isEmpty() ? juce::Font(size) : juce::Font(name, size, juce::Font::plain);
        return;
    }
    font_ = juce::Font();
    if (name.isNotEmpty()) font_.setTypefaceName(name);
    font_.setHeight(size);
}

void DataViewComponent::update() {
    if (!table_) return;
    // The column is fitted first so that the table refreshes its content with the final widths.
    autosizerightcolumn();
    table_->updateContent();
}

// Gives the rightmost visible column the width the others leave. With a row width of 400, an inset
// of 4 and other columns of 100 and 120, free is 400 - 1 - 4 - 220 = 175. Limits of 50 to 300 give
// a width of 175, a maximum of 150 gives 150, and a minimum of 200 leaves the width alone.
void DataViewComponent::autosizerightcolumn() {
    juce::TableHeaderComponent &header = table_->getHeader();
    int visible = header.getNumColumns(true);
    if (!x_->autosizerightcolumn || visible == 0) return;
    int free = table_->getVisibleRowWidth() - 1 - whole(static_cast<double>(x_->inset));
    for (int i = 0; i < visible - 1; ++i)
        free -= header.getColumnWidth(header.getColumnIdOfIndex(i, true));
    // Taken by place among the visible columns, so after the user drags columns about, a different
    // one may be the one that stretches.
    int lastid = header.getColumnIdOfIndex(visible - 1, true);
    t_jcolumn *last = jdataview_getcolumnbyid(x_, lastid);
    if (free <= 0 || !last) return;
    int width = header.getColumnWidth(lastid);
    if (free >= last->maxwidth) {
        if (width < last->maxwidth) header.setColumnWidth(lastid, whole(last->maxwidth));
    } else if (free >= last->minwidth) {
        // Changing a width brings the header's callbacks back into this method; they settle
        // because setting a width the column already has does nothing.
        header.setColumnWidth(lastid, free);
    }
}

void DataViewComponent::addcolumn(t_jcolumn *col) {
    juce::TableHeaderComponent &header = table_->getHeader();
    // A column the header already has is skipped, which lets "update" run through all columns and
    // add just the missing ones.
    if (header.getIndexOfColumnId(whole(col->id), false) >= 0) return;
    int columnflags = col->draggable ? juce::TableHeaderComponent::draggable : 0;
    if (!col->hidden) columnflags |= juce::TableHeaderComponent::visible;
    // Equal limits, such as 80 and 80, leave no room to drag, so the column is not resizable.
    if (col->minwidth < col->maxwidth) columnflags |= juce::TableHeaderComponent::resizable;
    if (col->hideable) columnflags |= juce::TableHeaderComponent::appearsOnColumnMenu;
    if (col->sortable) columnflags |= juce::TableHeaderComponent::sortable;
    bool sorted = col->sortable && col->initiallysorted;
    if (sorted) columnflags |= juce::TableHeaderComponent::sortedForwards;
    // -1 appends the column at the end; it stays so when insertbefore is unset or names no column.
    int before = -1;
    if (t_jcolumn *next =
            col->insertbefore ? jdataview_getnamedcolumn(x_, col->insertbefore) : nullptr)
        before = header.getIndexOfColumnId(whole(next->id), true);
    header.addColumn(col->label ? col->label->s_name : "", whole(col->id), whole(col->width),
                     whole(col->minwidth), whole(col->maxwidth), columnflags, before);
}

// The header keeps a column's limits and properties from when it was added: the column is added
// again in its place, with its width, visibility and sorting.
void DataViewComponent::rebuildcolumn(t_jcolumn *col) {
    juce::TableHeaderComponent &header = table_->getHeader();
    auto id = whole(col->id);
    int index = header.getIndexOfColumnId(id, false);
    if (index < 0) return;
    // Sorting, visibility and width are read before removeColumn(), since the header forgets them
    // with the column.
    bool sorted = header.getSortColumnId() == id, forwards = header.isSortedForwards();
    bool visible = header.isColumnVisible(id);
    int width = header.getColumnWidth(id);
    header.removeColumn(id);
    // addcolumn() reads these fields, so they are swapped for the header's present state while it
    // runs: the current visibility, no initial sorting, and no neighbour to insert before. The
    // data view's own values are put back right after.
    char hidden = std::exchange(col->hidden, static_cast<char>(!visible));
    t_atom_long initiallysorted = std::exchange(col->initiallysorted, 0);
    t_symbol *before = std::exchange(col->insertbefore, nullptr);
    addcolumn(col);
    col->hidden = hidden;
    col->initiallysorted = initiallysorted;
    col->insertbefore = before;
    header.moveColumn(id, index);
    header.setColumnWidth(id, width);
    // Comes last because addcolumn() was kept from marking the column as sorted; the former
    // direction is set here instead.
    if (sorted) header.setSortColumnId(id, forwards);
}

void DataViewComponent::handlenotification(t_jdataview *, t_symbol *s, void *arg) {
    if (!table_) return;
    // arg means something different for each selector. The cast itself is harmless for other kinds
    // because columnnotification() checks the selector before it looks at col.
    if (columnnotification(s, static_cast<t_jcolumn *>(arg))) return;
    if (cellnotification(s, static_cast<const t_jdataview_cellref *>(arg))) return;
    if (looknotification(s)) return;
    if (is(s, "update")) {
        for (t_jcolumn *col : *x_->columns)
            addcolumn(col);
        update();
    } else if (is(s, "numrowschanged") || is(s, "cellschanged") || is(s, "rowcolorchanged")) {
        update();
        repaintall();
    } else if (is(s, "showrow")) {
        t_jdataview_section *section = nullptr;
        // Here arg is the row id itself, not a pointer to one. A row in a closed section has no
        // table row, and nothing scrolls.
        t_atom_long index = jdataview_row2id(x_, reinterpret_cast<t_rowid>(arg), &section);
        if (int row = tablerow(section, index); row >= 0) table_->scrollToEnsureRowIsOnscreen(row);
    } else if (is(s, "resort")) {
        // Sorts again by the header's current column and direction; when that column is not found,
        // nothing happens.
        juce::TableHeaderComponent &header = table_->getHeader();
        if (t_jcolumn *col = jdataview_getcolumnbyid(x_, header.getSortColumnId()))
            sortby(col, header.isSortedForwards());
    } else if (is(s, "wantfree")) {
        forget();
    } else if (is(s, "showallcolumns")) {
        for (t_jcolumn *col : *x_->columns)
            if (col->hidden) jcolumn_setvisible(col, 1);
    } else if (is(s, "usecharheight")) {
        pointsizefont_ = 0;
    } else {
        error("DataViewComponent::handleNotification: unknown notification [%s]", s->s_name);
    }
}

// Returns whether the selector was handled. Branches that fall out of the chain change sizes or
// text and end in update(); those that return early need no new column fit.
bool DataViewComponent::looknotification(t_symbol *s) {
    if (is(s, "insetchanged")) {
        resized();
    } else if (is(s, "rowheightchanged")) {
        rowheight_ = whole(x_->rowheight);
        table_->setRowHeight(whole(rowheight_));
        table_->repaint();
    } else if (is(s, "fontnamechanged") || is(s, "fontsizechanged")) {
        fontname_ = x_->fontname;
        fontsize_ = x_->fontsize;
        buildfont();
        // The rows on the screen keep the old font until painted again: the table repaints
        // only rows whose place or selection changed.
        if (table_) table_->repaint();
    } else if (is(s, "canselectchanged")) {
        table_->setMultipleSelectionEnabled(x_->canselectmultiple != 0);
        return true;
    } else if (is(s, "keyfocuschanged")) {
        table_->setWantsKeyboardFocus(x_->keyfocusable != 0);
        // The table learns of this through refusesKeyPresses(), in addition to its own focus
        // setting.
        refusekeys_ = static_cast<char>(!x_->keyfocusable);
        return true;
    } else if (is(s, "borderchanged")) {
        table_->setOutlineThickness(whole(static_cast<double>(x_->borderthickness)));
        if (x_->hasbordercolor)
            table_->setColour(juce::ListBox::outlineColourId, colour_of(x_->bordercolor));
        return true;
    } else {
        return false;
    }
    update();
    return true;
}

bool DataViewComponent::columnnotification(t_symbol *s, t_jcolumn *col) {
    // The chain below must cover this list: its last branch takes whatever is left, so a selector
    // added here without a branch of its own would sort the column.
    static const std::initializer_list<const char *> selectors = {
        "columnadded",        "columnadded_hidden", "columndeleted",       "columnnamechanged",
        "columnwidthchanged", "visibilitychanged",  "columnminmaxchanged", "hideablechanged",
        "sortablechanged",    "draggablechanged",   "sortcolumn"};
    if (std::none_of(selectors.begin(), selectors.end(), [s](const char *n) { return is(s, n); }))
        return false;
    // Without a column there is nothing to do, but the notification still counts as handled, so it
    // is not reported as unknown.
    if (!col) return true;
    juce::TableHeaderComponent &header = table_->getHeader();
    auto id = whole(col->id);
    if (is(s, "columnadded") || is(s, "columnadded_hidden")) {
        addcolumn(col);
        if (is(s, "columnadded_hidden")) return header.setColumnVisible(id, false), true;
    } else if (is(s, "columndeleted")) {
        header.removeColumn(id);
    } else if (is(s, "columnnamechanged")) {
        header.setColumnName(id, col->label ? col->label->s_name : "");
    } else if (is(s, "columnwidthchanged")) {
        header.setColumnWidth(id, whole(col->width));
        table_->resized();
    } else if (is(s, "visibilitychanged")) {
        header.setColumnVisible(id, !col->hidden);
    } else if (is(s, "columnminmaxchanged") || is(s, "hideablechanged") ||
               is(s, "sortablechanged") || is(s, "draggablechanged")) {
        return rebuildcolumn(col), true;
    } else {
        return sortby(col, col->sortdirection == 1), true;
    }
    update();
    return true;
}

void DataViewComponent::sortby(t_jcolumn *col, bool forwards) {
    juce::TableHeaderComponent &header = table_->getHeader();
    auto id = whole(col->id);
    // setSortColumnId() ignores a column and direction already in force, so a repeated sort,
    // needed after values change, has to be forced with reSortTable().
    if (header.getSortColumnId() == id && header.isSortedForwards() == forwards)
        header.reSortTable();
    else
        header.setSortColumnId(id, forwards);
}

void DataViewComponent::sortOrderChanged(int columnId, bool forwards) {
    // The data view reorders its rows first; the repaint is then needed because rows keep their
    // places on screen while their contents change.
    jdataview_sort(x_, columnname(columnId), forwards ? 1 : 0);
    update();
    repaintall();
}

// Carries visibility from the header back to the data view's columns, for instance after the user
// hides one from the header's menu. Hidden columns are counted too, or their state would be
// missed.
void DataViewComponent::tableColumnsChanged(juce::TableHeaderComponent *header) {
    autosizerightcolumn();
    for (int i = 0; i < header->getNumColumns(false); ++i) {
        int id = header->getColumnIdOfIndex(i, false);
        if (t_jcolumn *col = jdataview_getcolumnbyid(x_, id))
            jcolumn_setvisible(col, header->isColumnVisible(id) ? 1 : 0);
    }
}

void DataViewComponent::tableColumnsResized(juce::TableHeaderComponent *) {
    autosizerightcolumn();
}

void DataViewComponent::tableSortOrderChanged(juce::TableHeaderComponent *) {
    autosizerightcolumn();
}

t_symbol *DataViewComponent::columnname(int columnId) const {
    t_jcolumn *col = jdataview_getcolumnbyid(x_, columnId);
    return col ? col->name : nullptr;
}

int DataViewComponent::getNumSections() {
    return static_cast<int>(x_->sections->size());
}

HierarchicalSection DataViewComponent::getSection(int index) {
    // The table handles sections as opaque pointers; the casts back to t_jdataview_section in the
    // methods below rely on this being where they come from.
    return jdataview_getsection(x_, index);
}

bool DataViewComponent::isSectionOpen(HierarchicalSection section) {
    return static_cast<t_jdataview_section *>(section)->open != 0;
}

void DataViewComponent::setSectionOpen(HierarchicalSection section, bool open) {
    jdataview_setsectionopen(open ? 1 : 0, static_cast<t_jdataview_section *>(section), x_);
}

bool DataViewComponent::sectionHasHeader(HierarchicalSection section) {
    return static_cast<t_jdataview_section *>(section)->hasheader != 0;
}

int DataViewComponent::getNumItemsInSection(HierarchicalSection section) {
    // Counts the rows whether the section is open or closed.
    return static_cast<int>(indexmap_getcount(static_cast<t_jdataview_section *>(section)->rows));
}

juce::String DataViewComponent::getSectionName(HierarchicalSection section) {
    t_symbol *name = static_cast<t_jdataview_section *>(section)->name;
    return juce::String::fromUTF8(name ? name->s_name : "");
}

juce::Image DataViewComponent::getSectionIcon(HierarchicalSection section) {
    // assoc is taken to point to a juce::Image; without one, an empty image is returned.
    auto *icon = static_cast<juce::Image *>(static_cast<t_jdataview_section *>(section)->assoc);
    return icon ? *icon : juce::Image();
}

void DataViewComponent::getSectionHeaderLines(char &top, char &bottom) {
    top = 0;
    bottom = 1;
}

int DataViewComponent::tablerow(const t_jdataview_section *section, t_atom_long index) const {
    // The row helpers take a model that is not const, hence the cast.
    auto &self = const_cast<DataViewComponent &>(*this);
    if (!section || index < 0 || index >= indexmap_getcount(section->rows)) return -1;
    if (!section->open) return -1;
    auto *s = const_cast<t_jdataview_section *>(section);
    // A section that is not among those of the current x_, such as one of another data view, has
    // no row here.
    for (t_jdataview_section *known : *x_->sections)
        if (known == s) return hierarchical_sectionitemtorow(self, s, static_cast<int>(index));
    return -1;
}

// 0 stands for no row, so callers can test the id alone.
t_rowid DataViewComponent::rowidof(HierarchicalSection section, int row) const {
    auto *s = static_cast<t_jdataview_section *>(section);
    if (!s || row < 0 || row >= indexmap_getcount(s->rows)) return 0;
    return indexmap_getid(s->rows, row);
}

t_rowid DataViewComponent::rowid(int row) const {
    SectionItem at = hierarchical_rowtosectionitem(const_cast<DataViewComponent &>(*this), row);
    return at.isItem() ? rowidof(at.section, at.item) : 0;
}

void DataViewComponent::selectrow(t_jdataview_section *section, t_atom_long row) {
    // A row in a closed section or out of range leaves the selection unchanged.
    if (int r = tablerow(section, row); r >= 0) table_->selectRow(r);
}

void DataViewComponent::selectall() {
    // Header rows lie within this range as well; selectedrows() leaves them out because their row
    // id is 0.
    table_->selectRangeOfRows(0, getNumRows() - 1);
}

std::vector<t_rowid> DataViewComponent::selectedrows() {
    std::vector<t_rowid> ids;
    // The set is kept in ascending order, so the ids come out from top to bottom of the table.
    juce::SparseSet<int> rows = table_->getSelectedRows();
    for (int i = 0; i < rows.size(); ++i)
        if (t_rowid id = rowid(rows[i])) ids.push_back(id);
    return ids;
}

// Columns come in the header's present order, which follows the user's dragging, with hidden ones
// included.
std::vector<t_jcolumn *> DataViewComponent::headercolumns() {
    std::vector<t_jcolumn *> columns;
    juce::TableHeaderComponent &header = table_->getHeader();
    for (int i = 0; i < header.getNumColumns(false); ++i)
        if (t_jcolumn *col = jdataview_getcolumnbyid(x_, header.getColumnIdOfIndex(i, false)))
            columns.push_back(col);
    return columns;
}

// Fills four values: start and end of the whole range, then start and length of the shown part. A
// range of 0 to 1000 showing 200 from 300 gives 0, 1000, 300, 200.
bool DataViewComponent::scrollvalues(bool vertical, double *values) {
    juce::ScrollBar &bar =
        vertical ? table_->getVerticalScrollBar() : table_->getHorizontalScrollBar();
    juce::Range<double> total = bar.getRangeLimit(), shown = bar.getCurrentRange();
    values[0] = total.getStart();
    values[1] = total.getEnd();
    values[2] = shown.getStart();
    values[3] = shown.getLength();
    return true;
}

void DataViewComponent::setscrollvalues(bool vertical, double start, double size) {
    juce::ScrollBar &bar =
        vertical ? table_->getVerticalScrollBar() : table_->getHorizontalScrollBar();
    // The bar keeps the range within its limits, so a start beyond the end is pulled back.
    bar.setCurrentRange(start, size);
}

void DataViewComponent::setscrollvisible(bool vertical, bool horizontal) {
    table_->getViewport()->setScrollBarsShown(vertical, horizontal);
}

void DataViewComponent::scrolltotop() {
    table_->scrollToEnsureRowIsOnscreen(0);
}

void DataViewComponent::forcecellvisible(const t_jdataview_cellref &ref) {
    // Scrolls to the row only; the cell's column plays no part.
    if (int row = tablerow(ref.section, ref.row); row >= 0)
        table_->scrollToEnsureRowIsOnscreen(row);
}

void jdataview_usecomponents() {
    // From this call on, the data view code has dataviewcomponent_make() for building its views.
    jdataview_setviewmaker(dataviewcomponent_make);
}
