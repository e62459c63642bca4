// servicehooks: what graphics asks of the layers above it (the patcher and the patcher
// view's components), one small table of functions per service. Each
// starts with the harmless answers named at its declaration and the application fills it at the
// start of main_startup, so every start ends with the same functions in place.
#pragma once

#include "vek_linklist.h"
#include "vek_types.h"

namespace juce {
class Component;
}

// The views that show a patcher and the components they are made of. Until filled a patcher has
// no views and no component shows anything (null).
struct PatcherViewHooks {
    // The views that show a patcher, or null.
    t_linklist *(*jpatcher_getviews)(t_object *patcher);
    // The component that shows the box in the view, and the view's content component; null
    // when none.
    juce::Component *(*patcherview_boxcomponent)(t_object *view, t_object *box);
    juce::Component *(*patcherview_contentcomponent)(t_object *view);
    // The box a box component shows, or the patcher of a patcher content component; null for
    // any other component.
    t_object *(*patcherview_componentobject)(juce::Component *component);
};
PatcherViewHooks &patcherview_hooks();
