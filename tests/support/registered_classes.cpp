// registered classes: the names of the built-in classes a start-up registers.
#include "tests/support/registered_classes.h"

#include "runtime/host/class.h"
#include "standins/ui_boxes.h"
#include "vek.h"
#include "vek_oldstyle.h"

const std::set<std::string> &registered_internalnames() {
    static const std::set<std::string> names = {
        "#N",       // the object creator itself, whose messages make the built-in objects
        "anything", // the object creator's fallback that loads any other name from a file
        "newex",    // the word for an object box in old-format patcher files
        "vpatcher", // the word that starts a subpatcher in old-format patcher files
        "vpreset",  // the word for a preset line in old-format patcher files
        "comlet",   // the word for an inlet or outlet comment in old-format patcher files
        "sendbox",  // a method every old-style class gets, listed in the creator's table
        "onecopy",  // the marker class of patchers loaded only once, with no instances
    };
    return names;
}

std::set<std::string> registered_classnames() {
    std::set<std::string> names;
    t_atom_long count = 0;
    t_symbol **keys = nullptr;
    hashtab_getkeys(class_namespace_table(gensym("box"), false), &count, &keys);
    for (t_atom_long i = 0; i < count; ++i)
        names.insert(keys[i]->s_name);
    if (keys) sysmem_freeptr(keys);
    t_class *creator = object_class(gensym("#N")->s_thing);
    for (t_atom_long i = 1; creator && i < creator->c_messcount - 1; ++i)
        if (t_symbol *s = creator->c_messlist[i].m_sym) names.insert(s->s_name);
    return names;
}

std::set<std::string> registered_builtinnames() {
    std::set<std::string> names;
    for (const std::string &name : registered_classnames())
        if (!registered_internalnames().count(name) && !uiboxes_isstandin(gensym(name.c_str())))
            names.insert(name);
    return names;
}

t_class *registered_class(const std::string &name) {
    if (t_class *c = class_findbyname(gensym("box"), gensym(name.c_str()))) return c;
    t_atom args[3];
    atom_setlong(args, 1);
    atom_setsym(args + 1, gensym("docs"));
    atom_setsym(args + 2, gensym("$i1"));
    for (int tried = -1; tried < 3; ++tried) {
        t_atom *arg = tried < 0 ? nullptr : args + tried;
        auto *x = static_cast<t_object *>(newinstance(gensym(name.c_str()), arg ? 1 : 0, arg));
        if (!x) continue;
        t_class *c = object_class(x);
        object_free(x);
        return c;
    }
    return nullptr;
}
