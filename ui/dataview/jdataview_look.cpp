// The look of a data view: row and header sizes, colours, font, border, scroll bars.
#include "ui/dataview/jdataview_internal.h"
#include "vek_symbol.h"

namespace {

// Stores how a data view looks and tells its views about it in one of three ways. Sizes, colours,
// border, font and key focus are written to the data view and followed by a notification without
// an argument, so the fields must be set first. Several flags are stored with no notification at
// all. Scroll positions are not stored here: they are read from one view and written to each view
// directly.
void look_changed(t_jdataview *x, const char *notification) {
    jdataview_notify(x, gensym(notification), nullptr);
}

char as_flag(t_atom_long flag) {
    return static_cast<char>(flag);
}

// The field is a reference into the data view, so one helper serves the three row colours. A null
// colour keeps the old one and sends nothing; an equal colour is still notified.
void set_color(t_jdataview *x, t_jrgba &field, const t_jrgba *c) {
    if (!c) return;
    field = *c;
    look_changed(x, "rowcolorchanged");
}

t_atom_long get_scrollvalues(t_jdataview *x, bool vertical, double *min, double *max, double *start,
                             double *size) {
    double values[4] = {0, 0, 0, 0};
    // Scroll values exist only in a view, so with none, or when the view reports failure, the
    // result is -1 and the caller's variables stay as they were.
    DataViewPeer *view = jdataview_getview(x, nullptr);
    if (!view || !view->scrollvalues(vertical, values)) return -1;
    double *outs[4] = {min, max, start, size};
    // Each output may be null on its own, so a caller can ask for just the start and size, for
    // example.
    for (int i = 0; i < 4; ++i)
        if (outs[i]) *outs[i] = values[i];
    return 0;
}

void set_scrollvalues(t_jdataview *x, bool vertical, double start, double size) {
    // Setting reaches each view, whereas reading asks a single one. With no views the values are
    // dropped, not kept for a later view.
    for (DataViewPeer *view : *x->views)
        view->setscrollvalues(vertical, start, size);
}

} // namespace

void jdataview_setheight(t_jdataview *x, t_atom_long height) {
    x->rowheight = static_cast<double>(height);
    look_changed(x, "rowheightchanged");
}

// Unlike the row height, this is stored without a notification.
void jdataview_setcolumnheaderheight(t_jdataview *x, double height) {
    x->columnheaderheight = height;
}

void jdataview_setrowcolor1(t_jdataview *x, const t_jrgba *c) {
    set_color(x, x->rowcolor1, c);
}

void jdataview_setrowcolor2(t_jdataview *x, const t_jrgba *c) {
    set_color(x, x->rowcolor2, c);
}

void jdataview_setselectcolor(t_jdataview *x, const t_jrgba *c) {
    set_color(x, x->selectcolor, c);
}

void jdataview_setbordercolor(t_jdataview *x, const t_jrgba *c) {
    if (!c) return;
    x->bordercolor = *c;
    // Records that a colour was given, since the colour value alone cannot show whether it was
    // set. It has to be in place before the notification.
    x->hasbordercolor = 1;
    look_changed(x, "borderchanged");
}

void jdataview_setborderthickness(t_jdataview *x, t_atom_long thickness) {
    x->borderthickness = thickness;
    look_changed(x, "borderchanged");
}

void jdataview_setkeyfocusable(t_jdataview *x, t_atom_long flag) {
    x->keyfocusable = as_flag(flag);
    look_changed(x, "keyfocuschanged");
}

void jdataview_setfontname(t_jdataview *x, t_symbol *name) {
    x->fontname = name;
    look_changed(x, "fontnamechanged");
}

void jdataview_setfontsize(t_jdataview *x, double size) {
    x->fontsize = size;
    look_changed(x, "fontsizechanged");
}

t_symbol *jdataview_getfontname(t_jdataview *x) {
    return x->fontname;
}

double jdataview_getfontsize(t_jdataview *x) {
    return x->fontsize;
}

void jdataview_setcolumnheadercluemsg(t_jdataview *x, t_symbol *msg) {
    x->columnheadercluemsg = msg;
}

// Like the other flag setters below it, this only stores the value, so existing views hear nothing
// from the call.
void jdataview_setcustomselectcolor(t_jdataview *x, t_atom_long flag) {
    x->customselectcolor = as_flag(flag);
}

void jdataview_setusegradient(t_jdataview *x, t_atom_long flag) {
    x->usegradient = as_flag(flag);
}

void jdataview_setdrawgrid(t_jdataview *x, t_atom_long flag) {
    x->drawgrid = as_flag(flag);
}

void jdataview_setdragenabled(t_jdataview *x, t_atom_long flag) {
    x->dragenabled = as_flag(flag);
}

void jdataview_setusesystemfont(t_jdataview *x, t_atom_long flag) {
    x->usesystemfont = as_flag(flag);
}

void jdataview_setusecharheightfont(t_jdataview *x, t_atom_long flag) {
    x->usecharheightfont = as_flag(flag);
}

void jdataview_setautosizebottom(t_jdataview *x, t_atom_long flag) {
    x->autosizebottom = as_flag(flag);
}

void jdataview_setautosizeright(t_jdataview *x, t_atom_long flag) {
    x->autosizeright = as_flag(flag);
}

void jdataview_setautosizerightcolumn(t_jdataview *x, t_atom_long flag) {
    x->autosizerightcolumn = static_cast<char>(flag != 0);
}

t_atom_long jdataview_gethorizscrollvalues(t_jdataview *x, double *min, double *max, double *start,
                                           double *size) {
    return get_scrollvalues(x, false, min, max, start, size);
}

t_atom_long jdataview_getvertscrollvalues(t_jdataview *x, double *min, double *max, double *start,
                                          double *size) {
    return get_scrollvalues(x, true, min, max, start, size);
}

void jdataview_sethorizscrollvalues(t_jdataview *x, double start, double size) {
    set_scrollvalues(x, false, start, size);
}

void jdataview_setvertscrollvalues(t_jdataview *x, double start, double size) {
    set_scrollvalues(x, true, start, size);
}

t_atom_long jdataview_setscrollvisible(t_jdataview *x, t_atom_long vbar, t_atom_long hbar) {
    x->showvscroll = as_flag(vbar);
    x->showhscroll = as_flag(hbar);
    // Marks the two flags as explicitly chosen, so that a stored 0 can be told from a setting
    // never made. The choice is kept even when there are no views yet, and the loop then applies
    // it to those that exist.
    x->scrollset = 1;
    for (DataViewPeer *view : *x->views)
        view->setscrollvisible(vbar != 0, hbar != 0);
    return 0;
}
