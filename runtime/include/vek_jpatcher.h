/* vek_jpatcher.h: the patcher document: its record, its file form and the notifications that
   tell its views of every change.
   Threads: main thread only, except the three notify calls, which defer themselves to the main
   thread when called elsewhere. */
#ifndef VEK_JPATCHER_H
#define VEK_JPATCHER_H

#include "vek_jgraphics.h"
#include "vek_hashtab.h"
#include "vek_linklist.h"
#include "vek_qelem.h"
#include "vek_types.h"

VEK_BEGIN_C

struct dictionary;
struct jbox;

/* State kept while old text patchers are read. */
typedef struct jpatcher_oldstate {
    t_symbol *o_name;
    short o_value; /* -1 at reset and after "pop" */
    double o_number;
    t_atom_long o_count;
} t_jpatcher_oldstate;

/* A patcher (class "jpatcher" in "nobox"). Fields in their fixed order; reach them through
   the attribute interface from outside the patcher. */
typedef struct jpatcher {
    t_object p_ob;
    void *p_obex;
    t_linklist *p_boxes; /* back (first) to front (last) */
    t_linklist *p_lines;
    t_linklist *p_views;
    struct jbox *p_box; /* the box holding this patcher, or null */
    t_atom_long p_loadbangserial;
    t_object *p_nextloadbang;
    t_rect p_defrect;
    t_symbol *p_title;
    t_symbol *p_name;
    t_symbol *p_filename;
    t_atom_long p_path;
    t_atom_long p_nextboxnumber;
    t_jrgba p_bgcolor;
    t_object *p_controller;
    t_object *p_updatequeue;
    t_hashtab *p_nametable;
    struct dictionary *p_idmap;
    t_linklist *p_newobjects;
    t_object *p_previouspatcher;
    t_object *p_previousbox;
    struct jbox *p_lastbox;
    t_jpatcher_oldstate *p_oldstate;
    t_object *p_lastline;
    t_atom_long p_hidenewobjects;
    t_atom_long p_oldlinecount;
    t_pt p_placementoffset;
    t_object *p_pendingviewcommands;
    char p_freeingboxes;
    char p_locked;
    char p_noedit;
    char p_noeditbyparent;
    char p_cansave;
    char p_bglocked;
    char p_compiled;
    char p_freed;
    t_object *p_owner;
    t_size p_gridsize;
    t_size p_scale;
    double p_inlettargetwidth;
    double p_inletscaleratio;
    double p_drawingparameter;
    t_jrgba p_locked_iocolor;
    t_jrgba p_unlocked_iocolor;
    double p_drawingparameters[15];
    t_atom_long p_boxanimatetime;
    char p_presentation;
    char p_freebangsent;
    char p_windowflags[2];
    char p_enablehscroll;
    char p_enablevscroll;
    char p_openinpresentation;
    char p_toolbarvisible;
    t_symbol *p_toolbarid;
    t_symbol *p_default_fontname;
    double p_default_fontsize;
    t_atom_long p_default_fontface;
    t_symbol *p_globalpatchername;
    t_symbol *p_uniquekey;
    t_object *p_collective;
    t_linklist *p_pvars;
    t_symbol *p_defaultfocusbox;
    t_jrgba p_editing_bgcolor;
    t_jrgba p_default_plcolor;
    char p_imbed;
    char p_notifyguard;
    char p_gridonopen;
    char p_gridsnaponopen;
    char p_imprint;
    char p_importing;
    char p_untitled;
    char p_savingdefault;
    char p_traversemark;
    char p_save_frozen_text;
    char p_markmoved;
    double p_inletinset;
    t_jrgba p_default_sigplcolor;
    t_jrgba p_default_matrixplcolor;
    t_symbol *p_originname;
    t_object *p_obtrusiveerrors;
    t_jrgba p_edit_framecolor;
    t_rect p_openrect;
    t_linklist *p_boxlisteners;
    t_atom_long p_fileversion;
    t_atom_long p_selectionbit;
    t_object *p_dspchain;
    t_linklist *p_dependencies;
    t_object *p_dependencylist;
    double p_zoomfactor;
    double p_devicewidth;
    double p_deviceheight;
    t_object *p_filewatcher;
    t_atom_long p_dirtyreference;
    t_symbol *p_classnamespace;
    t_linklist *p_tabs;
    t_atom_long p_showrootpatcherontab;
    t_object *p_tabentry;
    t_qelem *p_qelem;
    char p_lockededit;
    char p_statusbarvisible;
    char p_cordoutline;
    double p_cordstyle[12];
    t_object *p_project;
    t_atom_long p_showcpuusage;
    t_symbol *p_savetoolbarid;
    t_symbol *p_readonlytoolbarid;
    t_symbol *p_description;
    t_symbol *p_digest;
    t_symbol *p_tags;
    char p_ishelpfile;
    char p_outletsdisabled; /* set while a stack overflow's error is shown */
    t_atom_long p_tempmask; /* current bit of the temp box stack, 0 outside a pass */
    void *p_boxids;         /* the patcher's own index of box ids, so ids need no walk */
    char p_modsallowed;     /* an abstraction's instance that may be changed in place */
    char p_classinstance;   /* made from a file as an instance ("setclass"), not edited as one */
} t_jpatcher;

