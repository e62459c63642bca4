// application core test support: the reply receiver and the temporary folder.
#include "tests/app/app_test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "runtime/core/nativecall_internal.h"
#include "tests/app/message_text.h"
#include "tests/support/unique_name.h"
#include "vek_atomtext.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Gives the application tests objects that record the messages sent to them, and a way to send
// messages to the application object. Each C++ wrapper allocates an object of a class made on
// first use, and the message handlers append to a vector that the object points to. ReplyReceiver
// is reached through a symbol bound to it, MessageRecorder through its object pointer. The
// wrappers own both the object and its vector and free them together.
struct t_reply {
    t_object ob;
    std::vector<double> *values;
};

void *reply_int(t_reply *x, t_ptr_int v) {
    // Ints are stored as doubles, so values() keeps int and float replies in one list in the order
    // they came.
    x->values->push_back(static_cast<double>(static_cast<t_atom_long>(v)));
    return nullptr;
}

void *reply_float(t_reply *x, double v) {
    x->values->push_back(v);
    return nullptr;
}

t_class *reply_class() {
    // The static makes the class once, at the first receiver, and later receivers share it.
    static t_class *c = [] {
        t_class *k = class_new(unique_name("apptest_reply").c_str(), nullptr, nullptr,
                               sizeof(t_reply), nullptr, 0);
        class_addmethod(k, as_method(reply_int), "int", ATOM_LONG, 0);
        class_addmethod(k, as_method(reply_float), "float", ATOM_FLOAT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

struct t_recorder {
    // Stays the first member, since the wrappers cast between the t_object pointer and the whole
    // struct.
    t_object ob;
    std::vector<std::string> *messages;
};

void *recorder_anything(t_recorder *x, t_symbol *s, short ac, t_atom *av) {
    x->messages->push_back(message_text(s, ac, av));
    return nullptr;
}

// Ints have a handler of their own and are logged in the same form as other messages, such as "int
// 5".
void *recorder_int(t_recorder *x, t_ptr_int v) {
    x->messages->push_back("int " + std::to_string(static_cast<t_atom_long>(v)));
    return nullptr;
}

t_class *recorder_class() {
    static t_class *c = [] {
        t_class *k = class_new(unique_name("apptest_recorder").c_str(), nullptr, nullptr,
                               sizeof(t_recorder), nullptr, 0);
        class_addmethod(k, as_method(recorder_anything), "anything", ATOM_LISTARGS, 0);
        class_addmethod(k, as_method(recorder_int), "int", ATOM_LONG, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

} // namespace

MessageRecorder::MessageRecorder() {
    auto *x = static_cast<t_recorder *>(object_alloc(recorder_class()));
    // The struct comes from object_alloc, so it holds a pointer to a vector that is created here
    // and deleted in the destructor.
    x->messages = new std::vector<std::string>;
    object_ = &x->ob;
}

MessageRecorder::~MessageRecorder() {
    // The vector goes first, because its pointer is inside the object freed on the next line.
    delete reinterpret_cast<t_recorder *>(object_)->messages;
    object_free(object_);
}

const std::vector<std::string> &MessageRecorder::messages() const {
    return *reinterpret_cast<t_recorder *>(object_)->messages;
}

ReplyReceiver::ReplyReceiver() : name_(gensym(unique_name("apptest_receiver").c_str())) {
    auto *x = static_cast<t_reply *>(object_alloc(reply_class()));
    x->values = new std::vector<double>;
    object_ = &x->ob;
    // From here on, a message sent to the symbol reaches the object.
    name_->s_thing = object_;
}

ReplyReceiver::~ReplyReceiver() {
    // Unbound before anything is freed, so the symbol does not keep pointing at a dead object.
    name_->s_thing = nullptr;
    delete reinterpret_cast<t_reply *>(object_)->values;
    object_free(object_);
}

const std::vector<double> &ReplyReceiver::values() const {
    return *reinterpret_cast<t_reply *>(object_)->values;
}

void ReplyReceiver::clear() {
    reinterpret_cast<t_reply *>(object_)->values->clear();
}

void vek_send(const char *selector, const char *text) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // Null or empty text sends the selector without arguments, and av then stays null. Otherwise
    // the parsed atoms belong to this function and are freed after the call.
    if (text && text[0]) atom_setparse(&ac, &av, text);
    // The application object must already be bound to "vek" when this runs.
    typedmess(gensym("vek")->s_thing, gensym(selector), static_cast<short>(ac), av);
    if (av) sysmem_freeptr(av);
}
