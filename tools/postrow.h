// postrow.h: one console row (class "postrow", namespace "nobox"): who posted it, under which
// name, its text and kind, and its place among the console's rows.
#pragma once

#include "vek_types.h"

struct t_postrow {
    t_object ob;
    t_object *poster; // cleared when the poster's "free" reaches the row
    t_symbol *name;
    char *text; // owned; grows when the row is extended
    t_atom_long kind;
    t_atom_long serial;
};

// Registers the class; once.
void postrow_initclass();
// A new row with a copy of the text; the serial counts every row made. Freed with object_free;
// null without memory.
t_postrow *postrow_new(t_object *poster, t_symbol *name, const char *text, t_atom_long kind);
// Replaces the text by the old text, one space and the added text.
void postrow_appendtext(t_postrow *x, const char *added);
// The poster while it is still an object, else null.
t_object *postrow_poster(const t_postrow *x);
// Called with each row being freed (null: nothing), so that its holder can forget it.
void postrow_setfreehook(void (*hook)(t_postrow *row));
