// The patcher holder's click screen over the patcher component, and the count badge it puts on
// the highlighted box: what the pointer and the keys do over the boxes is the owner's answer.
#include "patcherview/holder/jpatcherholder.h"

#include "graphics/jkeyboard.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "tools/clue.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_jgraphics.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

constexpr juce::uint32 clickscreen_keyquietms = 100; // mouse moves after a key are ignored
constexpr float clickscreen_fontsize = 14.0f;
constexpr float clickscreen_corner = 4.0f;
constexpr float clickscreen_outlinewidth = 2.0f;
constexpr float clickscreen_captionalpha = 0.75f;
// Both paddings are totals, so half of each falls on either side of the text.
constexpr float clickscreen_badgepadx = 14.0f;
constexpr float clickscreen_badgepady = 6.0f;
constexpr float clickscreen_hoverbrighter = 0.4f;

juce::Font clickscreen_font() {
    return juce::Font("Arial", clickscreen_fontsize, juce::Font::bold);
}

t_symbol *clickscreen_sym(const char *text) {
    return gensym(text);
}

// An answer of any other type counts as 0, which callers treat as "nothing special".
t_atom_long clickscreen_long(const t_atom &a) {
    return atom_gettype(&a) == ATOM_LONG ? atom_getlong(&a) : 0;
}

// The caption an answer gives: its symbol, else the empty symbol.
t_symbol *clickscreen_caption(const t_atom &a) {
    return atom_gettype(&a) == ATOM_SYM ? atom_getsym(&a) : clickscreen_sym("");
}

// Climbs from the component to the innermost box around it, as the hit may be a child inside a
// box. The climb ends before the stop component, so a box that might enclose the patcher itself is
// never returned.
BoxComponent *clickscreen_enclosingbox(juce::Component *c, juce::Component *stop) {
    for (; c && c != stop; c = c->getParentComponent())
        if (auto *box = dynamic_cast<BoxComponent *>(c)) return box;
    return nullptr;
}

} // namespace

// The screen makes itself a child of the patcher component, covering it from 0, 0, and listens to
// it so that it can keep the same size.
PatcherClickScreen::PatcherClickScreen(PatcherComponent &pc, JPatcherHolderComponent &h,
                                       t_object *targetObject, t_object *ownerObject,
                                       t_object *viewObject)
    : target(targetObject), holder(h), owner(ownerObject), view(viewObject), patcherComponent(&pc) {
    setInterceptsMouseClicks(true, true);
    pc.addAndMakeVisible(this);
    setBounds(0, 0, pc.getWidth(), pc.getHeight());
    pc.addComponentListener(this);
}

PatcherClickScreen::~PatcherClickScreen() {
    badge.reset();
    // The patcher component may be gone before the screen; the safe pointer is null then and there
    // is nothing to detach from.
    if (patcherComponent == nullptr) return;
    patcherComponent->removeComponentListener(this);
    patcherComponent->removeChildComponent(this);
}

// The answer is preset to the long 0, which is what callers read when there is no owner. The owner
// receives target, view and box, then the extra atom as a fourth argument if there is one. The box
// may be null, as when a key arrives with nothing highlighted.
t_atom PatcherClickScreen::action(const char *selector, t_object *box, const t_atom *extra) {
    t_atom answer;
    atom_setlong(&answer, 0);
    if (!owner) return answer;
    t_atom av[4];
    atom_setobj(av, target);
    atom_setobj(av + 1, view);
    atom_setobj(av + 2, box);
    if (extra) av[3] = *extra;
    object_method_typed(owner, clickscreen_sym(selector), extra ? 4 : 3, av, &answer);
    return answer;
}

// The screen is a child of the component it follows, so its position stays 0, 0 whatever moved.
// The owner hears "resizeaction" for size changes only, with width and height as floats.
void PatcherClickScreen::componentMovedOrResized(juce::Component &c, bool, bool resized) {
    setBounds(0, 0, c.getWidth(), c.getHeight());
    if (!resized || !owner) return;
    t_atom size[2];
    atom_setfloat(size, c.getWidth());
    atom_setfloat(size + 1, c.getHeight());
    object_method_typed(owner, clickscreen_sym("resizeaction"), 2, size, nullptr);
}

void PatcherClickScreen::deleteBadge() {
    badge.reset();
}

