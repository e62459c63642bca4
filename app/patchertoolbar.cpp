// patcher toolbar: the items of a toolbar definition as toolkit toolbar items, their images (or
// their names as text when no image is found), their states polled while the window is active,
// and clicks and dial drags that run their commands.
#include "app/patchertoolbar.h"

#include <algorithm>
#include <cmath>

#include "graphics/drawable_file.h"
#include "ui/menus/jmenu_internal.h"
#include "patcherview/frame/patcherframecomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/tabs/tabactionmenu.h"
#include "tools/clue.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_symbol.h"

namespace {

// These three equal the ids juce::ToolbarItemFactory reserves for its separator, spacer and
// flexible spacer, so the toolkit builds those items itself and createItem is left with the
// positive ids.
constexpr int kSeparator = -1;
constexpr int kSpacer = -2;
constexpr int kFlexibleSpacer = -3;
constexpr t_atom_long kDialFlag = 0x80;
constexpr t_atom_long kDialDisplayFlag = 0x100;

// Zero means an ordinary entry, which is why the ids of ordinary entries start at 1. A null name
// reads as empty text and counts as ordinary.
int special_id(const t_symbol *name) {
    const std::string text = name ? name->s_name : "";
    if (text == "-") return kSeparator;
    if (text == " ") return kSpacer;
    return text == "--" ? kFlexibleSpacer : 0;
}

// The answer comes back through the pointer argument, so it stays null when there is no view or
// the method writes nothing.
t_object *ask(t_object *view, const char *selector) {
    t_object *out = nullptr;
    if (view) object_method(view, gensym(selector), &out);
    return out;
}

// Null for an empty name, a file that is not found or a path that cannot be built; the item then
// falls back to drawing text. The name is copied first because the lookup works on a writable
// buffer, and the full path is built from that same buffer.
std::unique_ptr<juce::Drawable> load_image(const t_symbol *name) {
    if (!name || !name->s_name[0]) return nullptr;
    char found[MAX_PATH_CHARS];
    std::snprintf(found, sizeof found, "%s", name->s_name);
    t_pathid path = 0;
    t_fourcc type = 0;
    char full[MAX_PATH_CHARS];
    if (locatefile_extended(found, &path, &type, nullptr, 0) != 0 ||
        path_topathname(path, found, full) != 0)
        return nullptr;
    return drawable_fromimagefile(full);
}

// The context view answers whether the command is enabled. A toggle's check mark is kept by the
// object its command goes to, which sets it when asked, as it does before a menu shows the item.
bool command_enabled(t_jcommand *cmd, t_object *contextView) {
    // Starts as true, so a view that leaves the answer untouched leaves the command enabled.
    bool enable = true;
    auto *target = static_cast<t_object *>(cmd->target ? cmd->target->s_thing : nullptr);
    // The target is asked only for its side effect on the check mark, and its own answer about
    // enabling is dropped. When the target is the context view itself, the call below already asks
    // it.
    if ((cmd->flags & JCOMMAND_TOGGLE) && target && target != contextView) {
        bool ignored = true;
        jmenu_askupdate(target, cmd->name, &ignored);
    }
    jmenu_askupdate(contextView, cmd->name, &enable);
    return enable;
}

// The pointer is built hanging straight down from the centre and then turned clockwise by 45
// degrees plus up to 270 more. With a maximum of 127, value 0 points to the lower left, 64 gives
// about 181 degrees and points almost straight up, and 127 gives 315 degrees and points to the
// lower right.
void draw_dial(juce::Graphics &g, int w, int h, int value, int maximum) {
    const juce::Colour dark(59, 59, 59);
    const juce::Rectangle<float> disc(2.0f, 2.0f, static_cast<float>(w - 4),
                                      static_cast<float>(h - 4));
    g.setColour(dark);
    g.fillEllipse(disc);
    g.setColour(juce::Colours::white);
    g.drawEllipse(disc, 2.0f);
    const float cx = static_cast<float>(w) / 2, cy = static_cast<float>(h) / 2;
    juce::Path pointer;
    pointer.addRectangle(cx - 2, cy - 2, 4, 4);
    pointer.addRectangle(cx - 1, cy, 2, disc.getBottom() - 2 - cy);
    const float turn = static_cast<float>(value) / static_cast<float>(std::max(1, maximum)) *
                           juce::MathConstants<float>::pi * 1.5f +
                       juce::MathConstants<float>::pi / 4;
    pointer.applyTransform(juce::AffineTransform::rotation(turn, cx, cy));
    g.setColour(juce::Colours::white);
    g.fillPath(pointer);
    g.setColour(dark);
    g.strokePath(pointer, juce::PathStrokeType(1.0f));
}

// Picks one of the two state texts and falls back to the label, not to the other state's text: a
// ticked item with an empty "on" text shows its label even if it has an "off" text.
juce::String label_of(const t_symbol *on, const t_symbol *off, const t_symbol *label, bool ticked) {
    for (const t_symbol *s : {ticked ? on : off, label})
        if (s && s->s_name[0]) return juce::String::fromUTF8(s->s_name);
    return {};
}

} // namespace

