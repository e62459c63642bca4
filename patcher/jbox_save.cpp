// jbox save: the box's entry of the patcher file: class, texts, saved attributes (in the order
// the class added them), instance, frozen and placeholder attributes and saved
// attribute-attributes.
#include <string>
#include <unordered_map>
#include <vector>

#include "patcher/jboxes_internal.h"
#include "runtime/host/servicehooks.h"
#include "patcher/jpatcher_internal.h"
#include "runtime/host/atom.h"
#include "runtime/host/atombuf.h"
#include "runtime/host/class.h"
#include "vek_atom.h"
#include "vek_atombuf.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_hashtab.h"
#include "vek_obex.h"
#include "vek_method_object.h"
#include "vek_object.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// Atoms a getter handed out, freed at the end of the scope.
struct Values {
    t_atom_long n = 0;
    t_atom *v = nullptr;
    ~Values() {
        if (v) sysmem_freeptr(v);
    }
};

// An attribute's value read into a buffer of its own when it fits, so that the attributes of
// every box are read without allocating; atoms the getter allocated are freed with it.
struct Read {
    static constexpr t_atom_long kAtoms = 16;
    t_atom buf[kAtoms];
    t_atom_long n = 0;
    t_atom *v = nullptr;
    Read() = default;
    Read(const Read &) = delete;
    Read &operator=(const Read &) = delete;
    ~Read() { drop(); }
    void drop() {
        if (v && v != buf) sysmem_freeptr(v);
        n = 0;
        v = nullptr;
    }
};

// A value that fills the buffer may have been cut to it: it is read again into atoms of its
// own size.
t_errcode read_value(t_object *x, t_symbol *name, Read &r) {
    r.n = Read::kAtoms;
    r.v = r.buf;
    t_errcode err = object_attr_getvalueof(x, name, &r.n, &r.v);
    if (err == VEK_ERR_NONE && (r.v != r.buf || r.n < Read::kAtoms)) return err;
    r.drop();
    return object_attr_getvalueof(x, name, &r.n, &r.v);
}

void append_values(t_dictionary *d, t_symbol *key, t_atom_long n, t_atom *v) {
    if (n == 1)
        dictionary_appendatom(d, key, v);
    else if (n > 1)
        dictionary_appendatoms(d, key, n, v);
}

void append_values(t_dictionary *d, t_symbol *key, const Values &values) {
    append_values(d, key, values.n, values.v);
}

// The attribute-attribute aa of the class's attribute name, or null.
t_object *class_attrattr(t_object *x, t_symbol *name, t_symbol *aa) {
    t_class *c = object_class(x);
    t_object *cattr = c ? class_attr_get(c, name) : nullptr;
    return cattr ? object_attr_get(cattr, aa) : nullptr;
}

// A long of the attribute-attribute aa: of the object's own, else of the class's.
bool attrattr_flag(t_object *own, t_object *cls, const char *key) {
    for (t_object *o : {own, cls})
        if (o && object_attr_get(o, S(key))) return object_attr_getlong(o, S(key)) != 0;
    return false;
}

bool attrattr_long(t_object *x, t_symbol *name, const char *aa) {
    t_object *attr = object_attr_get(x, name);
    if (attr && object_attr_get(attr, S(aa))) return object_attr_getlong(attr, S(aa)) != 0;
    t_class *c = object_class(x);
    t_object *cattr = c ? class_attr_get(c, name) : nullptr;
    return cattr && object_attr_get(cattr, S(aa)) && object_attr_getlong(cattr, S(aa));
}

bool is_frozen(t_object *x, t_symbol *name) {
    t_object *attr = object_attr_get(x, name);
    return attr && object_attr_get(attr, JSYM("frozen")) &&
           object_attr_getlong(attr, JSYM("frozen"));
}

bool is_autofrozen(t_object *x, t_symbol *name) {
    return attrattr_long(x, name, "autofrozen");
}

bool imprinting(t_jbox *b) {
    return b->b_patcher && b->b_patcher->p_imprint;
}