void PatcherClickScreen::clearHighlight() {
    highlightedBox = nullptr;
    caption = nullptr;
    trackedBox = nullptr;
    deleteBadge();
    repaint();
}

// The old badge goes first, even when the same box is set again. The highlight stands even if the
// box has no component or its count is 0; only the badge is left out then. The caption and the
// repaint are left to the caller.
void PatcherClickScreen::setHighlightedBox(t_object *box) {
    deleteBadge();
    highlightedBox = box;
    BoxComponent *bc = box && patcherComponent ? patcherComponent->getBoxComponent(box) : nullptr;
    if (!bc) return;
    const t_atom_long count = clickscreen_long(action("specialcount", box));
    if (!count) return;
    badge = std::make_unique<PrototypeButtonComponent>(&patcherComponent->getZoomContext(), *bc,
                                                       *this, count);
    addAndMakeVisible(*badge);
    badge->updateBounds();
}

// Highlight and badge are gone before the owner is asked, so its handler starts from a clear
// screen and may set a new highlight. The call comes from the badge's own mouseUp, so the badge is
// already deleted when this returns.
void PatcherClickScreen::badgeClicked(t_object *box) {
    highlightedBox = nullptr;
    caption = nullptr;
    deleteBadge();
    if (clickscreen_long(action("specialclick", box))) repaint();
}

// The box under the pointer, looked for below the screen.
BoxComponent *PatcherClickScreen::boxAt(const juce::MouseEvent &e) {
    draggingWindow = 0;
    if (patcherComponent == nullptr) return nullptr;
    // The screen covers everything, so a plain lookup would find the screen or its badge. Letting
    // clicks through during the search exposes the boxes below, and it must be switched back
    // before returning or the screen would get no more mouse events.
    setInterceptsMouseClicks(false, false);
    const juce::Point<int> at = patcherComponent->getLocalPoint(nullptr, e.getScreenPosition());
    juce::Component *found = patcherComponent->getComponentAt(at);
    setInterceptsMouseClicks(true, true);
    return clickscreen_enclosingbox(found, patcherComponent);
}

// The owner's answer decides what a press on a box does: 1 closes the holder, -1 hands the event
// to the box itself, and anything else, such as 0, ends it here. A press beside the boxes takes
// the focus and, unless it is a double click, starts dragging the window.
void PatcherClickScreen::press(const juce::MouseEvent &e, const char *selector, bool doubleClick) {
    if (BoxComponent *box = boxAt(e)) {
        const t_atom_long answer = clickscreen_long(action(selector, box->getObject()));
        if (answer == 1) holder.closeFromAction();
        if (answer != -1) return;
        const juce::MouseEvent inBox = e.getEventRelativeTo(box);
        if (doubleClick)
            box->mouseDoubleClick(inBox);
        else
            box->mouseDown(inBox);
        // Drags and the release are sent to this box even when the pointer has left it.
        pressedBox = box;
        // The focus is taken only if it lies outside the holder, so a box that took it for one of
        // its children during the press keeps it.
        if (!holder.hasKeyboardFocus(true)) box->grabKeyboardFocus();
        return;
    }
    if (!holder.hasKeyboardFocus(true)) holder.grabKeyboardFocus();
    if (doubleClick) return;
    windowDragger.startDraggingComponent(&holder, e.getEventRelativeTo(&holder));
    draggingWindow = 1;
}

void PatcherClickScreen::mouseDown(const juce::MouseEvent &e) {
    press(e, "clickaction", false);
}

void PatcherClickScreen::mouseDoubleClick(const juce::MouseEvent &e) {
    press(e, "doubleclickaction", true);
}

void PatcherClickScreen::mouseDrag(const juce::MouseEvent &e) {
    // If the pressed box is deleted during the drag, its safe pointer turns null; the drag flag is
    // still 0 from boxAt, so the window does not start to move instead.
    if (BoxComponent *box = pressedBox.getComponent()) {
        box->mouseDrag(e.getEventRelativeTo(box));
        // The screen lies over the box, so the box's cursor shows only if the screen takes it on.
        setMouseCursor(box->getMouseCursor());
    } else if (draggingWindow) {
        windowDragger.dragComponent(&holder, e.getEventRelativeTo(&holder), nullptr);
    }
}

void PatcherClickScreen::mouseUp(const juce::MouseEvent &e) {
    if (BoxComponent *box = pressedBox.getComponent()) box->mouseUp(e.getEventRelativeTo(box));
    pressedBox = nullptr;
}

