// jed_open: the entry points by which the other subsystems open text editor windows.
#include "tools/editor.h"
#include "ui/codeeditor/jed.h"

void jed_openbinbuf(t_binbuf *b) {
    jed_openbinbuf_editor(b);
}

void jed_openfile(const char *name, t_pathid path) {
    jed_openfile_editor(name, path);
}

void jed_newtext(t_symbol *title) {
    jed_newtext_editor(title);
}