// Writes one attribute under its name by the saving rules; true when it was frozen.
bool save_attr(t_jbox *b, t_dictionary *d, t_symbol *name, bool saved) {
    t_object *x = &b->b_ob;
    bool frozen = is_frozen(x, name);
    if (!saved && !frozen) return false;
    if (!frozen && !imprinting(b) && jbox_attrisdefault(x, name)) return false;
    Values values;
    if (object_attr_getfrozenvalueof(x, name, 0, &values.n, &values.v) != VEK_ERR_NONE)
        return frozen;
    jbox_copyvaluesout(values.n, values.v); // the dictionary owns what it holds; so does the box
    append_values(d, name, values);
    return frozen;
}

// What the class says of each of its attributes for saving, in the order they were added; kept
// per class and made again when the class gains attributes.
struct AttrInfo {
    t_symbol *name;
    bool saved;
    bool attrattrsave;
    bool defaultname;          // the object defaults decide what is default
    bool hasdefault;           // the class attribute has a "default"
    std::vector<t_atom> deflt; // its atoms
    int classattrattrs;        // the class attribute's saved attribute-attributes: -1 unknown,
                               // 0 none, 1 some
};

AttrInfo make_info(t_class *c, t_symbol *name) {
    t_object *attr = class_attr_get(c, name);
    auto flag = [attr](t_symbol *aa) {
        return attr && object_attr_get(attr, aa) && object_attr_getlong(attr, aa);
    };
    AttrInfo info{name,
                  flag(JSYM("save")),
                  flag(JSYM("attr_attr_save")),
                  attr && object_attr_get(attr, JSYM("defaultname")),
                  false,
                  {},
                  -1};
    Values def;
    if (attr && object_attr_get(attr, JSYM("default")) &&
        object_attr_getvalueof(attr, JSYM("default"), &def.n, &def.v) == VEK_ERR_NONE) {
        info.hasdefault = true;
        info.deflt.assign(def.v, def.v + def.n);
    }
    return info;
}

std::vector<AttrInfo> &class_saveinfo(t_object *x) {
    static auto *cache = new std::unordered_map<const t_class *, std::vector<AttrInfo>>;
    t_class *c = object_class(x);
    std::vector<AttrInfo> &infos = (*cache)[c];
    if (c && static_cast<t_atom_long>(infos.size()) != hashtab_getsize(c->c_attributes)) {
        infos.clear();
        for (t_symbol *name : class_attr_order(c))
            infos.push_back(make_info(c, name));
    }
    return infos;
}

// Whether the value of an attribute the object has no copy of equals the class's default.
bool class_isdefault(t_object *x, const AttrInfo &info, const Read &value) {
    if (info.defaultname) return defaults_hooks().defaults_attr_isdefault(x, info.name) != 0;
    if (!info.hasdefault || static_cast<t_atom_long>(info.deflt.size()) != value.n) return false;
    for (t_atom_long i = 0; i < value.n; ++i)
        if (!atom_equal(&info.deflt[static_cast<size_t>(i)], value.v + i)) return false;
    return true;
}

// Writes an attribute the object has no copy of (so not frozen) by the saving rules.
void save_classattr(t_jbox *b, t_dictionary *d, const AttrInfo &info) {
    Read value;
    if (read_value(&b->b_ob, info.name, value) != VEK_ERR_NONE) return;
    if (!imprinting(b) && class_isdefault(&b->b_ob, info, value)) return;
    append_values(d, info.name, value.n, value.v);
}

// The object's own attribute table (instance attributes and instance copies), or null.
t_hashtab *local_attrs(t_object *x) {
    t_object *table = nullptr;
    if (object_obex_lookup(x, JSYM("attributes"), &table) != VEK_ERR_NONE) return nullptr;
    auto *h = reinterpret_cast<t_hashtab *>(table);
    return h && hashtab_getsize(h) > 0 ? h : nullptr;
}

bool has_local(t_hashtab *local, t_symbol *name) {
    t_object *held = nullptr;
    return local && hashtab_lookup(local, name, &held) == VEK_ERR_NONE;
}