// Boxes below the screen get no exit events of their own, so the tracked box is told here once the
// pointer is over another box or none.
void PatcherClickScreen::leaveTrackedBox(BoxComponent *box, const juce::MouseEvent &e) {
    BoxComponent *tracked = trackedBox.getComponent();
    if (!tracked || tracked == box) return;
    tracked->mouseExit(e.getEventRelativeTo(tracked));
    trackedBox = nullptr;
    jclue_clear();
}

void PatcherClickScreen::mouseMove(const juce::MouseEvent &e) {
    const juce::Point<int> at = e.getScreenPosition();
    // Events that repeat the last position are dropped, so one sent without real movement cannot
    // undo a highlight chosen by key.
    if (at == lastMousePosition) return;
    lastMousePosition = at;
    // After a key at 1000 ms a move at 1060 is ignored and one at 1100 is handled. The unsigned
    // subtraction stays right when the millisecond counter wraps.
    if (juce::Time::getMillisecondCounter() - lastKeyTime < clickscreen_keyquietms) return;
    BoxComponent *box = boxAt(e);
    leaveTrackedBox(box, e);
    t_object *shown = nullptr;
    caption = nullptr;
    if (box) {
        t_symbol *answer = clickscreen_caption(action("trackaction", box->getObject()));
        // Symbols are unique per text, so comparing pointers is enough. This answer lets the box
        // handle the move itself, without highlight; any other answer highlights the box, with the
        // symbol as caption, or an empty one if it is no symbol.
        if (answer == clickscreen_sym("__track__")) {
            box->mouseMove(e.getEventRelativeTo(box));
            trackedBox = box;
        } else {
            caption = answer;
            shown = box->getObject();
        }
        setMouseCursor(box->getMouseCursor());
    } else {
        setMouseCursor(juce::MouseCursor::NormalCursor);
    }
    // Setting the highlight rebuilds the badge and asks the owner for a count, so it is skipped
    // while the pointer stays on one box. The repaint is not, because the caption may differ for
    // the same box.
    if (shown != highlightedBox) setHighlightedBox(shown);
    repaint();
}

// True means the key was used. An object answer moves the highlight to that box, or clears it if
// the object is null; naming the box already highlighted changes nothing and leaves the key
// unused. The long 1 closes the holder. After a tab, any other long drops the highlight but still
// returns false, so the key can travel on.
bool PatcherClickScreen::keyAnswer(const t_atom &answer, bool tab) {
    if (atom_gettype(&answer) == ATOM_OBJ) {
        auto *box = static_cast<t_object *>(atom_getobj(&answer));
        if (box == highlightedBox) return false;
        setHighlightedBox(box);
        trackedBox = nullptr;
        caption = box ? clickscreen_caption(action("caption", box)) : nullptr;
        repaint();
        return true;
    }
    if (clickscreen_long(answer) == 1) {
        holder.closeFromAction();
        return true;
    }
    if (atom_gettype(&answer) == ATOM_LONG && tab) {
        highlightedBox = nullptr;
        caption = nullptr;
        trackedBox = nullptr;
        repaint();
    }
    return false;
}

bool PatcherClickScreen::keyPressed(const juce::KeyPress &key) {
    // Stamped before the owner is asked and whatever it answers, so every key starts the quiet
    // time that mouseMove checks.
    lastKeyTime = juce::Time::getMillisecondCounter();
    const bool tab = key.getKeyCode() == juce::KeyPress::tabKey;
    if (tab) deleteBadge();
    t_atom code;
    atom_setlong(&code, jkeyboard_translatekeycode(key.getKeyCode()));
    return keyAnswer(action("keyaction", highlightedBox, &code), tab);
}

