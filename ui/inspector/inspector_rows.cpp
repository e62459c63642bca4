// inspector rows: which attributes of the targets become rows (records of the inspector's row
// store), their categories and basic marks, the views (tabs) and the filter that choose the rows
// shown, and the row order.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "runtime/host/servicehooks.h"
#include "ui/dataview/jdataview.h"
#include "ui/inspector/inspector.h"
#include "ui/inspector/inspector_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_jbox.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr int kInspectorBasicWanted = 5;
constexpr int kInspectorBasicEnough = 3;
constexpr std::size_t kInspectorFilterRoom = 511;
// Rows a block of the row store holds at least, for rows made one at a time.
constexpr std::size_t kInspectorRowBlock = 16;

// Names the row questions ask, made once.
struct InspectorRowSyms {
    t_symbol *alias = gensym("alias");
    t_symbol *invisible = gensym("invisible");
    t_symbol *dynamicattr = gensym("dynamicattr");
    t_symbol *unique = gensym("unique");
    t_symbol *basic = gensym("basic");
    t_symbol *jboxattr = gensym("jboxattr");
    t_symbol *order = gensym("order");
    t_symbol *label = gensym("label");
    t_symbol *category = gensym("category");
    t_symbol *varname = gensym("varname");
    t_symbol *jpatcher = gensym("jpatcher");
    t_symbol *usercanget = gensym("usercanget");
    t_symbol *parameter_enable = gensym("parameter_enable");
    t_symbol *parameter = gensym("Parameter");
};

const InspectorRowSyms &inspector_rowsyms() {
    static const InspectorRowSyms s;
    return s;
}

// The first atom of the attribute's attribute-attribute, known to be there, into *out; false
// when its value is empty or cannot be read.
bool inspector_attrattrread(t_object *attr, t_symbol *attrattr, t_atom *out) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    bool got = object_attr_getvalueof(attr, attrattr, &ac, &av) == VEK_ERR_NONE && av && ac > 0;
    if (got) *out = av[0];
    if (av) sysmem_freeptr(av);
    return got;
}

// As inspector_attrattrread; false also when the attribute has no such attribute-attribute.
bool inspector_attrattrfirst(t_object *attr, t_symbol *attrattr, t_atom *out) {
    return attr && attrattr && object_attr_get(attr, attrattr) &&
           inspector_attrattrread(attr, attrattr, out);
}

bool inspector_atomisset(const t_atom &a) {
    if (atom_gettype(&a) == ATOM_SYM) {
        t_symbol *s = atom_getsym(&a);
        return s && s->s_name[0] && std::strcmp(s->s_name, "0") != 0;
    }
    return atom_getfloat(&a) != 0;
}

t_symbol *inspector_atomsym(const t_atom &a) {
    return atom_gettype(&a) == ATOM_SYM ? atom_getsym(&a) : nullptr;
}

t_atom_long inspector_atomlong(const t_atom &a) {
    if (atom_gettype(&a) == ATOM_SYM)
        return static_cast<t_atom_long>(std::atol(atom_getsym(&a)->s_name));
    return atom_getlong(&a);
}

// What the rows ask of an attribute's attribute-attributes, read in one walk of the ones it
// has: most have a few of the many asked about.
struct InspectorAttrFacts {
    bool alias = false, invisible = false, dynamicattr = false, unique = false;
    bool basic = false, jboxattr = false;
    t_atom_long order = 0;
    t_symbol *label = nullptr;
    t_symbol *category = nullptr;
};

void inspector_factsread(const InspectorRowSyms &s, InspectorAttrFacts *f, t_symbol *key,
                         const t_atom &a) {
    if (key == s.alias)
        f->alias = inspector_atomisset(a);
    else if (key == s.invisible)
        f->invisible = inspector_atomisset(a);
    else if (key == s.dynamicattr)
        f->dynamicattr = inspector_atomisset(a);
    else if (key == s.unique)
        f->unique = inspector_atomisset(a);
    else if (key == s.basic)
        f->basic = inspector_atomisset(a);
    else if (key == s.jboxattr)
        f->jboxattr = inspector_atomisset(a);
    else if (key == s.order)
        f->order = inspector_atomlong(a);
    else if (key == s.label)
        f->label = inspector_atomsym(a);
    else if (key == s.category)
        f->category = inspector_atomsym(a);
}

