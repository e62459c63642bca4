// jedcodeannotation: the marker and strip of a reported problem, their placement and painting.
#include "ui/codeeditor/jedcodeannotation.h"

#include "runtime/host/object.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Turns a problem reported as a dictionary into a marker and a strip laid over a code view. The
// message's argument is checked first, then copied into a plain report, which the annotation keeps
// for as long as it exists. A click on the marker flips its expanded flag, and the strip's
// painting reads that flag. position has to run again whenever the view scrolls or its line height
// changes, as the places are worked out from the first line on screen.
constexpr int jedannotation_inset = 4;

// The line's text with every tab widened to the next multiple of the tab width.
juce::String jedannotation_expandtabs(const juce::String &line, int tabwidth) {
    juce::String out;
    for (int i = 0; i < line.length(); i++) {
        if (line[i] != '\t') {
            out += juce::String::charToString(line[i]);
            continue;
        }
        // Adds at least one space, so a tab already on a stop moves to the next: at width 4, "ab"
        // and a tab reach column 4, "abcd" and a tab reach 8. A width of 0 gives one space.
        do
            out += " ";
        while (tabwidth > 0 && out.length() % tabwidth != 0);
    }
    return out;
}

} // namespace

// Keys that are missing leave the report's defaults. The strings are copied, so the report does
// not depend on the dictionary afterwards.
JedErrorReport jedcodeannotation_report(t_dictionary *d) {
    JedErrorReport r;
    t_symbol *type = nullptr;
    if (dictionary_getsym(d, gensym("type"), &type) == 0 && type == gensym("warning"))
        r.warning = true;
    t_atom_long value = 0;
    if (dictionary_getlong(d, gensym("line"), &value) == 0) r.line = static_cast<int>(value);
    if (dictionary_getlong(d, gensym("col"), &value) == 0) r.column = static_cast<int>(value);
    const char *text = nullptr;
    if (dictionary_getstring(d, gensym("msg"), &text) == 0 && text)
        r.message = juce::String::fromUTF8(text);
    // Cleared so that the message's pointer cannot pass for a description.
    text = nullptr;
    if (dictionary_getstring(d, gensym("description"), &text) == 0 && text) {
        r.description = juce::String::fromUTF8(text);
        // Kept apart from the text because an empty description still takes the place of the
        // message.
        r.hasDescription = true;
    }
    return r;
}

t_dictionary *jedcodeannotation_dictionaryarg(t_atom_long argc, t_atom *argv) {
    if (argc != 1 || !argv || atom_gettype(argv) != ATOM_OBJ) return nullptr;
    auto *d = static_cast<t_object *>(atom_getobj(argv));
    // The class is checked before the cast below, which is valid only for a dictionary.
    if (!d || !object_valid(d) || object_classname(d) != gensym("dictionary")) return nullptr;
    return reinterpret_cast<t_dictionary *>(d);
}

JedCodeAnnotationButtonComponent::JedCodeAnnotationButtonComponent(JedCodeAnnotation &owner)
    : annotation(owner) {}

void JedCodeAnnotationButtonComponent::paint(juce::Graphics &g) {
    g.setColour(juce::Colour(255, 35, 35));
    g.fillRect(getLocalBounds().reduced(1));
    const juce::Font font = annotation.view.getFont();
    g.setFont(font);
    g.setColour(juce::Colour(224, 255, 255));
    // Centres the sign: with a width of 16 and a sign 4 wide, it starts at 8 - 2 = 6.
    const float x = static_cast<float>(getWidth()) * 0.5f - font.getStringWidthFloat("!") * 0.5f;
    g.drawSingleLineText("!", juce::roundToInt(x), juce::roundToInt(font.getAscent() + 1.0f));
}

void JedCodeAnnotationButtonComponent::mouseUp(const juce::MouseEvent &) {
    expanded = !expanded;
    // The marker looks the same in both states, so only the strip is repainted.
    annotation.strip.repaint();
}

JedCodeAnnotationLineComponent::JedCodeAnnotationLineComponent(JedCodeAnnotation &owner)
    : annotation(owner) {
    setInterceptsMouseClicks(false, false); // the text under the strip stays editable
}

void JedCodeAnnotationLineComponent::paint(juce::Graphics &g) {
    // A collapsed strip stays a visible component and simply draws nothing.
    if (!annotation.marker.expanded) return;
    juce::CodeEditorComponent &view = annotation.view;
    // Report lines count from 1, document lines from 0. Tabs are widened so that the length equals
    // the columns on screen.
    const juce::String line = jedannotation_expandtabs(
        view.getDocument().getLine(annotation.report.line - 1), view.getTabSize());
    // Starts two columns and 4 pixels past the line's end: 10 characters at a width of 7 give 12 *
    // 7 + 4 = 88.
    const int x0 =
        juce::roundToInt(static_cast<float>(line.length() + 2) * view.getCharWidth()) + 4;
    g.setFont(view.getFont());
    g.setColour(juce::Colour(30, 30, 30));
    g.drawFittedText(annotation.shownText(), x0, 0, getWidth() - jedannotation_inset - x0,
                     getHeight(), juce::Justification::centredRight, 1, 0.85f);
    const float h = static_cast<float>(getHeight());
    // Drawn over the message, which shows through because the colours are translucent.
    juce::ColourGradient shade(
        juce::Colour(255, 255, 255).withAlpha(static_cast<juce::uint8>(204)), 0, 0,
        juce::Colour(46, 46, 46).withAlpha(static_cast<juce::uint8>(25)), 0, h, false);
    shade.addColour(0.48, juce::Colour(193, 193, 193).withAlpha(static_cast<juce::uint8>(38)));
    shade.addColour(0.52, juce::Colour(46, 46, 46).withAlpha(static_cast<juce::uint8>(25)));
    g.setGradientFill(shade);
    g.fillRect(getLocalBounds());
    g.setColour(juce::Colour(229, 229, 229));
    g.drawHorizontalLine(0, 0, static_cast<float>(getWidth()));
    g.setColour(juce::Colour(209, 209, 209));
    g.drawHorizontalLine(getHeight() - 1, 0, static_cast<float>(getWidth()));
}

JedCodeAnnotation::JedCodeAnnotation(JedCodeAnnotationComponent &owner,
                                     const JedErrorReport &reported)
    : area(owner), view(owner.editor), report(reported), marker(*this), strip(*this) {
    // addChildComponent leaves both hidden; position then decides whether they show.
    area.addChildComponent(strip);
    area.addChildComponent(marker);
    position();
}

JedCodeAnnotation::~JedCodeAnnotation() {
    // The area does not own the two components, which are members here, so they are taken out
    // before they are destroyed.
    area.removeChildComponent(&marker);
    area.removeChildComponent(&strip);
}

const juce::String &JedCodeAnnotation::shownText() const {
    return report.hasDescription ? report.description : report.message;
}

void JedCodeAnnotation::position() {
    const int first = view.getFirstLineOnScreen();
    const int last =
        std::min(first + 1 + view.getNumLinesOnScreen(), view.getDocument().getNumLines());
    const bool shown = report.line >= first + 1 && report.line <= last;
    marker.setVisible(shown);
    strip.setVisible(shown);
    if (!shown) return;
    const int height = view.getLineHeight();
    const int y = (report.line - first - 1) * height;
    marker.setBounds(jedannotation_inset, y, height, height);
    strip.setBounds(area.gutter.getWidth(), y, view.getWidth(), height);
    marker.repaint();
    strip.repaint();
}
