// console test support: posters, the recording view and the row store read back.
#include "tests/tools/console_test_support.h"

#include <mutex>

#include "tools/console.h"

namespace consoletest {

namespace {

// Gives console tests posters with controlled names, a recording row view and access to the stored
// rows. Posters belong to two classes registered once per process, and a RowRecorder is the
// console's row view for as long as it lives. The helpers look up the console on each call,
// because console() replaces it.
struct NamedPoster {
    t_object ob;
    t_symbol *name;
};

t_class *g_named = nullptr;
t_class *g_plain = nullptr;

void *named_postname(NamedPoster *x, t_symbol **name) {
    // Without a name the caller's value stays untouched, so its fallback, the class name, is used.
    if (x->name) *name = x->name;
    return nullptr;
}

void init_posters() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_named = class_new("ctest_named", nullptr, nullptr, sizeof(NamedPoster), nullptr, 0);
        class_addmethod(g_named, reinterpret_cast<method>(named_postname), "postname", ATOM_CCALL,
                        0);
        class_register(gensym("nobox"), g_named);
        g_plain = class_new("ctest_plain", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_register(gensym("nobox"), g_plain);
    });
}

} // namespace

t_object *named_poster(const char *name) {
    init_posters();
    auto *x = static_cast<NamedPoster *>(object_alloc(g_named));
    x->name = name ? gensym(name) : nullptr;
    return &x->ob;
}

t_object *plain_poster() {
    init_posters();
    return static_cast<t_object *>(object_alloc(g_plain));
}

RowRecorder::RowRecorder() : view{addrows, extendrow, this} {
    // The console is given this member's address, so the recorder must stay in place.
    jvekwindow_setrowview(&view);
}

RowRecorder::~RowRecorder() {
    jvekwindow_setrowview(nullptr);
}

void RowRecorder::addrows(void *arg, t_postrow **, t_atom_long count) {
    auto *self = static_cast<RowRecorder *>(arg);
    self->batches.push_back(count);
    std::vector<void (*)()> run;
    // Emptied before the calls, so a later batch does not run them again.
    run.swap(self->onfirstbatch);
    for (void (*fn)() : run)
        fn();
}

void RowRecorder::extendrow(void *arg, t_postrow *, const char *added) {
    static_cast<RowRecorder *>(arg)->extensions.push_back(added);
}

t_jvekwindow *console() {
    jvekwindow_shutdown();
    // Called to make the console; its result is a view, which can be null.
    jvekwindow_get();
    return reinterpret_cast<t_jvekwindow *>(jvekwindow_console());
}

std::vector<ShownRow> rows_from(t_atom_long first) {
    auto *x = reinterpret_cast<t_jvekwindow *>(jvekwindow_console());
    std::vector<ShownRow> rows;
    for (t_atom_long i = first; i < jvekwindow_rowcount(x); ++i) {
        t_postrow *r = jvekwindow_getrow(x, i);
        rows.push_back(ShownRow{r->name->s_name, r->text, r->kind, r->serial});
    }
    return rows;
}

void drain() {
    jvekwindow_drainall(reinterpret_cast<t_jvekwindow *>(jvekwindow_console()));
}

} // namespace consoletest
