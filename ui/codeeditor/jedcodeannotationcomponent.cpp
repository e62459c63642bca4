// jed code annotation component: the layout of gutter and code view.
#include "ui/codeeditor/jedcodeannotationcomponent.h"

#include <algorithm>

// Gives the gutter its wanted width at the left and the code view the rest, then calls onLayout so
// marks can follow. A view change redoes the layout only when the gutter's width must change;
// otherwise only onLayout runs.
JedCodeAnnotationComponent::JedCodeAnnotationComponent(juce::CodeEditorComponent &codeeditor)
    : editor(codeeditor), gutter(codeeditor) {
    addAndMakeVisible(editor);
    addAndMakeVisible(gutter);
}

JedCodeAnnotationComponent::~JedCodeAnnotationComponent() {
    removeChildComponent(&editor);
}

void JedCodeAnnotationComponent::resized() {
    // Capped so that the editor's width cannot go negative in a narrow frame.
    const int width = std::min(getWidth(), gutter.gutterWidth());
    gutter.setBounds(0, 0, width, getHeight());
    editor.setBounds(width, 0, getWidth() - width, getHeight());
    if (onLayout) onLayout();
}

void JedCodeAnnotationComponent::viewChanged() {
    if (gutter.getWidth() != std::min(getWidth(), gutter.gutterWidth()))
        resized();
    else if (onLayout)
        onLayout();
    gutter.update();
}
