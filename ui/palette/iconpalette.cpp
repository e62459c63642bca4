// iconpalette: the box that shows the quick-lookup table's classes as icons by category, its
// filter, size and layout messages, and the "iconpalette_objectinfo" objects behind its icons.
#include "ui/palette/iconpalette.h"

#include <mutex>

#include "runtime/host/nativecall.h"
#include "ui/palette/iconpalette_internal.h"
#include "ui/palette/palettebox.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Holds the box side of an icon palette: its sections of icon objects, its cell size and the
// messages that act on them. The tree component may be null when no view shows the box, so methods
// that need it test for that first. A filter call empties the tree, has the sections remade with
// objectinfo_new as the maker of icons, and rebuilds the tree from them. Size changes by message
// or by attribute meet in one method that lays the tree out again.
t_class *g_class = nullptr;
t_class *g_infoclass = nullptr;

t_symbol *sym(const char *s) {
    return gensym(s);
}

// Icons.

void *objectinfo_free(t_iconpalette_objectinfo *x) {
    obc_objectinfo_clear(&x->info);
    return nullptr;
}

// Missing texts fall back in a chain: the action to the entry's name, the caption to the action.
// An entry named "dial" with neither gets "dial" for both; with only the action "knob" its caption
// is "knob" too. The action must therefore be settled before the caption.
t_object *objectinfo_new(t_dictionary *entry) {
    auto *x = static_cast<t_iconpalette_objectinfo *>(object_alloc(g_infoclass));
    if (!x) return nullptr;
    obc_objectinfo_init(&x->info, entry);
    if (!x->info.digest) x->info.digest = sym("");
    x->pic = qlookup_entrytext(entry, sym("pic"));
    t_symbol *action = qlookup_entrytext(entry, sym("palette_action"));
    x->action = action ? action : x->info.name;
    t_symbol *caption = qlookup_entrytext(entry, sym("palette_caption"));
    x->caption = caption ? caption : x->action;
    return &x->info.ob;
}

// The box.

void *iconpalette_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *x = static_cast<t_iconpalette *>(object_alloc(g_class));
    if (!x) return nullptr;
    // Defaults go in before palettebox_init gets the arguments, since a size setter run from there
    // would pass on the other dimension as it stands.
    x->dragrole = sym("object");
    x->selectedname = sym("");
    x->xsize = 68;
    x->ysize = 54;
    palettebox_init(&x->b, argc, argv);
    return x;
}

void *iconpalette_free(t_iconpalette *x) {
    palettebox_free(x);
    return nullptr;
}

void *iconpalette_newpatcherview(t_iconpalette *x, t_object *view) {
    palettebox_show<IconPaletteComponent>(x, view);
    return nullptr;
}

void *iconpalette_freepatcherview(t_iconpalette *x, t_object *) {
    if (!x->component) return nullptr;
    // Open states are kept while the tree can still be reached. A second call finds null and does
    // nothing.
    x->component->rememberopen();
    x->component = nullptr;
    return nullptr;
}

// Makes the tree measure its items again, as their heights depend on the cell size. Without a
// component only the redraw is asked for.
void relayout(t_iconpalette *x) {
    if (x->component) x->component->tree().getRootItem()->treeHasChanged();
    jbox_redraw(&x->b);
}

void *iconpalette_params(t_iconpalette *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    IconLayout &f = iconpalette_layout();
    double *fields[] = {&f.icon, &f.caption,          &f.stored,       &f.top,
                        &f.gap,  &f.captionhighlight, &f.iconhighlight};
    // Arguments fill the fields by position and missing ones keep their values: "params 20 12"
    // sets icon and caption alone. Any past the seventh are ignored.
    for (t_atom_long i = 0; i < argc && i < 7; ++i)
        *fields[i] = atom_getfloat(argv + i);
    jbox_redraw(&x->b);
    return nullptr;
}

void *iconpalette_size(t_iconpalette *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    if (argc > 0) x->xsize = atom_getlong(argv);
    if (argc > 1) x->ysize = atom_getlong(argv + 1);
    relayout(x);
    return nullptr;
}

// The size attributes go through "size", so the tree lays its grids out again.
t_errcode set_size(t_iconpalette *x, t_atom_long xsize, t_atom_long ysize) {
    t_atom a[2];
    atom_setlong(a, xsize);
    atom_setlong(a + 1, ysize);
    object_method_typed(&x->b.b_ob, sym("size"), 2, a, nullptr);
    return VEK_ERR_NONE;
}

// Sends the new width with the present height, so an xsize of 80 on default cells becomes "size 80
// 54". An empty list is an error and changes nothing.
t_errcode iconpalette_setxsize(t_iconpalette *x, void *, t_atom_long argc, t_atom *argv) {
    return argc > 0 ? set_size(x, atom_getlong(argv), x->ysize) : VEK_ERR_GENERIC;
}

t_errcode iconpalette_setysize(t_iconpalette *x, void *, t_atom_long argc, t_atom *argv) {
    return argc > 0 ? set_size(x, x->xsize, atom_getlong(argv)) : VEK_ERR_GENERIC;
}

void *iconpalette_getname(t_iconpalette *x, t_symbol **out) {
    if (out) *out = x->selectedname;
    return nullptr;
}

void *iconpalette_getcategories(t_iconpalette *x, t_atom_long *count, t_symbol ***names) {
    palettesection_names(x->sections, x->count, count, names);
    return nullptr;
}

