// docwindow: the documentation window: choosing the window a page goes to (the shared one, one
// of a sidebar drawer, or a separate one), building its patcher, search field and page box,
// showing pages and search results, following links, the history and the window's commands.
#include "ui/docwindow/docwindow.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "graphics/jclipboard.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "storage/docs/docindex.h"
#include "storage/docs/docmarkup.h"
#include "storage/docs/docpage.h"
#include "storage/docs/docsearch.h"
#include "tools/toolprefs.h"
#include "ui/window/toolpatcher.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_jmouse.h"
#include "vek_jgraphics.h"
#include "vek_jpatcher.h"
#include "vek_jpopupmenu.h"
#include "vek_loading.h"
#include "vek_newobject.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_post.h"
#include "vek_preferences.h"
#include "vek_refpage.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Shows documentation pages in a patcher window that holds a page box and a search field. A
// request first picks a target window or makes one; the page name is resolved to a URL, turned
// into markup and handed to the page box. Links, search text, commands and the find bar come back
// as messages and mostly end in docwindow_show, which records history before changing the page.
// The shared window, the drawer map and the style rectangles are state common to the windows. The
// patcher and this object can each be freed first, so both teardown paths detach before freeing.
struct DocwindowStyle {
    const char *name;
    double rect[4];
    const char *preference;
    const char *label;
};

// The rectangles are x, y, width and height, and they change at run time: a closing or reused
// window writes its own back, and so does the preference setter. The constants below index this
// table, so its order matters.
DocwindowStyle g_docwindow_styles[] = {
    {"document", {100, 100, 800, 600}, "docwindow_docrect", "Document Window Location"},
    {"toc", {100, 100, 800, 600}, "docwindow_tocrect", "TOC Window Location"},
    {"tutorial", {600, 100, 800, 600}, "docwindow_tutrect", "Tutorials Window Location"},
    {"reference", {500, 100, 800, 600}, "docwindow_refrect", "Reference Window Location"},
    {"search", {100, 100, 800, 600}, "docwindow_searchrect", "Search Window Location"},
};
constexpr size_t kDocwindowDefaultStyle = 0;
constexpr size_t kDocwindowSearchStyle = 4;
constexpr const char *kDocwindowFallbackFont = "Arial";

t_class *g_docwindow_class = nullptr;
// The window that pages go to when neither a drawer nor a separate window is wanted.
// docwindow_free clears it when that window goes.
t_docwindow *g_docwindow_shared = nullptr;
DocwindowMenuChooser g_docwindow_chooser = nullptr;

t_symbol *docwindow_sym(const char *s) {
    return gensym(s);
}

// Maps a window with a documentation drawer to the docwindow shown in it. Entries are added in
// docwindow_new and erased in docwindow_free, so a lookup does not return a freed object.
std::map<t_object *, t_docwindow *> &docwindow_drawers() {
    static std::map<t_object *, t_docwindow *> drawers;
    return drawers;
}

// The application object is whatever is bound to the symbol "vek"; it may be null, and the callers
// test for that.
t_object *docwindow_app() {
    return static_cast<t_object *>(docwindow_sym("vek")->s_thing);
}

// Symbols are unique per text, so pointers are compared. A null or unknown style gives null, and
// each caller picks its own fallback.
DocwindowStyle *docwindow_findstyle(t_symbol *style) {
    for (DocwindowStyle &s : g_docwindow_styles)
        if (style && style == docwindow_sym(s.name)) return &s;
    return nullptr;
}

// The style whose rectangle a closing window records: an unknown one becomes "search".
DocwindowStyle &docwindow_savestyle(t_docwindow *x) {
    if (!x->style || x->style == docwindow_sym("")) x->style = docwindow_sym("document");
    if (DocwindowStyle *s = docwindow_findstyle(x->style)) return *s;
    x->style = docwindow_sym("search");
    return g_docwindow_styles[kDocwindowSearchStyle];
}

std::string docwindow_fontname() {
    t_object *app = docwindow_app();
    t_symbol *font = app ? object_attr_getsym(app, docwindow_sym("system_fontname")) : nullptr;
    const std::string name = font && font->s_name[0] ? font->s_name : kDocwindowFallbackFont;
    // A name with a blank is quoted so that it stays one value in the attribute text it is
    // formatted into: Arial stays as it is, Times New Roman gains quotes.
    return name.find(' ') == std::string::npos ? name : "\"" + name + "\"";
}

// Attaching makes this object receive the other one's notifications in docwindow_notify. Null is
// accepted, so a box or view that could not be made needs no test at the call.
void docwindow_attach(t_docwindow *x, t_object *o) {
    if (o) object_attach_byptr_register(x, o, docwindow_sym("nobox"));
}

void docwindow_detach(t_docwindow *x, t_object *o) {
    if (o) object_detach_byptr(x, o);
}