// The facts of the attribute, its marks read in one call; "unique" is asked only for a row of
// several objects.
InspectorAttrFacts inspector_attrfacts(t_object *attr, bool several) {
    InspectorAttrFacts f;
    if (!attr) return f;
    const InspectorRowSyms &s = inspector_rowsyms();
    t_symbol *const asked[] = {s.alias, s.invisible, s.dynamicattr, s.basic, s.jboxattr,
                               s.order, s.label,     s.category,    s.unique};
    constexpr t_atom_long kAskedAll = sizeof asked / sizeof asked[0];
    t_atom_long count = several ? kAskedAll : kAskedAll - 1;
    t_atom first[kAskedAll];
    if (object_attr_getmarkatoms(attr, count, asked, first) == 0) return f;
    for (t_atom_long i = 0; i < count; ++i)
        if (first[i].a_type != ATOM_NONE) inspector_factsread(s, &f, asked[i], first[i]);
    return f;
}

// Set: a non-zero number or a non-empty symbol other than "0".
bool inspector_attrisset(t_object *attr, t_symbol *attrattr) {
    t_atom a;
    return inspector_attrattrfirst(attr, attrattr, &a) && inspector_atomisset(a);
}

t_symbol *inspector_attrissym(t_object *attr, t_symbol *attrattr) {
    t_atom a;
    return inspector_attrattrfirst(attr, attrattr, &a) ? inspector_atomsym(a) : nullptr;
}

t_atom_long inspector_attrislong(t_object *attr, t_symbol *attrattr) {
    t_atom a;
    return inspector_attrattrfirst(attr, attrattr, &a) ? inspector_atomlong(a) : 0;
}

bool inspector_attrattrset(t_object *o, t_symbol *name, t_symbol *attrattr) {
    return o && name && inspector_attrisset(object_attr_get(o, name), attrattr);
}

// Whether the inspector shows the attribute of those facts.
// The attributes' "usercanget" methods by class, for one walk over an object's attributes: most
// share a few classes, so the method is looked up once per class, not once per attribute.
class InspectorCanGet {
  public:
    method of(t_object *attr) {
        t_class *c = object_class(attr);
        if (!c || c != class_) {
            class_ = c;
            canget_ = zgetfn(attr, inspector_rowsyms().usercanget);
        }
        return canget_;
    }

  private:
    t_class *class_ = nullptr;
    method canget_ = nullptr;
};

bool inspector_factsshown(t_object *attr, const InspectorAttrFacts &f, InspectorCanGet &cangets) {
    if (!attr) return false;
    // the attribute's own answer, called straight
    using usercanget_fn = void *(*)(t_object *);
    method canget = cangets.of(attr);
    if (!canget || !method_as<usercanget_fn>(canget)(attr)) return false;
    return !f.alias && !f.invisible && !f.dynamicattr;
}

// A row to make: the name, the first object's attribute of it and that attribute's facts.
struct InspectorRowPlan {
    t_symbol *name;
    t_object *attr;
    InspectorAttrFacts facts;
};

InspectorRowPlan inspector_rowplan(t_object *first, t_symbol *name, bool several) {
    t_object *attr = first && name ? object_attr_get(first, name) : nullptr;
    return {name, attr, inspector_attrfacts(attr, several)};
}

// Whether the attribute-attribute is set on every object's attribute of the name; firstset
// tells for the first object.
bool inspector_everyobject(const std::vector<t_object *> &list, t_symbol *name, bool firstset,
                           t_symbol *attrattr) {
    if (list.empty() || !firstset) return false;
    for (std::size_t i = 1; i < list.size(); ++i)
        if (!inspector_attrattrset(list[i], name, attrattr)) return false;
    return true;
}

bool inspector_oneclass(const std::vector<t_object *> &list) {
    for (t_object *o : list)
        if (!o || object_class(o) != object_class(list.front())) return false;
    return !list.empty();
}

