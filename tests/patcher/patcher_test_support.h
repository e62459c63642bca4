// patcher test support: patchers made through the object system, box classes of the flags the
// tests need, and a recording view.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "vek.h"
#include "vek_jbox.h"
#include "vek_jpatcher.h"

// A new empty patcher (no arguments); free it with object_free.
t_jpatcher *new_patcher();
// A patcher made from its "patcher" dictionary in JSON text, as the loader makes it; null when
// the text holds none.
t_jpatcher *patcher_fromjson(const std::string &json, const std::vector<t_atom> &arguments = {});
// The same from a parsed file ({"patcher": P}), which stays the caller's.
t_jpatcher *patcher_fromdictionary(t_dictionary *top, const std::vector<t_atom> &arguments = {});
// The patcher's file text as a save writes it ({"patcher": P}, TAB-indented CR LF lines).
std::string patcher_tojson(t_jpatcher *x);
// JSON text parsed into a new dictionary (null when it holds none), and a dictionary written.
t_dictionary *json_parse(const std::string &json);
std::string json_write(t_dictionary *d);
// The box's entry as JSON text.
std::string box_tojson(t_jbox *b);
// A patcher's dictionary of inlet boxes and outlet boxes at the given x positions, as JSON text.
std::string patcher_json(const std::vector<double> &inlets, const std::vector<double> &outlets);
// The same as a patcher file ({"patcher": P}).
std::string iolets_json(const std::vector<double> &inlets, const std::vector<double> &outlets);

// Box classes, registered once in "box":
// "ptest_color": class flags 0x2000 (a colour), a saved long "level" (default 0) whose
//   attribute-attribute "steps" is kept in "saved_attribute_attributes";
// "ptest_text": class flags 0x82800 (object-box text and a text field), creation flags 0x4800;
// "ptest_dict": a dictionary constructor (class flag 0x4), class flags 0;
// "comment": a box not registered in "box";
// "ptest_sub": holds a subpatcher made from the "patcher" dictionary of its box dictionary and
//   answers "subpatcher" (the box class "bpatcher" holds its embedded patcher the same way).
void patcher_test_initclasses();
// Makes a box of the class from a box dictionary given as JSON text ({"vekclass": ...}).
t_jbox *new_box(t_jpatcher *p, const std::string &json);
// A new box of the class (whose record begins with its t_jbox) that is its own object, made from
// its creation atoms (its box dictionary second) as the test box classes make theirs; or null.
t_jbox *testbox_alloc(t_class *c, t_ptr_int argc, t_atom *argv);
// The subpatcher a "ptest_sub" or "bpatcher" box holds.
t_jpatcher *box_subpatcher(t_jbox *b);

// Every "freebang" a test object received, in order, by the object's "level".
std::vector<t_atom_long> &freebang_log();
// When set, called with each test box sent "freebang" or asked for its first subpatcher, after
// it answered, and that selector: the walks over a patcher reach the test there.
using WalkHook = std::function<void(t_jbox *, const char *)>;
WalkHook &walk_hook();

// A recording view: joins the patcher's views and logs every notification as "<selector>
// <what>"; its "visible" and "rect" and the states "locked", "presentation" and
// "unlockedinteraction" (all 0 at first) are attributes, "rootpatcherview" answers itself, and
// "getvisiblecanvasrect" gives "rect".
struct RecordingView {
    t_object ob;
    std::vector<std::string> *log;
    t_atom_long visible;
    double rect[4];
    char locked;
    char presentation;
    char unlockedinteraction;
};
RecordingView *view_new(t_jpatcher *p);
void view_free(RecordingView *v, t_jpatcher *p);

// A client that logs every notification of the objects it is attached to (object_attach_byptr),
// by message, in order. Free it with object_free.
struct NotifyClient {
    t_object ob;
    std::vector<std::string> *heard;
};
NotifyClient *notifyclient_new(std::vector<std::string> *heard);

// A receiver that records the ints and floats it is sent, as "int 3" and "float 0.5" (printed
// with %g), in order. Free it with object_free.
struct Catch {
    t_object ob;
    std::vector<std::string> *heard;
};
Catch *catch_new();
