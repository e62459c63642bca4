// jweb history: a web box's visited pages (class "jweb_history") and its back and forward stack,
// filled as pages finish; the pages sent out of the outlet and written as XML.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "runtime/host/nativecall.h"
#include "runtime/host/platform_folders.h"
#include "storage/dialogs/dialog.h"
#include "storage/xml/xmltree_internal.h"
#include "ui/web/jweb_internal.h"
#include "vek_atom.h"
#include "vek_fileformat.h"
#include "vek_inout.h"
#include "vek_linklist.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysfile.h"
#include "vek_sysinfo.h"
#include "vek_xmltree.h"

namespace {

// Keeps two lists per box, both newest first: the records of visited pages, one per URL, and the
// stack of URL symbols for back and forward. A finished page enters through jweb_addhistory, which
// finds or makes its record, moves it to the front and then updates the stack. The records are
// read out again by jweb_gethistory, as outlet messages, and by jweb_writehistory, which settles a
// file, builds an XML document and writes its text. jweb_history_initclass has to run before the
// first page is recorded, because the records are objects of the class it registers.
t_class *g_jweb_history_class = nullptr;

// The file type given both to the save dialog and to the file that is created.
constexpr t_fourcc kJwebHistoryText = VEK_FOURCC('T', 'E', 'X', 'T');

void *jweb_history_new() {
    auto *h = static_cast<t_jweb_history *>(object_alloc(g_jweb_history_class));
    if (!h) return nullptr;
    h->url = gensym("");
    h->title = gensym("");
    return h;
}

// A record holds symbol pointers and numbers, so it has nothing of its own to release.
void jweb_history_free(t_jweb_history *) {}

// The system date and time as one count of seconds, so that last_access can be stored and sent as
// a plain long.
t_atom_long jweb_history_now() {
    t_datetime d;
    systime_datetime(&d);
    return static_cast<t_atom_long>(systime_datetoseconds(&d));
}

// The record of the URL and its position, or null.
t_jweb_history *jweb_history_find(t_linklist *list, t_symbol *url, t_atom_long *at) {
    // A linear search by symbol pointer: gensym gives one symbol per text, so equal URLs are equal
    // pointers. The position is written only on a hit.
    const t_atom_long n = linklist_getsize(list);
    for (t_atom_long i = 0; i < n; ++i) {
        auto *h = static_cast<t_jweb_history *>(linklist_getindex(list, i));
        if (h && h->url == url) {
            *at = i;
            return h;
        }
    }
    return nullptr;
}

// Drops the pages ahead of the shown one and puts the URL in front, unless it is there.
void jweb_history_push(t_jweb *x, t_symbol *url) {
    if (!x->stack) x->stack = linklist_new();
    if (!x->stack) {
        post("NO HISTORYSTACK!");
        return;
    }
    // stackpos is the index of the shown page, so the entries before it are the ones ahead. With
    // the stack D C B A and stackpos 2, the loop removes D and C, B is at index 0 again, and a new
    // page E gives E B A with stackpos 0.
    if (x->pushnext) {
        for (; x->stackpos > 0; --x->stackpos)
            linklist_chuckindex(x->stack, 0);
        if (linklist_getindex(x->stack, 0) != url) linklist_insertindex(x->stack, url, 0);
    }
    // A pushnext of 0 holds for one call: that page leaves the stack as it is, and the next one is
    // pushed again.
    x->pushnext = 1;
}

// The folder "Orrelow" in the user's configuration folder, both made when missing; 0 on failure.
t_pathid jweb_history_folder() {
    const std::string config = platform_folders::config();
    if (config.empty()) {
        error("jweb: error locating user-domain Application Data folder");
        return 0;
    }
    // The error_code form keeps a failure from throwing. The code is not read, because the path
    // calls below report their own errors.
    std::error_code made;
    std::filesystem::create_directories(config, made); // asked for with creation allowed
    t_pathid base = 0;
    char leaf[MAX_PATH_CHARS] = "";
    if (short err = path_frompathname(config.c_str(), &base, leaf)) {
        error("jweb: error %d getting path to user-domain Application Data folder", err);
        return 0;
    }
    t_pathid folder = 0;
    if (short err = path_createfolder(base, "Orrelow", &folder)) {
        error("jweb: error %d path_createfolder looking for or creating user-domain Orrelow folder",
              err);
        return 0;
    }
    return folder;
}

// The file the name stands for; false when the dialog was cancelled.
bool jweb_history_file(t_symbol *name, char *file, t_pathid *path) {
    *path = jweb_history_folder();
    // A null or empty name leaves given null, which leads to the save dialog below. The two
    // reserved names stand for fixed file names, and another name is used as it is.
    const char *given = name && name->s_name[0] ? name->s_name : nullptr;
    if (name == gensym("_default")) given = "jweb_history.xml";
    if (name == gensym("_documentation")) given = "jweb_documentation_history.xml";
    if (given) {
        std::snprintf(file, MAX_PATH_CHARS, "%s", given);
        return true;
    }
    // The default name and the folder are the dialog's starting values, and the user's choice
    // comes back in the same two variables. A result of 0 means that a file was chosen.
    std::snprintf(file, MAX_PATH_CHARS, "%s", "jweb_history.xml");
    t_fourcc type = kJwebHistoryText;
    return saveasdialog_extended(file, path, &type, &type, 1) == 0;
}

// One history_entry per record in list order, so the newest page comes first in the file. The
// caller owns the document and releases it with object_free.
t_xmltree_document *jweb_history_document(t_jweb *x) {
    t_xmltree_document *doc = xmltree_document_new(nullptr, 0, nullptr);
    if (!doc) return nullptr;
    xmltree_document_createheader(doc, gensym("utf-8"));
    t_xmltree_element *root = xmltree_document_createelement(doc, gensym("jweb_history"));
    xmltree_node_appendchild(&doc->d_node, reinterpret_cast<t_xmltree_node *>(root));
    const t_atom_long n = linklist_getsize(x->history);
    for (t_atom_long i = 0; i < n; ++i) {
        auto *h = static_cast<t_jweb_history *>(linklist_getindex(x->history, i));
        t_xmltree_element *e = xmltree_document_createelement(doc, gensym("history_entry"));
        xmltree_element_setattribute_sym(e, gensym("url"), h->url);
        xmltree_element_setattribute_sym(e, gensym("title"), h->title);
        xmltree_element_setattribute_long(e, gensym("views"), h->views);
        xmltree_element_setattribute_long(e, gensym("last_access"), h->last_access);
        xmltree_node_appendchild(reinterpret_cast<t_xmltree_node *>(root),
                                 reinterpret_cast<t_xmltree_node *>(e));
    }
    return doc;
}

void jweb_history_write(const char *file, t_pathid path, const std::string &bytes) {
    t_filehandle *f = nullptr;
    if (path_createsysfile(file, path, kJwebHistoryText, &f) != 0 || !f) {
        error("jweb: could not write %s", file);
        return;
    }
    t_ptr_size count = bytes.size();
    sysfile_write(f, &count, bytes.data());
    sysfile_close(f);
}

void *jweb_history_gethistory(t_jweb *x) {
    jweb_gethistory(x);
    return nullptr;
}

void *jweb_history_writehistory(t_jweb *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    (void)s;
    // Without an argument, or with a number as the first one, the name is null and the save dialog
    // opens.
    jweb_writehistory(x, argc > 0 && argv && atom_gettype(argv) == ATOM_SYM ? atom_getsym(argv)
                                                                            : nullptr);
    return nullptr;
}

} // namespace