std::vector<t_symbol *> inspector_attrnames(t_object *o) {
    std::vector<t_symbol *> out;
    t_atom_long n = 0;
    t_symbol **names = nullptr;
    if (o && object_attr_getnames(o, &n, &names) == VEK_ERR_NONE && names)
        out.assign(names, names + n);
    if (names) sysmem_freeptr(names);
    return out;
}

// The objects the target boxes hold (a box holding none stands for itself).
std::vector<t_object *> inspector_innerobjects(const std::vector<t_object *> &targets) {
    std::vector<t_object *> out;
    for (t_object *box : targets) {
        t_object *held = box ? jbox_get_object(box) : nullptr;
        out.push_back(held ? held : box);
    }
    return out;
}

// The own attributes of the inner objects: those of the first when all share one class that
// is not a patcher's.
std::vector<InspectorRowPlan> inspector_ownattrs(const std::vector<t_object *> &inner) {
    if (!inspector_oneclass(inner) ||
        object_classname(inner.front()) == inspector_rowsyms().jpatcher)
        return {};
    std::vector<InspectorRowPlan> plans;
    t_object *first = inner.front();
    InspectorCanGet cangets;
    for (t_symbol *name : inspector_attrnames(first)) {
        InspectorRowPlan plan = inspector_rowplan(first, name, inner.size() > 1);
        if (inspector_factsshown(plan.attr, plan.facts, cangets)) plans.push_back(plan);
    }
    return plans;
}

// The names of the first target that every other target has and shows; with several targets,
// no "unique" attribute.
std::vector<InspectorRowPlan> inspector_commonattrs(const std::vector<t_object *> &targets) {
    std::vector<InspectorRowPlan> plans;
    if (targets.empty() || !targets.front()) return plans;
    t_object *first = targets.front();
    InspectorCanGet cangets;
    for (t_symbol *name : inspector_attrnames(first)) {
        InspectorRowPlan plan = inspector_rowplan(first, name, targets.size() > 1);
        bool keep = inspector_factsshown(plan.attr, plan.facts, cangets);
        for (std::size_t i = 1; keep && i < targets.size(); ++i)
            keep = targets[i] && inspector_attrshown(targets[i], name);
        if (keep && targets.size() > 1 && plan.facts.unique) keep = false;
        if (keep) plans.push_back(plan);
    }
    return plans;
}

// Takes the row out of the section that shows it: the data view's own deletion looks in its first
// section only, and rows are shown in the sections of their categories.
void inspector_unshow(t_inspector *x, t_attreditor *r) {
    if (!r->shown || !x->d.dv) return;
    auto id = reinterpret_cast<t_rowid>(r);
    t_jdataview_section *section = nullptr;
    jdataview_row2id(x->d.dv, id, &section); // the first section when no section has it
    if (section && indexmap_delete(section->rows, id) >= 0)
        jdataview_notify(x->d.dv, gensym("numrowschanged"), nullptr);
    r->shown = 0;
}

// Files the row; a row of the same name goes, out of the view first.
void inspector_storerow(t_inspector *x, t_attreditor *r) {
    if (t_attreditor *found = x->byname->find(r->name)) {
        inspector_unshow(x, found);
        auto at = std::find(x->rows->begin(), x->rows->end(), found);
        if (at != x->rows->end()) x->rows->erase(at);
        x->store->release(found);
    }
    x->byname->put(r->name, r);
    x->rows->push_back(r);
}

t_attreditor *attreditor_make(t_inspector *x, std::vector<t_object *> *list,
                              const InspectorRowPlan &plan, t_dictionary *defaults);

// The defaults of the list's one object's class, which tell a row whether its attribute has a
// class default; null for a list of several objects.
t_dictionary *inspector_listdefaults(const std::vector<t_object *> &list) {
    auto proto = prototype_hooks().dictionary_prototypefromclass;
    return list.size() == 1 && proto ? proto(object_class(list.front())) : nullptr;
}

