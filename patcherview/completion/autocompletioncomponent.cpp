// auto completion component: the popup's life with the editor: what it asks the provider for the
// typed text, inline completion of the name, the keys it takes, and its window.
#include "patcherview/completion/autocompletioncomponent.h"

#include <algorithm>
#include <string>

#include "patcher/jnewobj.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr juce::uint8 kGreyStrip = 202;
constexpr float kStripDarken = 0.3f;

const juce::Colour &background() {
    static const juce::Colour c(222, 228, 234);
    return c;
}

// One size shared by all popups for the life of the program; it stays (0, 0) until the user
// resizes one, which means size to the rows.
juce::Point<int> &user_size() {
    static juce::Point<int> size;
    return size;
}

// A null provider understands nothing, so callers need no null check of their own.
bool understands(t_object *provider, const char *selector) {
    return provider && zgetfn(provider, gensym(selector));
}

// The text up to its first space.
juce::String first_word(const juce::String &text) {
    return text.upToFirstOccurrenceOf(" ", false, false);
}

// The byte offset in the UTF-8 form of the text of a character index.
t_ptr_int byte_offset(const juce::String &text, int index) {
    return static_cast<t_ptr_int>(text.substring(0, index).getNumBytesAsUTF8());
}

// The character index in the text of a byte offset of its UTF-8 form.
int character_index(const juce::String &text, t_atom_long offset) {
    const std::string utf8 = text.toStdString();
    const size_t n = std::min(utf8.size(), static_cast<size_t>(std::max<t_atom_long>(offset, 0)));
    return juce::String::fromUTF8(utf8.data(), static_cast<int>(n)).length();
}

} // namespace

// The window starts off the desktop; show() puts it there when there is something to list. It
// refuses keyboard focus in every way so that typing stays in the editor, whose changes and
// movements it watches.
AutoCompletionComponent::AutoCompletionComponent(juce::TextEditor &e, t_object *p,
                                                 std::function<void()> onTaken)
    : juce::ResizableWindow({}, false), juce::ComponentMovementWatcher(&e), editor(e), provider(p),
      taken(std::move(onTaken)) {
    setOpaque(true);
    userSizing.setSizeLimits(kMinWidth, kMinHeight, kMaxSide, kMaxSide);
    setConstrainer(&userSizing);
    setResizable(true, false);
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    setBroughtToFrontOnMouseClick(false);
    editor.addListener(this);
}

// The editor must still exist here, since the listener is taken off it. The list is built on this
// object, so dismiss() drops it before the names are freed.
AutoCompletionComponent::~AutoCompletionComponent() {
    dismiss();
    editor.removeListener(this);
    freeNames();
    freeInfo();
}

juce::Point<int> AutoCompletionComponent::userSize() {
    return user_size();
}

void AutoCompletionComponent::resetProgramState() {
    resetSections();
    user_size() = {};
}

// Asks the provider which part of the text the caret is in, then lists names for an object name or
// hands over to updateInfo. With autoComplete false the names are listed but nothing is added to
// the text.
void AutoCompletionComponent::update(bool autoComplete) {
    juce::String text = editor.getText();
    if (text.isEmpty()) return dismiss();
    const int oldMode = mode;
    if (understands(provider, "tokenmode")) {
        const std::string utf8 = text.toStdString();
        const char *rest = nullptr;
        auto answer = reinterpret_cast<t_ptr_int>(
            object_method(provider, gensym("tokenmode"), utf8.c_str(),
                          byte_offset(text, editor.getCaretPosition()), &rest));
        // Any answer other than Arguments or Attributes is treated as ObjectName. A provider
        // without "tokenmode" leaves the mode as it was.
        mode = answer == Arguments || answer == Attributes ? static_cast<int>(answer) : ObjectName;
        // The text is narrowed to what the provider points at. That pointer may lead into utf8, so
        // it is copied while utf8 is still alive.
        text = juce::String::fromUTF8(rest ? rest : utf8.c_str());
    }
    // A row chosen in one mode means nothing in another, so the selection and its description are
    // cleared.
    if (mode != oldMode && list) {
        list->deselectAllRows();
        if (content) content->setDescription({});
    }
    // Checked again because the provider may have narrowed the text to nothing.
    if (text.isEmpty()) return dismiss();
    if (mode == ObjectName) {
        queryNames(text);
        if (autoComplete && mode == ObjectName) completeInline();
        if (isShown()) describeTypedName();
        return;
    }
    updateInfo(text, oldMode);
}

