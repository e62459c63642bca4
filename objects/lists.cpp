// lists: the objects that build, take apart, fan out and collect messages: "pack" (also
// "list"), "unpack", "trigger" (also "t") and "bag".
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "objects/builtinsymbols.h"
#include "objects/creators.h"
#include "objects/oldclass.h"
#include "runtime/host/atom.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/narrow.h"
#include "vek_atom.h"
#include "vek_binbuf.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_proxy.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Implements four message objects: pack gathers one element per inlet, unpack sends one per
// outlet, trigger repeats an input in several forms, and bag keeps a linked list of integers. Each
// creation function hands a class definition to oldclass_new and then builds the object's own
// storage from its arguments. Pack and unpack keep typed atoms that later input is converted to;
// trigger reduces an input to one common record that every outlet reads. Unpack and trigger send
// from the highest index down to 0, and pack sends newly stored values only when they arrive at
// inlet 0.
const BuiltinSymbols &sy() {
    return builtin_symbols();
}

// Null for an atom that is not a symbol, which callers use as their type test.
t_symbol *list_symbol(const t_atom &a) {
    return a.a_type == ATOM_SYM ? a.a_value.w_sym : nullptr;
}

bool list_isnumber(const t_atom &a) {
    return a.a_type == ATOM_LONG || a.a_type == ATOM_FLOAT;
}

// The element an argument of "pack" or "unpack" makes: a number of its type, "i" and "f" a
// zero of that type, any other symbol itself; anything else a zero integer.
t_atom list_element(const t_atom &arg) {
    t_atom e;
    // This zero is the answer unless a branch below replaces it, so "i" and atoms of other types
    // need no branch of their own.
    atom_setlong(&e, 0);
    t_symbol *s = list_symbol(arg);
    if (list_isnumber(arg))
        e = arg;
    else if (s && std::strcmp(s->s_name, "f") == 0)
        atom_setfloat(&e, 0.0);
    else if (s && std::strcmp(s->s_name, "i") != 0)
        atom_setsym(&e, s);
    return e;
}

// The elements of the arguments, two zero integers without any; count is at least 1.
std::vector<t_atom> list_elements(t_ptr_int argc, const t_atom *argv) {
    std::vector<t_atom> elements;
    // A null argv counts as no arguments, whatever argc says.
    for (t_ptr_int i = 0; argv && i < argc; ++i)
        elements.push_back(list_element(argv[i]));
    if (elements.empty()) elements.assign(2, list_element(t_atom{ATOM_LONG, {0}}));
    return elements;
}

// Counts are kept in a short: 40000 elements clamp to 32767, and storage sized by the count leaves
// out the rest.
short list_count(const std::vector<t_atom> &elements) {
    return narrow_clamped<short>(elements.size());
}

// "pack": one element per inlet, the right ones proxies.

struct Pack {
    t_object ob;
    short count;
    t_atom *elements;
    // proxies[i - 1] serves inlet i; inlet 0 is the object itself and has no proxy.
    t_proxy **proxies;
    t_atom_long inletnum; // written by the proxies
    t_outlet *out;
};

t_oldclass g_packclass = nullptr;

// A number into an element of the element's type; a symbol element becomes the empty symbol.
void pack_storenumber(t_atom *e, const t_atom &a) {
    if (e->a_type == ATOM_LONG)
        atom_setlong(e, atom_getlong(&a));
    else if (e->a_type == ATOM_FLOAT)
        atom_setfloat(e, atom_getfloat(&a));
    else
        atom_setsym(e, sy().empty);
}

// A symbol into a symbol element; a number element becomes zero.
void pack_storesymbol(t_atom *e, t_symbol *s) {
    if (e->a_type == ATOM_SYM)
        atom_setsym(e, s);
    else
        pack_storenumber(e, t_atom{ATOM_LONG, {0}});
}

// An atom that is neither a symbol nor a number leaves the element as it was.
void pack_storeatom(t_atom *e, const t_atom &a) {
    if (t_symbol *s = list_symbol(a))
        pack_storesymbol(e, s);
    else if (list_isnumber(a))
        pack_storenumber(e, a);
}

void pack_output(Pack *x) {
    // A leading symbol becomes the message name: the elements foo 1 2 go out as foo with two
    // arguments, while 5 1 2 goes out as a list of three.
    if (t_symbol *s = list_symbol(x->elements[0]))
        outlet_anything(x->out, s, narrow_clamped<short>(x->count - 1), x->elements + 1);
    else
        outlet_list(x->out, sy().list, x->count, x->elements);
}

