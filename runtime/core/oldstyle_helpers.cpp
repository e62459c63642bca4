// old-style plug-in helpers: shorthands for inlets, outlets, clocks and object creation, event
// counters, version queries, and the retired calls kept as stubs.
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "runtime/containers/symobject_internal.h"
#include "runtime/host/servicehooks.h"
#include "runtime/core/object_internal.h"
#include "runtime/core/oldstyle_internal.h"
#include "runtime/core/narrow_internal.h"
#include "runtime/time/sched_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_inout.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_path.h"
#include "vek_post.h"
#include "vek_scheduler.h"
#include "vek_symbol.h"
#include "vek_systhread.h"

namespace {

constexpr short kVersion = 0x0605;
constexpr short kVersionStandalone = 0x4000;
// Keeps the counts of other threads apart from the main thread's until the latter has itself
// reached 100000.
constexpr t_atom_long kEvnumOtherStart = 100000;
// Room of an assistance text.
constexpr t_ptr_size kAssistSize = 256;
// patchbox's position when the atoms give none.
constexpr short kPatchboxDefault = 50;
// Bullet that begins the old error line (Mac OS Roman).
constexpr char kBullet = static_cast<char>(0xA5);

std::atomic<t_atom_long> g_evnum_main{0};
std::atomic<t_atom_long> g_evnum_other{kEvnumOtherStart};
// The external time and its format; no part of the runtime writes them.
double g_exttime = 0;
short g_extfmt = 0;

// The choice depends on the calling thread, so evnum_incr on one side is not seen by evnum_get on
// the other. All threads but the main one share a single counter.
std::atomic<t_atom_long> &evnum_counter() {
    return systhread_ismainthread() ? g_evnum_main : g_evnum_other;
}

t_symbol *sym_or_null(const char *name) {
    return name ? gensym(name) : nullptr;
}

// Unlike inlet_selector, which falls back to inlet 1, a number out of range makes no inlet and
// returns null.
t_inlet *numbered_inlet(void *owner, short n, char prefix, const char *type) {
    if (n < 1 || n > kInletsMax) {
        post("%c external object error:", kBullet);
        post("inlet %ld out of range", static_cast<long>(n));
        return nullptr;
    }
    // Builds the same selectors that addinx and addftx register: 'i' with 3 gives "in3", 'f' with
    // 2 gives "ft2". Owner and target of the inlet are the same object.
    char name[4] = {prefix, prefix == 'i' ? 'n' : 't', static_cast<char>('0' + n), 0};
    auto *x = static_cast<t_object *>(owner);
    return inlet_construct(gensym(name), x, x, gensym(type));
}

// The fallback covers both a missing atom and one that is not an integer; a float is not
// converted. Values too large for a short wrap.
short atom_shortor(const t_atom *av, short argc, int i, short fallback) {
    return i < argc && av[i].a_type == ATOM_LONG ? narrow_wrapped<short>(av[i].a_value.w_long)
                                                 : fallback;
}

// The four characters of a type code, as text.
struct TypeText {
    char text[5];
    // Takes the low 32 bits, highest byte first: 0x53545223 yields 0x53, 0x54, 0x52, 0x23, which
    // is "STR#". The fifth character ends the text so that it can be printed with %s.
    explicit TypeText(t_atom_long type) {
        for (int i = 0; i < 4; ++i)
            text[i] = static_cast<char>((static_cast<t_atom_ulong>(type) >> (24 - 8 * i)) & 0xFF);
        text[4] = 0;
    }
};

// The null result tells the caller that nothing was made; retired_error does the same but reports
// through error.
void *retired(const char *name) {
    postbug("%s: not supported", name);
    return nullptr;
}

void *retired_error(const char *name) {
    error("%s: no longer supported", name);
    return nullptr;
}

} // namespace

// Index 0 leaves *out as the caller set it; every other index stores 1.
void stdinletinfo(t_object *, void *, t_atom_long index, char *out) {
    if (index != 0 && out) *out = 1;
}

