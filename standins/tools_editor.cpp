// editor stand-ins: no text-editor window opens. The tests link a recording double of every
// function here (tests/doubles/tools_editor.cpp), so a function added here is added there too.
#include "tools/editor.h"

void jed_openbinbuf(t_binbuf *) {}

void jed_openfile(const char *, t_pathid) {}
