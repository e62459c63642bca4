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
#include "vek_jdataview.h"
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

// The view of the patcher view (null: the first view), or null.
DataViewPeer *jdataview_getview(t_jdataview *x, t_object *pv);