// Callers must have checked x->component. Names are compared as symbol pointers, and the cast
// relies on the root's direct children being category items.
IconContainerItem *header_of(t_iconpalette *x, t_symbol *name) {
    IconContainerItem &root = x->component->root();
    for (int i = 0; i < root.getNumSubItems(); ++i) {
        auto *h = static_cast<IconContainerItem *>(root.getSubItem(i));
        if (h->name() == name) return h;
    }
    return nullptr;
}

void *iconpalette_scrolltocategory(t_iconpalette *x, t_symbol *name) {
    IconContainerItem *h = x->component && name ? header_of(x, name) : nullptr;
    // With false the position is measured from the top of the tree's content, which is what
    // setViewPosition takes; with true it would shift with the current scrolling.
    if (h) x->component->tree().getViewport()->setViewPosition(0, h->getItemPosition(false).getY());
    return nullptr;
}

void *iconpalette_disclosecategory(t_iconpalette *x, t_symbol *name) {
    if (!x->component || !name) return nullptr;
    IconContainerItem &root = x->component->root();
    for (int i = 0; i < root.getNumSubItems(); ++i) {
        auto *h = static_cast<IconContainerItem *>(root.getSubItem(i));
        // An empty name opens all categories. Any other opens its match and closes the rest, so a
        // name that matches none closes them all.
        h->setOpen(!*name->s_name || h->name() == name);
    }
    if (IconContainerItem *h = *name->s_name ? header_of(x, name) : nullptr)
        x->component->tree().scrollToKeepItemVisible(h);
    root.treeHasChanged();
    return nullptr;
}

void *iconpalette_performfilter(t_iconpalette *x, t_qlookup_filter filter, void *data,
                                t_atom_long flags, t_atom_long count, t_object **objects) {
    if (IconPaletteComponent *c = x->component) {
        // The open states belong to the items clearSubItems is about to delete, so they are saved
        // first.
        if (!c->firstbuildpending) c->rememberopen();
        c->root().clearSubItems(); // the grids point at the sections
    }
    // Sections and count go in by address because the call may replace them. The tree is empty
    // meanwhile, so no grid points to an old section.
    palettesection_filter(&x->sections, &x->count, objectinfo_new, filter, data, flags, count,
                          objects);
    if (x->component) x->component->rebuild();
    return nullptr;
}

void *iconpalette_dragobjectcreated(t_iconpalette *x, t_object *made) {
    object_notify(&x->b.b_ob, sym("dragobjectcreated"), made);
    return nullptr;
}

void *iconpalette_iconaltclicked(t_iconpalette *x, t_symbol *action) {
    object_notify(&x->b.b_ob, sym("iconaltclicked"), action);
    return nullptr;
}

// Counts the icons in the tree, so it gives 0 without a component even when the sections hold
// items.
t_atom_long iconpalette_count(t_iconpalette *x) {
    return x->component ? x->component->iconcount() : 0;
}

void add_attributes(t_class *c) {
    palettebox_addattrs(c,
                        {offsetof(t_iconpalette, selectedname), offsetof(t_iconpalette, dragrole),
                         offsetof(t_iconpalette, fontname), offsetof(t_iconpalette, scrollpos)});
    // Writes go to the setter and from there through "size"; with no getter given, reads come from
    // the field at the offset.
    class_addattr(c,
                  attr_offset_new("xsize", sym("long"), 0, nullptr, as_method(iconpalette_setxsize),
                                  offsetof(t_iconpalette, xsize)));
    class_addattr(c,
                  attr_offset_new("ysize", sym("long"), 0, nullptr, as_method(iconpalette_setysize),
                                  offsetof(t_iconpalette, ysize)));
}

void add_methods(t_class *c) {
    palettebox_addmethods(
        c, {as_method(iconpalette_newpatcherview), as_method(iconpalette_freepatcherview),
            as_method(iconpalette_getname), as_method(iconpalette_getcategories),
            as_method(iconpalette_scrolltocategory), as_method(iconpalette_disclosecategory),
            as_method(iconpalette_performfilter), as_method(iconpalette_count)});
    class_addmethod(c, as_method(iconpalette_params), "params", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(iconpalette_size), "size", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(iconpalette_dragobjectcreated), "dragobjectcreated", ATOM_CCALL,
                    0);
    class_addmethod(c, as_method(iconpalette_iconaltclicked), "iconaltclicked", ATOM_CCALL, 0);
}

void register_objectinfo() {
    t_class *c = class_new("iconpalette_objectinfo", nullptr, as_method(objectinfo_free),
                           sizeof(t_iconpalette_objectinfo), nullptr, 0);
    class_addmethod(c, as_method(obc_objectinfo_getname), "getname", ATOM_CCALL, 0);
    // The offset is taken within t_obc_objectinfo, which fits this class only because info is the
    // first member of t_iconpalette_objectinfo.
    class_addattr(c, attr_offset_new("dragrole", sym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_obc_objectinfo, dragrole)));
    class_register(sym("nobox"), c);
    g_infoclass = c;
}

} // namespace

IconLayout &iconpalette_layout() {
    static IconLayout layout;
    return layout;
}

void iconpalette_initclass() {
    static std::once_flag once;
    // A second caller waits until the first has finished, so both class pointers are set by the
    // time this returns.
    std::call_once(once, [] {
        t_class *c =
            class_new("iconpalette", as_method(iconpalette_new), as_method(iconpalette_free),
                      sizeof(t_iconpalette), nullptr, ATOM_LISTARGS, 0);
        c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(c, 0);
        add_methods(c);
        add_attributes(c);
        class_register(sym("box"), c);
        g_class = c;
        register_objectinfo();
    });
}