// The window starts at its style's stored rectangle, copied into x->rect, which
// docwindow_makecontent then uses to size the boxes. On failure x->patcher stays null and the
// caller stops building.
bool docwindow_makepatcher(t_docwindow *x) {
    const DocwindowStyle *s = docwindow_findstyle(x->style);
    std::copy_n(s ? s->rect : g_docwindow_styles[kDocwindowDefaultStyle].rect, 4, x->rect);
    t_dictionary *d = dictionary_sprintf(
        "@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor %.6f %.6f %.6f %.6f @presentation 0 "
        "@toolbarid docwindow",
        x->rect[0], x->rect[1], x->rect[2], x->rect[3], kDocwindowTitle, 1.0, 1.0, 1.0, 1.0);
    x->patcher = toolpatcher_new(d, true);
    if (!x->patcher) return false;
    docwindow_attach(x, x->patcher);
    return true;
}

// Needs x->patcher and x->rect from docwindow_makepatcher. The sizes given here are provisional,
// as docwindow_layout sets them again once there is a view.
void docwindow_makecontent(t_docwindow *x) {
    const std::string font = docwindow_fontname();
    const double w = x->rect[2], h = x->rect[3];
    x->page = newobject_sprintf(x->patcher,
                                "@vekclass markup @patching_rect %.2f %.2f %.2f %.2f @border 12 "
                                "@fontname %s @fontsize 12 @bgcolor 1. 1. 1. 1.",
                                0.0, kDocwindowTop, w, h - kDocwindowTop, font.c_str());
    if (x->page) {
        // Clicked links reach this object as the "linkaction" message, handled by
        // docwindow_linkaction.
        object_attr_setobj(x->page, docwindow_sym("listener"), &x->ob);
        object_attr_setsym(x->page, docwindow_sym("listenermessage"), docwindow_sym("linkaction"));
    }
    x->searchbox = newobject_sprintf(
        x->patcher,
        "@vekclass searchentry @emptytext \"%s\" @patching_rect %.6f %.6f %.6f %.6f @fontname %s "
        "@fontsize 11.6 @output_on_keypress 0 @repetitious 1",
        kDocwindowSearchText, 1.0, 1.0, w - 2, 22.0, font.c_str());
    // The attachment is what brings the field's "searchtext" notification to docwindow_notify.
    docwindow_attach(x, x->searchbox);
}

// A drawer gets a bare patcherview, to be placed in the sidebar by its host, while an ordinary
// window is opened with "vis". Either way the view is then read back from the patcher, so both
// cases continue alike.
void docwindow_makeview(t_docwindow *x, bool drawer) {
    if (drawer) {
        t_atom args[2];
        atom_setobj(args, x->patcher);
        atom_setsym(args + 1, docwindow_sym(""));
        object_new_typed(docwindow_sym("nobox"), docwindow_sym("patcherview"), 2, args);
    } else {
        object_method(x->patcher, docwindow_sym("vis"));
    }
    x->view = jpatcher_get_firstview(x->patcher);
    // Attached so that changes of the view's rectangle trigger a new layout and its "free" clears
    // x->view.
    docwindow_attach(x, x->view);
    if (!x->view) return;
    // docwindow_forgetwindow takes both references back; a role added here must be cleared there
    // too.
    object_attr_setobj(x->view, docwindow_sym("owner"), &x->ob);
    // The view is locked: its find bar searches the page through this window.
    object_attr_setobj(x->view, docwindow_sym("findmaster"), &x->ob);
}

void docwindow_setrect(t_object *box, t_object *view, double x, double y, double w, double h) {
    if (!box) return;
    t_rect r{x, y, w, h};
    // A box has separate rectangles for presentation and patching mode, and the one in use by the
    // view must be set for the box to move on screen.
    const bool presentation = view && object_attr_getlong(view, docwindow_sym("presentation")) != 0;
    object_attr_set_rect(box, docwindow_sym(presentation ? "presentation_rect" : "patching_rect"),
                         &r);
}

// Runs once after the view is made and again whenever its "rect" changes. The search field takes
// the top kDocwindowTop units and the page the rest. Without a view or a readable rectangle, the
// last recorded one is kept.
void docwindow_layout(t_docwindow *x) {
    t_rect r{};
    if (!x->view || object_attr_get_rect(x->view, docwindow_sym("rect"), &r) != 0) return;
    x->rect[0] = r.x, x->rect[1] = r.y, x->rect[2] = r.width, x->rect[3] = r.height;
    docwindow_setrect(x->page, x->view, 0, kDocwindowTop, r.width, r.height - kDocwindowTop);
    docwindow_setrect(x->searchbox, x->view, 0, 0, r.width, kDocwindowTop);
}

// The rectangle recorded at the last layout becomes the style's.
void docwindow_saverect(t_docwindow *x) {
    DocwindowStyle &s = docwindow_savestyle(x);
    // An empty rectangle is not stored, since later windows of the style would open without a
    // size.
    if (x->rect[2] > 0 && x->rect[3] > 0) std::copy_n(x->rect, 4, s.rect);
}

