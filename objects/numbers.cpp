// numbers: the objects that hold or transform one number: "int", "float", "accum", "abs",
// "random" and "change".
#include <cmath>

#include "objects/builtinsymbols.h"
#include "objects/creators.h"
#include "objects/oldclass.h"
#include "runtime/host/atom.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_inout.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_post.h"
#include "vek_random.h"
#include "vek_symbol.h"
#include "vek_sysinfo.h"

namespace {

// Stores, accumulates, compares and draws numbers: message handlers update a struct headed by its
// t_object and send results to its outlets. The creation functions at the end pass a constant
// class definition to oldclass_new, whose addmethods function binds messages to handlers, and then
// build outlets and inlets. Messages to the left inlet generally produce output, while "set" and
// the right inlets only change state. Class handles and the last random clock tick are shared
// between objects; the other state belongs to one object.
const BuiltinSymbols &sy() {
    return builtin_symbols();
}

// Subtracts in unsigned arithmetic, which wraps, because negating the smallest signed value
// directly would be undefined.
t_atom_long number_negate(t_atom_long n) {
    return static_cast<t_atom_long>(0u - static_cast<t_atom_ulong>(n)); // -2^31 stays -2^31
}

// The value a double has as a single-precision float.
double number_single(double f) {
    return static_cast<double>(static_cast<t_atom_float>(f));
}

void number_addinletinfo() {
    addmess(as_method(stdinletinfo), "inletinfo", ATOM_CCALL, 0);
}

// "int" and "float".

struct IntBox {
    t_object ob;
    t_atom_long value;
};

struct FloatBox {
    t_object ob;
    double value;
};

t_oldclass g_intclass = nullptr;
t_oldclass g_floatclass = nullptr;

void intbox_bang(IntBox *x) {
    outlet_int(x->ob.o_outlet, x->value);
}
void intbox_int(IntBox *x, t_atom_long n) {
    x->value = n;
    intbox_bang(x);
}
void intbox_float(IntBox *x, double f) {
    intbox_int(x, atom_truncate(number_single(f)));
}
void intbox_set(IntBox *x, t_atom_long n) {
    x->value = n;
}

void intbox_send(IntBox *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    t_object *target = oldclass_sendtarget(&x->ob, argc, argv);
    if (!target) return;
    // The first argument names the target and an integer after it replaces the stored value.
    // Anything else in second place is ignored, and the value already stored is sent.
    if (argc > 1 && argv[1].a_type == ATOM_LONG) x->value = argv[1].a_value.w_long;
    // The target's int method is called directly through a cast pointer, so the signature written
    // here must match that of an int handler.
    method_as<void (*)(t_object *, t_atom_long)>(getfn(target, sy().int_))(target, x->value);
}

void floatbox_bang(FloatBox *x) {
    outlet_float(x->ob.o_outlet, x->value);
}
void floatbox_float(FloatBox *x, double f) {
    x->value = f;
    floatbox_bang(x);
}
void floatbox_int(FloatBox *x, t_atom_long n) {
    floatbox_float(x, static_cast<double>(n));
}
void floatbox_set(FloatBox *x, double f) {
    x->value = f;
}

void floatbox_send(FloatBox *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    t_object *target = oldclass_sendtarget(&x->ob, argc, argv);
    if (!target) return;
    if (argc > 1 && argv[1].a_type == ATOM_FLOAT) x->value = argv[1].a_value.w_float;
    // An integer is rounded to single precision before it is stored: 16777217 becomes 16777216.
    if (argc > 1 && argv[1].a_type == ATOM_LONG) x->value = number_single(argv[1].a_value.w_long);
    t_atom a;
    atom_setfloat(&a, x->value);
    typedmess(target, sy().float_, 1, &a);
}

void numberbox_assist(t_object *, void *, t_atom_long kind, t_atom_long index, char *dst) {
    if (kind == 2)
        oldclass_assist(dst, " Value");
    else if (index == 0)
        oldclass_assist(dst, " bang Outputs Value, int Sets and Outputs Value");
    else
        oldclass_assist(dst, " Set Value Without Output");
}

void intbox_addmethods() {
    addbang(as_method(intbox_bang));
    addint(as_method(intbox_int));
    addfloat(as_method(intbox_float));
    addinx(as_method(intbox_set), 1);
    addmess(as_method(intbox_send), "send", ATOM_LISTARGS, 0);
    addmess(as_method(intbox_set), "set", ATOM_LONG, 0);
    addmess(as_method(numberbox_assist), "assist", ATOM_CCALL, 0);
    number_addinletinfo();
}

void floatbox_addmethods() {
    addbang(as_method(floatbox_bang));
    addint(as_method(floatbox_int));
    addfloat(as_method(floatbox_float));
    // The right inlet is bound by the message name "in1", which is the name float_new gives to the
    // inlet it builds.
    addmess(as_method(floatbox_set), "in1", ATOM_FLOAT, 0);
    addmess(as_method(floatbox_send), "send", ATOM_LISTARGS, 0);
    addmess(as_method(floatbox_set), "set", ATOM_FLOAT, 0);
    addmess(as_method(numberbox_assist), "assist", ATOM_CCALL, 0);
    number_addinletinfo();
}

// "accum": an integer and a float class of the same name, both holding a double.

struct Accum {
    t_object ob;
    t_outlet *out;
    t_inlet *in1;
    t_inlet *in2;
    // Stays a double in the integer class too, so fractions survive between messages: 3 times 0.5
    // goes out as 2, but a further multiplication by 2 gives 3, not 4.
    double value;
};

t_oldclass g_accumint = nullptr;
t_oldclass g_accumfloat = nullptr;

// Halves go away from zero.
t_atom_long accum_nearest(double v) {
    // Adding or subtracting a half before truncation does the rounding: 2.5 becomes 3.0 and gives
    // 3, -2.5 becomes -3.0 and gives -3.
    return atom_truncate(v >= 0 ? v + 0.5 : v - 0.5);
}

void accum_bang(Accum *x) {
    outlet_int(x->out, accum_nearest(x->value));
}
// The fraction is stored as received; only the output is rounded.
void accum_float(Accum *x, double f) {
    x->value = f;
    accum_bang(x);
}
void accum_int(Accum *x, t_atom_long n) {
    accum_float(x, static_cast<double>(n));
}
void accum_set(Accum *x, t_atom_long n) {
    x->value = static_cast<double>(n);
}
void accum_in1(Accum *x, t_atom_long n) {
    x->value += static_cast<double>(n);
}
void accum_in2(Accum *x, double f) {
    x->value *= f;
}

void faccum_bang(Accum *x) {
    outlet_float(x->out, x->value);
}
void faccum_float(Accum *x, double f) {
    x->value = f;
    faccum_bang(x);
}
void faccum_int(Accum *x, t_atom_long n) {
    faccum_float(x, number_single(n));
}
void faccum_set(Accum *x, double f) {
    x->value = f;
}
void faccum_in1(Accum *x, double f) {
    x->value += f;
}

void accum_assist(Accum *, void *, t_atom_long kind, t_atom_long index, char *dst) {
    static const char *const kInlets[] = {" int Sets and Outputs Value, bang Outputs Value",
                                          " Add Input to Current Value",
                                          " Multiplies Current Value by Input"};
    if (kind == 2)
        oldclass_assist(dst, " Accumulator Output");
    else if (index >= 0 && index < 3)
        oldclass_assist(dst, kInlets[index]);
    else
        oldclass_assist(dst, "");
}

void accum_addmethods() {
    addbang(as_method(accum_bang));
    addmess(as_method(accum_set), "set", ATOM_LONG, 0);
    addfloat(as_method(accum_float));
    addinx(as_method(accum_in1), 1);
    addmess(as_method(accum_in2), "in2", ATOM_FLOAT, 0);
    addint(as_method(accum_int));
    addmess(as_method(accum_assist), "assist", ATOM_CCALL, 0);
    number_addinletinfo();
}

void faccum_addmethods() {
    addbang(as_method(faccum_bang));
    addmess(as_method(faccum_set), "set", ATOM_FLOAT, 0);
    addfloat(as_method(faccum_float));
    addmess(as_method(faccum_in1), "in1", ATOM_FLOAT, 0);
    addmess(as_method(accum_in2), "in2", ATOM_FLOAT, 0);
    addint(as_method(faccum_int));
    addmess(as_method(accum_assist), "assist", ATOM_CCALL, 0);
    number_addinletinfo();
}

// The two definitions share name, constructor and size and differ in their method tables. Each is
// paired with its own class handle in accum_make.
const OldClassDef kAccumInt{"accum", as_method(accum_new), ATOM_LISTARGS,   0,
                            nullptr, sizeof(Accum),        accum_addmethods};
const OldClassDef kAccumFloat{"accum", as_method(accum_new), ATOM_LISTARGS,    0,
                              nullptr, sizeof(Accum),        faccum_addmethods};

t_object *accum_make(bool isfloat, double value) {
    auto *x = reinterpret_cast<Accum *>(
        oldclass_new(isfloat ? &g_accumfloat : &g_accumint, isfloat ? kAccumFloat : kAccumInt));
    if (!x) return nullptr;
    x->value = value;
    t_symbol *type = isfloat ? sy().float_ : sy().int_; // of the outlet and the middle inlet
    x->out = outlet_construct(&x->ob, type);
    // Inlets are built from right to left, so in2 has to be created before in1 for the multiplier
    // to be the rightmost.
    x->in2 = inlet_construct(sy().in2, &x->ob, &x->ob, sy().float_);
    x->in1 = inlet_construct(sy().in1, &x->ob, &x->ob, type);
    return &x->ob;
}

// "abs".

enum : char { kAbsInt = 1, kAbsFloat = 2 };

struct Abs {
    t_object ob;
    // Fixed at creation, when it also decides the outlet's type. A handler that gets the other
    // type converts the number and passes it to its counterpart.
    char mode;
    t_outlet *out;
};

t_oldclass g_absclass = nullptr;

void abs_float(Abs *x, double f);

void abs_int(Abs *x, t_atom_long n) {
    // The two handlers call each other, but the mode test lets a number cross over at most once.
    if (x->mode == kAbsFloat) return abs_float(x, number_single(n));
    // The smallest integer has no positive counterpart, so it goes out unchanged and still
    // negative.
    outlet_int(x->out, n < 0 ? number_negate(n) : n);
}

// Zero, -0.0 included, goes out as 0.0.
void abs_float(Abs *x, double f) {
    // Truncation comes first in integer mode: -2.7 becomes -2 and goes out as 2.
    if (x->mode != kAbsFloat) return abs_int(x, atom_truncate(f));
    outlet_float(x->out, f == 0.0 ? 0.0 : f < 0 ? -f : f);
}

void abs_assist(Abs *, void *, t_atom_long kind, t_atom_long, char *dst) {
    oldclass_assist(dst, kind == 2 ? " Absolute Value of Input" : " Input for Absolute Value");
}

void abs_addmethods() {
    addint(as_method(abs_int));
    addfloat(as_method(abs_float));
    addmess(as_method(abs_assist), "assist", ATOM_CCALL, 0);
}

// "random": its own state of the minimal standard generator.

constexpr int kRandomTable = 32;
// Below this range the result scales the low 15 bits; from it on it is a remainder.
constexpr t_atom_long kRandomSmallRange = 32767;

struct Random {
    t_object ob;
    t_atom_long range;
    // Generator state together with table and last. rerand_seeded updates them in place, so all
    // three must stay with the same object.
    t_atom_long seed;
    t_atom_long table[kRandomTable];
    t_atom_long last;
};

t_oldclass g_randomclass = nullptr;
// The tick of the last clock seeding, shared by every object.
t_atom_ulong g_randomtick = 0;

// Restarts the generator by storing the negated seed and clearing last; nothing is sent. A seed of
// 0 takes the clock instead.
void random_seed(Random *x, t_atom_long seed) {
    if (seed == 0) {
        t_atom_ulong tick = systime_ms();
        // The shared tick keeps rising even if the clock stands still: with 1000 stored and 1000
        // read the seed tick is 1001, and the next in that millisecond is 1002.
        if (tick <= g_randomtick) tick = g_randomtick + 1; // two seeded in one millisecond differ
        g_randomtick = tick;
        x->seed = number_negate(static_cast<t_atom_long>(tick));
        x->last = 0;
        // One draw is made from the clock value, and the state it leaves, not the clock value
        // itself, becomes the seed used below.
        rerand_seeded(&x->seed, x->table, &x->last);
        seed = x->seed;
    }
    x->seed = number_negate(seed);
    x->last = 0;
}

void random_bang(Random *x) {
    rerand_seeded(&x->seed, x->table, &x->last);
    t_atom_long r = x->last;
    // For a nonnegative draw both branches give 0 to range - 1. With range 10 a remainder of 16384
    // gives 163840 >> 15 = 5, and the largest remainder, 32766, gives 9. Below the limit the
    // product stays under 2^31, so it fits even in 32 bits.
    if (x->range < kRandomSmallRange)
        outlet_int(x->ob.o_outlet, (x->range * (r % kRandomSmallRange)) >> 15);
    else
        outlet_int(x->ob.o_outlet, r % x->range);
}

void random_in1(Random *x, t_atom_long n) {
    // Keeps the range at 1 or more, as random_bang requires; a range of 1 gives 0 on each draw.
    x->range = n < 1 ? 1 : n;
}

void random_assist(Random *, void *, t_atom_long kind, t_atom_long index, char *dst) {
    if (kind == 2)
        oldclass_assist(dst, " Random Number Output");
    else
        oldclass_assist(dst, index == 0 ? " Causes Random Number Output"
                                        : " Set the Random Number Range");
}

void random_addmethods() {
    addbang(as_method(random_bang));
    addinx(as_method(random_in1), 1);
    addmess(as_method(random_seed), "seed", ATOM_LONG, 0);
    addmess(as_method(random_assist), "assist", ATOM_CCALL, 0);
    number_addinletinfo();
}

// "change".

enum : char { kChangeAny = 0, kChangeDown = 1, kChangeUp = 2 };

struct Change {
    t_object ob;
    char mode;
    // Kept in step with value by change_test and change_args, so the next input can tell whether
    // zero was left or reached.
    char nonzero; // the stored value is not zero
    char isfloat; // floats are kept as floats, else truncated
    t_atom value; // an integer or a single-precision float
    t_outlet *number;
    t_outlet *rising;  // 1 when the value leaves zero
    t_outlet *falling; // 1 when the value becomes zero
};

t_oldclass g_changeclass = nullptr;

bool change_nonzero(const t_atom &a) {
    return a.a_type == ATOM_FLOAT ? a.a_value.w_float != 0.0f : a.a_value.w_long != 0;
}

// -1, 0 or 1 as a is below, equal to or above b: integers as integers, else both as floats.
int change_compare(const t_atom &a, const t_atom &b) {
    if (a.a_type == ATOM_LONG && b.a_type == ATOM_LONG)
        return (a.a_value.w_long > b.a_value.w_long) - (a.a_value.w_long < b.a_value.w_long);
    // Mixed types are compared in single precision, so the integer 16777217 equals the float
    // 16777216.0. A NaN is neither above nor below, so it counts as equal and is never stored by
    // change_test.
    t_atom_float fa = atom_getfloat(&a), fb = atom_getfloat(&b);
    return (fa > fb) - (fa < fb);
}

// The number outlet sends the value itself only in the default mode. In the other two it sends 1
// for a rise or -1 for a fall and stays quiet for the opposite direction.
void change_sendnumber(Change *x, int direction) {
    if (x->mode == kChangeUp && direction > 0) outlet_int(x->number, 1);
    if (x->mode == kChangeDown && direction < 0) outlet_int(x->number, -1);
    if (x->mode != kChangeAny) return;
    if (x->value.a_type == ATOM_FLOAT)
        outlet_float(x->number, x->value.a_value.w_float);
    else
        outlet_int(x->number, x->value.a_value.w_long);
}

// Every input that differs is stored, even if the mode sends nothing for it: in "+" mode with 3
// stored, 5 sends 1, then 4 sends no number but is what the next input is compared with.
void change_test(Change *x, const t_atom &input, bool silent) {
    int direction = change_compare(input, x->value);
    if (direction == 0) return;
    bool was = x->nonzero;
    // The state is updated before any output, so a message that loops back to this object is
    // compared with the new value.
    x->value = input;
    x->nonzero = change_nonzero(input);
    // A silent change still updates nonzero: after "set 5" an input of 0 sends 1 from the falling
    // outlet.
    if (silent) return;
    // The outlets fire from right to left: falling or rising goes out before the number.
    if (was && !x->nonzero) outlet_int(x->falling, 1);
    if (!was && x->nonzero) outlet_int(x->rising, 1);
    change_sendnumber(x, direction);
}

// A float stays a float only when the object was made with one.
t_atom change_input(const Change *x, double f) {
    t_atom a;
    if (x->isfloat)
        atom_setfloat(&a, f);
    else
        atom_setlong(&a, atom_truncate(f));
    return a;
}

// An integer is stored as one even in an object made with a float, so the number outlet then sends
// an integer.
void change_int(Change *x, t_atom_long n) {
    t_atom a;
    atom_setlong(&a, n);
    change_test(x, a, false);
}

void change_float(Change *x, double f) {
    // Without a float argument at creation 2.9 is cut to 2, and nothing is sent if 2 is already
    // stored.
    change_test(x, change_input(x, f), false);
}

// Only the first element is used, and one that is not a number changes nothing.
void change_set(Change *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    if (argc < 1 || !argv) return;
    if (argv[0].a_type == ATOM_LONG) change_test(x, argv[0], true);
    if (argv[0].a_type == ATOM_FLOAT)
        change_test(x, change_input(x, argv[0].a_value.w_float), true);
}

void change_mode(Change *x, t_symbol *s) {
    // Any symbol other than "+" or "-" returns to the default mode.
    x->mode = s == gensym("+") ? kChangeUp : s == gensym("-") ? kChangeDown : kChangeAny;
}

void change_assist(Change *, void *, t_atom_long kind, t_atom_long index, char *dst) {
    static const char *const kOutlets[] = {" Number if it Changes",
                                           " 1 for Logical Transition from 0 to Non-Zero",
                                           " 1 for Logical Transition from Non-Zero to 0"};
    if (kind != 2)
        oldclass_assist(dst, " Repeated to Output if Number Changes");
    else
        oldclass_assist(dst, index >= 0 && index < 3 ? kOutlets[index] : "");
}

void change_addmethods() {
    addint(as_method(change_int));
    addmess(as_method(change_set), "set", ATOM_LISTARGS, 0);
    addmess(as_method(change_mode), "mode", ATOM_SYM_OPT, 0);
    addfloat(as_method(change_float));
    addmess(as_method(change_assist), "assist", ATOM_CCALL, 0);
}

// The first argument, when it is a number, is the stored value; a symbol after it the mode.
void change_args(Change *x, t_ptr_int argc, t_atom *argv) {
    t_ptr_int next = 0;
    if (argc > 0 && (argv[0].a_type == ATOM_LONG || argv[0].a_type == ATOM_FLOAT)) {
        x->value = argv[0];
        x->isfloat = argv[0].a_type == ATOM_FLOAT;
        next = 1;
    }
    // Runs after the optional number is stored, so an object made with 5 sends a falling 1 when it
    // first gets 0.
    x->nonzero = change_nonzero(x->value);
    if (next < argc && argv[next].a_type == ATOM_SYM) change_mode(x, argv[next].a_value.w_sym);
}

} // namespace