// Asks for up to three groups of names matching the first word, so "cycle~ 440" is looked up as
// "cycle~". The provider allocates the arrays and this object frees them.
void AutoCompletionComponent::queryNames(const juce::String &text) {
    const std::string pattern = first_word(text).toStdString();
    std::array<Names, 3> found;
    t_atom_long total = 0;
    for (t_ptr_int index = 0; index < 3 && understands(provider, "autocompletion_query"); ++index) {
        Names &n = found[static_cast<size_t>(index)];
        object_method(provider, gensym("autocompletion_query"), pattern.c_str(), index, &n.count,
                      &n.names, &n.roles);
        // A group lacking either array counts as empty, but the array it does have stays in the
        // entry to be freed later.
        if (!n.names || !n.roles) n.count = 0;
        total += n.count;
    }
    // With no match the fresh arrays are freed here, because they never reach results, which would
    // otherwise own them.
    if (total == 0) {
        for (Names &n : found) {
            if (n.names) sysmem_freeptr(n.names);
            if (n.roles) sysmem_freeptr(n.roles);
        }
        return dismiss();
    }
    // The old arrays must be freed before the copy overwrites the only pointers to them. After it
    // results owns the new ones, and found is just left to go.
    freeNames();
    results = found;
    show(text);
}

// Adds the rest of a name from the first group and highlights it, so the next typed character
// replaces it. With "cyc" typed, the caret at 3 and "cycle~" chosen, n is 3 and characters 3 to 6
// are highlighted.
void AutoCompletionComponent::completeInline() {
    const Names &first = results[0];
    if (first.count <= 0) return;
    const juce::String typed = first_word(lastText);
    t_symbol *chosen = first.names[0];
    // An exact match wins over the first name. Its n is then 0, so a fully typed name is not
    // stretched into a longer one.
    for (t_atom_long i = 0; i < first.count; ++i)
        if (typed == juce::String::fromUTF8(first.names[i]->s_name)) {
            chosen = first.names[i];
            break;
        }
    const juce::String completion = juce::String::fromUTF8(chosen->s_name);
    const int n = completion.length() - typed.length();
    if (n <= 0) return;
    const int caret = replaceName(completion, false);
    if (caret < 0) return;
    editor.setHighlightedRegion({caret, caret + n});
    inlinePending = true;
}

// Moves the caret past the highlighted completion, which keeps it as typed text. The false answer
// lets the key go on to its usual handling.
bool AutoCompletionComponent::acceptInlineCompletion() {
    const juce::Range<int> highlight = editor.getHighlightedRegion();
    if (!highlight.isEmpty() && inlinePending) editor.setCaretPosition(highlight.getEnd());
    inlinePending = false;
    return false;
}

void AutoCompletionComponent::editorTextChanged() {
    // A change reported during a replacement comes from this popup, not from typing, so it starts
    // no new query. The flag is used up by that one report.
    if (replacing) {
        replacing = false;
    } else {
        if (list) {
            list->deselectAllRows();
            if (content) content->setDescription({});
        }
        // After Backspace the names are listed without inline completion; otherwise the letters
        // just deleted would come straight back.
        update(!backspacePressed);
        backspacePressed = false;
    }
    if (inlinePending && editor.getHighlightedRegion().isEmpty()) inlinePending = false;
}

// True means the key was used up here. Escape closes the popup and Backspace is only noted; both
// still reach the editor.
bool AutoCompletionComponent::handleKey(const juce::KeyPress &key) {
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::escapeKey) {
        dismiss();
        return false;
    }
    if (code == juce::KeyPress::backspaceKey) {
        backspacePressed = true;
        return false;
    }
    const bool up = code == juce::KeyPress::upKey;
    const bool down = code == juce::KeyPress::downKey || code == juce::KeyPress::tabKey;
    // Tab steps down like the Down key, and Shift turns either into a step up. When no popup
    // shows, these keys are not taken.
    if ((up || down) && list && isShown()) {
        if (up || key.getModifiers().isShiftDown())
            list->selectPreviousRow();
        else
            list->selectNextRow();
        chooseSelected();
        return true;
    }
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey) return false;
    // The key is not yet in the text here, so this refreshes the list for the text before it. The
    // change report that follows does the inline completion.
    if (key.getTextCharacter() != 0 && !key.getModifiers().isCtrlDown()) update(false);
    return false;
}

// The name replaced by the new one: the text changes as the provider says; with select, the
// answered range is highlighted. The caret before the change, or -1 when the text stayed.
int AutoCompletionComponent::replaceName(const juce::String &name, bool select) {
    if (!understands(provider, "replacenametext")) return -1;
    const juce::String text = editor.getText();
    const std::string utf8 = text.toStdString();
    char *made = nullptr;
    t_atom_long start = 0, end = 0;
    // The provider counts bytes of UTF-8 while the editor counts characters, so the caret is
    // converted: in "é a" character index 1 is byte 2.
    object_method(provider, gensym("replacenametext"), gensym(name.toRawUTF8()), utf8.c_str(),
                  byte_offset(text, editor.getCaretPosition()), &made, &start, &end);
    if (!made) return -1;
    const juce::String now = juce::String::fromUTF8(made);
    sysmem_freeptr(made);
    // An unchanged text counts as no replacement, and the made text has been copied and freed by
    // then.
    if (now == text) return -1;
    replacing = true;
    // Read before setText, which can move the caret; completeInline starts its highlight at this
    // position.
    const int caret = editor.getCaretPosition();
    editor.setText(now, false);
    if (select) {
        const int from = character_index(now, start);
        // The answered byte range is turned back into characters, and an end before the start is
        // raised to it, giving an empty range.
        const int to = std::max(from, character_index(now, end));
        editor.setHighlightedRegion({from, to});
        if (from == to) editor.setCaretPosition(from);
    }
    // setText was told to send no change message, so the callback is how the owner learns of the
    // new text. The flag stays set until it returns.
    if (taken) taken();
    replacing = false;
    return caret;
}

