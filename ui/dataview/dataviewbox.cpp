// data view boxes: the box record that shows a list in a tool window, its class's common part,
// and the locked patcher window it lives in.
#include "ui/dataview/dataviewbox.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_jfont.h"
#include "vek_newobject.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_strings.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Builds boxes that show a list through a data view, and opens the patcher window that holds them.
// A box is made in two steps, dataviewbox_begin and then dataviewbox_end, with the columns added
// in between; the second step needs the data view from the first and passes it the final look.
// Later attribute changes reach the data view through the setters, and view messages tell it when
// a patcher view comes or goes. The window helpers work from outside the box, on the window and
// its first view.
constexpr long kBoxFlags = 0x43;

t_symbol *sym(const char *s) {
    return gensym(s);
}

// Pushes all three colours each time, so set_colour needn't know which one changed.
void apply_look(t_dataviewbox *x) {
    if (!x->dv) return;
    jdataview_setrowcolor1(x->dv, &x->brgba);
    jdataview_setrowcolor2(x->dv, &x->frgba);
    jdataview_setselectcolor(x->dv, &x->frgba2);
}

// The member pointer is a template argument because the setter signature has no place to say which
// colour is meant; each colour thus gets its own function.
template <t_jrgba t_dataviewbox::*Member>
t_errcode set_colour(t_dataviewbox *x, void *, t_atom_long argc, t_atom *argv) {
    // Fewer than four numbers leave the old colour in place; atoms after the fourth are ignored.
    if (argc < 4 || !argv) return VEK_ERR_GENERIC;
    x->*Member = {atom_getfloat(argv), atom_getfloat(argv + 1), atom_getfloat(argv + 2),
                  atom_getfloat(argv + 3)};
    apply_look(x);
    jbox_redraw(&x->b);
    return VEK_ERR_NONE;
}

t_errcode set_rowheight(t_dataviewbox *x, void *, t_atom_long argc, t_atom *argv) {
    if (argc < 1 || !argv) return VEK_ERR_GENERIC;
    x->rowheight = atom_getfloat(argv);
    // The data view takes whole numbers, so the fraction is cut off: 14.7 is stored in the box but
    // sent as 14.
    if (x->dv) jdataview_setheight(x->dv, static_cast<t_atom_long>(x->rowheight));
    return VEK_ERR_NONE;
}

// The data view keeps its own display for each patcher view, so it is told of a new view here and
// of its end in freepatcherview.
void *newpatcherview(t_dataviewbox *x, t_object *view) {
    if (view) jdataview_patchervis(x->dv, view, &x->b.b_ob);
    return nullptr;
}

void *freepatcherview(t_dataviewbox *x, t_object *view) {
    if (view) jdataview_patcherinvis(x->dv, view);
    return nullptr;
}

// Answers the visibility messages without acting, as the data view is already told when a view is
// made and freed.
void *nothing(t_dataviewbox *, t_object *) {
    return nullptr;
}

} // namespace

bool dataviewbox_begin(t_dataviewbox *x) {
    // The defaults come first: the box dictionary's attributes replace them.
    x->brgba = {1, 1, 1, 1};
    x->frgba = {0.96, 0.96, 0.96, 1};
    x->frgba2 = {0.65, 0.67, 0.75, 1};
    x->rowheight = 14;
    // On failure x->dv stays null, which dataviewbox_free and the setters check for.
    x->dv = jdataview_new();
    if (!x->dv) return false;
    jdataview_setclient(x->dv, &x->b.b_ob);
    return true;
}

