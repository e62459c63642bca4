// popup menus: toolkit menus with a look of their own on demand, items that report when they are
// highlighted, shown modally against a point, a rectangle or a box.
#include "graphics/jpopupmenu_internal.h"

#include <map>
#include <optional>

#include "graphics/jgraphics_internal.h"
#include "graphics/jmouse.h"
#include "vek_jfont.h"
#include "vek_jgraphics.h"
#include "vek_jmouse.h"

namespace {

// Keeps a JUCE PopupMenu per record, fills it with items drawn by their own component, and runs it
// modally until it closes. Callers create a record, append items, submenus and headers, style it
// if they wish, then call one of the popup functions, which work out a target rectangle and hand
// it to the toolkit. Styling goes into a look made on first need, and that look is also the
// program's default while the menu is measured or open. Item components find out from their own
// repaints that the highlight moved and pass it to the one shared listener.
constexpr double kStandardFontSize = 10.5;
constexpr double kStandardItemHeightFactor = 1.4;
constexpr int kCentredTargetHeight = 15;
constexpr int kRoomAroundTarget = 30; // the room the toolkit wants beyond a menu below its target
constexpr t_jrgba kStandardText{0.88, 0.88, 0.88, 1.0};
constexpr t_jrgba kStandardBackground{0.3, 0.3, 0.3, 1.0};
constexpr t_jrgba kStandardHighlightedText{1.0, 1.0, 1.0, 1.0};
constexpr t_jrgba kStandardHighlightedBackground{0.4, 0.4, 0.4, 1.0};

// An item drawn by the menu's look like a plain one, which tells the listener when the menu
// highlights it: the toolkit has no highlight listener, but repaints an item whose highlight
// changes.
class JPopupMenuItemComponent : public juce::PopupMenu::CustomComponent {
  public:
    JPopupMenuItemComponent(const juce::String &itemtext, int id, bool isactive, bool isticked,
                            std::optional<juce::Colour> textcolour,
                            std::unique_ptr<juce::Drawable> itemicon, bool opensmenu = false)
        : text(itemtext), itemid(id), active(isactive), ticked(isticked), submenu(opensmenu),
          colour(textcolour), icon(std::move(itemicon)) {}

    // The listener compares item addresses, so one that is going away must not stay current.
    // Raising the serial also cancels a "none" report this item may have posted: after a menu
    // closes, no late call reaches the callback on its behalf.
    ~JPopupMenuItemComponent() override {
        JPopupMenuListener &listener = JPopupMenuListener::instance();
        if (listener.current == this) {
            listener.current = nullptr;
            listener.serial++;
        }
    }

    // The item asks whatever look it finds at that moment. A component without a parent gets the
    // program's default look, which is why measuring and showing put the menu's look there first.
    void getIdealSize(int &idealWidth, int &idealHeight) override {
        getLookAndFeel().getIdealPopupMenuItemSize(text, false, 0, idealWidth, idealHeight);
    }

    void paint(juce::Graphics &g) override {
        const bool highlighted = isItemHighlighted();
        getLookAndFeel().drawPopupMenuItem(g, getLocalBounds(), false, active, highlighted, ticked,
                                           submenu, text, {}, icon.get(),
                                           colour ? &*colour : nullptr);
        // Repaints also come for other reasons than a highlight change; comparing with the last
        // reported state keeps the callback to one call per change.
        if (highlighted != reported) report(highlighted);
    }

  private:
    // An item that loses the highlight may repaint before the one that gains it, so "none" is
    // told only when no other item has been reported by the time the repaints are done.
    void report(bool highlighted) {
        reported = highlighted;
        JPopupMenuListener &listener = JPopupMenuListener::instance();
        if (highlighted) {
            listener.highlighted(text, itemid, active, ticked, this);
        } else if (listener.current == this) {
            // The lambda holds only the serial, not this, since the item may be deleted before it
            // runs. Say the serial is 5 when item A loses the highlight: if B is then painted
            // highlighted it becomes 6, and the posted call finds 6 instead of 5 and says nothing.
            // If nothing else is reported it is still 5, and "none" goes out. When B is painted
            // before A, current is already B and A posts nothing.
            const juce::uint32 serial = listener.serial;
            juce::MessageManager::callAsync([serial] {
                JPopupMenuListener &later = JPopupMenuListener::instance();
                if (later.serial == serial) later.highlighted({}, 0, false, false, nullptr);
            });
        }
    }

