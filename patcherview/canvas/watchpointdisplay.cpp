// watchpoint display: the bubble a watched cord shows beside its badge with the last message its
// watchpoint saw.
#include <string>

#include "patcherview/patchlinecomponent.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// The text of the watchpoint's "lastmessage"; empty when it saw none.
std::string watchpointdisplay_text(t_object *tap) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    std::string out;
    if (object_attr_getvalueof(tap, gensym("lastmessage"), &ac, &av) == 0 && ac > 0) {
        t_atom_long size = 0;
        char *text = nullptr;
        if (atom_gettext(ac, av, &size, &text, 0) == 0 && text) out = text;
        if (text) sysmem_freeptr(text);
    }
    if (av) sysmem_freeptr(av);
    return out;
}

} // namespace

WatchpointDisplayComponent::WatchpointDisplayComponent(PatchlineComponent &shown) : cord(shown) {
    setInterceptsMouseClicks(true, true);
    addActivityIndicator();
    fadeInTime = 0;
    fadeOutTime = kFadeOutMs;
    autoDismissDelay = kDismissMs;
}

WatchpointDisplayComponent *PatchlineComponent::getWatchpointDisplay() const {
    return watchpointDisplay.getComponent();
}

void PatchlineComponent::showWatchpointMessage() {
    if (!badge) return;
    badge->repaint();
    if (!watchpointDisplay) watchpointDisplay = new WatchpointDisplayComponent(*this);
    t_object *tap = object_attr_getobj(cord, gensym("wiretap"));
    const std::string text = tap ? watchpointdisplay_text(tap) : std::string();
    if (text.empty()) return;
    if (!watchpointDisplay->isOnDesktop())
        watchpointDisplay->addToDesktop(juce::ComponentPeer::windowIsTemporary |
                                        juce::ComponentPeer::windowIgnoresKeyPresses);
    watchpointDisplay->attachToComponent(badge.getComponent(),
                                         juce::String::fromUTF8(text.c_str()));
}
