// text field component: a box's text in a view, painted by its text field object or edited in a
// toolkit text editor, and the keys, clicks and end of an edit.
#include "patcherview/canvas/textfieldcomponent.h"
#include "graphics/framepump.h"

#include <algorithm>
#include <map>

#include "graphics/jgraphics_internal.h"
#include "graphics/jkeyboard.h"
#include "patcher/jnewobj.h"
#include "patcher/textfield.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/completion/autocompletioncomponent.h"
#include "patcherview/patchercomponent.h"
#include "vek_attr.h"
#include "vek_jbox.h"
#include "vek_jgraphics.h"
#include "vek_object.h"
#include "vek_patcherview.h"
#include "vek_preferences.h"
#include "vek_symbol.h"

namespace {

constexpr size_t kInsertedMax = 15; // bytes of UTF-8 bound to "textfield_inserted"
// filterKey replaces these character codes with 0, so the key press keeps its key code but carries
// no character of its own.
constexpr t_atom_long kNoCharacters[] = {1, 4, 11, 12, 16, 28, 29, 30, 31, 127};
constexpr int kJustifyRight = 2, kJustifyCentred = 4, kJustifyBottom = 16, kJustifyVCentred = 32;
constexpr int kFaceBold = 1, kFaceItalic = 2;
constexpr double kDefaultFontSize = 12.0;

t_symbol *sym(const char *s) {
    return gensym(s);
}

void record_nothing(t_object *, t_object *) {}

// The default for the entertext hook. It drops the fix-width flag that endEditing works out, and a
// box without an enter method is left alone.
void enter_box(t_object *, t_object *box, bool) {
    if (zgetfn(box, sym("enter"))) object_method(box, sym("enter"));
}

void select_nothing(t_object *, t_object *) {}

// On false the rectangle is left untouched, and growToText then falls back on kMaxFixedWidth alone
// as its limit.
bool ask_view(t_object *view, t_rect *out) {
    if (!view || !zgetfn(view, sym("getvisiblecanvasrect"))) return false;
    object_method(view, sym("getvisiblecanvasrect"), out);
    return true;
}

// The component being edited in each view, at most one per view. The safe pointers turn null when
// a component is deleted, so a found entry can still hold nothing.
std::map<t_object *, juce::Component::SafePointer<TextfieldComponent>> &editing() {
    static std::map<t_object *, juce::Component::SafePointer<TextfieldComponent>> table;
    return table;
}

bool preference_autofixwidth() {
    return preferences_getlong("autofixwidth") != 0;
}

// The part of after that replaced a part of before.
juce::String inserted(const juce::String &before, const juce::String &after) {
    // Strips the common head, then the common tail. From "cat" to "cart" the head is 2 and the
    // tail 1, which leaves "r"; from "cart" to "cat" nothing is left, so a plain deletion gives an
    // empty string.
    int head = 0;
    const int shorter = std::min(before.length(), after.length());
    while (head < shorter && before[head] == after[head])
        ++head;
    int tail = 0;
    // The bound keeps the tail from overlapping the head. From "aa" to "aaa" the head is already
    // 2, so the tail stays 0 and the result is the one new "a".
    while (tail < shorter - head &&
           before[before.length() - 1 - tail] == after[after.length() - 1 - tail])
        ++tail;
    return after.substring(head, after.length() - tail);
}

// Binds the symbol "textfield_inserted" to the text for the scope of a change.
class InsertedBinding {
  public:
    explicit InsertedBinding(const juce::String &text) : symbol(sym("textfield_inserted")) {
        const char *utf8 = text.toRawUTF8();
        size_t n = std::min(std::strlen(utf8), kInsertedMax);
        // With 14 ASCII bytes followed by a two-byte character, byte 15 is a continuation byte and
        // n drops to 14. A text shorter than the limit stops at its terminator, so the loop does
        // not run.
        while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
            --n; // never cut a character in two
        std::memcpy(buffer, utf8, n);
        buffer[n] = '\0';
        kept = symbol->s_thing;
        // What is bound is a plain C string behind an object pointer: a reader has to cast it back
        // and must not send it messages or keep it past the binding's scope.
        symbol->s_thing = static_cast<t_object *>(static_cast<void *>(buffer));
    }
    ~InsertedBinding() { symbol->s_thing = kept; }
    // A copy would restore the symbol a second time, while the symbol still pointed into the first
    // object's buffer.
    InsertedBinding(const InsertedBinding &) = delete;
    InsertedBinding &operator=(const InsertedBinding &) = delete;

