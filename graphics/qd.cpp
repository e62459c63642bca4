// qd: the pen-and-port drawing model turned into path, fill and stroke operations on a drawing
// context: a pen that hangs below and to the right of its coordinate, insets that keep frames
// inside their rectangles, and figures recorded on the context's path.
#include <cmath>
#include <cstring>

#include "graphics/graphics_init.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/narrow.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_qd.h"
#include "vek_symbol.h"

namespace {

// Keeps a pen, two colors and a figure mode per t_qd and turns each drawing call into work on its
// context. Lines are stroked at once, unless a figure is open: then moves and lines are only
// recorded, until the matching close hands the caller a copy of the path. Shape calls check the
// context first, then fill or stroke. The foreground color lives both in the object and as the
// context's source, so whatever changes the source for a moment has to put it back.
constexpr double kQdFromShort = 1.0 / 65535.0; // 1.5259021896696422e-05
constexpr double kQdToShort = 65535.0;
constexpr double kQdDegrees = 0.017453292519943295;  // pi / 180
// Added to start angles so that 0 points up when angles run clockwise from the positive x axis;
// 270 degrees is the same direction as -90.
constexpr double kQdTwelveOClock = 4.71238898038469; // 3 pi / 2
constexpr int kQdPaletteSize = 48;

t_class *g_qd_class = nullptr;

// Drawing goes ahead only with a context and finite coordinates.
bool qd_can_draw(const t_qd *x, const char *fn, std::initializer_list<double> values) {
    if (!x || !x->g) return false;
    for (double v : values)
        if (!std::isfinite(v)) {
            error("%s: coordinate is not a finite number", fn);
            return false;
        }
    return true;
}

bool qd_figure_open(const t_qd *x) {
    return x->figuremode != QD_FIGURE_NONE;
}

// Adding one half before the cast rounds to nearest: 0.5 gives 32767.5 + 0.5 = 32768. Nothing is
// clamped, so the component must lie between 0 and 1.
unsigned short qd_short(double component) {
    return static_cast<unsigned short>(static_cast<long long>(component * kQdToShort + 0.5));
}

// The rectangle moved in by half the pen width on each side.
t_rect qd_inset(const t_qd *x, const Rect *r) {
    // A stroke is centered on its path, so the path moves in by half a pen to keep the ink inside
    // r. With penwidth 4 and a rectangle from 0 to 100, the path runs from 2 to 98 and the ink
    // from 0 to 100.
    double half = x->penwidth * 0.5;
    return {r->left + half, r->top + half, (double(r->right) - r->left) - 2.0 * half,
            (double(r->bottom) - r->top) - 2.0 * half};
}

void qd_stroke_with_pen(t_qd *x) {
    jgraphics_set_line_width(x->g, x->penwidth);
    jgraphics_stroke(x->g);
}

void qd_fill(t_qd *x) {
    // The preserving fill leaves the path in place, so new_path has to clear it, or the next shape
    // would be added to this one.
    jgraphics_fill_preserve(x->g);
    jgraphics_new_path(x->g);
}

void qd_draw_segment(t_qd *x, double x1, double y1, double x2, double y2) {
    // Half a pen is added to both axes so that the centered stroke falls below and to the right:
    // with penwidth 2, a horizontal line at y 10 is stroked along y 11 and covers 10 to 12.
    double half = x->penwidth * 0.5;
    jgraphics_new_path(x->g);
    jgraphics_move_to(x->g, x1 + half, y1 + half);
    jgraphics_line_to(x->g, x2 + half, y2 + half);
    jgraphics_set_line_width(x->g, x->penwidth);
    // Square caps lengthen a horizontal or vertical line by half a pen at each end, so the pen's
    // full square is covered at both points: from x 0 to 10 with penwidth 2, the path runs from 1
    // to 11 and the ink from 0 to 12. Slanted lines get round caps.
    jgraphics_set_line_cap(x->g, x1 == x2 || y1 == y2 ? JGRAPHICS_LINE_CAP_SQUARE
                                                      : JGRAPHICS_LINE_CAP_ROUND);
    jgraphics_stroke(x->g);
}

// Angles come in degrees from twelve o'clock: start 0 with arc 90 becomes 270 to 360 degrees.
// shrink shortens both radii; frames pass half the pen width to keep the stroke inside r, and
// fills pass 0.
void qd_arc_path(t_qd *x, const Rect *r, double start, double arc, double shrink) {
    double w = double(r->right) - r->left, h = double(r->bottom) - r->top;
    double a1 = start * kQdDegrees + kQdTwelveOClock;
    jgraphics_ovalarc(x->g, r->left + w / 2, r->top + h / 2, w / 2 - shrink, h / 2 - shrink, a1,
                      a1 + arc * kQdDegrees);
}

t_jpath *qd_close_figure(t_qd *x, short mode) {
    // Only a figure of the same kind is closed: asking for a region while a polygon is open
    // returns null and leaves the polygon recording.
    if (!x || x->figuremode != mode || !x->g) return nullptr;
    jgraphics_close_path(x->g);
    x->figuremode = QD_FIGURE_NONE;
    // The caller owns this copy and gives it back through qd_KillPoly or qd_DisposeRgn.
    return jgraphics_copy_path(x->g);
}

void qd_open_figure(t_qd *x, short mode) {
    // Figures do not nest: opening a second one is ignored and the first goes on recording.
    if (!x || !x->g || qd_figure_open(x)) return;
    // Drops whatever is left on the context's path, so that the figure holds only its own
    // segments.
    jgraphics_new_path(x->g);
    x->figuremode = mode;
}

// The path replaced by p, ready to fill or stroke.
bool qd_take_path(t_qd *x, t_jpath *p) {
    // p is appended and not freed, so the same path can be painted and then framed.
    if (!x || !x->g || !p) return false;
    jgraphics_new_path(x->g);
    jgraphics_append_path(x->g, p);
    return true;
}

// Objects of the class made by name have no context until qd_initialize gives them one.
void *qd_construct() {
    return qd_new(nullptr);
}

} // namespace

