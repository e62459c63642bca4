// querylist: the box class "querylist", the files of the file database in thirteen categories
// shared by every query list, each category filled from its canned query.
#include "ui/querylist/sectionedlist_internal.h"

#include <algorithm>
#include <mutex>

#include "runtime/host/nativecall.h"
#include "storage/filedb/querykind.h"
#include "storage/filedb/sqldb.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Keeps one shared set of categories, filled by database queries, and gives each query list box a
// copy to filter and open as it likes. The first box made builds the set; a refresh queries again
// and pushes the new items into every box in g_boxes. Dragging or double-clicking a row wraps a
// copy of its name and role in a "querylist_dragitem", which the box's drag record then owns.
t_class *g_class = nullptr;
t_class *g_itemclass = nullptr;
std::vector<t_listsection> *g_categories = nullptr; // built once, kept until the program ends;
                                                    // each box filters a copy of its own
std::vector<t_querylist *> g_boxes;                 // every query list alive

// What fills a category: a canned query by its kind name, or the query by a role name; and the
// role its items take (null: the role each answer carries).
struct CategorySource {
    const char *category;
    const char *query;
    bool kind;
    const char *itemrole;
};

// Entries are paired with kQueryListCategories by position, not by name, so both tables must keep
// the same order.
constexpr CategorySource kSources[] = {
    {"objects", "object", false, nullptr},
    {"abstractions", "abstractions", true, nullptr},
    {"dsp code generator", "dsp_zif", true, nullptr},
    {"vantel code generator", "qom_zif", true, nullptr},
    {"vantel abstractions", "qom_abstractions", true, nullptr},
    {"xol abstractions", "xol_abstractions", true, nullptr},
    {"poly abstractions", "poly_abstractions", true, "poly_patcher"},
    {"pfft abstractions", "pfft_abstractions", true, "pfft_patcher"},
    {"clippings", "clipping", false, nullptr},
    {"patchers", "patcher", true, nullptr},
    {"rova", "rova", false, nullptr},
    {"midi", "midi_abstractions", true, nullptr},
    {"audio", "audio", false, nullptr},
};
// Catches a category added to one table only; it cannot notice a different order.
static_assert(std::size(kSources) == std::size(kQueryListCategories));

// Column 0 of a record is the name and column 1 the role. A fixed itemrole wins over column 1, so
// whatever "poly_abstractions" returns becomes "poly_patcher". Null columns turn into the empty
// symbol, and a failed query gives an empty list.
std::vector<t_listitem> answers(const CategorySource &source) {
    std::vector<t_listitem> items;
    t_object *result = nullptr;
    if (querykind_queryrole(&result, source.query, source.kind ? 1 : 0) != VEK_ERR_NONE)
        return items;
    for (t_atom_long i = 0, n = sqlresult_numrecords(result); i < n; ++i) {
        const char *name = sqlresult_value(result, i, 0);
        const char *role = sqlresult_value(result, i, 1);
        items.push_back({gensym(name ? name : ""),
                         gensym(source.itemrole ? source.itemrole
                                : role          ? role
                                                : ""),
                         {},
                         true});
    }
    if (result) object_free(result);
    return items;
}

// Replaces the items alone, leaving the other fields of each shared category as they are.
void fill() {
    for (size_t i = 0; i < g_categories->size(); ++i)
        (*g_categories)[i].items = answers(kSources[i]);
}

// A box takes the categories' items again and keeps its own open and show-all states.
void takeitems(t_querylist *x) {
    // Only items are assigned; copying whole sections would overwrite the box's open and show-all
    // states. The filters must then run again over the new items.
    for (size_t i = 0; i < g_categories->size(); ++i)
        (*x->sections)[i].items = (*g_categories)[i].items;
    sectionedlist_applyfilters(x);
}

std::unique_ptr<SectionedListModel> makemodel(t_sectionedlist *x) {
    return std::make_unique<QueryList>(x);
}

// The categories must exist before they are copied, and the box joins g_boxes only once it has its
// sections, because a refresh writes into the sections of every box listed.
void *querylist_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *x = static_cast<t_querylist *>(object_alloc(g_class));
    if (!x) return nullptr;
    querylist_buildcategories();
    sectionedlist_new(x, argc, argv);
    x->sections = new std::vector<t_listsection>(*g_categories);
    sectionedlist_applyfilters(x);
    g_boxes.push_back(x);
    sectionedlist_ready(x, argc, argv);
    return x;
}

