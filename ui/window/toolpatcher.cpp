// toolpatcher: the patcher a tool window shows its boxes in.
#include "ui/window/toolpatcher.h"

#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_dictionary.h"
#include "vek_object.h"
#include "vek_symbol.h"

t_object *toolpatcher_new(t_dictionary *d, bool locked) {
    if (!d) return nullptr;
    t_atom holder;
    atom_setobj(&holder, d);
    auto *patcher =
        static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &holder));
    // The atom only points at the dictionary, so it is freed after the constructor has run, and
    // before the null check so that a failed creation does not leak it.
    object_free(d);
    if (!patcher) return nullptr;
    // When locked is false nothing is written here, so the patcher keeps whatever state its
    // creation gave it.
    if (locked) object_attr_setlong(patcher, gensym("locked"), 1);
    object_attr_setlong(patcher, gensym("enablehscroll"), 0);
    object_attr_setlong(patcher, gensym("enablevscroll"), 0);
    return patcher;
}