// Loading takes a presentation rectangle only when it has width and height, so one without (a
// position or a short rectangle given outside presentation mode) is written as the empty one it
// loads as: not at all, or as zeros when imprinting. True when the attribute is handled so.
bool save_arealess_rect(t_jbox *b, t_dictionary *d, t_symbol *name) {
    const t_rect &r = b->b_presentation_rect;
    if (name != JSYM("presentation_rect") || (r.width > 0 && r.height > 0)) return false;
    if (imprinting(b)) {
        t_atom zeros[4];
        for (t_atom &a : zeros)
            atom_setfloat(&a, 0);
        dictionary_appendatoms(d, name, 4, zeros);
    }
    return true;
}

void save_class_attrs(t_jbox *b, t_dictionary *d, std::vector<t_symbol *> *frozen) {
    t_hashtab *local = local_attrs(&b->b_ob);
    for (const AttrInfo &info : class_saveinfo(&b->b_ob)) {
        if (save_arealess_rect(b, d, info.name)) continue;
        if (!has_local(local, info.name)) { // only an instance copy can be frozen
            if (info.saved) save_classattr(b, d, info);
            continue;
        }
        bool saved = attrattr_long(&b->b_ob, info.name, "save");
        if (save_attr(b, d, info.name, saved) && !is_autofrozen(&b->b_ob, info.name))
            frozen->push_back(info.name);
    }
}

std::vector<t_symbol *> instance_names(t_object *x, const char *marker) {
    std::vector<t_symbol *> names;
    t_object *table = nullptr;
    if (object_obex_lookup(x, JSYM("attributes"), &table) != VEK_ERR_NONE || !table) return names;
    t_atom_long n = 0;
    t_symbol **keys = nullptr;
    if (hashtab_getkeys(reinterpret_cast<t_hashtab *>(table), &n, &keys) != VEK_ERR_NONE)
        return names;
    for (t_atom_long i = 0; i < n; ++i)
        if (attrattr_long(x, keys[i], marker)) names.push_back(keys[i]);
    if (keys) sysmem_freeptr(keys);
    return names;
}

void save_instance_attrs(t_jbox *b, t_dictionary *d) {
    std::vector<t_symbol *> names = instance_names(&b->b_ob, "instanceattr");
    if (names.empty()) return;
    t_dictionary *inst = dictionary_new();
    if (!inst) return;
    for (t_symbol *name : names) {
        Values values;
        if (object_attr_getfrozenvalueof(&b->b_ob, name, 0, &values.n, &values.v) != VEK_ERR_NONE)
            continue;
        jbox_copyvaluesout(values.n, values.v); // the box keeps owning its own
        append_values(inst, name, values);
    }
    dictionary_appenddictionary(d, JSYM("instance_attributes"), inst);
}

// A placeholder's kept entries are written as they came; the entry gets its own copies of the
// dictionaries they hold, which the box's attributes keep owning.
void save_bogus_attrs(t_jbox *b, t_dictionary *d) {
    if (!b->b_bogus) return;
    for (t_symbol *name : instance_names(&b->b_ob, "bogus")) {
        Values values;
        if (object_attr_getvalueof(&b->b_ob, name, &values.n, &values.v) != VEK_ERR_NONE) continue;
        jbox_copyvaluesout(values.n, values.v);
        append_values(d, name, values);
    }
}

void save_frozen_list(t_dictionary *d, const std::vector<t_symbol *> &frozen) {
    if (frozen.empty()) return;
    std::vector<t_atom> atoms(frozen.size());
    for (size_t i = 0; i < frozen.size(); ++i)
        atom_setsym(&atoms[i], frozen[i]);
    t_atomarray *array = atomarray_new(static_cast<t_atom_long>(atoms.size()), atoms.data());
    if (array) dictionary_appendatomarray(d, JSYM("frozen_box_attributes"), array);
}