// For an item at x 100, y 700, 24 by 24, with text 60 wide and a font height of 14, the box is 65
// by 18 at left 100 + 12 - 30 = 82 and top 726. If the area ends at 740, the box would reach 744,
// so it moves up to 700 - 18 - 2 = 680, or to 660 with the status bar shown.
juce::Rectangle<int> toolbarcaption_place(juce::Rectangle<int> item, int textWidth, int fontHeight,
                                          juce::Rectangle<int> area, bool statusBarShown) {
    const int w = textWidth + 5, h = fontHeight + 4;
    int left = item.getX() + item.getWidth() / 2 - textWidth / 2;
    if (left < area.getX()) left = area.getX();
    if (left + w > area.getRight()) left = area.getRight() - w;
    int top = item.getBottom() + 2;
    if (top + h > area.getBottom()) top = item.getY() - h - (statusBarShown ? 22 : 2);
    return {left, top, w, h};
}

ToolbarCaptionComponent::ToolbarCaptionComponent(bool statusBarShown)
    : font(juce::Font(14.0f, juce::Font::bold)), statusBar(statusBarShown) {
    setAlwaysOnTop(true);
    setInterceptsMouseClicks(false, false);
    setWantsKeyboardFocus(false);
}

ToolbarCaptionComponent::~ToolbarCaptionComponent() {
    setVisible(false);
}

void ToolbarCaptionComponent::showFor(const juce::Component &item, const juce::String &newText,
                                      bool isEnabled) {
    // takeState calls this at every poll while the caption exists, so an unchanged caption returns
    // before any measuring or moving.
    if (newText == text && isVisible() && isEnabled == enabled) return;
    text = newText;
    enabled = isEnabled;
    const juce::Rectangle<int> at = item.getScreenBounds();
    // The display is looked up at a point just below the item, where the caption should appear,
    // not at the item itself.
    const juce::Point<int> probe(at.getCentreX(), at.getBottom() + 2 + at.getHeight() / 2);
    const juce::Displays::Display *display =
        juce::Desktop::getInstance().getDisplays().getDisplayForPoint(probe);
    // Without a display at that point the item's own bounds serve as the area. Any caption below
    // the item then ends outside it, so it is placed above.
    const juce::Rectangle<int> area = display ? display->userArea : at;
    setBounds(toolbarcaption_place(at, font.getStringWidth(text),
                                   juce::roundToInt(font.getHeight()), area, statusBar));
    // The caption is a window of its own, and these flags keep it from taking clicks or keys from
    // the patcher window under it.
    if (!isOnDesktop())
        addToDesktop(juce::ComponentPeer::windowIsTemporary |
                     juce::ComponentPeer::windowIgnoresMouseClicks |
                     juce::ComponentPeer::windowIgnoresKeyPresses);
    setVisible(true);
    repaint();
}

void ToolbarCaptionComponent::paint(juce::Graphics &g) {
    g.setColour(enabled ? juce::Colours::black.withAlpha(0.75f)
                        : juce::Colour(128, 128, 128).withAlpha(0.82f));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 4.0f);
    g.setColour(juce::Colours::white);
    g.setFont(font);
    g.drawText(text, getLocalBounds(), juce::Justification::centred, false);
}

// Hovering the toolbar makes its items active even in an inactive window.
class PatcherToolbarComponent::MouseListener : public juce::MouseListener {
  public:
    explicit MouseListener(PatcherToolbarComponent &bar) : toolbar(bar) {
        // The second argument also delivers the events of nested children. Without it, hovering an
        // item would not count as hovering the toolbar.
        toolbar.addMouseListener(this, true);
    }
    ~MouseListener() override { toolbar.removeMouseListener(this); }
    void mouseEnter(const juce::MouseEvent &) override { toolbar.setMouseOver(true); }
    void mouseExit(const juce::MouseEvent &) override { toolbar.setMouseOver(false); }

