// console viewer: the client of the console's data view. Each row id is a t_postrow of the
// console window; cells, colours and double-clicks are answered from the row.
#include "ui/console/vekviewer.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "runtime/host/servicehooks.h"
#include "runtime/host/nativecall.h"
#include "runtime/system/replacefile.h"
#include "tools/clue.h"
#include "tools/reveal.h"
#include "ui/dataview/dataviewcomponent.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

t_class *g_class = nullptr;

// The data view's attribute flags: neither the user nor a saved file sets it.
constexpr t_atom_long kVekviewerDvFlags = 0x202;

constexpr t_jrgba kBrgba{1., 1., 1., 1.};
constexpr t_jrgba kFrgba{0.96, 0.96, 0.96, 1.};
constexpr t_jrgba kFrgba2{0.65, 0.67, 0.75, 1.};
constexpr t_jrgba kFrgba3{1., 0.75, 0.74, 1.};
constexpr t_jrgba kFrgba4{1., 0.87, 0.70, 1.};
constexpr t_jrgba kFrgba5{0.76, 0.87, 1., 1.};

struct ColumnSpec {
    const char *name;
    const char *label;
    t_atom_long width, minwidth, maxwidth;
    bool hideable, hidden, numeric;
};

constexpr ColumnSpec kColumns[] = {
    {"order", "#", 35, 20, 100, true, true, true},
    {"object", "Object", 50, 35, 500, true, false, false},
    {"message", "Message", 250, 35, 2000, false, false, false},
};

t_postrow *row_of(t_rowid id) {
    return reinterpret_cast<t_postrow *>(id);
}

void copy_cell(const char *text, char *dest, t_atom_long size) {
    if (!dest || size <= 0) return;
    auto n = std::min(std::strlen(text), static_cast<size_t>(size - 1));
    std::memcpy(dest, text, n);
    dest[n] = 0;
}

void vekviewer_getcelltext(t_vekviewer *, t_symbol *colname, t_rowid id, char *dest,
                           t_atom_long size) {
    t_postrow *row = row_of(id);
    if (colname == gensym("object"))
        copy_cell(row->name ? row->name->s_name : "", dest, size);
    else if (colname == gensym("message"))
        copy_cell(row->text, dest, size);
}

void vekviewer_getcellvalue(t_vekviewer *, t_symbol *colname, t_rowid id, t_atom_long *count,
                            t_atom *value) {
    if (colname != gensym("order") || !count || *count < 1) {
        if (count) *count = 0;
        return;
    }
    atom_setlong(value, row_of(id)->serial);
    *count = 1;
}

void vekviewer_getrowcolor(t_vekviewer *x, t_rowid id, t_atom_long odd, t_jrgba *color) {
    if (color) *color = vekviewer_rowcolor(x, row_of(id)->kind, odd != 0);
}

void vekviewer_doubleclick(t_vekviewer *, t_symbol *, t_rowid id) {
    jvekwindow_openrow(row_of(id));
}

void vekviewer_columnclue(t_vekviewer *, t_symbol *colname) {
    jclue_showentry(gensym("vekwindow"), colname);
}

// Answers the headline and text of a cell's clue, or with lookup set the clue table's class
// and element; the texts stay valid as long as the row.
void vekviewer_cellclue(t_vekviewer *, t_symbol *colname, t_rowid id, const char **headline,
                        const char **text, char *lookup, char *) {
    t_postrow *row = row_of(id);
    if (!headline || !text || !lookup) return;
    if (colname == gensym("object")) {
        *headline = translation_hooks().gensym_tr("Name of Object Posting Message")->s_name;
        *text = postrow_poster(row) && row->name ? row->name->s_name : "";
    } else if (colname == gensym("message")) {
        *headline = translation_hooks().gensym_tr("Message")->s_name;
        *text = row->text;
    } else if (colname == gensym("order")) {
        *headline = "vekwindow";
        *text = "ordercell";
        *lookup = 1;
    }
}

