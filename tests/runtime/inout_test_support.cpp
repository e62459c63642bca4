// inlet and outlet test support: node classes made on demand by name and method set.
#include "tests/runtime/inout_test_support.h"

#include <cstdio>
#include <map>

#include "runtime/core/class_internal.h"

namespace {

// The expected strings in the tests depend on these formats: %g writes 7.5 as "7.5" but 7.0 as
// "7", so a whole float looks like a long in the log.
std::string atom_text(const t_atom &a) {
    char text[64];
    switch (a.a_type) {
    case ATOM_LONG: snprintf(text, sizeof text, "%d", (int)a.a_value.w_long); break;
    case ATOM_FLOAT: snprintf(text, sizeof text, "%g", (double)a.a_value.w_float); break;
    // A symbol is returned directly, so the 64-byte buffer does not cut long names.
    case ATOM_SYM: return a.a_value.w_sym->s_name;
    default: return "?";
    }
    return text;
}

void record(IoNode *x, const std::string &text) {
    io_log().push_back(std::string(x->tag) + " " + text);
}

void node_bang(IoNode *x) {
    record(x, "bang");
}

// The int is recorded before onint runs, so whatever the callback sends on appears in the log
// after it.
void node_int(IoNode *x, t_atom_long n) {
    record(x, "int " + std::to_string(n));
    if (x->onint) x->onint(x, n);
}

void node_float(IoNode *x, double f) {
    char text[64];
    snprintf(text, sizeof text, "float %g", f);
    record(x, text);
}

void node_ft1(IoNode *x, double f) {
    char text[64];
    snprintf(text, sizeof text, "ft1 %g", f);
    record(x, text);
}

void node_in2(IoNode *x, t_atom_long n) {
    record(x, "in2 " + std::to_string(n));
}

// This serves both "list" and "anything". It records the selector it was given, so the log shows
// which message came in, though not which of the two methods took it.
void node_gimme(IoNode *x, t_symbol *s, t_atom_long ac, t_atom *av) {
    std::string text = s ? s->s_name : "(null)";
    for (t_atom_long i = 0; i < ac; ++i)
        text += " " + atom_text(av[i]);
    record(x, text);
}

void node_fixfix(IoNode *x, t_atom_long a, t_atom_long b) {
    record(x, "fixfix " + std::to_string(a) + " " + std::to_string(b));
}

void node_userconnect(IoNode *x, t_outlet *) {
    record(x, "userconnect");
}

void node_foo(IoNode *x) {
    record(x, "foo");
}

// A second method under the name "int"; its different word in the log tells which of the two was
// called.
void node_intagain(IoNode *x, t_atom_long n) {
    record(x, "again " + std::to_string(n));
}

t_class *node_class(const char *name, unsigned methods) {
    // Never destroyed, like the classes it holds.
    static auto &classes = *new std::map<std::pair<std::string, unsigned>, t_class *>;
    // The lookup inserts a null entry when the pair is new, and the reference lets the class made
    // below fill it. The method set is part of the key, so one name with two sets gives two
    // classes.
    t_class *&c = classes[{name, methods}];
    if (c) return c;
    c = class_new(name, nullptr, nullptr, sizeof(IoNode), nullptr, 0);
    io_teach(c, methods);
    return c;
}

// The box is recorded by class name, the other two arguments as raw pointers, so a test can
// compare them with the inlet it deleted.
void patcher_freelines(IoNode *x, t_object *box, void *zero, t_object *io) {
    char text[128];
    snprintf(text, sizeof text, "freelines %s %p %p", object_classname(box)->s_name, zero,
             (void *)io);
    record(x, text);
}

} // namespace

// The bits are independent. IO_INT_AGAIN comes last, so together with IO_INT it adds its "int"
// after the first one.
void io_teach(t_class *c, unsigned methods) {
    if (methods & IO_BANG) class_addmethod(c, as_method(node_bang), "bang", 0);
    if (methods & IO_INT) class_addmethod(c, as_method(node_int), "int", ATOM_LONG, 0);
    if (methods & IO_FLOAT) class_addmethod(c, as_method(node_float), "float", ATOM_FLOAT, 0);
    if (methods & IO_LIST) class_addmethod(c, as_method(node_gimme), "list", ATOM_LISTARGS, 0);
    if (methods & IO_ANYTHING)
        class_addmethod(c, as_method(node_gimme), "anything", ATOM_LISTARGS, 0);
    if (methods & IO_FT1) class_addmethod(c, as_method(node_ft1), "ft1", ATOM_FLOAT, 0);
    if (methods & IO_IN2) class_addmethod(c, as_method(node_in2), "in2", ATOM_LONG, 0);
    if (methods & IO_USERCONNECT)
        class_addmethod(c, as_method(node_userconnect), "userconnect", ATOM_CCALL, 0);
    if (methods & IO_FIXFIX)
        class_addmethod(c, as_method(node_fixfix), "fixfix", ATOM_LONG, ATOM_LONG, 0);
    if (methods & IO_FOO) class_addmethod(c, as_method(node_foo), "foo", 0);
    if (methods & IO_INT_AGAIN) class_addmethod(c, as_method(node_intagain), "int", ATOM_LONG, 0);
}

IoNode *io_node(const char *classname, unsigned methods, const char *tag) {
    return io_node_of(node_class(classname, methods), tag);
}

IoNode *io_node_of(t_class *c, const char *tag) {
    // Only the tag is set here; node_int tests onint against null, so it relies on object_alloc
    // clearing the other fields.
    auto *x = static_cast<IoNode *>(object_alloc(c));
    x->tag = tag;
    return x;
}

// The vector is made at the first call and lives until the program ends. Nothing empties it
// between tests unless a fixture does.
std::vector<std::string> &io_log() {
    static std::vector<std::string> log;
    return log;
}

t_object *io_patcher() {
    // The class is made once and shared by every patcher. Its instances are IoNodes too, so
    // record() works on them.
    static t_class *c = [] {
        t_class *k = class_new("iotest_patcher", nullptr, nullptr, sizeof(IoNode), nullptr, 0);
        class_addmethod(k, as_method(patcher_freelines), "freelinesconnectedto", ATOM_CCALL, 0);
        return k;
    }();
    auto *x = static_cast<IoNode *>(object_alloc(c));
    x->tag = "patcher";
    return &x->ob;
}
