// application object, documentation and folder menus: documentation and web page windows, the
// pages of the books, and the extras, clippings and templates folders listed into menus.
#include "app/vekdocs.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/vekapp.h"
#include "app/keys.h"
#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "storage/docs/docpage.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_hashtab.h"
#include "vek_loading.h"
#include "vek_newobject.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_post.h"
#include "vek_refpage.h"
#include "vek_symbol.h"

namespace {

// Bit tested in the word from CurrentOptionKeysDown; a nonzero result after masking counts as
// held, whatever other keys are down.
constexpr t_atom_long kAltKey = 2048;
constexpr t_atom_long kListFlags = 3; // subfolders as submenus, extensions removed
// The three %ld fields take the major, minor and fix numbers in vek_doctesting, which casts each
// to long to match.
constexpr const char *kReleaseNotes = "https://vek.orrelow.org/releasenotes/%ld.%ld.%ld";

// What is remembered about one menu folder for the whole run: lookedup and found cache the search,
// watched stops a second registration, and entries is the table owned here for the latest listing,
// replaced each time the menu is filled.
struct FolderMenu {
    bool lookedup = false;
    t_pathid folder = 0;
    bool found = false;
    bool watched = false;
    t_hashtab *entries = nullptr;
};

FolderMenu g_extras, g_clippings, g_templates;

t_symbol *S(const char *s) {
    return gensym(s);
}

bool alt_down() {
    return (CurrentOptionKeysDown() & kAltKey) != 0;
}

// A documentation window, when its class is there.
void docwindow_open(t_symbol *name, const t_atom *style, bool flag) {
    // Checked first, so a missing class leaves an error in the console and no window is asked for.
    if (!class_findbyname(S("nobox"), S("docwindow"))) {
        error("vek: no documentation window to show %s", name->s_name);
        return;
    }
    t_atom args[3];
    short n = 0;
    atom_setsym(args + n++, name);
    // The style atom is left out entirely when there is none, so the window gets either name and
    // flag (2 atoms) or name, style and flag (3). A style that is not a symbol still holds its
    // place, as the empty symbol.
    if (style)
        atom_setsym(args + n++, atom_gettype(style) == ATOM_SYM ? atom_getsym(style) : S(""));
    atom_setlong(args + n++, flag ? 1 : 0);
    object_new_typed(S("nobox"), S("docwindow"), n, args);
}

void *vek_showdoc(t_object *, t_symbol *s, short ac, t_atom *av) {
    if (ac < 1 || atom_gettype(av) != ATOM_SYM) {
        error("vek showdoc needs URL/filename and optional style arg");
        return nullptr;
    }
    // Both messages share this method, so the selector tells them apart: "opendoc" always sets the
    // flag, "showdoc" only while the alt key is down.
    docwindow_open(atom_getsym(av), ac > 1 ? av + 1 : nullptr, s == S("opendoc") || alt_down());
    return nullptr;
}

// Page files are named book, dot, page: "vekvig" with the page "intro" asks for
// "vekvig.intro.xml".
void book_page(const char *book, t_symbol *page) {
    if (!page) return;
    std::string name = std::string(book) + "." + page->s_name + ".xml";
    docwindow_open(S(name.c_str()), nullptr, alt_down());
}

// The page a book message names; a menu or the Help key sends none (or the item's number), and
// then the page named after the message opens ("docintro": "intro").
t_symbol *book_pagearg(t_symbol *s, t_atom_long ac, t_atom *av) {
    // An empty symbol counts as no page, just as a number does, and falls through to the message's
    // own name.
    if (ac > 0 && atom_gettype(av) == ATOM_SYM && atom_getsym(av)->s_name[0])
        return atom_getsym(av);
    const char *name = s ? s->s_name : "";
    // Only a leading "doc" is cut: "docnew" gives "new", while "shortcuts" and "vekindex" stay
    // whole.
    return S(std::strncmp(name, "doc", 3) == 0 ? name + 3 : name);
}

void *vek_vigpage(t_object *, t_symbol *s, t_atom_long ac, t_atom *av) {
    book_page("vekvig", book_pagearg(s, ac, av));
    return nullptr;
}

void *vek_tutpage(t_object *, t_symbol *s, t_atom_long ac, t_atom *av) {
    book_page("vektut", book_pagearg(s, ac, av));
    return nullptr;
}

void *vek_doctesting(t_object *) {
    // Each part of the version is one hex digit of the word, the major in bits 8 to 11: 0x0852
    // gives 8.5.2. A part therefore never exceeds 15, and the address fits the buffer easily.
    const t_atom_long v = app_getversionword();
    char address[128];
    std::snprintf(address, sizeof address, kReleaseNotes, static_cast<long>((v >> 8) & 0xF),
                  static_cast<long>((v >> 4) & 0xF), static_cast<long>(v & 0xF));
    docwindow_open(S(address), nullptr, alt_down());
    return nullptr;
}

// A patcher of one web box showing the address, when the web box's class is there.
void *vek_openweb(t_object *, t_symbol *, short ac, t_atom *av) {
    if (ac < 1 || atom_gettype(av) != ATOM_SYM) {
        error("vek showweb needs URL/filename");
        return nullptr;
    }
    if (!class_findbyname(S("box"), S("jweb"))) {
        error("vek: no web page window to show %s", atom_getsym(av)->s_name);
        return nullptr;
    }
    t_dictionary *d = dictionary_new();
    // Attribute names and their values laid out flat: @defrect at 0 with four numbers, @title at 5
    // with one, @bgcolor at 7 with four, @presentation at 12 with one. That makes 14 atoms, so
    // adding an attribute means changing the array size, the offsets after it and n together.
    t_atom args[14];
    atom_setsym(args, S("@defrect"));
    const double rect[4] = {50.0, 50.0, 600.0, 700.0};
    for (int i = 0; i < 4; ++i)
        atom_setfloat(args + 1 + i, rect[i]);
    atom_setsym(args + 5, S("@title"));
    atom_setsym(args + 6, S("Web Page"));
    atom_setsym(args + 7, S("@bgcolor"));
    for (int i = 0; i < 4; ++i)
        atom_setfloat(args + 8 + i, 1.0);
    atom_setsym(args + 12, S("@presentation"));
    atom_setlong(args + 13, 0);
    const short n = 14;
    attr_args_dictionary(d, n, args);
    t_atom holder;
    atom_setobj(&holder, d);
    auto *patcher =
        static_cast<t_object *>(object_new_typed(S("nobox"), S("jpatcher"), 1, &holder));
    // The dictionary was only needed to create the patcher. Freeing it before the null check
    // releases it on both paths.
    object_free(d);
    if (!patcher) return nullptr;
    // The box is 600 by 700, the same as the last two numbers of @defrect, so change both
    // together.
    object_attr_setlong(patcher, S("locked"), 1);
    newobject_sprintf(patcher,
                      "@vekclass jweb @patching_rect 0.0 0.0 600.0 700.0 @scrollbars 1 "
                      "@autosize 1 @url %s",
                      atom_getsym(av)->s_name);
    object_method(patcher, S("vis"));
    return nullptr;
}

void *vek_showwelcomescreen(t_object *) {
    static bool shown = false;
    if (shown) return nullptr;
    // Set before the load, so a second message does nothing even when the first load failed.
    shown = true;
    char name[] = "vek_welcome.vekpat";
    short err = 0;
    nameload_unique(name, 0, nullptr, 1, 1, &err);
    return nullptr;
}

// Runs the lookup on the first call only and keeps the answer, failure included: a folder that was
// missing then stays missing for this run. m.folder means something only when this returns true.
bool find_folder(FolderMenu &m, bool (*lookup)(t_pathid *)) {
    if (!m.lookedup) {
        m.lookedup = true;
        m.found = lookup(&m.folder);
    }
    return m.found;
}

bool extras_folder(t_pathid *out) {
    t_pathid patches = 0;
    // The "extras" folder inside "patches" wins; the system folder of that name is tried only when
    // either step fails.
    if (path_sysnameinpath("patches", &patches) == 0 && path_getpath(patches, "extras", out) == 0)
        return true;
    return path_sysnameinpath("extras", out) == 0;
}

bool clippings_folder(t_pathid *out) {
    return path_sysnameinpath("clippings", out) == 0;
}

bool templates_folder(t_pathid *out) {
    return nameinpath("templates", out) == 0;
}

void list_into(FolderMenu &m, t_jmenu *menu, t_jcommand *cmd, t_symbol *typeclass) {
    // The table of the previous listing is freed before a new one is filled, so any pointer to it
    // kept elsewhere is stale after this call. Callers that share the table must publish it again.
    if (m.entries) object_free(m.entries);
    m.entries = hashtab_new(0);
    jmenu_enumerate_path(menu, cmd, narrow_wrapped<short>(m.folder), kListFlags, nullptr, typeclass,
                         m.entries);
}

void *vek_listextras(t_object *, t_jmenu *menu, t_jcommand *cmd) {
    // The table filled here is what vek_extra later uses to turn a chosen item into a file.
    if (find_folder(g_extras, extras_folder)) list_into(g_extras, menu, cmd, nullptr);
    return nullptr;
}

void open_extra(char *name, short folder) {
    t_object *x = onecopy_fileload(name, folder);
    // Validity is tested before the class name is read. A file that loads as anything but a
    // patcher is left as it is.
    if (!x || !object_valid(x) || object_classname(x) != S("jpatcher")) return;
    if (t_object *view = object_attr_getobj(x, S("firstview")))
        object_attr_setlong(view, S("listwindow"), 0);
}

void *vek_extra(t_object *, t_symbol *, short ac, t_atom *av) {
    // The item number is the second atom, so a shorter message is ignored, as is one that comes
    // before the extras menu was ever listed.
    if (ac < 2 || !g_extras.entries) return nullptr;
    char name[MAX_PATH_CHARS] = "";
    short folder = 0;
    t_fourcc type = 0;
    t_atom_long extra = 0;
    if (jmenu_enumerate_getfile(g_extras.entries, atom_getlong(av + 1), &type, name, &folder,
                                &extra) == 0)
        open_extra(name, folder);
    return nullptr;
}

// Finds the file by name without g_extras, so it works even before the extras menu has been
// listed.
void *vek_extrabyname(t_object *, t_symbol *, short ac, t_atom *av) {
    if (ac < 1 || atom_gettype(av) != ATOM_SYM) return nullptr;
    char name[MAX_PATH_CHARS] = "";
    short folder = 0;
    t_fourcc type = 0;
    if (jmenu_enumerate_findfile(atom_getsym(av), &type, name, &folder) == 0)
        open_extra(name, folder);
    return nullptr;
}

void *vek_listclippings(t_object *, t_jmenu *menu, t_jcommand *cmd) {
    if (!find_folder(g_clippings, clippings_folder)) return nullptr;
    list_into(g_clippings, menu, cmd, nullptr);
    // Must follow list_into, which has just freed the old table; otherwise the symbol would still
    // point at it.
    S("__clippings_hashtab__")->s_thing = reinterpret_cast<t_object *>(g_clippings.entries);
    // The watch is registered once, and not until a listing comes with a command; a listing
    // without one leaves it for a later call.
    if (!g_clippings.watched && cmd) {
        g_clippings.watched = true;
        jmenu_watchpath(narrow_wrapped<short>(g_clippings.folder), S("listclippings"));
    }
    return nullptr;
}

void *vek_listtemplates(t_object *, t_jmenu *menu, t_jcommand *cmd) {
    // The message passes the menu first, the function takes the command first.
    templates_fillmenu(cmd, menu);
    return nullptr;
}

} // namespace

