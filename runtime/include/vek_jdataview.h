/* vek_jdataview.h: data views: tables whose cells a client object supplies by messages, with
   columns, rows as row ids in sections, and their look. Threads: the main thread, except the
   redraw calls, which any thread may make. */
#ifndef VEK_JDATAVIEW_H
#define VEK_JDATAVIEW_H

#include "vek_dictionary.h"
#include "vek_jgraphics.h"
#include "vek_types.h"

/* Declares the C interface to tables that hold row ids and columns while a client object keeps the
   cell contents and answers for them by messages. A table comes from jdataview_new, gets its
   client through jdataview_setclient, and is then filled with columns and row ids. One table can
   appear in several patcher views, so some calls name a view and others address the table as a
   whole. Columns are created and looked up through the table, then configured through the jcolumn_
   calls, which need the column alone. Argument order varies between calls: the table is not always
   the first parameter. */
VEK_BEGIN_C

typedef struct t_jdataview t_jdataview;
/* Incomplete here, like the table and section types: callers hold pointers and go through the
   functions, so the fields can change without touching client code. */
typedef struct t_jcolumn t_jcolumn;
typedef struct t_jdataview_section t_jdataview_section;
/* A row as the client knows it; 0 is no row. */
typedef t_ptr_int t_rowid;

/* The record a client's "sortdata" receives, valid during one sort. */
#pragma pack(push, 2)
typedef struct t_privatesortrec {
    t_jcolumn *p_col;
    char p_fwd; /* 1 ascending */
    /* The packing of 2 fixes this offset: with 8-byte pointers p_col fills bytes 0 to 7, p_fwd
       byte 8, and p_client starts at 10 instead of 16. A client built with other packing would
       read wrong pointers here and in p_dv, which starts at 18. */
    t_object *p_client;
    t_jdataview *p_dv;
} t_privatesortrec;
#pragma pack(pop)

VEK_EXPORT t_jdataview *jdataview_new(void);
VEK_EXPORT void jdataview_setclient(t_jdataview *x, t_object *client);
VEK_EXPORT t_object *jdataview_getclient(t_jdataview *x);
/* Sends the notification to every view, in view order. */
VEK_EXPORT void jdataview_notify(t_jdataview *x, t_symbol *s, void *arg);

VEK_EXPORT void jdataview_patchervis(t_jdataview *x, t_object *pv, t_object *box);
VEK_EXPORT void jdataview_patcherinvis(t_jdataview *x, t_object *pv);
/* Keyed on the box rather than the table. The container size comes in by value, while width and
   height are pointers to the caller's doubles. */
VEK_EXPORT t_atom_long jdataview_containersizechange(t_object *box, double cw, double ch,
                                                     double *width, double *height, int asr,
                                                     int asb);

/* Rows and sections. */
VEK_EXPORT void jdataview_addrow(t_jdataview *x, t_rowid id);
/* The count gives the length of ids, so no terminating 0 is needed, unlike in the arrays that
   jdataview_getallrowids returns. */
VEK_EXPORT void jdataview_addrows(t_jdataview *x, t_atom_long count, const t_rowid *ids);
/* The id comes first and the table last; the plural call below starts with the count and puts the
   table before the section. */
VEK_EXPORT void jdataview_addrowtosection(t_rowid id, t_jdataview_section *section, t_jdataview *x);
VEK_EXPORT void jdataview_addrowstosection(t_atom_long count, t_jdataview *x,
                                           t_jdataview_section *section, const t_rowid *ids);
/* The returned section is what jdataview_addrowtosection and jdataview_setsectionopen take, so a
   section has to be added before rows can be directed into it. */
VEK_EXPORT t_jdataview_section *jdataview_addsection(t_jdataview *x, const char *name, void *assoc,
                                                     char hasheader);
