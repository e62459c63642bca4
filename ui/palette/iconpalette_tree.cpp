// icon palette tree: the component a view shows for an "iconpalette" box, a category header item
// per section, and under each the grid item that lays out, paints and hit-tests its icons.
#include <algorithm>
#include <cmath>
#include <map>

#include "graphics/drawable_file.h"
#include "graphics/lookandfeel.h"
#include "ui/palette/iconpalette.h"
#include "ui/palette/iconpalette_internal.h"
#include "vek_attr.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_symbol.h"

namespace {

// Draws an icon palette as a tree: a hidden root, one header per category, and under each header a
// single grid item that paints all of that section's icons itself. Painting, height and hit
// testing take their geometry from iconpalette_grid, which gives columns and rows, and
// iconpalette_cell, which places picture and caption within a cell. Clicks and arrow keys end in
// selecticon, which clears the other grids, marks the icon and writes its action to the box's
// "selectedname". Grid items hold raw pointers into the box's sections, so the tree must be
// cleared or rebuilt when those are freed.
constexpr int kHeaderHeight = 22;
// Added once below the last row, so a grid without icons is still 8 high.
constexpr int kGridMargin = 8;
const juce::Colour kGridBackground = lookandfeel_grey(232);
const juce::Colour kCaption = lookandfeel_grey(60);
const juce::Colour kSelectedCaption(169, 236, 0);
const juce::Colour kHighlightTop(179, 189, 220);
const juce::Colour kHighlightBottom(70, 70, 88);

// Which categories were open, kept for the run; separate from the obc's.
PaletteOpenStates g_openstates;

// The pictures found so far, by name, kept for the run.
std::map<t_symbol *, std::unique_ptr<juce::Drawable>> g_pictures;

juce::Font caption_font(float height) {
    return juce::Font("Arial", height, juce::Font::bold);
}

} // namespace

// The table keeps ownership, so callers must not delete the result. Symbols are unique per name,
// which is why the pointer alone can serve as the key.
juce::Drawable *iconpalette_picture(t_symbol *name) {
    auto found = g_pictures.find(name);
    if (found != g_pictures.end()) return found->second.get();
    char file[MAX_PATH_CHARS], full[MAX_PATH_CHARS];
    // The name is copied, and cut if too long, because the search works on this buffer and
    // path_topathname reads it afterwards.
    std::snprintf(file, sizeof file, "%s", name->s_name);
    t_pathid path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(file, &path, &type, nullptr, 0) != 0 ||
        path_topathname(path, file, full) != 0)
        return nullptr; // looked for again next time
    std::unique_ptr<juce::Drawable> drawable = drawable_fromsvgfile(full);
    if (!drawable) return nullptr;
    return (g_pictures[name] = std::move(drawable)).get();
}

void iconpalette_forgetopenstates() {
    g_openstates.clear();
}

// Fits as many whole cells as the width allows, at least one, and rounds the rows up. Width 330
// with cells 80 by 70 and 9 icons gives 4 columns, (9 + 3) / 4 = 3 rows and a height of 3 * 70 + 8
// = 218; the 10 left over at the right stay blank.
IconGrid iconpalette_grid(int width, int x, int y, int icons) {
    int columns = std::max(1, x > 0 ? width / x : 1);
    int rows = (icons + columns - 1) / columns;
    return {columns, rows, rows * y + kGridMargin};
}

// Both rectangles are relative to the cell's own top left. With the default layout a 100 by 100
// cell has a picture of side 61 at (19.5, 11), and a caption 23.5 high that starts at 11 + 61 + 4
// = 76.
IconCell iconpalette_cell(int x, int y, const juce::String &caption, bool selected) {
    const IconLayout &f = iconpalette_layout();
    float w = static_cast<float>(x);
    float h = static_cast<float>(f.caption * y), s = static_cast<float>(f.icon * x);
    float top = static_cast<float>(f.top * y), gap = static_cast<float>(f.gap * y);
    juce::Rectangle<float> icon(w / 2 - s / 2, top, s, s);
    float t = caption_font(h).getStringWidthFloat(caption);
    // An unselected caption stays within 95% of the cell, while a selected one keeps its full text
    // width and may reach over the neighbouring cells.
    if (!selected) t = std::min(t, 0.95f * w);
    return {icon, {w / 2 - t / 2, top + s + gap, t, h}};
}

