// tools_editor.h: stand-ins for the text-editor windows: opening a message buffer's text or a
// file records what would be shown, for tests to read.
#pragma once

#include <string>

#include "vek_binbuf.h"

// Shows the buffer's text in a new editor window; the caller keeps and frees the buffer.
void jed_openbinbuf(t_binbuf *b);
// Opens the file in a new editor window.
void jed_openfile(const char *name, t_pathid path);

// What the editor stand-ins were last asked to show.
struct EditorRecord {
    t_atom_long opened; // windows opened since the last reset
    std::string text;   // the last buffer's text
    std::string name;   // the last file's name
    t_pathid path;      // and its path id
};
EditorRecord tools_editorrecord();
void tools_editorreset();