VEK_EXPORT void jdataview_setsectionopen(char open, t_jdataview_section *section, t_jdataview *x);
VEK_EXPORT t_jdataview_section *jdataview_getsection(t_jdataview *x, t_atom_long index);
VEK_EXPORT t_atom_long jdataview_getnumsections(t_jdataview *x);
VEK_EXPORT void jdataview_deleterow(t_jdataview *x, t_rowid id);
/* When passing an array from jdataview_getallrowids, leave its terminator out of count: for ids 5,
   9, 0 the count is 2. */
VEK_EXPORT void jdataview_deleterows(t_jdataview *x, t_atom_long count, const t_rowid *ids);
VEK_EXPORT void jdataview_deleteselectedrowsforview(t_object *pv, t_jdataview *x);
VEK_EXPORT void jdataview_deleteselectedrows(t_jdataview *x);
VEK_EXPORT void jdataview_clear(t_jdataview *x);
VEK_EXPORT t_atom_long jdataview_getnumrows(t_jdataview *x);
/* Goes from id to number, whatever the name suggests: the row id is the input, and the section
   comes back through the pointer. */
VEK_EXPORT t_atom_long jdataview_row2id(t_jdataview *x, t_rowid id, t_jdataview_section **section);
/* New zero-terminated arrays (sysmem_freeptr), or null when empty. */
VEK_EXPORT t_rowid *jdataview_getallrowids(t_jdataview *x);
/* No count is passed, so the end of ids has to be marked in the array itself; 0 can serve because
   it is no row. */
VEK_EXPORT void jdataview_getrowstext(t_jdataview *x, const t_rowid *ids, char **text);
VEK_EXPORT void jdataview_showrow(t_jdataview *x, t_rowid id);
VEK_EXPORT void jdataview_scrolltotop(t_jdataview *x);

/* Redraws, from any thread. */
VEK_EXPORT void jdataview_redrawrow(t_jdataview *x, t_rowid id);
VEK_EXPORT void jdataview_redrawcell(t_jdataview *x, t_symbol *colname, t_rowid id);
/* The id and the enable flag are both integers on either side of the table, so swapping them may
   compile without a warning. */
VEK_EXPORT void jdataview_enablerow(t_rowid id, t_jdataview *x, t_atom_long enable);
VEK_EXPORT void jdataview_enablecell(t_rowid id, t_jdataview *x, t_symbol *colname,
                                     t_atom_long enable);

/* Selection and editing. */
VEK_EXPORT void jdataview_selectcell(t_jdataview *x, t_symbol *colname, t_rowid id);
/* Here the table precedes the view, whereas the calls ending in "forview" take the view first. */
VEK_EXPORT void jdataview_selectcellinview(t_jdataview *x, t_object *pv, t_symbol *colname,
                                           t_rowid id);
VEK_EXPORT void jdataview_selectallforview(t_object *pv, t_jdataview *x);
VEK_EXPORT t_atom_long jdataview_getnumselectedrowsforview(t_object *pv, t_jdataview *x);
VEK_EXPORT t_atom_long jdataview_getnumselectedrows(t_jdataview *x);
VEK_EXPORT t_rowid *jdataview_getselectedrowsforview(t_object *pv, t_jdataview *x);
VEK_EXPORT void jdataview_forcecellvisible(t_jdataview *x, t_symbol *colname, t_rowid id);
VEK_EXPORT void jdataview_editcell(t_jdataview *x, t_symbol *colname, t_rowid id);
/* A view passes the text typed so far; the matching row of the type-select column is selected. */
VEK_EXPORT void jdataview_typeselect(t_jdataview *x, const char *typed);
/* Chooses the column that jdataview_typeselect matches against, given as a column pointer and not
   by name. */
VEK_EXPORT void jdataview_settypeselectcolumn(t_jdataview *x, t_jcolumn *col);