    juce::String text;
    int itemid;
    bool active;
    bool ticked;
    bool submenu;
    std::optional<juce::Colour> colour;
    std::unique_ptr<juce::Drawable> icon;
    bool reported = false;
};

// A missing or invalid surface gives no icon, which the item's paint passes to the look as null.
std::unique_ptr<juce::Drawable> icon_of(t_jsurface *surface) {
    if (!surface || !surface->image.isValid()) return nullptr;
    auto drawable = std::make_unique<juce::DrawableImage>();
    drawable->setImage(surface->image);
    return drawable;
}

// Calling this is what gives a menu its own look, so a plain getter must not use it: a menu
// without one follows the program's default. The toolkit menu gets only a pointer; the record
// keeps ownership.
JPopupMenuLookAndFeel &own_look(t_jpopupmenu *menu) {
    if (!menu->lookAndFeel) {
        menu->lookAndFeel = std::make_unique<JPopupMenuLookAndFeel>();
        menu->menu.setLookAndFeel(menu->lookAndFeel.get());
    }
    return *menu->lookAndFeel;
}

// Everything that appends to the menu calls this first, or the separator would land after the new
// entry. The flag is cleared even when JUCE drops the separator, as it does in a menu that has no
// items yet.
void add_pending_separator(t_jpopupmenu *menu) {
    if (menu->separatorPending) menu->menu.addSeparator();
    menu->separatorPending = false;
}

juce::Font standard_font(double fontsize) {
    t_jfont *font = jfont_create(jfont_getsystemfontname(), 0, 1,
                                 fontsize == 0.0 ? kStandardFontSize : fontsize);
    // The font is taken out before the jfont that holds it is destroyed; a failed creation falls
    // back to JUCE's default font.
    juce::Font result = font ? font->font : juce::Font();
    jfont_destroy(font);
    return result;
}

// The standard look of plain toolkit menus, one per font size: callers never delete it and may
// show their menu after they return, so it lasts as long as the process.
// The toolkit deletes them when it shuts down, after the last menu has gone.
struct StandardLooks : public juce::DeletedAtShutdown {
    std::map<double, std::unique_ptr<JPopupMenuLookAndFeel>> bysize;
};

// Looks are found by the exact size asked for, so 0 and 10.5 make two entries with the same font.
// The map holds pointers, so a returned reference stays good while other sizes are added.
JPopupMenuLookAndFeel &standard_look(double fontsize) {
    static auto *looks = new StandardLooks;
    std::unique_ptr<JPopupMenuLookAndFeel> &look = looks->bysize[fontsize];
    if (look) return *look;
    look = std::make_unique<JPopupMenuLookAndFeel>();
    look->setColour(juce::PopupMenu::backgroundColourId, jrgba_to_colour(&kStandardBackground));
    look->setColour(juce::PopupMenu::textColourId, jrgba_to_colour(&kStandardText));
    look->setColour(juce::PopupMenu::headerTextColourId, jrgba_to_colour(&kStandardText));
    look->setColour(juce::PopupMenu::highlightedBackgroundColourId,
                    jrgba_to_colour(&kStandardHighlightedBackground));
    look->setColour(juce::PopupMenu::highlightedTextColourId,
                    jrgba_to_colour(&kStandardHighlightedText));
    look->font = standard_font(fontsize);
    return *look;
}

// Makes the look the toolkit's default while it lives, then gives the previous one back.
class ScopedDefaultLook {
  public:
    // A null look leaves the default as it is, so callers can pass a menu's look without checking
    // whether it has one.
    explicit ScopedDefaultLook(juce::LookAndFeel *look)
        : previous(juce::LookAndFeel::getDefaultLookAndFeel()) {
        if (look) juce::LookAndFeel::setDefaultLookAndFeel(look);
    }
    ~ScopedDefaultLook() { juce::LookAndFeel::setDefaultLookAndFeel(&previous); }
    ScopedDefaultLook(const ScopedDefaultLook &) = delete;
    ScopedDefaultLook &operator=(const ScopedDefaultLook &) = delete;

