// outlet recorder: recording objects connected to a built-in object's outlets.
#include "tests/objects/outlet_recorder.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "objects/oldclass.h"
#include "runtime/host/nativecall.h"
#include "vek.h"
#include "vek_inout.h"

namespace {

// Turns messages into text and text into messages, so a test can state both its input and its
// expected output as strings. Going in, message_of splits a line into selector and atoms, and
// send_text delivers them through the outlet of a temporary object. Coming out, a RecordNode on
// each outlet formats what arrives and appends it to the log of its OutletRecorder, which every
// node of that recorder shares. drive joins the two halves for a whole script. The t_object must
// remain the first member of RecordNode, because the node is allocated, connected and freed
// through that address.
struct RecordNode {
    t_object ob;
    int outlet;
    std::vector<std::string> *log;
};

// The format drops trailing zeros, so 2.0 is written as "2" and only the selector in the record
// tells it from an integer. Infinity appears as "inf".
std::string float_text(double f) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", f);
    return text;
}

std::string symbol_text(const t_symbol *s) {
    return s->s_name[0] ? s->s_name : "\"\"";
}

std::string atom_text(const t_atom &a) {
    switch (a.a_type) {
    case ATOM_LONG: return std::to_string(a.a_value.w_long);
    case ATOM_FLOAT: return float_text(a.a_value.w_float);
    case ATOM_SYM: return symbol_text(a.a_value.w_sym);
    default: return "?";
    }
}

void record(RecordNode *x, const std::string &text) {
    x->log->push_back("o" + std::to_string(x->outlet) + " " + text);
}

void node_bang(RecordNode *x) {
    record(x, "bang");
}
void node_int(RecordNode *x, t_atom_long n) {
    record(x, "int " + std::to_string(n));
}
void node_float(RecordNode *x, double f) {
    record(x, "float " + float_text(f));
}
// Serves both "list" and any selector without a method of its own; the atoms follow the selector,
// separated by single spaces.
void node_message(RecordNode *x, t_symbol *s, t_ptr_int argc, t_atom *argv) {
    std::string text = symbol_text(s);
    for (t_ptr_int i = 0; i < argc; ++i)
        text += " " + atom_text(argv[i]);
    record(x, text);
}

t_class *node_class() {
    // The class is made on the first call and reused by every recorder.
    static t_class *c = [] {
        t_class *k =
            class_new("objtest_recorder", nullptr, nullptr, sizeof(RecordNode), nullptr, 0);
        class_addmethod(k, as_method(node_bang), "bang", 0);
        class_addmethod(k, as_method(node_int), "int", ATOM_LONG, 0);
        class_addmethod(k, as_method(node_float), "float", ATOM_FLOAT, 0);
        class_addmethod(k, as_method(node_message), "list", ATOM_LISTARGS, 0);
        class_addmethod(k, as_method(node_message), "anything", ATOM_LISTARGS, 0);
        return k;
    }();
    return c;
}

t_atom word_atom(const std::string &word) {
    t_atom a;
    char *end = nullptr;
    // A number counts only if the parse reaches the end of the word. For "2." strtol stops at the
    // point and strtod then takes all of it, giving a float; "3e9", "nan" and "inf" become floats
    // the same way. For "foo" neither gets past the first letter, so it becomes a symbol.
    long n = std::strtol(word.c_str(), &end, 10);
    if (!word.empty() && *end == 0) {
        atom_setlong(&a, static_cast<t_atom_long>(n));
        return a;
    }
    double f = std::strtod(word.c_str(), &end);
    if (!word.empty() && *end == 0)
        atom_setfloat(&a, f);
    else
        atom_setsym(&a, gensym(word.c_str()));
    return a;
}

} // namespace

// A freed receiver stays in the outlet's connections: each is taken out first.
OutletRecorder::~OutletRecorder() {
    for (auto [out, node] : nodes_) {
        outlet_rm(out, node);
        object_free(node);
    }
}

void OutletRecorder::listen(t_object *x) {
    for (int i = 0; i < outlet_count(x); ++i) {
        auto *node = static_cast<RecordNode *>(object_alloc(node_class()));
        node->outlet = i;
        // The nodes keep the address of log_, which holds because a recorder cannot be copied.
        node->log = &log_;
        nodes_.emplace_back(outlet_nth(x, i), &node->ob);
        outlet_add(nodes_.back().first, &node->ob);
    }
}