// IconContainerItem.

IconContainerItem::IconContainerItem(IconPaletteComponent *owner, t_symbol *name)
    : owner_(owner), name_(name) {}

juce::String IconContainerItem::getUniqueName() const {
    return juce::String::fromUTF8(name_->s_name);
}

// Opening or closing a category changes what iconcount returns, so the box's clients are told.
// After forgetbox there is no box to speak for.
void IconContainerItem::itemOpennessChanged(bool) {
    if (t_iconpalette *box = owner_->box())
        object_notify(&box->b.b_ob, gensym("countchanged"), nullptr);
}

void IconContainerItem::paintItem(juce::Graphics &g, int width, int height) {
    lookandfeel_drawlistrow(g, width, height, isSelected(), getUniqueName(), false, isOpen(), {},
                            true, juce::Font("Arial", 13.0f, juce::Font::bold));
}

void IconContainerItem::paintOpenCloseButton(juce::Graphics &g, const juce::Rectangle<float> &area,
                                             juce::Colour, bool) {
    juce::Path triangle;
    // The inset is 30% of the width on every side: an area 20 wide loses 6 at each edge and leaves
    // a triangle 8 wide. It points down when open and right when closed.
    juce::Rectangle<float> r = area.reduced(area.getWidth() * 0.3f);
    if (isOpen())
        triangle.addTriangle(r.getTopLeft(), r.getTopRight(), {r.getCentreX(), r.getBottom()});
    else
        triangle.addTriangle(r.getTopLeft(), r.getBottomLeft(), {r.getRight(), r.getCentreY()});
    g.setColour(isSelected() ? juce::Colours::white : kCaption);
    g.fillPath(triangle);
}

void IconContainerItem::itemSelectionChanged(bool nowSelected) {
    // A null grid clears the icon selection in every section but leaves "selectedname" as it was.
    if (nowSelected) owner_->selecticon(nullptr, -1);
}

int IconContainerItem::getItemHeight() const {
    return kHeaderHeight;
}

// IconGridItem.

IconGridItem::IconGridItem(IconPaletteComponent *owner, t_palettesection *section)
    : owner_(owner), section_(section) {}

// The section name is doubled so that the grid's name differs from that of the header above it:
// "Math" becomes "MathMath".
juce::String IconGridItem::getUniqueName() const {
    return juce::String::fromUTF8(section_->name->s_name) +
           juce::String::fromUTF8(section_->name->s_name);
}

// Gives null for any index outside the section, including the -1 that stands for no selection;
// painting, hit testing and selecticon rely on that.
t_iconpalette_objectinfo *IconGridItem::icon(int index) const {
    if (index < 0 || index >= section_->count) return nullptr;
    return reinterpret_cast<t_iconpalette_objectinfo *>(section_->items[index]);
}

// The visible width of the viewport less one indent. Outside a tree it is 0, which
// iconpalette_grid turns into a single column.
int IconGridItem::width() const {
    juce::TreeView *tree = getOwnerView();
    return tree ? tree->getViewport()->getMaximumVisibleWidth() - tree->getIndentSize() : 0;
}

// Worked out afresh at each call, so a new cell size or tree width needs no cached layout to be
// updated.
IconGrid IconGridItem::grid() const {
    t_iconpalette *box = owner_->box();
    if (!box) return {1, 0, kGridMargin};
    return iconpalette_grid(width(), static_cast<int>(box->xsize), static_cast<int>(box->ysize),
                            static_cast<int>(section_->count));
}

int IconGridItem::getItemHeight() const {
    return grid().height;
}

// The cell's top left in item coordinates; the box must exist. With 4 columns and cells of 80 by
// 70, icon 6 is in column 2 of row 1, at (160, 70).
juce::Point<float> IconGridItem::origin(int index) const {
    IconGrid gr = grid();
    t_iconpalette *box = owner_->box();
    return {static_cast<float>(index % gr.columns * box->xsize),
            static_cast<float>(index / gr.columns * box->ysize)};
}