  private:
    PatcherToolbarComponent &toolbar;
};

PatcherToolbarComponent::PatcherToolbarComponent(t_object *v)
    : view(v), toolbarId(object_attr_getsym(v, gensym("toolbarid"))) {
    // The size change calls resized() at once, before rebuild() has made a factory, so resized()
    // has to be able to make one itself.
    setSize(1000, 26);
    setStyle(juce::Toolbar::iconsOnly);
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    rebuild();
    mouseListener = std::make_unique<MouseListener>(*this);
}

PatcherToolbarComponent::~PatcherToolbarComponent() {
    // The timer and the listener both lead to refreshItemStates, which walks the items, so they
    // are stopped before the items are deleted.
    stopTimer();
    mouseListener.reset();
    clear();
}

// The old items are deleted before the factory is replaced. addDefaultItems then asks the new
// factory for its default ids and creates an item for each, and the closing refresh gives the new
// items their state without waiting for a poll.
void PatcherToolbarComponent::rebuild() {
    clear();
    toolbarId = object_attr_getsym(view, gensym("toolbarid"));
    factory = std::make_unique<PatcherToolbarItemFactory>(view, toolbarId);
    addDefaultItems(*factory);
    refreshItemStates();
}

void PatcherToolbarComponent::setMouseOver(bool over) {
    if (over == mouseOver) return;
    mouseOver = over;
    // Entering or leaving can start or stop the timer; the refresh after it shows the change at
    // once, not up to 333 ms later.
    pollingUpdate();
    refreshItemStates();
    repaint();
}

// The current tab's view when the window shows tabs, else the toolbar's view.
void PatcherToolbarComponent::refreshItemStates() {
    t_object *context = view;
    const juce::Component *top = getTopLevelComponent();
    // Any one of three conditions is enough: the window is showing with keyboard focus in the
    // foreground process, the mouse is over the toolbar, or the last paint found the window
    // active.
    const bool active = (top && top->isShowing() && juce::Process::isForegroundProcess() &&
                         top->hasKeyboardFocus(true)) ||
                        mouseOver || windowActive;
    for (int i = 0; i < getNumItems(); ++i)
        if (auto *item = dynamic_cast<PatcherToolbarItemComponent *>(getItemComponent(i)))
            item->takeState(context, active);
}

void PatcherToolbarComponent::pollingUpdate() {
    const juce::Component *top = getTopLevelComponent();
    const bool active = isShowing() && top && (windowActive || mouseOver);
    if (active) {
        // Starting a running timer would begin its interval again, so frequent calls could keep
        // putting off the next tick.
        if (!isTimerRunning()) startTimer(kPollMs);
        return;
    }
    // One last refresh before polling ends, so that the items don't keep the state they had while
    // the window was active.
    refreshItemStates();
    stopTimer();
}

void PatcherToolbarComponent::paint(juce::Graphics &g) {
    auto *window = dynamic_cast<juce::TopLevelWindow *>(getTopLevelComponent());
    const bool active = window && window->isActiveWindow();
    // Window activity is noticed here, during painting. The new value is stored before the calls
    // below because both of them read windowActive.
    if (active != windowActive) {
        windowActive = active;
        pollingUpdate();
        refreshItemStates();
    }
    juce::Toolbar::paint(g);
}

void PatcherToolbarComponent::resized() {
    if (!factory) factory = std::make_unique<PatcherToolbarItemFactory>(view, toolbarId);
    refreshItemStates();
    juce::Toolbar::resized();
}

void PatcherToolbarComponent::timerCallback() {
    refreshItemStates();
}

PatcherToolbarItemFactory::PatcherToolbarItemFactory(t_object *v, t_symbol *id) : view(v) {
    // Copies the list of pointers but not the entries, which must therefore outlive the items
    // built from them. A null id or an unknown definition leaves the list empty.
    if (t_jtoolbar *bar = id ? jtoolbar_lookup(id) : nullptr) items = *bar->items;
}

// An ordinary entry's id is its position plus 1, and each special kind is listed once at the end
// however often it occurs. The entries "open", "-", "save" give 1, 3, -1, while getDefaultItemSet
// keeps their order and gives 1, -1, 3.
void PatcherToolbarItemFactory::getAllToolbarItemIds(juce::Array<int> &ids) {
    bool seen[3] = {false, false, false};
    for (size_t i = 0; i < items.size(); ++i) {
        const int special = special_id(items[i]->name);
        if (special)
            seen[-special - 1] = true;
        else
            ids.add(static_cast<int>(i) + 1);
    }
    for (int s = 0; s < 3; ++s)
        if (seen[s]) ids.add(-s - 1);
}

