// obc: the box that lists object classes by category, its filter and section messages, and the
// "obc_objectinfo" objects that stand for its items.
#include "ui/palette/obc.h"

#include <cstdio>
#include <mutex>

#include "runtime/host/nativecall.h"
#include "ui/palette/palettebox.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Implements the "obc" box and the objects that stand for its items. A filter message replaces the
// box's sections, making an item of each listed entry, and the component in the patcher view then
// lays them out again. Open states are stored by category name before the sections are replaced or
// the view goes away, and are put back after a filter. Messages that scroll or disclose need that
// component and do nothing without one. obc_initclass has to run before a box or item is made,
// since it sets the two class pointers they are allocated from.
t_class *g_class = nullptr;
t_class *g_infoclass = nullptr;
// Which sections of every obc were open, by category name, for the whole run.
PaletteOpenStates g_openstates;

t_symbol *sym(const char *s) {
    return gensym(s);
}

// Item objects.

void *objectinfo_free(t_obc_objectinfo *x) {
    obc_objectinfo_clear(x);
    return nullptr;
}

// A query object's result goes with the query's table: the item keeps a copy of it.
t_dictionary *own_copy(t_dictionary *entry) {
    t_dictionary *copy = dictionary_new();
    if (copy) dictionary_clone_to_existing(entry, copy);
    return copy;
}

// The box.

void remember_open(t_obc *x) {
    palettesection_remember(g_openstates, x->sections, x->count);
}

// Needs the component, whose model does the setting and sends "countchanged" for each section
// restored. Categories with no stored state keep what the filter gave them.
void restore_open(t_obc *x) {
    ObjectsByCategory &model = x->component->model();
    for (t_atom_long i = 0; i < x->count; ++i) {
        auto found = g_openstates.find(x->sections[i].name);
        if (found != g_openstates.end()) model.setSectionOpen(x->sections + i, found->second);
    }
}

void *obc_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *x = static_cast<t_obc *>(object_alloc(g_class));
    if (!x) return nullptr;
    // Both symbols are set before palettebox_init gets the arguments, so whatever it runs finds
    // them filled in.
    x->selectedname = sym("");
    x->dragrole = sym("object");
    palettebox_init(&x->b, argc, argv);
    return x;
}

void *obc_free(t_obc *x) {
    palettebox_free(x);
    return nullptr;
}

void *obc_newpatcherview(t_obc *x, t_object *view) {
    palettebox_show<ObjectsByCategoryComponent>(x, view);
    return nullptr;
}

// The view deletes the component it holds.
void *obc_freepatcherview(t_obc *x, t_object *) {
    if (!x->component) return nullptr;
    // The states are read from the sections while the list is still attached. The component may
    // outlive this call, so it is made to forget the box before the box drops its pointer to it.
    remember_open(x);
    x->component->forgetbox();
    x->component = nullptr;
    return nullptr;
}

void *obc_getname(t_obc *x, t_symbol **out) {
    if (out) *out = x->selectedname;
    return nullptr;
}

void *obc_getcategories(t_obc *x, t_atom_long *count, t_symbol ***names) {
    palettesection_names(x->sections, x->count, count, names);
    return nullptr;
}

void *obc_scrolltocategory(t_obc *x, t_symbol *name) {
    t_palettesection *s = palettesection_find(x->sections, x->count, name);
    if (x->component && s) x->component->list().scrollToSection(s);
    return nullptr;
}

// An empty name opens every section. Any other name opens the section so called and closes the
// rest, so a name that matches none closes them all.
void *obc_disclosecategory(t_obc *x, t_symbol *name) {
    if (!x->component || !name) return nullptr;
    ObjectsByCategory &model = x->component->model();
    bool all = !*name->s_name;
    for (t_atom_long i = 0; i < x->count; ++i) {
        bool open = all || x->sections[i].name == name;
        // Sections already in the wanted state are passed over, because setSectionOpen sends
        // "countchanged" even when nothing changes.
        if ((x->sections[i].open != 0) == open) continue;
        model.setSectionOpen(x->sections + i, open);
        x->component->refresh();
    }
    t_palettesection *s = all ? nullptr : palettesection_find(x->sections, x->count, name);
    // Scrolling waits until the loop has refreshed the list, since opening and closing sections
    // moves the rows.
    if (s) x->component->list().scrollToSection(s);
    return nullptr;
}

void *obc_performfilter(t_obc *x, t_qlookup_filter filter, void *data, t_atom_long flags,
                        t_atom_long count, t_object **objects) {
    // The old states must be saved before the filter replaces the sections. Ahead of a component's
    // first filter they are not saved, as its sections have not been given the stored states yet
    // and would overwrite them.
    if (x->component && !x->component->firstfilterpending) remember_open(x);
    listfamily_freedrag(x->drag); // its item goes with the sections
    palettesection_filter(&x->sections, &x->count, obc_objectinfo_new, filter, data, flags, count,
                          objects);
    if (!x->component) return nullptr;
    x->component->firstfilterpending = false;
    // Restoring comes before the refresh, which lays out the rows by the open flags.
    restore_open(x);
    x->component->refresh();
    return nullptr;
}

