// jdataview.h: the data view: a table whose content belongs to a client object. The data view
// keeps the columns, the rows as row ids in sections, and the look; cells are asked of the
// client by messages, and every change reaches the views that show the data view.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ui/dataview/indexmap.h"
#include "vek_dictionary.h"
#include "vek_jgraphics.h"
#include "vek_qelem.h"
#include "vek_types.h"

struct t_jdataview;
struct t_jcolumn;

struct t_jdataview_section {
    t_symbol *name;
    char open;
    char hasheader;
    t_indexmap *rows;
    void *assoc; // the header icon, or null
};

// The argument of the cell notifications.
struct t_jdataview_cellref {
    t_atom_long row;    // index within the section
    t_atom_long column; // column id, -1 for a whole row
    t_jdataview_section *section;
    t_atom_long flag; // the enable state of "rowenabled" and "cellenabled", else 0
};

// What the data view asks of one view that shows it (one per patcher view). A view that is
// not built keeps the answers given here.
class DataViewPeer {
  public:
    virtual ~DataViewPeer() = default;
    virtual t_object *patcherview() const = 0;
    // Every notification, with its selector and argument.
    virtual void handlenotification(t_jdataview *x, t_symbol *s, void *arg) = 0;
    // The component the patcher view contains for the box.
    virtual void *component() { return nullptr; }
    virtual void buildtable(t_object *) {}
    // Called on the main thread after creation: listen to the patcher component and size.
    virtual void attach() {}
    virtual void detach() {}
    virtual void selectrow(t_jdataview_section *, t_atom_long) {}
    virtual void selectall() {}
    virtual void deselectall() {}
    // The selected row ids in display order.
    virtual std::vector<t_rowid> selectedrows() { return {}; }
    // The columns in header order, hidden ones included.
    virtual std::vector<t_jcolumn *> headercolumns() { return {}; }
    // Total start and end, visible start and length; false without a bar.
    virtual bool scrollvalues(bool, double *) { return false; }
    virtual void setscrollvalues(bool, double, double) {}
    virtual void setscrollvisible(bool, bool) {}
    virtual void scrolltotop() {}
    // Scrolls the cell's row and column into sight.
    virtual void forcecellvisible(const t_jdataview_cellref &) {}
};

// Makes the view of a data view for a patcher view and its box; the default makes none.
using t_jdataview_viewmaker = DataViewPeer *(*)(t_jdataview *x, t_object *patcherview,
                                                t_object *box);
void jdataview_setviewmaker(t_jdataview_viewmaker maker);

struct t_jdataview {
    t_object ob;
    std::vector<DataViewPeer *> *views;
    t_object *client;
    std::vector<t_jcolumn *> *columns; // insertion order; owned
    t_atom_long columncount;
    double rowheight;
    t_jrgba rowcolor1;
    t_jrgba rowcolor2;
    t_jrgba selectcolor;
    t_jrgba bordercolor;
    char hasbordercolor;
    char canselectmultiple;
    t_atom_long inset;
    char autosizeright;
    char autosizebottom;
    char dragenabled;
    t_symbol *fontname;
    double fontsize;
    t_symbol *columnheadercluemsg;
    char autosizerightcolumn;
    char customselectcolor;
    t_qelem *redrawqelem;
    double columnheaderheight;
    char drawgrid;
    t_atom_long rowfilltopinset;
    t_atom_long rowfillbottominset;
    t_atom_long borderthickness;
    char keyfocusable;
    char deletekeydeletes;
    char usegradient;
    char inchange;
    char showhscroll;
    char showvscroll;
    char scrollset;
    char keepfocus;
    char usesystemfont;
    t_jcolumn *typeselectcolumn;
    t_jcolumn *returnkeycolumn;
    std::vector<std::pair<std::string, t_rowid>> *typeselectindex; // null until built
    char usecharheightfont;
    std::vector<t_jdataview_section *> *sections; // never empty
    char horizontalgrid;
    t_jcolumn *pendingsortcolumn;
};

struct t_jcolumn {
    t_object ob;
    t_symbol *name;
    t_jdataview *dataview;
    t_atom_long id;
    t_atom_long width;
    t_atom_long maxwidth;
    t_atom_long minwidth;
    t_symbol *label;
    t_symbol *customsort;
    char overridesort;
    t_symbol *custompaint;
    t_symbol *valuemsg;
    t_symbol *beginchangemsg;
    t_symbol *endchangemsg;
    t_symbol *rowcomponentmsg;
    char sortable;
    t_atom_long initiallysorted;
    t_atom_long sortdirection; // 1 ascending
    t_atom_long component;     // cell component without a row component message: 1 check box
    char hideable;
    char hidden;
    char numeric;
    char draggable;
    t_atom_long reference;
    double indentspacing;
    t_symbol *insertbefore;
    t_symbol *cellcluemsg;
    t_symbol *celltextcolormsg;
    t_symbol *celltextstylemsg;
};

