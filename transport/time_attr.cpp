// time attributes: class_time_addattr gives a class a timing attribute edited in every unit and
// its companions "lookahead", "defer", "transport" and "eventlist", whose accessors find the time
// value through their "timeobj" attribute-attribute.
#include <string>

#include "runtime/host/nativecall.h"
#include "transport/time_internal.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Longer lists are cut to this length, not refused.
constexpr t_atom_long kMaxTimeAtoms = 10;
// Flag bit by which a class asks class_time_addattr for the "lookahead" companion.
constexpr t_atom_long kAddLookahead = 0x8;

t_symbol *S(const char *s) {
    return gensym(s);
}

t_symbol *attr_name(void *attr) {
    return static_cast<t_attribute *>(attr)->a_name;
}

// The time value a companion attribute belongs to, named by its "timeobj".
t_time *companion_time(t_object *owner, void *attr) {
    t_atom a;
    t_atom *av = &a;
    t_atom_long ac = 1;
    // The call may put its own memory in av instead of using the local atom; in that case it is
    // freed below, after the symbol has been read.
    if (class_attr_attr_getvalueof(object_class(owner), attr_name(attr), S("timeobj"), &ac, &av) !=
            0 ||
        ac < 1)
        return nullptr;
    t_time *x = time_getnamed(owner, atom_getsym(av));
    if (av != &a) sysmem_freeptr(av);
    return x;
}

// Accessors return a pointer, so an error code is carried in it as an integer; the accessors that
// have no code to pass on return nullptr for success.
void *set_result(t_errcode err) {
    return reinterpret_cast<void *>(t_ptr_int{err});
}

void *time_attr_get(t_object *owner, void *attr, t_atom_long *ac, t_atom **av) {
    // The attribute's own name is the key, so time_new must have been given the same name. Until
    // the object has made its value, both accessors answer with an error.
    t_time *x = time_getnamed(owner, attr_name(attr));
    if (!x) return set_result(VEK_ERR_GENERIC);
    // Both ms and ticks are passed along with the unit and flags, so the formatter can write the
    // value in the unit in which it was entered.
    itm_format(time_getitm(x), x->t_ms, x->t_ticks, x->t_flags, x->t_unit, ac, av);
    return nullptr;
}

void *time_attr_set(t_object *owner, void *attr, t_atom_long ac, t_atom *av) {
    t_time *x = time_getnamed(owner, attr_name(attr));
    if (!x) return set_result(VEK_ERR_GENERIC);
    if (ac > kMaxTimeAtoms) ac = kMaxTimeAtoms;
    // Going through time_setvalue keeps the old value on a bad parse, and on success arms a
    // permanent value again and updates the mirror.
    return set_result(time_setvalue(x, nullptr, ac, av));
}

void *lookahead_get(t_object *owner, void *attr, t_atom_long *ac, t_atom **av) {
    t_time *x = companion_time(owner, attr);
    // Lookahead is stored with its sign reversed: setting 20 stores -20, and reading turns it back
    // to 20. Code that uses t_lookahead directly must expect the negative form.
    return itm_attrfloat(x ? -x->t_lookahead : 0, ac, av);
}

void *lookahead_set(t_object *owner, void *attr, t_atom_long ac, t_atom *av) {
    t_time *x = companion_time(owner, attr);
    if (!x || ac < 1 || !av) return set_result(VEK_ERR_GENERIC);
    x->t_lookahead = -atom_getfloat(av);
    return nullptr;
}

void *defer_get(t_object *owner, void *attr, t_atom_long *ac, t_atom **av) {
    t_time *x = companion_time(owner, attr);
    return itm_attrfloat(x ? x->t_defer : 0, ac, av);
}

void *defer_set(t_object *owner, void *attr, t_atom_long ac, t_atom *av) {
    t_time *x = companion_time(owner, attr);
    if (!x || ac < 1 || !av) return set_result(VEK_ERR_GENERIC);
    // Any nonzero number is stored as 1; the limiter passes this to the owner's callback.
    x->t_defer = atom_getlong(av) != 0 ? 1 : 0;
    return nullptr;
}

void *transport_get(t_object *owner, void *, t_atom_long *ac, t_atom **av) {
    // The transport belongs to the interface that all of the owner's time values share, so no
    // "timeobj" lookup is made, and setting it moves all of them.
    itm_interface *f = time_interface(owner, false);
    t_symbol *name = f ? itm_getname(f->f_itm) : S("");
    // The internal name of the default transport is replaced by a readable one.
    return itm_attrsym(name == S("__masterclock__") ? S("<default>") : name, ac, av);
}

