// jgraphics_resource.h: where the embedded resources of a module are kept, for the plug-in
// loader.
#pragma once

// Resources of the module (a plug-in's library handle) are the files of the folder: the loader
// gives a plug-in the folder named after its file plus ".resources". An empty folder forgets it.
void jgraphics_resource_setfolder(const void *moduleinst, const char *folder);