// A message cell's tooltip is its whole text when the text is wider than the cell shows.
void vekviewer_getcelltooltip(t_vekviewer *x, t_symbol *colname, t_rowid id, t_rect *cell,
                              char *dest, t_atom_long size) {
    copy_cell("", dest, size);
    if (colname != gensym("message") || !cell) return;
    const t_postrow *row = row_of(id);
    t_symbol *fontname = jdataview_getfontname(x->dv);
    const juce::Font font(fontname ? fontname->s_name : "",
                          static_cast<float>(jdataview_getfontsize(x->dv)), juce::Font::plain);
    if (font.getStringWidthFloat(juce::String::fromUTF8(row->text)) > cell->width - 4)
        copy_cell(row->text, dest, size);
}

void *vekviewer_getrowobject(t_vekviewer *, t_rowid id) {
    return row_of(id);
}

void vekviewer_free(t_vekviewer *x) {
    if (x->dv) object_free(x->dv);
}

// The colours (repainting when set), the data view and the row height as attributes.
void vekviewer_addattributes(t_class *c) {
    const std::pair<const char *, const char *> colours[] = {
        {"brgba", "1. 1. 1. 1."},        {"frgba", "0.96 0.96 0.96 1."},
        {"frgba2", "0.65 0.67 0.75 1."}, {"frgba3", "1. 0.75 0.74 1."},
        {"frgba4", "1. 0.87 0.70 1."},   {"frgba5", "0.76 0.87 1. 1."}};
    const t_ptr_int offsets[] = {offsetof(t_vekviewer, brgba),  offsetof(t_vekviewer, frgba),
                                 offsetof(t_vekviewer, frgba2), offsetof(t_vekviewer, frgba3),
                                 offsetof(t_vekviewer, frgba4), offsetof(t_vekviewer, frgba5)};
    for (size_t i = 0; i < std::size(colours); ++i) {
        class_addattr(c, attr_offset_array_new(colours[i].first, gensym("float64"), 4, 0, nullptr,
                                               nullptr, 0, offsets[i]));
        class_attr_addattr_parse(c, colours[i].first, "paint", gensym("long"), 0, "1");
        class_attr_addattr_parse(c, colours[i].first, "default", gensym("float64"), 0,
                                 colours[i].second);
    }
    class_addattr(c, attr_offset_new("dv", gensym("object"), kVekviewerDvFlags, nullptr, nullptr,
                                     offsetof(t_vekviewer, dv)));
    class_addattr(c, attr_offset_new("rowheight", gensym("float64"), 0, nullptr, nullptr,
                                     offsetof(t_vekviewer, rowheight)));
    class_attr_addattr_parse(c, "rowheight", "default", gensym("float64"), 0, "14");
}

void make_columns(t_jdataview *dv) {
    for (const ColumnSpec &spec : kColumns) {
        t_jcolumn *col = spec.hidden ? jdataview_addcolumn_hidden(dv, gensym(spec.name), nullptr)
                                     : jdataview_addcolumn(dv, gensym(spec.name), nullptr);
        if (!col) continue;
        jcolumn_setlabel(col, gensym(spec.label));
        jcolumn_setwidth(col, spec.width);
        jcolumn_setminwidth(col, spec.minwidth);
        jcolumn_setmaxwidth(col, spec.maxwidth);
        jcolumn_sethideable(col, spec.hideable);
        jcolumn_setnumeric(col, spec.numeric);
        jcolumn_setcellcluemsg(col, gensym("cellclue"));
    }
}

void rowview_addrows(void *arg, t_postrow **rows, t_atom_long count) {
    auto *x = static_cast<t_vekviewer *>(arg);
    std::vector<t_rowid> ids(static_cast<size_t>(count));
    for (t_atom_long i = 0; i < count; ++i)
        ids[static_cast<size_t>(i)] = reinterpret_cast<t_rowid>(rows[i]);
    jdataview_addrowstosection(count, x->dv, jdataview_getsection(x->dv, 0), ids.data());
    if (count > 0) jdataview_showrow(x->dv, ids.back());
}