/* Columns. */
VEK_EXPORT t_jcolumn *jdataview_addcolumn(t_jdataview *x, t_symbol *name, t_symbol *before);
VEK_EXPORT t_jcolumn *jdataview_addcolumn_hidden(t_jdataview *x, t_symbol *name, t_symbol *before);
VEK_EXPORT void jdataview_deletecolumn(t_jdataview *x, t_jcolumn *col);
VEK_EXPORT t_jcolumn *jdataview_getnamedcolumn(t_jdataview *x, t_symbol *name);
/* The id is the one jcolumn_getid answers; jdataview_getnthcolumn takes an index instead, so the
   two numbers must not be mixed. */
VEK_EXPORT t_jcolumn *jdataview_getcolumnbyid(t_jdataview *x, t_atom_long id);
VEK_EXPORT t_jcolumn *jdataview_getnthcolumn(t_jdataview *x, t_atom_long index);
VEK_EXPORT t_atom_long jdataview_getnumcolumns(t_jdataview *x);
/* Takes the address of a dictionary pointer, while the restoring call takes the pointer itself:
   pass &d here and d there. */
VEK_EXPORT void jdataview_savecolumnwidths(t_jdataview *x, t_dictionary **d);
VEK_EXPORT void jdataview_restorecolumnwidths(t_jdataview *x, t_dictionary *d);

/* Sorting. */
VEK_EXPORT void jdataview_sort(t_jdataview *x, t_symbol *colname, t_atom_long fwd);
VEK_EXPORT void jdataview_resort(t_jdataview *x);
/* Takes no direction, unlike jdataview_sort, and puts the column name before the table. */
VEK_EXPORT void jdataview_sortcolumn(t_symbol *colname, t_jdataview *x);

/* Look. */
VEK_EXPORT void jdataview_setheight(t_jdataview *x, t_atom_long height);
VEK_EXPORT void jdataview_setcolumnheaderheight(t_jdataview *x, double height);
VEK_EXPORT void jdataview_setrowcolor1(t_jdataview *x, const t_jrgba *c);
VEK_EXPORT void jdataview_setrowcolor2(t_jdataview *x, const t_jrgba *c);
VEK_EXPORT void jdataview_setselectcolor(t_jdataview *x, const t_jrgba *c);
VEK_EXPORT void jdataview_setbordercolor(t_jdataview *x, const t_jrgba *c);
VEK_EXPORT void jdataview_setborderthickness(t_jdataview *x, t_atom_long thickness);
VEK_EXPORT void jdataview_setkeyfocusable(t_jdataview *x, t_atom_long flag);
VEK_EXPORT void jdataview_setfontname(t_jdataview *x, t_symbol *name);
VEK_EXPORT void jdataview_setfontsize(t_jdataview *x, double size);
VEK_EXPORT t_symbol *jdataview_getfontname(t_jdataview *x);
VEK_EXPORT double jdataview_getfontsize(t_jdataview *x);
VEK_EXPORT void jdataview_setcolumnheadercluemsg(t_jdataview *x, t_symbol *msg);
VEK_EXPORT void jdataview_setcustomselectcolor(t_jdataview *x, t_atom_long flag);
VEK_EXPORT void jdataview_setusegradient(t_jdataview *x, t_atom_long flag);
VEK_EXPORT void jdataview_setdrawgrid(t_jdataview *x, t_atom_long flag);
VEK_EXPORT void jdataview_setdragenabled(t_jdataview *x, t_atom_long flag);
VEK_EXPORT void jdataview_setusesystemfont(t_jdataview *x, t_atom_long flag);
VEK_EXPORT void jdataview_setusecharheightfont(t_jdataview *x, t_atom_long flag);
VEK_EXPORT void jdataview_setautosizebottom(t_jdataview *x, t_atom_long flag);
VEK_EXPORT void jdataview_setautosizeright(t_jdataview *x, t_atom_long flag);
VEK_EXPORT void jdataview_setautosizerightcolumn(t_jdataview *x, t_atom_long flag);

/* Scrolling through the views.
   From the first view's bar: 0, or -1 (outs untouched) without a view or bar. */
