// console rows: the class "postrow", a row's text and its poster, which the row forgets when the
// poster tells it that it is freed.
#include "tools/postrow.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "runtime/host/liveobjects.h"
#include "runtime/host/nativecall.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Makes, extends and frees rows that own a copy of their text but only borrow their poster.
// postrow_initclass has to run before postrow_new, which allocates from g_class.
t_class *g_class = nullptr;
std::atomic<t_atom_long> g_serial{0};
void (*g_freehook)(t_postrow *) = nullptr;

char *postrow_copy(const char *text) {
    size_t length = std::strlen(text) + 1;
    char *copy = static_cast<char *>(sysmem_newptr(static_cast<t_ptr_size>(length)));
    if (copy) std::memcpy(copy, text, length);
    return copy;
}

void postrow_free(t_postrow *x) {
    // The hook runs before the text is released, so it can still read the row. It is also called
    // for a row whose text copy failed in postrow_new.
    if (g_freehook) g_freehook(x);
    sysmem_freeptr(x->text);
}

void *postrow_notify(t_postrow *x, t_symbol *, t_symbol *msg, void *sender, void *) {
    // The sender is compared too, so the end of some other object leaves the poster in place.
    if (msg == gensym("free") && sender == x->poster) x->poster = nullptr;
    return nullptr;
}

} // namespace

void postrow_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c =
            class_new("postrow", nullptr, as_method(postrow_free), sizeof(t_postrow), nullptr, 0);
        class_addmethod(c, as_method(postrow_notify), "notify", ATOM_CCALL, 0);
        class_register(gensym("nobox"), c);
        g_class = c;
    });
}

t_postrow *postrow_new(t_object *poster, t_symbol *name, const char *text, t_atom_long kind) {
    auto *x = static_cast<t_postrow *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->text = postrow_copy(text);
    if (!x->text) {
        object_free(x);
        return nullptr;
    }
    x->poster = poster;
    x->name = name;
    x->kind = kind;
    x->serial = g_serial.fetch_add(1);
    return x;
}

void postrow_appendtext(t_postrow *x, const char *added) {
    size_t old = std::strlen(x->text), more = std::strlen(added);
    // The 2 extra bytes are the joining space and the terminator: "ab" and "cd" need 2 + 2 + 2 =
    // 6. The old text is released only after the new block is filled, so without memory the row
    // keeps its old text.
    auto *text = static_cast<char *>(sysmem_newptr(static_cast<t_ptr_size>(old + more + 2)));
    if (!text) return;
    std::memcpy(text, x->text, old);
    text[old] = ' ';
    std::memcpy(text + old + 1, added, more + 1);
    sysmem_freeptr(x->text);
    x->text = text;
}

t_object *postrow_poster(const t_postrow *x) {
    t_object *p = x->poster;
    // The registry is asked before o_magic is read, because a freed poster's memory must not be
    // touched. This covers a poster whose "free" never reached the row.
    return p && liveobject_contains(p) && p->o_magic == VEK_OBJECT_MAGIC ? p : nullptr;
}

void postrow_setfreehook(void (*hook)(t_postrow *row)) {
    g_freehook = hook;
}
