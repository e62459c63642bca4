// parameter-aware methods: a method registered through class_parameter_addmethod is answered by
// a dispatcher that runs the object's pre function, its real method and its post function, and
// by default publishes the incoming value as the object's parameter value ("valueof").
#include <cstdarg>
#include <type_traits>
#include <vector>

#include "runtime/host/class.h"
#include "runtime/host/nativecall.h"
#include "transport/parameter_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_parameter.h"
#include "vek_symbol.h"

namespace {

constexpr int kMaxTypes = 7;

t_symbol *sym(const char *s) {
    return gensym(s);
}

// The function kept in the method object's attribute (pointers travel as object atoms).
method function_of(t_object *mo, t_symbol *which) {
    if (!mo || !object_attr_get(mo, which)) return nullptr;
    return reinterpret_cast<method>(object_attr_getobj(mo, which));
}

void keep_function(t_object *mo, const char *which, method fn) {
    if (!mo || !fn) return;
    t_symbol *name = sym(which);
    if (!object_attr_get(mo, name)) {
        t_object *attr = attribute_new(which, sym("object"), 0, nullptr, nullptr);
        if (!attr) return;
        if (object_addattr(mo, attr) != VEK_ERR_NONE) {
            object_free(attr);
            return;
        }
    }
    object_attr_setobj(mo, name, reinterpret_cast<t_object *>(fn));
}

// The real, pre and post functions of the selector's method object; pre and post only when the
// object's parameter is enabled. fallback names the method object to use when the selector has
// none (only where the real method's arguments would be the same).
struct Stages {
    method real = nullptr;
    method pre = nullptr;
    method post = nullptr;
    bool enabled = false;
};

Stages stages_of(t_object *x, t_symbol *s, t_symbol *fallback) {
    Stages out;
    out.enabled = object_attr_getchar(x, sym("parameter_enable")) != 0;
    t_class *c = object_class(x);
    t_object *mo = class_methodobject_find(c, s);
    if (!mo && fallback) mo = class_methodobject_find(c, fallback);
    out.real = function_of(mo, sym("real_method"));
    if (out.enabled) {
        out.pre = function_of(mo, sym("pre_method"));
        out.post = function_of(mo, sym("post_method"));
    }
    return out;
}

using ListFn = void (*)(t_object *, t_symbol *, t_atom_long, t_atom *);
using BangFn = void (*)(t_object *);

// class_addmethod with a type list read at run time (at most seven codes).
t_errcode add_with_types(t_class *c, method m, const char *selector, const int *t, int n) {
    switch (n) {
    case 0: return class_addmethod(c, m, selector, 0);
    case 1: return class_addmethod(c, m, selector, t[0], 0);
    case 2: return class_addmethod(c, m, selector, t[0], t[1], 0);
    case 3: return class_addmethod(c, m, selector, t[0], t[1], t[2], 0);
    case 4: return class_addmethod(c, m, selector, t[0], t[1], t[2], t[3], 0);
    case 5: return class_addmethod(c, m, selector, t[0], t[1], t[2], t[3], t[4], 0);
    case 6: return class_addmethod(c, m, selector, t[0], t[1], t[2], t[3], t[4], t[5], 0);
    default: return class_addmethod(c, m, selector, t[0], t[1], t[2], t[3], t[4], t[5], t[6], 0);
    }
}

method default_dispatcher(t_symbol *s) {
    if (s == sym("bang")) return as_method(parameter_default_bang);
    if (s == sym("int")) return as_method(parameter_default_int);
    if (s == sym("float")) return as_method(parameter_default_float);
    return as_method(parameter_default_anything);
}

} // namespace

t_errcode class_parameter_addmethod(t_class *c, method fn, const char *selector, t_atom_long flags,
                                    ...) {
    if (!c) return VEK_ERR_INVALID_PTR;
    if (!selector) return VEK_ERR_GENERIC;
    va_list ap;
    va_start(ap, flags);
    method classmethod = nullptr;
    method real = nullptr, pre = nullptr, post = nullptr;
    if (flags & PARAM_METHOD_CLASSMETHOD) {
        classmethod = fn;
    } else {
        classmethod =
            (flags & PARAM_METHOD_CUSTOM) ? va_arg(ap, method) : default_dispatcher(sym(selector));
        real = fn;
        if (flags & PARAM_METHOD_PRE) pre = va_arg(ap, method);
        if (flags & PARAM_METHOD_POST) post = va_arg(ap, method);
    }
    int types[kMaxTypes];
    int n = 0;
    while (n < kMaxTypes) {
        int t = va_arg(ap, int);
        if (t == 0) break;
        types[n++] = t;
    }
    va_end(ap);
    add_with_types(c, classmethod, selector, types, n);
    t_object *mo = class_methodobject_find(c, sym(selector));
    keep_function(mo, "real_method", real);
    keep_function(mo, "pre_method", pre);
    keep_function(mo, "post_method", post);
    return VEK_ERR_NONE;
}

namespace {

// The number dispatch: the pre function may change the value; without a post function the value
// is stored as the object's "valueof" (a long or a float atom).
template <typename T> t_errcode dispatch_number(t_object *x, const char *selector, T v) {
    using Pre = T (*)(t_object *, T);
    using Fn = void (*)(t_object *, T);
    Stages st = stages_of(x, sym(selector), nullptr);
    if (st.pre) v = method_as<Pre>(st.pre)(x, v);
    if (st.real) method_as<Fn>(st.real)(x, v);
    if (!st.enabled) return VEK_ERR_NONE;
    if (st.post) {
        method_as<Fn>(st.post)(x, v);
        return VEK_ERR_NONE;
    }
    t_atom value;
    if constexpr (std::is_same_v<T, double>)
        atom_setfloat(&value, v);
    else
        atom_setlong(&value, v);
    object_attr_setvalueof(x, sym("valueof"), 1, &value);
    return VEK_ERR_NONE;
}

} // namespace

t_errcode parameter_default_int(t_object *x, t_atom_long n) {
    return dispatch_number<t_atom_long>(x, "int", n);
}

t_errcode parameter_default_float(t_object *x, double f) {
    return dispatch_number<double>(x, "float", f);
}

t_errcode parameter_default_anything(t_object *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    if (argc < 0 || (argc > 0 && !argv)) argc = 0;
    Stages st = stages_of(x, s, sym("anything"));
    if (st.pre) method_as<ListFn>(st.pre)(x, s, argc, argv);
    if (st.real) method_as<ListFn>(st.real)(x, s, argc, argv);
    if (!st.enabled) return VEK_ERR_NONE;
    if (st.post) {
        method_as<ListFn>(st.post)(x, s, argc, argv);
    } else if (s == sym("list") || !s) {
        object_attr_setvalueof(x, sym("valueof"), argc, argv);
    } else {
        std::vector<t_atom> value(static_cast<size_t>(argc) + 1);
        atom_setsym(&value[0], s);
        for (t_atom_long i = 0; i < argc; ++i)
            value[static_cast<size_t>(i) + 1] = argv[i];
        object_attr_setvalueof(x, sym("valueof"), argc + 1, value.data());
    }
    return VEK_ERR_NONE;
}

t_errcode parameter_default_bang(t_object *x) {
    Stages st = stages_of(x, sym("bang"), nullptr);
    if (st.real) method_as<BangFn>(st.real)(x);
    return VEK_ERR_NONE;
}
