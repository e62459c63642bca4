// the patcher's listings: "listfiles" (the abstraction files and plug-in classes it uses),
// "dependency" (its explicit dependencies, edited through the controller, and the computed
// dependency list) and the dependency list kept until the patcher changes.
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcher_services.h"
#include "patcher/jpatchercontroller_edit.h"
#include "runtime/host/nativecall.h"
#include "storage/collectives/dependencylist.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_fileformat.h"
#include "vek_jbox.h"
#include "vek_loading.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysinfo.h"
#include "vek_sysmem.h"

namespace {

// Walks a patcher's boxes and nested patchers to show what it draws on, and answers the dependency
// messages. For "listfiles" a Collector gathers entries, listing sorts and aligns them, and the
// text ends up in a window or the console. "dependency" reads its first atom as a subcommand: the
// dumps and the dropping of the computed list happen here, the rest goes through edit to the
// patcher's controller. The computed list lives in p_dependencylist, built on first request and
// shared by later callers until clear_list drops it.
constexpr t_fourcc kFolder = VEK_FOURCC('f', 'o', 'l', 'd');

// One line of the listing; folder stays empty for an abstraction, whose line repeats its text in
// that column.
struct Listed {
    bool isclass;
    std::string text;   // the file name shown
    std::string folder; // a class's folder
    // A string literal, so the bare pointer stays valid; the labels are padded to 15 characters,
    // which the column sum in listing counts on.
    const char *label;
};

bool filled(const t_symbol *s) {
    return s && s->s_name[0];
}

// The file name wins, then the title, then p_originname; with none of them filled the entry has
// empty text.
std::string patcher_entrytext(t_jpatcher *p) {
    if (filled(p->p_filename)) return p->p_filename->s_name;
    if (filled(p->p_title)) return p->p_title->s_name;
    return filled(p->p_originname) ? p->p_originname->s_name : "";
}

// "dsp64" is asked first, so a class answering both messages is labelled as 64-bit.
const char *class_label(t_class *c) {
    if (class_mess(c, JSYM("dsp64"))) return "Xol64 Object   ";
    return class_mess(c, JSYM("dsp")) ? "Xol32 Object   " : "Vek Object     ";
}

// Gathers entries depth first. One set of names serves patchers and classes alike, so the first to
// claim a name is listed and a later one of either kind is dropped.
struct Collector {
    std::set<t_symbol *> names;
    std::vector<Listed> entries;

