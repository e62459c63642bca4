// objects test support: the recording object and creation through the object-creator.
#include "tests/objects/recorder_support.h"

#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

struct t_recorder {
    t_object ob;
    // A pointer because object_alloc runs no C++ constructor, so a vector held by value would
    // never be built. Recorder creates and deletes it.
    std::vector<std::string> *heard;
};

// Copies the text before freeing the buffer atom_gettext allocated. No atoms, or a failed
// conversion, gives an empty string.
std::string text_of(t_atom_long argc, t_atom *argv) {
    char *text = nullptr;
    t_atom_long size = 0;
    if (argc <= 0 || atom_gettext(argc, argv, &size, &text, ATOM_GETTEXT_SYM_RAW) != 0) return "";
    std::string out = text ? text : "";
    sysmem_freeptr(text);
    return out;
}

// Writes the selector, then a space and the atoms if there are any: "int" with 4 becomes "int 4",
// while a lone selector gets no trailing space.
void record(t_recorder *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    std::string line = s->s_name;
    if (argc > 0) line += " " + text_of(argc, argv);
    x->heard->push_back(line);
}

void record_bang(t_recorder *x) {
    x->heard->push_back("bang");
}

// Typed calls bring a bare number, so it is packed into an atom to give the same line as a message
// would.
void record_int(t_recorder *x, t_atom_long n) {
    t_atom a;
    atom_setlong(&a, n);
    record(x, gensym("int"), 1, &a);
}

void record_float(t_recorder *x, double f) {
    t_atom a;
    atom_setfloat(&a, f);
    record(x, gensym("float"), 1, &a);
}

t_class *recorder_class() {
    static t_class *c = [] {
        t_class *k =
            class_new("objtest_recorder", nullptr, nullptr, sizeof(t_recorder), nullptr, 0);
        class_addmethod(k, as_method(record_bang), "bang", 0);
        class_addmethod(k, as_method(record_int), "int", ATOM_LONG, 0);
        class_addmethod(k, as_method(record_float), "float", ATOM_FLOAT, 0);
        class_addmethod(k, as_method(record), "list", ATOM_LISTARGS, 0);
        // Catches the selectors that have no method of their own, such as "error".
        class_addmethod(k, as_method(record), "anything", ATOM_LISTARGS, 0);
        return k;
    }();
    return c;
}

} // namespace

Recorder::Recorder() : x_(static_cast<t_object *>(object_alloc(recorder_class()))) {
    reinterpret_cast<t_recorder *>(x_)->heard = new std::vector<std::string>;
}

// The vector goes first, while the object holding its pointer is still valid.
Recorder::~Recorder() {
    delete reinterpret_cast<t_recorder *>(x_)->heard;
    object_free(x_);
}

void Recorder::listen(t_object *x, t_atom_long outlet) const {
    outlet_add(outlet_nth(x, outlet), x_);
}

// Refers to the live list, which grows with later messages and ends with the Recorder.
const std::vector<std::string> &Recorder::heard() const {
    return *reinterpret_cast<t_recorder *>(x_)->heard;
}

void Recorder::clear() {
    reinterpret_cast<t_recorder *>(x_)->heard->clear();
}

// Text that cannot be parsed gives an empty vector. The parser's array is copied and then freed
// here.
std::vector<t_atom> parsed_atoms(const std::string &text) {
    t_atom_long n = 0;
    t_atom *parsed = nullptr;
    std::vector<t_atom> atoms;
    if (atom_setparse(&n, &parsed, text.c_str()) == 0 && parsed) atoms.assign(parsed, parsed + n);
    sysmem_freeptr(parsed);
    return atoms;
}

// "pvar knob 2" creates a pvar with two arguments. Empty text or a leading number gives null.
t_object *make(const std::string &text) {
    std::vector<t_atom> words = parsed_atoms(text);
    if (words.empty() || words[0].a_type != ATOM_SYM) return nullptr;
    return static_cast<t_object *>(newinstance(
        atom_getsym(words.data()), static_cast<short>(words.size() - 1), words.data() + 1));
}

// Text not starting with a symbol is dropped silently, so a number needs its selector: "int 4",
// not "4".
void send_parsed(t_object *x, const std::string &text) {
    std::vector<t_atom> words = parsed_atoms(text);
    if (words.empty() || words[0].a_type != ATOM_SYM) return;
    typedmess(x, atom_getsym(words.data()), static_cast<short>(words.size() - 1), words.data() + 1);
}