// Needs a box and a valid index, which paintItem checks before calling.
void IconGridItem::painticon(juce::Graphics &g, int index, bool selected) {
    t_iconpalette *box = owner_->box();
    t_iconpalette_objectinfo *info = icon(index);
    int cx = static_cast<int>(box->xsize), cy = static_cast<int>(box->ysize);
    juce::String caption = juce::String::fromUTF8(info->caption->s_name);
    IconCell cell = iconpalette_cell(cx, cy, caption, selected);
    juce::Graphics::ScopedSaveState state(g);
    // From here on the drawing uses cell coordinates, as iconpalette_cell returns them. The saved
    // state undoes the shift on return, so the next icon starts from the item's origin again.
    g.addTransform(juce::AffineTransform::translation(origin(index)));
    if (selected) {
        const IconLayout &f = iconpalette_layout();
        float ie = static_cast<float>(f.iconhighlight * cx),
              ce = static_cast<float>(f.captionhighlight * cx);
        juce::Rectangle<float> i = cell.icon.expanded(ie), c = cell.caption.expanded(ce);
        // One gradient runs from the top of the picture's highlight to the bottom of the
        // caption's, so the two rounded shapes shade as a single one. In a cell 100 wide the
        // picture's highlight is 61 + 2 * 9 = 79 across with corners of 18.
        g.setGradientFill(juce::ColourGradient::vertical(kHighlightTop, i.getY(), kHighlightBottom,
                                                         c.getBottom()));
        g.fillRoundedRectangle(i, 2 * ie);
        g.fillRoundedRectangle(c, 2 * ce);
    }
    t_symbol *pic = info->pic ? info->pic : gensym(kIconPaletteDefaultPic);
    if (juce::Drawable *d = iconpalette_picture(pic))
        d->drawWithin(g, cell.icon, juce::RectanglePlacement::xMid | juce::RectanglePlacement::yTop,
                      1.0f);
    g.setColour(selected ? kSelectedCaption : kCaption);
    g.setFont(caption_font(cell.caption.getHeight()));
    g.drawText(caption, cell.caption, juce::Justification::centred, false);
}

void IconGridItem::paintItem(juce::Graphics &g, int width, int height) {
    g.setColour(kGridBackground);
    g.fillRect(0, 0, width, height);
    if (!owner_->box()) return;
    for (int i = 0; i < section_->count; ++i)
        if (i != selected_) painticon(g, i, false);
    // The selected icon comes last because its highlight and full-length caption may spill over
    // cells that would otherwise be painted on top.
    if (icon(selected_)) painticon(g, selected_, true);
}

// Finds the cell by division, then accepts only points on its picture or caption. With 4 columns
// of 100 by 100 cells, (250, 130) is column 2, row 1, so icon 6, at local point (50, 30) inside
// the picture; (205, 105) lands in the cell's blank corner and gives -1. The caption is measured
// as unselected, so an overhanging selected caption does not take clicks from its neighbours.
int IconGridItem::hit(juce::Point<int> at) const {
    t_iconpalette *box = owner_->box();
    if (!box || box->xsize <= 0 || box->ysize <= 0 || at.x < 0 || at.y < 0) return -1;
    IconGrid gr = grid();
    int col = at.x / static_cast<int>(box->xsize);
    // Without this test the blank strip at the right would count as the first cell of the next
    // row.
    if (col >= gr.columns) return -1;
    int index = at.y / static_cast<int>(box->ysize) * gr.columns + col;
    t_iconpalette_objectinfo *info = icon(index);
    if (!info) return -1;
    IconCell cell = iconpalette_cell(static_cast<int>(box->xsize), static_cast<int>(box->ysize),
                                     juce::String::fromUTF8(info->caption->s_name), false);
    juce::Point<float> local = at.toFloat() - origin(index);
    return cell.icon.contains(local) || cell.caption.contains(local) ? index : -1;
}