void *transport_set(t_object *owner, void *, t_atom_long ac, t_atom *av) {
    // Anything but a symbol counts as an empty name. The call reports success even if the owner
    // has no time values, in which case nothing changes.
    t_symbol *name = ac > 0 && av && atom_gettype(av) == ATOM_SYM ? atom_getsym(av) : S("");
    time_settransport(owner, name);
    return nullptr;
}

void *eventlist_get(t_object *owner, void *attr, t_atom_long *ac, t_atom **av) {
    t_time *x = companion_time(owner, attr);
    return itm_attrsym(x ? x->t_eventlist : S(""), ac, av);
}

void *eventlist_set(t_object *owner, void *attr, t_atom_long ac, t_atom *av) {
    t_time *x = companion_time(owner, attr);
    if (!x) return set_result(VEK_ERR_GENERIC);
    // An empty list or a non-symbol clears the name.
    x->t_eventlist = ac > 0 && av && atom_gettype(av) == ATOM_SYM ? atom_getsym(av) : S("");
    return nullptr;
}

const char *units_list(t_atom_long flags) {
    // Ticks-only is tested first and wins if both restrictions are set.
    if (flags & TIME_FLAGS_TICKSONLY) return "ticks bars.beats.units notevalues";
    if (flags & TIME_FLAGS_FIXEDONLY) return "ms hh:mm:ss hz samples";
    return "ms hh:mm:ss ticks bars.beats.units notevalues hz samples";
}

void add_companion(t_class *c, const char *timeattr, const char *name, const char *type, method get,
                   method set, const char *label) {
    class_addattr(c, attribute_new(name, S(type), 0, get, set));
    // This link is what companion_time follows, so without it the companion's accessors would find
    // no value. It can be added only once the attribute exists on the class.
    class_attr_addattr_parse(c, name, "timeobj", S("symbol"), 0, timeattr);
    // The label is passed as one ready symbol, so a text with a space such as "Event List" is not
    // split into two atoms.
    class_attr_addattr_format(c, name, "label", S("symbol"), 0, "s", S(label));
}

} // namespace

t_errcode class_time_addattr(t_class *c, const char *attrname, const char *label,
                             t_atom_long flags) {
    if (!c || !attrname) return VEK_ERR_GENERIC;
    // Only the class side is set up here; each object still has to create its value with time_new.
    t_errcode err = class_addattr(c, attribute_new(attrname, S("atom"), 0, as_method(time_attr_get),
                                                   as_method(time_attr_set)));
    // If the attribute could not be added, there is nothing to attach a style, units or companions
    // to.
    if (err != VEK_ERR_NONE) return err;
    class_attr_addattr_parse(c, attrname, "style", S("symbol"), 0, "time");
    if (label) class_attr_addattr_format(c, attrname, "label", S("symbol"), 0, "s", S(label));
    class_attr_addattr_parse(c, attrname, "units", S("symbol"), 0, units_list(flags));
    class_attr_addattr_parse(c, attrname, "category", S("symbol"), 0, "Timing");
    if (flags & kAddLookahead) {
        add_companion(c, attrname, "lookahead", "float64", as_method(lookahead_get),
                      as_method(lookahead_set), "Lookahead");
        class_attr_addattr_parse(c, "lookahead", "invisible", S("long"), 0, "1");
    }
    // Defer is offered only with the limiter, since only its calls pass the setting on to the
    // owner.
    if (flags & TIME_FLAGS_LIMIT) {
        add_companion(c, attrname, "defer", "float64", as_method(defer_get), as_method(defer_set),
                      "Defer");
        class_attr_addattr_parse(c, "defer", "style", S("symbol"), 0, "onoff");
        class_attr_addattr_parse(c, "defer", "category", S("symbol"), 0, "Timing");
    }
    if (flags & TIME_FLAGS_TRANSPORT) {
        add_companion(c, attrname, "transport", "symbol", as_method(transport_get),
                      as_method(transport_set), "Transport");
        class_attr_addattr_parse(c, "transport", "category", S("symbol"), 0, "Timing");
    }
    if (flags & TIME_FLAGS_EVENTLIST) {
        add_companion(c, attrname, "eventlist", "symbol", as_method(eventlist_get),
                      as_method(eventlist_set), "Event List");
        class_attr_addattr_parse(c, "eventlist", "category", S("symbol"), 0, "Timing");
    }
    return VEK_ERR_NONE;
}
