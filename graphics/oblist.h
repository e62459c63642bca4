// oblist.h: object names listed by category (the message "oblist"), each category and each
// category's names kept in order without regard to case.
#pragma once

#include "vek_types.h"

// Adds the name to the category, making the category when it is new.
void oblist_add(t_symbol *category, t_symbol *name);
// The message "findertest": posts each category as "cat: %s", each followed by its names.
void oblist_post();