t_qd *qd_new(t_jgraphics *g) {
    // Makes the class on first use, so the order of qd_initclass and the first qd_new does not
    // matter.
    if (!g_qd_class) qd_initclass();
    auto *x = static_cast<t_qd *>(object_alloc(g_qd_class));
    if (x) qd_initialize(x, g);
    return x;
}

void qd_initialize(t_qd *x, t_jgraphics *g) {
    x->penh = x->penv = 0;
    // The context is only stored, and nothing here releases it; it must stay valid for as long as
    // this object draws. Its source color is not touched until a foreground color is set.
    x->g = g;
    jrgba_set(&x->forecolor, 0, 0, 0, 1);
    jrgba_set(&x->backcolor, 0, 0, 0, 1);
    x->penwidth = x->penheight = 1;
    x->figuremode = QD_FIGURE_NONE;
    x->reserved1[0] = x->reserved1[1] = 0;
    x->reserved2 = 0;
    x->reserved4[0] = x->reserved4[1] = x->reserved4[2] = 0;
}

// dst keeps its own context, and nothing is sent to it: the copied foreground becomes the source
// only when a later color call or qd_EraseRect sets it.
void qd_copystate(t_qd *dst, const t_qd *src) {
    dst->penh = src->penh;
    dst->penv = src->penv;
    dst->forecolor = src->forecolor;
    dst->backcolor = src->backcolor;
    dst->penwidth = src->penwidth;
    dst->penheight = src->penheight;
    dst->figuremode = src->figuremode;
    std::memcpy(dst->reserved1, src->reserved1, sizeof dst->reserved1);
    std::memcpy(dst->reserved3, src->reserved3, sizeof dst->reserved3);
    std::memcpy(dst->reserved4, src->reserved4, sizeof dst->reserved4);
}