void PatcherToolbarItemFactory::getDefaultItemSet(juce::Array<int> &ids) {
    for (size_t i = 0; i < items.size(); ++i) {
        const int special = special_id(items[i]->name);
        ids.add(special ? special : static_cast<int>(i) + 1);
    }
}

juce::ToolbarItemComponent *PatcherToolbarItemFactory::createItem(int itemId) {
    // Turns the id back into a position, so id 3 is the entry at index 2. The toolbar takes
    // ownership of the component returned.
    if (itemId < 1 || itemId > getNumItems()) return nullptr;
    return new PatcherToolbarItemComponent(itemId, items[static_cast<size_t>(itemId - 1)], view);
}

PatcherToolbarItemComponent::PatcherToolbarItemComponent(int number, t_jtoolbaritem *it,
                                                         t_object *v)
    : juce::ToolbarItemComponent(number, "", true), item(it), view(v) {
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    const t_symbol *imagename = nullptr;
    // A menu takes precedence over a command, here as in clicked(), captionText() and takeState().
    // An entry with neither stays a plain button that shows its own name.
    if (item->menu) {
        image = load_image(item->menu->icon);
        onImage = load_image(item->menu->downicon);
        imagename = item->menu->icon;
        // Menus open on the press, not on the release.
        setTriggeredOnMouseDown(true);
        closesCaptionOnClick = true;
    } else if (item->command) {
        image = load_image(item->command->icon);
        onImage = load_image(item->command->downicon);
        imagename = item->command->icon;
        closesCaptionOnClick = (item->command->flags & 0x40) != 0;
        // The dial flag is tested first, so a command with both flags becomes a dial that can be
        // dragged.
        if (item->command->flags & kDialFlag)
            style = dial;
        else if (item->command->flags & kDialDisplayFlag)
            style = dialDisplay;
    }
    // textWidth stays 0 for an item with an image, and getToolbarItemSizes relies on that to tell
    // the two kinds apart.
    if (image) return;
    // Without an image the item shows its image's name (or its own) as text.
    const juce::String shown = juce::String::fromUTF8(
        imagename && imagename->s_name[0] ? imagename->s_name : item->name->s_name);
    const juce::Font font(juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::plain);
    auto drawn = std::make_unique<juce::DrawableText>();
    drawn->setText(shown);
    drawn->setFont(font, true);
    drawn->setColour(juce::Colour(47, 79, 79));
    textWidth = font.getStringWidth(shown);
    drawn->setBoundingBox(juce::Parallelogram<float>(
        juce::Rectangle<float>(0, 0, static_cast<float>(textWidth), font.getHeight())));
    image = std::move(drawn);
}

bool PatcherToolbarItemComponent::getToolbarItemSizes(int depth, bool, int &preferred, int &minimum,
                                                      int &maximumSize) {
    // Equal preferred, least and greatest sizes keep the toolbar from stretching or squeezing the
    // item. Text 48 wide gets a length of 48; an image in a toolbar 26 deep gets a square of 26.
    preferred = minimum = maximumSize = textWidth > 0 ? textWidth : depth;
    return true;
}

void PatcherToolbarItemComponent::paintButtonArea(juce::Graphics &g, int w, int h, bool over,
                                                  bool down) {
    const juce::Rectangle<float> area(2.0f, 2.0f, static_cast<float>(w - 4),
                                      static_cast<float>(h - 4));
    const float alpha = isEnabled() ? 1.0f : 0.3f;
    if (style == button) {
        // A ticked button without a second image keeps showing its first one.
        juce::Drawable *shown = getToggleState() && onImage ? onImage.get() : image.get();
        if (shown) shown->drawWithin(g, area, juce::RectanglePlacement::centred, alpha);
    } else {
        juce::Graphics::ScopedSaveState state(g);
        // The layer fades the finished dial as a whole; fading each shape separately would let the
        // disc show through the pointer.
        g.beginTransparencyLayer(alpha);
        draw_dial(g, w, h, value, maximum);
        g.endTransparencyLayer();
    }
    if (over && down && isEnabled()) {
        g.setColour(juce::Colours::black.withAlpha(0.3f));
        g.fillRoundedRectangle(area, 4.0f);
    }
}

