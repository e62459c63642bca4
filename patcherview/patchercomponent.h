// patchercomponent.h: the component that edits one patcher in a view; it owns the content
// component in which the boxes lie.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "vek_types.h"

class PatcherContentComponent;

class PatcherComponent : public juce::Component {
  public:
    explicit PatcherComponent(t_object *patcher);
    ~PatcherComponent() override;
    // The patcher edited (not owned).
    t_object *getPatcher() const;
    // The content component, a child of this one, owned by it.
    PatcherContentComponent &getContent() const;
    // The content fills the component.
    void resized() override;

  private:
    t_object *patcher;
    std::unique_ptr<PatcherContentComponent> content;
};

// The box a box component shows, or the patcher of a patcher content component; null for any
// other component.
t_object *patcherview_componentobject(juce::Component *component);
