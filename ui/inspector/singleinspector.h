// singleinspector.h: the single-object inspector "singleinspector", an inspector window of one
// object's own (the preferences object, a project) that the object shapes through its
// "inspector_*" answers. What other folders call, and what tests read.
#pragma once

#include "vek_types.h"

// The single inspector shown for the object, or null while it has none.
t_object *singleinspector_for(t_object *inspectee);
// The single inspector's window patcher, its patcher view and its inspector box; null when gone.
t_object *singleinspector_window(t_object *x);
t_object *singleinspector_view(t_object *x);
t_object *singleinspector_inspectorbox(t_object *x);
// The name of the tab shown ("Basic", the common tab's name, "Recent" or the All tab).
t_symbol *singleinspector_tab(t_object *x);
// Shows the tab of that index (0 Basic, 1 the common tab, 2 Recent, 3 All) as a click on it does.
void singleinspector_selecttab(t_object *x, t_atom_long index);
