// command dispatch benchmarks: a key press in a program window that the accelerator table turns
// into a command (the item's menu update, the event context, the receiver's lookup and the
// message), beside sending the handler the same message directly.
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/menus/jmenu_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "ui/window/jwind_accel.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

struct t_handler {
    t_object ob;
    t_atom_long calls;
};

void *handler_command(t_handler *x, t_atom_long) {
    ++x->calls;
    return nullptr;
}

// The handler bound to "jmbench_target", made and bound once per process.
t_handler *handler() {
    static t_handler *x = [] {
        t_class *c = class_new("jmbench_handler", nullptr, nullptr, sizeof(t_handler), nullptr, 0);
        class_addmethod(c, as_method(handler_command), "benchcommand", ATOM_LONG, 0);
        class_register(gensym("nobox"), c);
        auto *h = static_cast<t_handler *>(object_alloc(c));
        gensym("jmbench_target")->s_thing = &h->ob;
        return h;
    }();
    return x;
}

void make_command() {
    jmenu_init();
    t_jcommand *cmd = jcommand_new(
        gensym("benchcommand"), gensym("Bench"), gensym("jmbench_target"), nullptr, nullptr,
        nullptr, nullptr, "k", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    t_atom entry;
    atom_setsym(&entry, cmd->name);
    jmenu_new(gensym("jmbench_menu"), gensym("Bench"), nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, 0, 1, &entry);
    jmenu_buildaccelerators();
}

void BM_CommandKeyDispatch(benchmark::State &state) {
    t_handler *x = handler();
    make_command();
    const juce::KeyPress key('k', juce::ModifierKeys::ctrlModifier, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(jwind_keycommand(nullptr, key));
    if (x->calls < static_cast<t_atom_long>(state.iterations()))
        state.SkipWithError("the key did not reach the handler");
}
BENCHMARK(BM_CommandKeyDispatch);

void BM_CommandHandlerDirect(benchmark::State &state) {
    t_handler *x = handler();
    t_atom id;
    atom_setlong(&id, 4353);
    for (auto _ : state)
        object_method_typed(&x->ob, gensym("benchcommand"), 1, &id, nullptr);
    if (x->calls < static_cast<t_atom_long>(state.iterations()))
        state.SkipWithError("the handler was not called");
}
BENCHMARK(BM_CommandHandlerDirect);

} // namespace