// Keeps one record per URL with the latest page in front. If the list is C B A and A finishes
// again, A's record moves to the front, its views go from 1 to 2, and the list reads A C B.
t_jweb_history *jweb_addhistory(const char *urltext, t_jweb *x, t_symbol *title) {
    if (!urltext || !x) return nullptr;
    std::string text = urltext;
    if (text.empty()) return nullptr;
    if (std::count(text.begin(), text.end(), '/') <= 2 && text.back() != '/') text += '/';
    if (!x->history) x->history = linklist_new();
    if (!x->history) {
        post("NO HISTORY!");
        return nullptr;
    }
    t_symbol *url = gensym(text.c_str());
    t_atom_long at = -1;
    t_jweb_history *h = jweb_history_find(x->history, url, &at);
    // A page that is already in front, as after a reload, is returned unchanged: its views, time
    // and title stay, and the stack is not touched.
    if (h && at == 0) return h;
    if (h) {
        // The record leaves the list but stays alive, since it is filled in and inserted again
        // below.
        linklist_chuckindex(x->history, at);
    } else {
        h = static_cast<t_jweb_history *>(object_new(gensym("nobox"), gensym("jweb_history")));
        if (!h) return nullptr;
    }
    h->url = url;
    h->title = title ? title : gensym("");
    h->views++;
    h->last_access = jweb_history_now();
    linklist_insertindex(x->history, h, 0);
    jweb_history_push(x, url);
    return h;
}

void jweb_gethistory(t_jweb *x) {
    if (!x->history) return;
    auto *out = static_cast<t_outlet *>(x->outlet);
    const t_atom_long n = linklist_getsize(x->history);
    for (t_atom_long i = 0; i < n; ++i) {
        auto *h = static_cast<t_jweb_history *>(linklist_getindex(x->history, i));
        t_atom a[4];
        atom_setsym(a, h->url);
        atom_setsym(a + 1, h->title);
        atom_setlong(a + 2, h->views);
        atom_setlong(a + 3, h->last_access);
        outlet_anything(out, gensym("history"), 4, a);
    }
    // The closing message has one atom where an entry has four, so a receiver can tell the end of
    // the list from a page.
    t_atom done;
    atom_setsym(&done, gensym("done"));
    outlet_anything(out, gensym("history"), 1, &done);
}

void jweb_writehistory(t_jweb *x, t_symbol *name) {
    if (!x->history) return;
    char file[MAX_PATH_CHARS] = "";
    t_pathid path = 0;
    // The file is settled before the document is built, so a cancelled dialog ends here with
    // nothing to release.
    if (!jweb_history_file(name, file, &path)) return;
    t_xmltree_document *doc = jweb_history_document(x);
    if (!doc) {
        object_error(&x->b.b_ob, "could not create new XML document");
        return;
    }
    std::string bytes;
    // The file is created only after the text has been made, so a failed conversion leaves an
    // existing file alone.
    if (xmltree_document_text(doc, &bytes)) jweb_history_write(file, path, bytes);
    object_free(doc);
}

void jweb_addmethods_history(t_class *c) {
    class_addmethod(c, as_method(jweb_history_gethistory), "gethistory", 0);
    class_addmethod(c, as_method(jweb_history_writehistory), "writehistory", ATOM_LISTARGS, 0);
}

void jweb_history_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new("jweb_history", as_method(jweb_history_new),
                               as_method(jweb_history_free), sizeof(t_jweb_history), nullptr, 0);
        class_register(gensym("nobox"), c);
        // jweb_history_new allocates from this pointer, so it must be set before the first record
        // is asked for.
        g_jweb_history_class = c;
        gensym("_default");
        gensym("_documentation");
    });
}