  private:
    juce::LookAndFeel &previous;
};

// Blocks in a modal loop and answers the chosen item's id, or 0 when the menu is dismissed. An
// item added with id 0 therefore cannot be told from no choice. The scoped look has to live until
// showMenu returns, because items are sized and painted inside that call.
t_atom_long show(t_jpopupmenu *menu, juce::Rectangle<int> target, t_atom_long defitemid) {
    ScopedDefaultLook look(menu->lookAndFeel.get());
    const auto options = juce::PopupMenu::Options()
                             .withTargetScreenArea(target)
                             .withMinimumWidth(0)
                             .withItemThatMustBeVisible(static_cast<int>(defitemid));
    return menu->menu.showMenu(options);
}

// Truncates towards zero, so 10.9 gives 10 and -0.5 gives 0. The value must fit an int.
int pixel(double v) {
    return static_cast<int>(v);
}

} // namespace

// Only the top level is walked, not the contents of submenus. The width is the widest item's and
// the heights add up: items of 100 by 20 and 140 by 20 with a border of 2 give 144 by 44.
juce::Point<int> jpopupmenu_measure(t_jpopupmenu *menu) {
    ScopedDefaultLook look(menu->lookAndFeel.get());
    juce::LookAndFeel &lnf = juce::LookAndFeel::getDefaultLookAndFeel();
    int width = 0;
    int height = 0;
    for (juce::PopupMenu::MenuItemIterator it(menu->menu); it.next();) {
        const juce::PopupMenu::Item &item = it.getItem();
        int w = 80;
        int h = 16;
        if (item.customComponent)
            item.customComponent->getIdealSize(w, h);
        else
            lnf.getIdealPopupMenuItemSize(item.text, item.isSeparator, 0, w, h);
        width = std::max(width, w);
        height += h;
    }
    const int border = lnf.getPopupMenuBorderSize();
    return {width + 2 * border, height + 2 * border};
}

// The toolkit opens a menu below a target or above it, whichever has room: a one-pixel target
// just above the corner opens it downwards, one at its foot upwards.
t_atom_long jpopupmenu_popup_topleft(t_jpopupmenu *menu, juce::Point<int> topleft) {
    const juce::Point<int> size = jpopupmenu_measure(menu);
    const juce::Rectangle<int> area =
        juce::Desktop::getInstance().getDisplays().getDisplayForPoint(topleft)->userArea;
    // With the corner at y = 100 and a menu 200 high, 230 pixels are needed below it. A work area
    // ending at 1000 leaves 900, so the target is the pixel row at 99 and the menu starts at 100.
    // One ending at 320 leaves 220, so the target goes to 300 and the menu grows upwards from
    // there, its top again at 100.
    const bool downwards = area.getBottom() - topleft.y >= size.y + kRoomAroundTarget;
    ScopedDefaultLook look(menu->lookAndFeel.get());
    const auto options =
        juce::PopupMenu::Options()
            .withTargetScreenArea({topleft.x, downwards ? topleft.y - 1 : topleft.y + size.y, 1, 1})
            .withMinimumWidth(0)
            .withPreferredPopupDirection(downwards
                                             ? juce::PopupMenu::Options::PopupDirection::downwards
                                             : juce::PopupMenu::Options::PopupDirection::upwards);
    return menu->menu.showMenu(options);
}

// The base version is called by name: an unqualified call would reach the override below, which
// returns the very member being initialised.
JPopupMenuLookAndFeel::JPopupMenuLookAndFeel() : font(VekLookAndFeel::getPopupMenuFont()) {}

JPopupMenuLookAndFeel::~JPopupMenuLookAndFeel() = default;

juce::Font JPopupMenuLookAndFeel::getPopupMenuFont() {
    return font;
}

JPopupMenuListener &JPopupMenuListener::instance() {
    static auto *listener = new JPopupMenuListener;
    return *listener;
}

// The current item and the serial are updated even without a callback, since the items' own checks
// depend on them. The text pointer is good only during the call, so a callback that keeps the text
// must copy it. It runs from within an item's paint or from a posted message.
void JPopupMenuListener::highlighted(const juce::String &text, int itemid, bool active, bool ticked,
                                     void *itemcomponent) {
    current = itemcomponent;
    serial++;
    if (callback)
        callback(data, text.toRawUTF8(), itemid, active ? 1 : 0, ticked ? 1 : 0, 0, itemcomponent);
}

