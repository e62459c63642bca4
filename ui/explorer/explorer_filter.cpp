// explorer filter: the six tabs and their tests, the search text, the query menu behind the
// patchers tab, the category menu, the item count and the popup menus the explorer shows.
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>

#include "graphics/jpopupmenu.h"
#include "patcher/servicehooks.h"
#include "runtime/host/servicehooks.h"
#include "runtime/host/nativecall.h"
#include "storage/filedb/querykind.h"
#include "storage/qlookup/qlookup.h"
#include "ui/explorer/explorer_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_fileformat.h"
#include "vek_jbox.h"
#include "vek_jfont.h"
#include "vek_linklist.h"
#include "vek_newobject.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_qelem.h"
#include "vek_path.h"
#include "vek_scheduler.h"
#include "vek_strings.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Decides which entries the palette lists and shows the menus that steer it. Tab clicks set
// tabenabled and the query menu sets query; explorer_filter then hands both the query and the
// callback explorer_accepts to the palette and refreshes the item count. An entry passes when an
// enabled tab accepts it and the search text, if there is one, matches its name or digest. A press
// on the patchers tab schedules the query menu, and an early release cancels it through
// querymenupending. Both menus go through explorer_popup, which prefers a chooser set from
// outside.
constexpr const char *kTabLabels[kExplorerTabs] = {"All", "UI Objects", "Vek",
                                                   "Xol", "Vantel",     "Patchers"};
constexpr const char *kDownArrow = "\xE2\x96\xBC"; // U+25BC
constexpr t_atom_long kQueryMenuDelay = 400;       // ms a press on the patchers tab is held
constexpr t_atom_long kShowAllId = 1;
// Category i of the list gets id i + 2, as 0 means no choice and 1 is Show All: the third category
// (i = 2) has id 4, and 4 - 2 leads back to it.
constexpr t_atom_long kFirstCategoryId = 2;

ExplorerMenuChooser g_chooser = nullptr;

t_linklist *queries() {
    return explorer_queries();
}

t_symbol *label_of(t_object *query) {
    t_symbol *label = nullptr;
    if (query) object_method(query, gensym("getlabel"), &label);
    return label ? label : gensym("");
}

bool shift_held() {
    return shiftkey_hooks().shiftkeydown && shiftkey_hooks().shiftkeydown();
}

// The patcher tab's test of a query result outside the examples and docs folders.
struct ExcludedFolders {
    std::string examples, docs;
};

const ExcludedFolders &excluded_folders() {
    // Resolved on the first call and kept for the rest of the run. A folder that cannot be
    // resolved leaves its string empty, which starts_with refuses as a prefix, so it excludes
    // nothing.
    static const ExcludedFolders folders = [] {
        ExcludedFolders f;
        for (auto [name, out] : {std::pair{"examples", &f.examples}, std::pair{"docs", &f.docs}}) {
            t_pathid path = 0;
            char full[MAX_PATH_CHARS] = "";
            if (path_sysnameinpath(name, &path) == 0 && path_topathname(path, "", full) == 0)
                *out = full;
        }
        return f;
    }();
    return folders;
}

// Keyed by symbol pointer, which works because gensym returns one symbol per name; all explorers
// share it.
std::unordered_map<t_symbol *, bool> &patcher_cache() {
    static std::unordered_map<t_symbol *, bool> cache;
    return cache;
}

