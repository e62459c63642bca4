// servicehooks: what graphics asks of the layers above it (the application's font settings, the
// patcher and the patcher view's components), one small table of functions per service. Each
// starts with the harmless answers named at its declaration and the application fills it at the
// start of main_startup, so every start ends with the same functions in place.
#pragma once

#include "vek_linklist.h"
#include "vek_types.h"

namespace juce {
class Component;
}

// Font numbers, the font map and the default font of new patchers. Until filled no number has a
// name and no name a number (0), a name maps to itself, and the default font is Arial 12.
struct FontHooks {
    // The name of an old font number, or null; the number of a font name.
    t_symbol *(*fontinfo_getname)(short number);
    short (*fontinfo_getnumber)(t_symbol *name);
    // The font a name maps to (*mapped 1 when it was mapped), or the name itself.
    t_symbol *(*fontmap_getmapping)(t_symbol *name, long *mapped);
    // The default font name and size of new patchers.
    t_symbol *(*preferences_getdefaultfontname)();
    double (*preferences_getdefaultfontsize)();
};
FontHooks &font_hooks();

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