void IconGridItem::itemClicked(const juce::MouseEvent &e) {
    int index = hit(e.getPosition());
    // True for a click in the margin under the last row; with nothing selected in this grid such a
    // click changes nothing, while other misses clear the selection.
    bool beyond = e.y >= grid().rows * owner_->box()->ysize;
    if (index < 0) {
        if (!(beyond && selected_ < 0)) owner_->selecticon(this, -1);
        return;
    }
    // The selection is updated before the Alt-click message, so its receiver already finds the new
    // "selectedname". Clicking the selected icon again does not set the attribute a second time.
    if (index != selected_) owner_->selecticon(this, index);
    if (e.mods.isAltDown())
        object_method(owner_->box(), gensym("iconaltclicked"), icon(index)->action);
}

// Acts only when the cell under the pointer is the selected one. With 4 columns and cells of 80 by
// 70, (170, 75) is cell 1 * 4 + 2 = 6.
void IconGridItem::itemDoubleClicked(const juce::MouseEvent &e) {
    t_iconpalette *box = owner_->box();
    if (!box || selected_ < 0 || box->xsize <= 0 || box->ysize <= 0) return;
    IconGrid gr = grid();
    int cellindex =
        e.y / static_cast<int>(box->ysize) * gr.columns + e.x / static_cast<int>(box->xsize);
    if (cellindex == selected_) object_notify(&box->b.b_ob, gensym("action"), gensym("makeone"));
}

// Changes only this grid's mark and repaints it. Go through selecticon to keep the other grids and
// the box's attribute in step.
void IconGridItem::setselected(int index) {
    if (index == selected_) return;
    selected_ = index;
    repaintItem();
}

// Up and down: the icon a row away, -2 when the key leaves the grid.
int IconGridItem::vertical(bool up) const {
    IconGrid gr = grid();
    int row = selected_ / gr.columns;
    // Entering from below starts at the first icon of the last row, entering from above at icon 0.
    // With 9 icons in 4 columns, Up gives (3 - 1) * 4 = 8.
    if (selected_ < 0) return up ? (gr.rows - 1) * gr.columns : 0;
    if (up) return row == 0 ? -2 : selected_ - gr.columns;
    // A short last row is met by its last icon: of 9 icons in 4 columns, Down from 6 would be 10
    // and becomes 8, and Down from 8 leaves the grid.
    return row == gr.rows - 1 ? -2 : std::min(selected_ + gr.columns, size() - 1);
}

// Left and right stay in the row; with no selection the selection stays empty.
int IconGridItem::horizontal(bool left) const {
    IconGrid gr = grid();
    if (selected_ < 0 || gr.columns == 1) return selected_;
    int column = selected_ % gr.columns;
    if (left) return column == 0 ? selected_ : selected_ - 1;
    // The last row may end before the last column, so the step is also held to the last icon.
    return column == gr.columns - 1 ? selected_ : std::min(selected_ + 1, size() - 1);
}

// The value -2 means the key is no arrow or leaves the grid, and the caller may then pass it on. A
// Left or Right that cannot move still counts as handled.
bool IconGridItem::arrow(const juce::KeyPress &key) {
    int to = -2;
    if (key.isKeyCode(juce::KeyPress::upKey) || key.isKeyCode(juce::KeyPress::downKey))
        to = vertical(key.isKeyCode(juce::KeyPress::upKey));
    else if (key.isKeyCode(juce::KeyPress::leftKey) || key.isKeyCode(juce::KeyPress::rightKey))
        to = horizontal(key.isKeyCode(juce::KeyPress::leftKey));
    if (to == -2) return false;
    // Staying on the same icon is skipped, but -1 still goes through, which clears the other grids
    // and empties "selectedname".
    if (to != selected_ || to < 0) owner_->selecticon(this, to);
    return true;
}

juce::var IconGridItem::getDragSourceDescription() {
    t_iconpalette *box = owner_->box();
    // JUCE starts no drag when the description is an empty string.
    if (!box || selected_ < 0) return juce::String();
    return listfamily_dragdescription(listfamily_newdrag(box->drag, &box->b.b_ob, false));
}

// IconPaletteComponent.

IconPaletteComponent::IconPaletteComponent(t_iconpalette *box)
    : box_(box), root_(std::make_unique<IconContainerItem>(this, gensym("root"))) {
    tree_.setRootItemVisible(false);
    tree_.setWantsKeyboardFocus(false); // keys reach the palette first
    setWantsKeyboardFocus(true);
    tree_.setDefaultOpenness(true);
    // The tree only borrows the root, which root_ owns.
    tree_.setRootItem(root_.get());
    // Items under a closed root would not be shown, and a hidden root gives the user nothing to
    // open it with.
    root_->setOpen(true);
    addAndMakeVisible(tree_);
}