t_atom_long pack_inlet(Pack *x) {
    // An inlet number outside the elements falls back to 0. There is at least one element, so
    // callers can index with the answer unchecked.
    t_atom_long in = proxy_getinlet(&x->ob);
    return in >= 0 && in < x->count ? in : 0;
}

void pack_bang(Pack *x) {
    pack_output(x);
}

void pack_number(Pack *x, const t_atom &a) {
    t_atom_long in = pack_inlet(x);
    pack_storenumber(&x->elements[in], a);
    // Values at the other inlets are only stored and wait for the next output.
    if (in == 0) pack_output(x);
}

void pack_int(Pack *x, t_atom_long n) {
    pack_number(x, t_atom{ATOM_LONG, {.w_long = n}});
}

void pack_float(Pack *x, double f) {
    t_atom a;
    atom_setfloat(&a, f);
    pack_number(x, a);
}

void pack_send(Pack *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    t_object *target = oldclass_sendtarget(&x->ob, argc, argv);
    // Ignored when it arrives at a right inlet, even with a valid target.
    if (!target || pack_inlet(x) != 0) return;
    // The same split as in pack_output, delivered straight to the target instead of through the
    // outlet.
    if (t_symbol *s = list_symbol(x->elements[0]))
        typedmess(target, s, narrow_clamped<short>(x->count - 1), x->elements + 1);
    else
        method_as<void (*)(t_object *, t_symbol *, t_ptr_int, t_atom *)>(getfn(target, sy().list))(
            target, sy().list, x->count, x->elements);
}

void pack_nth(Pack *x, t_atom_long n) {
    // n counts from 1, so 1 reads elements[0] and a pack of three accepts 1 to 3.
    if (n < 1 || n > x->count) return;
    const t_atom &e = x->elements[n - 1];
    if (e.a_type == ATOM_LONG) outlet_int(x->out, e.a_value.w_long);
    if (e.a_type == ATOM_FLOAT) outlet_float(x->out, e.a_value.w_float);
    if (e.a_type == ATOM_SYM) outlet_anything(x->out, e.a_value.w_sym, 0, nullptr);
}

// Stores the atoms from the element at in on, as many as there are elements.
void pack_storeatoms(Pack *x, t_atom_long in, t_ptr_int argc, const t_atom *argv) {
    // Atoms past the last element are dropped: three atoms stored from index 2 of a pack of four
    // fill indexes 2 and 3, and the third is lost.
    for (t_ptr_int i = 0; argv && i < argc && in + i < x->count; ++i)
        pack_storeatom(&x->elements[in + i], argv[i]);
}

void pack_set(Pack *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    // Stores without sending, even at inlet 0, which is its only difference from pack_list.
    pack_storeatoms(x, pack_inlet(x), argc, argv);
}

void pack_list(Pack *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    t_atom_long in = pack_inlet(x);
    // The whole list is stored before the output, so one message carries all the new values.
    pack_storeatoms(x, in, argc, argv);
    if (in == 0) pack_output(x);
}

void pack_symbol(Pack *x, t_symbol *s) {
    t_atom_long in = pack_inlet(x);
    pack_storesymbol(&x->elements[in], s);
    if (in == 0) pack_output(x);
}

void pack_anything(Pack *x, t_symbol *s, t_ptr_int argc, t_atom *argv) {
    // The name "list" is not data here; without this test it would be stored as an element of its
    // own.
    if (s == sy().list) return pack_list(x, s, argc, argv);
    t_atom_long in = pack_inlet(x);
    // Arguments start one element to the right of the name: foo 1 2 at inlet 0 stores foo at 0, 1
    // at 1 and 2 at 2. At the last inlet only the name finds room.
    pack_storeatoms(x, in + 1, argc, argv);
    pack_storesymbol(&x->elements[in], s);
    if (in == 0) pack_output(x);
}

// Appends "<self> <class> list <elements>" to the preset being collected, when one is.
void pack_preset(Pack *x) {
    // The buffer being filled hangs on the symbol's s_thing; null means that no preset is being
    // collected.
    auto *buffer = reinterpret_cast<t_binbuf *>(gensym("_preset")->s_thing);
    if (!buffer) return;
    std::vector<t_atom> message(3);
    atom_setobj(&message[0], &x->ob);
    atom_setsym(&message[1], object_classname(&x->ob));
    atom_setsym(&message[2], sy().list);
    // The values are copied as they stand now, so a pack of two elements gives a message of five
    // atoms.
    message.insert(message.end(), x->elements, x->elements + x->count);
    binbuf_insert(buffer, sy().empty, static_cast<t_atom_long>(message.size()), message.data());
}

