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
       the first layout, freed by jbox_free) and, for a box of text as atoms, the atom buffer
       that b_text is the handle of in the second. */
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

/* The drawing parameters of a box: the patcher's defaults, then the box's own changes. */
typedef struct boxdrawparams {
    float d_inletheight;
    float d_inletvoffset; /* from the top */
    float d_outletheight;
    float d_outletvoffset; /* from the bottom */
    float d_spare;         /* the caller's value, never written */
    float d_cornersize;
    float d_borderthickness;
    t_jrgba d_bordercolor;
    t_jrgba d_fillcolor;
} t_boxdrawparams;

/* What a point over a box hits (jbox_hittest_view). */
enum { JBOX_HIT_NOTHING = 0, JBOX_HIT_BODY = 1, JBOX_HIT_INLET = 2, JBOX_HIT_OUTLET = 3 };

/* Fills params from the box's patcher (the defaults without one; border thickness 0 unless the
   box draws its outline), then lets the box's object change them ("getdrawparams": box, view,
   params). A corrupt box record posts "zgetfn (getdrawparams): corrupt object" and is not asked. */
VEK_EXPORT void jbox_getdrawparams(t_jbox *b, t_object *view, t_boxdrawparams *params);
/* Whole-box and contents redraw requests, batched until the patcher's redraw queue
   element runs. */
VEK_EXPORT void jbox_redraw(t_jbox *b);
VEK_EXPORT void jbox_redrawcontents(t_jbox *b);
/* The box's inlets (the object itself first when it draws its first inlet, then its chain) and
   outlets. */
VEK_EXPORT t_atom_long jbox_countinlets(t_jbox *b);
VEK_EXPORT t_atom_long jbox_countoutlets(t_jbox *b);
/* Inlet n (the object itself for 0 when it draws its first inlet) and outlet n; null past the
   end. */
VEK_EXPORT void *jbox_getinlet(t_jbox *b, t_atom_long n);
VEK_EXPORT void *jbox_getoutlet(t_jbox *b, t_atom_long n);
/* The rectangle of inlet or outlet n in box coordinates (the view may be null); radius, when
   given, receives the patcher's inlet corner radius. 0, or -1 when n is out of range. */
VEK_EXPORT t_atom_long jbox_getioletrect(t_jbox *b, t_object *view, t_atom_long n, t_rect *rect,
                                         double *radius, t_atom_long is_outlet);
/* Forgets the cached drawing x (whole numbers, box coordinates) of the box's inlets and outlets
   after a change; the next jbox_ioletx lays them all out again. */
VEK_EXPORT void jbox_layoutiolets(t_jbox *b);
/* Takes the chains of the box's object again after the object changed them, and lays them out. */
VEK_EXPORT void jbox_updateiolets(t_jbox *b);
/* Makes the newest object the box's object (an object box after making it): its "imbed" method
   when it has one, else the box draws its first inlet unless the class has none, and takes the
   object's chains. */
VEK_EXPORT void jbox_attachobject(t_jbox *b);
/* -1 when the view does not show the box (hidden in a locked view, or not in presentation in a
   presentation view), else 0. */
VEK_EXPORT t_atom_long jbox_hiddeninview(t_object *view, t_jbox *b);
/* What the point (view canvas coordinates) hits: JBOX_HIT_ kind into kind, the inlet or outlet
   number into index; answers the kind. */
VEK_EXPORT t_atom_long jbox_hittest_view(t_jbox *b, t_object *view, t_atom_long *kind,
                                         t_atom_long *index, double x, double y);
/* The smallest width at which the box's inlets and outlets fit; 0 without a patcher. */
VEK_EXPORT double jbox_minwidthforiolets(t_jbox *b);
/* Whether a cord may run from outlet n of the first box to inlet m of the second (negative:
   any): -1 yes, 0 no. */
VEK_EXPORT t_atom_long jbox_canconnect(t_jbox *outbox, t_atom_long n, t_jbox *inbox, t_atom_long m);
/* Reorders the inlets (outlets) of the box that shows a patcher after the inlet (outlet) box of
   the record moved, renumbers the cords at them and tells the patcher "inletoutlet". */
VEK_EXPORT void jbox_inletmoved(void *inlet, t_jbox *box);
VEK_EXPORT void jbox_outletmoved(void *outlet, t_jbox *box);
/* Gives the box's text to its text field ("settext"), read with the run lock of the box's
   scheduler held when lock is nonzero; nothing without a text. */
