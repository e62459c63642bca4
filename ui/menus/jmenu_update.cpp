// menu update: before a menu is shown each item asks its command's target, through
// "updatecommand", whether it is enabled.
#include "ui/menus/jmenu_internal.h"

#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Refreshes the enabled state of a menu's items by asking the objects their commands are aimed at.
// jmenu_update walks the items and sends command items and submenu items down separate paths,
// which meet in ask_item and jmenu_askupdate. A submenu may be walked in turn, with the same
// object passed down.
t_object *bound(t_symbol *s) {
    return s ? static_cast<t_object *>(s->s_thing) : nullptr;
}

// The object a command's "updatecommand" goes to: the given object for "owner".
t_object *update_target(t_jcommand *cmd, t_object *x) {
    return cmd->target == gensym("owner") ? x : bound(cmd->target);
}

void ask_item(t_jmenuitem *item, t_object *target, t_symbol *name) {
    bool enable = false;
    // A target without "updatecommand" gives no verdict, so the item keeps the state it had.
    if (jmenu_askupdate(target, name, &enable)) jmenuitem_enable(item, enable);
}

void update_command_item(t_jmenuitem *item, t_object *x) {
    t_jcommand *cmd = item->command;
    // The command's label goes back before the target is asked; done afterwards, it would wipe out
    // a text the target sets while answering.
    if (item->textchanged) {
        jmenuitem_settext(item, cmd->label->s_name);
        item->textchanged = 0;
    }
    ask_item(item, update_target(cmd, x), cmd->name);
}

void update_submenu_item(t_jmenuitem *item, t_object *x) {
    t_jcommand *cmd = item->command;
    t_jmenu *sub = item->submenu;
    // The first matching case decides: the item's own "owner" command, then a submenu with an
    // empty enabler, whose items are updated one by one, then the command its enabler names.
    if (cmd && cmd->target == gensym("owner") && x) {
        ask_item(item, x, cmd->name);
    } else if (sub && sub->enabler == jmenu_empty()) {
        jmenu_update(sub, x);
    } else if (t_jcommand *enabler = sub ? jcommand_lookup(sub->enabler) : nullptr) {
        if (enabler->target == gensym("owner") && x) ask_item(item, x, enabler->name);
    }
}

} // namespace

// The return value tells whether the target answered, and enable what it answered; without the
// method, enable is left untouched.
bool jmenu_askupdate(t_object *target, t_symbol *name, bool *enable) {
    using updatefn = void *(*)(t_object *, t_symbol *, t_atom_long *);
    method m = jmenu_directmethod(target, gensym("updatecommand"));
    if (!m) return false;
    t_atom_long state = 0;
    *enable = method_as<updatefn>(m)(target, name, &state) != nullptr;
    return true;
}

void jmenu_update(t_jmenu *menu, t_object *x) {
    if (!menu) return;
    // Overrides the argument in nested calls too, so submenus ask the same object.
    if (t_object *replacement = jmenu_tables().updateobject) x = replacement;
    for (t_jmenuitem *item : *menu->items) {
        // Entries of an enumeration submenu are passed over, and so are separators, which match
        // neither branch.
        if (item->kind == JMENUITEM_COMMAND && item->command && !(menu->flags & JMENU_ENUMSUBMENU))
            update_command_item(item, x);
        else if (item->kind == JMENUITEM_SUBMENU)
            update_submenu_item(item, x);
    }
}