  private:
    t_symbol *symbol;
    t_object *kept;
    // Aligned as an object because its address is passed off as an object pointer; the extra byte
    // holds the terminator.
    alignas(t_object) char buffer[kInsertedMax + 1] = {};
};

// Right wins over centred and bottom over vertically centred when both bits are set. Bits 36 (4 +
// 32) centre the text both ways, and 0 gives top left.
juce::Justification justification(int bits) {
    const int h = bits & kJustifyRight     ? juce::Justification::right
                  : bits & kJustifyCentred ? juce::Justification::horizontallyCentred
                                           : juce::Justification::left;
    const int v = bits & kJustifyBottom     ? juce::Justification::bottom
                  : bits & kJustifyVCentred ? juce::Justification::verticallyCentred
                                            : juce::Justification::top;
    return juce::Justification(h | v);
}

// The way back from the modifiers a box's key filter may have changed. Command and control fold
// into one flag, as do popup and right button, so those pairs can't be told apart afterwards.
juce::ModifierKeys toolkit_modifiers(t_atom_long mods) {
    int flags = 0;
    if (mods & kModShift) flags |= juce::ModifierKeys::shiftModifier;
    if (mods & (kModCommand | kModControl)) flags |= juce::ModifierKeys::ctrlModifier;
    if (mods & kModAlt) flags |= juce::ModifierKeys::altModifier;
    if (mods & kModLeftButton) flags |= juce::ModifierKeys::leftButtonModifier;
    if (mods & kModRightButton) flags |= juce::ModifierKeys::rightButtonModifier;
    if (mods & kModMiddleButton) flags |= juce::ModifierKeys::middleButtonModifier;
    if (mods & kModPopup) flags |= juce::ModifierKeys::rightButtonModifier;
    return juce::ModifierKeys(flags);
}

bool is_edit_command(const juce::KeyPress &key) {
    const juce::ModifierKeys cmd = juce::ModifierKeys::commandModifier;
    const juce::ModifierKeys shift = juce::ModifierKeys::shiftModifier;
    // The character is 0 in each entry because the toolkit's key comparison then ignores it and
    // matches on key code and modifiers.
    const juce::KeyPress commands[] = {
        juce::KeyPress('x', cmd, 0),
        juce::KeyPress(juce::KeyPress::deleteKey, shift, 0),
        juce::KeyPress('v', cmd, 0),
        juce::KeyPress(juce::KeyPress::insertKey, shift, 0),
        juce::KeyPress('z', cmd, 0),
        juce::KeyPress('y', cmd, 0),
        juce::KeyPress('z', cmd.withFlags(juce::ModifierKeys::shiftModifier), 0)};
    return std::find(std::begin(commands), std::end(commands), key) != std::end(commands);
}

// The box rectangle the view shows: the presentation one in presentation mode.
t_symbol *rect_name(t_object *view) {
    return view && object_attr_getchar(view, sym("presentation")) ? sym("presentation_rect")
                                                                  : sym("patching_rect");
}

} // namespace

// Returned by reference so that other code can put its own functions in place of the defaults. The
// initialisers go by position and must follow the order of the members.
TextfieldEditHooks &textfieldcomponent_hooks() {
    static TextfieldEditHooks hooks{record_nothing, enter_box, select_nothing, ask_view};
    return hooks;
}

// editWhenUnlocked is read once here and decides for the component's life how an edit is recorded
// and entered, while other methods read the flag afresh. Its initialiser uses textfield, so
// textfield must be declared before it.
TextfieldComponent::TextfieldComponent(t_object *b, t_object *v, PatcherZoomContext *zoom)
    : ZoomableComponent(zoom), box(b), view(v),
      textfield(reinterpret_cast<t_textfield *>(object_attr_getobj(b, sym("textfield")))),
      editWhenUnlocked(textfield && textfield_flag(textfield, TEXTFIELD_EDITWHENUNLOCKED)) {
    setMouseCursor(juce::MouseCursor::IBeamCursor);
    updateClicks();
}

