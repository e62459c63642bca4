// explorer layout: the labels, tabs, separators, category button, count label, search field,
// palette and details pane placed in the window view's rectangle.
#include <string>
#include <unordered_map>

#include "ui/explorer/explorer_internal.h"
#include "vek_attr.h"
#include "vek_jbox.h"
#include "vek_jfont.h"
#include "vek_object.h"
#include "vek_patcherview.h"
#include "vek_symbol.h"

namespace {

constexpr double kMargin = 5;
constexpr double kLabelHeight = 24;
constexpr double kBarHeight = 22;
constexpr double kTabTop = 4;
constexpr double kTabHeight = 16;
constexpr double kTabGap = 3;
constexpr double kTabPadding = 14;
constexpr double kTabRowHeight = 24;
constexpr double kTabRowIndent = 50;
constexpr double kTextPadding = 10;
constexpr double kButtonGap = 5;
constexpr double kButtonWidth = 20;
constexpr double kButtonHeight = 18;
constexpr double kCountOffset = 35;
constexpr double kSearchGap = 15;
constexpr double kSearchHeight = 20;

// A box already at the place is left alone: a new place redraws it in every view.
void place(t_object *box, double x, double y, double w, double h) {
    if (!box) return;
    t_rect now{};
    jbox_get_patching_rect(box, &now);
    if (now.x == x && now.y == y && now.width == w && now.height == h) return;
    const t_rect r{x, y, w, h};
    jbox_set_patching_rect(box, &r);
}

// Like place: a box already so is left alone.
void set_hidden(t_object *box, bool hidden) {
    if (!box || (object_attr_getlong(box, gensym("hidden")) != 0) == hidden) return;
    object_attr_setlong(box, gensym("hidden"), hidden ? 1 : 0);
}

// Lays the tabs out from x0 in rows that wrap at the width; the number of rows.
int layout_tabs(t_explorer *x, double x0, double width) {
    double at = x0, y = kTabTop;
    int rows = 1;
    for (int i = 0; i < kExplorerTabs; ++i) {
        t_object *tab = x->tabs[i];
        if (!tab) continue;
        const double w = explorer_textwidth(explorer_tablabel(x, i).c_str(), true) + kTabPadding;
        if (at + w > width) {
            ++rows;
            y += kTabRowHeight;
            at = kTabRowIndent;
        }
        place(tab, at, y, w, kTabHeight);
        at += w + kTabGap;
    }
    return rows;
}

// The system font at the explorer's size and the widths measured with it, kept while the font
// name and scale stay the same: the labels are measured again at every layout.
struct KeptFont {
    std::string name;
    double size = 0;
    t_jfont *font = nullptr;
    std::unordered_map<std::string, double> widths;
};

KeptFont &layout_font(bool bold) {
    static KeptFont kept[2];
    const char *name = jfont_getsystemfontname();
    const double size = kExplorerFontSize * jgraphics_getfontscale();
    KeptFont &k = kept[bold ? 1 : 0];
    if (!k.font || k.name != (name ? name : "") || k.size != size) {
        if (k.font) jfont_destroy(k.font);
        k.name = name ? name : "";
        k.size = size;
        k.widths.clear();
        k.font =
            jfont_create(name, JGRAPHICS_FONT_SLANT_NORMAL,
                         bold ? JGRAPHICS_FONT_WEIGHT_BOLD : JGRAPHICS_FONT_WEIGHT_NORMAL, size);
    }
    return k;
}

} // namespace

double explorer_textwidth(const char *text, bool bold) {
    KeptFont &k = layout_font(bold);
    auto found = k.widths.find(text);
    if (found != k.widths.end()) return found->second;
    double width = 0;
    if (k.font) jfont_text_measure(k.font, text, &width, nullptr);
    k.widths.emplace(text, width);
    return width;
}

void explorer_layout(t_explorer *x) {
    if (!x->view) return;
    t_rect bounds{};
    patcherview_get_rect(x->view, &bounds);
    const double W = bounds.width, H = bounds.height;
    const double showwidth = explorer_textwidth(explorer_tr("Show"), true) + kTextPadding;
    place(x->showlabel, kMargin, 2, showwidth, kLabelHeight);
    const int rows = layout_tabs(x, kMargin + showwidth + kTabGap, W);
    const double B = kTabRowHeight + kTabRowHeight * (rows - 1);
    place(x->lines[0], 0, B, W, 1);
    const double catwidth = explorer_textwidth(explorer_tr("Category"), true) + kTextPadding;
    place(x->categorylabel, kMargin, B + 1, catwidth, kBarHeight);
    const double buttonx = kMargin + catwidth + kButtonGap;
    place(x->categorybutton, buttonx, B + 3, kButtonWidth, kButtonHeight);
    const std::string widest = std::string("9999 ") + explorer_tr("Items");
    const double countx = buttonx + kCountOffset;
    const double countwidth = explorer_textwidth(widest.c_str(), false) + kTextPadding;
    place(x->countlabel, countx, B + 2, countwidth, kBarHeight);
    const double searchx = countx + countwidth + kSearchGap;
    place(x->search, searchx, B + 2, W - searchx, kSearchHeight);
    const double top = B + kTabRowHeight;
    place(x->lines[1], 0, top, W, 1);
    const double details = x->showdetails ? kExplorerDetailsHeight : 0;
    const double paletteheight = H - top - details;
    place(x->palette, 0, top, W, paletteheight);
    const bool shown = x->showdetails != 0;
    if (shown) {
        place(x->details, 0, top + paletteheight, W, kExplorerDetailsHeight);
        place(x->lines[2], 0, top + paletteheight, W, 1);
    }
    set_hidden(x->details, !shown);
    set_hidden(x->lines[2], !shown);
}