void dataviewbox_end(t_dataviewbox *x, t_atom_long argc, t_atom *argv) {
    jbox_new(&x->b, kBoxFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    auto *d = reinterpret_cast<t_dictionary *>(object_dictionaryarg(argc, argv));
    // Setters run here for the attributes found in the dictionary, so the box part and the data
    // view must both exist by now.
    if (d) attr_dictionary_process(x, d);
    // An attribute missing from the dictionary runs no setter, so the defaults from
    // dataviewbox_begin reach the data view through these calls.
    jdataview_setheight(x->dv, static_cast<t_atom_long>(x->rowheight));
    if (x->b.b_fontname) jdataview_setfontname(x->dv, x->b.b_fontname);
    if (x->b.b_fontsize > 0) jdataview_setfontsize(x->dv, x->b.b_fontsize);
    apply_look(x);
    jbox_ready(&x->b);
}

// The data view goes last because freepatcherview passes x->dv on, and so needs it for as long as
// the box can still lose a view.
void dataviewbox_free(t_dataviewbox *x) {
    jbox_free(&x->b);
    if (x->dv) object_free(x->dv);
}

void dataviewbox_initclass(t_class *c) {
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY; // made from its box dictionary, which holds "#P"
    jbox_initclass(c, JBOX_CLASS_FONTATTR);
    class_addmethod(c, as_method(newpatcherview), "newpatcherview", ATOM_CCALL, 0);
    class_addmethod(c, as_method(freepatcherview), "freepatcherview", ATOM_CCALL, 0);
    for (const char *s : {"patcherview_vis", "patcherview_invis"})
        class_addmethod(c, as_method(nothing), s, ATOM_CCALL, 0);
    struct Rgba {
        const char *name;
        std::size_t offset;
        method setter;
        const char *defaults;
    };
    // The default texts repeat the numbers set in dataviewbox_begin; change both together, or a
    // new box and its attribute defaults will disagree.
    const Rgba colours[] = {{"brgba", offsetof(t_dataviewbox, brgba),
                             as_method(set_colour<&t_dataviewbox::brgba>), "1. 1. 1. 1."},
                            {"frgba", offsetof(t_dataviewbox, frgba),
                             as_method(set_colour<&t_dataviewbox::frgba>), "0.96 0.96 0.96 1."},
                            {"frgba2", offsetof(t_dataviewbox, frgba2),
                             as_method(set_colour<&t_dataviewbox::frgba2>), "0.65 0.67 0.75 1."}};
    for (const Rgba &r : colours) {
        // Reading takes four doubles straight from the record at the offset, while writing goes
        // through the setter so that the data view and the screen follow.
        class_addattr(c, attr_offset_array_new(r.name, sym("float64"), 4, 0, nullptr, r.setter, 0,
                                               static_cast<t_ptr_int>(r.offset)));
        class_attr_addattr_parse(c, r.name, "default", sym("float64"), 0, r.defaults);
        class_attr_addattr_parse(c, r.name, "style", sym("symbol"), 0, "rgba");
    }
    class_addattr(c, attr_offset_new("rowheight", sym("float64"), 0, nullptr,
                                     as_method(set_rowheight), offsetof(t_dataviewbox, rowheight)));
    class_attr_addattr_parse(c, "rowheight", "default", sym("float64"), 0, "14");
    class_addattr(
        c, attr_offset_new("dv", sym("object"), 0, nullptr, nullptr, offsetof(t_dataviewbox, dv)));
    class_addattr(c, attr_offset_new("owner", sym("object"), 0, nullptr, nullptr,
                                     offsetof(t_dataviewbox, owner)));
}

void dataviewbox_attach(t_object *attacher, t_object *to) {
    // An error here leads to the second route: give the object a unique name in the "nobox"
    // namespace, then attach by pointer.
    if (object_attach_byptr_register(attacher, to, sym("nobox")) == VEK_ERR_NONE) return;
    object_register(sym("nobox"), symbol_unique(), to);
    object_attach_byptr(attacher, to);
}

t_object *dataviewbox_window(t_object *attacher, const double rect[4], t_symbol *title,
                             const char *toolbarid) {
    // The rectangle's numbers go in as given, in the order of "defrect". The toolbar id is pasted
    // in unquoted, so it must be a single word.
    t_dictionary *d = dictionary_sprintf(
        "@defrect %.6f %.6f %.6f %.6f @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @toolbarid %s",
        rect[0], rect[1], rect[2], rect[3], 1.0, 1.0, 1.0, 1.0, toolbarid);
    if (!d) return nullptr;
    // The title is one symbol, never read as attribute text: a name in it cannot set attributes.
    dictionary_appendsym(d, sym("title"), title);
    t_atom holder;
    atom_setobj(&holder, d);
    auto *window =
        static_cast<t_object *>(object_new_typed(sym("nobox"), sym("jpatcher"), 1, &holder));
    // The dictionary is only needed while the window is being made, so it is freed before the null
    // check and thus on both paths.
    object_free(d);
    if (!window) return nullptr;
    object_attr_setlong(window, sym("locked"), 1);
    object_attr_setlong(window, sym("enablehscroll"), 0);
    object_attr_setlong(window, sym("enablevscroll"), 0);
    dataviewbox_attach(attacher, window);
    return window;
}

t_rowid dataviewbox_firstselected(t_object *window, t_dataviewbox *box) {
    if (!window || !box) return 0;
    t_object *view = object_attr_getobj(window, sym("firstview"));
    // The row array belongs to the caller, so the first id is copied out before it is freed. A
    // result of 0 also covers a window without a view.
    t_rowid *rows = view ? jdataview_getselectedrowsforview(view, box->dv) : nullptr;
    t_rowid first = rows ? rows[0] : 0;
    if (rows) sysmem_freeptr(rows);
    return first;
}

const char *dataviewbox_fonttext() {
    // The returned pointer refers to this string, so it holds until the next call on the same
    // thread; copy the text to keep it longer.
    thread_local std::string text;
    const char *font = jfont_getsystemfontname();
    font = font ? font : "";
    // Makes room for quotes and the terminator, then cuts back to what was written: "Arial" gets 5
    // + 7 = 12 characters and ends up with 5.
    text.assign(std::strlen(font) + 7, '\0');
    text_copyquoted(text.data(), font, 0);
    text.resize(std::strlen(text.c_str()));
    return text.c_str();
}