TextfieldComponent::~TextfieldComponent() {
    // The completion was built with a reference to the editor, so it has to go first, here as in
    // endEditing.
    completion.reset();
    if (editor) editor->removeListener(this);
    auto it = editing().find(view);
    // Erases this component's entry or a dead one, but leaves the entry of another component that
    // has since taken over the view.
    if (it != editing().end() && (!it->second || it->second == this)) editing().erase(it);
}

TextfieldComponent *TextfieldComponent::editingIn(t_object *v) {
    const auto it = editing().find(v);
    return it == editing().end() ? nullptr : it->second.getComponent();
}

bool TextfieldComponent::viewLocked() const {
    return view && object_attr_getchar(view, sym("locked"));
}

// Refuses when there is no text field, or when the view is unlocked and the field does not allow
// editing there. A key passed in is typed into the new editor, except a plain return.
bool TextfieldComponent::beginTextEditing(const juce::KeyPress *key) {
    if (!textfield || !(viewLocked() || textfield_flag(textfield, TEXTFIELD_EDITWHENUNLOCKED)))
        return false;
    if (juce::Component *boxComponent = getParentComponent()) {
        // The box gives up keyboard focus before the editor asks for it, so that a click on the
        // box does not pull focus out of the edit. endTextEditing sets both properties again.
        boxComponent->setWantsKeyboardFocus(false);
        boxComponent->setMouseClickGrabsKeyboardFocus(false);
    }
    beginEditing(key);
    if (juce::Component *boxComponent = getParentComponent()) boxComponent->repaint();
    return true;
}

void TextfieldComponent::endTextEditing() {
    // endEditing may enter the text and so delete the box and this component. The box is therefore
    // held by a safe pointer, and no member is touched after that call.
    juce::Component::SafePointer<juce::Component> boxComponent(getParentComponent());
    bool hadFocus = false;
    if (boxComponent) {
        const bool wants = !viewLocked() || object_attr_getchar(box, sym("canhilite"));
        boxComponent->setWantsKeyboardFocus(wants);
        boxComponent->setMouseClickGrabsKeyboardFocus(wants);
        // Has to be read while the editor still exists: with the editor removed, the box would no
        // longer contain the focus.
        hadFocus = boxComponent->hasKeyboardFocus(true);
    }
    endEditing();
    if (boxComponent && hadFocus) boxComponent->grabKeyboardFocus();
}

void TextfieldComponent::setEditHighlight(int start, int count) {
    if (!editor) return;
    // A negative count selects from start to the end of the text; start 2 with count 3 selects
    // characters 2 up to but not including 5.
    const int end = count < 0 ? editor->getTotalNumChars() : start + count;
    editor->setHighlightedRegion({start, end});
}

void TextfieldComponent::replaceEditText(const char *utf8) {
    if (!editor) return;
    editor->clear();
    editor->setCaretPosition(0);
    editor->insertTextAtCaret(juce::String::fromUTF8(utf8 ? utf8 : ""));
    syncText();
}

void TextfieldComponent::deleteInEditor() {
    if (!editor) return;
    // Goes through the editor's own key handling, so the completion and the box's key filter see
    // this key as if it were typed. That may end the edit, which syncText copes with by testing
    // for an editor.
    editor->keyPressed(juce::KeyPress(juce::KeyPress::deleteKey));
    syncText();
}

bool TextfieldComponent::hasEditSelection() const {
    return editor && !editor->getHighlightedRegion().isEmpty();
}

