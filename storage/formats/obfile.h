// obfile.h: the byte file object "obfile" (namespace "nobox"), which the object system builds
// at start.
#pragma once

// Builds and registers the class once; later calls do nothing.
void obfile_initclass();
