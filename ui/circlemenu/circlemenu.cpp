// circle menu: the wheel of six coloured segments at a box's left edge, each opening a menu of
// the interface definition's menu bar for the box; its painting, its icon and its popups.
#include "ui/circlemenu/circlemenu.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/host/object.h"
#include "ui/menus/jmenu_internal.h"
#include "vek_atom.h"
#include "vek_dictionary.h"
#include "vek_linklist.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_preferences.h"
#include "vek_sysmem.h"
#include "vek_symbol.h"

namespace {

// Channels from 0 to 255, in the order of the segments clockwise from twelve o'clock;
// circlemenu_color divides them by 255.
constexpr float kSegmentRGB[kCircleMenuSegments][3] = {
    {213, 230, 78}, {106, 209, 255}, {213, 230, 78}, {185, 165, 248}, {221.85f, 221.85f, 221.85f},
    {255, 146, 46}};
// Positions in kSegmentRGB, one for each of the icon's segments.
constexpr int kIconColors[kCircleMenuSegments] = {4, 4, 4, 1, 5, 0};
constexpr double kSmallSize = 36, kLargeSize = 46; // the wheel with its 2-pixel margin
constexpr double kSmallBand = 8, kLargeBand = 10;
constexpr float kIconInner = 0.33f;
constexpr float kDimming = 1.2f;
constexpr float kBandAlpha = 0.6f;
constexpr float kSeparatorAlpha = 0.8f;
constexpr float kLabelFontSize = 12.5f;
constexpr int kLabelPadding = 8;
constexpr int kLabelDefaultWidth = 100;
constexpr float kLabelCorner = 8;
constexpr float kLabelGrey = 0.4f;
constexpr int kLabelJustification = 33; // vertically centred, from the left
constexpr double kSegmentAngle = juce::MathConstants<double>::pi / 3;
// Keeps an entry's position below the flag, so that the flag can be added with | and taken off
// again with & ~ without touching the position.
constexpr t_atom_long kMaxEnumPosition = kCircleMenuEnumFlag - 1;

t_symbol *S(const char *s) {
    return gensym(s);
}

juce::Font label_font() {
    return juce::Font("Arial", kLabelFontSize, juce::Font::bold);
}

// The point at angle a (radians clockwise from twelve o'clock) on the ellipse of radii (rx, ry).
juce::Point<float> on_ellipse(juce::Point<float> c, float rx, float ry, double a) {
    return {c.x + rx * static_cast<float>(std::sin(a)), c.y - ry * static_cast<float>(std::cos(a))};
}

t_dictionary *menubar_definition() {
    auto *definition = reinterpret_cast<t_dictionary *>(jmenu_interface_dictionary());
    t_dictionary *menubar = nullptr;
    if (!definition || dictionary_getdictionary(definition, S("menubar"), &menubar) != 0)
        return nullptr;
    return menubar;
}

// A missing menu and the placeholder named "emptymenu" are treated alike.
bool is_empty_menu(const t_jmenu *menu) {
    return !menu || menu->name == S("emptymenu");
}

t_object *application() {
    auto *app = static_cast<t_object *>(S("vek")->s_thing);
    return app && object_valid(app) ? app : nullptr;
}

void add_item(CircleMenuPopup &p, t_atom_long id, const juce::String &text, bool checked,
              bool enabled, t_jsurface *image) {
    jpopupmenu_additem(p.popup, id, text.toRawUTF8(), nullptr, checked, !enabled, image);
    // The text is kept under the full id for two uses: circlemenu_perform sends it with the
    // message, and circlemenu_buildpopup counts the texts to see whether the popup holds an item
    // at all.
    p.texts.set(static_cast<int>(id), text);
}

// The name the view's update handler stored under "getname", when it is a non-empty symbol.
t_symbol *stored_name(t_object *view) {
    t_object *stored = nullptr;
    if (object_obex_lookup(view, S("getname"), &stored) != 0 || !stored) return nullptr;
    // The slot is typed as an object but holds a symbol here, hence the cast.
    auto *name = reinterpret_cast<t_symbol *>(stored);
    return name->s_name && name->s_name[0] ? name : nullptr;
}

void add_command(CircleMenuPopup &p, const t_jmenuitem *item, t_atom_long position,
                 t_object *view) {
    t_jcommand *cmd = item->command;
    bool enabled = true;
    t_symbol *name = nullptr;
    if (view) {
        object_obex_storeflags(view, S("getname"), nullptr, OBJ_FLAG_REF); // this command's only
        // The view can switch the command off and store a name during this call. Without a view
        // the command stays enabled.
        jmenu_askupdate(view, cmd->name, &enabled);
        name = stored_name(view);
    }
    t_atom_long checked = 0;
    jmenu_item_getcheck(const_cast<t_jmenuitem *>(item), &checked);
    // The name stored by the view goes first, then the item's own text, then the command's label.
    const char *label = name                 ? name->s_name
                        : item->text.empty() ? jmenu_name(cmd->label)
                                             : item->text.c_str();
    add_item(p, position, juce::String::fromUTF8(label), checked > 0, enabled, nullptr);
}

void add_entries(CircleMenuPopup &p, const t_jmenuitem *item, t_atom_long position, t_object *view,
                 t_object *box) {
    t_jcommand *cmd = item->command;
    // An enumerating item adds nothing unless the view has a method for its message.
    if (!view || !zgetfn(view, cmd->enummsg)) return;
    t_circlemenu_enum answer{};
    object_method(view, cmd->enummsg, box, &answer);
    // Stops at the view's count or at the largest position the id can carry, and adds nothing when
    // there are no names.
    for (t_atom_long i = 0; answer.names && i < answer.count && i < kMaxEnumPosition; ++i) {
        const char *name = answer.names[i] ? answer.names[i]->s_name : "";
        if (!std::strcmp(name, "-")) {
            jpopupmenu_addseperator(p.popup);
            // A separator still uses up its position, so the ids after it keep matching the view's
            // array.
            continue;
        }
        // A leading "!" marks the entry as checked and is cut off before the text is shown.
        const bool checked = name[0] == '!';
        // The low half holds the item's position in the menu and the high half the entry's
        // position with the flag. The third entry (i = 2) of item 5 has 5 below and 2 plus the
        // flag above. The flag keeps the high half of entry 0 from being 0, which would make it
        // look like a plain command.
        const t_atom_long id = ((i | kCircleMenuEnumFlag) << 16) | position;
        add_item(p, id, juce::String::fromUTF8(checked ? name + 1 : name), checked, true,
                 answer.images ? answer.images[i] : nullptr);
    }
    p.enumdata = answer.data;
    // With freearrays set the two arrays are handed over and freed here, after the loop has read
    // them; the names and images they point to are not.
    if (!answer.freearrays) return;
    sysmem_freeptr(answer.names);
    sysmem_freeptr(answer.images);
}

// The command item of a popup id's low half, or null.
const t_jmenuitem *item_of(const CircleMenuPopup &p, t_atom_long low) {
    // The low half counts from 1, separators included, just as circlemenu_buildpopup numbers the
    // items: 5 means items[4]. 0 and positions past the end give null.
    if (!p.menu || low < 1 || static_cast<size_t>(low) > p.menu->items->size()) return nullptr;
    const t_jmenuitem *item = (*p.menu->items)[static_cast<size_t>(low - 1)];
    return item->kind == JMENUITEM_COMMAND && item->command ? item : nullptr;
}

void perform_application(const t_jmenuitem *item) {
    t_jcommand *cmd = item->command;
    t_object *app = application();
    if (!app) {
        object_warn(nullptr, "method %s called on invalid object", cmd->name->s_name);
        return;
    }
    if (!(cmd->flags & JCOMMAND_TOGGLE)) {
        object_method_typed(app, cmd->name, 0, nullptr, nullptr);
        return;
    }
    t_atom state;
    // A toggle is sent the state it should change to, so a checked item sends 0. Other commands
    // are sent without an argument.
    atom_setlong(&state, jmenuitem_checked(item) ? 0 : 1);
    object_method_typed(app, cmd->name, 1, &state, nullptr);
    // A changed option is reported to the application unless the command asks for quiet.
    if (!(cmd->flags & JCOMMAND_QUIETTOGGLE))
        object_method_typed(app, S("optionsdirty"), 0, nullptr, nullptr);
}

// With a name the view gets the name and the box; with null it gets the message without arguments,
// which tells it that tracking has ended.
void send_track(t_object *view, t_symbol *name, t_object *box) {
    if (!view || !zgetfn(view, S("enumitemtrack"))) return;
    t_atom av[2];
    atom_setsym(av, name);
    atom_setobj(av + 1, box);
    object_method_typed(view, S("enumitemtrack"), name ? 2 : 0, av, nullptr);
}

} // namespace