void rowview_extendrow(void *arg, t_postrow *row, const char *) {
    auto *x = static_cast<t_vekviewer *>(arg);
    jdataview_redrawrow(x->dv, reinterpret_cast<t_rowid>(row));
}

std::vector<t_rowid> ids_of(t_rowid *ids) {
    std::vector<t_rowid> out;
    for (t_rowid *id = ids; id && *id; ++id)
        out.push_back(*id);
    if (ids) sysmem_freeptr(ids);
    return out;
}

std::string rows_text(t_vekviewer *x, t_rowid *ids) {
    char *text = nullptr;
    jdataview_getrowstext(x->dv, ids, &text);
    if (ids) sysmem_freeptr(ids);
    std::string out = text ? text : "";
    if (text) sysmem_freeptr(text);
    return out;
}

bool vekviewer_rowholds(const t_postrow *row, const juce::String &wanted) {
    const juce::String name = juce::String::fromUTF8(row->name ? row->name->s_name : "");
    return name.containsIgnoreCase(wanted) ||
           juce::String::fromUTF8(row->text).containsIgnoreCase(wanted);
}

// The one selected row, or null when none or several are selected.
t_postrow *single_selected(t_vekviewer *x, t_object *view) {
    std::vector<t_rowid> ids = ids_of(jdataview_getselectedrowsforview(view, x->dv));
    return ids.size() == 1 ? row_of(ids[0]) : nullptr;
}

} // namespace

void vekviewer_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new("vekviewer", nullptr, as_method(vekviewer_free), sizeof(t_vekviewer),
                               nullptr, 0);
        class_addmethod(c, as_method(vekviewer_getcelltext), "getcelltext", ATOM_CCALL, 0);
        class_addmethod(c, as_method(vekviewer_getcellvalue), "getcellvalue", ATOM_CCALL, 0);
        class_addmethod(c, as_method(vekviewer_getrowcolor), "getrowcolor", ATOM_CCALL, 0);
        class_addmethod(c, as_method(vekviewer_doubleclick), "doubleclick", ATOM_CCALL, 0);
        class_addmethod(c, as_method(vekviewer_columnclue), "columnclue", ATOM_CCALL, 0);
        class_addmethod(c, as_method(vekviewer_cellclue), "cellclue", ATOM_CCALL, 0);
        class_addmethod(c, as_method(vekviewer_getcelltooltip), "getcelltooltip", ATOM_CCALL, 0);
        class_addmethod(c, as_method(vekviewer_getrowobject), "getrowobject", ATOM_CCALL, 0);
        vekviewer_addattributes(c);
        class_register(gensym("nobox"), c);
        g_class = c;
    });
}

t_vekviewer *vekviewer_new(t_jvekwindow *window, t_symbol *fontname, double fontsize) {
    vekviewer_initclass();
    auto *x = static_cast<t_vekviewer *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->brgba = kBrgba;
    x->frgba = kFrgba;
    x->frgba2 = kFrgba2;
    x->frgba3 = kFrgba3;
    x->frgba4 = kFrgba4;
    x->frgba5 = kFrgba5;
    x->darkening = 0.07;
    x->window = window;
    x->dv = jdataview_new();
    if (!x->dv) {
        object_free(x);
        return nullptr;
    }
    jdataview_setclient(x->dv, &x->ob);
    make_columns(x->dv);
    jdataview_setusecharheightfont(x->dv, 1);
    vekviewer_setfont(x, fontname, fontsize);
    jdataview_setselectcolor(x->dv, &x->frgba2);
    x->dv->canselectmultiple = 1;
    jdataview_setdragenabled(x->dv, 0);
    jdataview_setcolumnheadercluemsg(x->dv, gensym("columnclue"));
    jdataview_setscrollvisible(x->dv, 1, 0);
    jdataview_setautosizeright(x->dv, 1);
    jdataview_setautosizebottom(x->dv, 1);
    jdataview_setautosizerightcolumn(x->dv, 1);
    jdataview_setusesystemfont(x->dv, 0);
    return x;
}