// The file a "file://" URL names: its fragment and query dropped, "%XX" read.
std::string docwindow_urlpath(const char *url) {
    std::string path(url + std::strlen("file://"));
    path = path.substr(0, path.find_first_of("#?"));
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
        // A percent sign without two hex digits after it is copied literally, which also keeps
        // std::stoi from throwing on bad input.
        if (path[i] == '%' && i + 2 < path.size() &&
            std::isxdigit(static_cast<unsigned char>(path[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(path[i + 2]))) {
            out += static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += path[i];
        }
    }
    return out;
}

// Both texts are escaped here, so callers pass them plain. The link at the end sends "home" to
// docwindow_linkaction.
std::string docwindow_problem(const std::string &headline, const std::string &detail) {
    return "<font size=\"16\"><b>" + docmarkup_escaped(headline) + "</b></font><br /><br />" +
           docmarkup_escaped(detail) + "<br /><br />" + docmarkup_link("home", "Introduction");
}

// A page that cannot be read still gives markup: the reason goes to the console and into a problem
// page, so the window does not stay on the old page.
std::string docwindow_filemarkup(const char *url) {
    const std::string path = docwindow_urlpath(url);
    std::string markup, why;
    if (docmarkup_fromfile(path, markup, why)) return markup;
    error("docwindow: %s: %s", path.c_str(), why.c_str());
    return docwindow_problem("This page could not be shown", path + ": " + why + ".");
}

std::string docwindow_markupfor(t_symbol *url) {
    const char *text = url->s_name;
    const size_t scheme = std::strlen(kDocwindowSearchScheme);
    // The search scheme is tested first because the searched text may itself contain "://", which
    // would otherwise match the web case below.
    if (std::strncmp(text, kDocwindowSearchScheme, scheme) == 0)
        return docwindow_resultsmarkup(text + scheme);
    if (std::strncmp(text, "file://", 7) == 0) return docwindow_filemarkup(text);
    if (std::strstr(text, "://"))
        return docwindow_problem("This page is on the web",
                                 std::string(text) + " opens in your web browser, not here.");
    // A name reaches this point when docwindow_urlof could not resolve it and returned it as it
    // came.
    error("docwindow: no documentation page named %s", text);
    return docwindow_problem("No such page",
                             std::string("No documentation page named ") + text +
                                 " was found in the documentation folders of the search path.");
}

// The markup is kept in x->shown even without a page box, because "copy" reads it from there. The
// page is emptied with "set" before the new markup goes in.
void docwindow_render(t_docwindow *x) {
    *x->shown = docwindow_markupfor(x->url);
    if (!x->page) return;
    object_method_typed(x->page, docwindow_sym("set"), 0, nullptr, nullptr);
    object_method(x->page, docwindow_sym("prepend2"), x->shown->c_str());
}

// A file name becomes the file URL of the file found on the search path.
t_symbol *docwindow_urlof(t_symbol *url) {
    if (std::strstr(url->s_name, "://") ||
        std::strncmp(url->s_name, kDocwindowSearchScheme, std::strlen(kDocwindowSearchScheme)) == 0)
        return url;
    char full[MAX_PATH_CHARS];
    if (locatefile_tourl(url->s_name, full) == 0) return docwindow_sym(full);
    const std::string found = docsearch_locate(docsearch_defaultroot(), url->s_name);
    return found.empty() ? url : docwindow_sym(("file://" + found).c_str());
}

// Changes the page without touching the history; docwindow_show is the variant that records. Null
// is treated as an empty name.
void docwindow_seturl(t_docwindow *x, t_symbol *url) {
    x->url = docwindow_urlof(url ? url : docwindow_sym(""));
    docwindow_render(x);
}

// Must run before x->url changes, as it stores the page being left. The empty URL of a new window
// is not stored, and going to a new page drops the forward list.
void docwindow_record(t_docwindow *x) {
    if (!x->url || !x->url->s_name[0]) return;
    x->back->push_back(x->url);
    x->forward->clear();
}

// History moves: the page shown goes to the other list.
void docwindow_move(t_docwindow *x, std::vector<t_symbol *> &from, std::vector<t_symbol *> &to) {
    if (from.empty()) return;
    t_symbol *url = from.back();
    from.pop_back();
    if (x->url && x->url->s_name[0]) to.push_back(x->url);
    docwindow_seturl(x, url);
}

// The application decides what the introduction is and opens it; this window is not used, which is
// why the command also works without a page.
void docwindow_home(t_docwindow *) {
    t_object *app = docwindow_app();
    if (!app) {
        object_warn(nullptr, "method %s called on invalid object", "docintro");
        return;
    }
    object_method_typed(app, docwindow_sym("docintro"), 0, nullptr, nullptr);
}

t_atom_long docwindow_popupchooser(const std::vector<std::string> &titles) {
    t_jpopupmenu *menu = jpopupmenu_create();
    // Item ids start at 1, so title number i in the vector has id i + 1, and a result below 1 can
    // mean that nothing was chosen.
    t_atom_long id = 0;
    for (const std::string &title : titles)
        jpopupmenu_additem(menu, ++id, title.c_str(), nullptr, 0, 0, nullptr);
    t_atom_long mx = 0, my = 0;
    jmouse_getposition_global(&mx, &my);
    const t_atom_long chosen =
        jpopupmenu_popup(menu, t_pt{static_cast<double>(mx), static_cast<double>(my)}, 0);
    jpopupmenu_destroy(menu);
    return chosen;
}

// The documentation indexes are made when a window first asks for one rather than at start-up.
t_docindex *docwindow_index(t_docwindow *x) {
    if (!docindex_hastable()) docindex_buildall();
    // Null when there is no page or no index for the kind of page shown, for example on search
    // results without one.
    return x->url ? docindex_find(docindex_keyforurl(x->url->s_name)) : nullptr;
}

void docwindow_related(t_docwindow *x) {
    docindex_buildall(); // a page added or renamed since the last menu is listed
    t_docindex *index = docwindow_index(x);
    if (!index) return;
    std::vector<std::string> titles;
    for (const t_docindex_entry &e : index->entries)
        titles.push_back((e.title ? e.title : e.name)->s_name);
    const t_atom_long chosen =
        (g_docwindow_chooser ? g_docwindow_chooser : docwindow_popupchooser)(titles);
    // The bounds are tested because the chooser can be replaced from outside and its answer is
    // used as an index.
    if (chosen < 1 || chosen > static_cast<t_atom_long>(index->entries.size())) return;
    const t_docindex_entry &e = index->entries[static_cast<size_t>(chosen - 1)];
    // Entries hold the bare name and the index its extension: "metro" with ".vekref.xml" asks for
    // "metro.vekref.xml".
    docwindow_show(x, docwindow_sym((std::string(e.name->s_name) + index->ext->s_name).c_str()));
}

// The last path component of the page shown.
std::string docwindow_lastcomponent(t_docwindow *x) {
    const std::string url = x->url ? x->url->s_name : "";
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // returned.
    return url.substr(url.find_last_of('/') + 1);
}

// The patcher that belongs to the page shown: a reference page's help patcher, named after the
// page ("metro.vekref.xml" gives "metro.vekhelp"), or the patcher a tutorial page names; null
// when there is none or it is not found on the search path.
t_symbol *docwindow_patchof(t_docwindow *x) {
    t_docindex *index = docwindow_index(x);
    if (!index) return nullptr;
    std::string last = docwindow_lastcomponent(x);
    t_symbol *patch = nullptr;
    if (index->kind & kDocindexHelpByName) {
        // Removes up to two extensions: "metro.vekref.xml" becomes "metro.vekref" and then
        // "metro". A name with fewer dots is simply cut less.
        for (int i = 0; i < 2 && last.rfind('.') != std::string::npos; ++i)
            last.resize(last.rfind('.'));
        patch = docwindow_sym((last + ".vekhelp").c_str());
    } else if (index->haspatch) {
        // Tutorial names are cut at the first dot and compared as symbols with the index entries;
        // when several entries match, the last one with a patcher wins.
        t_symbol *name = docwindow_sym(last.substr(0, last.find('.')).c_str());
        for (const t_docindex_entry &e : index->entries)
            if (e.name == name && e.patch) patch = e.patch;
    }
    // The length test is what lets the strcpy here and the one in docwindow_openpatch fit their
    // buffers.
    if (!patch || std::strlen(patch->s_name) >= MAX_PATH_CHARS) return nullptr;
    char name[MAX_PATH_CHARS];
    // The lookup gets a local copy because it takes a writable buffer, while the text of a symbol
    // is shared and must not change.
    std::strcpy(name, patch->s_name);
    t_pathid path = 0;
    t_fourcc type = 0;
    return locatefile_extended(name, &path, &type, nullptr, 0) == 0 ? patch : nullptr;
}

void docwindow_openpatch(t_docwindow *x) {
    t_symbol *patch = docwindow_patchof(x);
    if (!patch) return;
    char name[MAX_PATH_CHARS];
    std::strcpy(name, patch->s_name);
    short err = 0;
    nameload_unique(name, 0, nullptr, 1, 1, &err);
}

// The page has no selection of its own: "copy" puts the whole page's text on the clipboard.
void docwindow_copy(t_docwindow *x) {
    jclipboard_settext(docsearch_plaintext(*x->shown));
}

// "browser_web": the pages have no copy on the web; the console says so and where the shown page
// is, rather than sending the system browser to an address that does not exist.
void docwindow_web(t_docwindow *x) {
    const char *url = x->url ? x->url->s_name : "";
    if (!std::strstr(url, "file://")) return;
    object_post(&x->ob, "%s", docwindow_webtext(url).c_str());
}

struct DocwindowCommand {
    const char *name;
    void (*action)(t_docwindow *);
    bool (*enabled)(t_docwindow *);
};

// One row per command: its name, its action and the test that enables it. docwindow_initclass
// registers each row, so a new command needs no more than a row here. Back and forward are the
// same move with the two lists swapped.
const DocwindowCommand kDocwindowCommands[] = {
    {"browser_back", [](t_docwindow *x) { docwindow_move(x, *x->back, *x->forward); },
     [](t_docwindow *x) { return !x->back->empty(); }},
    {"browser_fwd", [](t_docwindow *x) { docwindow_move(x, *x->forward, *x->back); },
     [](t_docwindow *x) { return !x->forward->empty(); }},
    {"browser_home", docwindow_home, [](t_docwindow *x) { return x->page != nullptr; }},
    {"browser_related", docwindow_related,
     [](t_docwindow *x) { return x->page && docwindow_index(x); }},
    {"browser_patch", docwindow_openpatch,
     [](t_docwindow *x) { return x->page && docwindow_patchof(x) != nullptr; }},
    {"copy", docwindow_copy, [](t_docwindow *x) { return x->page && !x->shown->empty(); }},
    {"browser_web", docwindow_web,
     [](t_docwindow *x) { return x->page && x->url && std::strstr(x->url->s_name, "file://"); }},
    // Its action takes the command's arguments: see docwindow_docommand.
    {"find", nullptr, [](t_docwindow *) { return true; }},
};

// Null means the command is not ours; the callers rely on that to leave it to others.
const DocwindowCommand *docwindow_command(t_symbol *s) {
    for (const DocwindowCommand &c : kDocwindowCommands)
        if (s == docwindow_sym(c.name)) return &c;
    return nullptr;
}

// The answer 1 tells the view that shows the window that the command was taken: the view's own
// command of the same name ("copy") is not run after it.
void *docwindow_docommand(t_docwindow *x, t_symbol *s, t_atom_long argc, t_atom *argv, t_atom *rv) {
    const DocwindowCommand *c = docwindow_command(s);
    if (c && !c->action) {
        // "find": its arguments, unchanged, become the view's "rawfind".
        if (x->page && x->view)
            object_method_typed(x->view, docwindow_sym("rawfind"), argc, argv, nullptr);
    } else if (c && (c->name == std::string("browser_home") || x->page)) {
        c->action(x);
    }
    // The answer depends on the command being known, not on whether it did something.
    if (rv) atom_setlong(rv, c ? 1 : 0);
    return nullptr;
}

// The enabler as the runtime calls it (the object and the command only): non-null when enabled.
void *docwindow_enabler(t_docwindow *x, t_symbol *s) {
    const DocwindowCommand *c = docwindow_command(s);
    return c && c->enabled(x) ? x : nullptr;
}

void *docwindow_updatecommand(t_docwindow *x, t_symbol *s, t_atom_long *out) {
    // For an unknown command *out is left untouched.
    if (!docwindow_command(s)) return nullptr;
    void *on = docwindow_enabler(x, s);
    if (out) *out = on ? 1 : 0;
    return on;
}

// Reads the arguments as key and value pairs: "type tutorial name intro" with key "name" gives
// intro. A last key without a value is ignored, and a value that is not a symbol is passed over.
t_symbol *docwindow_value(t_atom_long argc, t_atom *argv, const char *key) {
    for (t_atom_long i = 0; i + 1 < argc; i += 2)
        if (atom_getsym(argv + i) == docwindow_sym(key) && atom_gettype(argv + i + 1) == ATOM_SYM)
            return atom_getsym(argv + i + 1);
    return nullptr;
}

// The find bar's text, through the view that shows it.
std::string docwindow_findtext(t_docwindow *x) {
    char *text = nullptr;
    if (x->view) object_method(x->view, docwindow_sym("getfindtext"), &text);
    std::string out = text ? text : "";
    // The view hands over the buffer, which is freed here after copying.
    if (text) sysmem_freeptr(text);
    return out;
}

// Searches the page for the bar's text (move 0 from the first place, 1 or -1 a step) and writes
// the count into the bar.
void docwindow_find(t_docwindow *x, t_atom_long move) {
    if (!x->page || !x->view) return;
    const std::string text = docwindow_findtext(x);
    t_atom_long current = 0;
    // The page returns the number of matches through the untyped method call, hence the casts
    // through the pointer-sized integer, and writes the position of the current match into
    // current.
    const auto count = static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(
        object_method(x->page, docwindow_sym("findinpage"), text.c_str(),
                      static_cast<t_ptr_int>(move), &current)));
    // An empty search text clears the label, whereas a text that is not found shows "0 matches".
    const std::string label = text.empty() ? "" : docwindow_findlabel(count, current);
    object_method(x->view, docwindow_sym("setfindresult1text"), label.c_str());
    object_method(x->view, docwindow_sym("setfindenablement"), static_cast<t_ptr_int>(count > 0));
}