void qd_PenNormal(t_qd *x) {
    x->penwidth = x->penheight = 1;
}

void qd_PenSize(t_qd *x, double width, double height) {
    x->penwidth = width;
    x->penheight = height;
}

void qd_GetPenLoc(t_qd *x, double *h, double *v) {
    // Either pointer may be null when only one coordinate is wanted.
    if (h) *h = x->penh;
    if (v) *v = x->penv;
}

void qd_MoveTo(t_qd *x, double h, double v) {
    // The figure test comes first, so outside a figure nothing is checked or posted. The pen is
    // stored below in either case, even when the coordinates are not finite.
    if (qd_figure_open(x) && qd_can_draw(x, "qd_MoveTo", {h, v})) jgraphics_move_to(x->g, h, v);
    x->penh = h;
    x->penv = v;
}

void qd_Move(t_qd *x, double dh, double dv) {
    qd_MoveTo(x, x->penh + dh, x->penv + dv);
}

void qd_LineTo(t_qd *x, double h, double v) {
    // The stored pen is checked as well as the target, because qd_MoveTo keeps any value it is
    // given. A refused line still moves the pen.
    if (qd_can_draw(x, "qd_LineTo", {x->penh, x->penv, h, v})) {
        // A figure records the bare coordinates; the half-pen shift belongs only to segments
        // stroked directly.
        if (qd_figure_open(x))
            jgraphics_line_to(x->g, h, v);
        else
            qd_draw_segment(x, x->penh, x->penv, h, v);
    }
    x->penh = h;
    x->penv = v;
}

void qd_Line(t_qd *x, double dh, double dv) {
    qd_LineTo(x, x->penh + dh, x->penv + dv);
}

// Neither reads nor moves the pen location, unlike qd_LineTo.
void qd_LineSegment(t_qd *x, double x1, double y1, double x2, double y2) {
    if (!qd_can_draw(x, "qd_LineSegment", {x1, y1, x2, y2, x->penwidth})) return;
    if (!qd_figure_open(x)) return qd_draw_segment(x, x1, y1, x2, y2);
    jgraphics_move_to(x->g, x1, y1);
    jgraphics_line_to(x->g, x2, y2);
}

void qd_SetForeJColor(t_qd *x, const t_jrgba *c) {
    // Kept in the object as well, so that the source can be restored after an erase and copied by
    // qd_copystate.
    x->forecolor = *c;
    if (x->g) jgraphics_set_source_jrgba(x->g, c);
}

void qd_SetBackJColor(t_qd *x, const t_jrgba *c) {
    // Only stored: the context sees this color just while qd_EraseRect fills.
    x->backcolor = *c;
}

void qd_GetForeJColor(t_qd *x, t_jrgba *c) {
    *c = x->forecolor;
}

void qd_GetBackJColor(t_qd *x, t_jrgba *c) {
    *c = x->backcolor;
}

void qd_RGBForeColor(t_qd *x, const RGBColor *c) {
    t_jrgba j;
    qd_RGBColorToJRGBA(c, &j);
    qd_SetForeJColor(x, &j);
}

void qd_RGBBackColor(t_qd *x, const RGBColor *c) {
    qd_RGBColorToJRGBA(c, &x->backcolor);
}

void qd_GetForeColor(t_qd *x, RGBColor *c) {
    qd_JRGBAToRGBColor(&x->forecolor, c);
}

void qd_GetBackColor(t_qd *x, RGBColor *c) {
    qd_JRGBAToRGBColor(&x->backcolor, c);
}

void qd_IndexForeColor(t_qd *x, short index) {
    // Indexes 0 to 47 are accepted; others leave the color as it was, without a message.
    if (index < 0 || index >= kQdPaletteSize) return;
    t_jrgba j{0, 0, 0, 1};
    set_jrgba_from_palette_index(index, &j);
    // Set after the lookup, so the color is opaque whatever alpha the lookup wrote.
    j.alpha = 1;
    qd_SetForeJColor(x, &j);
}

