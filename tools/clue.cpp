// clue window texts: the clue table from "vekclues.json", the texts shown last, the "jclue"
// object whose "headline" and "text" attributes listeners follow, and "jcluelistener".
#include "tools/clue.h"

#include <map>
#include <mutex>
#include <string>

#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_json.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_pathfile.h"
#include "vek_sysfile.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// Keeps a two-level table of headline and text symbols read from a JSON file, and beside it the
// texts and flag last set. The texts change only in jclue_set, which stores them first and then,
// while the clue object exists, sends them to the display and notifies both attributes. A listener
// attached to the clue object answers the notice for the text by reading the attribute back and
// handing it to the status hook. The classes must be registered before objects are made, so
// jclue_get runs jclue_initclass first.
constexpr const char *kClueFile = "vekclues.json";

struct ClueEntry {
    t_symbol *headline;
    t_symbol *text;
};
using ClueClass = std::map<t_symbol *, ClueEntry>;

struct t_jclue {
    t_object ob;
};

struct t_jcluelistener {
    t_object ob;
    t_object *clue;
    t_object *frame;
};

// Class symbol to element symbol to entry; the maps compare symbols by address, which works
// because gensym gives one symbol per name.
std::map<t_symbol *, ClueClass> g_table;
std::string g_headline;
std::string g_text;
t_atom_long g_flag = 0;
t_class *g_clueclass = nullptr;
t_class *g_listenerclass = nullptr;
t_jclue *g_clue = nullptr;

void nodisplay_show() {}
void nodisplay_settexts(const char *, const char *, t_atom_long) {}
void nodisplay_forget() {}
bool nodisplay_getrect(double *) {
    return false;
}
const JClueDisplay kNoDisplay{nodisplay_show, nodisplay_settexts, nodisplay_forget,
                              nodisplay_getrect};
const JClueDisplay *g_display = &kNoDisplay;

void nostatus(t_object *, const char *) {}
void (*g_statushook)(t_object *, const char *) = nostatus;

t_symbol *empty() {
    return gensym("");
}

// A missing key and a null symbol both give the empty symbol, so entries hold no null and
// jclue_showentry can read s_name unchecked.
t_symbol *sym_entry(t_dictionary *d, const char *key) {
    t_symbol *s = nullptr;
    return dictionary_getsym(d, gensym(key), &s) == 0 && s ? s : empty();
}

bool is_dictionary(const t_atom &a) {
    return atom_gettype(&a) == ATOM_OBJ && atom_getobj(&a) &&
           object_classname(atom_getobj(&a)) == gensym("dictionary");
}

// The dictionaries of the array under key; other items are skipped.
template <typename Fn> void each_dictionary(t_dictionary *d, const char *key, Fn fn) {
    t_atomarray *array = nullptr;
    if (dictionary_getatomarray(d, gensym(key), &array) != 0 || !array) return;
    t_atom_long count = 0;
    t_atom *atoms = nullptr;
    if (atomarray_getatoms(array, &count, &atoms) != 0) return;
    for (t_atom_long i = 0; i < count; ++i)
        if (is_dictionary(atoms[i])) fn(reinterpret_cast<t_dictionary *>(atom_getobj(&atoms[i])));
}

// An element without an id is skipped; one whose id is not a symbol is filed under the empty
// symbol. A repeated id overwrites the earlier entry.
void read_element(ClueClass &cls, t_dictionary *element) {
    t_atom id;
    if (dictionary_getatom(element, gensym("id"), &id) != 0) return;
    t_symbol *name = atom_gettype(&id) == ATOM_SYM ? atom_getsym(&id) : empty();
    cls[name] = ClueEntry{sym_entry(element, "head"), sym_entry(element, "text")};
}

void read_table(t_dictionary *d) {
    each_dictionary(d, "clues", [](t_dictionary *cd) {
        ClueClass cls;
        each_dictionary(cd, "elements", [&cls](t_dictionary *e) { read_element(cls, e); });
        // A class listed twice keeps only the elements of its last listing: the inner map is
        // replaced, not merged.
        g_table[sym_entry(cd, "class")] = std::move(cls);
    });
}

// The pointer test lets jclue_show and set_colour pass the stored strings back in without
// assigning a string from its own buffer. Null becomes the empty text.
void copy_text(std::string &copy, const char *text) {
    if (text != copy.c_str()) copy = text ? text : "";
}

void *jclue_attr_headline(t_jclue *, void *, t_atom_long *ac, t_atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) == 0) atom_setsym(*av, gensym(g_headline.c_str()));
    return nullptr;
}

void *jclue_attr_text(t_jclue *, void *, t_atom_long *ac, t_atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) == 0) atom_setsym(*av, gensym(g_text.c_str()));
    return nullptr;
}

void jclue_notifyattr(const char *name) {
    t_object *attr = object_attr_get(&g_clue->ob, gensym(name));
    object_notify(g_clue, gensym("attr_modified"), attr);
}

void jclue_objfree(t_jclue *x) {
    // Reset here, so that after a free by any route jclue_get makes a new object instead of
    // returning the dead one.
    if (g_clue == x) g_clue = nullptr;
    g_display->forget();
}

void *jcluelistener_notify(t_jcluelistener *x, t_symbol *, t_symbol *msg, void *, void *data) {
    if (msg != gensym("attr_modified") || !data) return nullptr;
    t_symbol *name = nullptr;
    if (method m = zgetfn(static_cast<t_object *>(data), gensym("getname")))
        name = reinterpret_cast<t_symbol *>(m(data));
    // jclue_set notifies for both attributes; acting on "text" alone calls the hook once per
    // change. Data that does not answer "getname" leaves the name null and ends here too.
    if (name != gensym("text") || !x->clue) return nullptr;
    t_symbol *text = object_attr_getsym(x->clue, gensym("text"));
    if (text) g_statushook(x->frame, text->s_name);
    return nullptr;
}

