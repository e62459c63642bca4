// jdataview_internal.h: what the data view's files share: the client's messages and lookups.
#pragma once

#include <string>

#include "ui/dataview/jdataview.h"

// The client's method for the selector, or null when there is no client or no such method
// (a corrupt client is reported by the lookup).
method jdataview_clientmethod(t_jdataview *x, t_symbol *s);
// The cell's text from "getcelltext" with a buffer of the size; "" without a client, column
// name or row.
std::string jdataview_celltext(t_jdataview *x, t_symbol *colname, t_rowid id, t_atom_long size);
// The first value from "getcellvalue" as a float; 0 without an answer.
double jdataview_cellvalue(t_jdataview *x, t_symbol *colname, t_rowid id);
// Sends a cell message to the client when it has the method.
void jdataview_clientcell(t_jdataview *x, t_symbol *s, t_symbol *colname, t_rowid id);
// The cell reference of the row, with column id -1 when the column name names no column.
t_jdataview_cellref jdataview_cellref(t_jdataview *x, t_symbol *colname, t_rowid id);
void jdataview_freesection(t_jdataview_section *section);
void jdataview_freecolumns(t_jdataview *x);