juce::Colour circlemenu_color(int segment) {
    // The remainder of a negative number is negative in C++, so 6 is added and the remainder taken
    // again: -1 gives 5.
    const float *c =
        kSegmentRGB[((segment % kCircleMenuSegments) + kCircleMenuSegments) % kCircleMenuSegments];
    return juce::Colour::fromFloatRGBA(c[0] / 255, c[1] / 255, c[2] / 255, 1.0f);
}

double circlemenu_size() {
    return preferences_getchar("bigwheel") ? kLargeSize : kSmallSize;
}

double circlemenu_band() {
    return preferences_getchar("bigwheel") ? kLargeBand : kSmallBand;
}

// Clockwise from twelve o'clock with y growing downwards.
int circlemenu_segmentat(int dx, int dy) {
    // The swapped arguments make the angle 0 at the top and let it grow clockwise. (10, 0) gives a
    // quarter turn, 1.5 segments, so segment 1; (-10, 0) gives 4.5 after the full turn is added,
    // so segment 4.
    double a = std::atan2(static_cast<double>(dx), static_cast<double>(-dy));
    if (a < 0) a += 2 * juce::MathConstants<double>::pi;
    // The remainder catches an angle that rounds up to a full turn, which would give 6.
    return static_cast<int>(std::floor(a / kSegmentAngle)) % kCircleMenuSegments;
}