// The box widens to its text (up to a limit, when its width is not fixed) and grows to its
// lines.
void TextfieldComponent::growToText() {
    // With a fixable width the text may widen the box up to a limit; otherwise the limit is the
    // present width. Text field and box must both exist, and boxTextChanged has tested the field
    // before it calls.
    const bool fix = preference_autofixwidth() && textfield_flag(textfield, TEXTFIELD_AUTOFIXWIDTH);
    t_symbol *which = rect_name(view);
    double r[4] = {};
    object_attr_getdouble_array(box, which, 4, r);
    const double oldWidth = r[2];
    double limit = r[2];
    t_rect visible{};
    if (fix) {
        limit = kMaxFixedWidth;
        // The limit is the room from the box's left edge to the visible right edge, less a gap:
        // with the view showing 0 to 800 and the box at 300, that is 500 minus kRightEdgeGap.
        if (textfieldcomponent_hooks().visiblecanvasrect(view, &visible))
            limit = std::min(limit, visible.x + visible.width - r[0] - kRightEdgeGap);
    }
    // Width goes in as the limit and is read back as the measured width. If that is more than the
    // box has, the box takes it and the text is measured again, since its height may differ.
    double width = limit;
    double height = r[3];
    textfield_getlayoutinfo(textfield, 1, &width, &height, nullptr, nullptr, nullptr);
    if (width > r[2]) {
        r[2] = width;
        textfield_getlayoutinfo(textfield, 1, &width, &height, nullptr, nullptr, nullptr);
    }
    if (width > r[2]) r[2] = width + kGrowSlack;
    // Trailing blanks and the slack may measure past the limit: a fixed box still stops there.
    if (fix && r[2] > limit) r[2] = std::max(limit, oldWidth);
    // Height grows but is not reduced here, so deleting lines leaves the box as tall as it was.
    if (height > r[3]) r[3] = height;
    object_attr_setdouble_array(box, which, 4, r);
}

// Runs for each change during an edit, not just at its end, so box and field already hold the text
// by the time endEditing sends the enter message.
void TextfieldComponent::boxTextChanged(const char *utf8) {
    if (zgetfn(box, sym("settext")))
        object_method(box, sym("settext"), utf8);
    else if (textfield) // the box leaves its text to the field: keep the typed text there
        textfield_settext(textfield, utf8);
    if (textfield && textfield_flag(textfield, TEXTFIELD_EDITWHENUNLOCKED)) growToText();
    updateBounds();
}

void TextfieldComponent::textClicked(int index, juce::juce_wchar character,
                                     const juce::String &word) {
    if (completion) completion->update(false);
    if (!zgetfn(box, sym("mousedownonchar"))) return;
    const juce::String ch = juce::String::charToString(character);
    // The index is widened to pointer size because the arguments travel untyped; the strings last
    // for the call, so the box must copy what it wants to keep.
    object_method(box, sym("mousedownonchar"), reinterpret_cast<void *>(t_ptr_int{index}),
                  ch.toRawUTF8(), word.toRawUTF8());
}

// Opens the editor, or just focuses the one already open, in which case the key is dropped. The
// callers decide whether editing is allowed; no lock state is tested here.
void TextfieldComponent::beginEditing(const juce::KeyPress *key) {
    if (editor) {
        editor->grabKeyboardFocus();
        return;
    }
    const bool selectAll = textfield && textfield_flag(textfield, TEXTFIELD_SELECTALLONEDIT);
    makeEditor();
    if (t_object *provider = jbox_getautocompletion(box))
        completion =
            std::make_unique<AutoCompletionComponent>(*editor, provider, [this] { syncText(); });
    if (selectAll) editor->selectAll();
    editor->scrollEditorToPositionCaret(0, 0);
    updateClicks();
    editor->grabKeyboardFocus();
    // Cleared before the opening key is typed, so that this key counts as the edit's first change.
    // Return is left out because it would be handled as a key of the edit itself and could end it
    // at once.
    changed = false;
    if (key && *key != juce::KeyPress(juce::KeyPress::returnKey)) editor->keyPressed(*key);
    if (textfield) object_method(&textfield->ob, sym("seteditview"), view);
    TextfieldComponent *other = editingIn(view);
    // The previous edit in this view is ended before this one registers. Otherwise the other
    // component's tellEditingBox(false) would come after this one's claim.
    if (other && other != this) other->endTextEditing();
    editing()[view] = this;
    tellEditingBox(true);
}

