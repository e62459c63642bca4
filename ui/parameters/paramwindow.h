// paramwindow.h: the parameters window, which lists the parameters of one top patcher through
// its hub ("param_hub_window" in "nobox", made with the hub; its box "param_hub_windata"), and the
// rules its cells follow, which take the parameter record a row shows.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "vek_jdataview.h"
#include "vek_jgraphics.h"
#include "vek_types.h"

// The parameter types as the records' "parameter_type" gives them.
enum : t_atom_long {
    PARAMWINDOW_TYPE_FLOAT = 0,
    PARAMWINDOW_TYPE_INT = 1,
    PARAMWINDOW_TYPE_ENUM = 2,
    PARAMWINDOW_TYPE_BLOB = 3,
    PARAMWINDOW_TYPE_FILE = 4,
};

// The text of the record's cell in the column.
std::string paramwindow_celltext(t_object *record, t_symbol *colname);
// Whether the user may edit the cell.
bool paramwindow_celleditable(t_object *record, t_symbol *colname);
// The colour of the cell's text: colour unless the cell shows linked names or cannot be edited.
t_jrgba paramwindow_celltextcolor(t_object *record, t_symbol *colname, t_jrgba colour);
// The entries of the cell's menu with whether each is enabled; none when it has no menu.
std::vector<std::pair<std::string, bool>> paramwindow_cellmenu(t_object *record, t_symbol *colname);
// Sets the record's attribute of the column from an edited cell.
void paramwindow_setvalue(t_object *record, t_symbol *colname, t_atom_long argc, t_atom *argv);
// Enables and disables the row's cells by what the record allows; flag: its values may change.
void paramwindow_enablecells(t_jdataview *dv, t_object *record, bool flag);
// Orders two records as the hub does: by "parameter_order", then by long name byte-wise.
t_atom_long paramwindow_ordercompare(t_object *a, t_object *b);
// Carries out the tool menu's choice (0 reveal, 2 set to initial value, 3 update initial value).
void paramwindow_toolchoice(t_object *record, t_atom_long choice);