// Replaces the last attribute name in the text, from its "@" to the next space, keeping what
// follows. With "@frequency", "cycle~ @fr 3" becomes "cycle~ @frequency 3" and the caret lands at
// 7 + 10 = 17. The word must bring its own "@". Without one in the text, the word is appended and
// the caret goes to the end.
void AutoCompletionComponent::insertAttribute(const juce::String &word) {
    const juce::String text = editor.getText();
    const int at = text.lastIndexOfChar('@');
    const juce::String head = at < 0 ? text : text.substring(0, at);
    const int space = at < 0 ? -1 : text.indexOfChar(at, ' ');
    const juce::String rest = space < 0 ? juce::String() : text.substring(space);
    replacing = true;
    editor.setText(head + word + rest, false);
    editor.setCaretPosition(at < 0 ? editor.getTotalNumChars() : at + word.length());
    if (taken) taken();
    replacing = false;
}

// The list is rebuilt if dismiss() dropped it. The window is placed before it goes on the desktop,
// so it does not appear elsewhere first.
void AutoCompletionComponent::show(const juce::String &text) {
    if (!list) makeList();
    if (!isOnDesktop()) {
        followEditor();
        addToDesktop();
        setAlwaysOnTop(true);
        setVisible(true);
    }
    // completeInline measures the typed name from this text. The list must take in the new rows
    // before sizeToRows counts them.
    lastText = text;
    list->updateContent();
    list->scrollToSection(getSection(0));
    sizeToRows();
}

void AutoCompletionComponent::makeList() {
    list = std::make_unique<HierarchicalListBox>(this);
    list->setWantsKeyboardFocus(false);
    list->setMouseClickGrabsKeyboardFocus(false);
    list->getViewport()->setScrollBarsShown(true, false);
    auto *made = new AutoCompletionContentComp(list.get());
    content = made;
    // The window owns the content from here and deletes it when it is replaced; content is only a
    // way to reach it.
    setContentOwned(made, false);
}

// A size the user has set wins over the row count. Otherwise the height follows the rows, held
// between kMinRows and kMaxRows.
void AutoCompletionComponent::sizeToRows() {
    const juce::Point<int> user = user_size();
    if (user.x > 0 && user.y > 0) return setContentComponentSize(user.x, user.y);
    const int rows = juce::jlimit(kMinRows, kMaxRows, list->getNumRows());
    setContentComponentSize(kContentWidth, rows * getRowHeight() + kChrome);
}

void AutoCompletionComponent::followEditor() {
    const juce::Rectangle<int> r = editor.getScreenBounds();
    setTopLeftPosition(r.getX(), r.getBottom() + kGap);
    placedHeight = editor.getHeight();
}

// Harmless when nothing is shown. The window object itself survives for the next show(), and the
// names in results are kept too.
void AutoCompletionComponent::dismiss() {
    hasInfo = false;
    infoName.clear();
    list.reset();
    if (isOnDesktop()) removeFromDesktop();
    setVisible(false);
}

// A moved editor would leave the popup in the wrong place, so it closes. A change of size alone
// does not close it.
void AutoCompletionComponent::componentMovedOrResized(bool wasMoved, bool) {
    if (wasMoved) dismiss();
}

void AutoCompletionComponent::paint(juce::Graphics &g) {
    const int strip = getHeight() - kStrip;
    g.setColour(background());
    g.fillRect(0, 0, getWidth(), strip);
    const juce::Colour grey = juce::Colour::greyLevel(kGreyStrip / 255.0f);
    g.setGradientFill(juce::ColourGradient(grey, 0, static_cast<float>(strip),
                                           grey.darker(kStripDarken), 0,
                                           static_cast<float>(getHeight()), false));
    g.fillRect(0, strip, getWidth(), kStrip);
}

// Keeps the content's size rather than the window's, because sizeToRows sets the content size.
// Later popups open at it too.
void AutoCompletionComponent::UserSizing::resizeEnd() {
    juce::Component *c = owner.getContentComponent();
    if (c && c->getWidth() > 0 && c->getHeight() > 0) user_size() = {c->getWidth(), c->getHeight()};
}

// Ignoring key presses keeps the keyboard with the editor while the popup is up.
int AutoCompletionComponent::getDesktopWindowStyleFlags() const {
    return juce::ResizableWindow::getDesktopWindowStyleFlags() |
           juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses;
}

// Keeps the content off the bottom strip that paint() fills with the gradient.
juce::BorderSize<int> AutoCompletionComponent::getContentComponentBorder() {
    return {0, 0, kStrip, 0};
}

void AutoCompletionComponent::freeNames() {
    for (Names &n : results) {
        if (n.names) sysmem_freeptr(n.names);
        if (n.roles) sysmem_freeptr(n.roles);
        // Clearing the entry makes a second call harmless, since the freed pointers are gone.
        n = {};
    }
}
