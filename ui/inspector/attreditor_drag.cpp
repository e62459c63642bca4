// attribute row drags: the drag item ("attreditor") of an inspector's row, a copy of the row that
// outlives it, and what it answers while it is dragged out of the inspector as a drag item of the
// role "attribute" (its name, message name, dollar format, value and revert values), and the
// message box that sets the attribute, made where the row is dropped: in a patcher, or above a
// box and connected to its left inlet.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "patcher/jpatchercontroller.h"
#include "runtime/host/nativecall.h"
#include "ui/inspector/inspector_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_jbox.h"
#include "vek_jpatcher.h"
#include "vek_jpatchercontroller.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// The drag item: the row's copy, whose list is the item's own.
struct t_attrdrag {
    t_object ob;
    t_symbol *dragrole; // "attribute"
    t_attreditor row;
    std::vector<t_object *> *list;
};

t_class *g_attrdrag_class = nullptr;

// The box a drop makes: a message box of fixed width whose text is "<name> $1". The text is set
// apart from the parsed attributes, so that a name holding quotes or "@" stays one text.
constexpr const char *kAttrDragBoxText = "@vekclass message @fixwidth 1";
constexpr const char *kAttrDragMessageSuffix = " $1";
// Dollar arguments the attribute's format hands out at most (the drop target's buffer holds them).
constexpr t_atom_long kAttrDragFormatMax = 9;
// A box dropped on a box stands this far above it.
constexpr double kAttrDragAbove = 40;

t_symbol *attrdrag_sym(const char *s) {
    return gensym(s);
}

void *attrdrag_candrag(t_attrdrag *d) {
    const t_attreditor *r = &d->row;
    t_object *o = attreditor_object(r);
    bool disabled = o && inspector_attrattrlong(o, r->name, "dragdisabled") != 0;
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(disabled ? 0 : 1));
}

void *attrdrag_getname(t_attrdrag *d, t_symbol **out) {
    const t_attreditor *r = &d->row;
    if (out) *out = r->name;
    return r->name;
}

t_symbol *attrdrag_msgname(const t_attreditor *r) {
    t_symbol *msg = inspector_attrattrsym(attreditor_object(r), r->name, "msgattrname");
    return msg && msg->s_name[0] ? msg : r->name;
}

void *attrdrag_getmsgname(t_attrdrag *d, t_symbol **out) {
    const t_attreditor *r = &d->row;
    t_symbol *name = attrdrag_msgname(r);
    if (out) *out = name;
    return name;
}

// The attribute's dollar format ("$1 $2 ..." by its size) into the caller's atoms.
void *attrdrag_getformat(t_attrdrag *d, t_atom_long *count, t_atom *format) {
    const t_attreditor *r = &d->row;
    if (!count || !format) return nullptr;
    *count = 0;
    t_object *o = attreditor_object(r);
    t_object *attr = o ? object_attr_get(o, r->name) : nullptr;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (attr) object_method(attr, attrdrag_sym("getformat"), o, &ac, &av);
    t_atom_long n = av ? std::clamp<t_atom_long>(ac, 0, kAttrDragFormatMax) : 0;
    std::copy(av, av + n, format);
    *count = n;
    if (av) sysmem_freeptr(av);
    return nullptr;
}

// The first object's value, in new atoms the caller frees.
void *attrdrag_getcurrentvalue(t_attrdrag *d, t_atom_long *count, t_atom **atoms) {
    const t_attreditor *r = &d->row;
    if (!count || !atoms) return nullptr;
    *count = 0;
    *atoms = nullptr;
    if (t_object *o = attreditor_object(r)) object_attr_getvalueof(o, r->name, count, atoms);
    return nullptr;
}

bool attrdrag_isboxattr(t_object *o, t_symbol *name) {
    return o && object_attr_get(o, name) && inspector_attrattrlong(o, name, "jboxattr") != 0;
}

// A message box sends "sendbox" when the first object is an object box whose own attribute it
// is, or a box that has it while the object inside does not.
void *attrdrag_sendboxattr(t_attrdrag *d, t_atom_long *flag) {
    const t_attreditor *r = &d->row;
    t_object *o = attreditor_object(r);
    bool sendbox = false;
    if (o && class_is_box(object_class(o))) {
        t_object *inside = jbox_get_object(o);
        bool box = object_attr_get(o, r->name) != nullptr;
        sendbox =
            (object_classname(o) == attrdrag_sym("newobj") && attrdrag_isboxattr(o, r->name)) ||
            (box && inside && inside != o && !object_attr_get(inside, r->name));
    }
    if (flag) *flag = sendbox ? 1 : 0;
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(sendbox ? 1 : 0));
}

void *attrdrag_getfirstobject(t_attrdrag *d, t_object **out) {
    const t_attreditor *r = &d->row;
    t_object *o = attreditor_object(r);
    if (out) *out = o;
    return o;
}

// The revert values, copied into new atoms the caller frees.
void attrdrag_copyrevert(const t_attreditor *r, t_atom_long *count, t_atom **atoms) {
    if (!count || !atoms) return;
    *count = 0;
    *atoms = nullptr;
    if (!r->revert || r->revertcount <= 0) return;
    auto size = static_cast<std::size_t>(r->revertcount);
    *atoms = static_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_size>(size * sizeof(t_atom))));
    if (!*atoms) return;
    std::copy(r->revert, r->revert + size, *atoms);
    *count = r->revertcount;
}

void *attrdrag_getrevertvalues(t_attrdrag *d, t_atom_long *count, t_atom **atoms) {
    attrdrag_copyrevert(&d->row, count, atoms);
    return nullptr;
}

