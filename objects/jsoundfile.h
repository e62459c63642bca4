// jsoundfile.h: the sound-file object "jsoundfile" (namespace "nobox"), through which code
// outside the program reads whole sound files as floats and writes floats as FLAC files.
#pragma once

// Builds and registers the class once; later calls do nothing.
void jsoundfile_initclass();