// Paints the grey band, then the hovered segment over it, then the separators on top. A hovered
// value outside 0 to 5 paints the plain wheel.
void circlemenu_paintwheel(juce::Graphics &g, float w, float h, float r, int hovered) {
    const juce::Point<float> c(w / 2, h / 2);
    g.setColour(juce::Colour::greyLevel(128.0f / 255).withAlpha(kBandAlpha));
    // The stroke is centred on the ellipse, so the inset is half the band plus the 2-pixel margin.
    // A wheel of 36 with a band of 8 gets a radius of 12, and the band runs from 8 to 16 from the
    // centre.
    g.drawEllipse(r / 2 + 2, r / 2 + 2, w - 4 - r, h - 4 - r, r);
    if (hovered >= 0 && hovered < kCircleMenuSegments) {
        juce::Path arc;
        arc.addCentredArc(c.x, c.y, (w - r) / 2, (h - r) / 2, 0,
                          static_cast<float>(hovered * kSegmentAngle),
                          static_cast<float>((hovered + 1) * kSegmentAngle), true);
        g.setColour(circlemenu_color(hovered));
        // Two pixels wider than the band and on a larger radius, so the hovered segment reaches
        // out over the margin.
        g.strokePath(arc, juce::PathStrokeType(r + 2));
    }
    g.setColour(juce::Colours::white.withAlpha(kSeparatorAlpha));
    for (int i = 0; i < kCircleMenuSegments; ++i) {
        const bool border =
            hovered >= 0 && (i == hovered || i == (hovered + 1) % kCircleMenuSegments);
        const float outerx = border ? w / 2 : (w - 4) / 2, outery = border ? h / 2 : (h - 4) / 2;
        const double a = i * kSegmentAngle;
        g.drawLine({on_ellipse(c, (w - 4 - 2 * r) / 2, (h - 4 - 2 * r) / 2, a),
                    on_ellipse(c, outerx, outery, a)},
                   1.0f);
    }
}

void circlemenu_drawicon(juce::Graphics &g, bool dimmed) {
    constexpr float size = kCircleMenuIconSize;
    for (int i = 0; i < kCircleMenuSegments; ++i) {
        juce::Colour colour = circlemenu_color(kIconColors[i]);
        if (dimmed)
            colour = juce::Colour::fromFloatRGBA(
                colour.getFloatRed() / kDimming, colour.getFloatGreen() / kDimming,
                colour.getFloatBlue() / kDimming, colour.getFloatAlpha());
        juce::Path pie;
        pie.addPieSegment(0, 0, size, size, static_cast<float>(i * kSegmentAngle),
                          static_cast<float>((i + 1) * kSegmentAngle), kIconInner);
        g.setColour(colour);
        g.fillPath(pie);
    }
}