// The record a client's "sortdata" receives, valid during one sort.
#pragma pack(push, 2)
struct t_privatesortrec {
    t_jcolumn *p_col;
    char p_fwd; // 1 ascending
    t_object *p_client;
    t_jdataview *p_dv;
};
#pragma pack(pop)

t_jdataview *jdataview_new();
void jdataview_setclient(t_jdataview *x, t_object *client);
t_object *jdataview_getclient(t_jdataview *x);
// Sends the notification to every view, in view order.
void jdataview_notify(t_jdataview *x, t_symbol *s, void *arg);

void jdataview_patchervis(t_jdataview *x, t_object *pv, t_object *box);
void jdataview_patcherinvis(t_jdataview *x, t_object *pv);
// The view of the patcher view (null: the first view), or null.
DataViewPeer *jdataview_getview(t_jdataview *x, t_object *pv);
t_atom_long jdataview_containersizechange(t_object *box, double cw, double ch, double *width,
                                          double *height, int asr, int asb);

// Rows and sections.
void jdataview_addrow(t_jdataview *x, t_rowid id);
void jdataview_addrows(t_jdataview *x, t_atom_long count, const t_rowid *ids);
void jdataview_addrowtosection(t_rowid id, t_jdataview_section *section, t_jdataview *x);
void jdataview_addrowstosection(t_atom_long count, t_jdataview *x, t_jdataview_section *section,
                                const t_rowid *ids);
t_jdataview_section *jdataview_addsection(t_jdataview *x, const char *name, void *assoc,
                                          char hasheader);
void jdataview_setsectionopen(char open, t_jdataview_section *section, t_jdataview *x);
t_jdataview_section *jdataview_getsection(t_jdataview *x, t_atom_long index);
t_atom_long jdataview_getnumsections(t_jdataview *x);
void jdataview_deleterow(t_jdataview *x, t_rowid id);
void jdataview_deleterows(t_jdataview *x, t_atom_long count, const t_rowid *ids);
void jdataview_deleteselectedrowsforview(t_object *pv, t_jdataview *x);
void jdataview_deleteselectedrows(t_jdataview *x);
void jdataview_clear(t_jdataview *x);
t_atom_long jdataview_getnumrows(t_jdataview *x);
t_atom_long jdataview_row2id(t_jdataview *x, t_rowid id, t_jdataview_section **section);
// New zero-terminated arrays (sysmem_freeptr), or null when empty.
t_rowid *jdataview_getallrowids(t_jdataview *x);
void jdataview_getrowstext(t_jdataview *x, const t_rowid *ids, char **text);
void jdataview_showrow(t_jdataview *x, t_rowid id);
void jdataview_scrolltotop(t_jdataview *x);

// Redraws, from any thread.
void jdataview_redrawrow(t_jdataview *x, t_rowid id);
void jdataview_redrawcell(t_jdataview *x, t_symbol *colname, t_rowid id);
void jdataview_enablerow(t_rowid id, t_jdataview *x, t_atom_long enable);
void jdataview_enablecell(t_rowid id, t_jdataview *x, t_symbol *colname, t_atom_long enable);

// Selection and editing.
void jdataview_selectcell(t_jdataview *x, t_symbol *colname, t_rowid id);
void jdataview_selectcellinview(t_jdataview *x, t_object *pv, t_symbol *colname, t_rowid id);
void jdataview_selectallforview(t_object *pv, t_jdataview *x);
t_atom_long jdataview_getnumselectedrowsforview(t_object *pv, t_jdataview *x);
t_atom_long jdataview_getnumselectedrows(t_jdataview *x);
t_rowid *jdataview_getselectedrowsforview(t_object *pv, t_jdataview *x);
void jdataview_forcecellvisible(t_jdataview *x, t_symbol *colname, t_rowid id);
void jdataview_editcell(t_jdataview *x, t_symbol *colname, t_rowid id);
// A view passes the text typed so far; the matching row of the type-select column is selected.
void jdataview_typeselect(t_jdataview *x, const char *typed);
void jdataview_settypeselectcolumn(t_jdataview *x, t_jcolumn *col);

// Columns.
t_jcolumn *jdataview_addcolumn(t_jdataview *x, t_symbol *name, t_symbol *before);
t_jcolumn *jdataview_addcolumn_hidden(t_jdataview *x, t_symbol *name, t_symbol *before);
void jdataview_deletecolumn(t_jdataview *x, t_jcolumn *col);
t_jcolumn *jdataview_getnamedcolumn(t_jdataview *x, t_symbol *name);
t_jcolumn *jdataview_getcolumnbyid(t_jdataview *x, t_atom_long id);
t_jcolumn *jdataview_getnthcolumn(t_jdataview *x, t_atom_long index);
t_atom_long jdataview_getnumcolumns(t_jdataview *x);
void jdataview_savecolumnwidths(t_jdataview *x, t_dictionary **d);
void jdataview_restorecolumnwidths(t_jdataview *x, t_dictionary *d);

