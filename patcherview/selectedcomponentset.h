// selectedcomponentset.h: one of the two selections of a patcher component (its boxes, its
// cords). Membership is mirrored in each component's "selected" property; every change tells the
// view's clients that its "selectedboxes" or "selectedlines" changed.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "vek_types.h"

class PatcherComponent;
class SelectableComponent;

class SelectedComponentSet : public juce::SelectedItemSet<SelectableComponent *> {
  public:
    // The set holds components of one kind: "box" or "patchline".
    SelectedComponentSet(PatcherComponent &owner, t_symbol *kind);
    ~SelectedComponentSet() override;

    // The items' objects (boxes or cords) as object atoms; with *argv null an array of the item
    // count is made for the caller to free. -1 when the given array is too short.
    t_errcode getAsAtoms(t_atom_long *argc, t_atom **argv) const;
    // Selects only the boxes (scripting names, boxes or objects in boxes) or the cords the atoms
    // name, as the set holds; in presentation only boxes shown there.
    void selectFromAtoms(t_atom_long argc, const t_atom *argv);
    // A locked view keeps nothing selected, a presentation only its boxes.
    void pruneForMode();
    // Empties the set without telling anyone (the owner going away).
    void releaseQuietly();

    void itemSelected(SelectableComponent *item) override;
    void itemDeselected(SelectableComponent *item) override;

  private:
    void notify(SelectableComponent &item);

    PatcherComponent &owner;
    t_symbol *kind;
    bool quiet = false;
};

// Whether the component's "selected" property is set.
bool isComponentSelected(const juce::Component &component);

// The view's "selectedboxes", "selectedlines" (its patcher component's selections as atoms, set
// from atoms) and "editbox" (the box whose text is edited, read only).
void patcherview_addselectionattributes(t_class *c);