    // An embedded patcher without a file path gets no entry, yet walk still descends into it, so
    // what it uses is listed.
    void patcher(t_jpatcher *p) {
        if (!filled(jpatcher_get_filepath(&p->p_ob)) || !filled(p->p_name)) return;
        if (names.insert(p->p_name).second)
            entries.push_back({false, patcher_entrytext(p), "", "Abstraction    "});
    }
    void plugin(t_object *o) {
        t_class *c = object_class(o);
        short path = c ? class_getpath(c) : 0;
        // The path test comes first, so a class without one is left out and does not claim its
        // name in the set.
        if (!path || !names.insert(class_nameget(c)).second) return;
        char folder[MAX_PATH_CHARS] = "";
        path_topathname(path, "", folder);
        entries.push_back(
            {true, std::string(class_nameget(c)->s_name) + ".vke", folder, class_label(c)});
    }
    void walk(t_jpatcher *x) {
        for (t_jbox *b : jpatcher_boxes(x)) {
            // A box that holds no inner object stands for itself.
            t_object *o = b->b_firstin ? b->b_firstin : &b->b_ob;
            plugin(o);
            t_atom_long index = 0;
            // object_subpatcher keeps its place in index, which must therefore start at 0 for each
            // object and persist across the loop.
            while (t_object *sub = object_subpatcher(o, &index, nullptr)) {
                // Objects that are not live patchers are passed over, and so is x itself, which
                // would otherwise recurse without end.
                if (!jpatcher_is(sub) || sub == &x->p_ob) continue;
                patcher(reinterpret_cast<t_jpatcher *>(sub));
                walk(reinterpret_cast<t_jpatcher *>(sub));
            }
        }
    }
};

std::string listing(t_jpatcher *x) {
    Collector c;
    c.walk(x);
    // Abstractions come before classes, each group ordered by its text.
    std::sort(c.entries.begin(), c.entries.end(), [](const Listed &a, const Listed &b) {
        return a.isclass != b.isclass ? b.isclass : a.text < b.text;
    });
    size_t width = 0;
    for (const Listed &e : c.entries)
        width = std::max(width, e.text.size());
    std::string out = "Externals and subpatcher files for " +
                      std::string(filled(x->p_name) ? x->p_name->s_name : "") + ":\n";
    for (const Listed &e : c.entries) {
        std::string line = std::string(e.label) + e.text;
        // With a longest text of 10 characters the line is padded to 29: 15 for the label, 10 for
        // the text, 4 blanks before the last column.
        line.resize(std::max(line.size(), 19 + width), ' ');
        out += line + (e.isclass ? e.folder : e.text) + "\n";
    }
    return out;
}

// The listing goes to a text window when one can be made, else to the console.
void *listfiles(t_jpatcher *x) {
    std::string text = jpatcher_listfiles_text(x);
    char title[600];
    std::snprintf(title, sizeof title, "File List (%s)",
                  filled(x->p_name) ? x->p_name->s_name : "");
    // The class is looked up before the object is made, so a missing editor class leads to the
    // console instead.
    t_object *ed = class_findbyname(JSYM("nobox"), JSYM("jed"))
                       ? static_cast<t_object *>(object_new(JSYM("nobox"), JSYM("jed"), x, 0))
                       : nullptr;
    if (!ed) {
        post("%s", title);
        post("%s", text.c_str());
        return nullptr;
    }
    object_attr_setsym(ed, JSYM("title"), gensym(title));
    object_method(ed, JSYM("inserttext"), text.c_str(), JSYM("utf-8"));
    // Cleared after the insertion, so that the generated text does not leave the window marked as
    // changed.
    object_attr_setchar(ed, JSYM("dirty"), 0);
    return nullptr;
}

// Posts the explicit dependencies by index; a type without a symbol prints as empty parentheses.
void dump(t_jpatcher *x) {
    post("patcher dependencies:");
    for (t_atom_long i = 0; i < jpatcher_getdependencycount(x); ++i) {
        t_symbol *name = nullptr, *text = nullptr;
        t_fourcc type = 0;
        jpatcher_getdependency(x, i, &type, &name);
        fileformat_typetosym(type, &text);
        post("  %s (%s)", name->s_name, text ? text->s_name : "");
    }
}

// Joins the source names with ", " and no trailing separator; a failed read gives empty text.
std::string sources_text(t_object *dep) {
    t_atom_long n = 0;
    t_atom *v = nullptr;
    std::string out;
    if (object_attr_getvalueof(dep, JSYM("sources"), &n, &v) != VEK_ERR_NONE) return out;
    for (t_atom_long i = 0; i < n; ++i)
        out += std::string(atom_getsym(v + i)->s_name) + (i + 1 < n ? ", " : "");
    // The attribute call allocated the atoms, since it was given a null pointer and a zero count;
    // they are released here.
    if (v) sysmem_freeptr(v);
    return out;
}

void dump_one(t_object *dep) {
    t_atom_long flags = object_attr_getlong(dep, JSYM("flags"));
    t_datetime d{};
    systime_secondstodate(
        static_cast<t_atom_ulong>(object_attr_getlong(dep, JSYM("diskfilemodtime"))), &d);
    post("  name=%s\n", object_attr_getsym(dep, JSYM("name"))->s_name);
    post("    type=%d\n", static_cast<int>(object_attr_getlong(dep, JSYM("type"))));
    // Flags of 3 print both names, separated by a comma.
    post("    flags=%s%s", (flags & 1) ? "DEPENDENCY_FLAG_EXPLICIT" : "",
         (flags & 2) ? ", DEPENDENCY_FLAG_FROMONLYFOLDER" : "");
    post("    diskfilemodtime=%.4d-%.2d-%.2d %.2d:%.2d:%.2d\n", static_cast<int>(d.year),
         static_cast<int>(d.month), static_cast<int>(d.day), static_cast<int>(d.hour),
         static_cast<int>(d.minute), static_cast<int>(d.second));
    post("    diskfilesize=%d\n", static_cast<int>(object_attr_getlong(dep, JSYM("diskfilesize"))));
    post("    sources=[%s]\n", sources_text(dep).c_str());
}

void dumpall(t_jpatcher *x) {
    t_object *list = jpatcher_getdependencylist(x);
    // The count comes back in a pointer-sized answer and is read as an integer; without a list it
    // is 0 and the total is still posted.
    auto n = list ? reinterpret_cast<t_ptr_int>(object_method(list, JSYM("getsize"))) : 0;
    post("dependencies: %d total\n", static_cast<int>(n));
    for (t_ptr_int i = 0; i < n; ++i)
        if (auto *dep = static_cast<t_object *>(
                object_method(list, JSYM("getindex"), reinterpret_cast<void *>(i))))
            dump_one(dep);
}

// Nulling the pointer makes the next jpatcher_getdependencylist build a new list and keeps this
// one from being freed twice.
void clear_list(t_jpatcher *x) {
    if (x->p_dependencylist) object_free(x->p_dependencylist);
    x->p_dependencylist = nullptr;
}

// Atom 0 is the subcommand, so its argument is atom 1; null when that is absent or not a symbol.
t_symbol *argsym(t_atom_long argc, t_atom *argv) {
    return argc > 1 && argv[1].a_type == ATOM_SYM ? atom_getsym(argv + 1) : nullptr;
}

// A subcommand that is unknown or lacks a fitting argument changes nothing.
void edit(t_jpatcher *x, t_symbol *sub, t_atom_long argc, t_atom *argv) {
    t_object *c = x->p_controller;
    t_symbol *name = argsym(argc, argv);
    if (sub == JSYM("add") && name) {
        t_fourcc type = 0;
        fileformat_typefromsuffix(name->s_name, &type);
        jpatchercontroller_adddependency_simple(c, name, type);
    } else if (sub == JSYM("addfolder") && name) {
        jpatchercontroller_adddependency_simple(c, name, kFolder);
    } else if (sub == JSYM("remove") && name) {
        t_atom_long at = jpatcher_finddependency(x, name, 0);
        // A negative index means the name was not found.
        if (at >= 0) jpatchercontroller_removedependency_at(c, at);
    } else if (sub == JSYM("removeat") && argc > 1 && argv[1].a_type == ATOM_LONG) {
        jpatchercontroller_removedependency_at(c, atom_getlong(argv + 1));
    } else if (sub == JSYM("clear")) {
        jpatchercontroller_cleardependencies(c);
    }
}

// Without a leading symbol nothing happens; words not handled here fall through to edit.
void *dependency(t_jpatcher *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    t_symbol *sub = argc > 0 && argv[0].a_type == ATOM_SYM ? atom_getsym(argv) : nullptr;
    if (!sub) return nullptr;
    if (sub == JSYM("dump"))
        dump(x);
    else if (sub == JSYM("dumpall"))
        dumpall(x);
    else if (sub == JSYM("cleardependencylist"))
        clear_list(x);
    else
        edit(x, sub, argc, argv);
    return nullptr;
}

void *updatedependencies_method(t_jpatcher *x) {
    jpatcher_updatedependencies(x);
    return nullptr;
}

void *getdependencylist_method(t_jpatcher *x) {
    return jpatcher_getdependencylist(x);
}

} // namespace