// Sorting.
void jdataview_sort(t_jdataview *x, t_symbol *colname, t_atom_long fwd);
void jdataview_resort(t_jdataview *x);
void jdataview_sortcolumn(t_symbol *colname, t_jdataview *x);

// Look.
void jdataview_setheight(t_jdataview *x, t_atom_long height);
void jdataview_setcolumnheaderheight(t_jdataview *x, double height);
void jdataview_setrowcolor1(t_jdataview *x, const t_jrgba *c);
void jdataview_setrowcolor2(t_jdataview *x, const t_jrgba *c);
void jdataview_setselectcolor(t_jdataview *x, const t_jrgba *c);
void jdataview_setbordercolor(t_jdataview *x, const t_jrgba *c);
void jdataview_setborderthickness(t_jdataview *x, t_atom_long thickness);
void jdataview_setkeyfocusable(t_jdataview *x, t_atom_long flag);
void jdataview_setfontname(t_jdataview *x, t_symbol *name);
void jdataview_setfontsize(t_jdataview *x, double size);
t_symbol *jdataview_getfontname(t_jdataview *x);
double jdataview_getfontsize(t_jdataview *x);
void jdataview_setcolumnheadercluemsg(t_jdataview *x, t_symbol *msg);
void jdataview_setcustomselectcolor(t_jdataview *x, t_atom_long flag);
void jdataview_setusegradient(t_jdataview *x, t_atom_long flag);
void jdataview_setdrawgrid(t_jdataview *x, t_atom_long flag);
void jdataview_setdragenabled(t_jdataview *x, t_atom_long flag);
void jdataview_setusesystemfont(t_jdataview *x, t_atom_long flag);
void jdataview_setusecharheightfont(t_jdataview *x, t_atom_long flag);
void jdataview_setautosizebottom(t_jdataview *x, t_atom_long flag);
void jdataview_setautosizeright(t_jdataview *x, t_atom_long flag);
void jdataview_setautosizerightcolumn(t_jdataview *x, t_atom_long flag);

// Scrolling through the views.
// From the first view's bar: 0, or -1 (outs untouched) without a view or bar.
t_atom_long jdataview_gethorizscrollvalues(t_jdataview *x, double *min, double *max, double *start,
                                           double *size);
t_atom_long jdataview_getvertscrollvalues(t_jdataview *x, double *min, double *max, double *start,
                                          double *size);
void jdataview_sethorizscrollvalues(t_jdataview *x, double start, double size);
void jdataview_setvertscrollvalues(t_jdataview *x, double start, double size);
t_atom_long jdataview_setscrollvisible(t_jdataview *x, t_atom_long vbar, t_atom_long hbar);

// One column.
void jcolumn_setwidth(t_jcolumn *c, t_atom_long width);
void jcolumn_setmaxwidth(t_jcolumn *c, t_atom_long width);
void jcolumn_setminwidth(t_jcolumn *c, t_atom_long width);
void jcolumn_setlabel(t_jcolumn *c, t_symbol *label);
void jcolumn_setsortable(t_jcolumn *c, t_atom_long flag);
void jcolumn_setdraggable(t_jcolumn *c, t_atom_long flag);
void jcolumn_sethideable(t_jcolumn *c, t_atom_long flag);
void jcolumn_setvisible(t_jcolumn *c, t_atom_long flag);
t_atom_long jcolumn_getvisible(t_jcolumn *c);
t_symbol *jcolumn_getname(t_jcolumn *c);
t_atom_long jcolumn_getid(t_jcolumn *c);
t_atom_long jcolumn_getreference(t_jcolumn *c);
void jcolumn_setnumeric(t_jcolumn *c, t_atom_long flag);
void jcolumn_setcustomsort(t_jcolumn *c, t_symbol *msg);
void jcolumn_setoverridesort(t_jcolumn *c, t_atom_long flag);
void jcolumn_setcustompaint(t_jcolumn *c, t_symbol *msg);
void jcolumn_setinitiallysorted(t_jcolumn *c, t_atom_long sorted);
void jcolumn_setreference(t_jcolumn *c, t_atom_long reference);
void jcolumn_setrowcomponentmsg(t_jcolumn *c, t_symbol *msg);
void jcolumn_setindentspacing(t_jcolumn *c, double spacing);
void jcolumn_setcellcluemsg(t_jcolumn *c, t_symbol *msg);
void jcolumn_setcelltextstylemsg(t_jcolumn *c, t_symbol *msg);
void jcolumn_setcheckbox(t_jcolumn *c, t_symbol *msg);
void jcolumn_setvaluemsg(t_jcolumn *c, t_symbol *msg, t_symbol *beginmsg, t_symbol *endmsg);
void jcolumn_update(t_jcolumn *c, t_symbol *msg);