VEK_EXPORT t_atom_long jdataview_gethorizscrollvalues(t_jdataview *x, double *min, double *max,
                                                      double *start, double *size);
/* Test the result before using the four values: on -1 they still hold whatever the caller had in
   them. */
VEK_EXPORT t_atom_long jdataview_getvertscrollvalues(t_jdataview *x, double *min, double *max,
                                                     double *start, double *size);
VEK_EXPORT void jdataview_sethorizscrollvalues(t_jdataview *x, double start, double size);
VEK_EXPORT void jdataview_setvertscrollvalues(t_jdataview *x, double start, double size);
/* The vertical flag comes first, the reverse of the horizontal-then-vertical order of the calls
   above. Both flags have the same type, so a swap compiles silently: 1, 0 means the vertical bar
   without the horizontal one. */
VEK_EXPORT t_atom_long jdataview_setscrollvisible(t_jdataview *x, t_atom_long vbar,
                                                  t_atom_long hbar);

/* One column. */
VEK_EXPORT void jcolumn_setwidth(t_jcolumn *c, t_atom_long width);
VEK_EXPORT void jcolumn_setmaxwidth(t_jcolumn *c, t_atom_long width);
VEK_EXPORT void jcolumn_setminwidth(t_jcolumn *c, t_atom_long width);
VEK_EXPORT void jcolumn_setlabel(t_jcolumn *c, t_symbol *label);
VEK_EXPORT void jcolumn_setsortable(t_jcolumn *c, t_atom_long flag);
VEK_EXPORT void jcolumn_setdraggable(t_jcolumn *c, t_atom_long flag);
VEK_EXPORT void jcolumn_sethideable(t_jcolumn *c, t_atom_long flag);
VEK_EXPORT void jcolumn_setvisible(t_jcolumn *c, t_atom_long flag);
VEK_EXPORT t_atom_long jcolumn_getvisible(t_jcolumn *c);
VEK_EXPORT t_symbol *jcolumn_getname(t_jcolumn *c);
VEK_EXPORT t_atom_long jcolumn_getid(t_jcolumn *c);
VEK_EXPORT t_atom_long jcolumn_getreference(t_jcolumn *c);
VEK_EXPORT void jcolumn_setnumeric(t_jcolumn *c, t_atom_long flag);
VEK_EXPORT void jcolumn_setcustomsort(t_jcolumn *c, t_symbol *msg);
VEK_EXPORT void jcolumn_setoverridesort(t_jcolumn *c, t_atom_long flag);
VEK_EXPORT void jcolumn_setcustompaint(t_jcolumn *c, t_symbol *msg);
VEK_EXPORT void jcolumn_setinitiallysorted(t_jcolumn *c, t_atom_long sorted);
/* A number the caller chooses and reads back with jcolumn_getreference; it is separate from the id
   that jdataview_getcolumnbyid looks up. */
VEK_EXPORT void jcolumn_setreference(t_jcolumn *c, t_atom_long reference);
VEK_EXPORT void jcolumn_setrowcomponentmsg(t_jcolumn *c, t_symbol *msg);
VEK_EXPORT void jcolumn_setindentspacing(t_jcolumn *c, double spacing);
VEK_EXPORT void jcolumn_setcellcluemsg(t_jcolumn *c, t_symbol *msg);
VEK_EXPORT void jcolumn_setcelltextstylemsg(t_jcolumn *c, t_symbol *msg);
VEK_EXPORT void jcolumn_setcheckbox(t_jcolumn *c, t_symbol *msg);
/* All three messages are symbols, so the compiler cannot catch a wrong order: the value message
   comes first, then the begin and end messages. */
VEK_EXPORT void jcolumn_setvaluemsg(t_jcolumn *c, t_symbol *msg, t_symbol *beginmsg,
                                    t_symbol *endmsg);
VEK_EXPORT void jcolumn_update(t_jcolumn *c, t_symbol *msg);

VEK_END_C

#endif
