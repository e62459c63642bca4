// jpopupmenu.h: what the user-interface subsystems use of popup menus beyond the exported
// interface: section headers, the standard style, more ways to show a menu, the look of a menu
// and the listener that follows the highlighted item.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/veklookandfeel.h"
#include "vek_jpopupmenu.h"

// The look of one menu: the program look with a font of its own; its colours are the toolkit's
// popup-menu colour ids.
class JPopupMenuLookAndFeel : public VekLookAndFeel {
  public:
    JPopupMenuLookAndFeel();
    ~JPopupMenuLookAndFeel() override;
    juce::Font getPopupMenuFont() override;

    juce::Font font; // starts as the toolkit look's popup-menu font
};

// The one listener of every menu: while its callback is set, each change of the highlighted
// item of an open menu calls it with the item (an empty text, 0 and null when none is
// highlighted). Set both fields just before a popup call and clear them right after it.
class JPopupMenuListener {
  public:
    using Callback = void (*)(void *data, const char *text, t_atom_long itemid, char active,
                              char ticked, char separator, void *itemcomponent);
    // The process's instance, made on first use and never freed.
    static JPopupMenuListener &instance();
    void highlighted(const juce::String &text, int itemid, bool active, bool ticked,
                     void *itemcomponent);

    Callback callback = nullptr;
    void *data = nullptr;
    void *current = nullptr; // the item component last reported highlighted
    juce::uint32 serial = 0; // counts the reports and the reported items' deletions
};

// Appends a caption that cannot be chosen, drawn in the header colour.
void jpopupmenu_addheader(t_jpopupmenu *menu, const char *utf8text);
// The section-header text colour.
void jpopupmenu_setheadercolor(t_jpopupmenu *menu, const t_jrgba *color);
// The standard colours and the system font, bold, at fontsize (10.5 for 0); with a margin the
// rows are 1.4 fonts high and the tick column margin wide.
void jpopupmenu_setstandardstyle(t_jpopupmenu *menu, t_atom_long margin, double fontsize);
// Gives a plain toolkit menu a new look with the standard colours and font; the look lasts as
// long as the process. Answers the menu.
juce::PopupMenu *jpopupmenu_applystandardlook(juce::PopupMenu *menu, double fontsize);
// Shows the menu against the screen rectangle (truncated); the chosen id or 0.
t_atom_long jpopupmenu_popup_atrect(t_jpopupmenu *menu, t_rect screenrect);
// Shows the menu from the box's top-left corner down to the bottom of the display's work area.
t_atom_long jpopupmenu_popup_atbox(t_object *view, t_jpopupmenu *menu, t_object *box);
// The size of the menu's window: one column of its items' ideal sizes inside the border.
juce::Point<int> jpopupmenu_measure(t_jpopupmenu *menu);
// Shows the menu with its top-left corner at the screen point where the display lets it.
t_atom_long jpopupmenu_popup_topleft(t_jpopupmenu *menu, juce::Point<int> topleft);
// Shows the menu left of the point, vertically centred on it.
t_atom_long jpopupmenu_popup_centered(t_jpopupmenu *menu, double x, double y);