bool starts_with(const std::string &text, const std::string &prefix) {
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

bool outside_excluded(t_symbol *name) {
    char found[MAX_PATH_CHARS];
    strncpy_zero(found, name->s_name, MAX_PATH_CHARS);
    t_pathid path = 0;
    t_fourcc type = 0;
    t_fourcc json = VEK_FOURCC('J', 'S', 'O', 'N');
    if (locatefile_extended(found, &path, &type, &json, 1) != 0) return true;
    char folder[MAX_PATH_CHARS] = "";
    if (path_topathname(path, "", folder) != 0) return true;
    const ExcludedFolders &ex = excluded_folders();
    return !starts_with(folder, ex.examples) && !starts_with(folder, ex.docs);
}

// Tests the cheapest conditions first: entries without the query flag fail, and with listexamples
// on the rest pass without a file lookup. Only lookup results enter the cache, so switching
// listexamples takes effect without clearing it.
bool patcher_accepts(t_atom_long flags, t_symbol *name) {
    if (!(flags & QLOOKUP_FLAG_QUERY)) return false;
    if (explorer_settings().listexamples || !name) return true;
    auto &cache = patcher_cache();
    auto found = cache.find(name);
    if (found != cache.end()) return found->second;
    const bool accepted = outside_excluded(name);
    cache.emplace(name, accepted);
    return accepted;
}

char lower(char c) {
    // The cast matters: tolower is undefined for negative values other than EOF, which bytes above
    // 127 can be where char is signed.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Tries the filter at each position in turn: "TRO" in "metro" fails at m and e, then matches three
// characters from t, so i reaches n. The at[i] test stops a partial match at the end of the text,
// and an empty filter matches everything.
bool contains_nocase(const char *text, const char *filter) {
    const std::size_t n = std::strlen(filter);
    for (const char *at = text; *at; ++at) {
        std::size_t i = 0;
        while (i < n && at[i] && lower(at[i]) == lower(filter[i]))
            ++i;
        if (i == n) return true;
    }
    return n == 0;
}

t_object *object_of(t_object *box) {
    if (!box) return nullptr;
    t_object *o = jbox_get_object(box);
    return o ? o : box;
}

void redraw_tabs(t_explorer *x) {
    for (t_object *tab : x->tabs)
        if (tab) jbox_redraw(reinterpret_cast<t_jbox *>(tab));
}

void *redraw_tabs_task(t_explorer *x) {
    redraw_tabs(x);
    return nullptr;
}

int tab_index(t_explorer *x, t_object *tab) {
    for (int i = 0; i < kExplorerTabs; ++i)
        if (x->tabs[i] == tab) return i;
    return -1;
}

// Enables the tab; unless adding with Shift (never for "All"), it becomes the only one.
void select_tab(t_explorer *x, int index, bool add) {
    if (!add || index == 0)
        for (int i = 0; i < kExplorerMaxTabs; ++i)
            x->tabenabled[i] = 0;
    x->tabenabled[index] = 1;
}

void set_states(t_explorer *x) {
    for (int i = 0; i < kExplorerTabs; ++i)
        if (t_object *tab = object_of(x->tabs[i]))
            object_attr_setlong(tab, gensym("state"), x->tabenabled[i] ? 1 : 0);
}

void *query_menu_task(t_explorer *x) {
    if (!x->querymenupending) return nullptr;
    x->querymenupending = 0;
    t_linklist *list = queries();
    const t_atom_long n = list ? linklist_getsize(list) : 0;
    if (n == 0 || !x->tabs[kExplorerPatchersTab]) return nullptr;
    std::vector<ExplorerMenuItem> items;
    for (t_atom_long i = 0; i < n; ++i) {
        auto *q = static_cast<t_object *>(linklist_getindex(list, i));
        // Ids start at 1 because 0 means nothing chosen; the second query has id 2 and is read
        // back at index 1.
        items.push_back({i + 1, label_of(q)->s_name, q == x->query, false});
    }
    // While the popup is up, explorer_tabmouseup ignores releases, so letting go of the held tab
    // does not select it and refilter underneath the menu.
    x->querymenuopen = 1;
    const t_atom_long chosen =
        explorer_popup(items, explorer_boxbottomleft(x, x->tabs[kExplorerPatchersTab]));
    x->querymenuopen = 0;
    if (chosen < 1 || chosen > n) return nullptr;
    x->query = static_cast<t_object *>(linklist_getindex(list, chosen - 1));
    x->querylabel = label_of(x->query);
    const std::string text = std::string(x->querylabel->s_name) + " " + kDownArrow;
    x->patcherstab = gensym(text.c_str());
    t_object *tab = object_of(x->tabs[kExplorerPatchersTab]);
    object_attr_setsym(tab, gensym("text"), x->patcherstab);
    object_attr_setsym(tab, gensym("texton"), x->patcherstab);
    explorer_layout(x);
    select_tab(x, kExplorerPatchersTab, false);
    explorer_updatetabs(x);
    explorer_filter(x);
    return nullptr;
}

} // namespace

t_linklist *explorer_queries() {
    // Fetched once and shared by every caller; when no list comes back an empty one takes its
    // place, and that choice also lasts for the run.
    static t_linklist *list = [] {
        t_linklist *l = nullptr;
        querykind_getlist(&l);
        return l ? l : linklist_new();
    }();
    return list;
}

t_symbol *explorer_sym(const char *s) {
    return gensym(s);
}

const char *explorer_tr(const char *text) {
    t_symbol *t = translation_hooks().gensym_tr ? translation_hooks().gensym_tr(text) : nullptr;
    return t ? t->s_name : text;
}

std::string explorer_fontname() {
    const char *font = jfont_getsystemfontname();
    font = font ? font : "";
    std::string text(std::strlen(font) + 7, '\0');
    text_copyquoted(text.data(), font, 0);
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::string explorer_tablabel(t_explorer *x, int tab) {
    // A label built by query_menu_task wins, so tabs made again keep the chosen query's name.
    if (tab == kExplorerPatchersTab)
        return x->patcherstab ? x->patcherstab->s_name
                              : std::string(explorer_tr(kTabLabels[tab])) + " " + kDownArrow;
    return explorer_tr(kTabLabels[tab]);
}

void explorer_maketabs(t_explorer *x) {
    const std::string font = explorer_fontname();
    const std::string note =
        std::string("\"") + explorer_tr("Show objects matching description") + "\"";
    for (int i = 0; i < kExplorerTabs; ++i) {
        const std::string label = explorer_tablabel(x, i);
        std::string text(label.size() + 7, '\0');
        text_copyquoted(text.data(), label.c_str(), 0);
        text.resize(std::strlen(text.c_str()));
        x->tabs[i] = newobject_sprintf(
            x->patcher,
            "@vekclass textbutton @mode 1 @patching_rect -100 -100 1 1 @border 0 @fontsize 11.6 "
            "@fontname %s @fontface bold @text %s @texton %s\t\t\t\t\t\t\t\t\t\t\t\t    "
            "@textcolor 0.35 0.35 0.35 1. @annotation %s",
            font.c_str(), text.c_str(), text.c_str(), note.c_str());
        // The slot holds the box, but the explorer attaches to the object in it. A tab that could
        // not be made leaves a null slot, which redraw_tabs and set_states skip.
        if (x->tabs[i]) object_attach_byptr_register(x, object_of(x->tabs[i]), gensym("nobox"));
    }
}

void explorer_updatetabs(t_explorer *x) {
    set_states(x);
    redraw_tabs(x);
}

// Tabs may overlap: an entry flagged for palette and audio passes tabs 1 and 3 but not 2, which
// takes entries with none of the query, audio and video flags.
bool explorer_tabaccepts(int tab, t_atom_long flags, t_symbol *name) {
    switch (tab) {
    case 0: return true;
    case 1: return flags & QLOOKUP_FLAG_PALETTE;
    case 2: return !(flags & (QLOOKUP_FLAG_QUERY | QLOOKUP_FLAG_AUDIO | QLOOKUP_FLAG_VIDEO));
    case 3: return flags & QLOOKUP_FLAG_AUDIO;
    case 4: return flags & QLOOKUP_FLAG_VIDEO;
    case kExplorerPatchersTab: return patcher_accepts(flags, name);
    default: return false;
    }
}

// Cached answers are not checked against the disk again, so a file that moves into or out of the
// excluded folders keeps its old answer until this is called.
void explorer_forgetpatchercache() {
    patcher_cache().clear();
}

// A one-letter filter would match very many texts as a substring, so it is tested only against the
// first letter and the one after the first dot: "g" finds "xol.gain" but "a" does not. Longer
// filters match anywhere in the text; with allowone false, a one-letter filter matches nothing.
bool explorer_searchmatch(const char *text, const char *filter, bool allowone) {
    if (!text || !filter) return false;
    if (std::strlen(filter) == 1) {
        if (!allowone) return false;
        if (*text && lower(*text) == lower(*filter)) return true;
        const char *dot = std::strchr(text, '.');
        return dot && dot[1] && dot[1] == *filter;
    }
    return contains_nocase(text, filter);
}

t_atom_long explorer_accepts(void *data, t_symbol *name, t_symbol *digest, t_atom_long flags,
                             t_symbol *) {
    auto *x = static_cast<t_explorer *>(data);
    bool accepted = false;
    // Stops at the first enabled tab that accepts; the patchers tab is last, so its file lookup is
    // skipped when an earlier one already said yes. With no tab enabled nothing passes.
    for (int i = 0; i < kExplorerTabs && !accepted; ++i)
        accepted = x->tabenabled[i] && explorer_tabaccepts(i, flags, name);
    if (!accepted) return 0;
    const char *search = x->searchtext ? x->searchtext->s_name : "";
    if (!*search) return 1;
    if (name && explorer_searchmatch(name->s_name, search, true)) return 1;
    return digest && explorer_searchmatch(digest->s_name, search, false) ? 1 : 0;
}

void explorer_filter(t_explorer *x) {
    if (!x->palette) return;
    using filter_fn =
        void *(*)(t_object *, t_qlookup_filter, void *, t_atom_long, t_atom_long, t_object **);
    method m = zgetfn(x->palette, gensym("performfilter"));
    if (!m) return;
    const t_atom_long flags = x->tabenabled[kExplorerPatchersTab] ? QLOOKUP_QUERY_RUNQUERIES : 0;
    // The query goes as an array of one, or of none when it is null; x comes back to
    // explorer_accepts as its data.
    method_as<filter_fn>(m)(x->palette, explorer_accepts, x, flags, x->query ? 1 : 0, &x->query);
    explorer_updatecount(x);
}

std::string explorer_counttext(t_atom_long count) {
    char text[64];
    snprintf_zero(text, sizeof text, "%ld %s", static_cast<long>(count),
                  explorer_tr(count == 1 ? "Item" : "Items"));
    return text;
}

void explorer_updatecount(t_explorer *x) {
    if (!x->palette || !x->countlabel) return;
    // The method's count arrives as a pointer-sized return value, so it is converted to an
    // integer, not dereferenced.
    const auto count = static_cast<t_atom_long>(
        reinterpret_cast<t_ptr_int>(object_method(x->palette, gensym("count"))));
    t_atom text;
    atom_setsym(&text, gensym(explorer_counttext(count).c_str()));
    object_method_typed(object_of(x->countlabel), gensym("set"), 1, &text, nullptr);
}

void explorer_firstquery(t_explorer *x) {
    t_linklist *list = queries();
    x->query = list && linklist_getsize(list) > 0
                   ? static_cast<t_object *>(linklist_getindex(list, 0))
                   : nullptr;
    x->querylabel = label_of(x->query);
}

void explorer_tabmouseup(t_explorer *x, t_object *tab) {
    const int index = tab_index(x, tab);
    if (index < 0 || x->querymenuopen) return;
    // Cancels the pending menu: released after 150 ms, the press only selects the tab, and the
    // task due at 400 ms finds the flag clear. Held past 400 ms, the menu opens instead.
    x->querymenupending = 0;
    select_tab(x, index, shift_held());
    set_states(x);
    defer_low(x, as_method(redraw_tabs_task), nullptr, 0, nullptr);
    explorer_filter(x);
}

void explorer_tabmousedown(t_explorer *x, t_object *tab) {
    if (tab_index(x, tab) != kExplorerPatchersTab) return;
    x->querymenupending = 1;
    schedule_defer(x, as_method(query_menu_task), kQueryMenuDelay, nullptr, 0, nullptr);
}

void explorer_categorymenu(t_explorer *x) {
    if (x->categorymenuopen || !x->palette) return;
    using categories_fn = void *(*)(t_object *, t_atom_long *, t_symbol ***);
    method m = zgetfn(x->palette, gensym("getcategories"));
    t_atom_long n = 0;
    t_symbol **names = nullptr;
    if (m) method_as<categories_fn>(m)(x->palette, &n, &names);
    if (n <= 0 || !names) return;
    std::vector<ExplorerMenuItem> items{{kShowAllId, explorer_tr("Show All"), false, false}};
    for (t_atom_long i = 0; i < n; ++i)
        items.push_back({kFirstCategoryId + i, names[i]->s_name, false, i == 0});
    x->categorymenuopen = 1;
    const t_atom_long chosen = explorer_popup(items, explorer_boxbottomleft(x, x->categorybutton));
    x->categorymenuopen = 0;
    t_symbol *category = nullptr;
    if (chosen == kShowAllId)
        category = gensym("");
    else if (chosen >= kFirstCategoryId && chosen < kFirstCategoryId + n)
        category = names[chosen - kFirstCategoryId];
    // The array is this method's to free once getcategories has filled it. That has to wait until
    // here because the chosen name is read from it; the symbols themselves stay valid.
    sysmem_freeptr(names);
    if (category) object_method(x->palette, gensym("disclosecategory"), category);
}

// A box at x 10, y 20 and 18 high gives the canvas point (10, 38), which the view converts to the
// screen. Without a view the result is (0, 0).
t_pt explorer_boxbottomleft(t_explorer *x, t_object *box) {
    t_rect r{};
    if (box) jbox_get_patching_rect(box, &r);
    using convert_fn = void *(*)(t_object *, double, double, t_atom_long *, t_atom_long *);
    method m = x->view ? zgetfn(x->view, gensym("canvastoscreen")) : nullptr;
    t_atom_long sx = 0, sy = 0;
    if (m) method_as<convert_fn>(m)(x->view, r.x, r.y + r.height, &sx, &sy);
    return {static_cast<double>(sx), static_cast<double>(sy)};
}

void explorer_setmenuchooser(ExplorerMenuChooser chooser) {
    g_chooser = chooser;
}

t_atom_long explorer_popup(const std::vector<ExplorerMenuItem> &items, t_pt at) {
    if (g_chooser) return g_chooser(items, at);
    // The menu is owned here and destroyed once the popup has returned its id; if it cannot be
    // made, the answer is 0, as if nothing was chosen.
    t_jpopupmenu *menu = jpopupmenu_create();
    if (!menu) return 0;
    jpopupmenu_setstandardstyle(menu, 0, kExplorerFontSize);
    for (const ExplorerMenuItem &item : items) {
        if (item.separatorbefore) jpopupmenu_addseperator(menu);
        jpopupmenu_additem(menu, item.id, item.text.c_str(), nullptr, item.ticked ? 1 : 0, 0,
                           nullptr);
    }
    const t_atom_long chosen = jpopupmenu_popup(menu, at, 0);
    jpopupmenu_destroy(menu);
    return chosen;
}