namespace {

constexpr int kPlacementMargin = 5; // between a moved popup and the work area's edge

// Above the wheel, else below it where above leaves the work area; the placement then asks for
// the pointer to follow when it may. A popup that began below the centre goes below, else above.
void place_vertically(CircleMenuPlacement &p, bool above, juce::Point<int> size,
                      juce::Rectangle<int> wheel, juce::Rectangle<int> m, bool mayMovePointer) {
    // A reference into the placement, so the assignments below change the result directly.
    int &y = p.position.y;
    if (above) {
        y = wheel.getY() - size.y;
        if (y >= m.getY()) return;
        // Held up by the work area's bottom, the popup may cover the wheel and the pointer.
        y = std::min(wheel.getBottom(), m.getBottom() - size.y);
        p.movepointer = mayMovePointer;
        return;
    }
    y = wheel.getBottom();
    if (y + size.y > m.getBottom())
        y = std::max(wheel.getY() - size.y, m.getY() + kPlacementMargin);
}

// Beside the wheel on the popup's side of the centre, or on the other side when that leaves the
// work area.
void place_beside(CircleMenuPlacement &p, juce::Point<int> size, juce::Rectangle<int> wheel,
                  juce::Rectangle<int> m) {
    int &x = p.position.x;
    // Reads the x the popup started with, before it is overwritten.
    if (x < wheel.getCentreX()) {
        x = wheel.getX() - size.x;
        if (x < m.getX()) x = wheel.getRight();
        return;
    }
    x = wheel.getRight();
    if (x + size.x > m.getRight()) x = std::max(m.getX() + kPlacementMargin, wheel.getX() - size.x);
}

} // namespace

// Puts the popup's corner, or the middle of its side, at the point, growing away from the wheel's
// centre, then corrects it where it leaves the work area m. Take m of 1000 x 800 at the origin, a
// wheel at (10, 380) of 36 x 36, segment 4 at (20, 400) and a popup of 150 x 200: it starts at
// (-130, 300), x becomes 5, and since 300 is above the centre at 398 it goes above the wheel, to y
// 180.
CircleMenuPlacement circlemenu_placepopup(int segment, juce::Point<int> at,
                                          juce::Rectangle<int> wheel, juce::Point<int> size,
                                          juce::Rectangle<int> m) {
    const int w = size.x, h = size.y;
    const juce::Point<int> starts[kCircleMenuSegments] = {
        {at.x, at.y - h}, {at.x, at.y - h / 2},     {at.x, at.y},
        {at.x - w, at.y}, {at.x - w, at.y - h / 2}, {at.x - w, at.y - h}};
    CircleMenuPlacement p;
    p.position =
        starts[((segment % kCircleMenuSegments) + kCircleMenuSegments) % kCircleMenuSegments];
    // Taken from the starting position, before a correction changes y.
    const bool above = p.position.y < wheel.getCentreY();
    if (p.position.x < m.getX()) {
        p.position.x = m.getX() + kPlacementMargin;
        // The pointer may be asked to follow at the left edge, not at the right one.
        place_vertically(p, above, size, wheel, m, true);
    } else if (p.position.x + w > m.getRight()) {
        p.position.x = m.getRight() - w - kPlacementMargin;
        place_vertically(p, above, size, wheel, m, false);
    } else if (p.position.y + h > m.getBottom() || p.position.y < m.getY()) {
        // The height is corrected first; as the popup may then lie over the wheel, it is moved to
        // one side of it.
        p.position.y = p.position.y + h > m.getBottom() ? m.getBottom() - h - kPlacementMargin
                                                        : m.getY() + kPlacementMargin;
        place_beside(p, size, wheel, m);
    }
    return p;
}

t_jmenu *circlemenu_menu(int segment) {
    t_dictionary *menubar = menubar_definition();
    if (!menubar || segment < 0 || segment >= kCircleMenuSegments) return nullptr;
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    // The definition may list fewer menus than there are segments; those left over have none.
    if (dictionary_getatoms(menubar, S("menus_runtime"), &argc, &argv) != 0 || segment >= argc)
        return nullptr;
    t_symbol *name = atom_getsym(argv + segment);
    return name && name->s_name[0] ? jmenu_lookup(name) : nullptr;
}

// A menu with an empty label shows its name instead. Without a menu the title is empty.
std::string circlemenu_title(int segment) {
    const t_jmenu *menu = circlemenu_menu(segment);
    if (!menu) return {};
    const char *label = jmenu_name(menu->label);
    return label[0] ? label : jmenu_name(menu->name);
}

int circlemenu_labelwidth(int segment) {
    if (!circlemenu_menu(segment)) return kLabelDefaultWidth;
    const juce::String title = juce::String::fromUTF8(circlemenu_title(segment).c_str());
    // The padding leaves 4 pixels on each side, matching the text's start at x 4 in
    // circlemenu_paintlabel: a title measuring 61.6 gives 62 + 8 = 70.
    return juce::roundToInt(label_font().getStringWidthFloat(title)) + kLabelPadding;
}

