// open and save dialog stand-in: gives the file a test chose, else cancels; records the key and
// types. The search-paths window stand-in ("filepreferences") records its title and showings and
// tells its clients when it closes.
#include "standins/storage_dialogs.h"

#include <cstddef>
#include <mutex>

#include "runtime/host/nativecall.h"
#include "storage/storage_init.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_strings.h"
#include "vek_symbol.h"

namespace {

std::mutex g_dialoglock;
DialogChoice g_choice{{}, 0, 0};
t_fourcc g_key = 0;
short g_count = 0;

} // namespace

t_atom_long open_dialog(char *name, t_pathid *path, t_fourcc *type, t_fourcc *, short numtypes) {
    std::lock_guard<std::mutex> guard(g_dialoglock);
    g_count = numtypes;
    if (g_choice.name.empty() || !name) return 1;
    strncpy_zero(name, g_choice.name.c_str(), MAX_PATH_CHARS);
    if (path) *path = g_choice.path;
    if (type) *type = g_choice.type;
    return 0;
}

t_atom_long saveasdialog_extended(char *name, t_pathid *path, t_fourcc *type, t_fourcc *,
                                  short numtypes) {
    return open_dialog(name, path, type, nullptr, numtypes);
}

void dialog_setkey(t_fourcc key) {
    std::lock_guard<std::mutex> guard(g_dialoglock);
    g_key = key;
}

void storage_dialogchoose(const DialogChoice &choice) {
    std::lock_guard<std::mutex> guard(g_dialoglock);
    g_choice = choice;
}

t_fourcc storage_dialoglastkey() {
    std::lock_guard<std::mutex> guard(g_dialoglock);
    return g_key;
}

short storage_dialoglastcount() {
    std::lock_guard<std::mutex> guard(g_dialoglock);
    return g_count;
}

namespace {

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
    g_searchrecord.title = x->title ? x->title->s_name : "";
    ++g_searchrecord.shown;
}

void searchwindow_wclose(t_searchwindow *x) {
    object_notify(x, gensym("wclose"), nullptr);
}

} // namespace

void filepreferences_initclass() {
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

void dialog_savepaths() {}
