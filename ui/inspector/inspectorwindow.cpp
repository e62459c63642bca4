// inspector windows' parts: what the shared inspector window and the single-object inspector's
// windows both hold (a locked grey patcher with four view tabs, a filter field and an inspector
// box below them), how they are made and how they are laid out from the window's size.
#include <cstdio>
#include <vector>

#include "ui/dataview/dataviewcomponent.h"
#include "ui/dataview/jdataview.h"
#include "ui/inspector/inspector.h"
#include "ui/inspector/inspector_internal.h"
#include "vek_attr.h"
#include "vek_dictionary.h"
#include "vek_newobject.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// Below this width the tabs take the whole width and the filter field goes out of sight.
constexpr double kInspwinNarrow = 324;
// Shared out among the four tabs this gives 65 each. Starting at 1 the tabs end at 261, which
// leaves a small gap before the filter field at 266.
constexpr double kInspwinTabsWidth = 260;
constexpr t_jrgba kInspwinGrey = {0.91328, 0.91328, 0.91328, 1};

// A null box is passed over, so the layout can run over tabs or a filter that could not be made.
void inspwin_place(t_object *box, double x, double y, double w, double h) {
    if (!box) return;
    double r[4] = {x, y, w, h};
    object_attr_setdouble_array(box, gensym("patching_rect"), 4, r);
}

} // namespace

// Returns null when the window could not be made, so the caller must check before adding parts.
// The colour is set through a pointer to its first component, which relies on the four components
// of t_jrgba lying side by side as doubles.
t_object *inspectorwindow_new(t_object *attacher, const double rect[4], t_symbol *title,
                              const char *toolbarid) {
    t_object *window = dataviewbox_window(attacher, rect, title, toolbarid);
    if (!window) return nullptr;
    t_jrgba grey = kInspwinGrey;
    object_attr_setdouble_array(window, gensym("bgcolor"), 4, &grey.red);
    return window;
}

// A tab that cannot be made leaves its slot in tabs as it was, so the caller must set the slots to
// null beforehand. *filter is written either way. The positions given here are placeholders until
// inspectorwindow_layout runs.
void inspectorwindow_makeheader(t_object *patcher, t_object *attacher,
                                t_symbol *const names[kInspectorWindowTabs],
                                t_object *tabs[kInspectorWindowTabs], t_object **filter) {
    for (int i = 0; i < kInspectorWindowTabs; ++i) {
        t_object *tab = newobject_sprintf(
            patcher, "@vekclass textbutton @patching_rect 0. 0. 65. 22. @fontsize 11.6 @mode 1");
        if (!tab) continue;
        object_attr_setsym(tab, gensym("text"), names[i]);
        tabs[i] = tab;
        dataviewbox_attach(attacher, tab);
    }
    *filter = newobject_sprintf(patcher, "@vekclass searchentry @patching_rect 0 0 100. 21. "
                                         "@deboss 1 @indent 3 @fontsize 11.6");
    if (!*filter) return;
    object_attr_setsym(*filter, gensym("emptytext"), inspector_tr("Filter"));
    dataviewbox_attach(attacher, *filter);
}

// The box starts at y = header and takes the rest of the height: with h 400 and a header of 23 it
// is 377 high. The controller is both attached to the box and stored in it. Null means no box was
// made, and the error has then already been posted on the controller.
t_inspector *inspectorwindow_makebox(t_object *patcher, t_object *controller,
                                     const std::vector<t_object *> &targets, double header,
                                     double w, double h, int boxtarget, long attrvisible) {
    t_dictionary *d = dictionary_sprintf(
        "@vekclass inspector @patching_rect %.6f %.6f %.6f %.6f @autosize 1 @fontname %s "
        "@fontsize 14. @rowheight 21. @frgba %.6f %.6f %.6f %.6f @brgba 1.0 1.0 1.0 1.0 "
        "@boxtarget %d @attrvisible %ld",
        0.0, header, w, h - header, dataviewbox_fonttext(), 1.0, 1.0, 1.0, 1.0, boxtarget,
        attrvisible);
    t_object *made = inspector_newbox(patcher, d, targets);
    if (!made) {
        object_error(controller, "could not make inspector");
        return nullptr;
    }
    auto *box = reinterpret_cast<t_inspector *>(made);
    dataviewbox_attach(controller, made);
    box->controller = controller;
    object_attr_setlong(made, gensym("top_inset"), 0);
    object_attr_setlong(made, gensym("bottom_inset"), 0);
    return box;
}