void qd_IndexBackColor(t_qd *x, short index) {
    if (index < 0 || index >= kQdPaletteSize) return;
    set_jrgba_from_palette_index(index, &x->backcolor);
    x->backcolor.alpha = 1;
}

void qd_BoxcolorIndexForeColor(t_qd *x, t_atom_long index) {
    // Starts as opaque black, which remains the color if the lookup writes nothing. The index is
    // not checked here, and alpha is kept as the lookup leaves it.
    t_jrgba j{0, 0, 0, 1};
    set_jrgba_from_boxcolor_index(index, &j);
    qd_SetForeJColor(x, &j);
}

void qd_Black(t_qd *x) {
    t_jrgba j{0, 0, 0, 1};
    qd_SetForeJColor(x, &j);
}

void qd_White(t_qd *x) {
    t_jrgba j{1, 1, 1, 1};
    qd_SetForeJColor(x, &j);
}

void qd_JRGBAToRGBColor(const t_jrgba *in, RGBColor *out) {
    out->red = qd_short(in->red);
    out->green = qd_short(in->green);
    out->blue = qd_short(in->blue);
}

void qd_RGBColorToJRGBA(const RGBColor *in, t_jrgba *out) {
    // Together with the rounding in qd_short this brings 16-bit values back unchanged: 32768
    // becomes about 0.5000076 and returns as 32768. RGBColor has no alpha, so the result is made
    // opaque.
    jrgba_set(out, in->red * kQdFromShort, in->green * kQdFromShort, in->blue * kQdFromShort, 1);
}

void qd_SetCPixel(t_jsurface *s, short x, short y, const RGBColor *c) {
    t_jrgba j;
    qd_RGBColorToJRGBA(c, &j);
    jgraphics_image_surface_set_pixel(s, x, y, j);
}

void qd_GetCPixel(t_jsurface *s, double x, double y, RGBColor *c) {
    t_jrgba j{0, 0, 0, 0};
    // Coordinates outside these bounds never reach the integer casts; j then stays zero and the
    // answer is black. The casts cut toward zero, so 3.9 reads pixel 3.
    if (std::isfinite(x) && std::isfinite(y) && std::fabs(x) < 2147483647.0 &&
        std::fabs(y) < 2147483647.0)
        jgraphics_image_surface_get_pixel(s, static_cast<t_atom_long>(x),
                                          static_cast<t_atom_long>(y), &j);
    qd_JRGBAToRGBColor(&j, c);
}

void qd_SetRect(Rect *r, short left, short top, short right, short bottom) {
    r->left = left;
    r->top = top;
    r->right = right;
    r->bottom = bottom;
}

// Positive amounts shrink the rectangle from both sides: 0 to 10 inset by 2 becomes 2 to 8. The
// sums are formed as int and then wrapped to 16 bits, so 32767 + 1 becomes -32768.
void qd_InsetRect(Rect *r, short dh, short dv) {
    r->left = narrow_wrapped<short>(r->left + dh);
    r->top = narrow_wrapped<short>(r->top + dv);
    r->right = narrow_wrapped<short>(r->right - dh);
    r->bottom = narrow_wrapped<short>(r->bottom - dv);
}

void qd_OffsetRect(Rect *r, short dh, short dv) {
    r->left = narrow_wrapped<short>(r->left + dh);
    r->right = narrow_wrapped<short>(r->right + dh);
    r->top = narrow_wrapped<short>(r->top + dv);
    r->bottom = narrow_wrapped<short>(r->bottom + dv);
}

void qd_InsetTRect(t_rect *r, double dx, double dy) {
    r->x += dx;
    r->y += dy;
    // Twice dx, since the left edge has already moved in by dx and the right must do the same. An
    // inset of more than half the width leaves it negative.
    r->width -= 2 * dx;
    r->height -= 2 * dy;
}

void qd_OffsetTRect(t_rect *r, double dx, double dy) {
    r->x += dx;
    r->y += dy;
}

