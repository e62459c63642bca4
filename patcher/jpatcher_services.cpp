// patcher services: the help file's name, reloading a box's file-based content when its file
// changes ("pupdate", "filechanged", "classupdate"), the pvar list and the scripting names its
// pvars follow, the plug-in classes a patcher uses, the box's context-menu entry that opens the
// original of an abstraction, and searching the boxes ("find").
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "objects/pvar.h"
#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcher_services.h"
#include "storage/servicehooks.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "storage/loader/loader_internal.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_eventcontext.h"
#include "vek_fileformat.h"
#include "vek_jbox.h"
#include "vek_linklist.h"
#include "vek_loading.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_qelem.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_xpcoll.h"

namespace {

constexpr size_t kHelpNameMax = 511;
constexpr size_t kFindTextMax = 2047;

bool filled(const t_symbol *s) {
    return s && s->s_name[0];
}

// The patcher's name without a patcher file suffix, else its title, else "patcher".
std::string base_helpname(const t_jpatcher *x) {
    if (filled(x->p_name)) {
        char name[MAX_PATH_CHARS];
        std::snprintf(name, sizeof name, "%s", x->p_name->s_name);
        t_atom_long types[] = {VEK_FOURCC('J', 'S', 'O', 'N'), VEK_FOURCC('v', 'e', 'k', 'b'),
                               VEK_FOURCC('T', 'E', 'X', 'T'), VEK_FOURCC('Z', 'i', 'f', 'X'),
                               VEK_FOURCC('m', 'P', 'r', 'j'), VEK_FOURCC('m', 'Z', 'i', 'p')};
        fileformat_stripsuffix_ex(6, name, types, 0);
        return name;
    }
    return filled(x->p_title) ? x->p_title->s_name : "patcher";
}

bool help_exists(const std::string &base, const char *suffix) {
    char name[MAX_PATH_CHARS];
    std::snprintf(name, sizeof name, "%s%s", base.c_str(), suffix);
    t_pathid path = 0;
    t_fourcc type = 0;
    return locatefile_extended(name, &path, &type, nullptr, 0) == 0;
}

std::string helpname_of(t_jpatcher *x) {
    std::string base = base_helpname(x);
    if (!x->p_box || help_exists(base, ".vekhelp") || help_exists(base, ".help")) return base;
    t_symbol *cls = object_classname(x->p_box);
    return cls == JSYM("newobj") ? "patcher" : cls->s_name;
}

void *helpname(t_jpatcher *x, char *out) {
    if (out) std::snprintf(out, kHelpNameMax + 1, "%s", helpname_of(x).c_str());
    return nullptr;
}

// Runs the update with the patcher's folder as the default folder and the top patcher as the
// event context, so that the reloaded content finds its files beside the patcher.
void with_patcher_context(t_jpatcher *x, t_object *box, t_jpatcher *source) {
    t_pathid remembered = path_getdefault();
    if (x->p_path < 0) path_setdefault(static_cast<t_pathid>(x->p_path), 0);
    t_eventcontext *context = eventcontext_new(0, 0, &jpatcher_toppatcher(x)->p_ob);
    if (context) context->previous = eventcontext_push(context);
    object_method(box, JSYM("pupdate"), box, source);
    if (context) eventcontext_pop();
    if (remembered < 0) path_setdefault(remembered, 0);
}

void *pupdate_method(t_jpatcher *x, t_object *box, t_jpatcher *source) {
    jpatcher_pupdate(x, box, source);
    return nullptr;
}

void *filechanged(t_jpatcher *x) {
    t_object *target = x->p_box ? &x->p_box->b_ob : x->p_owner;
    if (!target) return nullptr;
    t_jpatcher *top = jpatcher_toppatcher(x);
    bool topisself = top == x;
    jpatcher_pupdate(x, target, x);
    // The update may have replaced this patcher (and so freed it) with the new content.
    if (topisself && !object_valid(&top->p_ob)) return nullptr;
    if (top->p_dependencylist) object_free(top->p_dependencylist);
    top->p_dependencylist = nullptr;
    object_notify(top, JSYM("pupdate"), nullptr);
    return nullptr;
}

bool from_file(const t_jpatcher *sub, t_symbol *name) {
    return sub->p_filename == name && !sub->p_modsallowed;
}

// The object's subpatchers made from the file are reloaded, while the box still holds the same
// object (a reload replaces it, and its subpatchers with it).
void classupdate_box(t_jbox *box, t_symbol *name) {
    t_object *o = box->b_firstin ? box->b_firstin : &box->b_ob;
    t_atom_long index = 0;
    while (t_object *sub = object_subpatcher(o, &index, nullptr)) {
        if (jpatcher_is(sub) && from_file(reinterpret_cast<t_jpatcher *>(sub), name))
            object_method(o, JSYM("pupdate"), box, sub);
        if (!object_valid(&box->b_ob) || (box->b_firstin ? box->b_firstin : &box->b_ob) != o)
            return;
    }
}

void *classupdate(t_jpatcher *x, t_symbol *name) {
    if (x->p_collective || !name) return nullptr;
    for (t_jbox *box : jpatcher_boxes(x))
        if (object_valid(&box->b_ob)) classupdate_box(box, name);
    return nullptr;
}

t_atom_long classupdate_each(t_object *patcher, void *name) {
    if (jpatcher_is(patcher))
        classupdate(reinterpret_cast<t_jpatcher *>(patcher), static_cast<t_symbol *>(name));
    return 0;
}

// The collective's patchers stay open; with the flag (a standalone that keeps its top-level
// patchers) the window cannot be closed and runs as an application window.
void *frontcoll(t_jpatcher *x, t_object *collective, t_ptr_int flag) {
    jpatcher_setcollective(x, collective);
    if (flag) {
        t_atom a[2];
        atom_setsym(a, JSYM("flags"));
        atom_setsym(a + 1, JSYM("noclose"));
        object_method_typed(&x->p_ob, JSYM("window"), 2, a, nullptr);
        atom_setsym(a, JSYM("exec"));
        object_method_typed(&x->p_ob, JSYM("window"), 1, a, nullptr);
    }
    object_method(&x->p_ob, JSYM("vis"));
    object_method(&x->p_ob, JSYM("noedit"));
    return nullptr;
}

void *setcoll(t_jpatcher *x, t_object *collective) {
    jpatcher_setcollective(x, collective);
    return nullptr;
}

short mark_class(t_jpatcher *p, void *on) {
    p->p_classinstance = on ? 1 : 0;
    return 0;
}

void *setclass(t_jpatcher *x) {
    jpatcher_traverse(x, as_method(mark_class), x, nullptr);
    return nullptr;
}

void *clearclass(t_jpatcher *x) {
    jpatcher_traverse(x, as_method(mark_class), nullptr, nullptr);
    return nullptr;
}

void *deferred_filechanged(t_jpatcher *x, t_symbol *, short, t_atom *) {
    object_method(&x->p_ob, JSYM("filechanged"));
    return nullptr;
}

// A patcher read from a collective looks for its file again: the collective may be gone and the
// file now lie in a folder, or in another collective.
short relocate(t_jpatcher *p, void *) {
    if (p->p_path <= 0 || !filled(p->p_filename)) return 0;
    char name[MAX_PATH_CHARS];
    std::snprintf(name, sizeof name, "%s", p->p_filename->s_name);
    t_pathid path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(name, &path, &type, nullptr, 0) != 0) return 0;
    jpatcher_filename_method(p, name, static_cast<t_ptr_int>(path));
    defer_low(p, as_method(deferred_filechanged), nullptr, 0, nullptr);
    return 0;
}

