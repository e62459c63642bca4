// built-in object test support: probes that record what an object's outlets send.
#include "tests/objects/objects_test_support.h"

#include <gtest/gtest.h>

#include "objects/oldclass.h"
#include "tests/runtime/binbuf_test_support.h"
#include "tests/support/console_capture.h"

// Wraps one object for a test: the constructor connects a recording node to each outlet, send
// delivers a typed message to the object or one of its inlets, and take hands over what the nodes
// recorded. The records sit in the log returned by io_log(), which is not owned by the probe, so
// making a second probe empties what the first had gathered. The probe owns the object and its
// nodes. The free functions below turn an object's saved form and the captured console lines into
// text to compare.
Probe::Probe(void *object) : x_(static_cast<t_object *>(object)) {
    if (!x_) return;
    t_atom_long n = outlet_count(x_);
    // Reserving first keeps the strings in place while the loop appends, so each c_str() given to
    // io_node stays valid for the probe's lifetime.
    tags_.reserve(static_cast<size_t>(n));
    for (t_atom_long i = 0; i < n; ++i) {
        tags_.push_back("o" + std::to_string(i));
        IoNode *node = io_node("objects_probe", IO_ALL, tags_.back().c_str());
        nodes_.push_back(node);
        outlet_add(outlet_nth(x_, i), &node->ob);
    }
    // Anything logged while the object was made or connected is dropped here.
    io_log().clear();
}

Probe::~Probe() {
    // The object goes first, while the nodes its outlets point to still exist.
    if (x_) object_free(x_);
    for (IoNode *node : nodes_)
        object_free(node);
}

void Probe::send(t_atom_long inlet, const char *selector, std::vector<t_atom> atoms) {
    ASSERT_NE(x_, nullptr);
    t_object *target = inlet == 0 ? x_ : reinterpret_cast<t_object *>(inlet_nth(x_, inlet));
    ASSERT_NE(target, nullptr) << "no inlet " << inlet;
    typedmess(target, gensym(selector), static_cast<short>(atoms.size()), atoms.data());
}

void Probe::sendint(t_atom_long inlet, t_atom_long n) {
    send(inlet, "int", {along(n)});
}

void Probe::sendfloat(t_atom_long inlet, double f) {
    send(inlet, "float", {afloat(f)});
}

std::vector<std::string> Probe::take() {
    std::vector<std::string> out;
    out.swap(io_log());
    return out;
}

std::string Probe::assist(t_atom_long msg, t_atom_long index) {
    // Starts empty, so a method that writes nothing gives "".
    char text[kAssistSize] = "";
    object_method(x_, gensym("assist"), nullptr, reinterpret_cast<void *>(msg),
                  reinterpret_cast<void *>(index), text);
    return text;
}

std::string saved_text(t_object *x) {
    t_binbuf *b = binbuf_new();
    object_method(x, gensym("save"), b);
    std::string text = text_of(b);
    object_free(b);
    return text;
}

std::vector<std::string> print_lines(const ConsoleCapture &capture) {
    std::vector<std::string> printed;
    for (const PostedLine &line : capture.lines()) {
        // Checked before the filter, so an error from any object counts.
        EXPECT_NE(line.kind, 1) << line.text;
        if (!line.object || object_classname(line.object) != gensym("print")) continue;
        t_symbol *shown = nullptr;
        object_method(line.object, gensym("postname"), &shown);
        printed.push_back(std::string(shown->s_name) + ": " + line.text);
    }
    return printed;
}
