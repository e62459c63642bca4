// qtimage.h: the movie importer's image import, the last resort of the image file loader.
#pragma once

#include "vek_path.h"

// Imports the file's first frame into the buffer (made when *buffer is null); 0, or -1 when the
// importer is not usable on this system (posting "qtimage_open: quicktime is not installed").
t_errcode qtimage_open(const char *filename, t_pathid path, void **buffer, void *options);
