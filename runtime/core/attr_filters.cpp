// attribute filters: the clip-and-scale filter and the procedure filter that rewrite atoms on
// their way into an attribute's setter or out of its getter, and the calls that install them.
#include <cstddef>
#include <mutex>

#include "runtime/core/attr_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// ob has to stay the first member, since pointers to it are cast back to the whole struct. duz is
// the upper bound. The fields are also exposed as attributes by byte offset, so changing a field's
// type means changing its entry in classes_init.
struct t_attr_filter_clip {
    t_object ob;
    t_symbol *type;
    double scale;
    double min;
    double duz;
    char usescale;
    char usemin;
    char usemax;
};

using filterproc_fn = void *(*)(t_object *, t_object *, t_atom_long, t_atom *);

struct t_attr_filter_proc {
    t_object ob;
    method proc;
};

t_class *g_clip_class = nullptr;
t_class *g_proc_class = nullptr;

void *as_result(t_ptr_int v) {
    return reinterpret_cast<void *>(v);
}

// Rewrites the atoms in place and returns an error code carried in a pointer. Types other than the
// two integer and two float ones are left untouched and still report success.
void *clip_filter(t_attr_filter_clip *x, t_symbol *, t_atom_long ac, t_atom *av, t_object *,
                  t_object *) {
    if (!x) return as_result(VEK_ERR_INVALID_PTR);
    const AttrSyms &s = attr_syms();
    bool integral = x->type == s.char_ || x->type == s.long_;
    bool real = x->type == s.float32 || x->type == s.float64;
    if (!integral && !real) return as_result(VEK_ERR_NONE);
    for (t_atom_long i = 0; av && i < ac; ++i) {
        double v = atom_getfloat(av + i);
        // Scaling comes before the limits, so min and duz are in scaled units: with scale 100 and
        // an upper bound of 50, 0.7 becomes 70 and then 50. The upper bound is applied last and
        // wins if the two cross.
        if (x->usescale) v *= x->scale;
        if (x->usemin && v < x->min) v = x->min;
        if (x->usemax && v > x->duz) v = x->duz;
        // The cast drops the fraction toward zero, so 7 scaled by 0.5 gives 3.5 and is stored as
        // 3.
        if (integral)
            atom_setlong(av + i, static_cast<t_atom_long>(v));
        else
            atom_setfloat(av + i, v);
    }
    return as_result(VEK_ERR_NONE);
}

// Hands the atoms to the installed procedure, which may change them in place, and returns its
// result unchanged. The procedure receives the object first and the attribute second.
void *proc_filter(t_attr_filter_proc *x, t_symbol *, t_atom_long ac, t_atom *av, t_object *o,
                  t_object *attr) {
    if (!x || !x->proc || !o || !attr) return as_result(VEK_ERR_INVALID_PTR);
    return method_as<filterproc_fn>(x->proc)(o, attr, ac, av);
}

// Setting a null procedure is accepted, but proc_filter then answers VEK_ERR_INVALID_PTR until
// another one is set.
void *proc_setproc(t_attr_filter_proc *x, method proc) {
    if (x) x->proc = proc;
    return nullptr;
}

void *filter_clone(t_object *x) {
    return attr_clone_bytes(x);
}

// Yields no object: filters are made by attr_filter_clip_new and attr_filter_proc_new, which
// allocate from the class directly and fill the fields.
void *filter_construct() {
    return nullptr;
}

// type must match the C type at offset: float64 for a double, char_ for a char, symbol for a
// symbol pointer. A mismatch would read or write the wrong bytes.
void clip_addattr(t_class *c, const char *name, t_symbol *type, size_t offset) {
    class_addattr(c,
                  attr_offset_new(name, type, 0, nullptr, nullptr, static_cast<t_ptr_int>(offset)));
}

