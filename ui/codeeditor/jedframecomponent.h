// jedframecomponent.h: the content of a text editor window: the find bar at the top (hidden at
// first), the text editor's code view below it and the status line at the foot.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

#include "ui/codeeditor/jedlinecomponent.h"
#include "ui/codeeditor/jedtexteditor.h"
#include "ui/findbar/findcomponent.h"

class JedFrameComponent : public juce::Component {
  public:
    JedFrameComponent(t_object *owner, t_symbol *syntax);
    ~JedFrameComponent() override;

    void resized() override;
    // Shows the find bar with its text selected, or hides it; lays the frame out again.
    void showFindBar(bool shown);
    // Makes a new text editor for the syntax, keeping the text (the undo history goes).
    void rebuild(t_symbol *syntax);

    std::unique_ptr<JedTextEditor> textEditor;
    FindComponent findBar;
    std::unique_ptr<JedLineComponent> statusLine; // follows the text editor's code view

  private:
    t_object *owner;
};