t_atom_long qd_EqualTRect(const t_rect *a, const t_rect *b) {
    // Exact comparison without tolerance; a rectangle holding a NaN is not equal even to itself.
    return a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height;
}

t_atom_long qd_TPtInTRect(double x, double y, const t_rect *r) {
    // All four edges count as inside, so a point on a border shared by two rectangles is in both.
    return x >= r->x && x <= r->x + r->width && y >= r->y && y <= r->y + r->height;
}

namespace {
// Truncated toward zero into 16 bits; values beyond the 16-bit range wrap as the 16-bit
// arithmetic does, and values that are not finite become 0.
short qd_truncate(double v) {
    // The limit lies just under 2^63, so the cast to long long stays in range; larger values also
    // give 0. Below it, 70000.7 is cut to 70000 and wraps to 4464.
    if (!std::isfinite(v) || std::fabs(v) >= 9.2e18) return 0;
    return narrow_wrapped<short>(static_cast<long long>(v));
}
} // namespace

void qd_TRectToRect(const t_rect *in, Rect *out) {
    out->left = qd_truncate(in->x);
    out->top = qd_truncate(in->y);
    // The sum is truncated, not its parts: y 0.6 with height 0.6 gives bottom 1, where truncating
    // each first would give 0.
    out->bottom = qd_truncate(in->y + in->height);
    out->right = qd_truncate(in->x + in->width);
}

void qd_RectToTRect(const Rect *in, t_rect *out) {
    out->x = in->left;
    out->y = in->top;
    out->width = double(in->right) - in->left;
    out->height = double(in->bottom) - in->top;
}

void qd_TRectToRectZero(const t_rect *in, Rect *out) {
    out->top = out->left = 0;
    // Truncates the size alone, which can differ from the size qd_TRectToRect yields: x 0.5 with
    // width 1.5 gives 1 here, but edges 0 and 2 there.
    out->right = qd_truncate(in->width);
    out->bottom = qd_truncate(in->height);
}

void qd_EraseRect(t_qd *x, const Rect *r) {
    // The list is empty because Rect holds 16-bit integers, which are always finite; only the
    // context needs checking.
    if (!qd_can_draw(x, "qd_EraseRect", {})) return;
    jgraphics_set_source_jrgba(x->g, &x->backcolor);
    jgraphics_rectangle_fill_fast(x->g, r->left, r->top, double(r->right) - r->left,
                                  double(r->bottom) - r->top);
    // Makes the foreground the source again; without it the next paint would use the background
    // color.
    qd_SetForeJColor(x, &x->forecolor);
}

void qd_PaintRect(t_qd *x, const Rect *r) {
    if (!qd_can_draw(x, "qd_PaintRect", {})) return;
    jgraphics_rectangle_fill_fast(x->g, r->left, r->top, double(r->right) - r->left,
                                  double(r->bottom) - r->top);
}

void qd_PaintTRect(t_qd *x, const t_rect *r) {
    if (!qd_can_draw(x, "qd_PaintTRect", {r->x, r->y, r->width, r->height})) return;
    jgraphics_rectangle_fill_fast(x->g, r->x, r->y, r->width, r->height);
}

void qd_FrameRect(t_qd *x, const Rect *r) {
    if (!qd_can_draw(x, "qd_FrameRect", {x->penwidth})) return;
    jgraphics_rectangle_draw_fast(x->g, r->left, r->top, double(r->right) - r->left,
                                  double(r->bottom) - r->top, x->penwidth);
}

void qd_PaintOval(t_qd *x, const Rect *r) {
    if (!qd_can_draw(x, "qd_PaintOval", {})) return;
    jgraphics_ellipse(x->g, r->left, r->top, double(r->right) - r->left,
                      double(r->bottom) - r->top);
    qd_fill(x);
}