void *querylist_free(t_querylist *x) {
    // Leaves the list before anything is torn down, so that a refresh cannot reach a dying box.
    g_boxes.erase(std::remove(g_boxes.begin(), g_boxes.end(), x), g_boxes.end());
    sectionedlist_free(x);
    return nullptr;
}

// Sent to one box, it updates all of them, since the categories are shared.
void *querylist_refreshmethod(t_querylist *) {
    querylist_refresh();
    return nullptr;
}

// "querylist_dragitem": a dragged row, its name and role copied, and the box it came from.
struct t_querylist_dragitem {
    t_object ob;
    t_symbol *name;
    t_symbol *dragrole;
    // Borrowed: the box also holds the drag this item belongs to.
    t_object *source;
};

void *dragitem_getname(t_querylist_dragitem *x, t_symbol **out) {
    if (out) *out = x->name;
    return nullptr;
}

// Passes the news on to the box, which notifies its own clients.
void *dragitem_dragobjectcreated(t_querylist_dragitem *x, t_object *made) {
    listfamily_dragobjectcreated(x->source, made);
    return nullptr;
}

// Provides what a drag asks of its item: "getname" as a method and "dragrole" as an attribute read
// straight from the struct. There is no constructor; dragof allocates the item and fills in its
// fields.
void register_dragitem() {
    t_class *c =
        class_new("querylist_dragitem", nullptr, nullptr, sizeof(t_querylist_dragitem), nullptr, 0);
    class_addmethod(c, as_method(dragitem_getname), "getname", ATOM_CCALL, 0);
    class_addmethod(c, as_method(dragitem_dragobjectcreated), "dragobjectcreated", ATOM_CCALL, 0);
    class_addattr(c, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_querylist_dragitem, dragrole)));
    class_register(gensym("nobox"), c);
    g_itemclass = c;
}

} // namespace

// Null when the box is gone, no item is visible at that row or allocation fails. Each success
// replaces the box's previous drag, so older pointers from here become invalid.
t_object *QueryList::dragof(HierarchicalSection s, int n) {
    t_listitem *item = box_ ? visibleitem(s, n) : nullptr;
    auto *x = item ? static_cast<t_querylist_dragitem *>(object_alloc(g_itemclass)) : nullptr;
    if (!x) return nullptr;
    x->name = item->name;
    x->dragrole = item->role ? item->role : gensym("");
    x->source = &box_->b.b_ob;
    // Passed as owned, so the item is freed with the drag, or at once if no drag can be made.
    return listfamily_newdrag(box_->drag, &x->ob, true);
}

juce::var QueryList::getDragSourceDescription(HierarchicalSection s,
                                              const juce::SparseSet<int> &items) {
    // Only the first of the selected rows is dragged.
    return listfamily_dragdescription(items.isEmpty() ? nullptr : dragof(s, items[0]));
}

void QueryList::itemDoubleClicked(HierarchicalSection s, int n, const juce::MouseEvent &) {
    // Clients get the same kind of drag object as from a real drag, so they can treat a double
    // click as a drop.
    if (t_object *drag = dragof(s, n)) object_notify(&box_->b.b_ob, gensym("fakedrag"), drag);
}

void querylist_buildcategories() {
    if (g_categories) return;
    g_categories = new std::vector<t_listsection>;
    // The sections have to be in place before fill, which walks the existing ones and adds none.
    for (const char *name : kQueryListCategories)
        g_categories->push_back({gensym(name), gensym(name), 0, {}, false, false});
    fill();
}

void querylist_refresh() {
    // Before the first box is made there is nothing to update; the first build runs the queries
    // itself.
    if (!g_categories) return;
    fill();
    for (t_querylist *x : g_boxes)
        takeitems(x);
}

void querylist_initclass() {
    static std::once_flag once;
    // Later calls do nothing, so both classes are registered a single time.
    std::call_once(once, [] {
        t_class *c = class_new("querylist", as_method(querylist_new), as_method(querylist_free),
                               sizeof(t_querylist), nullptr, ATOM_LISTARGS, 0);
        sectionedlist_addmethods(c, makemodel);
        class_addmethod(c, as_method(querylist_refreshmethod), "refresh", 0);
        class_register(gensym("box"), c);
        g_class = c;
        register_dragitem();
    });
}
