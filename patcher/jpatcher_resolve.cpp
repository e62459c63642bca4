// jpatcher resolve: boxes, their objects and patchers found from a patcher by a path of scripting
// names (sub::inner::knob, with "parent" and "global" steps) or of box ids (obj-3::obj-12).
#include <cstdlib>
#include <string>
#include <vector>

#include "patcher/jpatcher_internal.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_loading.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// A longer component makes split_path refuse the whole path; it is not shortened, which could name
// another box.
constexpr size_t kMaxComponentLength = 511;
// The "global" added for a leading colon counts as one of these.
constexpr size_t kMaxComponents = 255;
constexpr size_t kMaxInstanceBaseLength = 255; // the name before a ".N" suffix

// The components of a path; false for a path beyond the limits, which resolves to nothing.
bool split_path(const char *path, std::vector<std::string> *out) {
    const std::string text = path;
    // A leading colon means the global step: "::main::knob" becomes global, main, knob.
    if (!text.empty() && text[0] == ':') out->push_back("global");
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(':', at);
        if (end == std::string::npos) end = text.size();
        // Empty pieces are dropped, so one colon separates as well as two: in "a::b" the piece
        // between the colons has no length and is skipped.
        if (end > at) {
            if (end - at > kMaxComponentLength || out->size() >= kMaxComponents) return false;
            out->push_back(text.substr(at, end - at));
        }
        at = end + 1;
    }
    return true;
}

// A box with no separate object stands for itself, so the result is never null.
t_object *object_in(t_jbox *b) {
    t_object *o = jbox_get_object(&b->b_ob);
    return o ? o : &b->b_ob;
}

// The index counts from 0. An instance that does not exist, or is no patcher, gives null.
t_jpatcher *instance_of(t_object *poly, t_atom_long index) {
    t_object *p = object_subpatcher(poly, &index, nullptr);
    return jpatcher_is(p) ? reinterpret_cast<t_jpatcher *>(p) : nullptr;
}

// A poly~ named without a suffix means its first instance.
t_jpatcher *subpatcher_of(t_jbox *b) {
    t_object *o = object_in(b);
    if (object_classname(o) == JSYM("jpatcher")) return reinterpret_cast<t_jpatcher *>(o);
    return object_classname(o) == JSYM("poly~") ? instance_of(o, 0) : nullptr;
}

// A box found by one component, and the instance patcher its ".N" suffix chose.
struct Found {
    t_jbox *box = nullptr;
    t_jpatcher *instance = nullptr;
};

using t_findfn = t_jbox *(*)(t_jpatcher *x, t_symbol *key);

// Fits the t_findfn shape, so find_component serves names as well as the ids found by
// jpatcher_boxbyid.
t_jbox *by_name(t_jpatcher *x, t_symbol *name) {
    return jpatcher_getnamedbox(x, name);
}

// The component as a key, else as a key with the instance number of its last ".N" suffix.
Found find_component(t_jpatcher *x, const std::string &component, t_findfn find) {
    Found f;
    // The whole component is tried first, so a box really named "knob.2" wins over instance 2 of
    // "knob".
    if ((f.box = find(x, gensym(component.c_str())))) return f;
    // The last dot counts: "voice.1.3" splits into "voice.1" and 3.
    size_t dot = component.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot > kMaxInstanceBaseLength) return f;
    const std::string digits = component.substr(dot + 1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return f;
    // Suffixes count from 1 and instances from 0, so "voice.3" asks for index 2, and ".0" finds
    // nothing.
    const long n = std::strtol(digits.c_str(), nullptr, 10);
    t_jbox *b = n > 0 ? find(x, gensym(component.substr(0, dot).c_str())) : nullptr;
    if (!b || object_classname(object_in(b)) != JSYM("poly~")) return f;
    f.instance = instance_of(object_in(b), static_cast<t_atom_long>(n - 1));
    // A number with no instance behind it leaves the box null too, so the path fails instead of
    // falling back to the poly~ box.
    if (f.instance) f.box = b;
    return f;
}

// What a path led to. The holder is the patcher where the search ended; a holder without a box
// means that the path named a patcher.
struct Walk {
    t_jbox *box = nullptr;
    t_symbol *attr = nullptr;
    t_jpatcher *holder = nullptr;
};

// Uses up two components, "global" and the name after it. For global::main::knob, *i moves from 0
// to 1 and the last component is then looked up in main. For global::main nothing is left, and the
// holder set here is the answer.
bool global_step(const std::vector<std::string> &parts, size_t *i, t_jpatcher **p, Walk *w) {
    if (*i + 1 >= parts.size()) return false;
    t_object *found = jpatcher_findglobalname(gensym(parts[*i + 1].c_str()));
    if (!jpatcher_is(found)) return false;
    *p = reinterpret_cast<t_jpatcher *>(found);
    ++*i;
    if (*i + 1 == parts.size()) w->holder = *p;
    return true;
}

