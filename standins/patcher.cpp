// patcher stand-ins: obtrusive errors are recorded instead of shown, and "jpatcher" builds boxes
// from a patcher dictionary.
#include "standins/patcher.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/class_internal.h"
#include "runtime/core/object_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_json.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

std::mutex record_lock;
PatcherObtrusiveRecord record{0, nullptr, nullptr, {}};

} // namespace

void jpatcher_post_obtrusiveerror(t_object *patcher, t_object *x, const char *text, t_object *owner,
                                  void *parameter) {
    (void)owner;
    (void)parameter;
    std::lock_guard<std::mutex> guard(record_lock);
    record.count++;
    record.lastpatcher = patcher;
    record.lastobject = x;
    record.lasttext = text ? text : "";
}

PatcherObtrusiveRecord patcher_obtrusiverecord() {
    std::lock_guard<std::mutex> guard(record_lock);
    return record;
}

void patcher_obtrusivereset() {
    std::lock_guard<std::mutex> guard(record_lock);
    record = PatcherObtrusiveRecord{0, nullptr, nullptr, {}};
}

namespace {

std::mutex g_shownlock;

} // namespace

namespace {

constexpr t_atom_long kArgsMax = 10;
t_class *g_jpatcher = nullptr;

t_atom word_atom(const std::string &word) {
    t_atom a;
    char *end = nullptr;
    long n = std::strtol(word.c_str(), &end, 10);
    if (!word.empty() && end && *end == 0)
        atom_setlong(&a, static_cast<t_atom_long>(n));
    else
        atom_setsym(&a, gensym(word.c_str()));
    return a;
}

t_object *jpatcher_makebox(t_dictionary *wrapper) {
    t_dictionary *box = nullptr;
    const char *text = nullptr;
    if (dictionary_getdictionary(wrapper, gensym("box"), &box) != 0 || !box) return nullptr;
    t_symbol *textsym = nullptr;
    if (dictionary_getsym(box, gensym("text"), &textsym) != 0 || !textsym) return nullptr;
    text = textsym->s_name;
    std::vector<t_atom> atoms;
    std::istringstream words(text);
    for (std::string w; words >> w;)
        atoms.push_back(word_atom(w));
    if (atoms.empty() || atoms[0].a_type != ATOM_SYM) return nullptr;
    return static_cast<t_object *>(typedmess(objectcreator_get(), atoms[0].a_value.w_sym,
                                             static_cast<short>(atoms.size() - 1),
                                             atoms.data() + 1));
}

void jpatcher_addbox(t_jpatcher_standin *x, t_object *made) {
    x->boxes->push_back(made);
    if (object_classname(made) == gensym("jpatcher")) x->subpatchers->push_back(made);
}

void jpatcher_readboxes(t_jpatcher_standin *x, t_dictionary *d) {
    t_atom_long count = 0;
    t_atom *boxes = nullptr;
    if (dictionary_getatoms(d, gensym("boxes"), &count, &boxes) != 0) return;
    t_symbol *bind = gensym("#P");
    for (t_atom_long i = 0; i < count; ++i) {
        if (boxes[i].a_type != ATOM_OBJ) continue;
        t_object *saved = bind->s_thing;
        bind->s_thing = &x->ob;
        t_object *made = jpatcher_makebox(reinterpret_cast<t_dictionary *>(boxes[i].a_value.w_obj));
        bind->s_thing = saved;
        if (made) jpatcher_addbox(x, made);
    }
}

void jpatcher_readdictionary(t_jpatcher_standin *x, t_dictionary *d) {
    t_atom_long count = 0;
    t_atom *args = nullptr;
    if (dictionary_getatoms(d, gensym("arguments"), &count, &args) == 0) {
        x->argcount = count < kArgsMax ? count : kArgsMax;
        for (t_atom_long i = 0; i < x->argcount; ++i)
            x->args[i] = args[i];
    }
    dictionary_getsym(d, gensym("filename"), &x->filename);
    dictionary_getlong(d, gensym("vol"), &x->vol);
    dictionary_getsym(d, gensym("classnamespace"), &x->classnamespace);
    jpatcher_readboxes(x, d);
}

void *jpatcher_new(t_symbol *, t_ptr_int ac, t_atom *av) {
    auto *x = static_cast<t_jpatcher_standin *>(object_alloc(g_jpatcher));
    if (!x) return nullptr;
    x->boxes = new std::vector<t_object *>;
    x->subpatchers = new std::vector<t_object *>;
    if (ac == 1 && av[0].a_type == ATOM_OBJ && av[0].a_value.w_obj) {
        jpatcher_readdictionary(x, reinterpret_cast<t_dictionary *>(av[0].a_value.w_obj));
    } else {
        // An old patcher's "vpatcher": the boxes that follow are sent to "#P" until "pop".
        t_symbol *bind = gensym("#P");
        x->outer = bind->s_thing;
        bind->s_thing = &x->ob;
    }
    return x;
}

// "newex" left top width font text...: the object of the text, made by the object-creator.
void *jpatcher_newex(t_jpatcher_standin *x, t_symbol *, t_ptr_int ac, t_atom *av) {
    constexpr t_ptr_int kPlace = 4;
    if (ac <= kPlace || av[kPlace].a_type != ATOM_SYM) return nullptr;
    auto *made =
        static_cast<t_object *>(typedmess(objectcreator_get(), av[kPlace].a_value.w_sym,
                                          static_cast<short>(ac - kPlace - 1), av + kPlace + 1));
    if (made) jpatcher_addbox(x, made);
    return made;
}

// "pop": "#P" names the outer patcher again; the patcher is the result.
void *jpatcher_pop(t_jpatcher_standin *x) {
    gensym("#P")->s_thing = x->outer;
    x->outer = nullptr;
    return x;
}

// Patchers shown as documents ("vis", "front") and not freed yet: their windows would own them.
std::vector<t_jpatcher_standin *> g_shown;
t_jpatcher_standin *g_lastfrontcoll = nullptr; // the last patcher told its collective

void *jpatcher_show(t_jpatcher_standin *x) {
    ++x->vis;
    std::lock_guard<std::mutex> guard(g_shownlock);
    if (std::find(g_shown.begin(), g_shown.end(), x) == g_shown.end()) g_shown.push_back(x);
    return nullptr;
}

void *jpatcher_free(t_jpatcher_standin *x) {
    {
        std::lock_guard<std::mutex> guard(g_shownlock);
        g_shown.erase(std::remove(g_shown.begin(), g_shown.end(), x), g_shown.end());
    }
    if (g_lastfrontcoll == x) g_lastfrontcoll = nullptr;
    t_symbol *bind = gensym("#P");
    if (bind->s_thing == &x->ob) bind->s_thing = x->outer;
    if (!x->boxes) return nullptr;
    for (t_object *b : *x->boxes)
        object_free(b);
    delete x->boxes;
    delete x->subpatchers;
    return nullptr;
}

t_object *jpatcher_subpatcher(t_jpatcher_standin *x, t_atom_long index, void *) {
    return index >= 0 && static_cast<size_t>(index) < x->subpatchers->size()
               ? (*x->subpatchers)[index]
               : nullptr;
}

void *jpatcher_filename(t_jpatcher_standin *x, char *name, t_ptr_int path, t_ptr_int kind) {
    x->loadedname = gensym(name ? name : "");
    x->loadedpath = static_cast<t_atom_long>(path);
    x->loadedkind = static_cast<t_atom_long>(kind);
    return nullptr;
}

// "frontcoll" remembers the collective and shows the patcher.
void *jpatcher_frontcoll(t_jpatcher_standin *x, t_object *collective, t_ptr_int flag) {
    x->frontcoll = collective;
    x->frontflag = static_cast<t_atom_long>(flag);
    g_lastfrontcoll = x;
    return jpatcher_show(x);
}

void *jpatcher_classupdate(t_jpatcher_standin *x, t_symbol *filename) {
    x->classupdate = filename;
    return nullptr;
}

void *jpatcher_toppatcher(t_jpatcher_standin *x) {
    return x;
}

void *jpatcher_wclose(t_jpatcher_standin *x) {
    ++x->wcloses;
    if (!x->keepopen) object_free(x);
    return nullptr;
}

void jpatcher_addsymattr(t_class *c, const char *name, t_ptr_int offset) {
    class_addattr(c, attr_offset_new(name, gensym("symbol"), 0, nullptr, nullptr, offset));
}

std::vector<std::string> g_classupdates;

template <t_atom_long t_jpatcher_standin::*Field> void *jpatcher_count(t_jpatcher_standin *x) {
    ++(x->*Field);
    return nullptr;
}

} // namespace

