// patcher tabs: tab items ("patchertabimpl") that stand for a patcher on its host's tab list,
// the list kept in the order of the patchers' boxes, and the patcher's "showontab" and
// "showrootpatcherontab".
#include "patcher/patchertab.h"

#include <cstdio>
#include <vector>

#include "patcher/jpatcher_internal.h"
#include "patcher/patchertab_internal.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_jbox.h"
#include "vek_linklist.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Ties a tab item to its host from two sides: the host's p_tabs refers to the item and the item's
// t_host points back, so adding, removing and freeing keep both in step. jpatcher_setshowontab
// makes or changes a patcher's own tab in p_tabentry; patchertabimpl_attach takes it off its old
// host, listens to its box and passes it to jpatcher_addtab. When that box moves, tab_notify has
// the host sort again. The first tab creates the list, and jpatcher_removetab deletes it once no
// tab but the root tab is left.
t_class *g_tabclass = nullptr;

t_patchertabimpl *T(t_object *tab) {
    return tab && object_class(tab) == g_tabclass ? reinterpret_cast<t_patchertabimpl *>(tab)
                                                  : nullptr;
}

// The box holding the tab's patcher, or null.
const t_jbox *tab_box(const void *item) {
    // Reads the patcher's present p_box, not t_box, which is only the box listened to. The item's
    // class is not checked, so callers must pass tab items.
    auto *tab = static_cast<const t_patchertabimpl *>(item);
    return tab && tab->t_patcher ? tab->t_patcher->p_box : nullptr;
}

void leave_host(t_patchertabimpl *x) {
    if (x->t_host) jpatcher_removetab(&x->t_ob, x->t_host);
}

void tabschanged(t_jpatcher *host) {
    jpatcher_patchernotify(host, JSYM("tabschanged"));
}

// Leaves the host's list first, as that list does not own its tabs and would keep a dangling
// pointer.
void *tab_free(t_patchertabimpl *x) {
    leave_host(x);
    if (x->t_box) object_detach_byptr(x, x->t_box);
    x->t_box = nullptr;
    return nullptr;
}

void *tab_notify(t_patchertabimpl *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
    // A freed box must not be detached from later, so it is forgotten here.
    if (sender && sender == x->t_box && msg == JSYM("free")) x->t_box = nullptr;
    if (!x->t_box || sender != x->t_box || msg != JSYM("attr_modified") || !data) return nullptr;
    auto *name = static_cast<t_symbol *>(object_method(data, JSYM("getname")));
    // The order follows the boxes' positions. A tab given value 0 may still listen to its box
    // while it has no host, hence the test of t_host.
    if (name == JSYM("patching_rect") && x->t_host) jpatcher_sorttabs(x->t_host);
    return nullptr;
}

t_symbol *tab_name(t_patchertabimpl *x) {
    t_jpatcher *p = x->t_patcher;
    t_symbol *name = JSYM("unnamed");
    if (p && p->p_title && p->p_title->s_name[0])
        name = p->p_title;
    else if (p && p->p_name && p->p_name->s_name[0])
        name = p->p_name;
    // A patcher standing on its own list is the root: "main" becomes "main (root)". The buffer
    // cuts the result at 599 characters.
    if (x->t_host != p) return name;
    char root[600];
    std::snprintf(root, sizeof root, "%s (root)", name->s_name);
    return gensym(root);
}

void *get_tabname(t_patchertabimpl *x, void *, t_atom_long *ac, t_atom **av) {
    atom_alloc(ac, av, nullptr);
    if (*av) atom_setsym(*av, tab_name(x));
    return nullptr;
}

void *gethost(t_patchertabimpl *x) {
    return x->t_host;
}

std::vector<t_object *> tab_list(t_jpatcher *host) {
    return jpatcher_listitems<t_object>(host->p_tabs);
}

bool in_order(const std::vector<t_object *> &tabs) {
    for (size_t i = 1; i < tabs.size(); ++i)
        if (!patchertab_compare(tabs[i - 1], tabs[i])) return false;
    return true;
}

} // namespace