const char *pack_typename(const t_atom &e) {
    switch (e.a_type) {
    case ATOM_LONG: return "int";
    case ATOM_FLOAT: return "float";
    case ATOM_SYM: return "symbol";
    default: return "???";
    }
}

void pack_assist(Pack *x, void *, t_atom_long kind, t_atom_long index, char *dst) {
    if (kind == 2) return oldclass_assist(dst, "Combined list from Inputs");
    if (index < 0 || index >= x->count) return oldclass_assist(dst, "");
    const char *type = pack_typename(x->elements[index]);
    // index counts from 0 and the text from 1, so index 1 reads as Element 2.
    if (index == 0)
        oldclass_assistf(dst, "%s to be Element 1 In List, Causes Output", type);
    else
        oldclass_assistf(dst, "%s to be Element %ld In List", type, static_cast<long>(index + 1));
}

void pack_free(Pack *x) {
    sysmem_freeptr(x->elements);
    // Also has to cope with a pack that pack_make gave up on: the array may be null, and slots for
    // proxies that were not made are null.
    for (short i = 1; x->proxies && i < x->count; ++i)
        if (x->proxies[i - 1]) object_free(x->proxies[i - 1]);
    sysmem_freeptr(x->proxies);
}

void pack_addmethods() {
    addbang(as_method(pack_bang));
    addint(as_method(pack_int));
    addfloat(as_method(pack_float));
    addmess(as_method(pack_send), "send", ATOM_LISTARGS, 0);
    addmess(as_method(pack_nth), "nth", ATOM_LONG, 0);
    addmess(as_method(pack_set), "set", ATOM_LISTARGS, 0);
    addmess(as_method(pack_symbol), "symbol", ATOM_SYM, 0);
    addmess(as_method(pack_list), "list", ATOM_LISTARGS, 0);
    addmess(as_method(pack_anything), "anything", ATOM_LISTARGS, 0);
    addmess(as_method(pack_preset), "preset", 0);
    addmess(as_method(pack_assist), "assist", ATOM_CCALL, 0);
    addmess(as_method(stdinletinfo), "inletinfo", ATOM_CCALL, 0);
}

// The element block and one proxy per right inlet, made right to left; false without memory.
bool pack_make(Pack *x, const std::vector<t_atom> &elements) {
    // Set before anything can fail, because pack_free uses the count to walk the proxies.
    x->count = list_count(elements);
    x->elements = static_cast<t_atom *>(sysmem_newptr(x->count * sizeof(t_atom)));
    // Cleared so that pack_free can tell which proxies exist. One slot stays unused, which also
    // keeps the size above zero for a pack of one element.
    x->proxies = static_cast<t_proxy **>(sysmem_newptrclear(x->count * sizeof(t_proxy *)));
    if (!x->elements || !x->proxies) return false;
    std::copy(elements.begin(), elements.begin() + x->count, x->elements);
    // With three elements this makes the proxy for inlet 2, then the one for inlet 1. Both write
    // their number to the same inletnum.
    for (int i = x->count - 1; i >= 1; --i)
        if (!(x->proxies[i - 1] = proxy_new(&x->ob, i, &x->inletnum))) return false;
    x->out = outlet_construct(&x->ob, nullptr);
    return true;
}

// "unpack": one outlet per element.

struct UnpackElement {
    t_atom last;
    // Fixed when the object is made. The last atom may be of another type, and it is converted to
    // this one each time it is sent.
    short type;
    t_outlet *out;
};

struct Unpack {
    t_object ob;
    short count;
    UnpackElement *elements;
};

t_oldclass g_unpackclass = nullptr;

// Stores the atom and sends it by the element's type; a symbol element sends only a symbol.
void unpack_store(UnpackElement *e, const t_atom &a) {
    // Stored before it is sent, so a receiver that bangs the object in return gets the new value.
    e->last = a;
    // A symbol reaching a number element is sent as zero. A number reaching a symbol element is
    // stored but sends nothing, now or on a later bang.
    if (e->type == ATOM_LONG)
        outlet_int(e->out, a.a_type == ATOM_SYM ? 0 : atom_getlong(&a));
    else if (e->type == ATOM_FLOAT)
        outlet_float(e->out, a.a_type == ATOM_SYM ? 0.0 : atom_getfloat(&a));
    else if (t_symbol *s = list_symbol(a))
        outlet_anything(e->out, s, 0, nullptr);
}

