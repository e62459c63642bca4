// console test support: posters of known names, a view that records the rows the console hands
// it, and the console window made fresh and emptied for each test.
#pragma once

#include <string>
#include <vector>

#include "tools/jvekwindow.h"
#include "vek.h"

namespace consoletest {

// An object of class "ctest_named" that answers "postname" with the name (null: no answer), or
// of class "ctest_plain" without the method; free it with object_free.
t_object *named_poster(const char *name);
t_object *plain_poster();

// One row as the view received it.
struct ShownRow {
    std::string name;
    std::string text;
    t_atom_long kind;
    t_atom_long serial;
    bool operator==(const ShownRow &) const = default;
};

// Records every batch of rows and every extension from its construction to its destruction.
class RowRecorder {
  public:
    RowRecorder();
    ~RowRecorder();
    RowRecorder(const RowRecorder &) = delete;
    RowRecorder &operator=(const RowRecorder &) = delete;

    std::vector<t_atom_long> batches;     // the size of each batch, in order
    std::vector<std::string> extensions;  // the added texts, in order
    std::vector<void (*)()> onfirstbatch; // run once when the first batch arrives

  private:
    static void addrows(void *arg, t_postrow **rows, t_atom_long count);
    static void extendrow(void *arg, t_postrow *row, const char *added);
    ConsoleRowView view;
};

// A new console window in place of the one there was: empty ring, no line, no rows.
t_jvekwindow *console();
// The rows of the console window from the index on, as the row store holds them.
std::vector<ShownRow> rows_from(t_atom_long first);
// Drains the console until its ring is empty.
void drain();

} // namespace consoletest
