// editor.h: text-editor windows that show a message buffer's text or a file.
#pragma once

#include "vek_binbuf.h"

// Shows the buffer's text in a new editor window; the caller keeps and frees the buffer.
void jed_openbinbuf(t_binbuf *b);
// Opens the file in a new editor window.
void jed_openfile(const char *name, t_pathid path);
// Opens an empty editor window with the title and no file, so that saving asks for a name.
void jed_newtext(t_symbol *title);
