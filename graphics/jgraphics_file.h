// jgraphics_file.h: the full name of a file the drawing interface reads, with the temporary
// copy of a file inside an open collective.
#pragma once

#include <string>

#include "vek_path.h"

class GraphicsFile {
  public:
    // Resolves the name in the folder (at most 2047 characters); a positive folder is an open
    // collective, whose file is copied out first ("<who>: unable to write temp file" when that
    // fails).
    GraphicsFile(const char *filename, t_pathid path, const char *who);
    ~GraphicsFile();
    GraphicsFile(const GraphicsFile &) = delete;
    GraphicsFile &operator=(const GraphicsFile &) = delete;

    bool copyfailed() const { return copyfailed_; }
    // The full native name, empty when the folder is unknown.
    const std::string &fullname() const { return fullname_; }
    // The name and folder read: the temporary copy's when one was made.
    const std::string &name() const { return name_; }
    t_pathid path() const { return path_; }

  private:
    bool copyfailed_ = false;
    std::string fullname_;
    std::string name_;
    t_pathid path_ = 0;
    std::string tempname_;
    t_pathid temppath_ = 0;
};
