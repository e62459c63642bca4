// object-creator: the method table of the receiver bound to "#N", one creator per built-in name
// in a fixed order, and the fallback that loads every other name from a file.
#include "objects/creators.h"
#include "runtime/host/narrow.h"
#include "objects/objects_init.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/oldstyle.h"
#include "storage/loader/nametab_internal.h"
#include "storage/loader/patcherload_internal.h"
#include "vek_binbuf.h"
#include "vek_oldstyle.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// A bare object header, as the receiver's instances have.
constexpr short kCreatorSize = 16;

// Up to five argument codes, ending at the first 0.
struct CreatorEntry {
    const char *name;
    method fn;
    int types[5];
};

constexpr int L = ATOM_LONG, S = ATOM_SYM, LO = ATOM_LONG_OPT, FO = ATOM_FLOAT_OPT,
              SO = ATOM_SYM_OPT, ALL = ATOM_LISTARGS;

// A plug-in that registers a class under a name of this table is found through the file of that
// name; the guard stops a file table that names the same file from sending the name back here.
thread_local t_symbol *t_loading = nullptr;

void *loadclass(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    if (t_loading == s) {
        object_error(gensym("#B")->s_thing, "%s: %s", s->s_name, "No such object");
        return nullptr;
    }
    t_symbol *outer = t_loading;
    t_loading = s;
    void *x = newex_anything(s, argc, argv);
    t_loading = outer;
    return x;
}

template <typename F>
CreatorEntry entry(const char *name, F fn, int a = 0, int b = 0, int c = 0, int d = 0, int e = 0) {
    return CreatorEntry{name, as_method(fn), {a, b, c, d, e}};
}

const CreatorEntry kEntries[] = {
    entry("anything", loadclass, ALL),
    entry("vpatcher", patcher_vpatcher, L, L, L, L, LO),
    entry("vpreset", loadclass, ALL),
    entry("picture", loadclass, ALL),
    entry("comlet", comlet_new, ALL),
    entry("loadbang", loadbang_new),
    entry("closebang", closebang_new),
    entry("freebang", freebang_new),
    entry("active", loadclass, ALL),
    entry("print", print_new, ALL),
    entry("i", int_new, LO),
    entry("int", int_new, LO),
    entry("f", float_new, FO),
    entry("float", float_new, FO),
    entry("pack", pack_new, ALL),
    entry("unpack", unpack_new, ALL),
    entry("swap", swap_new, ALL),
    entry("fswap", swap_new, ALL),
    entry("trigger", trigger_new, ALL),
    entry("t", trigger_new, ALL),
    entry("list", pack_new, ALL),
    entry("change", change_new, ALL),
    entry("+", operator_new, ALL),
    entry("-", operator_new, ALL),
    entry("*", operator_new, ALL),
    entry("/", operator_new, ALL),
    entry(">", operator_new, ALL),
    entry(">=", operator_new, ALL),
    entry("<", operator_new, ALL),
    entry("<=", operator_new, ALL),
    entry("==", operator_new, ALL),
    entry("!=", operator_new, ALL),
    entry("&", operator_new, ALL),
    entry("|", operator_new, ALL),
    entry("&&", operator_new, ALL),
    entry("||", operator_new, ALL),
    entry("%", operator_new, ALL),
    entry("<<", operator_new, ALL),
    entry(">>", operator_new, ALL),
    entry("gate", gate_new, LO, LO),
    entry("random", random_new, LO, LO),
    entry("switch", switch_new, LO, LO),
    entry("send", send_new, S),
    entry("s", send_new, S),
    entry("receive", receive_new, SO),
    entry("r", receive_new, SO),
    entry("value", value_new, ALL),
    entry("v", value_new, ALL),
    entry("abs", abs_new, ALL),
    entry("bangbang", bangbang_new, LO),
    entry("b", bangbang_new, LO),
    entry("select", select_new, ALL),
    entry("sel", select_new, ALL),
    entry("expr", exprobj_new, ALL),
    entry("pgmin", loadclass, ALL),
    entry("pgmout", loadclass, ALL),
    entry("bendin", loadclass, ALL),
    entry("bendout", loadclass, ALL),
    entry("touchin", loadclass, ALL),
    entry("touchout", loadclass, ALL),
    entry("ctlin", loadclass, ALL),
    entry("ctlout", loadclass, ALL),
    entry("notein", loadclass, ALL),
    entry("noteout", loadclass, ALL),
    entry("midiout", loadclass, ALL),
    entry("midiin", loadclass, ALL),
    entry("sysexin", loadclass, ALL),
    entry("rtin", loadclass, ALL),
    entry("tcin", loadclass, ALL),
    entry("polyin", loadclass, ALL),
    entry("polyout", loadclass, ALL),
    entry("vtable", vtable_new, ALL),
    entry("key", key_new),
    entry("keyup", keyup_new),
    entry("midiformat", loadclass, ALL),
    entry("midiparse", loadclass, ALL),
    entry("accum", accum_new, ALL),
    entry("seq", loadclass, ALL),
    entry("follow", loadclass, ALL),
    entry("stripnote", stripnote_new),
    entry("bag", bag_new, SO),
    entry("setclock", loadclass, ALL),
    entry("if", if_new, ALL),
    entry("opened", loadclass, ALL),
    entry("grab", grab_new, LO, SO),
    entry("pcontrol", loadclass, ALL),
    entry("thispatcher", thispatcher_new, ALL),
    entry("messfilt", messfilt_new, ALL),
    entry("route", route_new, ALL),
    entry("routepass", route_new, ALL),
    entry("error", error_new, LO),
    entry("pvar", pvar_new, ALL),
};

} // namespace

void builtin_creators_init() {
    setup(nullptr, nullptr, nullptr, kCreatorSize, nullptr, 0);
    for (const CreatorEntry &e : kEntries)
        addmess(e.fn, e.name, narrow_clamped<short>(e.types[0]), e.types[1], e.types[2], e.types[3],
                e.types[4], 0);
}

void *vtable_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    return newex_anything(gensym("table"), argc, argv);
}

// The words wait, as a whole message, for the next inlet or outlet box of an old-format patcher.
void *comlet_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    t_symbol *slot = gensym("g_inout_binlet");
    auto *words = reinterpret_cast<t_binbuf *>(slot->s_thing);
    if (!words) {
        words = binbuf_new();
        slot->s_thing = reinterpret_cast<t_object *>(words);
    }
    if (words) binbuf_set(words, nullptr, static_cast<t_atom_long>(argc), argv);
    return nullptr;
}