// Tells the view whether to offer its find bar, which makes sense only with a page to search.
void *docwindow_showfind(t_docwindow *x, t_atom_long *shown) {
    if (shown) *shown = x->page ? 1 : 0;
    return nullptr;
}

// New text restarts the search from the first place, while the next and previous handlers below
// step from the current match.
void *docwindow_findchanged(t_docwindow *x) {
    docwindow_find(x, 0);
    return nullptr;
}

void *docwindow_findnext(t_docwindow *x) {
    docwindow_find(x, 1);
    return nullptr;
}

void *docwindow_findprev(t_docwindow *x) {
    docwindow_find(x, -1);
    return nullptr;
}

// The bar goes: the marks go with it.
void *docwindow_finddone(t_docwindow *x) {
    // Searching for an empty text is what removes the marks.
    if (x->page) object_method(x->page, docwindow_sym("findinpage"), "", t_ptr_int{0}, nullptr);
    if (x->view) object_method(x->view, docwindow_sym("finddoneclicked"));
    return nullptr;
}

void *docwindow_findnoselectall(t_docwindow *) {
    return nullptr;
}

// These are the messages the view sends to its "findmaster". The return key does the same as the
// next button.
void docwindow_addfindmethods(t_class *c) {
    class_addmethod(c, as_method(docwindow_showfind), "showfind", ATOM_CCALL, 0);
    class_addmethod(c, as_method(docwindow_findchanged), "findtextchanged", 0);
    class_addmethod(c, as_method(docwindow_findnext), "findnextclicked", 0);
    class_addmethod(c, as_method(docwindow_findnext), "findreturnkeypressed", 0);
    class_addmethod(c, as_method(docwindow_findprev), "findprevclicked", 0);
    class_addmethod(c, as_method(docwindow_finddone), "finddoneclicked", 0);
    class_addmethod(c, as_method(docwindow_findnoselectall), "find_enableselectall", 0);
}