/* Writes the patcher under "patcher" into d; 0, or -1 without d. */
VEK_EXPORT t_errcode jpatcher_appendtodictionary(t_jpatcher *x, struct dictionary *d);
/* Appends "boxes" (all, or those sharing a bit with the selection bit) to d. */
VEK_EXPORT t_errcode jpatcher_appendboxes(t_jpatcher *x, struct dictionary *d,
                                          t_atom_long selected);
/* Appends "lines" to d. */
VEK_EXPORT t_errcode jpatcher_appendlines(t_jpatcher *x, struct dictionary *d,
                                          t_atom_long selected);
/* Appends "dependency_cache" to d; 0. */
VEK_EXPORT t_errcode jpatcher_appenddependencycache(t_jpatcher *x, struct dictionary *d);
/* Appends "appversion" to d; 0, or -1 when no dictionary could be made. */
VEK_EXPORT t_errcode jpatcher_appendappversion(struct dictionary *d);
/* Restores the patcher from its dictionary (the load); 0. */
VEK_EXPORT t_errcode jpatcher_readdictionary(t_jpatcher *x, struct dictionary *d);
/* Makes the parameters, boxes and cords of d (or of its "patcher" dictionary); 0. */
VEK_EXPORT t_errcode jpatcher_restorefromdictionary(t_jpatcher *x, struct dictionary *d);
/* The file type the patcher saves as ("JSON" for the "box" namespace). */
VEK_EXPORT t_symbol *jpatcher_getsavetype(t_jpatcher *x);
/* Gives the patcher its file name and folder ("filename" method). */
VEK_EXPORT void jpatcher_setfilename(t_jpatcher *x, const char *name, t_atom_long path);
/* Writes the patcher's JSON to the file, replacing it in one step; 0 or the file error. */
VEK_EXPORT t_errcode jpatcher_saveto(t_jpatcher *x, const char *name, t_atom_long path);
/* Puts every field with a reset value back to it and enters the patcher in the global table. */
VEK_EXPORT void jpatcher_reset(t_jpatcher *x);
/* Sends "freebang" once to every object of the patcher, innermost subpatchers first. */
VEK_EXPORT void jpatcher_freebang(t_jpatcher *x);
/* A new box id "obj-%ld" no box of the patcher has. */
VEK_EXPORT t_symbol *jpatcher_newboxid(t_jpatcher *x);
/* The first box with that id, or null. */
VEK_EXPORT struct jbox *jpatcher_boxbyid(t_jpatcher *x, t_symbol *id);
/* The box of that scripting name, or null. */
VEK_EXPORT struct jbox *jpatcher_getnamedbox(t_jpatcher *x, t_symbol *name);
/* Path resolution: components separated by colons (a leading colon means "global"), each a
   scripting name (name.N: instance N of a "poly~" box), "parent", or "global" first (a patcher's
   global name). The box the path names, or null; *attr (when given) receives the attribute of a
   name::attribute path, *holder (the _ex form) the patcher that holds the answer. Nothing is
   changed or posted. */
VEK_EXPORT struct jbox *jpatcher_resolvebox(t_jpatcher *x, t_symbol *path, t_symbol **attr);
VEK_EXPORT struct jbox *jpatcher_resolvebox_ex(t_jpatcher *x, t_symbol *path, t_symbol **attr,
                                               t_jpatcher **holder);
/* The object in the box the path names (the box when it holds none), or null. */
VEK_EXPORT t_object *jpatcher_resolveobj(t_jpatcher *x, t_symbol *path, t_symbol **attr);
/* The patcher the path leads to (a box's subpatcher, or the patcher a step reached), or null. */
VEK_EXPORT t_jpatcher *jpatcher_resolvepatcher(t_jpatcher *x, t_symbol *path);
/* The same by box ids ("obj-3::obj-12"); null when a step finds nothing. */
VEK_EXPORT struct jbox *jpatcher_resolvebox_boxpath(t_jpatcher *x, t_symbol *path);
VEK_EXPORT t_object *jpatcher_resolveobj_boxpath(t_jpatcher *x, t_symbol *path);
/* A patch cord (class "jpatchline"; free it with object_free) in the patcher of the first atom,
   from a saved cord dictionary or from four atoms: source box, outlet, destination box, inlet,
   a box given as its id, its scripting name or itself; connected when it has both ends. Null,
   with an error for a missing patcher or a bad saved end, when no cord can be made. */
