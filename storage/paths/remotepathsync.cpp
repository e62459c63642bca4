// remote path synchronisation: the class "remotevekpathsync", whose newest object keeps a peer's
// search list in step with ours through the remote-object client. The peer's own changes are
// honoured only when they come from the server's local socket of the same user, and only for
// existing folders, since the plug-in files of a search folder are loaded as code.
#include "storage/paths/remotepathsync.h"

#include <cstddef>
#include <mutex>
#include <vector>

#include "storage/servicehooks.h"
#include "runtime/host/nativecall.h"
#include "storage/paths/pathlist_internal.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

struct t_remotepathsync {
    t_object ob;
    t_symbol *localobjid;
    t_symbol *remoteobjid;
    void *remote;
    t_atom_long busy;
};

t_class *g_class = nullptr;
t_remotepathsync *g_active = nullptr; // the newest object; main thread only

void *as_result(t_atom_long code) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(code));
}

// ---- to the peer

void *peer_handle(t_remotepathsync *x) {
    if (!x->remote && x->remoteobjid && x->remoteobjid->s_name[0])
        if (t_symbol *url = remote_hooks().vekserver_getremoteurl())
            x->remote =
                remote_hooks().remote_object_get_flags(url->s_name, x->remoteobjid, 0, 0, nullptr);
    return x->remote;
}

void send_path(t_remotepathsync *x, t_pathid folder, t_symbol *selector, t_atom_long flag) {
    if (x->busy) return; // the peer's own change: not sent back
    void *remote = peer_handle(x);
    char name[MAX_PATH_CHARS];
    if (!remote || path_topathname(folder, "", name) != 0) return;
    t_atom av[2];
    atom_setsym(av, gensym(name));
    atom_setlong(av + 1, flag);
    remote_hooks().remote_object_method_typed_flags(remote, selector, 2, av, nullptr, 0, 0,
                                                    nullptr);
}

void *remotepathsync_pathadded(t_remotepathsync *x, t_pathid folder, t_atom_long recursive) {
    send_path(x, folder, gensym("addpath"), recursive ? 1 : 0);
    return nullptr;
}

void *remotepathsync_pathremoved(t_remotepathsync *x, t_pathid folder) {
    send_path(x, folder, gensym("removepath"), 0);
    return nullptr;
}

// ---- from the peer

// The existing folder the peer named, 0 for anything else (a file, a missing name).
t_pathid folder_named(const t_atom *a) {
    const char *name = a->a_type == ATOM_SYM && a->a_value.w_sym ? a->a_value.w_sym->s_name : "";
    char rest[MAX_PATH_CHARS] = {};
    t_pathid folder = 0;
    if (!name[0] || path_frompathname(name, &folder, rest) != 0 || rest[0]) return 0;
    return folder;
}

// True when a change of the search list may be taken from the request being carried out.
bool from_local_user(t_remotepathsync *x, t_symbol *s) {
    if (remote_hooks().vekserver_peerislocaluser()) return true;
    object_error(&x->ob,
                 "%s refused: only the local connection of this user may change the "
                 "search path",
                 s->s_name);
    return false;
}

// Carries out one change with the busy flag set, so that the list's notice is not sent back.
template <typename F> void as_peer(t_remotepathsync *x, F change) {
    x->busy = 1;
    change();
    x->busy = 0;
}

void add_folder(t_remotepathsync *x, const t_atom *name, t_atom_long recursive) {
    t_pathid folder = folder_named(name);
    if (!folder) {
        object_error(&x->ob, "addpath: %s is not an existing folder",
                     name->a_type == ATOM_SYM ? name->a_value.w_sym->s_name : "?");
        return;
    }
    as_peer(x, [&] { path_addpath(folder, recursive ? 1 : 0, 0); });
}

void *remotepathsync_addpath(t_remotepathsync *x, t_symbol *s, t_atom_long ac, t_atom *av) {
    if (ac < 1) return as_result(-1);
    if (from_local_user(x, s)) add_folder(x, av, ac > 1 ? atom_getlong(av + 1) : 0);
    return nullptr;
}