// "link" pairs: the "type" and "name" of a tutorial, vignette or reference page.
t_symbol *docwindow_linkfile(t_atom_long argc, t_atom *argv) {
    t_symbol *type = docwindow_value(argc, argv, "type");
    t_symbol *name = docwindow_value(argc, argv, "name");
    if (!type || !name) return nullptr;
    // A type other than tutorial or vignette is taken as a reference page. "type tutorial name
    // intro" gives "intro.vektut.xml".
    const char *ext = type == docwindow_sym("tutorial")   ? ".vektut.xml"
                      : type == docwindow_sym("vignette") ? ".vekvig.xml"
                                                          : ".vekref.xml";
    return docwindow_sym((std::string(name->s_name).substr(0, 511) + ext).c_str());
}

// The first atom says what kind of link was clicked and the rest are its arguments. Links with an
// empty or missing argument and unknown kinds are ignored.
void *docwindow_linkaction(t_docwindow *x, t_atom_long argc, t_atom *argv) {
    if (argc < 1 || !argv || atom_gettype(argv) != ATOM_SYM) return nullptr;
    t_symbol *what = atom_getsym(argv);
    t_symbol *arg = argc > 1 ? atom_getsym(argv + 1) : nullptr;
    if (what == docwindow_sym("object") && arg && arg->s_name[0]) {
        // The object's name is first mapped to the name of its reference page, since the two may
        // differ.
        const std::string file = docpage_filename(object_refpage_getname(arg));
        docwindow_show(x, docwindow_sym(file.c_str()));
    } else if (what == docwindow_sym("page") && arg && arg->s_name[0]) {
        docwindow_show(x, arg);
    } else if (what == docwindow_sym("link")) {
        // The word "link" is skipped so that the pairs start at the first atom passed on.
        if (t_symbol *file = docwindow_linkfile(argc - 1, argv + 1)) docwindow_show(x, file);
    } else if (what == docwindow_sym("home")) {
        docwindow_home(x);
    }
    return nullptr;
}