void *int_new(t_atom_long value) {
    static const OldClassDef def{"int",   as_method(int_new), ATOM_LONG_OPT,    0,
                                 nullptr, sizeof(IntBox),     intbox_addmethods};
    auto *x = reinterpret_cast<IntBox *>(oldclass_new(&g_intclass, def));
    if (!x) return nullptr;
    x->value = value;
    // The pointer is not kept: this is the object's only outlet, and the handlers reach it through
    // ob.o_outlet.
    outlet_construct(&x->ob, sy().int_);
    inlet_construct(sy().in1, &x->ob, &x->ob, sy().int_);
    return x;
}

void *float_new(double value) {
    static const OldClassDef def{"float", as_method(float_new), ATOM_FLOAT_OPT,     0,
                                 nullptr, sizeof(FloatBox),     floatbox_addmethods};
    auto *x = reinterpret_cast<FloatBox *>(oldclass_new(&g_floatclass, def));
    if (!x) return nullptr;
    x->value = value;
    outlet_construct(&x->ob, sy().float_);
    inlet_construct(sy().in1, &x->ob, &x->ob, sy().float_);
    return x;
}

void *accum_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    // Without arguments the integer class is used and starts at 0. Otherwise the type of the first
    // argument picks the class, so 0 and 0.0 create different ones.
    if (argc < 1 || !argv) return accum_make(false, 0.0);
    if (argv[0].a_type == ATOM_LONG)
        return accum_make(false, number_single(argv[0].a_value.w_long));
    if (argv[0].a_type == ATOM_FLOAT) return accum_make(true, argv[0].a_value.w_float);
    error("accum: bad input arg");
    return nullptr;
}