void assist_string(t_atom_long id, t_atom_long kind, t_atom_long number, t_atom_long firstin,
                   t_atom_long firstout, char *dst, ...) {
    if (!dst) return;
    // Emptied before the lookup, so the caller gets an empty text rather than old contents when
    // the string is not found.
    dst[0] = 0;
    char format[kAssistSize];
    // Kind 1 counts from firstin, any other kind from firstout: number 2 with firstin 10 reads
    // string 12.
    if (stringlist_get(format, kAssistSize, id, number + (kind == 1 ? firstin : firstout)) != 0)
        return;
    va_list args;
    va_start(args, dst);
    // The string found is a format for the arguments after dst. Output is cut to 256 bytes with
    // the terminator, so dst must have that much room whatever the text's length.
    std::vsnprintf(dst, kAssistSize, format, args);
    va_end(args);
}

// A null box or name gives -1 and leaves *name untouched.
t_atom_long patcher_boxname(t_object *, t_object *box, t_symbol **name) {
    if (!box || !name) return -1;
    *name = object_attr_getsym(box, gensym("varname"));
    return 0;
}

void *newobject(t_oldclass ident) {
    auto *c = ident ? reinterpret_cast<t_class *>(ident[0].m_sym) : nullptr;
    if (!c) return nullptr;
    // Must precede object_alloc, which points the new object's method list at the entry after this
    // table's header.
    c->c_messlist = ident;
    return object_alloc(c);
}

void *newinstance(t_symbol *classname, short argc, t_atom *argv) {
    t_object *creator = objectcreator_get();
    if (!creator || !classname) return nullptr;
    // The creator's methods take no object: only the typed message call knows that.
    return typedmess(creator, classname, argc, argv);
}

// The one message serves as both the inlet's selector and its type, and the owner is its own
// target. A null message passes null symbols on.
t_inlet *inlet_new(void *owner, const char *message) {
    auto *x = static_cast<t_object *>(owner);
    t_symbol *s = sym_or_null(message);
    return inlet_construct(s, x, x, s);
}

t_inlet *inlet4(void *owner, void *target, const char *type, const char *selector) {
    return inlet_construct(sym_or_null(selector), static_cast<t_object *>(owner),
                           static_cast<t_object *>(target), sym_or_null(type));
}

t_inlet *intin(void *owner, short n) {
    return numbered_inlet(owner, n, 'i', "int");
}

t_inlet *floatin(void *owner, short n) {
    return numbered_inlet(owner, n, 'f', "float");
}

t_outlet *outlet_new(void *owner, const char *type) {
    return outlet_construct(static_cast<t_object *>(owner), sym_or_null(type));
}

t_outlet *bangout(void *owner) {
    return outlet_new(owner, "bang");
}

t_outlet *intout(void *owner) {
    return outlet_new(owner, "int");
}

t_outlet *floatout(void *owner) {
    return outlet_new(owner, "float");
}

t_outlet *listout(void *owner) {
    return outlet_new(owner, "list");
}

// A single number goes out as an int or float, several starting with a number as a list. A leading
// symbol becomes the message and the rest its arguments: foo 1 2 sends "foo" with two atoms. Any
// other first type sends nothing.
void outlet_atoms(t_outlet *x, short argc, t_atom *argv) {
    if (argc < 1 || !argv) return;
    short type = argv[0].a_type;
    if (argc == 1 && type == ATOM_LONG)
        outlet_int(x, argv[0].a_value.w_long);
    else if (argc == 1 && type == ATOM_FLOAT)
        outlet_float(x, argv[0].a_value.w_float);
    else if (type == ATOM_LONG || type == ATOM_FLOAT)
        outlet_list(x, gensym("list"), argc, argv);
    else if (type == ATOM_SYM)
        outlet_anything(x, argv[0].a_value.w_sym, narrow_clamped<short>(argc - 1), argv + 1);
}

// A negative delay is taken as 0.
void clock_xdelay(t_clock *x, t_atom_long delay) {
    clock_delay(x, delay < 0 ? 0 : delay);
}

void clock_xset(t_clock *x, t_atom_long time) {
    clock_set(x, time);
}