// The view may outlive this window object (its patcher frees it after telling us): it must not
// ask a freed owner for its rectangle then.
void docwindow_forgetwindow(t_docwindow *x) {
    for (const char *role : {"owner", "findmaster"})
        if (x->view && object_attr_getobj(x->view, docwindow_sym(role)) == &x->ob)
            object_attr_setobj(x->view, docwindow_sym(role), nullptr);
    for (t_object *o : {x->patcher, x->view, x->searchbox})
        docwindow_detach(x, o);
    x->patcher = x->view = x->searchbox = x->page = nullptr;
}

void *docwindow_notify(t_docwindow *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
    if (!sender) return nullptr;
    if (sender == x->patcher && msg == docwindow_sym("free")) {
        // The patcher is going away by itself. Forgetting it first matters: object_free runs
        // docwindow_free, which would otherwise free the same patcher again. The rectangle is kept
        // in x->rect, so it can still be saved.
        docwindow_forgetwindow(x);
        object_free(x);
    } else if (sender == x->view && msg == docwindow_sym("attr_modified")) {
        if (data && static_cast<t_symbol *>(object_method(data, docwindow_sym("getname"))) ==
                        docwindow_sym("rect"))
            docwindow_layout(x);
    } else if (sender == x->view && msg == docwindow_sym("free")) {
        x->view = nullptr;
    } else if (sender == x->searchbox && msg == docwindow_sym("searchtext")) {
        auto *text = static_cast<t_symbol *>(data);
        // An empty search field leaves the current page in place.
        if (text && text->s_name[0]) docwindow_search(x, text);
    }
    return nullptr;
}

// Where a page goes: without the separate flag, the drawer of the active window when it shows
// documentation in its sidebar; else the shared window (null when there is none).
t_docwindow *docwindow_target(bool separate, t_object **drawerkey) {
    *drawerkey = nullptr;
    t_object *app = docwindow_app();
    t_object *active = app ? object_attr_getobj(app, docwindow_sym("activewindow")) : nullptr;
    if (!separate && active && object_valid(active)) {
        t_object *assoc = object_attr_getobj(active, docwindow_sym("assoc"));
        // The method is looked up before it is called, because the object behind a window need not
        // know about drawers.
        if (assoc && zgetfn(assoc, docwindow_sym("docwindowindrawer")) &&
            object_method(assoc, docwindow_sym("docwindowindrawer"))) {
            *drawerkey = active;
            auto found = docwindow_drawers().find(active);
            return found == docwindow_drawers().end() ? nullptr : found->second;
        }
    }
    return g_docwindow_shared;
}

