// selection attributes: the view's selections and edited box as attributes its clients read and
// set, kept in the view's patcher component.
#include "patcherview/boxcomponent.h"
#include "patcherview/selectedcomponentset.h"
#include "patcherview/patchercomponent.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Connects the attribute system of the view's class to the selections held by its patcher
// component. Each getter and setter first asks the view for that component, then reads or changes
// the box set, the cord set or the box being edited. The work on atoms is left to
// SelectedComponentSet, so setting an attribute triggers the same notifications as any other
// selection change. A view without a component reads as empty, and setting its selection does
// nothing.
constexpr t_atom_long kReadOnly = ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER;

void *result(t_errcode e) {
    // Accessors return a pointer, so the error code travels inside it, widened to pointer size
    // first.
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(e));
}

PatcherComponent *component_of(t_object *view) {
    // Stays null unless the view writes its component through the pointer, which is why callers
    // test the result.
    PatcherComponent *pc = nullptr;
    object_method(view, gensym("patchercomponent"), &pc);
    return pc;
}

template <bool Lines> SelectedComponentSet *set_of(t_object *view) {
    PatcherComponent *pc = component_of(view);
    if (!pc) return nullptr;
    return Lines ? &pc->getPatchlineSelection() : &pc->getBoxSelection();
}

template <bool Lines> void *get_selection(t_object *view, void *, t_atom_long *ac, t_atom **av) {
    SelectedComponentSet *set = set_of<Lines>(view);
    const int n = set ? set->getNumSelected() : 0;
    // Also covers a null set, so the set can be used without a check below. The caller's array
    // pointer is left untouched.
    if (n == 0) {
        *ac = 0;
        return result(VEK_ERR_NONE);
    }
    char alloc = 0;
    if (atom_alloc_array(n, ac, av, &alloc) != VEK_ERR_NONE) return result(VEK_ERR_GENERIC);
    return result(set->getAsAtoms(ac, av));
}

template <bool Lines> void *set_selection(t_object *view, void *, t_atom_long ac, t_atom *av) {
    if (SelectedComponentSet *set = set_of<Lines>(view)) set->selectFromAtoms(ac, av);
    return result(VEK_ERR_NONE);
}

void *get_editbox(t_object *view, void *, t_atom_long *ac, t_atom **av) {
    PatcherComponent *pc = component_of(view);
    BoxComponent *box = pc ? pc->getEditingBox() : nullptr;
    char alloc = 0;
    if (atom_alloc_array(1, ac, av, &alloc) != VEK_ERR_NONE) return result(VEK_ERR_GENERIC);
    *ac = 1;
    atom_setobj(*av, box ? box->getBox() : nullptr);
    return result(VEK_ERR_NONE);
}

} // namespace

// The template argument picks the set: false for boxes, true for cords.
// SelectedComponentSet::notify looks up "selectedboxes" and "selectedlines" by these names, so
// they must stay in step with it.
void patcherview_addselectionattributes(t_class *c) {
    class_addattr(c,
                  attribute_new("selectedboxes", gensym("atom"), 0, as_method(get_selection<false>),
                                as_method(set_selection<false>)));
    class_addattr(c, attribute_new("selectedlines", gensym("atom"), 0,
                                   as_method(get_selection<true>), as_method(set_selection<true>)));
    class_addattr(
        c, attribute_new("editbox", gensym("object"), kReadOnly, as_method(get_editbox), nullptr));
}