// Counts rows on show, so it is 0 without a view however many items the sections hold.
t_atom_long obc_count(t_obc *x) {
    return x->component ? x->component->itemrows() : 0;
}

void add_attributes(t_class *c) {
    // The offsets are matched by position and share one type, so two swapped entries would still
    // compile. The method list below is positional too.
    palettebox_addattrs(c, {offsetof(t_obc, selectedname), offsetof(t_obc, dragrole),
                            offsetof(t_obc, fontname), offsetof(t_obc, scrollpos)});
}

void add_methods(t_class *c) {
    palettebox_addmethods(c, {as_method(obc_newpatcherview), as_method(obc_freepatcherview),
                              as_method(obc_getname), as_method(obc_getcategories),
                              as_method(obc_scrolltocategory), as_method(obc_disclosecategory),
                              as_method(obc_performfilter), as_method(obc_count)});
}

void register_objectinfo() {
    // No constructor is registered: items are made in code by obc_objectinfo_new.
    t_class *c = class_new("obc_objectinfo", nullptr, as_method(objectinfo_free),
                           sizeof(t_obc_objectinfo), nullptr, 0);
    // Both messages share one handler, so an item answers them with the same name.
    class_addmethod(c, as_method(obc_objectinfo_getname), "getname", ATOM_CCALL, 0);
    class_addmethod(c, as_method(obc_objectinfo_getname), "getmsgname", ATOM_CCALL, 0);
    class_addmethod(c, as_method(obc_objectinfo_dragobjectcreated), "dragobjectcreated", ATOM_CCALL,
                    0);
    class_addattr(c, attr_offset_new("dragrole", sym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_obc_objectinfo, dragrole)));
    class_register(sym("nobox"), c);
    g_infoclass = c;
}

} // namespace

void obc_objectinfo_init(t_obc_objectinfo *x, t_dictionary *entry) {
    // Interned once: a filter makes an item of every entry it lists.
    static t_symbol *const kFlags = sym("flags"), *const kName = sym("name"),
                           *const kEmpty = sym(""), *const kObject = sym("object"),
                           *const kDigest = sym("digest");
    t_atom_long flags = 0;
    dictionary_getlong(entry, kFlags, &flags);
    // Only an entry with the query flag is copied, because its table may go before the item does.
    x->owned = flags & QLOOKUP_FLAG_QUERY ? own_copy(entry) : nullptr;
    // Read the entry through this field, but free only "owned": without a copy it is the caller's
    // dictionary.
    x->entry = x->owned ? x->owned : entry;
    t_symbol *name = qlookup_entrytext(entry, kName);
    // The name is never left null, so it can be read without a test; the digest may be null and
    // has to be tested.
    x->name = name ? name : kEmpty;
    x->dragrole = kObject;
    x->digest = qlookup_entrytext(entry, kDigest);
    // Filled in when a drag of the item begins.
    x->source = nullptr;
}

// Frees only the item's own copy. Resetting the pointer makes a second call harmless.
void obc_objectinfo_clear(t_obc_objectinfo *x) {
    if (x->owned) object_free(x->owned);
    x->owned = nullptr;
}

void *obc_objectinfo_dragobjectcreated(t_obc_objectinfo *x, t_object *made) {
    listfamily_dragobjectcreated(x->source, made);
    return nullptr;
}

void *obc_objectinfo_getname(t_obc_objectinfo *x, t_symbol **out) {
    if (out) *out = x->name;
    return nullptr;
}

t_object *obc_objectinfo_new(t_dictionary *entry) {
    auto *x = static_cast<t_obc_objectinfo *>(object_alloc(g_infoclass));
    if (!x) return nullptr;
    obc_objectinfo_init(x, entry);
    // The object header is the first field, so the list can cast this pointer back to the full
    // item.
    return &x->ob;
}

void obc_forgetopenstates() {
    g_openstates.clear();
}

// Later calls do nothing, so it may be called from more than one place.
void obc_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c =
            palettebox_class("obc", as_method(obc_new), as_method(obc_free), sizeof(t_obc));
        add_methods(c);
        add_attributes(c);
        class_register(sym("box"), c);
        g_class = c;
        register_objectinfo();
    });
}

// Fails before reading when the folder is not on the search path; otherwise the reader's own
// result is passed on.
t_errcode obc_readqlookup() {
    t_pathid folder = 0;
    if (path_sysnameinpath("interfaces", &folder) != 0) return VEK_ERR_GENERIC;
    return qlookup_readfile(kQlookupFile, folder);
}