void TextfieldComponent::makeEditor() {
    editor = std::make_unique<TextfieldTextEditor>(*this);
    editor->setBounds(getLocalBounds());
    addAndMakeVisible(editor.get());
    editor->toFront(false);
    editor->addListener(this);
    editor->setPopupMenuEnabled(false);
    editor->setReadOnly(textfield && textfield_flag(textfield, TEXTFIELD_READONLY));
    editor->setMultiLine(true, !textfield || textfield_flag(textfield, TEXTFIELD_WORDWRAP));
    // Return and tab are both accepted as text here because keyPressed has already decided, from
    // the field's flags, whether either one ends the edit.
    editor->setReturnKeyStartsNewLine(true);
    editor->setTabKeyUsedAsCharacter(true);
    editor->setScrollbarsShown(false);
    editor->setScrollToShowCursor(textfield && textfield_flag(textfield, TEXTFIELD_AUTOSCROLL));
    editor->setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor->setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor->setColour(juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    editor->setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentWhite);
    // Copies the colour found at this moment onto the editor itself, so a later change of the look
    // leaves it as it is.
    editor->setColour(juce::TextEditor::highlightColourId,
                      editor->findColour(juce::TextEditor::highlightColourId));
    editor->setIndents(0, 0);
    editor->setBorder({});
    if (textfield) editor->setJustification(justification(textfield->justification));
    // The look comes first so that the loaded text takes on its font and colour. lastText is then
    // set to that text, so syncText does not mistake loading for typing.
    applyEditorLook();
    loadText(true);
    lastText = editor->getText();
}

// The box's font at the view's zoom and the text field's colour, applied to all the text with
// the caret and highlight kept.
void TextfieldComponent::applyEditorLook() {
    t_symbol *name = object_attr_getsym(box, sym("fontname"));
    const int face = object_attr_getchar(box, sym("fontface"));
    double size = object_attr_getfloat(box, sym("fontsize"));
    if (size <= 0) size = kDefaultFontSize;
    // The editor is not scaled by a transform, so the zoom goes into the font: 12 points at zoom
    // 1.5 become 18.
    const double zoom = getZoomContext() ? getZoomContext()->zoom : 1.0;
    // Through the program's font matching, as the box draws its text: a family the system lacks
    // takes its stand-in with its own ascent and descent, so descenders are not cut off.
    const juce::Font font =
        jfont_make(name && *name->s_name ? name->s_name : "Courier", (face & kFaceItalic) != 0,
                   (face & kFaceBold) != 0, static_cast<float>(size * zoom));
    if (textfield) {
        const t_jrgba c = textfield_textcolor(textfield);
        // Set before the font because applyFontToAllText also recolours existing text with the
        // editor's text colour. The components run from 0 to 1 and are cut to bytes, so 0.5
        // becomes 127.
        editor->setColour(juce::TextEditor::textColourId,
                          juce::Colour(static_cast<juce::uint8>(c.red * 255),
                                       static_cast<juce::uint8>(c.green * 255),
                                       static_cast<juce::uint8>(c.blue * 255),
                                       static_cast<juce::uint8>(c.alpha * 255)));
    }
    const int caret = editor->getCaretPosition();
    const juce::Range<int> highlight = editor->getHighlightedRegion();
    editor->applyFontToAllText(font);
    // The caret comes before the highlight, since placing the caret clears a selection.
    editor->setCaretPosition(caret);
    if (!highlight.isEmpty()) editor->setHighlightedRegion(highlight);
}

void TextfieldComponent::endEditing() {
    // Takes in a last change while the editor still exists; the toolkit's own notice might come
    // too late.
    syncText();
    completion.reset();
    if (editor) {
        editor->removeListener(this);
        removeChildComponent(editor.get());
        editor.reset();
    }
    if (editingIn(view) == this) editing().erase(view);
    tellEditingBox(false);
    if (textfield) object_method(&textfield->ob, sym("seteditview"), nullptr);
    updateClicks();
    // An edit that changed nothing leaves the box alone: no enter message, and so no chance of the
    // box being made anew.
    if (!changed) return;
    changed = false;
    bool fix = false;
    if (!viewLocked()) {
        fix = preference_autofixwidth() && textfield &&
              textfield_flag(textfield, TEXTFIELD_AUTOFIXWIDTH);
        // Alt held at the end of the edit reverses the choice for this one entry, so with the
        // preference and the field's flag both on it gives false. In a locked view fix stays false
        // whatever the keys.
        if (jkeyboard_getmodifiers() & kModAlt) fix = !fix;
    }
    t_object *v = view; // entering may re-create the box and delete this component
    if (editWhenUnlocked)
        textfieldcomponent_hooks().entertext(v, box, fix);
    else if (zgetfn(box, sym("enter")))
        object_method(box, sym("enter"));
    if (v && zgetfn(v, sym("updatefind"))) object_method(v, sym("updatefind"));
}

