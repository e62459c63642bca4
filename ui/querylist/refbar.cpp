// refbar: the box class "refbar", the entries of an object's reference grouped by section; a
// double click opens the entry's tutorial, vignette or help patcher.
#include <mutex>

#include "runtime/host/nativecall.h"
#include "ui/querylist/sectionedlist_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_refpage.h"
#include "vek_symbol.h"

namespace {

// Implements the "refbar" box on top of the shared sectioned list code. Registration hands
// makemodel to sectionedlist_addmethods, so each view gets a model of its own over the box's one
// vector of sections. refbar_setsections replaces the contents of that vector and runs both
// filters. A selection is written to the box's attributes, while a double click picks a
// documentation file or a help patcher by the entry's role.
t_class *g_class = nullptr;

// The documentation file a reference entry of the role opens, by the suffix added to its name.
constexpr std::pair<const char *, const char *> kDocSuffixes[] = {
    {"tutorial", ".vektut.xml"},
    {"vignette", ".vekvig.xml"},
};

void showdoc(const std::string &file) {
    t_object *app = gensym("vek")->s_thing;
    if (!app) return;
    t_atom a;
    atom_setsym(&a, gensym(file.c_str()));
    object_method_typed(app, gensym("showdoc"), 1, &a, nullptr);
}

std::unique_ptr<SectionedListModel> makemodel(t_sectionedlist *x) {
    return std::make_unique<refbar>(x);
}

void *refbar_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *x = static_cast<t_refbar *>(object_alloc(g_class));
    if (!x) return nullptr;
    sectionedlist_new(&x->l, argc, argv);
    // The vector has to exist before sectionedlist_ready, since the shared filter and model code
    // use sections without a null test; sectionedlist_free deletes it.
    x->l.sections = new std::vector<t_listsection>;
    atom_setsym(x->selecteditem, gensym(""));
    atom_setsym(x->selecteditem + 1, gensym(""));
    sectionedlist_ready(&x->l, argc, argv);
    return x;
}

void *refbar_free(t_refbar *x) {
    sectionedlist_free(&x->l);
    return nullptr;
}

} // namespace

void refbar::itemSelected(HierarchicalSection s, int n) {
    // The base call records the item's name alone; the pair set below adds the section, which
    // tells equal names in two sections apart.
    SectionedListModel::itemSelected(s, n);
    t_listitem *item = visibleitem(s, n);
    if (!box_ || !item) return;
    t_atom av[2];
    atom_setsym(av, static_cast<t_listsection *>(s)->name);
    atom_setsym(av + 1, item->name);
    object_attr_setvalueof(&box_->b.b_ob, gensym("selecteditem"), 2, av);
}

void refbar::itemDoubleClicked(HierarchicalSection s, int n, const juce::MouseEvent &) {
    t_listitem *item = visibleitem(s, n);
    if (!item) return;
    // An entry "abc" with the role "tutorial" asks for "abc.vektut.xml"; a role matched neither
    // here nor below opens nothing.
    for (const auto &[role, suffix] : kDocSuffixes)
        if (item->role == gensym(role)) return showdoc(std::string(item->name->s_name) + suffix);
    if (item->role == gensym("object")) classname_openhelp(item->name->s_name);
}

bool refbar::showstoggle(HierarchicalSection s) {
    return isSectionOpen(s) && getNumItemsInSection(s) > 0;
}

void refbar_setsections(t_refbar *x, std::vector<t_listsection> sections) {
    *x->l.sections = std::move(sections);
    // Until this pass counts them, new sections have filtered at 0 and would show neither header
    // nor items.
    sectionedlist_applyfilters(&x->l);
}

void refbar_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new("refbar", as_method(refbar_new), as_method(refbar_free),
                               sizeof(t_refbar), nullptr, ATOM_LISTARGS, 0);
        sectionedlist_addmethods(c, makemodel);
        class_addattr(c, attr_offset_array_new("selecteditem", gensym("atom"), 2, 0, nullptr,
                                               nullptr, 0, offsetof(t_refbar, selecteditem)));
        class_addattr(c, attr_offset_new("objectname", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(t_refbar, objectname)));
        class_register(gensym("box"), c);
        g_class = c;
    });
}
