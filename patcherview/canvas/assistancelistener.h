// assistancelistener.h: inlet and outlet assistance. While the mouse rests on an inlet or outlet
// of a box in an unlocked view, a bubble beside the box tells what it is for, a ring marks it
// and the clue window says how to connect.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "patcherview/canvas/patchercomponentlistener.h"

class MyBubbleMessageComponent;

// An invisible child of the patcher component that owns the bubble shown for the hover target;
// deleting it fades the bubble out.
class AssistanceComponent : public juce::Component {
  public:
    static constexpr int kFadeInMs = 200;
    static constexpr int kFadeOutMs = 250;
    static constexpr double kRingStroke = 3.0; // times the zoom

    explicit AssistanceComponent(PatcherComponent &owner);
    ~AssistanceComponent() override;
    // Shows the bubble for the hovered inlet or outlet; nothing for another target.
    void showBubble();
    MyBubbleMessageComponent *getBubble() const;

  private:
    PatcherComponent &owner;
    juce::Component::SafePointer<MyBubbleMessageComponent> bubble;
};

// The first listener of every patcher component.
class AssistancePatcherComponentListener : public PatcherComponentListener {
  public:
    AssistancePatcherComponentListener() = default;
    ~AssistancePatcherComponentListener() override;
    AssistanceComponent *getAssistance() const { return assistance.get(); }

    void patcherComponentDeleted(PatcherComponent &pc) override;
    void outletEntered(PatcherComponent &pc) override;
    void outletExited(PatcherComponent &pc) override;
    void inletEntered(PatcherComponent &pc) override;
    void inletExited(PatcherComponent &pc) override;
    void connectionStarted(PatcherComponent &pc) override;
    void connectionEnded(PatcherComponent &pc) override;

  private:
    void showAssistance(PatcherComponent &pc);
    void ioletEntered(PatcherComponent &pc, bool outlet);
    void exited();

    std::unique_ptr<AssistanceComponent> assistance;
    bool connecting = false;
};