IconPaletteComponent::~IconPaletteComponent() {
    // Detached first so that the tree is not left pointing at a root that is being destroyed.
    tree_.setRootItem(nullptr);
}

void IconPaletteComponent::forgetbox() {
    box_ = nullptr;
    root_->clearSubItems(); // the grids point at the box's sections
}

// Stores each header's state by category name, which outlives the items. Categories not in the
// tree now keep what was stored before.
void IconPaletteComponent::rememberopen() {
    for (int i = 0; i < root_->getNumSubItems(); ++i) {
        auto *c = static_cast<IconContainerItem *>(root_->getSubItem(i));
        g_openstates[c->name()] = c->isOpen();
    }
}

// Replaces all items from the box's current sections; without a box the tree stays empty. Each
// parent owns the items added to it, so clearSubItems deletes the old ones.
void IconPaletteComponent::rebuild() {
    root_->clearSubItems();
    for (t_atom_long i = 0; box_ && i < box_->count; ++i) {
        auto *header = new IconContainerItem(this, box_->sections[i].name);
        root_->addSubItem(header);
        header->addSubItem(new IconGridItem(this, box_->sections + i));
        auto found = g_openstates.find(header->name());
        // A category with no stored state starts open.
        header->setOpen(found == g_openstates.end() || found->second);
    }
    tree_.getViewport()->setViewPosition(0, 0);
    firstbuildpending = false;
}

// Keeps at most one icon selected over the whole tree. An index of -1 clears this grid as well and
// sets "selectedname" to the empty symbol.
void IconPaletteComponent::selecticon(juce::TreeViewItem *grid, int index) {
    for (int i = 0; i < root_->getNumSubItems(); ++i) {
        juce::TreeViewItem *header = root_->getSubItem(i);
        // The cast holds because rebuild puts an IconGridItem first under every header.
        auto *g =
            header->getNumSubItems() ? static_cast<IconGridItem *>(header->getSubItem(0)) : nullptr;
        if (g && g != grid) g->setselected(-1);
    }
    if (!grid) return;
    auto *g = static_cast<IconGridItem *>(grid);
    g->setselected(index);
    t_iconpalette_objectinfo *info = g->icon(index);
    if (box_)
        object_attr_setsym(&box_->b.b_ob, gensym("selectedname"), info ? info->action : gensym(""));
}

bool IconPaletteComponent::keyPressed(const juce::KeyPress &key) {
    bool isarrow = key.isKeyCode(juce::KeyPress::upKey) || key.isKeyCode(juce::KeyPress::downKey) ||
                   key.isKeyCode(juce::KeyPress::leftKey) ||
                   key.isKeyCode(juce::KeyPress::rightKey);
    juce::TreeViewItem *selected = tree_.getSelectedItem(0);
    if (auto *grid = dynamic_cast<IconGridItem *>(selected)) {
        // The grid has first claim on a key; an arrow that leaves it moves the tree's selection
        // on, and other keys are left unhandled.
        if (grid->arrow(key)) return true;
        return isarrow && tree_.keyPressed(key);
    }
    if (!selected) return tree_.keyPressed(key);
    bool handled = tree_.keyPressed(key);
    // When an arrow has moved the tree from a header onto a grid, the same key also enters it, so
    // one press of Down goes from a header to its first icon.
    if (auto *grid = dynamic_cast<IconGridItem *>(tree_.getSelectedItem(0)); grid && isarrow)
        handled = grid->arrow(key) || handled;
    return handled;
}

// Counts the icons of open categories only.
int IconPaletteComponent::iconcount() {
    int n = 0;
    for (int i = 0; i < root_->getNumSubItems(); ++i) {
        juce::TreeViewItem *header = root_->getSubItem(i);
        if (header->isOpen() && header->getNumSubItems())
            n += static_cast<IconGridItem *>(header->getSubItem(0))->size();
    }
    return n;
}