// Goes through unpack_store again, so the stored atoms are converted by type just as when they
// came in.
void unpack_bang(Unpack *x) {
    for (int i = x->count - 1; i >= 0; --i)
        unpack_store(&x->elements[i], x->elements[i].last);
}

// The atoms into the elements from first on, the highest first.
void unpack_storeatoms(Unpack *x, t_ptr_int first, t_ptr_int argc, const t_atom *argv) {
    // Surplus atoms are dropped, and elements without an atom keep their value and send nothing.
    // For an unpack of one element, a first of 1 gives n = 0.
    t_ptr_int n = argv ? std::min<t_ptr_int>(argc, x->count - first) : 0;
    for (t_ptr_int i = n - 1; i >= 0; --i)
        unpack_store(&x->elements[first + i], argv[i]);
}

void unpack_list(Unpack *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    unpack_storeatoms(x, 0, argc, argv);
}

// A lone number acts like a list of one: only element 0 changes and sends.
void unpack_int(Unpack *x, t_atom_long n) {
    unpack_store(&x->elements[0], t_atom{ATOM_LONG, {.w_long = n}});
}

void unpack_float(Unpack *x, double f) {
    t_atom a;
    atom_setfloat(&a, f);
    unpack_store(&x->elements[0], a);
}

void unpack_anything(Unpack *x, t_symbol *s, t_ptr_int argc, t_atom *argv) {
    // The arguments go before the name to keep the order from high to low: foo 1 2 sends 2 at
    // index 2, then 1 at index 1, then foo at index 0.
    unpack_storeatoms(x, 1, argc, argv);
    t_atom selector;
    atom_setsym(&selector, s);
    unpack_store(&x->elements[0], selector);
}

void unpack_assist(Unpack *, void *, t_atom_long kind, t_atom_long index, char *dst) {
    if (kind == 2)
        oldclass_assistf(dst, "Element %ld of List", static_cast<long>(index + 1));
    else
        oldclass_assist(dst, "List to be Unpacked");
}

void unpack_free(Unpack *x) {
    sysmem_freeptr(x->elements);
}

void unpack_addmethods() {
    addbang(as_method(unpack_bang));
    addmess(as_method(unpack_list), "list", ATOM_LISTARGS, 0);
    addint(as_method(unpack_int));
    addfloat(as_method(unpack_float));
    addmess(as_method(unpack_anything), "anything", ATOM_LISTARGS, 0);
    addmess(as_method(unpack_assist), "assist", ATOM_CCALL, 0);
}

// "trigger": one record per argument, sent right to left.

enum TriggerKind : short {
    // Has no case of its own in the switches below; their default branch handles it.
    kTriggerBang = -1,
    kTriggerAny = 0,
    kTriggerLong = 1, // constants
    kTriggerFloat = 2,
    kTriggerSymbol = 3,
    kTriggerInt = 5, // the input as
    kTriggerFloatIn = 6,
    kTriggerMessage = 7,
    kTriggerList = 8
};

struct TriggerRecord {
    short kind;
    t_atom constant;
    t_outlet *out;
};

struct Trigger {
    t_object ob;
    short count;
    TriggerRecord *records;
};

// An input reduced to what every kind takes from it.
struct TriggerInput {
    t_atom_long a;
    t_atom_float x;
    t_symbol *s1;
    t_symbol *s2;
    t_ptr_int c; // the atoms' count; -1 for an int, -2 for a float
    t_atom *argv;
    short type; // the input's type: of the number, or of the list's first atom
};

t_oldclass g_triggerclass = nullptr;

void trigger_message(const TriggerRecord &r, const TriggerInput &in) {
    // A number has a c of -1 or -2 and a bare symbol 0, so all of these send s1 without arguments.
    if (in.c >= 1)
        outlet_anything(r.out, in.s2, narrow_clamped<short>(in.c), in.argv);
    else
        outlet_anything(r.out, in.s1, 0, nullptr);
}

void trigger_list(const TriggerRecord &r, const TriggerInput &in) {
    // An s2 equal to the empty symbol marks atoms that came in as a list; trigger_anything puts
    // the message name there instead.
    if (in.c > 0 && in.s2 == sy().empty)
        outlet_list(r.out, sy().empty, narrow_clamped<short>(in.c), in.argv);
    else if (in.c > 0)
        outlet_anything(r.out, in.s2, narrow_clamped<short>(in.c), in.argv);
    else if (in.c == -2)
        outlet_float(r.out, in.x);
    else if (in.c == -1)
        outlet_int(r.out, in.a);
    else
        outlet_anything(r.out, in.s2, 0, nullptr);
}