// The view's size counts only when both width and height are above zero; a rect of {50, 60, 0,
// 400} gives both values from the fallback, not just the width. Only the fallback's third and
// fourth entries are read.
void inspectorwindow_size(t_object *view, const double fallback[4], double *w, double *h) {
    double r[4] = {0, 0, 0, 0};
    if (view) object_attr_getdouble_array(view, gensym("rect"), 4, r);
    bool sized = r[2] > 0 && r[3] > 0;
    *w = sized ? r[2] : fallback[2];
    *h = sized ? r[3] : fallback[3];
}

// Prefers the width the header shows now, which follows a column the user has dragged, and takes
// the column's own width when there is no view or it reports 0. A hidden column is skipped, so a
// width remembered for it earlier stays in the map.
void inspectorwindow_savewidths(t_inspector *box, InspectorWidths *widths) {
    t_jdataview *dv = box ? box->d.dv : nullptr;
    if (!dv || !widths) return;
    auto *shown = dynamic_cast<DataViewComponent *>(jdataview_getview(dv, nullptr));
    for (const char *name : {"attrname", "name", "value"}) {
        t_jcolumn *col = jdataview_getnamedcolumn(dv, gensym(name));
        if (!col || col->hidden) continue;
        t_atom_long width =
            shown ? shown->table().getHeader().getColumnWidth(static_cast<int>(col->id)) : 0;
        (*widths)[name] = width > 0 ? width : col->width;
    }
}

// Names for which this box has no column are passed over, so widths saved from a box with other
// columns do no harm.
void inspectorwindow_applywidths(t_inspector *box, const InspectorWidths &widths) {
    if (!box || !box->d.dv) return;
    for (const auto &[name, width] : widths)
        if (t_jcolumn *col = jdataview_getnamedcolumn(box->d.dv, gensym(name.c_str())))
            jcolumn_setwidth(col, width);
}

// Without an application object, or with an empty font name, the tabs and filter keep the font
// they have.
void inspectorwindow_usesystemfont(t_object *const tabs[kInspectorWindowTabs], t_object *filter) {
    t_object *app = gensym("vek")->s_thing;
    t_symbol *font = app ? object_attr_getsym(app, gensym("system_fontname")) : nullptr;
    if (!font || !font->s_name[0]) return;
    for (int i = 0; i < kInspectorWindowTabs; ++i)
        if (tabs[i]) object_attr_setsym(tabs[i], gensym("fontname"), font);
    if (filter) object_attr_setsym(filter, gensym("fontname"), font);
}

// At w 400 the tabs are 65 wide at x 1, 66, 131 and 196, and the filter runs from 266 to 396. At w
// 300 each tab is 299 / 4 = 74.75 wide and the filter becomes a 1 by 1 box at x -10, outside the
// view. A width of exactly 324 counts as narrow.
void inspectorwindow_layout(t_object *const tabs[kInspectorWindowTabs], t_object *filter,
                            t_inspector *box, double header, double w, double h) {
    double tabsw = w > kInspwinNarrow ? kInspwinTabsWidth : w - 1;
    double each = tabsw / kInspectorWindowTabs;
    for (int i = 0; i < kInspectorWindowTabs; ++i)
        inspwin_place(tabs[i], 1 + i * each, 1, each, header - 1);
    if (w > kInspwinNarrow)
        inspwin_place(filter, 266, 2, w - 270, header - 2);
    else
        inspwin_place(filter, -10, 0, 1, 1);
    if (box) inspwin_place(&box->d.b.b_ob, 0, header, w, h - header);
}
