// object-creator: the method table of the receiver bound to "#N", one creator per built-in name
// in a fixed order, and the fallback that loads every other name from a file.
#include "objects/creators.h"
#include "runtime/host/narrow.h"
#include "objects/objects_init.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "runtime/host/oldstyle.h"
#include "storage/loader/nametab_internal.h"
#include "storage/loader/patcherload_internal.h"
#include "vek_binbuf.h"
#include "vek_object.h"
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

// The preset lines of an old-format patcher go to a collector that the next preset box takes
// over; the preset system registers its class, so it is made by name. The argument is unused.
void *objectcreator_vpreset(t_atom_long) {
    return object_new(gensym("nobox"), gensym("vpreset"));
}

template <typename F>
CreatorEntry entry(const char *name, F fn, int a = 0, int b = 0, int c = 0, int d = 0, int e = 0) {
    return CreatorEntry{name, as_method(fn), {a, b, c, d, e}};
}

// The runtime leaves a typed creator's object as the newest object; a whole-list creator's is
// left so here, for the old-format box line that takes the object its "#N" line made.
template <auto Creator> void *recorded(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    void *x = Creator(s, argc, argv);
    *objectcreator_newestslot() = static_cast<t_object *>(x);
    return x;
}

template <auto Creator> CreatorEntry whole(const char *name) {
    return entry(name, recorded<Creator>, ALL);
}

const CreatorEntry kEntries[] = {
    whole<loadclass>("anything"),
    entry("vpatcher", patcher_vpatcher, L, L, L, L, LO),
    entry("vpreset", objectcreator_vpreset, LO),
    whole<picture_new>("picture"),
    whole<comlet_new>("comlet"),
    entry("loadbang", loadbang_new),
    entry("closebang", closebang_new),
    entry("freebang", freebang_new),
    whole<active_new>("active"),
    whole<print_new>("print"),
    entry("i", int_new, LO),
    entry("int", int_new, LO),
    entry("f", float_new, FO),
    entry("float", float_new, FO),
    whole<pack_new>("pack"),
    whole<unpack_new>("unpack"),
    whole<swap_new>("swap"),
    whole<swap_new>("fswap"),
    whole<trigger_new>("trigger"),
    whole<trigger_new>("t"),
    whole<pack_new>("list"),
    whole<change_new>("change"),
    whole<operator_new>("+"),
    whole<operator_new>("-"),
    whole<operator_new>("*"),
    whole<operator_new>("/"),
    whole<operator_new>(">"),
    whole<operator_new>(">="),
    whole<operator_new>("<"),
    whole<operator_new>("<="),
    whole<operator_new>("=="),
    whole<operator_new>("!="),
    whole<operator_new>("&"),
    whole<operator_new>("|"),
    whole<operator_new>("&&"),
    whole<operator_new>("||"),
    whole<operator_new>("%"),
    whole<operator_new>("<<"),
    whole<operator_new>(">>"),
    entry("gate", gate_new, LO, LO),
    entry("random", random_new, LO, LO),
    entry("switch", switch_new, LO, LO),
    entry("send", send_new, S),
    entry("s", send_new, S),
    entry("receive", receive_new, SO),
    entry("r", receive_new, SO),
    whole<value_new>("value"),
    whole<value_new>("v"),
    whole<abs_new>("abs"),
    entry("bangbang", bangbang_new, LO),
    entry("b", bangbang_new, LO),
    whole<select_new>("select"),
    whole<select_new>("sel"),
    whole<exprobj_new>("expr"),
    whole<pgmin_new>("pgmin"),
    whole<pgmout_new>("pgmout"),
    whole<bendin_new>("bendin"),
    whole<bendout_new>("bendout"),
    whole<touchin_new>("touchin"),
    whole<touchout_new>("touchout"),
    whole<ctlin_new>("ctlin"),
    whole<ctlout_new>("ctlout"),
    whole<notein_new>("notein"),
    whole<noteout_new>("noteout"),
    whole<midiout_new>("midiout"),
    whole<midiin_new>("midiin"),
    whole<sysexin_new>("sysexin"),
    whole<rtin_new>("rtin"),
    whole<tcin_new>("tcin"),
    whole<polyin_new>("polyin"),
    whole<polyout_new>("polyout"),
    whole<vtable_new>("vtable"),
    entry("key", key_new),
    entry("keyup", keyup_new),
    entry("midiformat", midiformat_new, LO),
    entry("midiparse", midiparse_new),
    whole<accum_new>("accum"),
    whole<seq_new>("seq"),
    whole<follow_new>("follow"),
    entry("stripnote", stripnote_new),
    entry("bag", bag_new, SO),
    whole<loadclass>("setclock"),
    whole<if_new>("if"),
    whole<opened_new>("opened"),
    entry("grab", grab_new, LO, SO),
    whole<pcontrol_new>("pcontrol"),
    whole<thispatcher_new>("thispatcher"),
    whole<messfilt_new>("messfilt"),
    whole<route_new>("route"),
    whole<route_new>("routepass"),
    entry("error", error_new, LO),
    whole<pvar_new>("pvar"),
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
