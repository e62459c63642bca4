// console_capture.h: records what the runtime posts to the console and the debugger output
// while a test runs, so that tests can pin exact texts.
#pragma once

#include <string>
#include <vector>

#include "vek_types.h"

struct PostedLine {
    t_object *object; // the posting object, or null
    int kind;         // 0 post, 1 error, 2 warning, 3 bug
    int flags;
    std::string text;
};

// Captures from construction to destruction; captures do not nest.
class ConsoleCapture {
  public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture &) = delete;
    ConsoleCapture &operator=(const ConsoleCapture &) = delete;

    std::vector<PostedLine> lines() const;      // console lines, in order
    std::vector<std::string> texts() const;     // the console lines' texts, in order
    std::string debugOutput() const;            // everything written to the debugger output
    bool posted(const std::string &text) const; // some console line's text equals text
    bool postedContaining(const std::string &part) const;
    void clear();
};