// A tab without a box goes first: before any other, and after none.
t_atom_long patchertab_compare(void *first, void *second) {
    const t_jbox *a = tab_box(first);
    const t_jbox *b = tab_box(second);
    if (!a) return 1;
    if (!b) return 0;
    const t_rect &ra = a->b_patching_rect;
    const t_rect &rb = b->b_patching_rect;
    // Left to right, then top to bottom: (10,40) before (10,90) gives 1, the reverse 0. Equal
    // positions give 0 both ways.
    return rb.x > ra.x || (rb.x == ra.x && rb.y > ra.y) ? 1 : 0;
}

void patchertabimpl_initclass() {
    if (g_tabclass) return;
    t_class *c = class_new("patchertabimpl", nullptr, as_method(tab_free), sizeof(t_patchertabimpl),
                           nullptr, 0);
    class_addattr(
        c, attr_offset_new("tabname", JSYM("symbol"), 0, as_method(get_tabname), nullptr, 0));
    class_addattr(c, attr_offset_new("tabpatcher", JSYM("object"), 0, nullptr, nullptr,
                                     offsetof(t_patchertabimpl, t_patcher)));
    class_addmethod(c, as_method(tab_notify), "notify", ATOM_CCALL, 0);
    class_addmethod(c, as_method(gethost), "gethost", 0);
    class_register(JSYM("nobox"), c);
    g_tabclass = c;
}

// The new tab stands on no list and listens to no box until patchertabimpl_attach.
t_object *patchertabimpl_new(t_jpatcher *patcher, t_atom_long value) {
    patchertabimpl_initclass();
    auto *x = static_cast<t_patchertabimpl *>(object_alloc(g_tabclass));
    if (!x) return nullptr;
    x->t_value = value;
    x->t_host = nullptr;
    x->t_patcher = patcher;
    x->t_box = nullptr;
    return &x->t_ob;
}

void patchertabimpl_attach(t_object *tab, t_jpatcher *host) {
    t_patchertabimpl *x = T(tab);
    if (!x) return;
    leave_host(x);
    // The tab has already left its old host here, so value 0 or a null host just hides it.
    if (!x->t_value || !host) return;
    t_object *box = x->t_patcher && x->t_patcher->p_box ? &x->t_patcher->p_box->b_ob : nullptr;
    if (box != x->t_box) {
        if (x->t_box) object_detach_byptr(x, x->t_box);
        x->t_box = box;
        if (box) object_attach_byptr_register(x, box, JSYM("box"));
    }
    x->t_host = host;
    jpatcher_addtab(host, tab);
}

t_jpatcher *patchertabimpl_gethost(t_object *tab) {
    t_patchertabimpl *x = T(tab);
    return x ? x->t_host : nullptr;
}

void jpatcher_addtab(t_jpatcher *host, t_object *tab) {
    if (!host || !tab) return;
    if (!host->p_tabs) {
        host->p_tabs = linklist_new();
        if (!host->p_tabs) return;
        // The list only refers to its tabs; freeing it leaves them alive.
        linklist_flags(host->p_tabs, OBJ_FLAG_REF);
        // May add the host's own tab by calling back into this function; p_tabs is already set, so
        // that inner call goes straight to inserting. The duplicate test must come after it, as
        // the tab may be that very one.
        jpatcher_setshowrootpatcherontab(host, host->p_showrootpatcherontab);
    }
    if (linklist_objptr2index(host->p_tabs, tab) >= 0) return;
    std::vector<t_object *> tabs = tab_list(host);
    t_atom_long at = 0;
    // Stops at the first tab that lies after the new one: x = 30 among 10 and 50 goes to index 1.
    // A tie goes behind its equal.
    while (at < static_cast<t_atom_long>(tabs.size()) &&
           !patchertab_compare(tab, tabs[static_cast<size_t>(at)]))
        ++at;
    linklist_insertindex(host->p_tabs, tab, at);
    tabschanged(host);
}