void trigger_constant(const TriggerRecord &r) {
    if (r.kind == kTriggerLong) outlet_int(r.out, r.constant.a_value.w_long);
    if (r.kind == kTriggerFloat) outlet_float(r.out, r.constant.a_value.w_float);
    if (r.kind == kTriggerSymbol) outlet_anything(r.out, r.constant.a_value.w_sym, 0, nullptr);
}

void trigger_any(const TriggerRecord &r, const TriggerInput &in) {
    // For a list, type is that of its first atom: 1 2 3 sends just 1, while a list led by a symbol
    // is passed on whole.
    if (in.type == ATOM_LONG) outlet_int(r.out, in.a);
    if (in.type == ATOM_FLOAT) outlet_float(r.out, in.x);
    if (in.type == ATOM_SYM) trigger_message(r, in);
}

void trigger_send(const TriggerRecord &r, const TriggerInput &in) {
    switch (r.kind) {
    case kTriggerInt: outlet_int(r.out, in.a); break;
    case kTriggerFloatIn: outlet_float(r.out, in.x); break;
    case kTriggerLong:
    case kTriggerFloat:
    case kTriggerSymbol: trigger_constant(r); break;
    case kTriggerMessage: trigger_message(r, in); break;
    case kTriggerList: trigger_list(r, in); break;
    case kTriggerAny: trigger_any(r, in); break;
    default: outlet_bang(r.out);
    }
}

// Index 0 is served last, so with three outlets the order is 2, 1, 0. Patches rely on this order,
// and the help text in trigger_assist numbers the outlets by it.
void trigger_fanout(Trigger *x, const TriggerInput &in) {
    for (int i = x->count - 1; i >= 0; --i)
        trigger_send(x->records[i], in);
}

// Both number forms are filled in once for all outlets: 3 gives a = 3 and x = 3.0, and a c of -1
// tells trigger_list to send an integer.
void trigger_int(Trigger *x, t_atom_long n) {
    trigger_fanout(
        x, {n, static_cast<t_atom_float>(n), sy().empty, sy().empty, -1, nullptr, ATOM_LONG});
}

void trigger_float(Trigger *x, double f) {
    // a takes the truncated value for integer outlets and x keeps the fraction for float ones; a c
    // of -2 makes trigger_list send a float.
    trigger_fanout(x, {atom_truncate(f), static_cast<t_atom_float>(f), sy().empty, sy().empty, -2,
                       nullptr, ATOM_FLOAT});
}

void trigger_list_in(Trigger *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    // An empty list sends nothing at all, not even from the bang outlets.
    if (argc < 1 || !argv) return;
    const t_atom &first = argv[0];
    t_symbol *s1 = list_symbol(first);
    // A list led by a symbol gives 0 and 0.0 to the number outlets; otherwise they see only its
    // first atom.
    t_atom_long a = s1 ? 0 : atom_getlong(&first);
    t_atom_float f = s1 ? 0.0f : atom_getfloat(&first);
    trigger_fanout(x, {a, f, s1 ? s1 : sy().empty, sy().empty, argc, argv, first.a_type});
}

void trigger_anything(Trigger *x, t_symbol *s, t_ptr_int argc, t_atom *argv) {
    // Number outlets send zero for a message. The count becomes 0 with a null argv, and it must
    // not be negative, since trigger_list would take -1 or -2 for a number.
    trigger_fanout(x, {0, 0.0f, s, s, argv ? argc : 0, argv, ATOM_SYM});
}

void trigger_bang(Trigger *x) {
    // A bang is not turned into a TriggerInput, so each kind is answered here, in the same
    // high-to-low order as trigger_fanout. Constants send their own value, as they do for any
    // input.
    for (int i = x->count - 1; i >= 0; --i) {
        const TriggerRecord &r = x->records[i];
        switch (r.kind) {
        case kTriggerAny:
        case kTriggerMessage:
        case kTriggerList: outlet_anything(r.out, sy().bang, 0, nullptr); break;
        case kTriggerLong:
        case kTriggerFloat:
        case kTriggerSymbol: trigger_constant(r); break;
        case kTriggerInt: outlet_int(r.out, 0); break;
        case kTriggerFloatIn: outlet_float(r.out, 0.0); break;
        default: outlet_bang(r.out);
        }
    }
}