void circlemenu_paintlabel(juce::Graphics &g, int width, int height, int segment) {
    if (is_empty_menu(circlemenu_menu(segment))) return;
    g.setColour(juce::Colour::greyLevel(kLabelGrey));
    g.fillRoundedRectangle(0, 0, static_cast<float>(width), static_cast<float>(height),
                           kLabelCorner);
    g.setColour(circlemenu_color(segment));
    g.setFont(label_font());
    g.drawText(juce::String::fromUTF8(circlemenu_title(segment).c_str()), 4, 0, width - 4, height,
               juce::Justification(kLabelJustification), true);
}

// On true the caller owns p.popup and must release it with circlemenu_freepopup; on false there is
// none to release. p must not hold a live popup on entry, because its pointer is overwritten.
bool circlemenu_buildpopup(CircleMenuPopup &p, int segment, t_object *view, t_object *box) {
    t_jmenu *menu = circlemenu_menu(segment);
    if (is_empty_menu(menu)) return false;
    p.menu = menu;
    p.segment = segment;
    p.enumdata = nullptr;
    p.texts.clear();
    p.popup = jpopupmenu_create();
    jpopupmenu_setstandardstyle(p.popup, 0, 0);
    const t_jrgba header = {circlemenu_color(segment).getFloatRed(),
                            circlemenu_color(segment).getFloatGreen(),
                            circlemenu_color(segment).getFloatBlue(), 1.0};
    jpopupmenu_setheadercolor(p.popup, &header);
    jpopupmenu_addheader(p.popup, circlemenu_title(segment).c_str());
    // Stored before the loop, since the view's handlers run inside it and can read the box from
    // there.
    if (view) object_obex_storeflags(view, S("menu"), box, OBJ_FLAG_REF);
    t_atom_long position = 0;
    for (const t_jmenuitem *item : *menu->items) {
        // Counts separators and skipped items too, so that item_of finds the same item again.
        // Starting at 1 leaves the id 0 free for "no item".
        ++position;
        if (item->kind == JMENUITEM_SEPARATOR)
            jpopupmenu_addseperator(p.popup);
        else if (item->kind != JMENUITEM_COMMAND || !item->command)
            cpost("item without a command index %d\n", static_cast<int>(position - 1));
        else if (item->command->enummsg == jmenu_empty())
            add_command(p, item, position, view);
        else
            add_entries(p, item, position, view, box);
    }
    // Separators and the header store no text, so a popup made of nothing else is dropped here.
    if (p.texts.size() > 0) return true;
    circlemenu_freepopup(p);
    return false;
}

// The menu, the texts and the enumeration data stay in p, so circlemenu_perform can still look up
// a chosen id after the popup itself is gone.
void circlemenu_freepopup(CircleMenuPopup &p) {
    jpopupmenu_destroy(p.popup);
    p.popup = nullptr;
}

// Splits the id back into the item and the entry, then sends the command to the application or to
// the view. The view gets the entry's position, its text, the box and the enumeration's data; for
// a plain command the position is 0.
void circlemenu_perform(const CircleMenuPopup &p, t_atom_long itemid, t_object *view,
                        t_object *box) {
    const t_atom_long low = itemid & 0xFFFF;
    const t_atom_long high = (itemid >> 16) & 0xFFFF;
    const t_jmenuitem *item = item_of(p, low);
    if (!item) {
        cpost("no menu item found %d %d\n", static_cast<int>(low), static_cast<int>(high));
        return;
    }
    if (item->command->target == S("vek")) {
        perform_application(item);
        return;
    }
    if (!view) return;
    // Looked up by the full id, since the entries of one item share its low half.
    const juce::String text = p.texts[static_cast<int>(itemid)];
    t_atom av[4];
    atom_setlong(av, high & ~kCircleMenuEnumFlag);
    atom_setsym(av + 1, gensym(text.toRawUTF8()));
    atom_setobj(av + 2, box);
    atom_setobj(av + 3, p.enumdata);
    object_method_typed(view, item->command->name, 4, av, nullptr);
}

// Follows the highlight through tracked, which the caller keeps between calls. On an enumerated
// entry the view is told the command's name and the box; on a plain command or on nothing, a
// tracking under way is ended.
void circlemenu_itemhighlighted(const CircleMenuPopup &p, t_atom_long itemid, t_object *view,
                                t_object *box, t_symbol *&tracked) {
    const t_jmenuitem *item = itemid ? item_of(p, itemid & 0xFFFF) : nullptr;
    if (!item || (itemid >> 16) == 0) {
        if (tracked) send_track(view, nullptr, box);
        // Cleared after the end is sent, so moving on over plain items doesn't send it again.
        tracked = nullptr;
        if (item) jcommand_setclue(item->command, nullptr);
        return;
    }
    tracked = item->command->name;
    send_track(view, tracked, box);
}
