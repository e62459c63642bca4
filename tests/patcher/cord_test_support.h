// patch cord test support: cords made by their constructor, their saved entry as text and their
// double-valued attributes.
#pragma once

#include <string>
#include <vector>

#include "tests/patcher/patcher_test_support.h"
#include "vek.h"

namespace cordtest {

// A cord from outlet to inlet made by the constructor's four-atom form; null when none results.
inline t_object *cord(t_jpatcher *p, t_jbox *a, t_atom_long outlet, t_jbox *b, t_atom_long inlet) {
    t_atom args[5];
    atom_setobj(args, p);
    atom_setobj(args + 1, a);
    atom_setlong(args + 2, outlet);
    atom_setobj(args + 3, b);
    atom_setlong(args + 4, inlet);
    return static_cast<t_object *>(
        object_new_typed(gensym("nobox"), gensym("jpatchline"), 5, args));
}

// The cord's saved entry as the file writes it.
inline std::string line_json(t_object *line) {
    t_dictionary *d = dictionary_new();
    object_method(line, gensym("appendtodictionary"), d);
    std::string text = json_write(d);
    object_free(d);
    return text;
}

// The values of an attribute, as doubles.
inline std::vector<double> attr_doubles(t_object *line, const char *attr) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    std::vector<double> v;
    if (object_attr_getvalueof(line, gensym(attr), &ac, &av) == 0)
        for (t_atom_long i = 0; i < ac; ++i)
            v.push_back(atom_getfloat(av + i));
    if (av) sysmem_freeptr(av);
    return v;
}

// Sets "midpoints" as the inspector or a file does.
inline void set_midpoints(t_object *line, const std::vector<double> &v) {
    std::vector<t_atom> a(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        atom_setfloat(&a[i], v[i]);
    object_attr_setvalueof(line, gensym("midpoints"), static_cast<t_atom_long>(a.size()), a.data());
}

} // namespace cordtest
