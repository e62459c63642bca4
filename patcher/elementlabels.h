// elementlabels.h: the user-visible labels of interface elements (transactions, things, ...),
// a table per element class from an element id to its label, read from "vekelements.json".
#pragma once

#include "vek_path.h"
#include "vek_types.h"

struct dictionary;

// Reads "vekelements.json" from the folder into the tables; -1 (nothing loaded) when the file is
// not there or holds no dictionary.
t_errcode elementlabels_load(t_pathid folder);
// Reads the tables from a parsed file ({"vekelements": [{"class", "elements": [{"id",
// "label"}]}]}); a class read replaces an earlier table of that class. The dictionary stays the
// caller's. -1 without a "vekelements" array.
t_errcode elementlabels_read(struct dictionary *d);
// The label of the id in the element class into *label (0), or the id's own text (-1).
t_errcode elementlabel_lookup(t_symbol *elementclass, t_symbol *id, const char **label);
// Forgets every table.
void elementlabels_clear();
// Start-up: the tables are read from the system folder "interfaces" when it is found.
void elementlabels_init();