// One step down through the component before the last; false when the walk ends there (w then
// holds the answer of a name::attribute path, or nothing).
bool descend(const std::vector<std::string> &parts, size_t i, t_jpatcher **p, Walk *w) {
    Found f = find_component(*p, parts[i], by_name);
    if (!f.box) return false;
    t_jpatcher *next = f.instance ? f.instance : subpatcher_of(f.box);
    if (next) {
        *p = next;
        return true;
    }
    t_symbol *last = gensym(parts.back().c_str());
    // Only the component just before the last can own an attribute: for "knob::size", i is 0 and 0
    // + 2 equals the part count.
    if (i + 2 == parts.size() && object_attr_get(object_in(f.box), last)) {
        w->box = f.box;
        w->attr = last;
        w->holder = *p;
    }
    return false;
}

// Every component but the last is a step into another patcher, and the last is looked up where the
// steps ended. "global" is a step only in first place, while "parent" may be repeated.
Walk walk_names(t_jpatcher *p, const std::vector<std::string> &parts) {
    Walk w;
    if (parts.empty()) return w;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] == "parent") {
            if (!(p = jpatcher_parentpatcher(p))) return w;
        } else if (i == 0 && parts[i] == "global") {
            if (!global_step(parts, &i, &p, &w)) return w;
            if (w.holder) return w;
        } else if (!descend(parts, i, &p, &w)) {
            return w;
        }
    }
    // Here a box named "parent" wins over the parent patcher, the reverse of the order used for
    // the steps above.
    Found f = find_component(p, parts.back(), by_name);
    w.box = f.box;
    if (f.box)
        w.holder = f.instance ? f.instance : p;
    else if (parts.back() == "parent")
        w.holder = jpatcher_parentpatcher(p);
    return w;
}

Walk resolve(t_jpatcher *x, t_symbol *path) {
    Walk w;
    if (!x || !path) return w;
    // Tried before splitting, so a scripting name that itself contains colons is still found.
    if ((w.box = jpatcher_getnamedbox(x, path))) {
        w.holder = x;
        return w;
    }
    std::vector<std::string> parts;
    return split_path(path->s_name, &parts) ? walk_names(x, parts) : w;
}

// Ids have no "parent", "global" or attribute steps; a step into a box without a patcher ends the
// search with null.
t_jbox *resolve_ids(t_jpatcher *p, t_symbol *path) {
    if (t_jbox *b = jpatcher_boxbyid(p, path)) return b;
    std::vector<std::string> parts;
    if (!split_path(path->s_name, &parts) || parts.empty()) return nullptr;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        Found f = find_component(p, parts[i], jpatcher_boxbyid);
        if (!f.box) return nullptr;
        p = f.instance ? f.instance : subpatcher_of(f.box);
        if (!p) return nullptr;
    }
    return find_component(p, parts.back(), jpatcher_boxbyid).box;
}

} // namespace

// *holder is always written, but *attr only when the path ended in an attribute, so callers must
// preset it.
t_jbox *jpatcher_resolvebox_ex(t_jpatcher *x, t_symbol *path, t_symbol **attr,
                               t_jpatcher **holder) {
    if (holder) *holder = nullptr;
    Walk w = resolve(x, path);
    if (attr && w.attr) *attr = w.attr;
    if (holder) *holder = w.holder;
    return w.box;
}

t_jbox *jpatcher_resolvebox(t_jpatcher *x, t_symbol *path, t_symbol **attr) {
    return jpatcher_resolvebox_ex(x, path, attr, nullptr);
}

// For a name::attribute path this is the object that has the attribute.
t_object *jpatcher_resolveobj(t_jpatcher *x, t_symbol *path, t_symbol **attr) {
    t_jbox *b = jpatcher_resolvebox(x, path, attr);
    return b ? object_in(b) : nullptr;
}

t_jpatcher *jpatcher_resolvepatcher(t_jpatcher *x, t_symbol *path) {
    if (!x || !path) return nullptr;
    Found direct = find_component(x, path->s_name, by_name);
    // A direct match decides the answer: if that box holds no patcher the result is null, and the
    // path is not walked.
    if (direct.box) return direct.instance ? direct.instance : subpatcher_of(direct.box);
    Walk w = resolve(x, path);
    return w.box ? subpatcher_of(w.box) : w.holder;
}

// The null tests belong here because resolve_ids reads the path's text at once.
t_jbox *jpatcher_resolvebox_boxpath(t_jpatcher *x, t_symbol *path) {
    return x && path ? resolve_ids(x, path) : nullptr;
}

t_object *jpatcher_resolveobj_boxpath(t_jpatcher *x, t_symbol *path) {
    t_jbox *b = jpatcher_resolvebox_boxpath(x, path);
    return b ? object_in(b) : nullptr;
}
