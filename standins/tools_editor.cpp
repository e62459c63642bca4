// editor stand-ins: no text-editor window opens, and a file the user asks to open is refused
// on the console. The tests link a recording double of every function here
// (tests/doubles/tools_editor.cpp), so a function added here is added there too.
#include "tools/editor.h"

#include "vek_post.h"

void jed_openbinbuf(t_binbuf *) {}

void jed_openfile(const char *name, t_pathid) {
    error("unable to open %s: this version has no text editor window", name ? name : "");
}
