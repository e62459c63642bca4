// jedcodeannotation.h: one reported problem of a text editor's code: a red marker in the gutter
// at its line and a strip across the line with its message, positioned as the view scrolls.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include "ui/codeeditor/jedcodeannotationcomponent.h"
#include "vek_dictionary.h"

// What an error dictionary reports.
struct JedErrorReport {
    bool warning = false; // "type" is "warning"
    int line = 1;         // 1-based
    int column = -1;      // kept, not shown
    juce::String message;
    juce::String description;
    bool hasDescription = false;
};

// What the error dictionary reports: "type", "line" (1 when absent), "col", "msg" and
// "description".
JedErrorReport jedcodeannotation_report(t_dictionary *d);
// The dictionary of a "seterror" whose only argument is an object atom holding a live dictionary;
// null for anything else.
t_dictionary *jedcodeannotation_dictionaryarg(t_atom_long argc, t_atom *argv);

class JedCodeAnnotation;

// The marker: a red square with "!"; a click shows or hides the strip's message.
class JedCodeAnnotationButtonComponent : public juce::Component {
  public:
    explicit JedCodeAnnotationButtonComponent(JedCodeAnnotation &annotation);
    void paint(juce::Graphics &g) override;
    void mouseUp(const juce::MouseEvent &e) override;
    bool expanded = true;

  private:
    JedCodeAnnotation &annotation;
};

// The strip across the annotated line, with the message right of the line's text.
class JedCodeAnnotationLineComponent : public juce::Component {
  public:
    explicit JedCodeAnnotationLineComponent(JedCodeAnnotation &annotation);
    void paint(juce::Graphics &g) override;

  private:
    JedCodeAnnotation &annotation;
};

class JedCodeAnnotation {
  public:
    // Adds the marker and strip, hidden, over the area's gutter and code view, then positions
    // them.
    JedCodeAnnotation(JedCodeAnnotationComponent &area, const JedErrorReport &report);
    ~JedCodeAnnotation();
    // Shows marker and strip at the line when it is on screen, else hides them.
    void position();
    // The text shown: the description when there is one, else the message.
    const juce::String &shownText() const;

    JedCodeAnnotationComponent &area;
    juce::CodeEditorComponent &view;
    JedErrorReport report;
    JedCodeAnnotationButtonComponent marker;
    JedCodeAnnotationLineComponent strip;
};
