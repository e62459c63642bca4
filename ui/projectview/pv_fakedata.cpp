// pv_fakedata: the demonstration model a "projectview" box shows when it is given none: four
// categories of made-up rows that answer clicks, menus, drops and drags.
#include <algorithm>
#include <string>
#include <vector>

#include "runtime/host/nativecall.h"
#include "ui/projectview/projectview.h"
#include "ui/projectview/projectview_internal.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_fileformat.h"

namespace {

// Answers the messages a project view box sends its model, out of four in-memory lists of rows
// that start with made-up names. A category's reference is the symbol of its name; handlers turn
// it back into a number with category_of and find the row with row_at, and a failed lookup gives
// an empty answer or no change. Removing a row or switching its revision changes the list first
// and then sends "refresh" to the box. Around a rebuild the selected row is remembered by name,
// since its index may have moved.
constexpr int kCategories = 4;
constexpr int kSettings = 3; // its rows cannot be dragged and have no revision entry

// The flags default to true, so a row built from just a name and a kind, at start-up or by a drop,
// counts as local and explicit.
struct Row {
    std::string name;
    t_symbol *kind;
    bool first = true;
    bool second = true; // explicit
    bool third = true;  // local
};

struct t_pvfakedata {
    t_object ob;
    // Borrowed: fake_free leaves it alone, and both places that message it test for null first.
    t_projectview *box;
    // Made with new[], so it must go with delete[]. Index it only with a number from category_of
    // that is not negative.
    std::vector<Row> *rows; // kCategories lists
    std::string *cached;    // the selected row's name while the tree is rebuilt
};

t_class *g_class = nullptr;

// Needs c from 0 to 3. gensym gives one address per text, which lets the symbol serve as the
// category's reference and be compared by pointer.
t_symbol *category_symbol(int c) {
    static const char *const names[kCategories] = {"PATCHERS", "MEDIA", "CODE", "SETTINGS"};
    return gensym(names[c]);
}

// The role labels drags going out of a category and is also what incoming files and drags are
// matched against.
t_symbol *category_role(int c) {
    static const char *const roles[kCategories] = {"patcher", "audiofile", "javascript",
                                                   "nothing-can-be-dragged-here"};
    return gensym(roles[c]);
}

// The reference for "CODE" gives 2; a pointer that is none of the four symbols, null included,
// gives -1.
int category_of(void *category) {
    for (int c = 0; c < kCategories; ++c)
        if (category == category_symbol(c)) return c;
    return -1;
}

// The pointer goes into the vector's storage, so inserting into or erasing from that category's
// list makes it stale. Negative indexes are refused before the cast to size_t, which would turn
// them into huge numbers.
Row *row_at(t_pvfakedata *x, void *category, t_atom_long index) {
    int c = category_of(category);
    if (c < 0 || index < 0 || static_cast<size_t>(index) >= x->rows[c].size()) return nullptr;
    return &x->rows[c][static_cast<size_t>(index)];
}

// Starts with all three flags and subtracts, which clears a flag only because it is still set at
// that point. A row with third false and second true is left with kItemExplicit alone.
t_atom_long row_flags(const Row &r) {
    t_atom_long flags = kItemToplevel | kItemExplicit | kItemLocal;
    if (!r.second) flags -= kItemExplicit;
    if (!r.third) flags -= kItemToplevel | kItemLocal;
    return flags;
}

void refresh(t_pvfakedata *x) {
    if (x->box) object_method(&x->box->b.b_ob, gensym("refresh"));
}

// Needs pv_fakedata_initclass to have set g_class. The box is stored as given, and the lists get
// their starting rows here.
void *fake_new(t_projectview *box) {
    auto *x = static_cast<t_pvfakedata *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->box = box;
    x->rows = new std::vector<Row>[kCategories];
    x->cached = new std::string;
    auto add = [x](int c, const char *name, const char *kind) {
        x->rows[c].push_back({name, gensym(kind)});
    };
    for (const char *n : {"toplevel.vekpat", "subpatcher1.vekpat", "utility.vekpat"})
        add(0, n, "patcher");
    add(1, "scream.aiff", "audiofile");
    add(1, "dogbark.wav", "audiofile");
    add(1, "bball.mov", "moviefile");
    add(1, "sweater.png", "imagefile");
    for (const char *n : {"manipulator.js", "celery.js", "argon.js", "grub.js", "shell.js"})
        add(2, n, "javascript");
    add(3, "Open Actions", "file");
    add(3, "Search Paths", "file");
    add(3, "Preview Image", "imagefile");
    return x;
}

void fake_free(t_pvfakedata *x) {
    delete[] x->rows;
    delete x->cached;
}

t_atom_long fake_numcategories(t_pvfakedata *) {
    return kCategories;
}

// Null for an index outside 0 to 3.
void *fake_categoryreference(t_pvfakedata *, t_atom_long index) {
    return index >= 0 && index < kCategories ? category_symbol(static_cast<int>(index)) : nullptr;
}

t_atom_long fake_numitems(t_pvfakedata *x, void *category) {
    int c = category_of(category);
    return c < 0 ? 0 : static_cast<t_atom_long>(x->rows[c].size());
}

// Each output pointer may be null. When no row is found the outputs still get values, the empty
// symbol and 0 flags, so the caller does not read old contents.
void *fake_item(t_pvfakedata *x, void *category, t_atom_long index, t_symbol **name,
                t_symbol **kind, t_atom_long *flags) {
    Row *r = row_at(x, category, index);
    if (name) *name = gensym(r ? r->name.c_str() : "");
    if (kind) *kind = r ? r->kind : gensym("");
    if (flags) *flags = r ? row_flags(*r) : 0;
    return nullptr;
}

void *fake_headername(t_pvfakedata *, void *category, t_symbol **out) {
    int c = category_of(category);
    if (out) *out = c < 0 ? gensym("") : category_symbol(c);
    return nullptr;
}

void *fake_headericon(t_pvfakedata *, void *, t_symbol **out) {
    if (out) *out = gensym("");
    return nullptr;
}

// The index is printed as it came, without a check against the list; only an unknown category
// keeps it quiet.
void *fake_clicked(t_pvfakedata *, void *category, t_atom_long index) {
    int c = category_of(category);
    if (c >= 0)
        post("click on %s item index %ld", category_symbol(c)->s_name, static_cast<long>(index));
    return nullptr;
}

void *fake_doubleclicked(t_pvfakedata *, void *category, t_atom_long index) {
    int c = category_of(category);
    if (c >= 0)
        post("double-click on %s item index %ld", category_symbol(c)->s_name,
             static_cast<long>(index));
    return nullptr;
}

void *fake_nothing(t_pvfakedata *) {
    return nullptr;
}

// Holds the text fake_pathname hands out. One string serves every model, so a pointer from one
// call is good only until the next.
std::string g_pathname;

// Gives the row's bare name, or an empty text when there is no such row.
void *fake_pathname(t_pvfakedata *x, void *category, t_atom_long index, const char **out) {
    Row *r = row_at(x, category, index);
    g_pathname = r ? r->name : std::string();
    if (out) *out = g_pathname.c_str();
    return nullptr;
}

// Answers 1 with name and role filled in, or 0 with both untouched. The role follows the category
// and not the row's kind: "bball.mov" is a "moviefile" but is dragged out of MEDIA as "audiofile".
t_atom_long fake_dragdescription(t_pvfakedata *x, void *category, t_atom_long index,
                                 t_symbol **name, t_symbol **role) {
    int c = category_of(category);
    Row *r = row_at(x, category, index);
    if (!r || c >= kSettings) return 0;
    if (name) *name = gensym(r->name.c_str());
    if (role) *role = category_role(c);
    return 1;
}

// The file's kind, or null when the text names no file.
t_symbol *file_kind(t_atom *a, std::string *name) {
    t_symbol *s = atom_getsym(a);
    char file[MAX_PATH_CHARS];
    t_pathid path = 0;
    // A missing symbol, an empty text and a name that path_frompathname cannot resolve all end
    // here, before file is read.
    if (!s || !*s->s_name || path_frompathname(s->s_name, &path, file) != 0) return nullptr;
    if (name) *name = file;
    // Starts as null so that a file whose kind is not filled in counts as no file for both
    // callers.
    t_symbol *kind = nullptr;
    filekind_getname(file, path, &kind);
    return kind;
}

// One file of another kind refuses the whole drop. A null kind equals no role, so an entry that
// names no file refuses it too.
t_atom_long fake_candropfiles(t_pvfakedata *, void *category, t_atom_long, t_atom_long count,
                              t_atom *files) {
    int c = category_of(category);
    if (c < 0 || count <= 0 || !files) return 0;
    for (t_atom_long i = 0; i < count; ++i)
        if (file_kind(files + i, nullptr) != category_role(c)) return 0;
    return 1;
}

t_atom_long fake_dropfiles(t_pvfakedata *x, void *category, t_atom_long index, t_atom_long count,
                           t_atom *files) {
    int c = category_of(category);
    if (c < 0 || !files) return 0;
    auto &rows = x->rows[c];
    // Places the files after the row at index: index 1 in a list of three gives position 2, -1
    // gives the top, and anything past the end is cut back to the end.
    size_t at = std::min(rows.size(), static_cast<size_t>(std::max<t_atom_long>(index + 1, 0)));
    t_atom_long added = 0;
    for (t_atom_long i = 0; i < count; ++i) {
        std::string name;
        t_symbol *kind = file_kind(files + i, &name);
        // Entries that name no file are skipped and the rest still go in. The kind is not matched
        // with the category's role here; fake_candropfiles does that.
        if (!kind) continue;
        // Advancing the position after each insert keeps the files in the order they were given.
        rows.insert(rows.begin() + static_cast<long>(at++), Row{name, kind});
        added = 1;
    }
    return added;
}

// The drag answers through object_method's pointer result, so non-null means that the role
// matches.
bool drag_role_matches(t_object *drag, int c) {
    return drag && object_method(drag, gensym("matchdragrole"), category_role(c)) != nullptr;
}

t_atom_long fake_acceptsdrag(t_pvfakedata *, void *category, t_atom_long, t_object *drag) {
    int c = category_of(category);
    return c >= 0 && drag_role_matches(drag, c) ? 1 : 0;
}

// Moves a row within the category when its name is already there, and otherwise adds a new one.
// Names are the identity here, so a drag never produces a second row of the same name.
t_atom_long fake_dragdrop(t_pvfakedata *x, void *category, t_atom_long index, t_object *drag) {
    int c = category_of(category);
    if (c < 0 || !drag) return 0;
    t_symbol *name = nullptr;
    object_method(drag, gensym("getitemstring"), &name);
    if (!name || !*name->s_name) return 0;
    auto &rows = x->rows[c];
    // A new row takes the category's role as its kind; this is replaced below if the name is
    // found.
    Row row{name->s_name, category_role(c)};
    auto same = std::find_if(rows.begin(), rows.end(),
                             [name](const Row &r) { return r.name == name->s_name; });
    if (same != rows.end()) {
        // Copied before the erase, which destroys the original; this way a moved row keeps its
        // kind and flags.
        row = *same;
        rows.erase(same);
    }
    // Worked out after the erase, against the shortened list. With A, B, C, dropping A at 2 leaves
    // B, C and then gives B, C, A. A negative index means the end.
    size_t at = index < 0 ? rows.size() : std::min(rows.size(), static_cast<size_t>(index));
    rows.insert(rows.begin() + static_cast<long>(at), row);
    return 1;
}

// The array is allocated here and no pointer to it is kept, so it passes to the caller. The count
// is zeroed first and set last, so a failed allocation reads as an empty menu. An empty list still
// allocates one slot.
void hand_out(std::vector<const char *> texts, t_atom_long *count, t_symbol ***items) {
    if (count) *count = 0;
    if (!items) return;
    *items = static_cast<t_symbol **>(sysmem_newptr(
        static_cast<t_atom_long>(sizeof(t_symbol *) * std::max<size_t>(1, texts.size()))));
    if (!*items) return;
    for (size_t i = 0; i < texts.size(); ++i)
        (*items)[i] = gensym(texts[i]);
    if (count) *count = static_cast<t_atom_long>(texts.size());
}

void *fake_menu(t_pvfakedata *x, void *category, t_atom_long index, t_atom_long *count,
                t_symbol ***items) {
    Row *r = row_at(x, category, index);
    std::vector<const char *> menu;
    if (r) {
        // The positions are what fake_menuresult receives: 0 opens, 1 is the separator, 2 removes
        // and 3 switches the revision. Change both together.
        menu = {"Open", "-", "Remove From Project"};
        if (category_of(category) != kSettings)
            menu.push_back(r->third ? "Use Global Revision" : "Create Local Revision");
    }
    hand_out(menu, count, items);
    return nullptr;
}

// The row check comes before c is used, so an unknown category's -1 never indexes the lists. The
// erase must precede the refresh, or the box would read the old rows.
void remove_row(t_pvfakedata *x, void *category, t_atom_long index) {
    int c = category_of(category);
    if (!row_at(x, category, index)) return;
    x->rows[c].erase(x->rows[c].begin() + static_cast<long>(index));
    refresh(x);
}

void *fake_menuresult(t_pvfakedata *x, void *category, t_atom_long index, t_atom_long chosen) {
    Row *r = row_at(x, category, index);
    if (!r) return nullptr;
    if (chosen == 0) {
        post("opening the item %s", r->name.c_str());
    } else if (chosen == 2) {
        // Erases the row r points at, so r must not be used after this call.
        remove_row(x, category, index);
    } else if (chosen == 3) {
        // Flips both the flags row_flags reports and the text of the fourth menu entry.
        r->third = !r->third;
        refresh(x);
    }
    return nullptr;
}

void *fake_headermenu(t_pvfakedata *, void *, t_atom_long *count, t_symbol ***items) {
    hand_out({}, count, items);
    return nullptr;
}

void *fake_headermenuresult(t_pvfakedata *, void *, t_atom_long) {
    return nullptr;
}

void *fake_deleteitem(t_pvfakedata *x, void *category, t_atom_long index) {
    remove_row(x, category, index);
    return nullptr;
}

// With no row at the index the cache is emptied, and the later restore then does nothing.
void *fake_cacheselection(t_pvfakedata *x, void *category, t_atom_long index) {
    Row *r = row_at(x, category, index);
    *x->cached = r ? r->name : std::string();
    return nullptr;
}

void *fake_restoreselection(t_pvfakedata *x) {
    std::string wanted;
    // Taking the name out empties the cache, so one cached selection is restored at most once.
    wanted.swap(*x->cached);
    if (wanted.empty() || !x->box) return nullptr;
    // Searches every category in order and stops at the first match; if two rows share the name,
    // the earlier one is selected. A name that is gone leaves the selection alone.
    for (int c = 0; c < kCategories; ++c)
        for (size_t i = 0; i < x->rows[c].size(); ++i)
            if (x->rows[c][i].name == wanted) {
                object_method(&x->box->b.b_ob, gensym("restoreselection"),
                              static_cast<t_atom_long>(c), static_cast<t_atom_long>(i));
                return nullptr;
            }
    return nullptr;
}

} // namespace

