// jedcodeeditorcomponent: the keys, indentation, word selection and find of the code view.
#include "ui/codeeditor/jedcodeeditorcomponent.h"

#include <algorithm>
#include <cstring>

#include "runtime/host/object.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_textforms.h"

namespace {

// Handles the keys, pasting, indentation, word selection and searching of the code view. A key is
// tried in turn as paste, Ctrl+Return, undo or redo and plain Return; what is left goes to the
// toolkit's editor. Paste keys only message the owner when there is one, and pasteFromClipboard
// does the insertion, expanding compressed text first. Caret moves made here are announced through
// caretMoved, while scrolling and resizing call onViewMoved.
bool jedcode_isletter(juce::juce_wchar c) {
    return juce::CharacterFunctions::isLetter(c) || c == '_';
}

// One step of the word rule: letters, digits and "_" always; "." only before any letter or "_".
bool jedcode_wordstep(juce::juce_wchar c, bool &sawletter) {
    if (jedcode_isletter(c)) {
        sawletter = true;
        return true;
    }
    return juce::CharacterFunctions::isDigit(c) || (c == '.' && !sawletter);
}

// An owner that takes the message typed with a result atom (a code box's "paste") gets it so;
// one that takes it as a call (a text editor's) gets the call; one without it gets nothing.
void jedcode_sendowner(t_object *owner, const char *selector) {
    if (!owner || !object_valid(owner)) {
        object_warn(nullptr, "method %s called on invalid object", selector);
        return;
    }
    t_symbol *s = gensym(selector);
    if (!zgetfn(owner, s)) return;
    t_atom result;
    // The typed call comes first; the plain call is made only when the typed one reports an error,
    // so an owner that accepts the typed form gets the message once.
    if (object_method_typed(owner, s, 0, nullptr, &result) != VEK_ERR_NONE) object_method(owner, s);
}

bool jedcode_isundo(const juce::KeyPress &key, bool redo) {
    const juce::ModifierKeys mods = key.getModifiers();
    // Lowered so that "Z" and "z" compare alike whichever code the platform reports.
    const int code =
        juce::CharacterFunctions::toLowerCase(static_cast<juce::juce_wchar>(key.getKeyCode()));
    if (!mods.isCommandDown() || mods.isAltDown()) return false;
    // Shift must agree with the question asked: Ctrl+Z answers true for undo only, Ctrl+Shift+Z
    // for redo only.
    if (code == 'z') return mods.isShiftDown() == redo;
    return redo && code == 'y' && !mods.isShiftDown();
}

// The program clipboard's text (kind 1), empty when it holds none.
std::string jedcode_clipboardtext() {
    std::string text;
    // The clipboard object lives for this one read; both it and the handle are freed here, and the
    // text leaves as a copy.
    auto *board = static_cast<t_object *>(object_new(gensym("nobox"), gensym("clipboard")));
    if (!board) return text;
    if (t_handle *h = sysmem_newhandle(0)) {
        auto got = reinterpret_cast<t_ptr_int>(
            object_method(board, gensym("getdata"), h, reinterpret_cast<void *>(1)));
        const t_ptr_size size = sysmem_handlesize(h);
        // The length stops at the first zero byte or at the handle's size, whichever comes first,
        // so an unterminated buffer is not read past its end.
        if (got == 0 && h->h_data) text.assign(h->h_data, strnlen(h->h_data, size));
        sysmem_freehandle(h);
    }
    object_free(board);
    return text;
}

} // namespace

std::string jedcodeeditor_pastetext(const std::string &clip) {
    const auto len = static_cast<t_ptr_int>(clip.size());
    if (!compression_hasmarker(clip.c_str(), len)) return clip;
    std::string out;
    if (t_handle *h = sysmem_newhandle(0)) {
        if (compression_decompressjson_marked(clip.c_str(), len, h) == 0 && h->h_data)
            out.assign(h->h_data, strnlen(h->h_data, sysmem_handlesize(h)));
        sysmem_freehandle(h);
    }
    return out.empty() ? clip : out; // a stream that inflates to nothing did not decode
}