short update_boxpaths(t_jpatcher *p, void *) {
    for (t_jbox *b : jpatcher_boxes(p)) {
        if (!object_valid(&b->b_ob)) continue;
        object_method(b->b_firstin ? b->b_firstin : &b->b_ob, JSYM("updatepath"));
        if (object_valid(&b->b_ob)) object_method(&b->b_ob, JSYM("box_updatepath"));
    }
    return 0;
}

void *updatepathids(t_jpatcher *x) {
    jpatcher_traverse(x, as_method(relocate), nullptr, nullptr);
    jpatcher_traverse(x, as_method(update_boxpaths), nullptr, nullptr);
    return nullptr;
}

void *addpvar(t_jpatcher *x, t_object *client) {
    if (x->p_pvars && client) linklist_append(x->p_pvars, client);
    return nullptr;
}

void *deletepvar(t_jpatcher *x, t_object *client) {
    if (x->p_pvars && client) linklist_chuckobject(x->p_pvars, client);
    return nullptr;
}

// The list's other clients are not pvars and hear nothing of names. The list is copied first: a
// pvar may be freed while the others are told.
void tell_pvars(t_jpatcher *x, t_symbol *name, t_atom_long (*tell)(t_object *, t_symbol *)) {
    if (!x || !x->p_pvars || !name) return;
    for (t_object *client : jpatcher_listitems<t_object>(x->p_pvars))
        if (object_valid(client) && object_classname(client) == JSYM("pvar") &&
            linklist_objptr2index(x->p_pvars, client) >= 0)
            tell(client, name);
}

