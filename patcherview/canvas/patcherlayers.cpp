// patcher world and layers: the components that carry the canvas, and the focus traverser that
// follows the boxes' "nextfocus" and "prevfocus" in a locked view.
#include "patcherview/canvas/patcherlayers.h"

#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patchercontentcomponent.h"
#include "vek_attr.h"
#include "vek_jbox.h"
#include "vek_jpatcher.h"
#include "vek_symbol.h"

// Sets up the canvas components of a patcher view and moves the keyboard focus between boxes. The
// world and its layers let clicks through to their children, and a layer's painting is not clipped
// to its bounds. For a focus move, the traverser looks up an attribute of the focused box through
// namedFocus; if that yields nothing, it falls back to the content going forward and to the
// patcher component going back.
PatcherWorldComponent::PatcherWorldComponent() {
    setInterceptsMouseClicks(false, true);
}

PatcherLayerComponent::PatcherLayerComponent(PatcherComponent &patchercomponent)
    : owner(patchercomponent) {
    setInterceptsMouseClicks(false, true);
    setPaintingIsUnclipped(true);
}

PatcherKeyboardFocusTraverser::PatcherKeyboardFocusTraverser(PatcherComponent &patchercomponent)
    : owner(patchercomponent) {}

// Null sends the caller to its fallback: the view is unlocked, the focused component is no box, or
// the target is missing, disabled or does not want the focus.
juce::Component *PatcherKeyboardFocusTraverser::namedFocus(juce::Component *current,
                                                           const char *attribute) const {
    auto *box = dynamic_cast<BoxComponent *>(current);
    if (!owner.isLocked() || !box) return nullptr;
    t_symbol *name = object_attr_getsym(box->getBox(), gensym(attribute));
    if (!name || name == gensym("")) return nullptr;
    auto *patcher = reinterpret_cast<t_jpatcher *>(owner.getPatcher());
    t_jbox *target = jpatcher_getnamedbox(patcher, name);
    // The symbol is tried as a box's id if no box has it as its name.
    if (!target) target = jpatcher_boxbyid(patcher, name);
    BoxComponent *found = target ? owner.getBoxComponent(&target->b_ob) : nullptr;
    return found && found->getWantsKeyboardFocus() && found->isEnabled() ? found : nullptr;
}

juce::Component *PatcherKeyboardFocusTraverser::getNextComponent(juce::Component *current) {
    if (juce::Component *named = namedFocus(current, "nextfocus")) return named;
    return &owner.getContent();
}

juce::Component *PatcherKeyboardFocusTraverser::getPreviousComponent(juce::Component *current) {
    if (juce::Component *named = namedFocus(current, "prevfocus")) return named;
    return &owner;
}
