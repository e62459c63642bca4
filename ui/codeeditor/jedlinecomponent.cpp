// jed line component: the status line's texts, its painting, and the click on an error status.
#include "ui/codeeditor/jedlinecomponent.h"

#include "runtime/host/object.h"
#include "runtime/host/servicehooks.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Paints the caret and mouse lines at the left and the owner's error status at the right, and
// turns a click on that status into a "selectline" message. Mouse events of the editor and of this
// component reach the same callbacks and are told apart by eventComponent. The status is not
// stored but asked of the owner at each paint, move or click, while the line numbers are kept
// 0-based and shown plus one.
const juce::Colour jedline_background(210, 210, 210);
const juce::Colour jedline_rule(83, 83, 83);
constexpr float jedline_fontheight = 12.5f;
constexpr int jedline_textx = 10;
constexpr int jedline_statuspad = 15;
constexpr int jedline_numberoffset = 5; // the line number starts this far after "line"

juce::Font jedline_font() {
    return juce::Font("Arial", jedline_fontheight, juce::Font::bold);
}

juce::String jedline_tr(const char *text) {
    return juce::String::fromUTF8(translation_hooks().gensym_tr(text)->s_name);
}

int jedline_textwidth(const juce::String &text) {
    return juce::roundToInt(jedline_font().getStringWidthFloat(text));
}

} // namespace

JedLineComponent::JedLineComponent(t_object *ownerobj, JedCodeEditorComponent &codeeditor)
    : owner(ownerobj), editor(codeeditor) {
    // True includes the editor's child components, so events may arrive with a child's
    // coordinates. The editor must outlive this object, whose destructor unregisters from it.
    editor.addMouseListener(this, true);
    editor.caretMoved.addChangeListener(this);
    refreshCaretLine();
}

JedLineComponent::~JedLineComponent() {
    editor.caretMoved.removeChangeListener(this);
    editor.removeMouseListener(this);
}

juce::String JedLineComponent::leftText() const {
    juce::String text;
    if (mouseLine >= 0)
        text << jedline_tr("Cursor Line") << ": " << juce::String(mouseLine + 1) << "   ";
    if (caretLine >= 0)
        text << jedline_tr("Insertion Point Line") << ": " << juce::String(caretLine + 1);
    return text;
}

juce::String JedLineComponent::errorStatus() const {
    if (!owner || !object_valid(owner) || !zgetfn(owner, gensym("geterrorstatus"))) return {};
    const char *text = nullptr;
    // The owner writes its text pointer through the address passed; if it leaves it null, the
    // status counts as empty.
    object_method(owner, gensym("geterrorstatus"), &text);
    return text ? juce::String::fromUTF8(text) : juce::String();
}

int JedLineComponent::statusAreaWidth() const {
    const int width = jedline_textwidth(errorStatus()) + jedline_statuspad;
    // At a width of 400, a text of 180 gives an area of 195, while one of 190 gives 205, over
    // half, and so takes the whole 400.
    return width > getWidth() / 2 ? getWidth() : width;
}

int JedLineComponent::statusLine(const juce::String &status) {
    const int at = status.indexOf("line");
    if (at < 0) return 0;
    return status.substring(at + jedline_numberoffset)
        .initialSectionContainingOnly("0123456789")
        .getIntValue();
}

bool JedLineComponent::isClickable(int x) const {
    // The word "line" is enough here even without a number after it; mouseUp drops the click when
    // no line above 0 is found.
    return errorStatus().contains("line") && x > getWidth() - statusAreaWidth();
}

void JedLineComponent::paint(juce::Graphics &g) {
    g.fillAll(jedline_background);
    g.setColour(jedline_rule);
    g.drawHorizontalLine(0, 0.0f, static_cast<float>(getWidth()));
    juce::Font font = jedline_font();
    g.setFont(font);
    g.setColour(juce::Colours::black);
    const juce::String left = leftText();
    if (left.isNotEmpty())
        g.drawText(left, jedline_textx, 0, jedline_textwidth(left) + 5, getHeight(),
                   juce::Justification::centredLeft, false);
    const juce::String status = errorStatus();
    if (status.isEmpty()) return;
    const int area = statusAreaWidth();
    g.setFont(hover ? font.withStyle(juce::Font::bold | juce::Font::underlined) : font);
    // The text ends 15 pixels short of the right edge, and is cut with an ellipsis when it does
    // not fit.
    g.drawText(status, getWidth() - area, 0, area - jedline_statuspad, getHeight(),
               juce::Justification::centredRight, true);
}

void JedLineComponent::editorMouseMoved(const juce::MouseEvent &e) {
    // Converts from the child under the mouse to the editor's own coordinates, which getPositionAt
    // expects.
    const juce::MouseEvent at = e.getEventRelativeTo(&editor);
    const int line = editor.getPositionAt(at.x, at.y).getLineNumber();
    if (line == mouseLine) return;
    mouseLine = line;
    repaint();
}

void JedLineComponent::mouseMove(const juce::MouseEvent &e) {
    if (e.eventComponent != this) {
        editorMouseMoved(e);
        return;
    }
    const bool clickable = isClickable(e.x);
    setMouseCursor(clickable ? juce::MouseCursor::PointingHandCursor
                             : juce::MouseCursor::NormalCursor);
    if (clickable == hover) return;
    hover = clickable;
    repaint();
}

void JedLineComponent::mouseExit(const juce::MouseEvent &e) {
    // Leaving one of the editor's children is ignored, since the mouse may still be over the
    // editor.
    if (e.eventComponent != this && e.eventComponent != &editor) return;
    if (!hover && mouseLine < 0) return;
    hover = false;
    mouseLine = -1;
    repaint();
}

void JedLineComponent::mouseUp(const juce::MouseEvent &e) {
    if (e.eventComponent != this) {
        // A click in the editor can move the caret without a caretMoved message, so the line is
        // read again here.
        refreshCaretLine();
        return;
    }
    if (!isClickable(e.x)) return;
    const int line = statusLine(errorStatus());
    if (line > 0 && owner && object_valid(owner))
        object_method(owner, gensym("selectline"), static_cast<t_atom_long>(line));
}

void JedLineComponent::changeListenerCallback(juce::ChangeBroadcaster *) {
    refreshCaretLine();
}

void JedLineComponent::refreshCaretLine() {
    const int line = editor.getCaretPos().getLineNumber();
    if (line == caretLine) return;
    caretLine = line;
    repaint();
}