t_docwindow *docwindow_reuse(t_docwindow *x, t_symbol *url, t_symbol *style) {
    // Saved before the style changes, so the present rectangle goes to the old style. The window
    // itself is not moved to the new style's rectangle.
    docwindow_saverect(x);
    x->style = style;
    docwindow_show(x, url);
    // A drawer is part of another window and is not brought to the front.
    if (x->patcher && !x->drawerkey) object_method(x->patcher, docwindow_sym("front"));
    return x;
}

t_docwindow *docwindow_alloc(t_symbol *style) {
    auto *x = static_cast<t_docwindow *>(object_alloc(g_docwindow_class));
    if (!x) return nullptr;
    x->style = style;
    x->url = docwindow_sym("");
    // The lists and the string are held by pointer because object_alloc runs no C++ constructors;
    // docwindow_free deletes them.
    x->back = new std::vector<t_symbol *>;
    x->forward = new std::vector<t_symbol *>;
    x->shown = new std::string;
    return x;
}

// Takes a URL or file name, optionally a style, and last a flag for a separate window. With two
// atoms the second is the flag; a style is read only when there are three or more. The object
// returned may be an existing window that now shows the page.
void *docwindow_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    t_symbol *url = argc > 0 && atom_gettype(argv) == ATOM_SYM ? atom_getsym(argv) : nullptr;
    if (!url) return nullptr;
    t_symbol *style = argc > 2 ? atom_getsym(argv + 1) : nullptr;
    if (!style || style == docwindow_sym("")) style = docwindow_sym("document");
    const bool separate = argc > 1 && atom_getlong(argv + argc - 1) != 0;
    t_object *drawerkey = nullptr;
    if (t_docwindow *target = docwindow_target(separate, &drawerkey))
        return docwindow_reuse(target, url, style);
    t_docwindow *x = docwindow_alloc(style);
    // Without a patcher the object is returned bare and is not made the shared window or a
    // drawer's.
    if (!x || !docwindow_makepatcher(x)) return x;
    docwindow_makecontent(x);
    // Sets the page directly rather than through docwindow_show, so a new window starts with an
    // empty history.
    docwindow_seturl(x, url);
    if (drawerkey) {
        docwindow_drawers()[drawerkey] = x;
        x->drawerkey = drawerkey;
    } else if (!separate) {
        g_docwindow_shared = x;
    }
    docwindow_makeview(x, drawerkey != nullptr);
    // The drawer's host is given the view to place; this has to wait until docwindow_makeview has
    // set it.
    if (drawerkey)
        if (t_object *assoc = object_attr_getobj(drawerkey, docwindow_sym("assoc")))
            object_method(assoc, docwindow_sym("setdocwindowview"), x->view);
    // The view was attached after it got its rectangle, so the first layout is done by hand.
    docwindow_layout(x);
    return x;
}

void *docwindow_free(t_docwindow *x) {
    if (x->drawerkey) docwindow_drawers().erase(x->drawerkey);
    docwindow_saverect(x);
    // Kept in a local because docwindow_forgetwindow clears the member. Detaching before the
    // patcher is freed keeps its "free" notification from coming back to an object that is being
    // destroyed.
    t_object *patcher = x->patcher;
    docwindow_forgetwindow(x);
    if (patcher) object_free(patcher);
    // Separate windows and drawers come through here too, so the shared pointer is cleared only
    // for its own window.
    if (g_docwindow_shared == x) g_docwindow_shared = nullptr;
    delete x->back;
    delete x->forward;
    delete x->shown;
    return nullptr;
}

// The results of one kind of page, best first.
std::string docwindow_section(const std::vector<t_docsearch_hit> &hits, const char *kind,
                              const char *title, const std::string &text) {
    std::string items;
    size_t count = 0;
    for (const t_docsearch_hit &h : hits) {
        if (h.page->kind != kind) continue;
        ++count;
        items += docmarkup_link("page " + h.page->name + h.page->ext,
                                "<b>" + docmarkup_escaped(h.page->title) + "</b>") +
                 "<br />" + docsearch_excerpt(*h.page, text) + "<br /><br />";
    }
    if (!count) return "";
    return "<font size=\"15\"><b>" + std::string(title) + " (" + std::to_string(count) +
           " results)</b></font><br />" + items;
}

// The style whose stored rectangle the preference attribute holds.
DocwindowStyle *docwindow_prefstyle(t_object *attr) {
    auto *name =
        attr ? static_cast<t_symbol *>(object_method(attr, docwindow_sym("getname"))) : nullptr;
    for (DocwindowStyle &s : g_docwindow_styles)
        if (name == docwindow_sym(s.preference)) return &s;
    return nullptr;
}

t_errcode docwindow_getpref(t_object *, t_object *attr, t_atom_long *ac, t_atom **av) {
    DocwindowStyle *s = docwindow_prefstyle(attr);
    return s ? toolprefs_getfloats(ac, av, s->rect, 4) : VEK_ERR_NONE;
}