bool JedCodeEditorComponent::pasteFromClipboard() {
    const std::string text = jedcodeeditor_pastetext(jedcode_clipboardtext());
    if (text.empty()) return false;
    // The transactions before and after make the paste an undo step of its own, apart from typing
    // on either side of it.
    getDocument().newTransaction();
    insertTextAtCaret(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
    getDocument().newTransaction();
    caretMoved.sendChangeMessage();
    return true;
}

JedCodeEditorComponent::JedCodeEditorComponent(juce::CodeDocument &doc,
                                               juce::CodeTokeniser *tokeniser, t_object *ownerobj)
    : juce::CodeEditorComponent(doc, tokeniser), owner(ownerobj),
      hasTokeniser(tokeniser != nullptr) {}

bool JedCodeEditorComponent::keyPressed(const juce::KeyPress &key) {
    const juce::ModifierKeys mods = key.getModifiers();
    const bool paste = (key.getKeyCode() == 'V' || key.getKeyCode() == 'v') &&
                       mods.isCommandDown() && !mods.isShiftDown() && !mods.isAltDown();
    // With an owner the key is used up here and the owner decides what to paste; without one it
    // falls through to the base class at the end.
    if ((paste || (key.getKeyCode() == juce::KeyPress::insertKey && mods.isShiftDown())) && owner) {
        jedcode_sendowner(owner, "paste");
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::returnKey && mods.isCommandDown()) {
        // The listener added last is told first. The key is consumed even when nobody listens, so
        // no line break is typed.
        for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
            (*it)->commandReturnPressed();
        return true;
    }
    if (jedcode_isundo(key, false) || jedcode_isundo(key, true)) {
        if (jedcode_isundo(key, true))
            redo();
        else
            undo();
        caretMoved.sendChangeMessage();
        return true;
    }
    // Return with a modifier other than Command is left to the base class and gets no automatic
    // indentation.
    if (key.getKeyCode() == juce::KeyPress::returnKey && !mods.isAnyModifierKeyDown()) {
        insertNewLine();
        caretMoved.sendChangeMessage();
        return true;
    }
    // The base class does not say whether it moved the caret, so the position is compared before
    // and after; keys that leave it in place send no message.
    const int before = getCaretPos().getPosition();
    const bool handled = juce::CodeEditorComponent::keyPressed(key);
    if (key.getKeyCode() == juce::KeyPress::escapeKey && owner)
        jedcode_sendowner(owner, "finddoneclicked");
    if (getCaretPos().getPosition() != before) caretMoved.sendChangeMessage();
    return handled;
}

void JedCodeEditorComponent::editorViewportPositionChanged() {
    // The base class goes first so that the callback reads the view's new position.
    juce::CodeEditorComponent::editorViewportPositionChanged();
    if (onViewMoved) onViewMoved();
}

void JedCodeEditorComponent::resized() {
    juce::CodeEditorComponent::resized();
    if (onViewMoved) onViewMoved();
}

void JedCodeEditorComponent::insertNewLine() {
    juce::CodeDocument &doc = getDocument();
    const juce::CodeDocument::Position at = getCaretPos();
    // Copied before the break goes in, because the tabs are counted from the line as it was.
    const juce::String line = doc.getLine(at.getLineNumber());
    const juce::juce_wchar next = at.getCharacter();
    const bool atend =
        next == '\r' || next == '\n' || next == 0 || at.getIndexInLine() >= line.length() - 1;
    int tabs = 0;
    if (hasTokeniser && atend) {
        // For a line of one tab followed by "if (x) {" this counts 1 leading tab and 1 brace, so
        // the new line gets 2 tabs.
        while (tabs < line.length() && line[tabs] == '\t')
            tabs++;
        for (int i = 0; i < line.length(); i++)
            if (line[i] == '{') tabs++;
    }
    insertTextAtCaret(doc.getNewLineCharacters());
    for (int i = 0; i < tabs; i++)
        insertTextAtCaret("\t");
}

juce::Range<int> JedCodeEditorComponent::wordAround(int index) const {
    juce::CodeDocument &doc = getDocument();
    const juce::CodeDocument::Position at(doc, index);
    const juce::String line = doc.getLine(at.getLineNumber());
    const int linestart = at.getPosition() - at.getIndexInLine();
    int end = at.getIndexInLine();
    // Both walks share the flag, so a letter met to the right also bars a "." to the left. In
    // "a.b" from index 2, "b" sets it and the walk left stops at once, giving 2 to 3. In "3.14"
    // from index 2 it stays unset and the result is 0 to 4.
    bool sawletter = false;
    while (end < line.length() && jedcode_wordstep(line[end], sawletter))
        end++;
    int start = at.getIndexInLine();
    // Looks at the character before the index, so index 2 in "ab cd", the space, still finds "ab".
    // With no word character on either side the range is empty.
    while (start > 0 && jedcode_wordstep(line[start - 1], sawletter))
        start--;
    return {linestart + start, linestart + end};
}

void JedCodeEditorComponent::mouseDoubleClick(const juce::MouseEvent &e) {
    const juce::Range<int> word = wordAround(getPositionAt(e.x, e.y).getPosition());
    selectMatch(word.getStart(), word.getLength());
}

void JedCodeEditorComponent::selectMatch(int start, int length) {
    juce::CodeDocument &doc = getDocument();
    // The first move drops any old selection and fixes its start; the second extends it. The caret
    // ends after the match, which findNext and findPrevious rely on to go on from there.
    moveCaretTo(juce::CodeDocument::Position(doc, start), false);
    moveCaretTo(juce::CodeDocument::Position(doc, start + length), true);
    caretMoved.sendChangeMessage();
}

bool JedCodeEditorComponent::findNext(const juce::String &text) {
    if (text.isEmpty()) return false;
    const juce::String all = getDocument().getAllContent().toLowerCase();
    const juce::String wanted = text.toLowerCase();
    // The caret stands after the last match, so matches do not overlap: "aa" in "aaaa" is found at
    // 0, then at 2, then at 0 again by the search from the start below.
    int at = all.indexOf(getCaretPos().getPosition(), wanted);
    if (at < 0) at = all.indexOf(wanted);
    if (at < 0) return false;
    selectMatch(at, wanted.length());
    if (isShowing()) grabKeyboardFocus();
    return true;
}

bool JedCodeEditorComponent::findPrevious(const juce::String &text) {
    if (text.isEmpty()) return false;
    const juce::String all = getDocument().getAllContent().toLowerCase();
    const juce::String wanted = text.toLowerCase();
    // Leaves out the last character of a match that ends at the caret, or the same match would be
    // found again. For "ab" in "ab ab" with the caret at 5, only "ab a" is searched and 0 is
    // found; from caret 2 nothing is left and the search wraps to 3.
    const int before = getCaretPos().getPosition() - 1;
    int at = before > 0 ? all.substring(0, before).lastIndexOf(wanted) : -1;
    if (at < 0) at = all.lastIndexOf(wanted);
    if (at < 0) return false;
    selectMatch(at, wanted.length());
    if (isShowing()) grabKeyboardFocus();
    return true;
}

void JedCodeEditorComponent::addJedListener(JedListener *listener) {
    // Adding a listener twice has no effect, so one removal is enough. The pointers are not owned:
    // a listener must be removed before it is destroyed.
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void JedCodeEditorComponent::removeJedListener(JedListener *listener) {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}