void *abs_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    static const OldClassDef def{"abs",   as_method(abs_new), ATOM_LISTARGS, 0,
                                 nullptr, sizeof(Abs),        abs_addmethods};
    auto *x = reinterpret_cast<Abs *>(oldclass_new(&g_absclass, def));
    if (!x) return nullptr;
    // The mode must be set before the outlet is built, because it selects the outlet's type.
    x->mode = argc > 0 && argv && argv[0].a_type == ATOM_FLOAT ? kAbsFloat : kAbsInt;
    x->out = outlet_construct(&x->ob, x->mode == kAbsFloat ? sy().float_ : sy().int_);
    return x;
}

void *random_new(t_atom_long range, t_atom_long seed) {
    static const OldClassDef def{"random", as_method(random_new), ATOM_LONG_OPT,    ATOM_LONG_OPT,
                                 nullptr,  sizeof(Random),        random_addmethods};
    auto *x = reinterpret_cast<Random *>(oldclass_new(&g_randomclass, def));
    if (!x) return nullptr;
    // Range and generator state are both set here, since random_bang uses them without any check
    // of its own.
    random_in1(x, range);
    random_seed(x, seed);
    outlet_construct(&x->ob, sy().int_);
    inlet_construct(sy().in1, &x->ob, &x->ob, sy().int_);
    return x;
}

void *change_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    static const OldClassDef def{"change", as_method(change_new), ATOM_LISTARGS,    0,
                                 nullptr,  sizeof(Change),        change_addmethods};
    auto *x = reinterpret_cast<Change *>(oldclass_new(&g_changeclass, def));
    if (!x) return nullptr;
    // Gives the default value before the arguments are read, because change_args leaves value
    // alone unless the first one is a number.
    atom_setlong(&x->value, 0);
    change_args(x, argv ? argc : 0, argv);
    // Outlets are built from right to left, so number comes last and ends up leftmost, in the
    // order change_assist describes.
    x->falling = outlet_construct(&x->ob, sy().int_);
    x->rising = outlet_construct(&x->ob, sy().int_);
    x->number = outlet_construct(&x->ob, sy().int_);
    return x;
}