VEK_EXPORT void *jpatchline_new(t_symbol *s, t_atom_long argc, t_atom *argv);
/* A cord's own drawing for connections of one type: the cord, the patcher view (its "paint"
   context drawn in), whether the cord is selected, and a second flag. */
typedef void (*t_jpatchline_paintfn)(t_object *line, t_object *view, char selected, char flag);
/* Registers, or replaces, the drawing of cords whose connection has that type: a cord takes it
   when made or reconnected, a replacement reaches the cords of the type at once. a and b are
   kept for the caller. Nothing for a null type or function. */
VEK_EXPORT void jpatchline_addpaintmethod(t_symbol *type, t_jpatchline_paintfn paint, double a,
                                          double b);
/* Tells every view "patchernotify" what (deferred off the main thread). */
VEK_EXPORT void jpatcher_patchernotify(t_jpatcher *x, t_symbol *what);
/* The patcher's handling of a box change, then every view "boxnotify" (deferred off the main
   thread). */
VEK_EXPORT void jpatcher_boxnotify(struct jbox *box, t_symbol *what, t_jpatcher *x);
/* Tells every view "linenotify" what about the cord (deferred off the main thread). */
VEK_EXPORT void jpatcher_linenotify(t_object *line, t_symbol *what, t_jpatcher *x);
/* The patcher of the containing box (or the owner's answer), or null. */
VEK_EXPORT t_jpatcher *jpatcher_parentpatcher(t_jpatcher *x);
/* Sets the attribute "dirty" (only its clients hear it: "attr_modified"); 0 or an error. */
VEK_EXPORT t_errcode jpatcher_set_dirty(t_jpatcher *x, char dirty);
/* Replaces the project the patcher belongs to (null: none). */
VEK_EXPORT void jpatcher_setproject(t_jpatcher *x, t_object *project);

/* The font of boxes made in the patcher: without a font of its own, *name takes the name of
   font number given, which is answered; otherwise *size (when given) and *name take the
   patcher's, and 0 is answered. */
VEK_EXPORT short jpatcher_getboxfont(t_jpatcher *x, short fontnumber, short *size, t_symbol **name);
/* 1 when the object's "box" attribute names a box of that class, else 0. */
VEK_EXPORT t_atom_long object_box_classis(t_object *x, t_symbol *classname);
/* A new visible patcher named "Untitled<n>" (n counts from 1 in each run), or null. */
VEK_EXPORT t_jpatcher *jpatcher_newuntitled(void);
/* Evaluates old text into the patcher, bound to "#P" (and to "#PO" with the flag); 0. */
VEK_EXPORT t_errcode jpatcher_evalbinbuf(t_jpatcher *x, struct binbuf *b, t_atom_long flag);

/* Tells the listener's clients (object_notify) that the patcher's outermost transaction begins
   or ends; without a listener, the clients of every view of the patcher. */
VEK_EXPORT void jpatcher_notifybegintransaction(t_object *listener, t_object *patcher);
VEK_EXPORT void jpatcher_notifyendtransaction(t_object *listener, t_object *patcher);
/* The first top-level window whose view shows a top-level patcher of that file name (and path,
   when nonzero), or null. */
VEK_EXPORT t_object *jpatcher_findwindowbyfile(t_symbol *filename, short path);
/* 1, after posting an obtrusive error on the object, when the message debugger is using an
   object of the patcher; else 0. */
VEK_EXPORT t_atom_long jpatcher_debuggerbusy(t_object *patcher);
/* What kind of patcher it is, into text (512 bytes): "abstraction <file>", "subpatcher <args>",
   "<box class> <file>", or empty for a top-level patcher. */
VEK_EXPORT void jpatcher_describekind(t_object *patcher, char *text);
/* The title (*flag 1) when not empty, else the name or the empty symbol (*flag 0). */
VEK_EXPORT t_symbol *jpatcher_gettitleorname(t_atom_long *flag, t_object *patcher);
/* Reads the object defaults' value of the attribute for the object into *color when it has at
   least four numbers; otherwise *color is left as it was. */
VEK_EXPORT void jpatcher_getdefaultcolor(t_object *o, t_jrgba *color, t_symbol *attr);

/* Accessors of a patcher's and a patch cord's attributes. Each reads or writes the attribute
   through the attribute interface, so a change passes its setter and notifications. A getter
   answers 0 (null, the empty value) for a null object or a missing attribute; a setter answers
   -1 for a null object, else the attribute interface's result. Getters of several numbers
   answer 0, or -1 when the attribute does not hold exactly that many. Char values are passed
   as their low 8 bits. Objects and symbols answered are not the caller's to free. */

