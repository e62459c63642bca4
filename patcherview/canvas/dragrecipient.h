// dragrecipient.h: the drag target the box and patcher components share. The toolkit's drag
// carries a description text; the recipient finds the drag it names and turns the toolkit's
// drag events into "acceptsdrag", "dragenter", "dragmove", "dragexit" and "dragdrop" to its
// target object (the box, or the patcher), showing in the clue window what a drop would do.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "vek_types.h"

struct t_jdrag;

class DragRecipient : public juce::DragAndDropTarget {
  public:
    ~DragRecipient() override;
    bool isInterestedInDragSource(const SourceDetails &details) override;
    void itemDragEnter(const SourceDetails &details) override;
    void itemDragMove(const SourceDetails &details) override;
    void itemDragExit(const SourceDetails &details) override;
    void itemDropped(const SourceDetails &details) override;

    // The object the messages go to (asked once, then kept) and the view (asked each time).
    virtual t_object *getDragTarget() { return nullptr; }
    virtual t_object *getDragView() { return nullptr; }
    // The component whose points a drop turns into screen coordinates.
    void setComponent(juce::Component *c) { recipientComponent = c; }

    // The headline and text the clue window shows while a drag moves over the target.
    static juce::String clueHeadline(t_jdrag *drag, t_object *target);
    static juce::String clueText(t_jdrag *drag, bool alt);

  protected:
    // The target (kept), the view and the drag the description names; false when the event is
    // to be ignored.
    bool resolve(const SourceDetails &details, t_object *&view, t_jdrag *&drag);
    // Sends "dragdrop" with the point.
    void sendDrop(t_jdrag *drag, t_object *view, juce::Component *source, int x, int y);

    t_object *recipientTarget = nullptr;
    juce::Component *recipientComponent = nullptr;
};