std::vector<std::string> OutletRecorder::take() {
    std::vector<std::string> taken;
    taken.swap(log_);
    return taken;
}

void ObjectFree::operator()(void *x) const {
    object_free(x);
}

std::vector<t_atom> atoms_of(const std::string &text) {
    std::istringstream words(text);
    std::vector<t_atom> atoms;
    std::string word;
    while (words >> word)
        atoms.push_back(word_atom(word));
    return atoms;
}

namespace {

// The first word as a symbol and the atoms of the rest.
std::pair<t_symbol *, std::vector<t_atom>> message_of(const std::string &text) {
    // Without a space, as in "bang", split is npos: substr then takes the whole text as the
    // selector and there are no atoms.
    size_t split = text.find(' ');
    std::string selector = text.substr(0, split);
    std::vector<t_atom> atoms =
        split == std::string::npos ? std::vector<t_atom>{} : atoms_of(text.substr(split + 1));
    return {gensym(selector.c_str()), atoms};
}

} // namespace

// With no words after the name the creator gets a count of 0 and a null pointer. The atoms live
// only until the creator returns. A null result becomes an empty ObjectPtr, which tests compare
// with nullptr.
ObjectPtr make_object(void *(*creator)(t_symbol *, t_ptr_int, t_atom *), const std::string &text) {
    auto [name, atoms] = message_of(text);
    return ObjectPtr(static_cast<t_object *>(creator(name, static_cast<t_ptr_int>(atoms.size()),
                                                     atoms.empty() ? nullptr : atoms.data())));
}

// Sends as a patch cord delivers: a list reaches an object without a "list" method spread over
// its inlets.
void send_text(t_object *x, const std::string &text) {
    // The class is made once, while each message gets its own source object.
    static t_class *sender =
        class_new("objtest_sender", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    auto [selector, atoms] = message_of(text);
    auto *source = static_cast<t_object *>(object_alloc(sender));
    t_outlet *out = outlet_construct(source, nullptr);
    outlet_add(out, x);
    auto argc = static_cast<short>(atoms.size());
    // The single-value calls convert the atom to the type of the selector. In "float 1" the word 1
    // is parsed as a long and still leaves as the float 1. Everything else, including "bang", goes
    // through outlet_anything.
    if (selector == gensym("list"))
        outlet_list(out, selector, argc, atoms.data());
    else if (selector == gensym("int") && argc == 1)
        outlet_int(out, atom_getlong(&atoms[0]));
    else if (selector == gensym("float") && argc == 1)
        outlet_float(out, atom_getfloat(&atoms[0]));
    else
        outlet_anything(out, selector, argc, atoms.data());
    object_free(source);
}

std::vector<std::string> drive(t_object *x, const std::vector<std::string> &steps) {
    // Being local, the recorder disconnects on return, while the caller still holds x.
    OutletRecorder recorder;
    recorder.listen(x);
    // For "1 int 0", stoi reads the 1 and stops at the space, and "int 0" after the first space is
    // what gets sent.
    for (const std::string &step : steps)
        send_text(inlet_of(x, std::stoi(step)), step.substr(step.find(' ') + 1));
    return recorder.take();
}

t_object *inlet_of(t_object *x, int n) {
    return n == 0 ? x : reinterpret_cast<t_object *>(inlet_nth(x, n));
}

std::string assist_text(t_object *x, t_atom_long kind, t_atom_long index) {
    // The starting text exposes a method that writes nothing, which would otherwise look like an
    // empty help text.
    char text[kAssistSize] = "unset";
    method m = zgetfn(x, gensym("assist"));
    if (!m) return "no assist";
    method_as<void (*)(t_object *, void *, t_atom_long, t_atom_long, char *)>(m)(x, nullptr, kind,
                                                                                 index, text);
    return text;
}

int inlet_coldness(t_object *x, t_atom_long index) {
    method m = zgetfn(x, gensym("inletinfo"));
    if (!m) return -1;
    // Stays 0, meaning hot, if the method leaves it untouched.
    char cold = 0;
    method_as<void (*)(t_object *, void *, t_atom_long, char *)>(m)(x, nullptr, index, &cold);
    return cold;
}
