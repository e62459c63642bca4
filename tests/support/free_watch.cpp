// free_watch.cpp: a client object that records the "free" notices of the objects it is attached to.
#include "tests/support/free_watch.h"

#include <algorithm>

#include "runtime/host/nativecall.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Registers a small client class on first use and attaches one instance to the objects a test
// watches. When such an object sends "free", the notify method appends the sender's address to the
// vector that the FreeWatch owns, and freed() searches that vector. The addresses are only
// compared, so they may outlive the objects they named.
struct FreeWatchClient {
    t_object ob;
    std::vector<const t_object *> *heard;
};

void *freewatch_notify(FreeWatchClient *x, t_symbol *, t_symbol *msg, void *sender, void *) {
    if (msg == gensym("free") && x->heard) x->heard->push_back(static_cast<t_object *>(sender));
    return nullptr;
}

t_class *freewatch_class() {
    static t_class *c = [] {
        t_class *k =
            class_new("test_freewatch", nullptr, nullptr, sizeof(FreeWatchClient), nullptr, 0);
        class_addmethod(k, as_method(freewatch_notify), "notify", ATOM_CCALL, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

} // namespace

FreeWatch::FreeWatch() {
    auto *x = static_cast<FreeWatchClient *>(object_alloc(freewatch_class()));
    x->heard = &heard_;
    client_ = &x->ob;
}

FreeWatch::~FreeWatch() {
    // Cut before the client is freed, so a notice that arrives during object_free does not write
    // to the vector.
    reinterpret_cast<FreeWatchClient *>(client_)->heard = nullptr;
    object_free(client_);
}

void FreeWatch::watch(t_object *x) {
    object_attach_byptr_register(client_, x, gensym("nobox"));
}

bool FreeWatch::freed(const t_object *x) const {
    return std::find(heard_.begin(), heard_.end(), x) != heard_.end();
}