void qd_FrameOval(t_qd *x, const Rect *r) {
    if (!qd_can_draw(x, "qd_FrameOval", {x->penwidth})) return;
    t_rect in = qd_inset(x, r);
    jgraphics_ellipse(x->g, in.x, in.y, in.width, in.height);
    qd_stroke_with_pen(x);
}

void qd_PaintArc(t_qd *x, const Rect *r, double startAngle, double arcAngle) {
    if (!qd_can_draw(x, "qd_PaintArc", {startAngle, arcAngle})) return;
    qd_arc_path(x, r, startAngle, arcAngle, 0);
    // The line to the center makes a pie wedge; closing the arc alone would cut straight across
    // between its ends.
    jgraphics_line_to(x->g, r->left + (double(r->right) - r->left) / 2,
                      r->top + (double(r->bottom) - r->top) / 2);
    jgraphics_close_path(x->g);
    qd_fill(x);
}

void qd_FrameArc(t_qd *x, const Rect *r, double startAngle, double arcAngle) {
    if (!qd_can_draw(x, "qd_FrameArc", {startAngle, arcAngle, x->penwidth})) return;
    qd_arc_path(x, r, startAngle, arcAngle, x->penwidth * 0.5);
    qd_stroke_with_pen(x);
}

void qd_PaintRoundRect(t_qd *x, const Rect *r, short ovalWidth, short ovalHeight) {
    if (!qd_can_draw(x, "qd_PaintRoundRect", {x->penwidth})) return;
    t_rect in = qd_inset(x, r);
    jgraphics_rectangle_rounded(x->g, in.x, in.y, in.width, in.height, ovalWidth, ovalHeight);
    // The path has to survive the fill, because the stroke below uses it again.
    jgraphics_fill_preserve(x->g);
    jgraphics_stroke(x->g);
}

void qd_FrameRoundRect(t_qd *x, const Rect *r, short ovalWidth, short ovalHeight) {
    if (!qd_can_draw(x, "qd_FrameRoundRect", {x->penwidth})) return;
    t_rect in = qd_inset(x, r);
    jgraphics_rectangle_rounded(x->g, in.x, in.y, in.width, in.height, ovalWidth, ovalHeight);
    qd_stroke_with_pen(x);
}

void qd_OpenPoly(t_qd *x) {
    qd_open_figure(x, QD_FIGURE_POLY);
}

void qd_OpenRgn(t_qd *x) {
    qd_open_figure(x, QD_FIGURE_RGN);
}

t_jpath *qd_ClosePoly(t_qd *x) {
    t_jpath *p = qd_close_figure(x, QD_FIGURE_POLY);
    if (p) x->reserved2 = 0;
    return p;
}

t_jpath *qd_CloseRgn(t_qd *x) {
    return qd_close_figure(x, QD_FIGURE_RGN);
}

void qd_PaintPoly(t_qd *x, t_jpath *p) {
    if (qd_take_path(x, p)) qd_fill(x);
}

void qd_PaintRgn(t_qd *x, t_jpath *p) {
    qd_PaintPoly(x, p);
}

void qd_FramePoly(t_qd *x, t_jpath *p) {
    if (qd_take_path(x, p) && qd_can_draw(x, "qd_FramePoly", {x->penwidth})) qd_stroke_with_pen(x);
}

void qd_FrameRgn(t_qd *x, t_jpath *p) {
    if (qd_take_path(x, p)) jgraphics_stroke(x->g);
}

// The drawing object is not used, so a path can be freed after the object that recorded it is
// gone.
void qd_KillPoly(t_qd *, t_jpath *p) {
    jgraphics_path_destroy(p);
}

void qd_DisposeRgn(t_qd *x, t_jpath *p) {
    qd_KillPoly(x, p);
}

void qd_initclass() {
    // Later calls stop here, so the class is registered once.
    if (g_qd_class) return;
    t_class *c = class_new("qd", as_method(qd_construct), nullptr, sizeof(t_qd), nullptr, 0, 0);
    class_register(gensym("nobox"), c);
    g_qd_class = c;
}