t_jpopupmenu *jpopupmenu_create() {
    JPopupMenuListener::instance();
    // Answers null when memory runs out. Callers must check, because the functions that fill and
    // show a menu use the record directly.
    return new (std::nothrow) t_jpopupmenu;
}

void jpopupmenu_destroy(t_jpopupmenu *menu) {
    delete menu;
}

// Removes the items and a separator still waiting, but keeps the look, so colours and font carry
// over to the next filling.
void jpopupmenu_clear(t_jpopupmenu *menu) {
    menu->menu.clear();
    menu->separatorPending = false;
}

// A null text becomes an empty one, and a null colour leaves the text to the look's colours. The
// id is narrowed to int before the component gets it, so the id reported on highlighting is the
// one the popup call answers.
void jpopupmenu_additem(t_jpopupmenu *menu, t_atom_long itemid, const char *utf8text,
                        t_jrgba *textcolor, t_atom_long tick, t_atom_long disabled,
                        t_jsurface *icon) {
    add_pending_separator(menu);
    const juce::String text = juce::String::fromUTF8(utf8text ? utf8text : "");
    std::optional<juce::Colour> colour;
    if (textcolor) colour = jrgba_to_colour(textcolor);
    juce::PopupMenu::Item item(text);
    item.itemID = static_cast<int>(itemid);
    item.isEnabled = !disabled;
    item.isTicked = tick != 0;
    // The item's customComponent is a reference-counted pointer: it owns the component, and copies
    // of the menu share it.
    item.customComponent = new JPopupMenuItemComponent(text, item.itemID, item.isEnabled,
                                                       item.isTicked, colour, icon_of(icon));
    menu->menu.addItem(std::move(item));
}

void jpopupmenu_addsubmenu(t_jpopupmenu *menu, const char *utf8name, t_jpopupmenu *submenu,
                           t_atom_long disabled) {
    add_pending_separator(menu);
    const juce::String name = juce::String::fromUTF8(utf8name ? utf8name : "");
    juce::PopupMenu::Item item(name);
    // The submenu is copied as it stands, so it must be filled before this call; items added to it
    // later do not appear here. A separator still pending in it is lost, as the flag is in the
    // record and not in the toolkit menu.
    item.subMenu = std::make_unique<juce::PopupMenu>(submenu ? submenu->menu : juce::PopupMenu());
    item.isEnabled = !disabled;
    // A submenu entry reports id 0 when highlighted, as "none" does; the listener's callback can
    // tell them apart by the item component, which is null only for "none".
    item.customComponent =
        new JPopupMenuItemComponent(name, 0, item.isEnabled, false, {}, nullptr, true);
    menu->menu.addItem(std::move(item));
}

void jpopupmenu_addseperator(t_jpopupmenu *menu) {
    menu->separatorPending = true;
}

void jpopupmenu_addownerdrawitem(t_jpopupmenu *, t_atom_long, t_object *) {}

// A header is the toolkit's own item and not one of the reporting components, so the listener
// never hears of it.
void jpopupmenu_addheader(t_jpopupmenu *menu, const char *utf8text) {
    add_pending_separator(menu);
    menu->menu.addSectionHeader(juce::String::fromUTF8(utf8text ? utf8text : ""));
}

// Sets four colours and leaves the header's alone; that one has its own function.
void jpopupmenu_setcolors(t_jpopupmenu *menu, t_jrgba text, t_jrgba bg, t_jrgba highlightedtext,
                          t_jrgba highlightedbg) {
    JPopupMenuLookAndFeel &look = own_look(menu);
    look.setColour(juce::PopupMenu::textColourId, jrgba_to_colour(&text));
    look.setColour(juce::PopupMenu::backgroundColourId, jrgba_to_colour(&bg));
    look.setColour(juce::PopupMenu::highlightedTextColourId, jrgba_to_colour(&highlightedtext));
    look.setColour(juce::PopupMenu::highlightedBackgroundColourId, jrgba_to_colour(&highlightedbg));
}

// A null colour changes nothing and does not make a look either.
void jpopupmenu_setheadercolor(t_jpopupmenu *menu, const t_jrgba *color) {
    if (color)
        own_look(menu).setColour(juce::PopupMenu::headerTextColourId, jrgba_to_colour(color));
}

