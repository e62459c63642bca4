// project.h: what the path system asks of projects and what the document loader opens.
#pragma once

#include "vek_path.h"

// The project that owns the current work, or null.
t_object *project_getcontextproject();
// Location through a project; 0 found, -1 not.
t_errcode project_locatefile_extended(char *name, t_object *project, t_pathid *outpath,
                                      t_fourcc *outtype, t_fourcc *types, short numtypes,
                                      t_atom_long *local);
// Opens the project file, or its archive; the project, or null.
t_object *project_open(char *name, short path);
t_object *project_openarchive(char *name, short path);
// Class initialisers of the dependency list and its entries.
void dependencylist_initclass();
void dependency_initclass();
