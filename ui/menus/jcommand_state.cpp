// command state: enabling, relabelling, checking and inverting every item of a command in all
// its menus.
#include "ui/menus/jmenu_internal.h"

#include "vek_sysmenu.h"

// Finds a command by name and applies one change to its items through jcommand_eachitem, so that
// its menus agree. The functions that take a name return -1 when it is unknown and 0 otherwise.
// Enabling and text changes are not recorded in the command itself, while the check state is.
t_atom_long jmenu_command_enable(t_symbol *name, t_atom_long state) {
    t_jcommand *cmd = jcommand_lookup(name);
    if (!cmd) return -1;
    jcommand_eachitem(cmd, [state](t_jmenuitem *item) { jmenuitem_enable(item, state != 0); });
    return 0;
}

void jmenu_command_enableall_fortarget(t_symbol *target, t_atom_long state) {
    for (const auto &[name, cmd] : jmenu_tables().commands)
        if (cmd->target == target) jmenu_command_enable(name, state);
}

t_atom_long jmenu_command_settext(t_symbol *name, const char *text) {
    t_jcommand *cmd = jcommand_lookup(name);
    if (!cmd) return -1;
    jcommand_eachitem(cmd, [text](t_jmenuitem *item) {
        jmenuitem_settext(item, text);
        item->textchanged = 1;
    });
    return 0;
}

t_atom_long jmenu_command_setstate(t_symbol *name, t_atom_long state) {
    t_jcommand *cmd = jcommand_lookup(name);
    if (!cmd) return -1;
    // Kept in the command as well, for jmenu_command_getstate and for a toggle run without a menu
    // item.
    cmd->checked = state ? 1 : 0;
    jcommand_eachitem(cmd, [state](t_jmenuitem *item) {
        sysmenu_checkitem(item->menu->sysmenu, jmenu_position(item->menu, item), state ? 1 : 0);
    });
    return 0;
}

t_atom_long jmenu_command_getstate(t_symbol *name, t_atom_long *state) {
    t_jcommand *cmd = jcommand_lookup(name);
    if (!cmd) return -1;
    // For an unknown name the caller's variable is left untouched.
    if (state) *state = cmd->checked;
    return 0;
}

t_atom_long jmenu_command_invert(t_symbol *name, t_atom_long inverted) {
    t_jcommand *cmd = jcommand_lookup(name);
    if (!cmd) return -1;
    // The command's own two labels stay as they are, so a call with 0 brings the normal label
    // back.
    t_symbol *text = inverted ? cmd->invlabel : cmd->label;
    jcommand_eachitem(cmd, [text](t_jmenuitem *item) { jmenuitem_settext(item, text->s_name); });
    return 0;
}
