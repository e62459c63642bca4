// sizinglistener.h: the editing aid that follows boxes being moved or resized in an unlocked
// view: it snaps them to other boxes, to straight cords and to the grid, shows alignment guides
// where an edge or centre lines up, and reports the offset or size in a layout bubble or in the
// clue window. Each patcher component makes one; it deletes itself with the component.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "patcherview/canvas/patchercomponentlistener.h"
#include "vek_types.h"

class AlignmentGuideComponent;
class MyBubbleMessageComponent;

class SizingPatcherComponentListener : public PatcherComponentListener, public juce::Timer {
  public:
    static constexpr int kGuideLingerMs = 950;

    explicit SizingPatcherComponentListener(PatcherComponent &owner);
    ~SizingPatcherComponentListener() override;

    void patcherComponentDeleted(PatcherComponent &) override;
    void boxMoveStarted(PatcherComponent &, bool byMouse) override;
    void boxMoved(PatcherComponent &) override;
    void boxMoveEnded(PatcherComponent &) override;
    void boxSizeStarted(PatcherComponent &, bool byMouse) override;
    void boxSized(PatcherComponent &) override;
    void boxSizeEnded(PatcherComponent &) override;
    // The guides' linger after a keyboard gesture ends (public so that tests step it).
    void timerCallback() override;

    // The guide at an aligned x and the one at an aligned y, or null.
    AlignmentGuideComponent *getVerticalGuide() const { return verticalGuide.get(); }
    AlignmentGuideComponent *getHorizontalGuide() const { return horizontalGuide.get(); }
    MyBubbleMessageComponent *getLayoutBubble() const;
    // The listener a patcher component made, or null.
    static SizingPatcherComponentListener *of(const PatcherComponent &component);

    // One snapping step's result, in canvas units.
    struct Corrections {
        double left = 0, top = 0, right = 0, bottom = 0;
    };

    // What one step works on (private to the listener's code).
    struct Step;

  private:
    void start(bool byMouse);
    void end();
    void deleteGuides();
    void fadeOutGuides();
    void showBubble();
    void dismissBubble();
    Corrections snap(Step &step, int flags);
    void report(Step &step, const char *headline, const juce::String &text);

    juce::Component::SafePointer<juce::Component> layoutBubble;
    PatcherComponent *owner;
    bool moving = false;
    bool sizing = false;
    bool mouseGesture = false;
    std::unique_ptr<AlignmentGuideComponent> verticalGuide;
    std::unique_ptr<AlignmentGuideComponent> horizontalGuide;
    juce::uint32 lingerEnd = 0; // the guides of a keyboard gesture go then
};