// For a box at 100, 50 sized 60 by 20 the outline is 96, 46, 68, 28. A caption 40 wide is laid out
// around the middle, x 130: its plate starts at 107, 76 and is 50 by 17, and the text starts at
// 112, 78.
void PatcherClickScreen::paint(juce::Graphics &g) {
    if (!highlightedBox) return;
    t_rect r{};
    object_attr_get_rect(highlightedBox, clickscreen_sym("patching_rect"), &r);
    const auto x = static_cast<float>(r.x), y = static_cast<float>(r.y);
    const auto w = static_cast<float>(r.width), h = static_cast<float>(r.height);
    g.setColour(juce::Colours::white);
    g.drawRoundedRectangle(x - 4, y - 4, w + 8, h + 8, clickscreen_corner,
                           clickscreen_outlinewidth);
    // An empty caption, which is what an answer without a symbol turns into, leaves just the
    // outline.
    if (!caption || !caption->s_name[0]) return;
    const juce::Font font = clickscreen_font();
    const juce::String text = juce::String::fromUTF8(caption->s_name);
    const float c = font.getStringWidthFloat(text), f = font.getHeight(), m = x + w / 2;
    g.setColour(juce::Colours::black.withAlpha(clickscreen_captionalpha));
    g.fillRoundedRectangle(m - c / 2 - 3, y + h + 6, c + 10, f + 3, clickscreen_corner);
    g.setColour(juce::Colours::white);
    g.setFont(font);
    g.drawText(text,
               juce::Rectangle<int>(static_cast<int>(m - c / 2 + 2), static_cast<int>(y + h + 8),
                                    static_cast<int>(c + 4), static_cast<int>(f)),
               juce::Justification::left, false);
}

// The count is fixed for the badge's life, so its text is measured once. Listening to the box lets
// the badge follow when it moves. The component keeps only a pointer to the shadow effect, so the
// effect has to be a member.
PrototypeButtonComponent::PrototypeButtonComponent(PatcherZoomContext *context, BoxComponent &b,
                                                   PatcherClickScreen &s, t_atom_long n)
    : ZoomableComponent(context), screen(s), count(n), box(&b) {
    text = juce::String(static_cast<long>(count));
    const juce::Font font = clickscreen_font();
    textWidth = font.getStringWidthFloat(text);
    textHeight = font.getHeight();
    shadow.setShadowProperties(juce::DropShadow(juce::Colours::black.withAlpha(0.6f), 2, {}));
    setComponentEffect(&shadow);
    b.addComponentListener(this);
}

PrototypeButtonComponent::~PrototypeButtonComponent() {
    if (box != nullptr) box->removeComponentListener(this);
}

// The badge straddles the box's top edge. For a box at 100, 50 that is 60 wide and a text of 8 by
// 14, the badge is 22 by 20 at 119, 40. If the box is gone, an empty rectangle at the origin
// stands in.
void PrototypeButtonComponent::getCanvasBounds(double &x, double &y, double &width,
                                               double &height) {
    const juce::Rectangle<double> r =
        box != nullptr ? box->getBoxRect() : juce::Rectangle<double>();
    width = textWidth + clickscreen_badgepadx;
    height = textHeight + clickscreen_badgepady;
    x = r.getX() + r.getWidth() / 2 - width / 2;
    y = r.getY() - height / 2;
}

void PrototypeButtonComponent::paint(juce::Graphics &g) {
    juce::Rectangle<float> area = getLocalBounds().toFloat();
    // The one-pixel shift while pressed makes the badge look pushed in.
    if (pressed) area.translate(1, 1);
    g.setColour(mouseOver ? fillColour.brighter(clickscreen_hoverbrighter) : fillColour);
    g.fillEllipse(area);
    g.setColour(juce::Colours::white);
    g.setFont(clickscreen_font());
    g.drawText(text, area, juce::Justification::centred, false);
}

void PrototypeButtonComponent::componentMovedOrResized(juce::Component &, bool, bool) {
    updateBounds();
}

void PrototypeButtonComponent::mouseEnter(const juce::MouseEvent &) {
    mouseOver = 1;
    repaint();
    jclue_showentry(clickscreen_sym("objectpalette"), clickscreen_sym("protobutton"));
}

void PrototypeButtonComponent::mouseExit(const juce::MouseEvent &) {
    mouseOver = 0;
    repaint();
    jclue_set("", jclue_flag(), "");
}

void PrototypeButtonComponent::mouseDown(const juce::MouseEvent &) {
    pressed = 1;
    repaint();
}

// A completed click lets the screen delete this badge: nothing here runs after that.
void PrototypeButtonComponent::mouseUp(const juce::MouseEvent &e) {
    pressed = 0;
    repaint();
    // A press that turned into a drag, or was released outside the badge, does not count as a
    // click.
    if (!e.mouseWasClicked() || !getLocalBounds().contains(e.getPosition())) return;
    t_object *object = box != nullptr ? box->getObject() : nullptr;
    screen.badgeClicked(object);
}