void *deferred_addpvars(t_jpatcher *x, t_symbol *name, short, t_atom *) {
    jpatcher_addpvars(x, name);
    return nullptr;
}

void *deferred_removepvars(t_jpatcher *x, t_symbol *name, short, t_atom *) {
    jpatcher_removepvars(x, name);
    return nullptr;
}

bool factory_external(t_class *c) {
    if (!c->c_filename) return false;
    std::string file = std::string(c->c_filename->s_name) + ".vke";
    return objectproperties_lookup(gensym(file.c_str()), JSYM("kvofactoryexternal")) == JSYM("yes");
}

t_atom_long same_class(void *item, void *name) {
    return object_classname(static_cast<t_object *>(item)) == name ? 1 : 0;
}

// The name with leading "[" removed and as many characters cut at the end.
std::string unbracketed(const char *name) {
    std::string s = name;
    size_t lead = 0;
    while (lead < s.size() && s[lead] == '[')
        ++lead;
    return lead * 2 >= s.size() ? std::string() : s.substr(lead, s.size() - 2 * lead);
}

void *contextmenu(t_jpatcher *x, t_atom_long *choice, char *label) {
    if (!choice) return nullptr;
    if (*choice != 0) {
        object_method(x, JSYM("openoriginal"));
        return nullptr;
    }
    if (!x->p_box || !jpatcher_isclassinstance(x) || x->p_modsallowed || !label) return nullptr;
    std::string name = unbracketed(x->p_name ? x->p_name->s_name : "");
    std::snprintf(label, 256, "Open Original \"%s\"", name.c_str());
    *choice = 1;
    return nullptr;
}

void *find_method(t_jpatcher *x, const char *text, t_atom_long flags, t_atom_long *count,
                  t_atom **ids, t_atom_long *subcount, t_atom **pairs) {
    JpatcherFindResult r = jpatcher_find(x, text ? text : "", flags);
    auto hand = [](const std::vector<t_atom> &v, t_atom_long *n, t_atom **out) {
        if (n) *n = static_cast<t_atom_long>(v.size());
        if (!out) return;
        *out = v.empty() ? nullptr
                         : static_cast<t_atom *>(
                               sysmem_newptr(static_cast<t_ptr_size>(v.size() * sizeof(t_atom))));
        if (*out) std::copy(v.begin(), v.end(), *out);
    };
    hand(r.boxes, count, ids);
    hand(r.subpatchers, subcount, pairs);
    return nullptr;
}

std::string lowered(std::string s) {
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct Search {
    std::string text;
    t_atom_long flags;
    bool matches(std::string candidate) const {
        if (!(flags & 0x10000)) candidate = lowered(candidate);
        return (flags & 0x20000) ? candidate == text : candidate.find(text) != std::string::npos;
    }
    bool matches(t_jbox *b) const {
        if ((flags & 1) && matches(b->b_firstin ? object_classname(b->b_firstin)->s_name : ""))
            return true;
        if (flags & 2) {
            const char *ptr =
                b->b_textfield
                    ? static_cast<const char *>(object_method(b->b_textfield, JSYM("getptr")))
                    : nullptr;
            if (ptr && matches(ptr)) return true;
        }
        return (flags & 4) && filled(b->b_varname) && matches(b->b_varname->s_name);
    }
};

// The matches in the patcher and in every patcher below it, counted per patcher in walk order.
void search(t_jpatcher *x, const Search &s, std::vector<std::pair<t_jpatcher *, t_atom_long>> &hits,
            std::vector<t_jbox *> *own) {
    t_atom_long n = 0;
    for (t_jbox *b : jpatcher_boxes(x)) {
        if (!s.matches(b)) continue;
        ++n;
        if (own) own->push_back(b);
    }
    if (n && !own) hits.emplace_back(x, n);
    for (t_jpatcher *sub : jpatcher_subpatchers(x))
        search(sub, s, hits, nullptr);
}

} // namespace

t_symbol *jpatcher_helpname(t_jpatcher *x) {
    return x ? gensym(helpname_of(x).substr(0, kHelpNameMax).c_str()) : JSYM("");
}

void jpatcher_pupdate(t_jpatcher *x, t_object *box, t_jpatcher *source) {
    if (x && box) with_patcher_context(x, box, source);
}

bool jpatcher_isclassinstance(t_jpatcher *x) {
    return x && x->p_classinstance;
}

