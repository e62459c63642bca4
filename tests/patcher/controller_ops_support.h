// controller operation test support: a patcher with boxes of one inlet and two outlets, a view
// that keeps its selection and what it was asked, messages sent to the controller as the
// program sends them, and the patcher's state read back as text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/patcher/patcher_test_support.h"
#include "vek.h"

namespace opstest {

// A view with settable "selectedboxes", "selectedlines", "presentation" and "locked", a visible
// canvas rectangle, and a log of "scrollviewtoshow" and "begineditbox".
struct OpsView {
    t_object ob;
    std::vector<std::string> *log;
    t_atom_long nselected;
    t_atom selected[64];
    t_atom_long nlines;
    t_atom lines[64];
    char presentation;
    char locked;
    double visible[4];
};
OpsView *ops_view_new(t_jpatcher *p);
void ops_view_free(OpsView *v, t_jpatcher *p);

// Atom makers.
t_atom obj(void *o);
t_atom sym(const char *s);
t_atom num(double v);
t_atom lng(t_atom_long v);

class ControllerOps : public ::testing::Test {
  public:
    void SetUp() override;
    void TearDown() override;

    // A box at x, y of the given size.
    t_jbox *box(double x, double y, double w = 60, double h = 22);
    // A cord from outlet to inlet.
    t_object *cord(t_jbox *a, t_atom_long outlet, t_jbox *b, t_atom_long inlet);
    // The controller message's answer.
    t_atom_long send(const char *selector, std::vector<t_atom> atoms);
    t_atom_long ask(const char *selector);
    // A controller answer that is a text ("topundoname" ...), "(null)" for none.
    std::string name(const char *selector);
    // "x y w h" of a box's rectangle.
    std::string rect(t_jbox *b, const char *which = "patching_rect");
    // The boxes back to front, each "id x y w h [flags]", then the cords "id:out>id:in [mids]",
    // then the dependencies.
    std::string state();
    // The boxes back to front.
    std::vector<t_jbox *> boxes();
    // The boxes not among those, back to front.
    std::vector<t_jbox *> added(const std::vector<t_jbox *> &before);
    t_atom_long undo_entries();

    t_jpatcher *p = nullptr;
    t_object *c = nullptr;
};

} // namespace opstest
