// jedcodeannotationcomponent.h: a code view with its gutter at the left and the marks of
// reported problems over both; laid out again whenever the view scrolls, resizes or its text
// changes.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

#include "ui/codeeditor/jedlinenumbercomponent.h"

class JedCodeAnnotationComponent : public juce::Component {
  public:
    // The editor stays its owner's; the component shows it right of the gutter.
    explicit JedCodeAnnotationComponent(juce::CodeEditorComponent &editor);
    ~JedCodeAnnotationComponent() override;

    void resized() override;
    // The view scrolled or its text changed: the gutter may widen and the marks move.
    void viewChanged();

    juce::CodeEditorComponent &editor;
    JedLineNumberComponent gutter;
    // Places the marks after each layout; none until set.
    std::function<void()> onLayout;
};
