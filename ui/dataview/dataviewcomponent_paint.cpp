// DataViewComponent painting: row backgrounds in the data view's colours, cells as the client's
// texts, the grid, and stripes below the last row.
#include "ui/dataview/dataviewcomponent.h"

#include "runtime/host/nativecall.h"
#include "ui/dataview/jdataview_internal.h"
#include "vek_attr.h"
#include "vek_jgraphics.h"
#include "vek_object.h"
#include "vek_patcherview.h"
#include "vek_symbol.h"

namespace {

constexpr t_atom_long kCellTextSize = 2048;
// Space in pixels left of the text in a painted cell, to which paintCell() adds the indent.
constexpr int kTextInset = 4;
const juce::Colour kGrid = juce::Colours::black.withAlpha(0.2f);

juce::Colour colour_of(const t_jrgba &c) {
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

// Drops the fraction rather than rounding, so an indent of 22.5 becomes 22.
int whole(double value) {
    return static_cast<int>(value);
}

// A view counts as inactive only if it has an "active" attribute and that is 0; with no view, or
// no such attribute, it is taken as active.
bool inactive(t_object *pv) {
    return pv && object_attr_get(pv, gensym("active")) &&
           object_attr_getlong(pv, gensym("active")) == 0;
}

} // namespace

// Falls back to 1.0 without a view, without the attribute, or for a factor that is not positive,
// so callers can multiply by the result without checking it.
double DataViewComponent::zoom() const {
    if (!pv_ || !object_attr_get(pv_, gensym("zoomfactor"))) return 1.0;
    double zoom = object_attr_getfloat(pv_, gensym("zoomfactor"));
    return zoom > 0 ? zoom : 1.0;
}

// The selection is drawn at half its opacity while the patcher view is inactive.
juce::Colour DataViewComponent::selectcolour() const {
    juce::Colour colour = colour_of(x_->selectcolor);
    return inactive(pv_) ? colour.withMultipliedAlpha(0.5f) : colour;
}

// Even rows start from rowcolor1 and odd ones from rowcolor2: row 0 takes the first, row 1 the
// second. The client gets that colour to overwrite, so one that leaves it alone keeps the
// striping.
juce::Colour DataViewComponent::rowcolour(t_rowid id, int row) const {
    t_jrgba colour = row % 2 ? x_->rowcolor2 : x_->rowcolor1;
    if (id && jdataview_clientmethod(x_, gensym("getrowcolor")))
        object_method(x_->client, gensym("getrowcolor"), id, static_cast<t_atom_long>(row % 2),
                      &colour);
    return colour_of(colour);
}

// The gradient runs from the top edge of area to its bottom edge. Equal colours take the plain
// fill, which is how callers ask for a solid row.
void DataViewComponent::fillrow(juce::Graphics &g, juce::Rectangle<int> area, juce::Colour top,
                                juce::Colour bottom) {
    if (top == bottom) {
        g.setColour(top);
    } else {
        g.setGradientFill(juce::ColourGradient(top, 0, static_cast<float>(area.getY()), bottom, 0,
                                               static_cast<float>(area.getBottom()), false));
    }
    g.fillRect(area);
}

// The first case that applies wins: the selection colour, the client's colour for each cell, the
// gradient, and last the row colour. With customselectcolor set, a selected row is filled like any
// other, and showing the selection is left to the client.
void DataViewComponent::paintRowBackground(juce::Graphics &g, HierarchicalSection section, int row,
                                           int width, int height, bool selected) {
    auto topinset = whole(static_cast<double>(x_->rowfilltopinset));
    auto bottominset = whole(static_cast<double>(x_->rowfillbottominset));
    // The insets are cut off above and below the fill: a height of 20 with insets of 2 and 3
    // leaves 15 pixels starting at y = 2.
    juce::Rectangle<int> area(0, topinset, width, height - topinset - bottominset);
    t_rowid id = rowidof(section, row);
    if (selected && !x_->customselectcolor) {
        juce::Colour colour = selectcolour();
        fillrow(g, area, colour, x_->usegradient ? colour.brighter(0.5f) : colour);
    } else if (id && jdataview_clientmethod(x_, gensym("getcellcolor"))) {
        juce::TableHeaderComponent &header = table_->getHeader();
        int right = 0;
        for (int i = 0; i < header.getNumColumns(true); ++i) {
            int columnId = header.getColumnIdOfIndex(i, true);
            juce::Rectangle<int> column = header.getColumnPosition(i);
            // Set anew for every column, so a colour the client gave for one cell does not carry
            // over to the next when it leaves that one alone.
            t_jrgba colour = row % 2 ? x_->rowcolor2 : x_->rowcolor1;
            object_method(x_->client, gensym("getcellcolor"), columnname(columnId), id,
                          static_cast<t_atom_long>(row % 2), &colour);
            fillrow(g, area.withX(column.getX()).withWidth(column.getWidth()), colour_of(colour),
                    colour_of(colour));
            right = column.getRight();
        }
        // The part to the right of the last column belongs to no cell and gets the row colour.
        // With no visible columns right stays 0 and this fills the whole row.
        juce::Colour rest = rowcolour(id, row);
        fillrow(g, area.withLeft(right), rest, rest);
    } else if (x_->usegradient) {
        fillrow(g, area, colour_of(x_->rowcolor1), colour_of(x_->rowcolor2));
    } else {
        juce::Colour colour = rowcolour(id, row);
        fillrow(g, area, colour, colour);
    }
    // Drawn after the fill: a one-pixel white line on the row's outer edge, on each side that has
    // an inset.
    g.setColour(juce::Colours::white);
    if (topinset) g.fillRect(0, 0, width, 1);
    if (bottominset) g.fillRect(0, height - 1, width, 1);
}

// The client draws the cell through the patcher view's current drawing context.
void DataViewComponent::paintbyclient(juce::Graphics &g, t_jcolumn *col, t_rowid id, int width,
                                      int height, bool selected) {
    using t_custompaint =
        void (*)(t_object *, t_object *, t_symbol *, t_rowid, double, double, t_atom_long);
    // The zoom goes into the drawing context as a transform, so it applies to whatever the client
    // draws through it.
    auto scale = static_cast<float>(zoom());
    juce::AffineTransform zoomed = juce::AffineTransform::scale(scale);
    t_jgraphics *context = jgraphics_create_for_graphics(&g, &zoomed, width, height);
    if (!context) return;
    // Whatever the client's drawing does to the state of g is undone on return, before paintCell()
    // draws the grid.
    juce::Graphics::ScopedSaveState saved(g);
    patcherview_set_jgraphics(pv_, context);
    method_as<t_custompaint>(jdataview_clientmethod(x_, col->custompaint))(
        x_->client, pv_, col->name, id, static_cast<double>(width), static_cast<double>(height),
        selected ? 1 : 0);
    // The view must let go of the context before it is destroyed, or it would be left pointing at
    // a freed one.
    patcherview_set_jgraphics(pv_, nullptr);
    jgraphics_destroy(context);
}

// A client that has the column's custompaint method draws the cell itself; otherwise its text is
// drawn here. The grid comes last in both cases, on top of the content, and is drawn even if the
// column or row is unknown.
void DataViewComponent::paintCell(juce::Graphics &g, HierarchicalSection section, int row,
                                  int columnId, int width, int height, bool selected) {
    t_jcolumn *col = jdataview_getcolumnbyid(x_, columnId);
    t_rowid id = rowidof(section, row);
    if (col && id && jdataview_clientmethod(x_, col->custompaint)) {
        paintbyclient(g, col, id, width, height, selected);
    } else if (col && id && x_->client) {
        std::string text = jdataview_celltext(x_, col->name, id, kCellTextSize);
        // Opaque black and plain style are the defaults, kept if the client has no method for the
        // colour or style or leaves the values alone.
        t_jrgba colour = {0, 0, 0, 1};
        if (jdataview_clientmethod(x_, col->celltextcolormsg))
            object_method(x_->client, col->celltextcolormsg, col->name, id, &colour);
        t_atom_long style = 0, unused = 0;
        if (jdataview_clientmethod(x_, col->celltextstylemsg))
            object_method(x_->client, col->celltextstylemsg, col->name, id, &style, &unused);
        int indent = 0;
        if (col->indentspacing != 0 && jdataview_clientmethod(x_, gensym("getcellindentlevel")))
            indent = whole(col->indentspacing *
                           static_cast<double>(reinterpret_cast<t_ptr_int>(object_method(
                               x_->client, gensym("getcellindentlevel"), col->name, id))));
        g.setColour(colour_of(colour));
        g.setFont(font_.withStyle(static_cast<int>(style)));
        g.drawText(juce::String::fromUTF8(text.c_str()), kTextInset + indent, 0, width - kTextInset,
                   height, juce::Justification::centredLeft, true);
    }
    g.setColour(kGrid);
    if (x_->drawgrid) g.fillRect(width - 1, 0, 1, height);
    if (x_->horizontalgrid) g.fillRect(0, height - 1, width, 1);
}

void DataViewComponent::paintBelowRows(juce::Graphics &g, int, int, int width, int height) {
    // At least 1, because the loop below advances by this amount and would not end with a row
    // height of 0.
    int stripe = std::max(1, table_->getRowHeight());
    int rows = getNumRows();
    juce::Colour one = colour_of(x_->rowcolor1), two = colour_of(x_->rowcolor2);
    if (x_->usegradient)
        g.setGradientFill(
            juce::ColourGradient(one, 0, 0, two, 0, static_cast<float>(stripe), false));
    // Stripes are numbered on from the row count: with 5 rows the first one is number 5, which is
    // odd and takes rowcolor2. No row id exists here, so the client is not asked for colours.
    for (int y = 0, row = rows; y < height; y += stripe, ++row) {
        if (!x_->usegradient) g.setColour(row % 2 ? two : one);
        g.fillRect(0, y, width, stripe);
    }
    if (!x_->drawgrid) return;
    juce::TableHeaderComponent &header = table_->getHeader();
    // Column positions are relative to the header; this shifts them to the viewport. The line sits
    // on the last pixel of the column, as in paintCell(), so the two meet.
    int offset = header.getX() - table_->getViewport()->getX();
    g.setColour(kGrid);
    for (int i = 0; i < header.getNumColumns(true); ++i)
        g.fillRect(offset + header.getColumnPosition(i).getRight() - 1, 0, 1, height);
}
