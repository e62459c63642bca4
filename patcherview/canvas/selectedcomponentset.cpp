// selected component set: a selection of a patcher component, mirrored in the components'
// "selected" property and told to the view's clients as a change of its attributes.
#include "patcherview/selectedcomponentset.h"

#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patchlinecomponent.h"
#include "patcherview/view/zoomable.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_jpatcher.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Every change of a selection runs through one chain: the hooks itemSelected and itemDeselected
// set the item's property, let it react and repaint, then notify tells the view's clients and the
// patcher component. Atoms from outside enter through selectFromAtoms and so pass the same hooks,
// while getAsAtoms writes the set back out. The symbol in kind decides whether atoms may add boxes
// or patch cords, and quiet mutes the notification while a selection is released.
t_symbol *S(const char *s) {
    return gensym(s);
}

bool is_cord(SelectableComponent &item) {
    return item.getObjectKind() == S("patchline");
}

// The box an atom names: by scripting name, or an object that is a box or sits in one.
t_object *box_of(t_object *patcher, const t_atom &a) {
    if (a.a_type == ATOM_SYM)
        return reinterpret_cast<t_object *>(jpatcher_getnamedbox(
            reinterpret_cast<t_jpatcher *>(patcher), atom_getsym(const_cast<t_atom *>(&a))));
    if (a.a_type != ATOM_OBJ) return nullptr;
    auto *o = static_cast<t_object *>(atom_getobj(const_cast<t_atom *>(&a)));
    t_object *holder = nullptr;
    // An object without a "#B" holder is returned as it is, so the caller must still check that it
    // has a box component.
    if (o && object_obex_lookup(o, S("#B"), &holder) == VEK_ERR_NONE && holder) return holder;
    return o;
}

} // namespace

SelectedComponentSet::SelectedComponentSet(PatcherComponent &patchercomponent, t_symbol *holds)
    : owner(patchercomponent), kind(holds) {}

SelectedComponentSet::~SelectedComponentSet() = default;

// With a null *argv the array is allocated here and becomes the caller's to free, with room for
// one atom even when nothing is selected. Otherwise *argc must hold the capacity on entry: room
// for 2 with 3 items selected gives an error and writes nothing.
t_errcode SelectedComponentSet::getAsAtoms(t_atom_long *argc, t_atom **argv) const {
    if (!argc || !argv) return VEK_ERR_GENERIC;
    const int n = getNumSelected();
    if (!*argv) {
        *argv = static_cast<t_atom *>(
            sysmem_newptr(static_cast<t_ptr_size>(n > 0 ? n : 1) * sizeof(t_atom)));
        if (!*argv) return VEK_ERR_GENERIC;
    } else if (*argc < n) {
        return VEK_ERR_GENERIC;
    }
    for (int i = 0; i < n; ++i)
        atom_setobj(*argv + i, getSelectedItem(i)->getObject());
    *argc = n;
    return VEK_ERR_NONE;
}

// Replaces the selection, so a null argv or a zero count just clears it. Atoms that lead to no
// fitting component are skipped without an error.
void SelectedComponentSet::selectFromAtoms(t_atom_long argc, const t_atom *argv) {
    deselectAll();
    for (t_atom_long i = 0; argv && i < argc; ++i) {
        t_object *box = box_of(owner.getPatcher(), argv[i]);
        if (BoxComponent *c = box ? owner.getBoxComponent(box) : nullptr) {
            // In presentation mode only boxes with the "presentation" attribute qualify, the same
            // rule pruneForMode applies.
            if (kind == S("box") &&
                (!owner.isPresentation() || object_attr_getlong(box, S("presentation"))))
                addToSelection(c);
        } else if (argv[i].a_type == ATOM_OBJ && kind == S("patchline")) {
            auto *o = static_cast<t_object *>(atom_getobj(const_cast<t_atom *>(argv + i)));
            if (PatchlineComponent *l = owner.getPatchlineComponent(o)) addToSelection(l);
        }
    }
}

void SelectedComponentSet::pruneForMode() {
    if (owner.isLocked()) {
        deselectAll();
        return;
    }
    // Runs backwards because deselect removes the item and moves later ones down; outside
    // presentation mode the loop is never entered.
    for (int i = getNumSelected(); owner.isPresentation() && --i >= 0;) {
        SelectableComponent *item = getSelectedItem(i);
        // Cords have no place in presentation mode, so they drop out whatever their attributes
        // say.
        if (item->getObjectKind() != S("box") ||
            !object_attr_getlong(item->getObject(), S("presentation")))
            deselect(item);
    }
    for (SelectableComponent *item : *this)
        if (auto *box = dynamic_cast<BoxComponent *>(item)) owner.updatePresentationHandles(*box);
}

void SelectedComponentSet::releaseQuietly() {
    // Only notify is held back: the property, the state change and the repaint still happen for
    // each item. The flag must be cleared again or later deselections would go unreported.
    quiet = true;
    deselectAll();
    quiet = false;
}

void SelectedComponentSet::itemSelected(SelectableComponent *item) {
    // The item is already in the set when this hook runs, so one that refuses selection has to be
    // taken out again.
    if (!item->isSelectable()) {
        deselect(item);
        return;
    }
    item->getProperties().set(componentproperty::selected, true);
    item->selectedStateChanged(true);
    item->repaint();
    notify(*item);
}

void SelectedComponentSet::itemDeselected(SelectableComponent *item) {
    item->getProperties().set(componentproperty::selected, false);
    item->selectedStateChanged(false);
    item->repaint();
    if (!quiet) notify(*item);
}

// Runs after the property is set, so whoever reacts sees the new state. A missing view skips only
// the client message.
void SelectedComponentSet::notify(SelectableComponent &item) {
    const bool cord = is_cord(item);
    if (cord) item.toFront(false);
    if (t_object *view = owner.getView())
        object_notify(view, S("attr_modified"),
                      object_attr_get(view, S(cord ? "selectedlines" : "selectedboxes")));
    if (auto *box = dynamic_cast<BoxComponent *>(&item)) owner.updatePresentationHandles(*box);
    owner.selectionChanged();
    owner.notePressChangedSelection();
    owner.deleteScalingComponent();
    if (!cord) return;
    // One cord's change is passed to all cords still selected, before the owner updates their
    // handles.
    for (SelectableComponent *selected : *this)
        if (auto *line = dynamic_cast<PatchlineComponent *>(selected)) line->cordChanged();
    owner.updatePatchlineHandles();
}

bool isComponentSelected(const juce::Component &component) {
    // A component that never had the property reads as not selected, since an empty var converts
    // to false.
    return component.getProperties()[componentproperty::selected];
}