void pv_fakedata_initclass() {
    t_class *c = class_new("pv_fakedata", as_method(fake_new), as_method(fake_free),
                           sizeof(t_pvfakedata), nullptr, ATOM_CCALL, 0);
    struct Entry {
        const char *name;
        method fn;
    };
    // The message names the view sends. Each function's parameters must fit what the sender
    // passes, since as_method drops the type and the compiler cannot check them.
    const Entry entries[] = {
        {"getnumcategories", as_method(fake_numcategories)},
        {"getcategoryreference", as_method(fake_categoryreference)},
        {"getnumitemsforcategory", as_method(fake_numitems)},
        {"getitemincategory", as_method(fake_item)},
        {"getcategoryheadername", as_method(fake_headername)},
        {"getcategoryheadericon", as_method(fake_headericon)},
        {"categoryitemclicked", as_method(fake_clicked)},
        {"categoryitemdoubleclicked", as_method(fake_doubleclicked)},
        {"categoryitemselected", as_method(fake_nothing)},
        {"headeritemclicked", as_method(fake_nothing)},
        {"headeritemselected", as_method(fake_nothing)},
        {"getitempathname", as_method(fake_pathname)},
        {"getdragdescription", as_method(fake_dragdescription)},
        {"candropfiles", as_method(fake_candropfiles)},
        {"dropfiles", as_method(fake_dropfiles)},
        {"acceptsdrag", as_method(fake_acceptsdrag)},
        {"dragdrop", as_method(fake_dragdrop)},
        {"getcontextualmenu", as_method(fake_menu)},
        {"contextualmenuresult", as_method(fake_menuresult)},
        {"getheadercontextualmenu", as_method(fake_headermenu)},
        {"headercontextualmenuresult", as_method(fake_headermenuresult)},
        {"deleteitem", as_method(fake_deleteitem)},
        {"regenerate_cacheselection", as_method(fake_cacheselection)},
        {"regenerate_restoreselection", as_method(fake_restoreselection)},
    };
    for (const Entry &e : entries)
        class_addmethod(c, e.fn, e.name, ATOM_CCALL, 0);
    class_register(gensym("nobox"), c);
    // fake_new allocates from this class, so it has to be set before a model is made.
    g_class = c;
}
