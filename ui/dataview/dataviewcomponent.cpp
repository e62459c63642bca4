// DataViewComponent: a data view shown as a toolkit table; cells are asked of the data view's
// client, and what the user does goes back to it.
#include "ui/dataview/dataviewcomponent.h"

#include <string>

#include "ui/dataview/jdataview_internal.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

constexpr t_atom_long kCellTextSize = 2048;
constexpr int kTextInset = 4;

juce::Colour colour_of(const t_jrgba &c) {
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

bool is(t_symbol *s, const char *name) {
    return s == gensym(name);
}

bool one_of(t_symbol *s, std::initializer_list<const char *> names) {
    for (const char *name : names)
        if (is(s, name)) return true;
    return false;
}

} // namespace

DataViewComponent::DataViewComponent(t_jdataview *x, t_object *pv) : x_(x), pv_(pv) {}

DataViewComponent::~DataViewComponent() {
    table_.getHeader().removeListener(this);
}

DataViewPeer *dataviewcomponent_make(t_jdataview *x, t_object *pv, t_object *) {
    return new DataViewComponent(x, pv);
}

void DataViewComponent::buildtable(t_object *pv) {
    pv_ = pv;
    table_.setModel(this);
    addAndMakeVisible(table_);
    table_.setRowHeight(static_cast<int>(x_->rowheight));
    table_.getHeader().setSize(0, static_cast<int>(x_->columnheaderheight));
    table_.getHeader().addListener(this);
    table_.setOutlineThickness(static_cast<int>(x_->borderthickness));
}

void DataViewComponent::resized() {
    table_.setBounds(getLocalBounds().reduced(static_cast<int>(x_->inset)));
}

void DataViewComponent::update() {
    table_.updateContent();
    table_.repaint();
}

void DataViewComponent::addcolumn(t_jcolumn *col) {
    juce::TableHeaderComponent &header = table_.getHeader();
    if (header.getIndexOfColumnId(col->id, false) >= 0) return;
    int columnflags = col->draggable ? juce::TableHeaderComponent::draggable : 0;
    if (!col->hidden) columnflags |= juce::TableHeaderComponent::visible;
    if (col->minwidth < col->maxwidth) columnflags |= juce::TableHeaderComponent::resizable;
    if (col->hideable) columnflags |= juce::TableHeaderComponent::appearsOnColumnMenu;
    if (col->sortable) columnflags |= juce::TableHeaderComponent::sortable;
    int before = -1;
    if (t_jcolumn *next =
            col->insertbefore ? jdataview_getnamedcolumn(x_, col->insertbefore) : nullptr)
        before = header.getIndexOfColumnId(next->id, false);
    header.addColumn(col->label->s_name, col->id, col->width, col->minwidth, col->maxwidth,
                     columnflags, before);
    if (col->sortable && col->initiallysorted) header.setSortColumnId(col->id, true);
}

void DataViewComponent::handlenotification(t_jdataview *, t_symbol *s, void *arg) {
    if (is(s, "update")) {
        for (t_jcolumn *col : *x_->columns)
            addcolumn(col);
        update();
    } else if (one_of(s, {"numrowschanged", "cellschanged", "rowcolorchanged", "rowchanged",
                          "1cellchanged", "insetchanged", "fontnamechanged", "fontsizechanged"})) {
        if (is(s, "insetchanged")) resized();
        update();
    } else if (one_of(s, {"columnadded", "columnadded_hidden", "columndeleted", "columnnamechanged",
                          "columnwidthchanged", "columnminmaxchanged", "visibilitychanged",
                          "sortcolumn"})) {
        columnnotification(s, static_cast<t_jcolumn *>(arg));
    } else if (is(s, "rowheightchanged")) {
        table_.setRowHeight(static_cast<int>(x_->rowheight));
    } else if (is(s, "canselectchanged")) {
        table_.setMultipleSelectionEnabled(x_->canselectmultiple != 0);
    } else if (is(s, "showrow")) {
        t_jdataview_section *section = nullptr;
        t_atom_long index = jdataview_row2id(x_, reinterpret_cast<t_rowid>(arg), &section);
        if (int row = tablerow(section, index); row >= 0) table_.scrollToEnsureRowIsOnscreen(row);
    } else if (is(s, "selectcell")) {
        auto *ref = static_cast<t_jdataview_cellref *>(arg);
        selectrow(ref->section, ref->row);
    } else if (is(s, "keyfocuschanged")) {
        table_.setWantsKeyboardFocus(x_->keyfocusable != 0);
    } else if (is(s, "borderchanged")) {
        table_.setOutlineThickness(static_cast<int>(x_->borderthickness));
        if (x_->hasbordercolor)
            table_.setColour(juce::ListBox::outlineColourId, colour_of(x_->bordercolor));
    } else if (is(s, "showallcolumns")) {
        for (t_jcolumn *col : *x_->columns)
            jcolumn_setvisible(col, 1);
    } else if (!one_of(s, {"draggablechanged", "sortablechanged", "hideablechanged", "resort",
                           "rowenabled", "cellenabled", "editcell", "wantfree", "usecharheight"})) {
        error("DataViewComponent::handleNotification: unknown notification [%s]", s->s_name);
    }
}