void trigger_describe(const TriggerRecord &r, char *text, size_t size) {
    // Stays in place for the bang kind, which reaches the default branch.
    const char *name = "bang";
    switch (r.kind) {
    case kTriggerLong:
        std::snprintf(text, size, "%ld", static_cast<long>(r.constant.a_value.w_long));
        return;
    case kTriggerFloat: std::snprintf(text, size, "%f", r.constant.a_value.w_float); return;
    case kTriggerSymbol: name = r.constant.a_value.w_sym->s_name; break;
    case kTriggerAny: name = "anything"; break;
    case kTriggerInt: name = "int"; break;
    case kTriggerFloatIn: name = "float"; break;
    case kTriggerMessage: name = "symbol"; break;
    case kTriggerList: name = "list"; break;
    default: break;
    }
    std::snprintf(text, size, "%s", name);
}

void trigger_assist(Trigger *x, void *, t_atom_long kind, t_atom_long index, char *dst) {
    if (kind != 2) return oldclass_assist(dst, "Message to be Fanned to Multiple Outputs");
    if (index < 0 || index >= x->count) return oldclass_assist(dst, "");
    char description[kAssistSize];
    trigger_describe(x->records[index], description, sizeof description);
    // The rightmost outlet sends first: with three outlets, index 2 is shown as order 1 and index
    // 0 as order 3.
    oldclass_assistf(dst, "Output Order %ld (%s)", static_cast<long>(x->count - index),
                     description);
}

void trigger_free(Trigger *x) {
    sysmem_freeptr(x->records);
}

void trigger_addmethods() {
    addint(as_method(trigger_int));
    addfloat(as_method(trigger_float));
    addmess(as_method(trigger_list_in), "list", ATOM_LISTARGS, 0);
    addbang(as_method(trigger_bang));
    addmess(as_method(trigger_anything), "anything", ATOM_LISTARGS, 0);
    addmess(as_method(trigger_assist), "assist", ATOM_CCALL, 0);
}

struct TriggerLetter {
    char letter;
    short kind;
    const char *type; // the outlet's type, null for untyped
};

constexpr TriggerLetter kTriggerLetters[] = {{'i', kTriggerInt, "int"},
                                             {'f', kTriggerFloatIn, "float"},
                                             {'b', kTriggerBang, "bang"},
                                             {'l', kTriggerList, nullptr},
                                             {'s', kTriggerMessage, nullptr}};

// The record of a symbol argument and its outlet type (null: untyped).
TriggerRecord trigger_symbolrecord(t_symbol *s, t_symbol **type) {
    const char *name = s->s_name;
    *type = nullptr;
    // Only a name of exactly one character is looked up; a longer word such as foo falls through
    // and becomes a constant.
    if (name[0] && !name[1])
        for (const TriggerLetter &l : kTriggerLetters)
            if (l.letter == name[0]) {
                if (l.type) *type = gensym(l.type);
                return {l.kind, {}, nullptr};
            }
    // A name such as #1 gives an outlet that follows the type of each input. The cast matters
    // because isdigit is undefined for negative char values.
    if (name[0] == '#' && std::isdigit(static_cast<unsigned char>(name[1])))
        return {kTriggerAny, {}, nullptr};
    // The symbol itself serves as the outlet's type, except for names beginning with "get", whose
    // outlet is left untyped.
    if (std::strncmp(name, "get", 3) != 0) *type = s;
    TriggerRecord r{kTriggerSymbol, {}, nullptr};
    atom_setsym(&r.constant, s);
    return r;
}

// The record of an argument, with its outlet type; false for an atom that makes none.
bool trigger_record(const t_atom &arg, TriggerRecord *r, t_symbol **type) {
    if (arg.a_type == ATOM_SYM) {
        *r = trigger_symbolrecord(arg.a_value.w_sym, type);
        return true;
    }
    // The record and type are left untouched here, so the caller must skip the argument.
    if (!list_isnumber(arg)) return false;
    bool isfloat = arg.a_type == ATOM_FLOAT;
    *r = {isfloat ? kTriggerFloat : kTriggerLong, arg, nullptr};
    *type = isfloat ? sy().float_ : sy().int_;
    return true;
}