void inspector_makerows(t_inspector *x, std::vector<t_object *> *list,
                        const std::vector<InspectorRowPlan> &plans) {
    t_dictionary *defaults = plans.empty() ? nullptr : inspector_listdefaults(*list);
    x->rows->reserve(x->rows->size() + plans.size());
    x->byname->reserve(x->byname->size() + plans.size());
    x->store->reserve(plans.size());
    for (const InspectorRowPlan &plan : plans)
        if (t_attreditor *r = attreditor_make(x, list, plan, defaults)) inspector_storerow(x, r);
}

// Marks own rows basic in name order until five are basic, when fewer than three are; with
// fewer than three own rows, also the box rows everyone wants to see.
void inspector_markbasic(t_inspector *x) {
    int own = 0, basic = 0;
    for (const t_attreditor *r : *x->rows) {
        own += r->boxattr ? 0 : 1;
        basic += r->basic ? 1 : 0;
    }
    if (basic >= kInspectorBasicEnough) return;
    // Only the first own rows in name order are wanted: they are picked, not the whole list
    // sorted.
    std::vector<t_attreditor *> byname;
    byname.reserve(x->rows->size());
    for (t_attreditor *r : *x->rows)
        if (!r->boxattr) byname.push_back(r);
    auto budget = static_cast<std::ptrdiff_t>(kInspectorBasicWanted - basic);
    auto last = byname.begin() + std::min(budget, static_cast<std::ptrdiff_t>(byname.size()));
    std::partial_sort(byname.begin(), last, byname.end(),
                      [](const t_attreditor *a, const t_attreditor *b) {
                          return std::strcmp(a->name->s_name, b->name->s_name) < 0;
                      });
    for (auto at = byname.begin(); at != last; ++at)
        (*at)->basic = 1;
    if (own >= kInspectorBasicEnough) return;
    for (t_attreditor *r : *x->rows)
        if (r->boxattr && (r->name == gensym("hidden") || r->name == gensym("varname") ||
                           r->name == gensym("annotation") || r->name == gensym("color")))
            r->basic = 1;
}

void inspector_attachall(t_inspector *x, const std::vector<t_object *> &list) {
    for (t_object *o : list)
        if (o) object_attach_byptr_register(x, o, gensym("box"));
}

// Whether the row of a parameter category (trparameter: "Parameter" in the user's language)
// hides, its object's parameter being off.
bool inspector_paramhidden(const t_attreditor *r, t_symbol *trparameter) {
    const InspectorRowSyms &s = inspector_rowsyms();
    t_object *o = attreditor_object(r);
    if (!o || r->name == s.parameter_enable) return false;
    t_symbol *category = attreditor_category(r);
    if (category != s.parameter && category != trparameter) return false;
    return object_attr_get(o, s.parameter_enable) &&
           object_attr_getlong(o, s.parameter_enable) == 0;
}

// The filter of the common tab of the inspector window: box rows but the four everyone has.
bool inspector_commonrow(const t_attreditor *r) {
    if (!r->boxattr) return false;
    for (const char *n : {"ignoreclick", "varname", "hint", "annotation"})
        if (r->name == gensym(n)) return false;
    return true;
}

bool inspector_recentrow(const t_attreditor *r) {
    t_object *o = attreditor_object(r);
    if (!o || r->name == gensym("patching_rect")) return false;
    return inspector_recenthas(object_classname(o), r->name, r->boxattr != 0);
}

bool inspector_categoryrow(const t_inspector *x, const t_attreditor *r, t_symbol *trparameter) {
    if (inspector_paramhidden(r, trparameter)) return false;
    t_symbol *cat = x->category;
    if (!cat) return false;
    if (cat == inspector_alltab()) return true;
    t_object *o = attreditor_object(r);
    if (o && inspector_oneclass(*r->list) && object_classname(o) == cat) return true;
    if (cat == gensym("Color") || cat == inspector_tr("Color"))
        return inspector_attrstyle(o, r->name) == gensym("rgba");
    return attreditor_category(r) == cat;
}