void DataViewComponent::columnnotification(t_symbol *s, t_jcolumn *col) {
    juce::TableHeaderComponent &header = table_.getHeader();
    if (is(s, "columnadded") || is(s, "columnadded_hidden")) {
        addcolumn(col);
    } else if (is(s, "columndeleted")) {
        header.removeColumn(col->id);
    } else if (is(s, "columnnamechanged")) {
        header.setColumnName(col->id, col->label->s_name);
    } else if (is(s, "columnwidthchanged")) {
        header.setColumnWidth(col->id, static_cast<int>(col->width));
    } else if (is(s, "visibilitychanged")) {
        header.setColumnVisible(col->id, !col->hidden);
    } else if (is(s, "sortcolumn")) {
        header.setSortColumnId(col->id, col->sortdirection == 1);
    }
    update();
}

int DataViewComponent::getNumRows() {
    int rows = 0;
    for (t_jdataview_section *section : *x_->sections)
        if (section->open) rows += static_cast<int>(indexmap_getcount(section->rows));
    return rows;
}

int DataViewComponent::tablerow(const t_jdataview_section *section, t_atom_long index) const {
    int first = 0;
    for (t_jdataview_section *s : *x_->sections) {
        if (!s->open) continue;
        if (s == section)
            return index >= 0 && index < indexmap_getcount(s->rows)
                       ? first + static_cast<int>(index)
                       : -1;
        first += static_cast<int>(indexmap_getcount(s->rows));
    }
    return -1;
}

t_rowid DataViewComponent::rowid(int row) const {
    for (t_jdataview_section *section : *x_->sections) {
        if (!section->open) continue;
        auto count = static_cast<int>(indexmap_getcount(section->rows));
        if (row < count) return indexmap_getid(section->rows, row);
        row -= count;
    }
    return 0;
}

void DataViewComponent::selectrow(t_jdataview_section *section, t_atom_long row) {
    if (int r = tablerow(section, row); r >= 0) table_.selectRow(r);
}

std::vector<t_rowid> DataViewComponent::selectedrows() {
    std::vector<t_rowid> ids;
    for (int i = 0; i < getNumRows(); ++i)
        if (table_.isRowSelected(i)) ids.push_back(rowid(i));
    return ids;
}

std::vector<t_jcolumn *> DataViewComponent::headercolumns() {
    std::vector<t_jcolumn *> columns;
    juce::TableHeaderComponent &header = table_.getHeader();
    for (int i = 0; i < header.getNumColumns(false); ++i)
        if (t_jcolumn *col = jdataview_getcolumnbyid(x_, header.getColumnIdOfIndex(i, false)))
            columns.push_back(col);
    return columns;
}

t_symbol *DataViewComponent::columnname(int columnId) const {
    t_jcolumn *col = jdataview_getcolumnbyid(x_, columnId);
    return col ? col->name : nullptr;
}

void DataViewComponent::paintRowBackground(juce::Graphics &g, int row, int, int, bool selected) {
    if (selected && !x_->customselectcolor) return g.fillAll(colour_of(x_->selectcolor));
    g.fillAll(colour_of(row % 2 ? x_->rowcolor2 : x_->rowcolor1));
}

void DataViewComponent::paintCell(juce::Graphics &g, int row, int columnId, int width, int height,
                                  bool) {
    std::string text = jdataview_celltext(x_, columnname(columnId), rowid(row), kCellTextSize);
    g.setColour(juce::Colours::black);
    g.setFont(static_cast<float>(x_->fontsize));
    g.drawText(text, kTextInset, 0, width - kTextInset, height, juce::Justification::centredLeft,
               true);
    if (!x_->drawgrid) return;
    g.setColour(juce::Colours::black.withAlpha(0.2f));
    g.fillRect(width - 1, 0, 1, height);
}

void DataViewComponent::sortOrderChanged(int columnId, bool forwards) {
    jdataview_sort(x_, columnname(columnId), forwards ? 1 : 0);
    update();
}

void DataViewComponent::clientcell(const char *s, int row, int columnId) {
    jdataview_clientcell(x_, gensym(s), columnname(columnId), rowid(row));
}

void DataViewComponent::cellClicked(int row, int columnId, const juce::MouseEvent &) {
    clientcell("selected", row, columnId);
}

void DataViewComponent::cellDoubleClicked(int row, int columnId, const juce::MouseEvent &) {
    clientcell("doubleclick", row, columnId);
}

void DataViewComponent::selectedRowsChanged(int lastRowSelected) {
    t_rowid id = lastRowSelected >= 0 ? rowid(lastRowSelected) : 0;
    if (id && jdataview_clientmethod(x_, gensym("selectedrow")))
        object_method(x_->client, gensym("selectedrow"), id);
}

void DataViewComponent::tableColumnsChanged(juce::TableHeaderComponent *header) {
    for (t_jcolumn *col : *x_->columns)
        if (header->getIndexOfColumnId(col->id, false) >= 0)
            jcolumn_setvisible(col, header->isColumnVisible(col->id) ? 1 : 0);
}