// The records and their outlet types; "i i" without arguments, none for arguments that make no
// record.
void trigger_records(t_ptr_int argc, t_atom *argv, std::vector<TriggerRecord> &records,
                     std::vector<t_symbol *> &types) {
    // Trigger keeps its count in a short, so no more than 32767 records are collected.
    constexpr size_t kMost = std::numeric_limits<short>::max();
    for (t_ptr_int i = 0; argv && i < argc && records.size() < kMost; ++i) {
        TriggerRecord r;
        t_symbol *type = nullptr;
        // A skipped argument makes no outlet, so the ones after it move down an index.
        if (!trigger_record(argv[i], &r, &type)) continue;
        records.push_back(r);
        types.push_back(type);
    }
    // The default applies only when no arguments were given; arguments that were all skipped leave
    // the lists empty and the object without outlets.
    if (argv && argc > 0) return;
    records.assign(2, TriggerRecord{kTriggerInt, {}, nullptr});
    types.assign(2, sy().int_);
}

// "bag": a list of integers, newest first.

struct BagItem {
    t_atom_long value;
    BagItem *previous;
    BagItem *next;
};

struct Bag {
    t_object ob;
    t_atom_long add; // 0 removes, else adds
    // The newest item, whose previous is null; bag_unlink recognises the head by that.
    BagItem *head;
    short duplicates;
};

t_oldclass g_bagclass = nullptr;

BagItem *bag_find(Bag *x, t_atom_long v) {
    // The search runs from the newest item, so among equal values the latest one is found.
    for (BagItem *i = x->head; i; i = i->next)
        if (i->value == v) return i;
    return nullptr;
}

void bag_unlink(Bag *x, BagItem *i) {
    if (i->previous)
        i->previous->next = i->next;
    else
        x->head = i->next;
    // Both neighbours must be relinked before the item is freed, since its pointers are gone
    // afterwards.
    if (i->next) i->next->previous = i->previous;
    sysmem_freeptr(i);
}

void bag_int(Bag *x, t_atom_long v) {
    if (!x->add) {
        // Removes one occurrence only: if 5 was added twice, one 5 remains. An absent value
        // changes nothing.
        if (BagItem *i = bag_find(x, v)) bag_unlink(x, i);
        return;
    }
    if (!x->duplicates && bag_find(x, v)) return;
    auto *item = static_cast<BagItem *>(sysmem_newptr(sizeof(BagItem)));
    if (!item) return;
    *item = {v, nullptr, x->head};
    if (x->head) x->head->previous = item;
    // New items go in front: adding 5 and then 7 leaves 7, 5, which is also the order a bang sends
    // them in.
    x->head = item;
}

void bag_clear(Bag *x) {
    // Each unlink moves the head on, so the loop ends with an empty bag. The class also uses this
    // as its free function.
    while (x->head)
        bag_unlink(x, x->head);
}

// The values from the head: receivers may change the bag while they are sent.
std::vector<t_atom_long> bag_values(const Bag *x) {
    std::vector<t_atom_long> values;
    for (const BagItem *i = x->head; i; i = i->next)
        values.push_back(i->value);
    return values;
}

void bag_bang(Bag *x) {
    // Stops early when outlet_int answers 0; the values left in the copy are then not sent.
    for (t_atom_long v : bag_values(x))
        if (!outlet_int(x->ob.o_outlet, v)) return;
}

void bag_cut(Bag *x) {
    BagItem *last = x->head;
    // Walks to the end of the list, where the oldest item is.
    while (last && last->next)
        last = last->next;
    if (!last) return;
    // The value is copied because bag_unlink frees the item. Sending comes last, so a receiver
    // that acts on the bag finds it already shortened.
    t_atom_long v = last->value;
    bag_unlink(x, last);
    outlet_int(x->ob.o_outlet, v);
}

void bag_in1(Bag *x, t_atom_long n) {
    x->add = n;
}

void bag_length(Bag *x) {
    outlet_int(x->ob.o_outlet, static_cast<t_atom_long>(bag_values(x).size()));
}

void bag_send(Bag *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    t_object *target = oldclass_sendtarget(&x->ob, argc, argv);
    if (!target) return;
    // The target's int function is looked up once and then called directly, without using the
    // outlet.
    auto send = method_as<void (*)(t_object *, t_atom_long)>(getfn(target, sy().int_));
    std::vector<t_atom_long> values = bag_values(x);
    // With the target alone every value is sent; a second argument "length" sends the count
    // instead, and any other second argument sends nothing.
    if (argc < 2) {
        for (t_atom_long v : values)
            send(target, v);
    } else if (list_symbol(argv[1]) == gensym("length")) {
        send(target, static_cast<t_atom_long>(values.size()));
    }
}