// Whether the view shows the row; trparameter is "Parameter" in the user's language.
bool inspector_viewaccepts(const t_inspector *x, t_atom_long view, const t_attreditor *r,
                           t_symbol *trparameter) {
    switch (view) {
    case INSPECTOR_VIEW_BASIC: return r->basic != 0;
    case INSPECTOR_VIEW_COMMON: return inspector_commonrow(r);
    case INSPECTOR_VIEW_RECENT: return inspector_recentrow(r);
    case INSPECTOR_VIEW_ALL: return !inspector_paramhidden(r, trparameter);
    default: return inspector_categoryrow(x, r, trparameter);
    }
}

std::string inspector_upper(const char *s) {
    std::string out(s ? s : "");
    if (out.size() > kInspectorFilterRoom) out.resize(kInspectorFilterRoom);
    for (char &c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool inspector_contains(const char *hay, const char *needle) {
    return hay && std::strstr(hay, needle) != nullptr;
}

// The inspector's categories by their symbols: each looked up by its text once.
class InspectorCategoryCache {
  public:
    explicit InspectorCategoryCache(t_inspector *x) : x_(x) {}
    t_inspector_category &of(t_symbol *category) {
        for (const auto &[sym, entry] : seen_)
            if (sym == category) return *entry;
        t_inspector_category &entry = (*x_->categories)[category->s_name];
        seen_.emplace_back(category, &entry);
        return entry;
    }

  private:
    t_inspector *x_;
    std::vector<std::pair<t_symbol *, t_inspector_category *>> seen_;
};

// The data view's comparison of two rows; its direction comes from "sortdata".
bool g_inspector_sortforwards = true;

t_atom_long inspector_namesort(t_rowid a, t_rowid b) {
    int c = inspector_ordercompare(reinterpret_cast<const t_attreditor *>(a),
                                   reinterpret_cast<const t_attreditor *>(b));
    return g_inspector_sortforwards ? c <= 0 : c >= 0;
}

void *inspector_sortdata(t_inspector *, t_symbol *, t_privatesortrec *rec) {
    if (rec) g_inspector_sortforwards = rec->p_fwd != 0;
    return nullptr;
}

} // namespace

void InspectorRowStore::reserve(std::size_t n) {
    std::size_t room = free_.size();
    if (!blocks_.empty()) room += blocks_.back().capacity - blocks_.back().used;
    if (room >= n) return;
    Block b;
    b.rows.reset(new (std::nothrow) t_attreditor[n]); // each row is cleared as it is made
    if (!b.rows) return;
    b.capacity = n;
    blocks_.push_back(std::move(b));
}

namespace {

// The value of o's attribute of the row's name; attr, when given, is that attribute.
t_errcode attreditor_readvalue(const t_attreditor *r, t_object *o, t_object *attr,
                               t_atom_long *count, t_atom **atoms) {
    return attr ? object_attr_getfound(o, attr, r->name, count, atoms)
                : object_attr_getvalueof(o, r->name, count, atoms);
}

} // namespace

void attreditor_readrevert(t_attreditor *r, t_object *o, t_object *attr) {
    constexpr auto kRoom = static_cast<t_atom_long>(sizeof r->revertroom / sizeof(t_atom));
    r->revertcount = kRoom;
    r->revert = r->revertroom;
    t_errcode err = attreditor_readvalue(r, o, attr, &r->revertcount, &r->revert);
    if (r->revert != r->revertroom) return; // the getter made an array of its own
    // A count below the room's size tells that nothing was cut; a full room may hold a part.
    if (err == VEK_ERR_NONE && r->revertcount > 0 && r->revertcount < kRoom) return;
    r->revert = nullptr;
    bool whole = err == VEK_ERR_NONE && r->revertcount == kRoom;
    r->revertcount = 0;
    if (whole) attreditor_readvalue(r, o, attr, &r->revertcount, &r->revert);
}

void attreditor_freerevert(t_attreditor *r) {
    if (r->revert && r->revert != r->revertroom) sysmem_freeptr(r->revert);
    r->revert = nullptr;
    r->revertcount = 0;
}

t_attreditor *InspectorRowStore::make() {
    if (!free_.empty()) {
        t_attreditor *r = free_.back();
        free_.pop_back();
        *r = t_attreditor{};
        return r;
    }
    if (blocks_.empty() || blocks_.back().used == blocks_.back().capacity)
        reserve(std::max<std::size_t>(kInspectorRowBlock,
                                      blocks_.empty() ? 0 : blocks_.back().capacity));
    if (blocks_.empty() || blocks_.back().used == blocks_.back().capacity) return nullptr;
    Block &b = blocks_.back();
    t_attreditor *r = &b.rows[b.used++];
    *r = t_attreditor{};
    return r;
}

void InspectorRowStore::release(t_attreditor *r) {
    if (!r) return;
    attreditor_freerevert(r);
    *r = t_attreditor{};
    free_.push_back(r);
}

void InspectorRowStore::clear() {
    // The rows on the free list own nothing any more.
    for (Block &b : blocks_)
        for (std::size_t i = 0; i < b.used; ++i)
            attreditor_freerevert(&b.rows[i]);
    blocks_.clear();
    free_.clear();
}

t_atom_long inspector_commontabfilter(t_attreditor *r) {
    return r && inspector_commonrow(r) ? 1 : 0;
}

t_object *attreditor_object(const t_attreditor *r) {
    return r && r->list && !r->list->empty() ? r->list->front() : nullptr;
}

t_symbol *inspector_attrattrsym(t_object *o, t_symbol *name, const char *attrattr) {
    if (!o || !name || !attrattr) return nullptr;
    return inspector_attrissym(object_attr_get(o, name), gensym(attrattr));
}

t_atom_long inspector_attrattrlong(t_object *o, t_symbol *name, const char *attrattr) {
    if (!o || !name || !attrattr) return 0;
    return inspector_attrislong(object_attr_get(o, name), gensym(attrattr));
}

bool inspector_attrshown(t_object *o, t_symbol *name) {
    if (!o || !name) return false;
    InspectorRowPlan plan = inspector_rowplan(o, name, false);
    InspectorCanGet cangets;
    return inspector_factsshown(plan.attr, plan.facts, cangets);
}

t_attreditor *attreditor_new(t_inspector *x, std::vector<t_object *> *list, t_symbol *name) {
    t_object *first = list && !list->empty() ? list->front() : nullptr;
    if (!first || !name) return nullptr;
    return attreditor_make(x, list, inspector_rowplan(first, name, list->size() > 1),
                           inspector_listdefaults(*list));
}

namespace {

// The row of the plan; the list is not empty and its first object the one planned for; defaults
// are inspector_listdefaults' of the list.
t_attreditor *attreditor_make(t_inspector *x, std::vector<t_object *> *list,
                              const InspectorRowPlan &plan, t_dictionary *defaults) {
    t_object *first = list->front();
    t_symbol *name = plan.name;
    t_attreditor *r = x->store->make();
    if (!r) return nullptr;
    const InspectorRowSyms &s = inspector_rowsyms();
    const InspectorAttrFacts &f = plan.facts;
    r->attribute = plan.attr;
    r->inspector = x;
    r->list = list;
    r->name = name;
    r->revert = nullptr;
    r->revertcount = 0;
    r->filestyle = nullptr;
    r->shown = 0;
    if (list->size() == 1) {
        attreditor_readrevert(r, first, plan.attr);
        r->hasclassdefault = defaults && dictionary_hasentry(defaults, name) ? 1 : 0;
    } else {
        r->hasclassdefault = 0;
    }
    // A row of one object has the marks read for its plan.
    bool one = list->size() == 1;
    r->basic =
        (one ? f.basic : inspector_everyobject(*list, name, f.basic, s.basic)) || name == s.varname
            ? 1
            : 0;
    r->boxattr =
        (one ? f.jboxattr : inspector_everyobject(*list, name, f.jboxattr, s.jboxattr)) ? 1 : 0;
    r->order = f.order;
    r->label = f.label && f.label->s_name[0] ? f.label : name;
    r->category = f.category;
    if (!r->category || !r->category->s_name[0])
        r->category = list->size() > 1 && !inspector_oneclass(*list) ? inspector_tr("Uncategorized")
                                                                     : object_classname(first);
    return r;
}

} // namespace

t_symbol *attreditor_label(const t_attreditor *r) {
    return r->label;
}

t_symbol *attreditor_category(const t_attreditor *r) {
    return r->category;
}

void inspector_freerows(t_inspector *x) {
    jdataview_clear(x->d.dv);
    x->store->clear();
    x->rows->clear();
    x->byname->clear();
    x->categories->clear();
}

void inspector_buildrows(t_inspector *x) {
    if (x->targets->empty()) return;
    if (x->inner) {
        for (t_object *o : *x->inner)
            if (o) object_detach_byptr(x, o);
        delete x->inner;
        x->inner = nullptr;
    }
    t_object *first = x->targets->front();
    if (first && class_is_box(object_class(first))) {
        std::vector<t_object *> inner = inspector_innerobjects(*x->targets);
        if (inner != *x->targets) {
            x->inner = new std::vector<t_object *>(inner);
            inspector_makerows(x, x->inner, inspector_ownattrs(*x->inner));
        }
    }
    inspector_makerows(x, x->targets, inspector_commonattrs(*x->targets));
    if (x->rows->empty()) return;
    // Each category's text is looked up once, not once per row.
    InspectorCategoryCache categories(x);
    for (const t_attreditor *r : *x->rows)
        categories.of(attreditor_category(r)) = {nullptr, false};
    inspector_markbasic(x);
    inspector_attachall(x, *x->targets);
    if (x->inner) inspector_attachall(x, *x->inner);
}

int inspector_ordercompare(const t_attreditor *a, const t_attreditor *b) {
    t_atom_long o1 = a->order, o2 = b->order;
    if (o1 != o2) {
        if (o1 == 0) return o2 > 0 ? 1 : -1;
        if (o2 == 0) return o1 > 0 ? -1 : 1;
        if ((o1 > 0) != (o2 > 0)) return o1 > 0 ? -1 : 1;
        if (o1 > 0) return o1 < o2 ? -1 : 1;
        return o1 > o2 ? -1 : 1;
    }
    return std::strcmp(attreditor_label(a)->s_name, attreditor_label(b)->s_name);
}

bool inspector_filtermatch(t_inspector *x, const t_attreditor *r) {
    const char *filter = x->filter ? x->filter->s_name : "";
    if (!filter[0]) return true;
    const char *label = attreditor_label(r)->s_name;
    if (inspector_contains(r->name->s_name, filter) || inspector_contains(label, filter))
        return true;
    std::string up = inspector_upper(filter);
    return inspector_contains(inspector_upper(r->name->s_name).c_str(), up.c_str()) ||
           inspector_contains(inspector_upper(label).c_str(), up.c_str());
}

void inspector_selectview(t_inspector *x, t_atom_long view) {
    x->view = view;
    jdataview_clear(x->d.dv);
    for (auto &entry : *x->categories)
        entry.second = {nullptr, false};
    t_symbol *trparameter = inspector_tr("Parameter");
    InspectorCategoryCache categories(x);
    std::vector<t_attreditor *> shown;
    shown.reserve(x->rows->size());
    for (t_attreditor *r : *x->rows) {
        r->shown = inspector_viewaccepts(x, view, r, trparameter) && inspector_filtermatch(x, r);
        if (!r->shown) continue;
        shown.push_back(r);
        categories.of(attreditor_category(r)).hasshown = true;
    }
    // The data view keeps a first section that clearing never removes: it stays empty.
    for (auto &entry : *x->categories)
        if (entry.second.hasshown)
            entry.second.section = inspector_addcategorysection(x, entry.first);
    std::stable_sort(shown.begin(), shown.end(), [](const t_attreditor *a, const t_attreditor *b) {
        return inspector_ordercompare(a, b) < 0;
    });
    for (t_attreditor *r : shown) {
        t_jdataview_section *s = categories.of(attreditor_category(r)).section;
        if (s) jdataview_addrowtosection(reinterpret_cast<t_rowid>(r), s, x->d.dv);
    }
    jdataview_resort(x->d.dv);
    jdataview_scrolltotop(x->d.dv);
    if (view != INSPECTOR_VIEW_CATEGORY) inspector_remembertab(x, inspector_tabname(x, view));
}

void inspector_selectcategory(t_inspector *x, t_symbol *category) {
    const char *fixed[] = {"Basic", "Common", "Recent"};
    for (t_atom_long i = 0; i < 3; ++i)
        if (category == gensym(fixed[i]) || category == inspector_tr(fixed[i]))
            return inspector_selectview(x, i);
    if (category == inspector_alltab()) return inspector_selectview(x, INSPECTOR_VIEW_ALL);
    x->category = category;
    inspector_selectview(x, INSPECTOR_VIEW_CATEGORY);
    inspector_remembertab(x, category);
}

t_symbol *inspector_tabname(t_inspector *x, t_atom_long view) {
    switch (view) {
    case INSPECTOR_VIEW_BASIC: return inspector_tr("Basic");
    case INSPECTOR_VIEW_COMMON: {
        auto *common =
            x->controller && zgetfn(x->controller, gensym("getcommontabname"))
                ? static_cast<t_symbol *>(object_method(x->controller, gensym("getcommontabname")))
                : nullptr;
        return common ? common : inspector_tr("Common");
    }
    case INSPECTOR_VIEW_RECENT: return inspector_tr("Recent");
    case INSPECTOR_VIEW_ALL: return inspector_alltab();
    default: return x->category;
    }
}

void inspector_addrow(t_inspector *x, t_attreditor *r) {
    inspector_storerow(x, r);
    auto &cat = (*x->categories)[attreditor_category(r)->s_name];
    if (!inspector_viewaccepts(x, x->view, r, inspector_tr("Parameter")) ||
        !inspector_filtermatch(x, r))
        return;
    r->shown = 1;
    if (!cat.section) cat.section = inspector_addcategorysection(x, attreditor_category(r)->s_name);
    cat.hasshown = true;
    if (cat.section) jdataview_addrowtosection(reinterpret_cast<t_rowid>(r), cat.section, x->d.dv);
}

void inspector_removerow(t_inspector *x, t_attreditor *r) {
    inspector_unshow(x, r);
    x->byname->erase(r->name);
    auto at = std::find(x->rows->begin(), x->rows->end(), r);
    if (at != x->rows->end()) x->rows->erase(at);
    x->store->release(r);
}

void inspector_addsortmethods(t_class *c) {
    class_addmethod(c, as_method(inspector_namesort), "name_sort", ATOM_CCALL, 0);
    class_addmethod(c, as_method(inspector_sortdata), "sortdata", ATOM_CCALL, 0);
}

std::vector<std::pair<std::string, std::string>> inspector_shownrows(t_object *inspector) {
    std::vector<std::pair<std::string, std::string>> out;
    auto *x = reinterpret_cast<t_inspector *>(inspector);
    if (!x || !x->d.dv) return out;
    out.reserve(static_cast<std::size_t>(std::max<t_atom_long>(jdataview_getnumrows(x->d.dv), 0)));
    for (t_atom_long i = 0; i < jdataview_getnumsections(x->d.dv); ++i) {
        t_jdataview_section *s = jdataview_getsection(x->d.dv, i);
        for (t_atom_long k = 0; k < indexmap_getcount(s->rows); ++k) {
            auto *r = reinterpret_cast<t_attreditor *>(indexmap_getid(s->rows, k));
            if (r) out.emplace_back(s->name->s_name, r->name->s_name);
        }
    }
    return out;
}

t_attreditor *inspector_row(t_object *inspector, t_symbol *name) {
    auto *x = reinterpret_cast<t_inspector *>(inspector);
    return x && x->byname ? x->byname->find(name) : nullptr;
}

void inspector_setfilter(t_object *inspector, t_symbol *text) {
    auto *x = reinterpret_cast<t_inspector *>(inspector);
    if (!x || !x->rows) return;
    x->filter = text ? text : gensym("");
    inspector_selectview(x, x->view);
}

std::vector<std::string> inspector_rownames(t_object *inspector) {
    std::vector<std::string> out;
    auto *x = reinterpret_cast<t_inspector *>(inspector);
    if (!x || !x->rows) return out;
    for (const t_attreditor *r : *x->rows)
        out.emplace_back(r->name->s_name);
    return out;
}
