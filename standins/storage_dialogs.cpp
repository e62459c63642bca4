// The search-paths window stand-in ("filepreferences"): records its title and showings and tells
// its clients when it closes.
#include "standins/storage_dialogs.h"

#include <cstddef>
#include <mutex>

#include "runtime/host/nativecall.h"
#include "storage/storage_init.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Registers a window class that displays nothing and writes what happens to its instances into one
// shared record. Making a window stores its owner and counts it; "vis" counts a showing and copies
// the title. Readers get a copy of the record, taken under the same lock.
std::mutex g_dialoglock;

struct t_searchwindow {
    t_object ob;
    t_object *owner;
    t_symbol *title;
};

t_class *g_searchclass = nullptr;
SearchWindowRecord g_searchrecord;

void *searchwindow_new(t_object *owner) {
    auto *x = static_cast<t_searchwindow *>(object_alloc(g_searchclass));
    if (!x) return nullptr;
    x->owner = owner;
    x->title = gensym("");
    std::lock_guard<std::mutex> guard(g_dialoglock);
    g_searchrecord.owner = owner;
    ++g_searchrecord.made;
    return x;
}

void searchwindow_vis(t_searchwindow *x) {
    std::lock_guard<std::mutex> guard(g_dialoglock);
    // The title is copied at showing time, so a later change of the attribute reaches the record
    // only with the next "vis".
    g_searchrecord.title = x->title ? x->title->s_name : "";
    ++g_searchrecord.shown;
}

void searchwindow_wclose(t_searchwindow *x) {
    // Closing only notifies; this method does not free the window itself.
    object_notify(x, gensym("wclose"), nullptr);
}

} // namespace

void filepreferences_initclass() {
    // A repeated call ends here, keeping the class that searchwindow_new allocates from.
    if (g_searchclass) return;
    t_class *c = class_new("filepreferences", as_method(searchwindow_new), nullptr,
                           sizeof(t_searchwindow), nullptr, ATOM_CCALL, 0);
    class_addmethod(c, as_method(searchwindow_vis), "vis", 0);
    class_addmethod(c, as_method(searchwindow_wclose), "wclose", 0);
    class_addattr(c, attr_offset_new("title", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_searchwindow, title)));
    class_register(gensym("nobox"), c);
    g_searchclass = c;
}

SearchWindowRecord storage_searchwindowrecord() {
    std::lock_guard<std::mutex> guard(g_dialoglock);
    return g_searchrecord;
}