void jpatcher_initclass() {
    if (g_jpatcher) return;
    t_class *c = class_new("jpatcher", as_method(jpatcher_new), as_method(jpatcher_free),
                           sizeof(t_jpatcher_standin), nullptr, ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(jpatcher_subpatcher), "subpatcher", ATOM_CCALL, 0);
    class_addmethod(c, as_method(jpatcher_newex), "newex", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(jpatcher_pop), "pop", 0);
    class_addmethod(c, as_method(jpatcher_filename), "filename", ATOM_CCALL, 0);
    class_addmethod(c, as_method(jpatcher_show), "vis", 0);
    class_addmethod(c, as_method(jpatcher_show), "front", 0);
    class_addmethod(c, as_method(jpatcher_count<&t_jpatcher_standin::setclass>), "setclass", 0);
    class_addmethod(c, as_method(jpatcher_count<&t_jpatcher_standin::loadbangs>), "loadbang", 0);
    class_addmethod(c, as_method(jpatcher_frontcoll), "frontcoll", ATOM_CCALL, 0);
    class_addmethod(c, as_method(jpatcher_classupdate), "classupdate", ATOM_CCALL, 0);
    jpatcher_addsymattr(c, "title", offsetof(t_jpatcher_standin, title));
    jpatcher_addsymattr(c, "name", offsetof(t_jpatcher_standin, name));
    jpatcher_addsymattr(c, "toolbarid", offsetof(t_jpatcher_standin, toolbarid));
    class_addattr(c, attr_offset_new("project", gensym("object"), 0, nullptr, nullptr,
                                     offsetof(t_jpatcher_standin, project)));
    class_addmethod(c, as_method(jpatcher_toppatcher), "toppatcher", 0);
    class_addmethod(c, as_method(jpatcher_wclose), "wclose", 0);
    class_register(gensym("nobox"), c);
    g_jpatcher = c;
}