void PatcherToolbarItemComponent::clicked() {
    if (!item) return;
    t_object *window = ask(view, "getholder");
    const juce::Point<int> at = getScreenPosition();
    // The caption is closed before a menu opens, since it floats above other windows and lies next
    // to where the menu appears.
    if (closesCaptionOnClick) caption.reset();
    // The view hears of the click before the menu opens or the command runs.
    object_method(view, gensym("toolbarclick"), item);
    // The menu or command may rebuild the toolbar and delete this item while it runs, so no member
    // may be touched afterwards until this pointer has been checked.
    juce::Component::SafePointer<PatcherToolbarItemComponent> self(this);
    if (item->menu)
        jmenu_popup(item->name, item->menu, window, at.x, at.y + getHeight());
    else if (item->command)
        jcommand_execute(item->command, 0, window);
    if (!self) return;
    if (auto *bar = findParentComponentOfClass<PatcherToolbarComponent>()) bar->refreshItemStates();
}

void PatcherToolbarItemComponent::mouseDown(const juce::MouseEvent &e) {
    // Screen coordinates are kept for both uses: lastMouse is the reference for the next drag
    // step, and pressScreen is where mouseUp puts the cursor back.
    pressScreen = e.getScreenPosition();
    lastMouse = e.getScreenPosition();
    // A dial doesn't pass its mouse events to the button class, so it never reaches clicked() by
    // mouse; its command runs from mouseDrag. A display-only dial is handled like a button here.
    if (style != dial) {
        juce::ToolbarItemComponent::mouseDown(e);
        return;
    }
    setMouseCursor(juce::MouseCursor::NoCursor);
}

void PatcherToolbarItemComponent::mouseDrag(const juce::MouseEvent &e) {
    if (style != dial) {
        juce::ToolbarItemComponent::mouseDrag(e);
        return;
    }
    if (!item->command || !command_enabled(item->command, view)) return;
    const juce::Point<int> now = e.getScreenPosition();
    // One pixel is one step, and upward raises the value because screen y grows downward: from 60,
    // moving from y 500 to 490 gives 70. From 120, 20 pixels up stops at 127.
    value = std::clamp(value + (lastMouse.y - now.y), 0, maximum);
    // Moves on even when the value was clamped, so reversing direction at either end takes effect
    // with the next pixel.
    lastMouse = now;
    repaint();
    runDial();
}

void PatcherToolbarItemComponent::mouseUp(const juce::MouseEvent &e) {
    if (style != dial) {
        juce::ToolbarItemComponent::mouseUp(e);
        return;
    }
    setMouseCursor(juce::MouseCursor::NormalCursor);
    // The cursor was hidden during the drag, so it reappears where the press began and not
    // wherever the drag carried it.
    juce::Desktop::setMousePosition(pressScreen);
}

juce::String PatcherToolbarItemComponent::captionText() const {
    // takeState ticks only items of the button style, so a dial shows its "off" caption or its
    // label.
    const bool ticked = getToggleState();
    if (item->menu)
        return label_of(item->menu->downcaption, item->menu->caption, item->menu->label, ticked);
    if (item->command)
        return label_of(item->command->downcaption, item->command->caption, item->command->label,
                        ticked);
    return {};
}

void PatcherToolbarItemComponent::mouseEnter(const juce::MouseEvent &e) {
    juce::ToolbarItemComponent::mouseEnter(e);
    const bool status = view && object_attr_getchar(view, gensym("statusbarvisible")) != 0;
    // A new caption is made for each hover, so the status bar's visibility is read afresh each
    // time.
    caption = std::make_unique<ToolbarCaptionComponent>(status);
    caption->showFor(*this, captionText(), isEnabled());
    if (item->command && !item->menu)
        jcommand_setclue(item->command, gensym(captionText().toRawUTF8()));
}

void PatcherToolbarItemComponent::mouseExit(const juce::MouseEvent &e) {
    juce::ToolbarItemComponent::mouseExit(e);
    caption.reset();
    jclue_set("", -1, "");
}

void PatcherToolbarItemComponent::visibilityChanged() {
    juce::ToolbarItemComponent::visibilityChanged();
    // The caption is a separate desktop window and would stay on screen if the item were hidden
    // without a mouse exit.
    caption.reset();
}

void PatcherToolbarItemComponent::runDial() {
    t_jcommand *cmd = item->command;
    // The value is stored in the command before it runs. takeState reads the same field back, so
    // the next poll leaves the dial where it was dragged.
    cmd->checked = value;
    jcommand_execute(cmd, 0, ask(view, "getholder"));
    if (caption) caption->showFor(*this, captionText(), isEnabled());
}