std::string jpatcher_listfiles_text(t_jpatcher *x) {
    return x ? listing(x) : std::string();
}

// The patcher keeps ownership of the list, so callers must not free it. A new list is returned as
// built; an existing one is refreshed on each call as long as the patcher is dirty, and returned
// unchanged otherwise.
t_object *jpatcher_getdependencylist(t_jpatcher *x) {
    if (!x) return nullptr;
    if (!x->p_dependencylist)
        x->p_dependencylist = dependencylist_new(&x->p_ob);
    else if (jpatcher_isdirty(x))
        object_method(x->p_dependencylist, JSYM("refresh"));
    return x->p_dependencylist;
}

// Does nothing unless an editor is stored with the patcher under "dependencies_editor".
void jpatcher_updatedependencies(t_jpatcher *x) {
    t_object *editor = nullptr;
    if (x && object_obex_lookup(&x->p_ob, JSYM("dependencies_editor"), &editor) == VEK_ERR_NONE &&
        editor)
        object_method(editor, JSYM("updatedependencies"));
}

// The argument types must match the handlers' signatures: "dependency" takes a selector, a count
// and atoms, while "getdependencylist" hands a pointer back to C callers.
void jpatcher_addlistingmethods(t_class *c) {
    class_addmethod(c, as_method(listfiles), "listfiles", 0);
    class_addmethod(c, as_method(dependency), "dependency", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(updatedependencies_method), "updatedependencies", 0);
    class_addmethod(c, as_method(getdependencylist_method), "getdependencylist", ATOM_CCALL, 0);
}