void jpatcher_setcollective(t_jpatcher *x, t_object *collective) {
    if (!x || x->p_collective == collective) return;
    if (x->p_collective) xpcoll_dereference(reinterpret_cast<t_xpcoll *>(x->p_collective));
    x->p_collective = collective;
    // A reference also stops a pending close, so the collective stays open for the patcher.
    if (collective) xpcoll_reference(reinterpret_cast<t_xpcoll *>(collective));
}

void *jpatcher_collective_set(t_object *x, void *, t_atom_long ac, t_atom *av) {
    if (ac < 1 || !av || av->a_type != ATOM_OBJ) return reinterpret_cast<void *>(-1);
    jpatcher_setcollective(reinterpret_cast<t_jpatcher *>(x),
                           static_cast<t_object *>(atom_getobj(av)));
    return nullptr;
}

JpatcherFindResult jpatcher_find(t_jpatcher *x, const char *text, t_atom_long flags) {
    JpatcherFindResult r;
    if (!x || !text || !text[0]) return r;
    Search s{std::string(text).substr(0, kFindTextMax), flags};
    if (!(flags & 0x10000)) s.text = lowered(s.text);
    std::vector<std::pair<t_jpatcher *, t_atom_long>> hits;
    std::vector<t_jbox *> own;
    search(x, s, hits, &own);
    for (t_jbox *b : own) {
        r.boxes.emplace_back();
        atom_setsym(&r.boxes.back(), b->b_id);
    }
    for (const auto &[sub, n] : hits) {
        r.subpatchers.emplace_back();
        atom_setsym(&r.subpatchers.back(), sub->p_uniquekey);
        r.subpatchers.emplace_back();
        atom_setlong(&r.subpatchers.back(), n);
    }
    return r;
}

void jpatcher_classupdate_all(t_symbol *filename) {
    if (filename) patcher_eachdo(classupdate_each, filename);
}

void jpatcher_addpvars(t_jpatcher *x, t_symbol *name) {
    tell_pvars(x, name, pvar_nameassigned);
}

void jpatcher_removepvars(t_jpatcher *x, t_symbol *name) {
    tell_pvars(x, name, pvar_nameremoved);
}

void jpatcher_queuepvarupdate(t_jpatcher *x, t_symbol *name, bool assigned) {
    // Without pvars nothing waits for the name: a pvar made later looks its box up itself.
    if (!x || !x->p_pvars || !linklist_getsize(x->p_pvars)) return;
    defer_low(x, as_method(assigned ? deferred_addpvars : deferred_removepvars), name, 0, nullptr);
}

void jpatcher_collectexternals(t_linklist *list, t_object *x) {
    t_class *c = x ? object_class(x) : nullptr;
    if (!list || !c || !class_extra_lookup(c, JSYM("filevolume")) || factory_external(c)) return;
    void *found = nullptr;
    if (linklist_findfirst(list, &found, same_class, object_classname(x)) >= 0) return;
    linklist_append(list, x);
}

namespace {

// The editor of the conflicts between the patcher's collective and the disk belongs to the
// windows layer.
void *resolveconflicts(t_jpatcher *x) {
    window_hooks().resolveconflicts_open(&x->p_ob);
    return nullptr;
}

} // namespace

void jpatcher_addservicemethods(t_class *c) {
    class_addmethod(c, as_method(helpname), "helpname", ATOM_CCALL, 0);
    class_addmethod(c, as_method(pupdate_method), "pupdate", ATOM_CCALL, 0);
    class_addmethod(c, as_method(filechanged), "filechanged", ATOM_CCALL, 0);
    class_addmethod(c, as_method(classupdate), "classupdate", ATOM_CCALL, 0);
    class_addmethod(c, as_method(addpvar), "addpvar", ATOM_CCALL, 0);
    class_addmethod(c, as_method(deletepvar), "deletepvar", ATOM_CCALL, 0);
    class_addmethod(c, as_method(contextmenu), "contextmenu", ATOM_CCALL, 0);
    class_addmethod(c, as_method(find_method), "find", ATOM_CCALL, 0);
    class_addmethod(c, as_method(frontcoll), "frontcoll", ATOM_CCALL, 0);
    class_addmethod(c, as_method(setcoll), "setcoll", ATOM_CCALL, 0);
    class_addmethod(c, as_method(setclass), "setclass", 0);
    class_addmethod(c, as_method(clearclass), "clearclass", 0);
    class_addmethod(c, as_method(updatepathids), "updatepathids", 0);
    class_addmethod(c, as_method(resolveconflicts), "resolveconflicts", 0);
    jpatcher_addlistingmethods(c);
}