void bag_assist(Bag *, void *, t_atom_long kind, t_atom_long index, char *dst) {
    if (kind == 2)
        oldclass_assist(dst, " Output for Items When bang is Received");
    else
        oldclass_assist(dst,
                        index == 0 ? " list Adds Items, bang Dumps Items" : " Item Value in List");
}

void bag_addmethods() {
    addint(as_method(bag_int));
    addfloat(as_method(stdfloat));
    addmess(as_method(bag_clear), "clear", 0);
    addbang(as_method(bag_bang));
    addmess(as_method(bag_cut), "cut", 0);
    addinx(as_method(bag_in1), 1);
    addmess(as_method(bag_length), "length", 0);
    addmess(as_method(bag_send), "send", ATOM_LISTARGS, 0);
    addmess(as_method(bag_assist), "assist", ATOM_CCALL, 0);
    addmess(as_method(stdinletinfo), "inletinfo", ATOM_CCALL, 0);
}

} // namespace

void *pack_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    static const OldClassDef def{
        "pack",       as_method(pack_new), ATOM_LISTARGS, 0, as_method(pack_free),
        sizeof(Pack), pack_addmethods};
    auto *x = reinterpret_cast<Pack *>(oldclass_new(&g_packclass, def));
    if (!x) return nullptr;
    // A half-built pack is released through object_free, so pack_free has to handle whichever
    // parts were made.
    if (!pack_make(x, list_elements(argc, argv))) {
        object_free(x);
        return nullptr;
    }
    return x;
}

void *unpack_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    static const OldClassDef def{
        "unpack",       as_method(unpack_new), ATOM_LISTARGS, 0, as_method(unpack_free),
        sizeof(Unpack), unpack_addmethods};
    auto *x = reinterpret_cast<Unpack *>(oldclass_new(&g_unpackclass, def));
    if (!x) return nullptr;
    std::vector<t_atom> elements = list_elements(argc, argv);
    x->count = list_count(elements);
    x->elements =
        static_cast<UnpackElement *>(sysmem_newptrclear(x->count * sizeof(UnpackElement)));
    if (!x->elements) {
        object_free(x);
        return nullptr;
    }
    // Highest index first, the same direction in which pack_make creates its proxies and
    // trigger_new its outlets.
    for (int i = x->count - 1; i >= 0; --i) {
        UnpackElement &e = x->elements[i];
        e.last = elements[i];
        e.type = elements[i].a_type;
        // A symbol element gets an untyped outlet, because its value is sent as a message name and
        // not as a number.
        t_symbol *type = e.type == ATOM_LONG    ? sy().int_
                         : e.type == ATOM_FLOAT ? sy().float_
                                                : nullptr;
        e.out = outlet_construct(&x->ob, type);
    }
    return x;
}

void *trigger_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    static const OldClassDef def{
        "trigger",       as_method(trigger_new), ATOM_LISTARGS, 0, as_method(trigger_free),
        sizeof(Trigger), trigger_addmethods};
    auto *x = reinterpret_cast<Trigger *>(oldclass_new(&g_triggerclass, def));
    if (!x) return nullptr;
    std::vector<TriggerRecord> records;
    std::vector<t_symbol *> types;
    trigger_records(argc, argv, records, types);
    x->count = narrow_clamped<short>(records.size());
    x->records = static_cast<TriggerRecord *>(sysmem_newptr(x->count * sizeof(TriggerRecord)));
    // Without records the requested size is 0, and a null answer then is not a failure.
    if (!x->records && x->count > 0) {
        object_free(x);
        return nullptr;
    }
    for (int i = x->count - 1; i >= 0; --i) {
        x->records[i] = records[i];
        // Must follow the copy above, which brings a null out with it and would wipe the outlet.
        x->records[i].out = outlet_construct(&x->ob, types[i]);
    }
    return x;
}

void *bag_new(t_symbol *mode) {
    static const OldClassDef def{
        "bag",       as_method(bag_new), ATOM_SYM_OPT, 0, as_method(bag_clear),
        sizeof(Bag), bag_addmethods};
    auto *x = reinterpret_cast<Bag *>(oldclass_new(&g_bagclass, def));
    if (!x) return nullptr;
    // Any non-empty word turns duplicates on; the word itself is not examined.
    x->duplicates = mode && mode->s_name[0];
    // The result is not kept, since the methods send through the object's own o_outlet.
    outlet_construct(&x->ob, sy().int_);
    // Integers at this right inlet are delivered as in1, which bag_in1 takes as the switch between
    // adding and removing.
    inlet_construct(sy().in1, &x->ob, &x->ob, sy().int_);
    return x;
}
