// signalprobelistener.h: the signal probe. With the preference "probeenable" on, resting the
// mouse on a patch cord asks the cord to probe what flows through it; a cord carrying signal shows
// a bubble by the mouse with the current value and a small level meter, refreshed while the
// mouse stays on the cord. Each patcher component makes one; it deletes itself with the
// component.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "patcherview/canvas/patchercomponentlistener.h"
#include "ui/bubble/mybubblemessagecomponent.h"
#include "vek_types.h"

// What a cord's probe answers: the cord hands this record on, as its further argument, to the
// object that produces the data, so that the object may answer with atoms of its own (the value,
// then the level); one that leaves it empty is shown by the cord's single value.
struct SignalProbeAnswer {
    t_atom_long count;
    t_atom atoms[16];
};

// The probe's bubble: the value text with a meter of 3 dB segments under it.
class SignalBubbleMessageComponent : public MyBubbleMessageComponent {
  public:
    static constexpr int kSegments = 12;
    static const juce::Colour kGreen, kYellow, kOrange, kRed;

    // Segments lit for a level: each stands for 3 dB, all of them at 1.0.
    static int litSegments(double level, int segments = kSegments);
    // Segment i's rectangle for a content width and text height, in content coordinates.
    static juce::Rectangle<int> segmentBounds(int i, int contentWidth, int textHeight,
                                              int segments = kSegments);

    void paintOverBubble(juce::Graphics &g) override;

    double level = 0;
    int numSegments = kSegments;
};

// The third listener of every patcher component.
class SignalProbePatcherComponentListener : public PatcherComponentListener, public juce::Timer {
  public:
    static constexpr int kRefreshMs = 100;
    static constexpr int kTextEveryTicks = 3;
    static constexpr int kMaxAtoms = 16;
    static_assert(sizeof(SignalProbeAnswer::atoms) / sizeof(t_atom) == kMaxAtoms);

    explicit SignalProbePatcherComponentListener(PatcherComponent &owner);
    ~SignalProbePatcherComponentListener() override;

    void patchlineEntered(PatcherComponent &pc) override { start(pc); }
    void lockedPatchlineEntered(PatcherComponent &pc) override { start(pc); }
    void patchlineExited(PatcherComponent &) override { end(); }
    void lockedPatchlineExited(PatcherComponent &) override { end(); }
    void patchlineComponentRemoved(PatcherComponent &, PatchlineComponent &cord) override;
    void patcherComponentDeleted(PatcherComponent &) override;
    // The refresh (public so that tests step it).
    void timerCallback() override;

    SignalBubbleMessageComponent *getBubble() const {
        return dynamic_cast<SignalBubbleMessageComponent *>(bubble.getComponent());
    }
    PatchlineComponent *getProbedCord() const { return probedCord.getComponent(); }
    bool isProbingWithoutBubble() const { return probeWithoutBubble; }
    // The listener a patcher component made, or null.
    static SignalProbePatcherComponentListener *of(const PatcherComponent &component);

    // The text and level a probe's atoms give.
    static juce::String valueText(const t_atom *atoms, t_atom_long count);
    static double valueLevel(const t_atom *atoms, t_atom_long count);

  private:
    void start(PatcherComponent &pc);
    void end();
    // Asks the cord for its value: false when it has none.
    bool probe(juce::String &text, double &level);

    juce::Component::SafePointer<juce::Component> bubble;
    juce::Component::SafePointer<PatchlineComponent> probedCord;
    bool probeWithoutBubble = false;
    t_atom_long probeIndex = -1;
};
