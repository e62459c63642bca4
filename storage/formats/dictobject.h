// dictobject.h: the box object "dict", through which patchers use named dictionaries, and
// "dictwrap" (namespace "nobox"), the same operations for code; the object system builds both
// at start.
#pragma once

// Builds and registers both classes once; later calls do nothing.
void dict_initclass();
