/* vek_sysmenu.h: native menus: the application's menu bar, the pop-up menus hung in it, their
   items, check marks and command ids, and pop-up tracking. Items are numbered from 1. Menus
   belong to the main thread: every call is made on it. A null or destroyed menu makes every call
   fail quietly. */
#ifndef VEK_SYSMENU_H
#define VEK_SYSMENU_H

#include "vek_types.h"

VEK_BEGIN_C

/* A native menu: its items and the record sysmenu_new gives it. */
typedef struct t_sysmenu t_sysmenu;

/* The record a menu made by sysmenu_new carries, fields in this order. */
typedef struct t_sysmenu_data {
    short id;
    char *title;         /* UTF-8 copy */
    t_ptr_int reference; /* the owner's use */
} t_sysmenu_data;

VEK_EXPORT t_sysmenu *sysmenu_new(short id, const char *title);
VEK_EXPORT void sysmenu_dispose(t_sysmenu *menu);
VEK_EXPORT short sysmenu_getid(t_sysmenu *menu);
/* text holds at least 256 bytes: titles are copied to at most 255. */
VEK_EXPORT void sysmenu_gettitle(t_sysmenu *menu, char *text);
VEK_EXPORT t_sysmenu_data *sysmenu_setreference(t_sysmenu *menu, t_ptr_int ignored,
                                                t_ptr_int value);
VEK_EXPORT void sysmenu_deletemh(t_sysmenu *menu);
VEK_EXPORT void sysmenu_insert(t_sysmenu *menu, t_atom_long before);
VEK_EXPORT t_atom_long sysmenu_itemcount(t_sysmenu *menu);
VEK_EXPORT void sysmenu_appendseparator(t_sysmenu *menu);
VEK_EXPORT void sysmenu_appenditem(t_sysmenu *menu, const char *text);
VEK_EXPORT void sysmenu_appendrawitem(t_sysmenu *menu, const char *text);
VEK_EXPORT void sysmenu_settext(t_sysmenu *menu, t_atom_long item, const char *text);
/* text holds at least 2048 bytes. */
VEK_EXPORT void sysmenu_gettext(t_sysmenu *menu, t_atom_long item, char *text);
VEK_EXPORT void sysmenu_setitem(t_sysmenu *menu, t_atom_long item, t_atom_long enable);
VEK_EXPORT void sysmenu_checkitem(t_sysmenu *menu, t_atom_long item, t_atom_long check);
VEK_EXPORT t_atom_long sysmenu_getcheck(t_sysmenu *menu, t_atom_long item, t_atom_long *flag);
VEK_EXPORT void sysmenu_deleteitem(t_sysmenu *menu, t_atom_long item);
VEK_EXPORT void sysmenu_deleteallitems(t_sysmenu *menu);
VEK_EXPORT void sysmenu_assignsubmenu(t_sysmenu *menu, t_atom_long item, t_sysmenu *submenu);
VEK_EXPORT void sysmenu_cmdid_set(t_sysmenu *menu, t_atom_long item, t_atom_long cmdid);
/* The chosen command id, 0 when nothing was chosen. */
VEK_EXPORT t_atom_long sysmenu_cmdid_popup(t_sysmenu *menu, t_atom_long y, t_atom_long x);
VEK_EXPORT void sysmenu_copyitems(t_sysmenu *src, t_atom_long first, t_atom_long count,
                                  t_sysmenu *dst, t_atom_long position);
VEK_EXPORT t_atom_long sysmenu_gethelp(t_sysmenu **menu);
VEK_EXPORT t_atom_long sysmenu_menufromid(t_atom_long any);
VEK_EXPORT t_atom_long sysmenu_popup(t_atom_long any);

/* Used by the menu layer and the windows. */
VEK_EXPORT t_atom_long sysmenu_getmenudata(t_sysmenu *menu, t_sysmenu_data **data);
VEK_EXPORT t_atom_long sysmenu_processitemtext(t_sysmenu *menu, t_atom_long item, const char *text);
VEK_EXPORT void sysmenu_copymenuitems(t_sysmenu *src, t_sysmenu *dst);
VEK_EXPORT void sysmenu_clearmenubar(void);
VEK_EXPORT void sysmenu_restoremenubar(void);
VEK_EXPORT void sysmenu_destroymenu(t_sysmenu *menu);
VEK_EXPORT void sysmenu_refreshmenubars(void);
/* The application's menu bar, made at start-up; the saved default menu bar the menu-bar objects
   restore from. */
VEK_EXPORT t_sysmenu *sysmenu_getmenubar(void);
VEK_EXPORT t_sysmenu *sysmenu_getdefaultmenubar(void);

VEK_END_C

#endif