VEK_EXPORT void jbox_updatetextfield(t_jbox *b);
VEK_EXPORT void jbox_updatetextfield_safe(t_jbox *b, t_atom_long lock);
/* Sends the text field "settext" with the text; redraws a box that paints through an image. */
VEK_EXPORT void jbox_settext(t_jbox *b, const char *text);
/* Asks the patcher to give the box the keyboard focus ("grabfocus"). */
VEK_EXPORT void jbox_grabfocus(t_jbox *b);
/* Tells the patcher's views to show or hide the box's caption. */
VEK_EXPORT void jbox_show_caption(t_jbox *b);
VEK_EXPORT void jbox_hide_caption(t_jbox *b);
/* Asks the patcher to replace the box by the object ("replace"). */
VEK_EXPORT void jbox_replaceobject(t_jbox *b, t_object *object);
/* The assistance text of inlet (kind 1) or outlet (kind 2) index into text (at least 512 bytes);
   inletinfo receives the object's flag for an inlet (0 without one). */
VEK_EXPORT void jbox_getassist(char *text, t_jbox *b, t_atom_long kind, t_atom_long index,
                               char *inletinfo);
/* The help name of the box (its "description"); never null. */
VEK_EXPORT t_symbol *jbox_gethelpname(t_jbox *b);

/* Accessors of a box's attributes, with the conventions of the patcher's accessors
   (vek_jpatcher.h): getters answer 0 for a null box or a missing attribute, setters -1 for a
   null box, else the attribute interface's result; rectangles, points and sizes answer -1 when
   the attribute does not hold exactly four (two) values. */

/* "presentation_rect" when the view's "presentation" is set, else "patching_rect" (also for a
   null view). */
