// tabactionmenu.h: the menu the "?" tab of a patcher window opens, built from the interface
// definition's menu "tab_actionmenu": plain commands, separators, and commands whose entries the
// view lists (with an optional section title); the choice goes back to the view as a message.
#pragma once

#include <string>
#include <vector>

#include "vek_jpopupmenu.h"
#include "vek_types.h"

// One item of a menu definition, as the interface definition gives it.
struct TabMenuDefinitionItem {
    bool separator;
    t_symbol *command; // the command's name: the message a choice sends to the view
    t_symbol *label;
    t_symbol *enummsg; // the empty symbol (or null) for a plain command
};

// The items of the definition's menu of that name, in order; none without such a menu.
using TabMenuLister = std::vector<TabMenuDefinitionItem> (*)(t_symbol *menu);
// Sets the lister (the application's, reading its interface definition); answers the previous.
// Until one is set every menu is empty and the "?" tab's menu shows nothing.
TabMenuLister tabactionmenu_setlister(TabMenuLister lister);

// An entry a view answers to an enumeration message: the view is sent the message with a
// pointer to a count, a pointer to an array of entries (allocated with sysmem_newptr, freed
// by the menu) and a pointer to a title symbol (left null for none).
struct t_tabmenuentry {
    t_symbol *name;
    t_symbol *kind;
    t_symbol *detail;
};

// The menu as built for one view: the popup and what each item id sends.
class TabActionMenu {
  public:
    struct Choice {
        t_atom_long id;
        std::string text;
        t_symbol *message;
        bool entry; // an enumerated entry: the message carries its name and kind
        t_symbol *name;
        t_symbol *kind;
    };

    explicit TabActionMenu(t_object *view);
    ~TabActionMenu();
    TabActionMenu(const TabActionMenu &) = delete;
    TabActionMenu &operator=(const TabActionMenu &) = delete;

    t_jpopupmenu *getPopup() const { return popup; }
    const std::vector<Choice> &getChoices() const { return choices; }
    // Section titles, in order.
    const std::vector<std::string> &getHeaders() const { return headers; }
    // Sends the chosen item's message to the view; an unknown id (0: dismissed) sends nothing.
    void choose(t_atom_long id) const;

  private:
    void addEntries(const TabMenuDefinitionItem &item);

    t_object *view;
    t_jpopupmenu *popup;
    std::vector<Choice> choices;
    std::vector<std::string> headers;
};

// The text of an entry: " name - detail" for an object with a detail, the detail alone for
// another kind, else the name.
std::string tabactionmenu_entrytext(const t_tabmenuentry &entry);
// Builds the menu for the view, shows it at the screen point, waits for the choice and sends it.
void tabactionmenu_show(t_object *view, t_atom_long x, t_atom_long y);
