// boxcomponent.h: the component that shows one box in a patcher view.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "vek_types.h"

class BoxComponent : public juce::Component {
  public:
    explicit BoxComponent(t_object *box);
    ~BoxComponent() override;
    // The box object shown (not owned).
    t_object *getBox() const;

  private:
    t_object *box;
};

// The component that shows the box in the view (its "boxcomponent"), or null.
juce::Component *patcherview_boxcomponent(t_object *view, t_object *box);