VEK_EXPORT t_errcode jbox_get_rect_for_view(t_object *box, t_object *view, t_rect *pr);
VEK_EXPORT t_errcode jbox_set_rect_for_view(t_object *box, t_object *view, const t_rect *pr);
/* The rectangle attribute of that name. */
VEK_EXPORT t_errcode jbox_get_rect_for_sym(t_object *box, t_symbol *attr, t_rect *pr);
VEK_EXPORT t_errcode jbox_set_rect_for_sym(t_object *box, t_symbol *attr, const t_rect *pr);
VEK_EXPORT t_errcode jbox_get_patching_rect(t_object *box, t_rect *pr);
VEK_EXPORT t_errcode jbox_set_patching_rect(t_object *box, const t_rect *pr);
VEK_EXPORT t_errcode jbox_get_presentation_rect(t_object *box, t_rect *pr);
VEK_EXPORT t_errcode jbox_set_presentation_rect(t_object *box, const t_rect *pr);
/* Sets the presentation rectangle, then, when that succeeded, the patching one. */
VEK_EXPORT t_errcode jbox_set_rect(t_object *box, const t_rect *pr);
VEK_EXPORT t_errcode jbox_get_patching_position(t_object *box, t_pt *ppt);
VEK_EXPORT t_errcode jbox_set_patching_position(t_object *box, const t_pt *ppt);
VEK_EXPORT t_errcode jbox_get_presentation_position(t_object *box, t_pt *ppt);
VEK_EXPORT t_errcode jbox_set_presentation_position(t_object *box, const t_pt *ppt);
/* The presentation position, then, when that succeeded, the patching one. */
VEK_EXPORT t_errcode jbox_set_position(t_object *box, const t_pt *ppt);
VEK_EXPORT t_errcode jbox_get_patching_size(t_object *box, t_size *psize);
VEK_EXPORT t_errcode jbox_set_patching_size(t_object *box, const t_size *psize);
VEK_EXPORT t_errcode jbox_get_presentation_size(t_object *box, t_size *psize);
VEK_EXPORT t_errcode jbox_set_presentation_size(t_object *box, const t_size *psize);
/* The presentation size, then, when that succeeded, the patching one. */
VEK_EXPORT t_errcode jbox_set_size(t_object *box, const t_size *psize);
/* The object the box holds (its firstin object), or the box itself when it holds none. */
VEK_EXPORT t_object *jbox_get_object(t_object *box);
/* "patcher"; patcherview_get_patcher is the same function. */
VEK_EXPORT t_object *jbox_get_patcher(t_object *box);
VEK_EXPORT t_object *jbox_get_nextobject(t_object *box);
VEK_EXPORT t_object *jbox_get_prevobject(t_object *box);
VEK_EXPORT t_object *jbox_get_textfield(t_object *box);
VEK_EXPORT t_symbol *jbox_get_vekclass(t_object *box);
VEK_EXPORT t_symbol *jbox_get_varname(t_object *box);
VEK_EXPORT t_errcode jbox_set_varname(t_object *box, t_symbol *name);
VEK_EXPORT t_symbol *jbox_get_id(t_object *box);
VEK_EXPORT t_symbol *jbox_get_fontname(t_object *box);
VEK_EXPORT t_errcode jbox_set_fontname(t_object *box, t_symbol *name);
VEK_EXPORT double jbox_get_fontsize(t_object *box);
VEK_EXPORT t_errcode jbox_set_fontsize(t_object *box, double size);
/* "color"; the cord's accessors of the same name are the same functions. */
VEK_EXPORT t_errcode jbox_get_color(t_object *box, t_jrgba *prgba);
VEK_EXPORT t_errcode jbox_set_color(t_object *box, const t_jrgba *prgba);
VEK_EXPORT char jbox_get_hidden(t_object *box);
VEK_EXPORT t_errcode jbox_set_hidden(t_object *box, t_atom_long c);
VEK_EXPORT char jbox_get_hinttrack(t_object *box);
VEK_EXPORT t_errcode jbox_set_hinttrack(t_object *box, t_atom_long c);
VEK_EXPORT char jbox_get_background(t_object *box);
VEK_EXPORT t_errcode jbox_set_background(t_object *box, t_atom_long c);
VEK_EXPORT char jbox_get_ignoreclick(t_object *box);
VEK_EXPORT t_errcode jbox_set_ignoreclick(t_object *box, t_atom_long c);
VEK_EXPORT char jbox_get_outline(t_object *box);
VEK_EXPORT t_errcode jbox_set_outline(t_object *box, t_atom_long c);
VEK_EXPORT char jbox_get_mousedragdelta(t_object *box);
VEK_EXPORT t_errcode jbox_set_mousedragdelta(t_object *box, t_atom_long c);
VEK_EXPORT char jbox_get_canhilite(t_object *box);
VEK_EXPORT char jbox_get_drawfirstin(t_object *box);
VEK_EXPORT char jbox_get_growy(t_object *box);
VEK_EXPORT char jbox_get_growboth(t_object *box);
VEK_EXPORT char jbox_get_nogrow(t_object *box);
VEK_EXPORT char jbox_get_drawinlast(t_object *box);
/* Replaces the box's hint text by a copy of text (null or empty: none), telling no one. */
VEK_EXPORT void jbox_set_hintstring(t_object *box, const char *text);

/* Box layers: a box's named off-screen pictures, kept per box, per view and per name. Inside a
   box's paint method: jbox_start_layer; when it answers a context, draw into it and call
   jbox_end_layer; then always jbox_paint_layer. box is the box or the object it holds. */
/* The context to draw the layer into now, or null while its picture is still valid (or the
   size is empty). A width or height of 0 takes the box's rectangle in the view. */
VEK_EXPORT t_jgraphics *jbox_start_layer(t_object *box, t_object *view, t_symbol *name,
                                         double width, double height);
/* Closes the layer's context; -1 without a layer or an open context. */
VEK_EXPORT t_errcode jbox_end_layer(t_object *box, t_object *view, t_symbol *name);
/* Draws the layer's picture at (x, y) canvas units into the view's current drawing context; -1
   when an argument, the layer, its picture or the context is missing. */
VEK_EXPORT t_errcode jbox_paint_layer(t_object *box, t_object *view, t_symbol *name, double x,
                                      double y);
/* Marks the named layer (a null name: every layer) for redrawing in the view (a null view: every
   view of the box's patcher); the answer of the last view reached, 0 when none. */
VEK_EXPORT t_errcode jbox_invalidate_layer(t_object *box, t_object *view, t_symbol *name);
/* Drops the named layer in the view or, with a null view, in every view of the patcher. */
VEK_EXPORT t_errcode jbox_remove_layer(t_object *box, t_object *view, t_symbol *name);

VEK_END_C

#endif