// Whether the attribute-attribute aa of the object's attribute name is saved and differs from
// its default.
bool attrattr_saved(t_object *x, t_symbol *name, t_symbol *aa, const Values &value) {
    t_object *attr = object_attr_get(x, name);
    t_object *own = attr ? object_attr_get(attr, aa) : nullptr;
    t_object *cls = class_attrattr(x, name, aa);
    if (!attrattr_flag(own, cls, "save")) return false;
    t_object *holder = own && object_attr_get(own, JSYM("default")) ? own : cls;
    Values def;
    if (!holder || !object_attr_get(holder, JSYM("default")) ||
        object_attr_getvalueof(holder, JSYM("default"), &def.n, &def.v) != VEK_ERR_NONE ||
        def.n != value.n)
        return true;
    for (t_atom_long i = 0; i < def.n; ++i)
        if (!atom_equal(def.v + i, value.v + i)) return true;
    return false;
}

// The saved attribute-attributes of one attribute that differ from their defaults, or null.
t_dictionary *saved_attrattrs_of(t_object *x, t_symbol *name) {
    t_object *attr = object_attr_get(x, name);
    t_atom_long n = 0;
    t_symbol **names = nullptr;
    if (!attr || object_attr_getnames(attr, &n, &names) != VEK_ERR_NONE) return nullptr;
    t_dictionary *out = nullptr;
    for (t_atom_long i = 0; i < n; ++i) {
        Values values;
        if (object_attr_getvalueof(attr, names[i], &values.n, &values.v) != VEK_ERR_NONE ||
            values.n < 1 || !attrattr_saved(x, name, names[i], values))
            continue;
        if (!out) out = dictionary_new();
        if (out) append_values(out, names[i], values);
    }
    if (names) sysmem_freeptr(names);
    return out;
}

void save_text(t_jbox *b, t_dictionary *d) {
    t_object *frozen = object_attr_get(&b->b_ob, JSYM("frozen_text"))
                           ? object_attr_getobj(&b->b_ob, JSYM("frozen_text"))
                           : nullptr;
    bool usefrozen = frozen && b->b_patcher && b->b_patcher->p_save_frozen_text;
    if (usefrozen) {
        dictionary_appendstring(d, JSYM("text"),
                                string_getptr(reinterpret_cast<t_string *>(frozen)));
        return;
    }
    auto **buf = reinterpret_cast<t_atombuf **>(b->b_text);
    if (!buf || !*buf || atombuf_count(*buf) == 0) return;
    t_handle *h = sysmem_newhandle(0);
    t_ptr_size len = 0;
    if (h && atombuf_totext_flags(*buf, h, &len, kPlainText) == 0 && len > 0)
        dictionary_appendstring(d, JSYM("text"), std::string(h->h_data, len).c_str());
    if (h) sysmem_freehandle(h);
}

t_atom_long textfield_lines(t_jbox *b, const t_rect &r) {
    JboxLayout l{};
    jbox_textlayout(b, r.width, r.height, &l);
    return l.lines;
}

void save_textfield(t_jbox *b, t_dictionary *d) {
    t_object *tf = b->b_textfield;
    if (!tf || object_attr_getlong(tf, JSYM("dontsave"))) return;
    if (!b->b_text) {
        const char *text = static_cast<const char *>(object_method(tf, JSYM("getptr")));
        if (text && *text) dictionary_appendstring(d, JSYM("text"), text);
    }
    t_atom_long lines = textfield_lines(b, b->b_patching_rect);
    if (lines > 1) dictionary_appendlong(d, JSYM("linecount"), lines);
    const t_rect &r = b->b_presentation_rect;
    if (r.width > 0 && r.height > 0) {
        t_atom_long plines = textfield_lines(b, r);
        if (plines > 1) dictionary_appendlong(d, JSYM("presentation_linecount"), plines);
    }
}

void save_names(t_jbox *b, t_dictionary *d) {
    if (b->b_hint) dictionary_appendsym(d, JSYM("hint"), S(b->b_hint));
    if (b->b_annotation) dictionary_appendsym(d, JSYM("annotation"), S(b->b_annotation));
    if (b->b_varname && b->b_varname != JSYM(""))
        dictionary_appendsym(d, JSYM("varname"), b->b_varname);
    if (b->b_prototypename && b->b_prototypename != JSYM(""))
        dictionary_appendsym(d, JSYM("prototypename"), b->b_prototypename);
}

