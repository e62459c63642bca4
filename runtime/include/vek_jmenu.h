/* vek_jmenu.h: commands, menus, the menu bar and toolbars read from the interface definition,
   enumerated menu entries, popups and the accelerator table. Main thread only. */
#ifndef VEK_JMENU_H
#define VEK_JMENU_H

#include "vek_hashtab.h"
#include "vek_path.h"
#include "vek_sysmenu.h"
#include "vek_types.h"

VEK_BEGIN_C

typedef struct t_jcommand t_jcommand;
typedef struct t_jmenu t_jmenu;
typedef struct t_jmenuitem t_jmenuitem;
typedef struct t_jmenubar t_jmenubar;
typedef struct t_jtoolbar t_jtoolbar;

/* A function that gives the text of entry index (and its data) for jmenu_enumerate_data; 0 when
   there is no entry of that index. */
typedef t_atom_long (*t_jmenu_enumfn)(t_atom_long index, void *arg, char *text, void **data);
/* A folder-enumeration filter: nonzero skips the file. */
typedef t_atom_long (*t_jmenu_filterfn)(t_fourcc type, const char *name, short folder);

VEK_EXPORT void jmenu_init(void);
/* -1 when the file cannot be found, 0 without reading when its type is neither "JSON" nor
   "TEXT", else the reader's result. */
VEK_EXPORT t_atom_long jmenu_interface_fromfile(const char *name, short folder);
/* The "interface" dictionary of the definition, kept for the program's life, or null. */
VEK_EXPORT t_object *jmenu_interface_dictionary(void);

VEK_EXPORT t_jcommand *jcommand_lookup(t_symbol *name);
VEK_EXPORT t_jcommand *jcommand_lookup_byitemid(t_atom_long itemid);
/* A new command stored by name (replacing an older one of that name, which its items keep); attrs
   holds attrcount pairs of symbols, an attribute's name and its type ("name", "number", "index"
   or another). */
VEK_EXPORT t_jcommand *jcommand_new(t_symbol *name, t_symbol *label, t_symbol *target,
                                    t_symbol *enumtarget, t_symbol *enummsg, t_symbol *invmsg,
                                    t_symbol *invlabel, const char *shortcut, t_atom_long flags,
                                    char navkey, t_symbol *icon, t_symbol *downicon,
                                    t_symbol *caption, t_symbol *downcaption, t_symbol *cluename,
                                    t_atom_long attrcount, t_atom *attrs);
VEK_EXPORT void jcommand_setshortcut(const char *text, t_jcommand *x);
VEK_EXPORT void jmenu_command_setid(t_symbol *name, t_atom_long itemid);
/* -1 when the id has no command, else the execution's result. */
VEK_EXPORT t_atom_long jmenu_process(t_atom_long itemid, t_object *target);
VEK_EXPORT void jcommand_setclue_byid(t_atom_long itemid);
VEK_EXPORT void jcommand_setclue(t_jcommand *x, t_symbol *name);
VEK_EXPORT t_atom_long jmenu_command_enable(t_symbol *name, t_atom_long state);
VEK_EXPORT void jmenu_command_enableall_fortarget(t_symbol *target, t_atom_long state);
VEK_EXPORT t_atom_long jmenu_command_settext(t_symbol *name, const char *text);
VEK_EXPORT t_atom_long jmenu_command_setstate(t_symbol *name, t_atom_long state);
VEK_EXPORT t_atom_long jmenu_command_getstate(t_symbol *name, t_atom_long *state);
VEK_EXPORT t_atom_long jmenu_command_invert(t_symbol *name, t_atom_long inverted);
VEK_EXPORT void jmenu_command_invalidate(t_symbol *name, t_jmenu *menu, t_object *x);
/* The shortcut text of a menu item (TAB first), into text of at least 64 bytes; empty for none. */
VEK_EXPORT void jcommand_shortcuttext(t_jcommand *x, char *text);

VEK_EXPORT t_jmenu *jmenu_new(t_symbol *name, t_symbol *label, t_symbol *enabler, t_symbol *icon,
                              t_symbol *downicon, t_symbol *caption, t_symbol *downcaption,
                              t_symbol *defaultcommand, char navkey, t_atom_long argc,
                              t_atom *argv);
VEK_EXPORT t_jmenu *jmenu_lookup(t_symbol *name);
VEK_EXPORT t_sysmenu *jmenu_getsysmenu(t_jmenu *menu);
VEK_EXPORT void jmenu_appenditem(t_jmenu *menu, t_jmenuitem *item, const char *text);
VEK_EXPORT void jmenu_addseparator(t_jmenu *menu);
VEK_EXPORT void jmenu_addsubmenu(t_jmenu *menu, t_jmenu *submenu, t_jcommand *cmd);
VEK_EXPORT void jmenu_addcommand(t_jmenu *menu, t_jcommand *cmd);
VEK_EXPORT void jcommand_enumerate(t_jcommand *cmd, t_jmenu *menu);
/* Appends an enumerated item of the command; answers its item id. */
VEK_EXPORT t_atom_long jmenu_addenumitem(t_jmenu *menu, t_jcommand *cmd, const char *text);
VEK_EXPORT t_atom_long jmenu_adddisabledtext(t_jmenu *menu, t_jcommand *cmd, const char *text);
VEK_EXPORT void jmenu_clearenums(t_jmenu *menu, t_jcommand *cmd);
VEK_EXPORT void jmenu_update(t_jmenu *menu, t_object *x);
VEK_EXPORT void jmenu_enumerate_path(t_jmenu *menu, t_jcommand *cmd, short folder,
                                     t_atom_long flags, t_jmenu_filterfn filter,
                                     t_symbol *typeclass, t_hashtab *entries);
VEK_EXPORT t_atom_long jmenu_enumerate_getfile(t_hashtab *entries, t_atom_long itemid,
                                               t_fourcc *type, char *name, short *folder,
                                               t_atom_long *extra);
VEK_EXPORT void jmenu_enumerate_data(t_jmenu *menu, t_jcommand *cmd, t_jmenu_enumfn fn, void *arg,
                                     t_hashtab *entries);
VEK_EXPORT t_atom_long jmenu_enumerate_findfile(t_symbol *name, t_fourcc *type, char *filename,
                                                short *folder);
VEK_EXPORT void jmenu_watchpath(short folder, t_symbol *cmdname);
VEK_EXPORT void jmenu_popup(t_symbol *cmdname, t_jmenu *menu, t_object *x, t_atom_long x_screen,
                            t_atom_long y_screen);
VEK_EXPORT t_atom_long jmenu_proxy_popup(t_atom_long count, t_symbol **texts, t_object *x,
                                         t_atom_long x_screen, t_atom_long y_screen);
VEK_EXPORT void jmenu_buildaccelerators(void);
VEK_EXPORT t_jtoolbar *jtoolbar_lookup(t_symbol *id);
/* The item of a native item id, or null; its check mark into *state (0 or 1), -1 for no item. */
VEK_EXPORT t_jmenuitem *jmenu_lookupitem_byid(t_atom_long itemid);
VEK_EXPORT t_atom_long jmenu_item_getcheck(t_jmenuitem *item, t_atom_long *state);
VEK_EXPORT void jmenu_checkcommand(t_atom_long position, t_jmenu *menu, t_atom_long state);
VEK_EXPORT void jmenu_enablecommand(t_atom_long position, t_jmenu *menu, t_atom_long state);
/* The menu layer's change counter: moves whenever enumerated contents may have changed. */
VEK_EXPORT t_atom_long jmenu_changecount(void);

VEK_END_C

#endif
