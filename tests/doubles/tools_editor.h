// tools_editor.h: what the text-editor double (tests/doubles/) records.
#pragma once

#include <string>

#include "tools/editor.h"

// What the editor stand-ins were last asked to show.
struct EditorRecord {
    t_atom_long opened; // windows opened since the last reset
    std::string text;   // the last buffer's text
    std::string name;   // the last file's name
    t_pathid path;      // and its path id
    std::string title;  // the last empty window's title
};
EditorRecord tools_editorrecord();
void tools_editorreset();