// Adds the attribute's saved attribute-attributes under its name to *all (made when missing);
// whether it had any.
bool add_saved_attrattrs(t_dictionary **all, t_object *x, t_symbol *name) {
    t_dictionary *one = saved_attrattrs_of(x, name);
    if (!one) return false;
    if (!*all) *all = dictionary_new();
    if (*all)
        dictionary_appenddictionary(*all, name, one);
    else
        object_free(one);
    return true;
}

// A placeholder box saves as the class that was asked for.
t_symbol *saved_class(t_jbox *b) {
    t_symbol *rc = object_attr_get(&b->b_ob, JSYM("realclass"))
                       ? object_attr_getsym(&b->b_ob, JSYM("realclass"))
                       : nullptr;
    return rc && rc != JSYM("") ? rc : object_classname(&b->b_ob);
}

} // namespace

t_errcode jbox_saveattributes(t_jbox *b, t_dictionary *d) {
    std::vector<t_symbol *> frozen;
    save_class_attrs(b, d, &frozen);
    save_instance_attrs(b, d);
    save_bogus_attrs(b, d);
    save_frozen_list(d, frozen);
    if (attrattr_long(&b->b_ob, JSYM("valueof"), "save")) save_attr(b, d, JSYM("valueof"), true);
    return VEK_ERR_NONE;
}

t_errcode jbox_savesavedattrattrs(t_jbox *b, t_dictionary *d) {
    t_dictionary *all = nullptr;
    t_hashtab *local = local_attrs(&b->b_ob);
    for (AttrInfo &info : class_saveinfo(&b->b_ob)) {
        t_symbol *name = info.name;
        bool own = has_local(local, name);
        if (!info.attrattrsave && !(own && attrattr_long(&b->b_ob, name, "attr_attr_save")))
            continue;
        if (!own && info.classattrattrs == 0) continue; // the class attribute's, known empty
        bool found = add_saved_attrattrs(&all, &b->b_ob, name);
        if (!own) info.classattrattrs = found ? 1 : 0;
    }
    // Attributes of the object alone (a parameter's "valueof"), which the class walk misses.
    t_class *c = object_class(&b->b_ob);
    for (t_symbol *name : instance_names(&b->b_ob, "attr_attr_save"))
        if (!class_attr_get(c, name)) add_saved_attrattrs(&all, &b->b_ob, name);
    if (all) dictionary_appenddictionary(d, JSYM("saved_attribute_attributes"), all);
    return VEK_ERR_NONE;
}

t_errcode jbox_appendtodictionary(t_jbox *b, t_dictionary *d) {
    if (!b || !d) return VEK_ERR_INVALID_PTR;
    dictionary_appendsym(d, JSYM("vekclass"), saved_class(b));
    save_names(b, d);
    if (b->b_text) save_text(b, d);
    save_textfield(b, d);
    jbox_saveattributes(b, d);
    jbox_savesavedattrattrs(b, d);
    t_object *o = &b->b_ob;
    if (method jsave = zgetfn(o, JSYM("jsave"))) jsave(o, d);
    return VEK_ERR_NONE;
}

t_atom_long jbox_attrisdefault(t_object *x, t_symbol *name) {
    t_object *attr = x ? object_attr_get(x, name) : nullptr;
    if (!attr) return 0;
    t_object *cls = class_attrattr(x, name, JSYM("defaultname"));
    if (object_attr_get(attr, JSYM("defaultname")) || cls)
        return defaults_hooks().defaults_attr_isdefault(x, name);
    t_object *holder = object_attr_get(attr, JSYM("default")) ? attr : nullptr;
    if (!holder) {
        t_class *c = object_class(x);
        t_object *cattr = c ? class_attr_get(c, name) : nullptr;
        holder = cattr && object_attr_get(cattr, JSYM("default")) ? cattr : nullptr;
    }
    Values def, value;
    if (!holder ||
        object_attr_getvalueof(holder, JSYM("default"), &def.n, &def.v) != VEK_ERR_NONE ||
        object_attr_getvalueof(x, name, &value.n, &value.v) != VEK_ERR_NONE || def.n != value.n)
        return 0;
    for (t_atom_long i = 0; i < def.n; ++i)
        if (!atom_equal(def.v + i, value.v + i)) return 0;
    return 1;
}