// The patcher component keeps which of its boxes is edited: the edit commands act on its text.
void TextfieldComponent::tellEditingBox(bool editing) {
    auto *boxComponent = dynamic_cast<BoxComponent *>(getParentComponent());
    if (!boxComponent) return;
    PatcherComponent &pc = boxComponent->getPatcherComponent();
    if (editing)
        pc.setEditingBox(boxComponent);
    else if (pc.getEditingBox() == boxComponent)
        pc.setEditingBox(nullptr);
}

// The result is stored in the component, so this must run again whenever the editor comes or goes
// or the view's lock changes. When it is false, clicks fall through to the box beneath.
void TextfieldComponent::updateClicks() {
    const bool clicks =
        editor || (textfield && textfield_flag(textfield, TEXTFIELD_EDITONCLICK) && viewLocked());
    setInterceptsMouseClicks(clicks, clicks);
}

void TextfieldComponent::loadText(bool forView) {
    if (!editor || !textfield) return;
    const auto *text = static_cast<const char *>(
        object_method(&textfield->ob, sym("getptr_forview"), forView ? view : nullptr));
    const juce::String s = juce::String::fromUTF8(text ? text : "");
    // Equal text is not set again, which keeps the caret where it is; false keeps the toolkit from
    // announcing the load as a change.
    if (s != editor->getText()) editor->setText(s, false);
}

void TextfieldComponent::mouseDown(const juce::MouseEvent &e) {
    if (!editor) {
        if (textfield && textfield_flag(textfield, TEXTFIELD_EDITONCLICK)) {
            // This press opens the editor but is not passed on to it. The toolkit keeps sending
            // the rest of the gesture to this component, which is why mouseDrag and mouseUp
            // forward their events.
            beginEditing(nullptr);
            clickStarted = true;
        }
        return;
    }
    editor->mouseDown(e.getEventRelativeTo(editor.get()));
    if (completion) completion->update(false);
}

void TextfieldComponent::mouseDrag(const juce::MouseEvent &e) {
    if (editor) editor->mouseDrag(e.getEventRelativeTo(editor.get()));
}

void TextfieldComponent::mouseUp(const juce::MouseEvent &e) {
    if (editor) editor->mouseUp(e.getEventRelativeTo(editor.get()));
    const bool click = e.mouseWasClicked();
    // Selects all after the editor has seen the release, so the forwarded events can't undo it.
    // Just the click that opened the edit does this: a drag keeps its own selection, and later
    // clicks place the caret.
    if (editor && textfield && textfield_flag(textfield, TEXTFIELD_SELECTALLONEDIT) &&
        clickStarted && click)
        editor->selectAll();
    clickStarted = false;
}

void TextfieldComponent::resized() {
    if (!editor) return;
    editor->setBounds(getLocalBounds());
    // The font depends on the zoom, so it is made again at the zoom in force when the new size
    // arrives.
    applyEditorLook();
}

void TextfieldComponent::paintZoomed(juce::Graphics &g, const juce::AffineTransform &transform) {
    if (!textfield || !textfield_flag(textfield, TEXTFIELD_VISIBLE) || !view) return;
    const double zoom = getZoomContext() ? getZoomContext()->zoom : 1.0;
    t_jgraphics *jg =
        jgraphics_create_for_graphics(&g, &transform, getWidth() / zoom, getHeight() / zoom);
    if (!jg) return;
    // The view holds this context just for the field's paint call and is cleared before the
    // context is destroyed, so it keeps no pointer to a dead one.
    patcherview_set_jgraphics(view, jg);
    object_method(&textfield->ob, sym("paint"), view);
    patcherview_set_jgraphics(view, nullptr);
    jgraphics_destroy(jg);
}

