// bpatchercomponent.h: the component a "bpatcher" box shows in one view of its parent patcher:
// a patcher view of the box's inner patcher, scrolled by the box's offset.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "vek_types.h"

class PatcherComponent;

class BPatcherComponent : public juce::Component {
  public:
    BPatcherComponent(t_object *box, t_object *parentview);
    ~BPatcherComponent() override;
    BPatcherComponent(const BPatcherComponent &) = delete;
    BPatcherComponent &operator=(const BPatcherComponent &) = delete;

    t_object *getBox() const { return box; }
    t_object *getParentView() const { return parentView; }
    // The inner view (owned), or null.
    t_object *getInnerView() const { return innerView; }
    // Frees the inner view and, with a patcher, makes a new one of it.
    void bind(t_object *patcher);
    // Scrolls the inner view so that the canvas point minus the box's offset is at the top left.
    void applyOffset();

    void resized() override;
    void paintOverChildren(juce::Graphics &g) override;
    bool hitTest(int x, int y) override;

  private:
    PatcherComponent *innerPatcherComponent() const;
    void paintModule(juce::Graphics &g);

    t_object *box;
    t_object *parentView;
    t_object *innerView = nullptr;
};

// Registers "bpatcher_holder" and gives the "bpatcher" box class its views.
void bpatchercomponent_install();
