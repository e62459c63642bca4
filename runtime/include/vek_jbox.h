/* vek_jbox.h: the box base every object shown in a patcher box begins with: its record, the
   attributes jbox_initclass gives a box class, and the making, finishing and freeing of boxes.
   Threads: main thread only. */
#ifndef VEK_JBOX_H
#define VEK_JBOX_H

#include "vek_jgraphics.h"
#include "vek_types.h"

VEK_BEGIN_C

struct jpatcher;
struct dictionary;

/* Class flags read by jbox_initclass. */
enum {
    JBOX_CLASS_COLOR = 0x2000,
    JBOX_CLASS_TEXTFIELD = 0x800,
    JBOX_CLASS_FONTATTR = 0x40000,
    JBOX_CLASS_FIXWIDTH = 0x80000,
    JBOX_CLASS_HIDDENCLICK = 0x80
};

/* Creation flags given to jbox_new (the low 24 bits are read). */
enum {
    JBOX_DRAWFIRSTIN = 0x1,
    JBOX_NODRAWBOX = 0x2,
    JBOX_DRAWINLAST = 0x4,
    JBOX_NOGROW = 0x10,
    JBOX_GROWY = 0x20,
    JBOX_GROWBOTH = 0x40,
    JBOX_IGNORELOCKCLICK = 0x80,
    JBOX_HILITE = 0x100,
    JBOX_BACKGROUND = 0x200,
    JBOX_TEXTFIELD = 0x800,
    JBOX_MOUSEDRAGDELTA = 0x1000,
    JBOX_TEXTASATOMS = 0x4000,
    JBOX_VIEWFLAGA = 0x8000,
    JBOX_VIEWFLAGB = 0x10000,
    JBOX_VIEWFLAGC = 0x20000
};

/* The header of every box class's record. Fields in their fixed order. */
typedef struct jbox {
    t_object b_ob;
    void *b_obex;
    struct jpatcher *b_patcher;
    t_rect b_patching_rect;
    t_rect b_presentation_rect;
    t_symbol *b_varname;
    t_symbol *b_id;
    t_object *b_firstin;
    t_object *b_textfield;
    t_symbol *b_fontname;
    double b_fontsize;
    char *b_hint; /* owned */
    t_jrgba b_color;
    /* The box base keeps the drawing x of its inlets and outlets in the first word (made by
       the first layout, freed by jbox_free). */
    void *b_reserved[2];
    void **b_text; /* handle of the box text's atom buffer, or null */
    t_atom_long b_mark;
    char b_redrawrequest;
    char b_hidden;
    char b_canhilite;
    char b_background;
    char b_ignoreclick;
    char b_bogus;
    char b_drawfirstin;
    char b_outline;
    char b_growy;
    char b_growboth;
    char b_nogrow;
    char b_drawinlast;
    char b_paintoverchildren;
    char b_mousedragdelta;
    char b_presentation;
    char b_viewflaga;
    char b_draghilite;
    char b_viewflagb;
    char b_hinttrack;
    char b_fontface;
    char *b_annotation; /* owned */
    char b_opaque;
    char b_useimagebuffer;
    char b_viewflagc;
    char b_editactive;
    t_symbol *b_prototypename;
    char b_newobjtext;
    t_object *b_dropview;
} t_jbox;

/* Gives a box class the box attributes and methods; call right after class_new; 0. */
VEK_EXPORT t_errcode jbox_initclass(t_class *c, t_atom_long flags);
/* Fills a freshly allocated box from its arguments (the patcher and the box dictionary, or the
   dictionary alone for a dictionary-constructor class); 0. */
VEK_EXPORT t_errcode jbox_new(t_jbox *b, t_atom_long flags, t_atom_long argc, t_atom *argv);
/* Finishes a box once its class has made its inlets, outlets and state. */
VEK_EXPORT void jbox_ready(t_jbox *b);
/* Releases what the box base owns; the class frees its own state. */
VEK_EXPORT void jbox_free(t_jbox *b);
/* Passes the box's rectangles through the rectangle rule again. */
VEK_EXPORT void jbox_validaterects(t_jbox *b);
/* The rectangle rule for "patching_rect" or "presentation_rect". */
VEK_EXPORT void jbox_storerect(t_jbox *b, t_symbol *which, double x, double y, double width,
                               double height);
/* Adjusts a proposed rectangle's size in place; 0 when the object refused the change. */
VEK_EXPORT t_atom_long jbox_constrainsize(t_symbol *which, t_jbox *b, t_rect *r);
/* Copies the rectangle chosen by which into out (any other symbol leaves it). */
VEK_EXPORT void jbox_rect_for_sym(t_rect *out, t_symbol *which, t_jbox *b);
/* Sets the box's font and tells the patcher "fontchanged". */
VEK_EXPORT void jbox_setfont(t_jbox *b, t_symbol *fontname, double fontsize, t_atom_long fontface);
/* Gives the box a scripting name unique in its patcher. */
VEK_EXPORT void jbox_setvarname_unique(t_jbox *b, t_symbol *name);
/* Writes the box's entry of the patcher file into d; 0. */
VEK_EXPORT t_errcode jbox_appendtodictionary(t_jbox *b, struct dictionary *d);
/* 1 when the attribute's value equals its default, else 0. */
VEK_EXPORT t_atom_long jbox_attrisdefault(t_object *x, t_symbol *attrname);
/* The box's "notify" method. */
VEK_EXPORT t_errcode jbox_notify(t_jbox *b, t_symbol *s, t_symbol *msg, void *sender, void *data);

VEK_END_C

#endif