// Unlike the clippings, the folder is watched from the first successful listing, with or without a
// command.
void templates_fillmenu(t_jcommand *cmd, t_jmenu *menu) {
    if (!find_folder(g_templates, templates_folder)) return;
    list_into(g_templates, menu, cmd, S("1"));
    if (!g_templates.watched) {
        g_templates.watched = true;
        jmenu_watchpath(narrow_wrapped<short>(g_templates.folder), S("listtemplates"));
    }
}

void vekdocs_openrefpage(t_symbol *classname) {
    if (!classname || !classname->s_name[0]) return;
    // The request goes through the application object's own "showdoc" message, so vek_showdoc
    // opens the window and the alt key still sets its flag. Until an object is bound to "vek",
    // nothing happens.
    t_object *app = S("vek")->s_thing;
    if (!app) return;
    t_atom args[2];
    atom_setsym(args, S(docpage_filename(object_refpage_getname(classname)).c_str()));
    atom_setsym(args + 1, S("reference"));
    object_method_typed(app, S("showdoc"), 2, args, nullptr);
}

// The argument type must match each method's signature: ATOM_LISTARGS methods take the selector, a
// count and atoms, while ATOM_CCALL ones receive the menu and command pointers directly.
void vekdocs_addmessages(t_class *c) {
    class_addmethod(c, as_method(vek_showdoc), "showdoc", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(vek_showdoc), "opendoc", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(vek_openweb), "openweb", ATOM_LISTARGS, 0);
    // One method serves all these names and takes the page from the selector, so a new page of the
    // book needs only its name here.
    for (const char *page : {"docintro", "docnew", "docrova", "shortcuts", "keycommands"})
        class_addmethod(c, as_method(vek_vigpage), page, ATOM_LISTARGS, 0);
    for (const char *page : {"vekindex", "xolindex", "qomindex"})
        class_addmethod(c, as_method(vek_tutpage), page, ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(vek_doctesting), "doctesting", 0);
    class_addmethod(c, as_method(vek_showwelcomescreen), "showwelcomescreen", 0);
    class_addmethod(c, as_method(vek_listextras), "listextras", ATOM_CCALL, 0);
    class_addmethod(c, as_method(vek_extra), "extra", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(vek_extrabyname), "extrabyname", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(vek_listclippings), "listclippings", ATOM_CCALL, 0);
    class_addmethod(c, as_method(vek_listtemplates), "listtemplates", ATOM_CCALL, 0);
}