void classes_init() {
    const AttrSyms &s = attr_syms();
    g_clip_class = class_new("attr_filter_clip", as_method(filter_construct), nullptr,
                             sizeof(t_attr_filter_clip), nullptr, ATOM_CCALL, 0);
    g_proc_class = class_new("attr_filter_proc", as_method(filter_construct), nullptr,
                             sizeof(t_attr_filter_proc), nullptr, ATOM_CCALL, 0);
    if (!g_clip_class || !g_proc_class) return;
    class_addmethod(g_clip_class, as_method(clip_filter), "filter", ATOM_CCALL, 0);
    class_addmethod(g_clip_class, as_method(filter_clone), "object_clone", ATOM_CCALL, 0);
    clip_addattr(g_clip_class, "type", s.symbol, offsetof(t_attr_filter_clip, type));
    clip_addattr(g_clip_class, "scale", s.float64, offsetof(t_attr_filter_clip, scale));
    clip_addattr(g_clip_class, "min", s.float64, offsetof(t_attr_filter_clip, min));
    clip_addattr(g_clip_class, "duz", s.float64, offsetof(t_attr_filter_clip, duz));
    clip_addattr(g_clip_class, "usescale", s.char_, offsetof(t_attr_filter_clip, usescale));
    clip_addattr(g_clip_class, "usemin", s.char_, offsetof(t_attr_filter_clip, usemin));
    clip_addattr(g_clip_class, "usemax", s.char_, offsetof(t_attr_filter_clip, usemax));
    class_addmethod(g_proc_class, as_method(proc_filter), "filter", ATOM_CCALL, 0);
    class_addmethod(g_proc_class, as_method(filter_clone), "object_clone", ATOM_CCALL, 0);
    class_addmethod(g_proc_class, as_method(proc_setproc), "setproc", ATOM_CCALL, 0);
    class_register(s.nobox, g_clip_class);
    class_register(s.nobox, g_proc_class);
}

// Takes over the filter: if the attribute refuses it, it is freed here. Accepting a null filter
// lets callers pass the result of a constructor without checking it first.
t_errcode install(t_object *attr, t_symbol *which, t_object *filter) {
    if (!filter) return VEK_ERR_GENERIC;
    auto r = reinterpret_cast<t_ptr_int>(object_method(attr, which, filter));
    if (static_cast<t_errcode>(r) != VEK_ERR_NONE) {
        object_free(filter);
        return VEK_ERR_GENERIC;
    }
    return VEK_ERR_NONE;
}

// The value is narrowed to float on the way into a double field, so 0.5 arrives exactly but 0.1 as
// about 0.10000000149. Limits and scales carry that rounding.
void set_float(t_object *filter, const char *name, double v) {
    t_atom a;
    atom_setfloat(&a, static_cast<float>(v));
    object_attr_setvalueof(filter, gensym(name), 1, &a);
}

void set_long(t_object *filter, const char *name, t_atom_long v) {
    t_atom a;
    atom_setlong(&a, v);
    object_attr_setvalueof(filter, gensym(name), 1, &a);
}

// A clip filter for the attribute's type; null for a null attribute.
t_object *clip_for(t_object *attr, double min, double max, t_atom_long usemin, t_atom_long usemax) {
    if (!attr) return nullptr;
    t_object *filter = attr_filter_clip_new();
    if (!filter) return nullptr;
    auto *clip = reinterpret_cast<t_attr_filter_clip *>(filter);
    // The type is taken from the attribute when the filter is made and decides whether clip_filter
    // truncates. The calls below replace the default limits of 0 and 1.
    clip->type = static_cast<t_symbol *>(object_method(attr, attr_syms().gettype));
    set_float(filter, "min", min);
    set_float(filter, "duz", max);
    set_long(filter, "usemin", usemin);
    set_long(filter, "usemax", usemax);
    return filter;
}

t_object *clip_scale_for(t_object *attr, double scale, double min, double max, t_atom_long usemin,
                         t_atom_long usemax) {
    t_object *filter = clip_for(attr, min, max, usemin, usemax);
    if (!filter) return nullptr;
    set_float(filter, "scale", scale);
    set_long(filter, "usescale", 1);
    return filter;
}

} // namespace

