// jdrag_files.h: files dragged from the desktop as a drag description. Each file becomes an item
// named by its full path whose "dragrole" is the file's kind ("patcher", "audiofile",
// "imagefile", "textfile", "folder", ...), so that a patcher offers for it what it offers for
// the same file dragged inside the program.
#pragma once

#include <string>
#include <vector>

#include "patcher/jdrag.h"

// The role a drop gives the file or folder at the full path: its file kind when the kind
// registry knows one, else a kind by its suffix, "folder" for a folder, else "file".
t_symbol *jdrag_filerole(const char *fullpath);

// A drag holding one item per path, made and freed with this object.
class JdragFiles {
  public:
    explicit JdragFiles(const std::vector<std::string> &paths);
    ~JdragFiles();
    JdragFiles(const JdragFiles &) = delete;
    JdragFiles &operator=(const JdragFiles &) = delete;
    // The drag, or null when it could not be made or there are no paths.
    t_jdrag *drag() const { return dragobject; }

  private:
    t_jdrag *dragobject = nullptr;
    std::vector<t_object *> items;
};