/* 1 when the object's class is "jpatcher", else 0. */
VEK_EXPORT t_atom_long jpatcher_is_patcher(t_object *p);
/* The box the patcher is shown in. */
VEK_EXPORT t_object *jpatcher_get_box(t_object *p);
VEK_EXPORT t_object *jpatcher_get_firstobject(t_object *p);
VEK_EXPORT t_object *jpatcher_get_lastobject(t_object *p);
VEK_EXPORT t_object *jpatcher_get_firstline(t_object *p);
VEK_EXPORT t_object *jpatcher_get_firstview(t_object *p);
VEK_EXPORT t_object *jpatcher_get_controller(t_object *p);
VEK_EXPORT t_object *jpatcher_get_toppatcher(t_object *p);
/* jpatcher_parentpatcher of the patcher. */
VEK_EXPORT t_object *jpatcher_get_parentpatcher(t_object *p);
VEK_EXPORT t_symbol *jpatcher_get_title(t_object *p);
VEK_EXPORT t_errcode jpatcher_set_title(t_object *p, t_symbol *title);
VEK_EXPORT t_symbol *jpatcher_get_name(t_object *p);
VEK_EXPORT t_symbol *jpatcher_get_filepath(t_object *p);
VEK_EXPORT t_symbol *jpatcher_get_filename(t_object *p);
VEK_EXPORT t_symbol *jpatcher_get_parentclass(t_object *p);
/* The class name; jbox_get_vekclass is the same function. */
VEK_EXPORT t_symbol *jpatcher_get_vekclass(t_object *p);
VEK_EXPORT t_atom_long jpatcher_get_count(t_object *p);
VEK_EXPORT char jpatcher_get_noedit(t_object *p);
VEK_EXPORT char jpatcher_get_dirty(t_object *p);
/* "fileversion" read as a char. */
VEK_EXPORT char jpatcher_get_fileversion(t_object *p);
/* patcherview_set_locked is the same function. */
VEK_EXPORT t_errcode jpatcher_set_locked(t_object *p, t_atom_long locked);
/* Either out pointer may be null; -1 for a null patcher. */
VEK_EXPORT t_errcode jpatcher_get_gridsize(t_object *p, double *x, double *y);
VEK_EXPORT t_errcode jpatcher_set_gridsize(t_object *p, double x, double y);
/* "rect"; patcherview_get_rect and patcherview_set_rect are the same functions. */
VEK_EXPORT t_errcode jpatcher_get_rect(t_object *p, t_rect *pr);
VEK_EXPORT t_errcode jpatcher_set_rect(t_object *p, const t_rect *pr);
/* "bgcolor"; textfield_get_bgcolor and textfield_set_bgcolor are the same functions. */
VEK_EXPORT t_errcode jpatcher_get_bgcolor(t_object *p, t_jrgba *prgba);
VEK_EXPORT t_errcode jpatcher_set_bgcolor(t_object *p, const t_jrgba *prgba);

/* Either out pointer may be null; -1 for a null cord. */
VEK_EXPORT t_errcode jpatchline_get_startpoint(t_object *l, double *x, double *y);
VEK_EXPORT t_errcode jpatchline_get_endpoint(t_object *l, double *x, double *y);
VEK_EXPORT t_atom_long jpatchline_get_nummidpoints(t_object *l);
VEK_EXPORT t_atom_long jpatchline_get_outletnum(t_object *l);
VEK_EXPORT t_atom_long jpatchline_get_inletnum(t_object *l);
VEK_EXPORT t_object *jpatchline_get_box1(t_object *l);
VEK_EXPORT t_object *jpatchline_get_box2(t_object *l);
VEK_EXPORT t_object *jpatchline_get_nextline(t_object *l);
VEK_EXPORT char jpatchline_get_pending(t_object *l);
VEK_EXPORT char jpatchline_get_straightstart(t_object *l);
VEK_EXPORT t_errcode jpatchline_set_straightstart(t_object *l, t_atom_long c);
VEK_EXPORT char jpatchline_get_straightend(t_object *l);
VEK_EXPORT t_errcode jpatchline_set_straightend(t_object *l, t_atom_long c);
VEK_EXPORT double jpatchline_get_straightthresh(t_object *l);
VEK_EXPORT t_errcode jpatchline_set_straightthresh(t_object *l, double thresh);
/* "color" and "hidden": the box accessors of the same names (jbox_get_color, ...). */
VEK_EXPORT t_errcode jpatchline_get_color(t_object *l, t_jrgba *prgba);
VEK_EXPORT t_errcode jpatchline_set_color(t_object *l, const t_jrgba *prgba);
VEK_EXPORT char jpatchline_get_hidden(t_object *l);
VEK_EXPORT t_errcode jpatchline_set_hidden(t_object *l, t_atom_long c);

VEK_END_C

#endif