void PatcherToolbarItemComponent::takeState(t_object *contextView, bool active) {
    if (!item) return;
    const bool isMenu = item->menu;
    // Must come before the check state is read below, because asking about a toggle makes its
    // target update that state. Menus count as enabled, and an entry with neither menu nor command
    // as disabled.
    const bool enabled = isMenu || (item->command && command_enabled(item->command, contextView));
    const int now = isMenu || !item->command ? 0 : static_cast<int>(item->command->checked);
    setEnabled(active && enabled);
    if (style == button) {
        // No notification is sent, as the toggle only mirrors the command's state and must not act
        // like a click.
        setToggleState(now != 0, juce::dontSendNotification);
    } else if (now != value) {
        value = now;
        repaint();
    }
    if (caption) caption->showFor(*this, captionText(), isEnabled());
}

std::unique_ptr<juce::Component> patchertoolbar_make(t_object *view) {
    // Without a view, a definition or any entries the result is null, and no toolbar is made.
    t_symbol *id = view ? object_attr_getsym(view, gensym("toolbarid")) : nullptr;
    t_jtoolbar *bar = id ? jtoolbar_lookup(id) : nullptr;
    if (!bar || bar->items->empty()) return nullptr;
    return std::make_unique<PatcherToolbarComponent>(view);
}

namespace {

// Names are compared as symbol pointers, which works because gensym returns the same symbol for
// the same text. A component of another kind gives null without a search.
PatcherToolbarItemComponent *named_item(juce::Component &bar, t_symbol *name) {
    auto *toolbar = dynamic_cast<PatcherToolbarComponent *>(&bar);
    for (int i = 0; toolbar && i < toolbar->getNumItems(); ++i) {
        auto *c = dynamic_cast<PatcherToolbarItemComponent *>(toolbar->getItemComponent(i));
        if (c && c->getItem() && c->getItem()->name == name) return c;
    }
    return nullptr;
}

bool item_screen_bounds(juce::Component &bar, t_symbol *name, juce::Rectangle<int> &out) {
    PatcherToolbarItemComponent *c = named_item(bar, name);
    // The output is left untouched when no item has the name, so it may only be used after a true
    // result.
    if (c) out = c->getScreenBounds();
    return c != nullptr;
}

// A refresh from outside polls again as the toolbar's own events do.
void refresh(juce::Component &bar) {
    if (auto *toolbar = dynamic_cast<PatcherToolbarComponent *>(&bar)) {
        toolbar->pollingUpdate();
        toolbar->refreshItemStates();
    }
}

t_symbol *item_command(void *item) {
    // The pointer must be a toolbar entry, like the one clicked() sends to the view. The result is
    // null for an entry without a command.
    t_jcommand *cmd = static_cast<t_jtoolbaritem *>(item)->command;
    return cmd ? cmd->name : nullptr;
}

// The definition's entries as the menu holds them: an enumerating command stands for the run of
// items (or the submenu) its enumeration made there.
std::vector<TabMenuDefinitionItem> menu_items(t_symbol *name) {
    std::vector<TabMenuDefinitionItem> out;
    t_jmenu *menu = jmenu_lookup(name);
    if (!menu || !menu->items) return out;
    const t_jcommand *enumerating = nullptr;
    // Only the first of consecutive items made by the same command is listed. Command A, two items
    // made by B, a separator and another item made by B give A, B, separator, B.
    for (const t_jmenuitem *item : *menu->items) {
        const t_jcommand *cmd = item->command;
        const bool made = (item->flags & (JMENUITEM_ENUMERATED | JMENUITEM_HOLDER)) != 0;
        if (item->kind == JMENUITEM_SEPARATOR) {
            out.push_back({true, nullptr, nullptr, nullptr});
        } else if (cmd && (item->kind == JMENUITEM_COMMAND || made) &&
                   !(made && cmd == enumerating)) {
            out.push_back({false, cmd->name, cmd->label, cmd->enummsg});
        }
        // Runs for separators and ordinary commands too, which ends the run, so a later group made
        // by the same command is listed again.
        enumerating = made ? cmd : nullptr;
    }
    return out;
}

} // namespace

void patchertoolbar_install() {
    patcherframe_settoolbarmaker(patchertoolbar_make);
    // The frame passes the toolbar back as a plain component, so named_item and refresh cast it
    // first and do nothing for any other kind.
    patcherframe_toolbarcalls() = {item_screen_bounds, refresh, item_command};
    tabactionmenu_setlister(menu_items);
}