// The constructors call this themselves, so no set-up call is needed beforehand. call_once also
// covers first use from several threads. A run that returns without its classes is not repeated,
// and a constructor whose class is null gives null.
void attr_filter_initclasses() {
    static std::once_flag once;
    std::call_once(once, classes_init);
}

// An unchanged filter limits float64 values to the range 0 to 1, so 1.5 becomes 1.0. clip_for
// overrides the type and both limits.
t_object *attr_filter_clip_new() {
    attr_filter_initclasses();
    auto *x =
        g_clip_class ? static_cast<t_attr_filter_clip *>(object_alloc(g_clip_class)) : nullptr;
    if (!x) return nullptr;
    x->type = attr_syms().float64;
    x->scale = 1.0;
    x->min = 0.0;
    x->duz = 1.0;
    x->usemin = 1;
    x->usemax = 1;
    return &x->ob;
}

t_object *attr_filter_proc_new(method proc) {
    attr_filter_initclasses();
    auto *x =
        g_proc_class ? static_cast<t_attr_filter_proc *>(object_alloc(g_proc_class)) : nullptr;
    if (!x) return nullptr;
    x->proc = proc;
    return &x->ob;
}

t_errcode attr_addfilterset_clip(t_object *attr, double min, double max, t_atom_long usemin,
                                 t_atom_long usemax) {
    return install(attr, attr_syms().filterset, clip_for(attr, min, max, usemin, usemax));
}

t_errcode attr_addfilterget_clip(t_object *attr, double min, double max, t_atom_long usemin,
                                 t_atom_long usemax) {
    return install(attr, attr_syms().filterget, clip_for(attr, min, max, usemin, usemax));
}

t_errcode attr_addfilterset_clip_scale(t_object *attr, double scale, double min, double max,
                                       t_atom_long usemin, t_atom_long usemax) {
    return install(attr, attr_syms().filterset,
                   clip_scale_for(attr, scale, min, max, usemin, usemax));
}

t_errcode attr_addfilterget_clip_scale(t_object *attr, double scale, double min, double max,
                                       t_atom_long usemin, t_atom_long usemax) {
    return install(attr, attr_syms().filterget,
                   clip_scale_for(attr, scale, min, max, usemin, usemax));
}

// Installs on the setter side alone; reading goes through no filter from this call.
t_errcode attr_addfilter_clip(t_object *attr, double min, double max, t_atom_long usemin,
                              t_atom_long usemax) {
    return attr_addfilterset_clip(attr, min, max, usemin, usemax);
}

// The getter undoes the scale and has no limits. For a float attribute with scale 100 and an upper
// limit of 80, setting 0.5 stores 50 and reads back about 0.5, while 0.9 is cut to 80 and reads
// about 0.8. scale must not be 0, since its inverse is used.
t_errcode attr_addfilter_clip_scale(t_object *attr, double scale, double min, double max,
                                    t_atom_long usemin, t_atom_long usemax) {
    t_errcode r = attr_addfilterset_clip_scale(attr, scale, min, max, usemin, usemax);
    if (r != VEK_ERR_NONE) return r;
    return attr_addfilterget_clip_scale(attr, 1.0 / scale, 0.0, 0.0, 0, 0);
}

// attr is tested here because attr_filter_proc_new doesn't see it, whereas the clip versions get a
// null filter from clip_for when attr is null.
t_errcode attr_addfilterset_proc(t_object *attr, method proc) {
    return attr ? install(attr, attr_syms().filterset, attr_filter_proc_new(proc))
                : VEK_ERR_GENERIC;
}

t_errcode attr_addfilterget_proc(t_object *attr, method proc) {
    return attr ? install(attr, attr_syms().filterget, attr_filter_proc_new(proc))
                : VEK_ERR_GENERIC;
}
