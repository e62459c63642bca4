// patchertab.h: patcher tabs: the tab items that let subpatchers appear as tabs on the window
// of the patcher that contains them, and the order of a host's tab list.
#pragma once

#include "vek_jpatcher.h"
#include "vek_types.h"

// 1 when the box of second lies after the box of first (also when first has no box).
t_atom_long patchertab_compare(void *first, void *second);

// Registers the class "patchertabimpl" (in "nobox") once.
void patchertabimpl_initclass();
// A tab item standing for the patcher with the value ("showontab"; 0: not shown), or null.
t_object *patchertabimpl_new(t_jpatcher *patcher, t_atom_long value);
// Moves the tab to the host's tab list (off its current one); with value 0 it stands nowhere.
void patchertabimpl_attach(t_object *tab, t_jpatcher *host);
// The host the tab stands on, or null.
t_jpatcher *patchertabimpl_gethost(t_object *tab);

// Inserts the tab into the host's list in box order; the first tab makes the list and applies
// the host's "showrootpatcherontab". Notifies "tabschanged".
void jpatcher_addtab(t_jpatcher *host, t_object *tab);
// Takes the tab off the host's list; a list left with only the host's own root tab goes with
// it. Notifies "tabschanged".
void jpatcher_removetab(t_object *tab, t_jpatcher *host);
// Puts the host's tabs in box order again, notifying "tabschanged" only when that moved one.
void jpatcher_sorttabs(t_jpatcher *host);

// "showontab" and "showrootpatcherontab" of a patcher.
void jpatcher_setshowontab(t_jpatcher *x, t_atom_long value);
t_atom_long jpatcher_getshowontab(t_jpatcher *x);
void jpatcher_setshowrootpatcherontab(t_jpatcher *x, t_atom_long value);
// A freed patcher leaves every tab list and frees its own tab and its list.
void jpatcher_freetabs(t_jpatcher *x);
