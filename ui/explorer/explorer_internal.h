// explorer_internal.h: the explorer's record and what its files share: the window's boxes, the
// layout, the filter with its tabs and menus, the details pane and the program-wide values kept
// as preferences.
#pragma once

#include <string>

#include "ui/explorer/explorer.h"
#include "vek_jgraphics.h"
#include "vek_linklist.h"
#include "vek_types.h"

constexpr int kExplorerMaxTabs = 10;
constexpr int kExplorerTabs = 6;
constexpr int kExplorerPatchersTab = 5;
constexpr int kExplorerLines = 3;
constexpr t_atom_long kExplorerIconView = 1;
constexpr t_atom_long kExplorerListView = 2;
constexpr double kExplorerFontSize = 11.6;
constexpr double kExplorerDetailsHeight = 90;

struct t_explorer {
    t_object ob;
    t_object *patcher; // the window patcher, null until first shown
    t_object *view;    // its first view
    t_object *categorylabel;
    t_object *countlabel;
    t_object *showlabel;
    t_object *categorybutton;
    t_object *search;
    t_object *palette; // "iconpalette" or "obc"
    t_object *details; // "markup"
    t_object *app;
    t_object *ownerpatcherview; // the view whose sidebar holds this explorer; null when floating
    t_object *lines[kExplorerLines];
    t_atom_long viewkind;
    t_atom_long iconwidth, iconheight;       // requested
    t_atom_long appliedwidth, appliedheight; // applied to the palette
    char showdetails;
    char detailsinit;
    t_object *tabs[kExplorerMaxTabs];
    char tabenabled[kExplorerMaxTabs];
    t_symbol *searchtext;
    t_object *query;
    t_symbol *querylabel;
    t_symbol *patcherstab; // the patchers tab's text, null for its first one
    char querymenuopen;
    char querymenupending;
    t_object *target;
    t_pt targetpoint;
    t_rect rectgrowth; // what the shown window added to the rectangle it was asked for
    char categorymenuopen;
};

// The program-wide values behind the preferences of category "Explorer".
struct ExplorerSettings {
    double rect[4];
    char startup;
    t_atom_long iconwidth, iconheight, tab, createobjectbox, hideaftercreate, movebelowtarget,
        listexamples;
};
ExplorerSettings &explorer_settings();
// Defines the preferences on the application object; once.
void explorer_defineprefs();
// Remembers the window rectangle as "explorer_rect".
void explorer_setrect(const t_rect &r);

t_symbol *explorer_sym(const char *s);
// The text through the translation table.
const char *explorer_tr(const char *text);
// The system font name quoted for a box text.
std::string explorer_fontname();

// The window rectangle placed by the screen point on the display: centred below it, above it
// when only there is room, else below it and shortened to the display's bottom.
t_rect explorer_placebelow(t_rect window, t_pt at, t_rect display);

// Lays the window's boxes out in its view's rectangle.
void explorer_layout(t_explorer *x);
// The width of the text in the system font at the explorer's size (bold when asked).
double explorer_textwidth(const char *text, bool bold);

// Makes the six tab buttons, attached to the explorer.
void explorer_maketabs(t_explorer *x);
// The tab's text as shown (translated).
std::string explorer_tablabel(t_explorer *x, int tab);
// Sets each tab's "state" from its flag and redraws it.
void explorer_updatetabs(t_explorer *x);
// Runs the palette's filter with the tabs, the search text and the chosen query; then counts.
void explorer_filter(t_explorer *x);
// Sends the count label the palette's count.
void explorer_updatecount(t_explorer *x);
// The count label's text for a count: "1 Item", else "N Items".
std::string explorer_counttext(t_atom_long count);
// Shows the details of the name in the role; null name: the explorer's own description.
void explorer_showdetails(t_explorer *x, t_symbol *name, t_symbol *role);
// The details pane's text for the name in the role (null name: the explorer's description).
std::string explorer_detailstext(t_symbol *name, t_symbol *role);
// The palette's selection changed: its name and drag role go to the details pane.
void explorer_selectionchanged(t_explorer *x);
// A tab button's "mouseup" and "mousedown"; the category button's "mousedown".
void explorer_tabmouseup(t_explorer *x, t_object *tab);
void explorer_tabmousedown(t_explorer *x, t_object *tab);
void explorer_categorymenu(t_explorer *x);
// The program-wide list of query objects (made on first use; owned here).
t_linklist *explorer_queries();
// Takes the first query object of the program-wide list and its label.
void explorer_firstquery(t_explorer *x);
// "linkaction": a link of the details pane. The pane calls it directly with the count and the
// atoms of the link (no selector), so it is a C-call method.
void *explorer_linkaction(t_explorer *x, t_atom_long argc, t_atom *argv);
// Shows a popup menu of the items at the screen point through the chooser; the chosen id.
t_atom_long explorer_popup(const std::vector<ExplorerMenuItem> &items, t_pt at);
// The screen point of a box's lower left corner in the window view.
t_pt explorer_boxbottomleft(t_explorer *x, t_object *box);

// The filter's predicate (data: the explorer) and the search rule: with the one-character form
// allowed a one-character filter matches a text that starts with it (any case) or whose
// character after the first dot is that character exactly; any other filter matches a text that
// contains it, ignoring case.
t_atom_long explorer_accepts(void *data, t_symbol *name, t_symbol *digest, t_atom_long flags,
                             t_symbol *role);
bool explorer_searchmatch(const char *text, const char *filter, bool allowone);
// Whether the tab's test accepts the entry flags; the patcher tab asks the file test.
bool explorer_tabaccepts(int tab, t_atom_long flags, t_symbol *name);
// Forgets the cached decisions of the patcher tab (the folders are taken again).
void explorer_forgetpatchercache();