void jcluelistener_objfree(t_jcluelistener *x) {
    // Without this the clue object would go on notifying a freed listener.
    if (x->clue) object_detach_byptr(x, x->clue);
}

void register_classes() {
    t_class *c = class_new("jclue", nullptr, as_method(jclue_objfree), sizeof(t_jclue), nullptr, 0);
    class_addattr(c, attribute_new("headline", gensym("symbol"), 514,
                                   as_method(jclue_attr_headline), nullptr));
    class_addattr(
        c, attribute_new("text", gensym("symbol"), 514, as_method(jclue_attr_text), nullptr));
    class_register(gensym("nobox"), c);
    g_clueclass = c;
    t_class *l = class_new("jcluelistener", nullptr, as_method(jcluelistener_objfree),
                           sizeof(t_jcluelistener), nullptr, 0);
    class_addmethod(l, as_method(jcluelistener_notify), "notify", ATOM_CCALL, 0);
    class_register(gensym("nobox"), l);
    g_listenerclass = l;
}

void read_interfaces_file() {
    t_pathid folder = 0;
    if (path_sysnameinpath("interfaces", &folder) != 0) return;
    jclue_readfile(kClueFile, folder);
}

} // namespace

void jclue_initclass() {
    static std::once_flag once;
    // Nothing run in here may call jclue_initclass or jclue_get: a nested call_once on the same
    // flag would wait for itself.
    std::call_once(once, [] {
        register_classes();
        read_interfaces_file();
        jclue_defineprefs();
    });
}

t_errcode jclue_readfile(const char *name, t_pathid path) {
    // Cleared before anything can fail, so that no return leaves entries of the previous file.
    g_table.clear();
    t_filehandle *probe = nullptr;
    // Opened only to tell an absent file, which is no error, from one that dictionary_read cannot
    // turn into a dictionary.
    if (!name || path_opensysfile(name, path, &probe, PATH_READ_PERM) != 0) return VEK_ERR_NONE;
    sysfile_close(probe);
    t_dictionary *d = nullptr;
    t_errcode err = dictionary_read(name, path, &d);
    if (err != 0 || !d) {
        error("%s: not a clue file (no JSON dictionary); no clues are shown", name);
        return err != 0 ? err : VEK_ERR_GENERIC;
    }
    read_table(d);
    object_free(d);
    return VEK_ERR_NONE;
}

bool jclue_lookup(t_symbol *classname, t_symbol *element, t_symbol **headline, t_symbol **text) {
    auto cls = g_table.find(classname);
    if (cls == g_table.end()) return false;
    auto entry = cls->second.find(element);
    if (entry == cls->second.end()) return false;
    if (headline) *headline = entry->second.headline;
    if (text) *text = entry->second.text;
    return true;
}

// After a call with flag 1, jclue_clear passes -1: g_flag stays 1, and 1 is sent to the display
// and returned. jclue_showentry passes 0, which does replace g_flag.
t_atom_long jclue_set(const char *headline, t_atom_long flag, const char *text) {
    copy_text(g_headline, headline);
    copy_text(g_text, text);
    if (flag < 0)
        flag = g_flag;
    else
        g_flag = flag;
    // Without a clue object the texts and flag are only kept. The check also covers
    // jclue_notifyattr, which uses g_clue unchecked.
    if (!g_clue) return flag;
    g_display->settexts(g_headline.c_str(), g_text.c_str(), flag);
    jclue_notifyattr("headline");
    jclue_notifyattr("text");
    return flag;
}

void jclue_showentry(t_symbol *classname, t_symbol *element) {
    t_symbol *headline = nullptr;
    t_symbol *text = nullptr;
    if (jclue_lookup(classname, element, &headline, &text))
        jclue_set(headline->s_name, 0, text->s_name);
}

void jclue_clear() {
    jclue_set("", -1, "");
}

t_object *jclue_get() {
    jclue_initclass();
    if (!g_clue) g_clue = static_cast<t_jclue *>(object_alloc(g_clueclass));
    return reinterpret_cast<t_object *>(g_clue);
}

void jclue_show() {
    if (!jclue_get()) return;
    g_display->show();
    jclue_windowshown();
    // Texts set before the clue object existed did not reach the display, so they are sent again
    // once it has been told to show.
    jclue_set(g_headline.c_str(), g_flag, g_text.c_str());
}

const char *jclue_headline() {
    return g_headline.c_str();
}

const char *jclue_text() {
    return g_text.c_str();
}

t_atom_long jclue_flag() {
    return g_flag;
}

void jclue_setdisplay(const JClueDisplay *display) {
    g_display = display ? display : &kNoDisplay;
}

bool jclue_displayrect(double rect[4]) {
    return g_display->getrect(rect);
}

void jclue_free() {
    if (g_clue) object_free(g_clue);
}

t_object *jcluelistener_new(t_object *frame) {
    t_object *clue = jclue_get();
    auto *x = static_cast<t_jcluelistener *>(object_alloc(g_listenerclass));
    if (!x) return nullptr;
    x->clue = clue;
    x->frame = frame;
    // This brings the notices of jclue_notifyattr to jcluelistener_notify; with no clue object the
    // listener is still returned but hears nothing.
    if (clue) object_attach_byptr_register(x, clue, gensym("nobox"));
    return &x->ob;
}

void jcluelistener_setstatushook(void (*hook)(t_object *frame, const char *text)) {
    g_statushook = hook ? hook : nostatus;
}