void clock_xunset(t_clock *x) {
    clock_unset(x);
}

// The fraction is cut off, not rounded: 12.9 gives 12.
t_atom_long gettime() {
    return static_cast<t_atom_long>(clock_fgettime());
}

t_atom_long getschedtime() {
    return gettime();
}

double exttime_get() {
    return g_exttime;
}

t_atom_long getexttime() {
    return static_cast<t_atom_long>(g_exttime);
}

short clock_getextfmt() {
    return g_extfmt;
}

// The id of the first entry of the default path list, or 0 when the list is empty.
short defvolume() {
    t_pathnode *first = classloading_hooks().pathlist_default();
    return first ? first->pn_id : 0;
}

// A standalone adds 0x4000 to the version, giving 0x4605 instead of 0x0605; both fit a short, so
// the clamp leaves them unchanged.
short vekversion() {
    return narrow_clamped<short>(
        kVersion + (classloading_hooks().pathlist_standalone() ? kVersionStandalone : 0));
}

void evnum_incr() {
    evnum_counter().fetch_add(1);
    gensym("")->s_thing = nullptr;
}

t_atom_long evnum_get() {
    return evnum_counter().load();
}

void *patchbox(void *patcher, t_patchbox_fn fn, short argc, t_atom *argv, short width) {
    if (!fn) return nullptr;
    // With a null argv the count must be 0, or atom_shortor would read through it.
    if (!argv) argc = 0;
    // Position is taken only as a pair: if either of the first two atoms is not an integer, both
    // coordinates become 50. The later atoms are still read by index, so 10 20 gives x 10, y 20,
    // the width passed in, and 0 for the other five.
    bool placed = argc >= 2 && argv[0].a_type == ATOM_LONG && argv[1].a_type == ATOM_LONG;
    short x = placed ? narrow_wrapped<short>(argv[0].a_value.w_long) : kPatchboxDefault;
    short y = placed ? narrow_wrapped<short>(argv[1].a_value.w_long) : kPatchboxDefault;
    return fn(patcher, x, y, atom_shortor(argv, argc, 2, width), atom_shortor(argv, argc, 3, 0),
              atom_shortor(argv, argc, 4, 0), atom_shortor(argv, argc, 5, 0),
              atom_shortor(argv, argc, 6, 0), atom_shortor(argv, argc, 7, 0));
}

// This one type returns null quietly; every other type is reported first.
void *rescopy(t_atom_long type, short id) {
    if (static_cast<t_atom_ulong>(type) == 0x53545223u) return nullptr; // "STR#"
    postbug("rescopy is no longer supported (called with %s %d)", TypeText(type).text, id);
    return nullptr;
}

void *resnamecopy(t_atom_long type, const char *name) {
    // A null name is printed as an empty text, since %s must not be given a null pointer.
    postbug("resnamecopy is no longer supported (called with %s %s)", TypeText(type).text,
            name ? name : "");
    return nullptr;
}

void *ed_new() {
    return retired_error("ed_new");
}
void *ed_settext() {
    return retired_error("ed_settext");
}
void *ed_vis() {
    return retired_error("ed_vis");
}
void *off_new() {
    return retired("off_new");
}
void *off_free() {
    return retired("off_free");
}
void *off_copy() {
    return retired("off_copy");
}
void *off_copyrect() {
    return retired("off_copyrect");
}
void *off_tooff() {
    return retired("off_tooff");
}
void *off_maxrect() {
    return retired("off_maxrect");
}
void *off_size() {
    return retired("off_size");
}

void object_zero() {}
// The alias attribute needs its target defined in this same translation unit and named as the
// linker sees it, so object_zero has to stay here, with its plain symbol name. All five names
// share its address and do nothing.
void plug_init() __attribute__((alias("object_zero")));
void plug_free() __attribute__((alias("object_zero")));
void telk_init() __attribute__((alias("object_zero")));
void method_object_free() __attribute__((alias("object_zero")));
void asyncfile_callback_free() __attribute__((alias("object_zero")));