t_jrgba vekviewer_rowcolor(const t_vekviewer *x, t_atom_long kind, bool odd) {
    const t_jrgba *kinds[] = {nullptr, &x->frgba3, &x->frgba4, &x->frgba5};
    if (kind < 1 || kind > 3) return odd ? x->frgba : x->brgba;
    t_jrgba c = *kinds[kind];
    if (!odd) return c;
    double scale = 1. / (1. + x->darkening);
    return t_jrgba{c.red * scale, c.green * scale, c.blue * scale, c.alpha};
}

void vekviewer_setfont(t_vekviewer *x, t_symbol *name, double size) {
    jdataview_setfontname(x->dv, name);
    jdataview_setfontsize(x->dv, size);
    juce::Font font(name->s_name, static_cast<float>(size), juce::Font::plain);
    x->rowheight = std::trunc(std::trunc(font.getHeight()) * 1.33);
    jdataview_setheight(x->dv, static_cast<t_atom_long>(x->rowheight));
}

ConsoleRowView vekviewer_rowview(t_vekviewer *x) {
    return ConsoleRowView{rowview_addrows, rowview_extendrow, x};
}

std::string vekviewer_selectedtext(t_vekviewer *x, t_object *view) {
    return rows_text(x, jdataview_getselectedrowsforview(view, x->dv));
}

void vekviewer_deleteselected(t_vekviewer *x, t_object *view) {
    std::vector<t_rowid> ids = ids_of(jdataview_getselectedrowsforview(view, x->dv));
    jdataview_deleterows(x->dv, static_cast<t_atom_long>(ids.size()), ids.data());
    for (t_rowid id : ids)
        jvekwindow_deleterow(x->window, row_of(id));
}

void vekviewer_clearall(t_vekviewer *x) {
    jdataview_clear(x->dv);
    jvekwindow_clearrows(x->window);
}

void vekviewer_sortbytime(t_vekviewer *x) {
    jdataview_sort(x->dv, gensym("order"), 1);
}

t_errcode vekviewer_saveto(t_vekviewer *x, const char *fullname) {
    std::string text = rows_text(x, jdataview_getallrowids(x->dv));
    t_errcode err = replacefile_write(fullname, text.c_str(), static_cast<t_ptr_size>(text.size()));
    if (err != 0) error("vekwindow: could not save %s (error %d)", fullname, static_cast<int>(err));
    return err;
}

t_rowid vekviewer_find(t_vekviewer *x, const char *text, t_object *pv) {
    DataViewPeer *peer = jdataview_getview(x->dv, pv);
    auto *view = dynamic_cast<DataViewComponent *>(peer);
    if (!view || !text || !text[0]) return 0;
    const int rows = view->getNumRows();
    std::vector<t_rowid> selected = ids_of(jdataview_getselectedrowsforview(pv, x->dv));
    int start = 0;
    for (int i = 0; !selected.empty() && i < rows; ++i)
        if (view->rowid(i) == selected.back()) start = i + 1;
    const juce::String wanted = juce::String::fromUTF8(text);
    for (int n = 0; n < rows; ++n) {
        const int at = (start + n) % rows;
        t_rowid id = view->rowid(at);
        if (!id || !vekviewer_rowholds(row_of(id), wanted)) continue;
        // Only this view's selection changes: the console may show in other views too.
        view->table().selectRow(at);
        view->table().scrollToEnsureRowIsOnscreen(at);
        return id;
    }
    return 0;
}

bool vekviewer_canreveal(t_vekviewer *x, t_object *view) {
    t_postrow *row = single_selected(x, view);
    return row && postrow_poster(row);
}

void vekviewer_revealselected(t_vekviewer *x, t_object *view) {
    if (t_postrow *row = single_selected(x, view)) jvekwindow_openrow(row);
}

void vekviewer_inspectselected(t_vekviewer *x, t_object *view) {
    t_postrow *row = single_selected(x, view);
    t_object *poster = row ? postrow_poster(row) : nullptr;
    if (poster) object_inspect(1, &poster);
}