// Gives the text area in canvas units, or all zeros when the box has no parent or there is no zoom
// context. The box's corner is taken into world pixels, shifted by the origin and sent through the
// inverse zoom.
void TextfieldComponent::getCanvasBounds(double &x, double &y, double &width, double &height) {
    x = y = width = height = 0;
    juce::Component *boxComponent = getParentComponent();
    PatcherZoomContext *zoom = getZoomContext();
    if (!boxComponent || !boxComponent->getParentComponent() || !zoom || !zoom->world) return;
    const juce::Rectangle<int> world =
        zoom->world->getLocalArea(boxComponent->getParentComponent(), boxComponent->getBounds());
    const juce::Point<float> origin =
        juce::Point<float>(static_cast<float>(world.getX() - zoom->originX),
                           static_cast<float>(world.getY() - zoom->originY))
            .transformedBy(zoom->inverse);
    const double none[4] = {0, 0, 0, 0};
    const double *m = textfield ? textfield_margins(textfield) : none;
    x = origin.x + kInset + m[0];
    y = origin.y + kInset + m[1];
    // Margins and inset are canvas units, so they come off after the division: 200 pixels at zoom
    // 2 with side margins of 3 each leave 94 minus twice kInset.
    width = world.getWidth() / zoom->zoom - (m[0] + m[2] + 2 * kInset);
    height = world.getHeight() / zoom->zoom - (m[1] + m[3] + 2 * kInset);
}

void TextfieldComponent::textEditorTextChanged(juce::TextEditor &) {
    syncText();
}

// The toolkit tells its listeners of a change later, from the message loop: a key that ends the
// edit must not overtake it, so every edit made here takes its change in at once.
void TextfieldComponent::syncText() {
    // Comparing with lastText makes repeated calls harmless, so the toolkit's late notice does
    // nothing if the change was already taken in.
    if (!editor || editor->getText() == lastText) return;
    if (!changed) {
        // Done once per edit and before the box gets the new text, so that what is recorded is the
        // state before the edit.
        if (editWhenUnlocked) textfieldcomponent_hooks().recordtext(view, box);
        changed = true;
    }
    const juce::String now = editor->getText();
    const InsertedBinding binding(inserted(lastText, now));
    // Updated before the box is told: if the box's reaction leads back here, the texts match and
    // the call returns. The binding above stays in place until the end, so the box can look up
    // what was inserted.
    lastText = now;
    boxTextChanged(now.toRawUTF8());
    // The editor is tested again because boxTextChanged runs the box's own code. A changed height
    // means the completion has to be placed anew.
    if (completion && editor && editor->getHeight() != completion->getPlacedHeight())
        completion->followEditor();
    if (completion) completion->editorTextChanged();
}

void TextfieldComponent::textEditorReturnKeyPressed(juce::TextEditor &) {
    endTextEditing();
}

void TextfieldComponent::editCommandApplied() {
    if (zgetfn(box, sym("textchangedfrommenu"))) object_method(box, sym("textchangedfrommenu"));
}

void TextfieldComponent::endEditingFromKey(bool afterReturn) {
    if (viewLocked()) {
        endTextEditing();
        return;
    }
    t_object *v = view;
    auto *patcher = reinterpret_cast<t_object *>(object_attr_getobj(box, sym("patcher")));
    t_symbol *id = object_attr_getsym(box, sym("id"));
    endTextEditing(); // the box may be re-created from its text: this component may be gone
    if (afterReturn && patcher && id) {
        // Looks the box up by its id, taken before the edit ended, because the old pointer may be
        // stale. Symbols are unique, so comparing pointers is enough.
        for (t_object *b = object_attr_getobj(patcher, sym("firstobject")); b;
             b = object_attr_getobj(b, sym("nextobject")))
            if (object_attr_getsym(b, sym("id")) == id) {
                textfieldcomponent_hooks().selectonly(v, b);
                break;
            }
    }
    juce::Component *pc = nullptr;
    if (v) object_method(v, sym("patchercomponent"), &pc);
    // Takes focus for the patcher component when one of its children holds it, and leaves focus
    // alone when it is elsewhere.
    if (pc && !pc->hasKeyboardFocus(false) && pc->hasKeyboardFocus(true)) pc->grabKeyboardFocus();
}