void jpatcher_removetab(t_object *tab, t_jpatcher *host) {
    if (!host || !host->p_tabs) return;
    linklist_chuckobject(host->p_tabs, tab);
    if (t_patchertabimpl *x = T(tab); x && x->t_host == host) x->t_host = nullptr;
    t_atom_long left = linklist_getsize(host->p_tabs);
    bool onlyroot = left == 1 && linklist_getindex(host->p_tabs, 0) == host->p_tabentry;
    if (left == 0 || onlyroot) {
        t_object *root = onlyroot ? host->p_tabentry : nullptr;
        if (root) {
            // Both links are cleared before the root tab is freed, so that tab_free does not come
            // back here for a list already gone.
            host->p_tabentry = nullptr;
            T(root)->t_host = nullptr;
        }
        object_free(host->p_tabs);
        host->p_tabs = nullptr;
        if (root) object_free(root);
    }
    tabschanged(host);
}

void jpatcher_sorttabs(t_jpatcher *host) {
    if (!host || !host->p_tabs) return;
    std::vector<t_object *> tabs = tab_list(host);
    if (in_order(tabs)) return;
    // Chucked directly, since jpatcher_removetab would clear t_host and free the emptied list.
    for (t_object *tab : tabs)
        linklist_chuckobject(host->p_tabs, tab);
    // Insertion sort from the copy: x = 50, 10, 30 grows as 50, then 10 50, then 10 30 50.
    for (size_t i = 0; i < tabs.size(); ++i) {
        size_t at = 0;
        std::vector<t_object *> placed = tab_list(host);
        while (at < placed.size() && !patchertab_compare(tabs[i], placed[at]))
            ++at;
        linklist_insertindex(host->p_tabs, tabs[i], static_cast<t_atom_long>(at));
    }
    tabschanged(host);
}

void jpatcher_setshowontab(t_jpatcher *x, t_atom_long value) {
    if (!x) return;
    if (!x->p_tabentry) {
        x->p_tabentry = patchertabimpl_new(x, value);
    } else if (T(x->p_tabentry)->t_value != value) {
        // Read before leave_host, which clears t_host; the tab then goes back to the same host
        // under its new value.
        t_jpatcher *host = T(x->p_tabentry)->t_host;
        leave_host(T(x->p_tabentry));
        T(x->p_tabentry)->t_value = value;
        patchertabimpl_attach(x->p_tabentry, host);
    }
    if (x->p_box && x->p_box->b_patcher) patchertabimpl_attach(x->p_tabentry, x->p_box->b_patcher);
}

t_atom_long jpatcher_getshowontab(t_jpatcher *x) {
    return x && T(x->p_tabentry) ? T(x->p_tabentry)->t_value : 0;
}

void jpatcher_setshowrootpatcherontab(t_jpatcher *x, t_atom_long value) {
    if (!x) return;
    x->p_showrootpatcherontab = value ? 1 : 0;
    // Without a list the setting is only stored; jpatcher_addtab applies it when the first tab
    // arrives.
    if (!x->p_tabs) return;
    if (!x->p_tabentry) x->p_tabentry = patchertabimpl_new(x, x->p_showrootpatcherontab);
    t_patchertabimpl *own = T(x->p_tabentry);
    if (!own) return;
    own->t_value = x->p_showrootpatcherontab;
    if (own->t_host != x || !own->t_value) patchertabimpl_attach(x->p_tabentry, x);
}

void jpatcher_freetabs(t_jpatcher *x) {
    if (x->p_tabentry) {
        t_object *own = x->p_tabentry;
        // Cleared first, so that jpatcher_removetab, reached through tab_free, cannot take the tab
        // for a leftover root and free it twice.
        x->p_tabentry = nullptr;
        object_free(own);
    }
    // Freeing the own tab may already have removed the list, so p_tabs is tested again. The other
    // tabs live on and must forget this host.
    for (t_object *tab : x->p_tabs ? tab_list(x) : std::vector<t_object *>{})
        if (T(tab)) T(tab)->t_host = nullptr;
    if (x->p_tabs) object_free(x->p_tabs);
    x->p_tabs = nullptr;
}