void jpopupmenu_setfont(t_jpopupmenu *menu, t_jfont *font) {
    if (font) own_look(menu).font = font->font;
}

// Header text keeps its earlier colour here, unlike in the look shared by plain toolkit menus. A
// margin of 0 leaves the row height and left border as they were, so it does not undo an earlier
// call with a margin. The look can be used directly below because setting the colours has already
// made it.
void jpopupmenu_setstandardstyle(t_jpopupmenu *menu, t_atom_long margin, double fontsize) {
    jpopupmenu_setcolors(menu, kStandardText, kStandardBackground, kStandardHighlightedText,
                         kStandardHighlightedBackground);
    own_look(menu).font = standard_font(fontsize);
    if (margin) {
        menu->lookAndFeel->itemHeightFactor = kStandardItemHeightFactor;
        menu->lookAndFeel->leftBorder = static_cast<double>(margin);
    }
}

juce::PopupMenu *jpopupmenu_applystandardlook(juce::PopupMenu *menu, double fontsize) {
    // The menu only refers to the look, which all menus of that font size share: changing it for
    // one would change the others.
    menu->setLookAndFeel(&standard_look(fontsize));
    return menu;
}

t_atom_long jpopupmenu_popup(t_jpopupmenu *menu, t_pt screen, t_atom_long defitemid) {
    return show(menu, {pixel(screen.x), pixel(screen.y), 1, 1}, defitemid);
}

t_atom_long jpopupmenu_popup_atrect(t_jpopupmenu *menu, t_rect screenrect) {
    // Position and size are truncated separately, so the right edge can fall short: x 10.6 and
    // width 20.6 give 10 and 20, ending at 30 rather than 31. No item is asked to be visible.
    return show(menu,
                {pixel(screenrect.x), pixel(screenrect.y), pixel(screenrect.width),
                 pixel(screenrect.height)},
                0);
}

// Only the box's corner goes through the view's conversion; the width and height are used as they
// are. Without a view nothing is shown and the answer is 0, the same as for a dismissed menu.
t_atom_long jpopupmenu_popup_nearbox(t_jpopupmenu *menu, t_object *box, t_object *view,
                                     t_atom_long defitemid) {
    t_atom_long sx = 0;
    t_atom_long sy = 0;
    if (!view) return 0;
    const t_rect r = jmouse_boxrect(view, box);
    jmouse_canvastoscreen(view, r.x, r.y, &sx, &sy);
    return show(menu, {static_cast<int>(sx), static_cast<int>(sy), pixel(r.width), pixel(r.height)},
                defitemid);
}

// Takes the view first, unlike the function above, and has no item that must be visible.
t_atom_long jpopupmenu_popup_atbox(t_object *view, t_jpopupmenu *menu, t_object *box) {
    t_atom_long sx = 0;
    t_atom_long sy = 0;
    if (!view) return 0;
    const t_rect r = jmouse_boxrect(view, box);
    jmouse_canvastoscreen(view, r.x, r.y, &sx, &sy);
    // The toolkit opens a menu below its target when it fits there, else above: a target the
    // height of the rest of the display always left it only the room above the box. The box's
    // top edge as the target opens it downwards from the corner, over the box.
    return show(menu, {static_cast<int>(sx), static_cast<int>(sy), pixel(r.width), 1}, 0);
}

// The target is a strip 15 high whose foot lies half a menu above y, so a menu opening below it is
// centred on y. For y = 300 and a height of 100 the strip runs from 235 to 250 and the menu from
// 250 to 350. Its left edge is a full menu width left of x, so a menu flush with that edge ends at
// x. The halves are whole pixels: 101 gives 50.
t_atom_long jpopupmenu_popup_centered(t_jpopupmenu *menu, double x, double y) {
    const juce::Point<int> size = jpopupmenu_measure(menu);
    const double halfw = size.x / 2;
    const double halfh = size.y / 2;
    return jpopupmenu_popup_atrect(
        menu, t_rect{x - size.x, y - halfh - kCentredTargetHeight, halfw, kCentredTargetHeight});
}

// Answers 1 only when some menu was open. The popup calls waiting on those menus then return 0.
t_atom_long jpopupmenu_closeall() {
    return juce::PopupMenu::dismissAllActiveMenus() ? 1 : 0;
}