void *remotepathsync_addpaths(t_remotepathsync *x, t_symbol *s, t_atom_long ac, t_atom *av) {
    if (ac < 1 || !from_local_user(x, s)) return nullptr;
    for (t_atom_long i = 0; i < ac; i += 2)
        add_folder(x, av + i, i + 1 < ac ? atom_getlong(av + i + 1) : 0);
    return nullptr;
}

void *remotepathsync_removepath(t_remotepathsync *x, t_symbol *s, t_atom_long ac, t_atom *av) {
    if (ac < 1) return as_result(-1);
    if (!from_local_user(x, s)) return nullptr;
    if (t_pathid folder = folder_named(av)) as_peer(x, [&] { path_removepath(folder); });
    return nullptr;
}

// The roots of the search list as (full name, recursive) pairs in an atom array.
void *remotepathsync_getallpaths(t_remotepathsync *, t_symbol *, t_atom_long, t_atom *,
                                 t_atom *rv) {
    std::vector<t_atom> pairs;
    char name[MAX_PATH_CHARS];
    for (t_pathnode *n = pathlist_search(); n; n = n->pn_next) {
        if (n->pn_id != n->pn_root || path_topathname(n->pn_id, "", name) != 0) continue;
        pairs.emplace_back();
        atom_setsym(&pairs.back(), gensym(name));
        pairs.emplace_back();
        atom_setlong(&pairs.back(), n->pn_recursive);
    }
    t_atomarray *a = atomarray_new(static_cast<t_atom_long>(pairs.size()), pairs.data());
    if (a) atom_setobj(rv, a);
    return nullptr;
}

// ---- lifecycle

void *remotepathsync_new(t_symbol *, t_atom_long ac, t_atom *av) {
    auto *x = static_cast<t_remotepathsync *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->localobjid = symbol_unique();
    x->localobjid->s_thing = &x->ob;
    if (ac > 0) x->remoteobjid = av[0].a_type == ATOM_SYM ? av[0].a_value.w_sym : gensym("");
    g_active = x;
    return x;
}

void remotepathsync_free(t_remotepathsync *x) {
    if (x->localobjid && x->localobjid->s_thing == &x->ob) x->localobjid->s_thing = nullptr;
    if (g_active == x) g_active = nullptr;
}

void add_attribute(t_class *c, const char *name, size_t offset) {
    class_addattr(c, attr_offset_new(name, gensym("symbol"), 0, nullptr, nullptr,
                                     static_cast<t_ptr_int>(offset)));
}

} // namespace

void remotepathsync_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new(
            "remotevekpathsync", as_method(remotepathsync_new), as_method(remotepathsync_free),
            static_cast<t_atom_long>(sizeof(t_remotepathsync)), nullptr, ATOM_LISTARGS, 0);
        if (!c) return;
        class_addmethod(c, as_method(remotepathsync_pathadded), "notifypathadded", ATOM_CCALL, 0);
        class_addmethod(c, as_method(remotepathsync_pathremoved), "notifypathwillberemoved",
                        ATOM_CCALL, 0);
        class_addmethod(c, as_method(remotepathsync_addpath), "addpath", ATOM_LISTARGS, 0);
        class_addmethod(c, as_method(remotepathsync_removepath), "removepath", ATOM_LISTARGS, 0);
        class_addmethod(c, as_method(remotepathsync_addpaths), "addpaths", ATOM_LISTARGS, 0);
        class_addmethod(c, as_method(remotepathsync_getallpaths), "getallpaths", ATOM_LISTRESULT,
                        0);
        add_attribute(c, "localobjid", offsetof(t_remotepathsync, localobjid));
        add_attribute(c, "remoteobjid", offsetof(t_remotepathsync, remoteobjid));
        class_register(gensym("nobox"), c);
        g_class = c;
    });
}

void remotepathsync_notifypathadded(t_pathid folder, short recursive) {
    if (g_active)
        object_method(g_active, gensym("notifypathadded"), static_cast<t_ptr_int>(folder),
                      static_cast<t_ptr_int>(recursive));
}

void remotepathsync_notifypathwillberemoved(t_pathid folder) {
    if (g_active)
        object_method(g_active, gensym("notifypathwillberemoved"), static_cast<t_ptr_int>(folder));
}