void *attrdrag_selectdropped(t_attrdrag *, t_atom_long *flag) {
    if (flag) *flag = 0;
    return nullptr;
}

// The target's "droprole"; a target without one (or with an empty one) is taken by its kind:
// a patcher, or a box.
t_symbol *attrdrag_droprole(t_object *target) {
    if (!target) return nullptr;
    t_symbol *role = object_attr_get(target, attrdrag_sym("droprole"))
                         ? object_attr_getsym(target, attrdrag_sym("droprole"))
                         : nullptr;
    if (role && role->s_name[0]) return role;
    if (object_classname(target) == attrdrag_sym("jpatcher")) return attrdrag_sym("patcher");
    return class_is_box(object_class(target)) ? attrdrag_sym("box") : nullptr;
}

t_dictionary *attrdrag_boxdictionary(const t_attreditor *r, const t_rect *above) {
    t_dictionary *box = dictionary_sprintf("%s", kAttrDragBoxText);
    t_dictionary *wrapper = box ? dictionary_new() : nullptr;
    if (!wrapper) {
        if (box) object_free(box);
        return nullptr;
    }
    std::string text = std::string(r->name->s_name) + kAttrDragMessageSuffix;
    dictionary_appendstring(box, attrdrag_sym("text"), text.c_str());
    if (above) {
        double at[2] = {above->x, std::max(0.0, above->y - kAttrDragAbove)};
        t_atom pos[2];
        atom_setfloat(pos, at[0]);
        atom_setfloat(pos + 1, at[1]);
        dictionary_appendatoms(box, attrdrag_sym("patching_position"), 2, pos);
    }
    dictionary_appenddictionary(wrapper, attrdrag_sym("box"), box);
    return wrapper;
}

// The message box made in the patcher, connected to the box's left inlet when there is one,
// as one undoable step of the patcher's controller.
t_jbox *attrdrag_makebox(const t_attreditor *r, t_object *patcher, t_object *box, t_object *view) {
    t_object *controller = patcher ? jpatcher_get_controller(patcher) : nullptr;
    if (!controller) return nullptr;
    t_rect rect{};
    bool placed = box && jbox_get_patching_rect(box, &rect) == VEK_ERR_NONE;
    t_dictionary *d = attrdrag_boxdictionary(r, placed ? &rect : nullptr);
    if (!d) return nullptr;
    jpatchercontroller_begintransaction_label(attrdrag_sym("insertobject"), controller);
    jpatchercontroller_setpatcherview(controller, view);
    t_jbox *made = jpatchercontroller_createobject(controller, d, 0);
    jpatchercontroller_setpatcherview(controller, nullptr);
    if (made && box)
        jpatchercontroller_connectobjects(controller, made, 0, reinterpret_cast<t_jbox *>(box), 0);
    jpatchercontroller_endtransaction(controller);
    object_free(d);
    return made;
}

void *attrdrag_dropaction(t_attrdrag *d, t_object *target, t_object *view) {
    const t_attreditor *r = &d->row;
    t_symbol *role = attrdrag_droprole(target);
    if (role == attrdrag_sym("patcher")) return attrdrag_makebox(r, target, nullptr, view);
    if (role == attrdrag_sym("box"))
        return attrdrag_makebox(r, jbox_get_patcher(target), target, view);
    return nullptr;
}

void *attrdrag_free(t_attrdrag *d) {
    if (d->row.revert) sysmem_freeptr(d->row.revert);
    d->row.revert = nullptr;
    delete d->list;
    d->list = nullptr;
    return nullptr;
}

void attrdrag_addmethods(t_class *c) {
    class_addattr(c, attr_offset_new("dragrole", gensym("symbol"), ATTR_SET_OPAQUE_USER, nullptr,
                                     nullptr, offsetof(t_attrdrag, dragrole)));
    const struct {
        method fn;
        const char *name;
    } messages[] = {
        {as_method(attrdrag_candrag), "candrag"},
        {as_method(attrdrag_getname), "getname"},
        {as_method(attrdrag_getmsgname), "getmsgname"},
        {as_method(attrdrag_getformat), "getformat"},
        {as_method(attrdrag_getcurrentvalue), "getcurrentvalue"},
        {as_method(attrdrag_sendboxattr), "sendboxattr"},
        {as_method(attrdrag_getfirstobject), "getfirstobject"},
        {as_method(attrdrag_getrevertvalues), "getrevertvalues"},
        {as_method(attrdrag_selectdropped), "selectdropped"},
        {as_method(attrdrag_dropaction), "dropaction"},
    };
    for (const auto &m : messages)
        class_addmethod(c, m.fn, m.name, ATOM_CCALL, 0);
}

} // namespace

t_class *attreditor_initclass() {
    if (g_attrdrag_class) return g_attrdrag_class;
    t_class *c =
        class_new("attreditor", nullptr, as_method(attrdrag_free), sizeof(t_attrdrag), nullptr, 0);
    attrdrag_addmethods(c);
    class_register(gensym("nobox"), c);
    g_attrdrag_class = c;
    return c;
}

t_object *attreditor_dragcopy(const t_attreditor *r) {
    if (!r || !r->list) return nullptr;
    auto *d = static_cast<t_attrdrag *>(object_alloc(attreditor_initclass()));
    if (!d) return nullptr;
    d->dragrole = gensym("attribute");
    d->row = *r;
    d->row.inspector = nullptr;
    d->row.revert = nullptr;
    d->row.revertcount = 0;
    d->list = new std::vector<t_object *>(*r->list);
    d->row.list = d->list;
    attrdrag_copyrevert(r, &d->row.revertcount, &d->row.revert);
    return &d->ob;
}
