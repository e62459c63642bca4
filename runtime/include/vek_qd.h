/* vek_qd.h: the pen-and-port drawing model of older plug-ins (a pen with a location and a size,
   fore and back colours, integer rectangles, ovals, arcs, rounded rectangles, and polygons and
   regions recorded from pen moves) drawn through a drawing context. A record binds one context,
   which stays the caller's. Calls on a record without a context, or with a coordinate that is
   not finite, draw nothing (the latter post an error).
   Threads: the thread that draws into the context, one at a time. */
#ifndef VEK_QD_H
#define VEK_QD_H

#include "vek_jgraphics.h"
#include "vek_oldgraphics.h"

VEK_BEGIN_C

#pragma pack(push, 2)
/* Plug-ins embed this record: its fields keep this order at 2-byte alignment. */
typedef struct _qd {
    t_object header;
    double penh, penv;   /* pen location */
    t_jgraphics *g;      /* the context all drawing goes to */
    t_jrgba forecolor;   /* pen drawing and painting; mirrored into the context's source */
    t_jrgba backcolor;   /* qd_EraseRect only */
    double penwidth;     /* line width of framing and line drawing */
    double penheight;    /* kept and copied; no drawing reads it */
    short figuremode;    /* QD_FIGURE_NONE, QD_FIGURE_POLY or QD_FIGURE_RGN */
    double reserved1[2]; /* zeroed, copied */
    int32_t reserved2;   /* zeroed, not copied */
    short reserved3[3];  /* copied */
    double reserved4[4]; /* first three zeroed, copied */
} t_qd;
#pragma pack(pop)

enum { QD_FIGURE_NONE = 0, QD_FIGURE_POLY = 1, QD_FIGURE_RGN = 2 };

/* A new record of class "qd" set up for the context; freed with object_free. */
VEK_EXPORT t_qd *qd_new(t_jgraphics *g);
/* Pen at (0, 0) of size 1, both colours opaque black, no figure; the context's source is kept. */
VEK_EXPORT void qd_initialize(t_qd *x, t_jgraphics *g);
/* Copies pen, colours, figure mode and reserved fields (not the header, context or reserved2). */
VEK_EXPORT void qd_copystate(t_qd *dst, const t_qd *src);

VEK_EXPORT void qd_PenNormal(t_qd *x);
VEK_EXPORT void qd_PenSize(t_qd *x, double width, double height);
VEK_EXPORT void qd_GetPenLoc(t_qd *x, double *h, double *v);
/* While a figure is open these record on the path; otherwise lines are drawn. */
VEK_EXPORT void qd_MoveTo(t_qd *x, double h, double v);
VEK_EXPORT void qd_Move(t_qd *x, double dh, double dv);
VEK_EXPORT void qd_LineTo(t_qd *x, double h, double v);
VEK_EXPORT void qd_Line(t_qd *x, double dh, double dv);
/* Draws (or records) the segment; the pen does not move. */
VEK_EXPORT void qd_LineSegment(t_qd *x, double x1, double y1, double x2, double y2);

VEK_EXPORT void qd_SetForeJColor(t_qd *x, const t_jrgba *c);
VEK_EXPORT void qd_SetBackJColor(t_qd *x, const t_jrgba *c);
VEK_EXPORT void qd_GetForeJColor(t_qd *x, t_jrgba *c);
VEK_EXPORT void qd_GetBackJColor(t_qd *x, t_jrgba *c);
VEK_EXPORT void qd_RGBForeColor(t_qd *x, const RGBColor *c);
VEK_EXPORT void qd_RGBBackColor(t_qd *x, const RGBColor *c);
VEK_EXPORT void qd_GetForeColor(t_qd *x, RGBColor *c);
VEK_EXPORT void qd_GetBackColor(t_qd *x, RGBColor *c);
/* Palette entries 0 to 47; another index changes nothing. */
VEK_EXPORT void qd_IndexForeColor(t_qd *x, short index);
VEK_EXPORT void qd_IndexBackColor(t_qd *x, short index);
VEK_EXPORT void qd_BoxcolorIndexForeColor(t_qd *x, t_atom_long index);
VEK_EXPORT void qd_Black(t_qd *x);
VEK_EXPORT void qd_White(t_qd *x);
/* component * 65535 + 0.5 truncated to 16 bits, unclamped. */
VEK_EXPORT void qd_JRGBAToRGBColor(const t_jrgba *in, RGBColor *out);
/* value / 65535, alpha 1. */
VEK_EXPORT void qd_RGBColorToJRGBA(const RGBColor *in, t_jrgba *out);