t_errcode docwindow_setpref(t_object *, t_object *attr, t_atom_long ac, t_atom *av) {
    DocwindowStyle *s = docwindow_prefstyle(attr);
    // Too few values are ignored without an error and leave the rectangle as it was.
    if (!s || ac < 4 || !av) return VEK_ERR_NONE;
    double r[4];
    for (int i = 0; i < 4; ++i) {
        r[i] = atom_getfloat(av + i);
        // The values are gathered in r first, so an infinite or NaN coordinate rejects the whole
        // rectangle and not just part of it.
        if (!std::isfinite(r[i])) return VEK_ERR_GENERIC;
    }
    std::copy_n(r, 4, s->rect);
    return VEK_ERR_NONE;
}

void docwindow_defineprefs() {
    for (const DocwindowStyle &s : g_docwindow_styles)
        preferences_define(s.preference, "atom", s.label, "rect", "", 0,
                           as_method(docwindow_getpref), as_method(docwindow_setpref), 0);
}

} // namespace

std::string docwindow_resultsmarkup(const std::string &text) {
    static std::string root;
    const std::string now = docsearch_defaultroot();
    // The root is set again when the default has changed or no pages are loaded. The refresh and
    // the query must follow in this order to search the current pages.
    if (now != root || docsearch_pages().empty()) docsearch_setroot(root = now);
    docsearch_refresh();
    const std::vector<t_docsearch_hit> hits = docsearch_query(text);
    std::string out = "<font size=\"20\"><b>Search Results</b></font><br />" +
                      std::to_string(hits.size()) + " total search results for <b>" +
                      docmarkup_escaped(text) + "</b><br /><br />";
    out += docwindow_section(hits, "vignette", "Vignettes", text);
    out += docwindow_section(hits, "chapter", "Tutorials", text);
    return out + docwindow_section(hits, "kvoobject", "Reference Pages", text);
}

// The common way to go to a page from links, menus and searches: it records the page being left,
// then changes it. Showing the same page again adds another history entry.
void docwindow_show(t_docwindow *x, t_symbol *url) {
    if (!x || !url) return;
    docwindow_record(x);
    docwindow_seturl(x, url);
}

// A search is a page whose URL is the search scheme followed by the text, so it takes part in the
// history, and going back to it runs the query again.
void docwindow_search(t_docwindow *x, t_symbol *text) {
    if (!x || !text || !text->s_name[0]) return;
    docwindow_show(x, docwindow_sym((std::string(kDocwindowSearchScheme) + text->s_name).c_str()));
}

// A count of 5 with current 2 gives "2 of 5 matches"; zero and one have their own wording without
// a position.
std::string docwindow_findlabel(t_atom_long count, t_atom_long current) {
    if (count <= 0) return "0 matches";
    if (count == 1) return "1 match";
    return std::to_string(current) + " of " + std::to_string(count) + " matches";
}

std::string docwindow_webtext(const char *url) {
    const bool file = url && std::strncmp(url, "file://", 7) == 0;
    const std::string path = file ? docwindow_urlpath(url) : "";
    return "There is no online copy of the documentation: every page comes with Vek. This page "
           "is " +
           (path.empty() ? std::string("not a file") : path) + ".";
}

t_docwindow *docwindow_shared() {
    return g_docwindow_shared;
}

// Points into the live table, so the numbers change when a window or preference stores a new
// rectangle. An unknown style gives the rectangle of "document".
const double *docwindow_stylerect(t_symbol *style) {
    const DocwindowStyle *s = docwindow_findstyle(style);
    return (s ? s : &g_docwindow_styles[kDocwindowDefaultStyle])->rect;
}

// Replaces the popup menu used for related pages; null brings the popup back.
void docwindow_setmenuchooser(DocwindowMenuChooser chooser) {
    g_docwindow_chooser = chooser;
}

void docwindow_initclass() {
    // The class pointer doubles as the mark that this has run, so a second call does nothing.
    if (g_docwindow_class) return;
    t_class *c = class_new("docwindow", as_method(docwindow_new), as_method(docwindow_free),
                           sizeof(t_docwindow), nullptr, ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(docwindow_notify), "notify", ATOM_CCALL, 0);
    class_addmethod(c, as_method(docwindow_updatecommand), "updatecommand", ATOM_CCALL, 0);
    class_addmethod(c, as_method(docwindow_linkaction), "linkaction", ATOM_CCALL, 0);
    docwindow_addfindmethods(c);
    for (const DocwindowCommand &cmd : kDocwindowCommands)
        class_addcommand(c, as_method(docwindow_docommand), as_method(docwindow_enabler), nullptr,
                         cmd.name);
    // Exposes the view under the attribute name "view", read straight from the struct at its
    // offset.
    class_addattr(c, attr_offset_new("view", docwindow_sym("object"), 0, nullptr, nullptr,
                                     offsetof(t_docwindow, view)));
    class_register(docwindow_sym("nobox"), c);
    g_docwindow_class = c;
    docwindow_defineprefs();
}
