// param_fixture.h: small stand-ins of what a parameter's owner lives among in these tests: a
// patcher with its top patcher and file path, a box with a scripting name, and a "knob" whose
// value a parameter publishes, with a plain "valueof" attribute over the record's accessors.
#pragma once

#include <cstddef>

#include "runtime/host/nativecall.h"
#include "transport/parameter.h"
#include "transport/parameter_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "tests/parameter/param_names.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace paramtest {

struct Patcher {
    t_object ob;
    t_object *top; // itself when null
    t_symbol *filepath;
    void *obex;
};

struct Box {
    t_object ob;
    t_symbol *varname;
    t_symbol *path;
    void *obex;
};

struct Knob {
    t_object ob;
    double value;
    long sets;  // calls of "setvalueof" (the parameter setting the knob)
    long atoms; // atoms given by the last one
    void *obex;
};

inline void *patcher_top_get(Patcher *x, void *, t_atom_long *ac, t_atom **av) {
    char alloc = 0;
    atom_alloc(ac, av, &alloc);
    atom_setobj(*av, x->top ? x->top : &x->ob);
    return nullptr;
}

inline void *knob_getvalueof(Knob *x, t_atom_long *ac, t_atom **av) {
    char alloc = 0;
    atom_alloc(ac, av, &alloc);
    atom_setfloat(*av, x->value);
    return nullptr;
}

inline void *knob_setvalueof(Knob *x, t_atom_long ac, t_atom *av) {
    if (ac > 0) x->value = atom_getfloat(av);
    x->sets++;
    x->atoms = ac;
    return nullptr;
}

inline void *valueof_get(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    t_param_object *r = param_record_of(x);
    if (!r) return reinterpret_cast<void *>(-1);
    param_valueof_get(r, ac, av);
    return nullptr;
}

inline void *valueof_set(t_object *x, void *, t_atom_long ac, t_atom *av) {
    if (t_param_object *r = param_record_of(x)) param_valueof_set(r, ac, av);
    return nullptr;
}

inline void install_valueof(t_object *owner, t_param_object *r) {
    t_object *attr =
        attribute_new("valueof", S("atom"), 0, as_method(valueof_get), as_method(valueof_set));
    if (attr && object_addattr(owner, attr) == 0) r->p_valueof_attr = attr;
}

struct Classes {
    t_class *patcher;
    t_class *box;
    t_class *knob;
};

inline Classes &classes() {
    static Classes c{};
    return c;
}

inline t_symbol *box_path(t_object *box) {
    return reinterpret_cast<Box *>(box)->path;
}

// Unnamed boxes are named after their class, as they come (uniqueness is the registration's).
inline t_symbol *same_name(t_object *, t_symbol *name) {
    return name;
}

// The hooks these tests need while a test runs: the plain "valueof" and the stand-ins' names and
// paths; the hooks in place before come back at the end.
class TestHooks {
  public:
    TestHooks() : attrs_(param_attribute_hooks()), patchers_(parameter_patcher_hooks()) {
        param_attribute_hooks().valueof_install = install_valueof;
        parameter_patcher_hooks().boxpath = box_path;
        parameter_patcher_hooks().uniqueboxname = same_name;
        parameter_patcher_hooks().replacing = [](t_object *) -> t_atom_long { return 0; };
    }
    ~TestHooks() {
        param_attribute_hooks() = attrs_;
        parameter_patcher_hooks() = patchers_;
    }
    TestHooks(const TestHooks &) = delete;
    TestHooks &operator=(const TestHooks &) = delete;

  private:
    ParamAttributeHooks attrs_;
    ParameterPatcherHooks patchers_;
};

inline void register_classes() {
    if (classes().patcher) return;
    t_class *p = class_new("ptest_patcher", nullptr, nullptr, sizeof(Patcher), nullptr, 0);
    class_obexoffset_set(p, offsetof(Patcher, obex));
    class_addattr(p,
                  attribute_new("toppatcher", S("object"), 0, as_method(patcher_top_get), nullptr));
    class_addattr(p, attr_offset_new("filepath", S("symbol"), 0, nullptr, nullptr,
                                     offsetof(Patcher, filepath)));
    class_register(S("nobox"), p);
    classes().patcher = p;
    t_class *b = class_new("ptest_box", nullptr, nullptr, sizeof(Box), nullptr, 0);
    class_obexoffset_set(b, offsetof(Box, obex));
    class_addattr(
        b, attr_offset_new("varname", S("symbol"), 0, nullptr, nullptr, offsetof(Box, varname)));
    class_register(S("nobox"), b);
    classes().box = b;
    t_class *k = class_new("ptest_knob", nullptr, nullptr, sizeof(Knob), nullptr, 0);
    class_obexoffset_set(k, offsetof(Knob, obex));
    class_addmethod(k, as_method(knob_getvalueof), "getvalueof", ATOM_CCALL, 0);
    class_addmethod(k, as_method(knob_setvalueof), "setvalueof", ATOM_CCALL, 0);
    param_class_prepare(k);
    class_register(S("nobox"), k);
    classes().knob = k;
}

inline Patcher *patcher_new(Patcher *top = nullptr, const char *filepath = "") {
    register_classes();
    auto *x = static_cast<Patcher *>(object_alloc(classes().patcher));
    x->top = top ? &top->ob : nullptr;
    x->filepath = S(filepath);
    return x;
}

// A knob in a box of the patcher, with the box's scripting name and its parameter of the type
// prepared (not yet enabled).
inline Knob *knob_new(Patcher *patcher, const char *varname = "",
                      t_atom_long type = PARAM_TYPE_FLOAT) {
    register_classes();
    auto *box = static_cast<Box *>(object_alloc(classes().box));
    box->varname = S(varname);
    box->path = S("");
    auto *k = static_cast<Knob *>(object_alloc(classes().knob));
    if (patcher) object_obex_store(k, S("#P"), &patcher->ob);
    object_obex_store(k, S("#B"), &box->ob);
    object_obex_storeflags(k, S("knobbox"), &box->ob, 0); // the knob frees its box
    object_parameter_init(&k->ob, type);
    return k;
}

inline t_param_object *enable(Knob *k) {
    object_attr_setlong(&k->ob, S("parameter_enable"), 1);
    return param_record_of(&k->ob);
}

} // namespace paramtest