VEK_EXPORT void qd_SetCPixel(t_jsurface *s, short x, short y, const RGBColor *c);
VEK_EXPORT void qd_GetCPixel(t_jsurface *s, double x, double y, RGBColor *c);

VEK_EXPORT void qd_SetRect(Rect *r, short left, short top, short right, short bottom);
VEK_EXPORT void qd_InsetRect(Rect *r, short dh, short dv);
VEK_EXPORT void qd_OffsetRect(Rect *r, short dh, short dv);
VEK_EXPORT void qd_InsetTRect(t_rect *r, double dx, double dy);
VEK_EXPORT void qd_OffsetTRect(t_rect *r, double dx, double dy);
/* 1 when all four members compare equal, else 0. */
VEK_EXPORT t_atom_long qd_EqualTRect(const t_rect *a, const t_rect *b);
/* 1 when the point lies in the rectangle, both edges included, else 0. */
VEK_EXPORT t_atom_long qd_TPtInTRect(double x, double y, const t_rect *r);
VEK_EXPORT void qd_TRectToRect(const t_rect *in, Rect *out);
VEK_EXPORT void qd_RectToTRect(const Rect *in, t_rect *out);
VEK_EXPORT void qd_TRectToRectZero(const t_rect *in, Rect *out);

VEK_EXPORT void qd_EraseRect(t_qd *x, const Rect *r);
VEK_EXPORT void qd_PaintRect(t_qd *x, const Rect *r);
VEK_EXPORT void qd_PaintTRect(t_qd *x, const t_rect *r);
VEK_EXPORT void qd_FrameRect(t_qd *x, const Rect *r);
VEK_EXPORT void qd_PaintOval(t_qd *x, const Rect *r);
VEK_EXPORT void qd_FrameOval(t_qd *x, const Rect *r);
/* Angles in degrees, 0 at twelve o'clock, clockwise. */
VEK_EXPORT void qd_PaintArc(t_qd *x, const Rect *r, double startAngle, double arcAngle);
VEK_EXPORT void qd_FrameArc(t_qd *x, const Rect *r, double startAngle, double arcAngle);
VEK_EXPORT void qd_PaintRoundRect(t_qd *x, const Rect *r, short ovalWidth, short ovalHeight);
VEK_EXPORT void qd_FrameRoundRect(t_qd *x, const Rect *r, short ovalWidth, short ovalHeight);
VEK_EXPORT void qd_OpenPoly(t_qd *x);
VEK_EXPORT void qd_OpenRgn(t_qd *x);
/* A new path the caller frees with qd_KillPoly (qd_DisposeRgn), or NULL when no polygon
   (region) is open. */
VEK_EXPORT t_jpath *qd_ClosePoly(t_qd *x);
VEK_EXPORT t_jpath *qd_CloseRgn(t_qd *x);
VEK_EXPORT void qd_PaintPoly(t_qd *x, t_jpath *p);
VEK_EXPORT void qd_PaintRgn(t_qd *x, t_jpath *p);
VEK_EXPORT void qd_FramePoly(t_qd *x, t_jpath *p);
VEK_EXPORT void qd_FrameRgn(t_qd *x, t_jpath *p);
/* Frees the path; NULL allowed. */
VEK_EXPORT void qd_KillPoly(t_qd *x, t_jpath *p);
VEK_EXPORT void qd_DisposeRgn(t_qd *x, t_jpath *p);

VEK_END_C

#endif
