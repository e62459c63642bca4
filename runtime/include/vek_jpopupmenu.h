/* vek_jpopupmenu.h: popup menus of items with ids, shown modally, answering the chosen id.
   Threads: the main thread. */
#ifndef VEK_JPOPUPMENU_H
#define VEK_JPOPUPMENU_H

#include "vek_jgraphics.h"
#include "vek_types.h"

VEK_BEGIN_C

typedef struct _jpopupmenu t_jpopupmenu;

/* A new empty menu, freed with jpopupmenu_destroy. */
VEK_EXPORT t_jpopupmenu *jpopupmenu_create(void);
/* Frees the menu and its look; null is ignored. */
VEK_EXPORT void jpopupmenu_destroy(t_jpopupmenu *menu);
/* Removes every item. */
VEK_EXPORT void jpopupmenu_clear(t_jpopupmenu *menu);
/* Appends an item; ids should not be 0, which a dismissed menu answers. textcolor null: the
   menu's text colour; icon: an image drawn beside the text, or null. */
VEK_EXPORT void jpopupmenu_additem(t_jpopupmenu *menu, t_atom_long itemid, const char *utf8text,
                                   t_jrgba *textcolor, t_atom_long tick, t_atom_long disabled,
                                   t_jsurface *icon);
/* Appends an item opening a copy of the submenu as it is now (the submenu stays the caller's). */
VEK_EXPORT void jpopupmenu_addsubmenu(t_jpopupmenu *menu, const char *utf8name,
                                      t_jpopupmenu *submenu, t_atom_long disabled);
/* A separator before the next item added; none at the end or twice in a row. */
VEK_EXPORT void jpopupmenu_addseperator(t_jpopupmenu *menu);
/* Does nothing. */
VEK_EXPORT void jpopupmenu_addownerdrawitem(t_jpopupmenu *menu, t_atom_long itemid,
                                            t_object *owner);
/* The text, background, highlighted-text and highlighted-background colours. */
VEK_EXPORT void jpopupmenu_setcolors(t_jpopupmenu *menu, t_jrgba text, t_jrgba bg,
                                     t_jrgba highlightedtext, t_jrgba highlightedbg);
/* The items' font (the caller keeps its reference). */
VEK_EXPORT void jpopupmenu_setfont(t_jpopupmenu *menu, t_jfont *font);
/* Shows the menu at the screen point; the chosen id, 0 when dismissed. defitemid: the item
   scrolled into view (0: none). */
VEK_EXPORT t_atom_long jpopupmenu_popup(t_jpopupmenu *menu, t_pt screen, t_atom_long defitemid);
/* Shows the menu against the box's rectangle in the view; the chosen id, 0 when dismissed or
   without a view. */
VEK_EXPORT t_atom_long jpopupmenu_popup_nearbox(t_jpopupmenu *menu, t_object *box, t_object *view,
                                                t_atom_long defitemid);
/* Dismisses every open menu (each blocked popup call answers 0); non-zero when one was open. */
VEK_EXPORT t_atom_long jpopupmenu_closeall(void);

VEK_END_C

#endif
