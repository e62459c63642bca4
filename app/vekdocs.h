// vekdocs.h: the application object's documentation, extras, clippings and templates messages.
#pragma once

#include "vek_path.h" // before vek_jmenu.h, which uses t_fourcc
#include "vek_jmenu.h"
#include "vek_types.h"

// Adds "showdoc", "opendoc", "openweb", the documentation pages, "doctesting",
// "showwelcomescreen", "listextras", "extra", "extrabyname", "listclippings" and "listtemplates"
// to the application object's class c.
void vekdocs_addmessages(t_class *c);
// Lists the folder "templates" into the menu for the command (once found, and watched).
void templates_fillmenu(t_jcommand *cmd, t_jmenu *menu);
// Opens the reference page of the class (its page name, object_refpage_getname) in the
// documentation window's "reference" placement; nothing for null or the empty name.
void vekdocs_openrefpage(t_symbol *classname);
