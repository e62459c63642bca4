// sketchbox.h: the box class "sketch", which puts a sketch's picture into a patcher: every
// message it receives goes to a sketch of the box's size, and each patcher view shows the
// picture scaled to the box.
#pragma once

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "vek_jbox.h"

class SketchBoxComponent;

struct t_sketchbox {
    t_jbox b;
    t_object *sketch; // the "sketch" of namespace "nobox" it drives; owned
    std::vector<std::unique_ptr<SketchBoxComponent>> *views;
};

class SketchBoxComponent : public juce::Component {
  public:
    explicit SketchBoxComponent(t_sketchbox *box) : box_(box) {}
    void paint(juce::Graphics &g) override;

  private:
    t_sketchbox *box_;
};

// The sketch's picture as an opaque image of its bitmap's size; a null image without one.
juce::Image sketchbox_image(t_object *sketch);
// Registers "sketch" in "box"; once.
void sketchbox_initclass();