TextfieldTextEditor::TextfieldTextEditor(TextfieldComponent &textfieldComponent)
    : owner(textfieldComponent) {
    framepump_quieteditor(*this);
}

bool TextfieldTextEditor::filterKey(juce::KeyPress &key) {
    t_object *box = owner.getBox();
    method filter = zgetfn(box, sym("keyfilter"));
    if (!filter) return true;
    t_atom_long code = jkeyboard_translatekeycode(key.getKeyCode());
    t_atom_long mods = jkeyboard_convertmodifiers(key.getModifiers(), 0);
    t_atom_long ch = jkeyboard_keypress_tochar(key);
    // The filter may rewrite code, modifiers and character through the pointers, or return 0 to
    // swallow the key. It may also delete this editor, so just locals and the caller's key are
    // used from here on; keyPressed checks afterwards.
    if (!filter(box, owner.getView(), &code, &mods, &ch)) return false;
    if (std::find(std::begin(kNoCharacters), std::end(kNoCharacters), ch) !=
        std::end(kNoCharacters))
        ch = 0;
    key = juce::KeyPress(static_cast<int>(jkeyboard_keycode_tojuce(code)), toolkit_modifiers(mods),
                         static_cast<juce::juce_wchar>(ch));
    return true;
}

// The order matters: the completion sees the key first, then the box's filter, then the return and
// tab rules, and last the toolkit. A space accepts an inline completion and then carries on to be
// typed.
bool TextfieldTextEditor::keyPressed(const juce::KeyPress &pressed) {
    juce::KeyPress key = pressed;
    juce::Component::SafePointer<juce::Component> self(this);
    AutoCompletionComponent *completion = owner.getCompletion();
    const bool shown = completion && completion->isShown();
    if (shown && key.getKeyCode() == juce::KeyPress::spaceKey) completion->acceptInlineCompletion();
    if (completion && completion->handleKey(key)) return true;
    if (!filterKey(key) || !self) return true;
    t_textfield *tf = owner.getTextfield();
    bool wantsReturn = tf && textfield_flag(tf, TEXTFIELD_WANTSRETURN);
    const bool wantsTab = tf && textfield_flag(tf, TEXTFIELD_WANTSTAB);
    const bool isReturn = key.getKeyCode() == juce::KeyPress::returnKey;
    if (isReturn && key.getModifiers().isShiftDown()) {
        // Shift reverses what return does: in a field that doesn't want returns, plain return ends
        // the edit and shift-return starts a new line. Shift is then stripped so that the toolkit
        // sees a plain return.
        wantsReturn = !wantsReturn;
        key = juce::KeyPress(juce::KeyPress::returnKey);
    }
    const bool isTab = key.getKeyCode() == juce::KeyPress::tabKey;
    if ((isReturn && !wantsReturn) || (isTab && !wantsTab)) {
        // This destroys the editor, so nothing of it may be used afterwards and the method returns
        // at once.
        owner.endEditingFromKey(isReturn);
        return true;
    }
    const bool handled = juce::TextEditor::keyPressed(key);
    owner.syncText();
    if (handled && is_edit_command(key)) owner.editCommandApplied();
    return handled;
}

void TextfieldTextEditor::mouseDown(const juce::MouseEvent &e) {
    juce::TextEditor::mouseDown(e);
    const juce::String text = getText();
    if (text.isEmpty()) return;
    const int index = getCaretPosition();
    // A click past the last character puts the caret at the text's length, so the lookup steps
    // back by one. In "foo 12" carets 5 and 6 both give "2" and the word "12", while caret 3 gives
    // the space with the word "foo" before it.
    const int at = std::min(index, text.length() - 1);
    int start = at, end = at;
    while (start > 0 && juce::CharacterFunctions::isLetterOrDigit(text[start - 1]))
        --start;
    while (end < text.length() && juce::CharacterFunctions::isLetterOrDigit(text[end]))
        ++end;
    owner.textClicked(index, text[at], text.substring(start, end));
}
