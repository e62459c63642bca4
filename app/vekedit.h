// vekedit.h: the object the Edit, View, Put and Arrange commands and Save and Save As of the
// interface definition go to (bound to "vekedit"): it hands each command to the front window or
// its patcher and answers the commands' enable and check states for it.
#pragma once

#include <cstddef>

#include "vek_symbol.h"
#include "vek_types.h"

// A command of the object and the name it stands for: a view attribute, a box class.
struct VekeditName {
    const char *command;
    const char *name;
};

// The name the command stands for in the table, or null when the table lacks the command.
template <std::size_t N>
const char *vekedit_nameof(const VekeditName (&table)[N], t_symbol *command) {
    for (const VekeditName &entry : table)
        if (command == gensym(entry.command)) return entry.name;
    return nullptr;
}

// Makes the object (once) and binds it to "vekedit".
void vekedit_init();

// The patcher view of the window a running command is for, else of the active window; or null.
t_object *vekedit_frontview();

// Adds the Put and Arrange commands to the class (app/vekedit_arrange.cpp).
void vekedit_addarrangemessages(t_class *c);

// 1 enables a Put or Arrange command for the view, 0 greys it; -1 for any other command.
t_atom_long vekedit_arrangestate(t_object *view, t_symbol *name);
