// canvas test support: patchers of test boxes shown by real patcher views, events made for a
// component, and a watchpoint the cords can be given.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patchlinecomponent.h"
#include "tests/support/pixels.h"
#include "vek.h"

namespace canvastest {

// Every message a test box received, in order: "<label> <selector> x y modifiers" for mouse
// messages, "<label> mousedragdelta dx dy", "<label> key <code>" and "<label> keyup <code>" for
// keys, "<label> dropfiles x y <files>" and "<label> <selector>" for the other file drag
// messages. Test boxes take every non-empty file list.
std::vector<std::string> &messages();
// The answer test boxes give to "boxcontextmenu".
extern t_atom_long contextmenu_answer;

// Features of a test box class. Every test box has one inlet and one outlet, a blue outline on
// white, its "label" painted in black.
enum TestBoxFlags : unsigned {
    // Logs its mouse, key and file drag messages into messages() and answers "boxcontextmenu"
    // with contextmenu_answer; "nextfocus" and "prevfocus" attributes.
    kTestBoxEvents = 0x1,
    // Takes the messages "bang" and "foo" and reads a dragged text file with "read" (each logged
    // into heard()); attributes "speed", "bgcolor" (an "rgba" labelled "Background Color"),
    // "bordercolor" (an "rgba" without label) and "droprole_unlocked"; lists menuitems() as its
    // locked context menu items ("(" before a disabled one), logging a choice as
    // "chose <item> after <place>". The box base's own context menu and drops stay.
    kTestBoxDrops = 0x2,
};
// The test box class of the name, registered with the flags on first use ("pvtest_box" has
// kTestBoxEvents).
t_class *testbox_class(const char *classname, unsigned flags);
// What boxes with kTestBoxDrops heard, and the items they list.
std::vector<std::string> &heard();
std::vector<std::string> &menuitems();

// A new empty patcher; free it with object_free.
t_object *new_patcher();
// A test box of class "pvtest_box" at the rectangle; the patcher owns it.
t_object *new_box(t_object *patcher, const char *label, double x, double y, double w, double h);
// The box the patcher's "newobject" makes of the box entry d at (x, y, w, h); frees d.
t_object *new_box_from(t_object *patcher, t_dictionary *d, double x, double y, double w, double h);
// A box with a text field that edits in an unlocked view, at (200, 200, 60, 60).
// A box of the class at (200, 200), side wide and high, made through the patcher's "newobject".
t_object *new_classbox(t_object *patcher, const char *classname, double side);
t_object *new_textbox(t_object *patcher);
// The subpatcher of a new object box "p <name>" at (x, 20) in the parent, titled name; null
// when the box cannot be made.
t_object *new_subpatcher(t_object *parent, const char *name, double x);
// A cord from outlet 0 of one box to inlet 0 of the other.
t_object *new_cord(t_object *patcher, t_object *from, t_object *to);
// A patcher made from a patcher file under the fixtures folder; null when it does not read.
t_object *load_fixture(const char *name);
// A view of the patcher without a window, and its patcher component.
t_object *new_view(t_object *patcher);
PatcherComponent &patchercomponent(t_object *view);
// Sets the view's lock.
void set_locked(t_object *view, bool locked);

// A mouse event at the point of the component, with the modifiers.
juce::MouseEvent event_at(juce::Component &c, juce::Point<int> at, juce::ModifierKeys mods = {});
// A drag event at the point of a gesture that went down at another.
juce::MouseEvent drag_event(juce::Component &c, juce::Point<int> at, juce::Point<int> down,
                            juce::ModifierKeys mods);

// The colour of a pixel of the component as painted, with its children.
juce::Colour pixel(juce::Component &c, int x, int y);
// A view of the patcher whose patcher component is shown on the desktop at (100, 100, 400, 300),
// and a snapshot of that component with its children.
t_object *show_view(t_object *patcher);
juce::Image view_snapshot(t_object *view);

// Empties the tables of commands, menus and toolbars at its start and at its end, so that
// those a test defines go with it.
class MenuTablesScope {
  public:
    MenuTablesScope();
    ~MenuTablesScope();
    MenuTablesScope(const MenuTablesScope &) = delete;
    MenuTablesScope &operator=(const MenuTablesScope &) = delete;
};

// An unlocked view, 400 x 300, of a new patcher with test box "a" at (10, 10, 40, 20), test box
// "b" 40 x 20 at bx, by and a cord from a to b; the patcher goes with it.
class TwoBoxesView {
  public:
    explicit TwoBoxesView(double bx = 100, double by = 60);
    ~TwoBoxesView();
    TwoBoxesView(const TwoBoxesView &) = delete;
    TwoBoxesView &operator=(const TwoBoxesView &) = delete;
    // Selects exactly these boxes and cords.
    void select(std::vector<t_object *> objects);

    t_object *patcher = nullptr;
    t_object *a = nullptr;
    t_object *b = nullptr;
    t_object *cord = nullptr;
    t_object *view = nullptr;
    PatcherComponent *pc = nullptr;
};

// The name of the newest undo step of the patcher's controller ("(none)" without one), and
// undoing it.
std::string top_undo_name(t_object *patcher);
void undo_last(t_object *patcher);

} // namespace canvastest
