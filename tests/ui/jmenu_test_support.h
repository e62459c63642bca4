// jmenu_test_support.h: the command layer's test fixture: a clean set of tables around each
// test, the fixture definition read from tests/fixtures/app, and a target object bound to
// "jmtest_app" that records the messages it receives, answers "updatecommand" and lists sizes.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ui/menus/jmenu_internal.h"
#include "vek_path.h"
#include "vek_symbol.h"
#include "vek_types.h"

// The object bound to the name: each message as text ("lock 4360"; "updatemenu" with the native
// menu's title), with the event context it ran in, and the "updatecommand" answers it gives by
// command name (1 when not listed).
class CommandTarget {
  public:
    explicit CommandTarget(const char *name = "jmtest_app");
    ~CommandTarget();
    CommandTarget(const CommandTarget &) = delete;
    CommandTarget &operator=(const CommandTarget &) = delete;

    t_object *object() const;
    std::vector<std::string> &messages();
    // Event context of each message: "<kind> <variant>" and the context's object.
    std::vector<std::string> &contexts();
    std::vector<t_object *> &contextObjects();
    std::map<std::string, long> &answers();
    // What "getassoc" and "getwind" answer, when set.
    void setAssoc(t_object *assoc);

  private:
    t_symbol *name_;
    t_object *object_;
};

// Binds a symbol to an object for a test and puts back what was bound.
class Binding {
  public:
    Binding(const char *name, t_object *x) : name_(gensym(name)), saved_(name_->s_thing) {
        name_->s_thing = x;
    }
    ~Binding() { name_->s_thing = saved_; }
    Binding(const Binding &) = delete;
    Binding &operator=(const Binding &) = delete;

  private:
    t_symbol *name_;
    t_object *saved_;
};

// A temporary folder of files with path ids, removed at the end.
class FileFolder {
  public:
    FileFolder();
    ~FileFolder();
    FileFolder(const FileFolder &) = delete;
    FileFolder &operator=(const FileFolder &) = delete;
    // Writes the file, making its folders.
    void write(const std::string &relative, const std::string &bytes) const;
    // The id of the folder or of a subfolder.
    t_pathid id(const std::string &relative = "") const;

  private:
    std::string root_;
};

// Every test starts and ends with empty tables.
class JmenuTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Reads the fixture definition; its result.
    t_atom_long loadFixture();
    t_jmenuitem *item(const char *menu, size_t index);
    // The items' texts (separators "-").
    std::vector<std::string> texts(const char *menu);
    // The native item's text at the 1-based position.
    std::string nativeText(const char *menu, t_atom_long position);
    t_atom_long idOf(const char *command);
    // The 1-based position of the command's first item in the menu, 0 without one.
    t_atom_long positionOf(const char *menu, const char *command);
};

t_jcommand *C(const char *name);