void patcher_freeshown() {
    for (;;) {
        t_jpatcher_standin *x = nullptr;
        {
            std::lock_guard<std::mutex> guard(g_shownlock);
            if (g_shown.empty()) return;
            x = g_shown.back();
        }
        object_free(x); // its free takes it off the list
    }
}

void jpatcher_classupdate_all(t_symbol *filename) {
    std::lock_guard<std::mutex> guard(g_shownlock);
    g_classupdates.push_back(filename ? filename->s_name : "");
}

std::vector<std::string> patcher_classupdates() {
    std::lock_guard<std::mutex> guard(g_shownlock);
    return g_classupdates;
}

void patcher_classupdatesreset() {
    std::lock_guard<std::mutex> guard(g_shownlock);
    g_classupdates.clear();
}

namespace {

std::atomic<t_atom_long> g_savetos{0};

} // namespace

t_errcode jpatcher_saveto(t_object *, const char *name, short path) {
    t_dictionary *top = dictionary_new();
    t_dictionary *patcher = dictionary_new();
    dictionary_appenddictionary(top, gensym("patcher"), patcher);
    t_errcode err = dictionary_write(top, name, path);
    object_free(top);
    ++g_savetos;
    return err;
}

t_symbol *jpatcher_getfilename(t_object *patcher, short *path) {
    auto *x = reinterpret_cast<t_jpatcher_standin *>(patcher);
    bool known = x && x->loadedname && x->loadedname != gensym("");
    if (path) *path = known ? static_cast<short>(x->loadedpath) : 0;
    return known ? x->loadedname : nullptr;
}

t_atom_long jpatcher_getboxobjects(t_object *patcher, t_object **out, t_atom_long max) {
    auto *x = reinterpret_cast<t_jpatcher_standin *>(patcher);
    auto n = static_cast<t_atom_long>(x->boxes->size());
    for (t_atom_long i = 0; i < n && i < max; ++i)
        out[i] = (*x->boxes)[static_cast<size_t>(i)];
    return n;
}

t_atom_long patcher_savetocount() {
    return g_savetos.load();
}

t_jpatcher_standin *patcher_lastfrontcoll() {
    return g_lastfrontcoll;
}
