// patchercomponent.h: the component that edits one patcher in a view. It owns the zoom context
// of the view and the program's viewport (self-hiding or classic scroll bars, as the look says)
// over the content component in which the boxes lie.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "vek_types.h"

class PatcherContentComponent;
struct PatcherZoomContext;
class VekViewport;

class PatcherComponent : public juce::Component {
  public:
    // The view (may be null) is asked for its lock and presentation by updateMode.
    explicit PatcherComponent(t_object *patcher, t_object *view = nullptr);
    ~PatcherComponent() override;
    // The patcher edited and the view (not owned).
    t_object *getPatcher() const;
    t_object *getView() const;
    // The content component, shown by the viewport, owned by this component.
    PatcherContentComponent &getContent() const;
    VekViewport &getViewport();
    PatcherZoomContext &getZoomContext() const;
    // Takes the view's "locked" and "presentation" as the component's mode.
    void updateMode(bool animate);
    bool isLocked() const;
    bool isPresentation() const;
    // The viewport fills the component; the content fills the viewport.
    void resized() override;

  private:
    t_object *patcher;
    t_object *view;
    std::unique_ptr<PatcherZoomContext> zoom;
    std::unique_ptr<VekViewport> viewport;
    std::unique_ptr<PatcherContentComponent> content;
    bool locked = true;
    bool presentation = false;
};

// The box a box component shows, or the patcher of a patcher content component; null for any
// other component.
t_object *patcherview_componentobject(juce::Component *component);
