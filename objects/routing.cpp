// routing: route (and routepass), messfilt and select, the old-style classes that send a message
// to the outlet of the creation argument it matches, or out of their rightmost outlet.
#include <algorithm>
#include <cstdio>

#include "objects/oldclass.h"
#include "runtime/host/narrow.h"
#include "runtime/host/atom.h"
#include "objects/builtinsymbols.h"
#include "objects/creators.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_inout.h"
#include "vek_object.h"
#include "vek_proxy.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Three classes compare a message at the left inlet with their creation arguments and send it, or
// part of it, to the outlet of a matching argument, else to the reject outlet on the right. A
// route serves every match from left to right, a messfilt every match from right to left, and a
// select only the first. In route and select, proxies make further inlets that replace the
// arguments. Construction sets the count, allocates the blocks and then makes proxies and outlets;
// on failure object_free runs the class's free function on the partly built object.
constexpr t_atom_long kMessfiltMax = 10;   // match outlets of a messfilt
// The largest value of a short, so a count limited to it fits r_count and the short argc of the
// methods.
constexpr t_atom_long kRoutingMax = 32767; // arguments of a route or select (a 16-bit count)

const BuiltinSymbols &S() {
    return builtin_symbols();
}

// The block comes back zeroed, and the clean-up relies on that: an entry not filled yet is null
// and is skipped.
template <typename T> T *routing_block(t_atom_long n) {
    return static_cast<T *>(sysmem_newptrclear(static_cast<t_ptr_size>(n) * sizeof(T)));
}

// The proxies of inlets n down to 1, so that they stand in inlet order; false without memory.
bool routing_proxies(t_object *owner, t_proxy **block, t_atom_long n, t_atom_long *location) {
    // Inlet k is kept at index k - 1. If n is 3 and the proxy of inlet 2 fails, index 2 is filled
    // while 1 and 0 stay null, which routing_freeproxies accepts.
    for (t_atom_long k = n; k >= 1; --k)
        if (!(block[k - 1] = proxy_new(owner, k, location))) return false;
    return true;
}

void routing_freeproxies(t_proxy **block, t_atom_long n) {
    // A null block is allowed, as its allocation may be what failed.
    for (t_atom_long k = 0; block && k < n; ++k)
        if (block[k]) object_free(block[k]);
    sysmem_freeptr(block);
}

// A number as its own message: int or float.
void routing_number(t_outlet *out, const t_atom &a) {
    // The caller must have checked the atom with routing_isnumber; any type but float is read as
    // an integer here.
    if (a.a_type == ATOM_FLOAT)
        outlet_float(out, a.a_value.w_float);
    else
        outlet_int(out, a.a_value.w_long);
}

bool routing_isnumber(const t_atom &a) {
    return a.a_type == ATOM_LONG || a.a_type == ATOM_FLOAT;
}

// Arguments that follow a matched selector: bang for none, a message when a symbol leads, a
// number alone as itself, else a list.
void routing_rest(t_outlet *out, short argc, t_atom *argv) {
    // For what follows a matched foo: "foo" gives bang, "foo 5" the int 5, "foo 5 6" the list 5 6,
    // and "foo bar 1" the message bar with 1.
    if (argc <= 0)
        outlet_bang(out);
    else if (argv[0].a_type == ATOM_SYM)
        outlet_anything(out, argv[0].a_value.w_sym, narrow_clamped<short>(argc - 1), argv + 1);
    else if (argc == 1 && routing_isnumber(argv[0]))
        routing_number(out, argv[0]);
    else
        outlet_list(out, S().list, argc, argv);
}

// An argument's text for the assist texts: "%ld", "%f" or the symbol's name.
void routing_atomtext(const t_atom &a, char *dst, size_t size) {
    if (a.a_type == ATOM_LONG)
        std::snprintf(dst, size, "%ld", static_cast<long>(a.a_value.w_long));
    else if (a.a_type == ATOM_FLOAT)
        std::snprintf(dst, size, "%f", static_cast<double>(a.a_value.w_float));
    else if (a.a_type == ATOM_SYM)
        std::snprintf(dst, size, "%s", a.a_value.w_sym->s_name);
    else
        std::snprintf(dst, size, "None");
}

// Limits a count to 0 to 32767: a negative one becomes 0, and atoms beyond the limit are left out.
short routing_count(t_ptr_int argc) {
    return narrow_clamped<short>(std::clamp<t_ptr_int>(argc, 0, kRoutingMax));
}

// ---------------------------------------------------------------- route

struct t_routematch {
    t_atom r_arg;
    t_outlet *r_out;
};

// One class for route and routepass. Both blocks hold r_count entries, and r_count is at least 1
// because creation without arguments makes one match.
struct t_route {
    t_object r_ob;
    t_outlet *r_reject;
    short r_count;
    t_atom_long r_inlet; // written by the proxies
    t_proxy **r_proxies;
    t_routematch *r_matches; // in argument order
    char r_pass;
};

t_oldclass g_route = nullptr;

// Replaces argument k (1 .. count); a larger k does nothing.
void route_setarg(t_route *x, t_atom_long k, const t_atom &a) {
    // Inlets count from 1 and the block from 0, so inlet 2 replaces r_matches[1].
    if (k >= 1 && k <= x->r_count) x->r_matches[k - 1].r_arg = a;
}

// Whether the argument matches the incoming atom; *bylist when it matched as the symbol "list".
bool route_matchatom(const t_atom &arg, const t_atom &in, bool *bylist) {
    *bylist = false;
    switch (arg.a_type) {
    case ATOM_SYM:
        // Tested before plain equality: the argument "list" stands for a list that starts with a
        // number. A first atom that is itself the symbol "list" still matches on the next line,
        // but without setting bylist.
        if (arg.a_value.w_sym == S().list && routing_isnumber(in)) return *bylist = true;
        return in.a_type == ATOM_SYM && in.a_value.w_sym == arg.a_value.w_sym;
    case ATOM_LONG:
        if (in.a_type == ATOM_LONG) return in.a_value.w_long == arg.a_value.w_long;
        // Integer and float are compared as floats, so the argument 2 matches 2.0 but not 2.5.
        // Integers beyond 24 bits may be rounded by the conversion.
        return in.a_type == ATOM_FLOAT &&
               static_cast<float>(arg.a_value.w_long) == in.a_value.w_float;
    case ATOM_FLOAT:
        if (in.a_type == ATOM_FLOAT) return in.a_value.w_float == arg.a_value.w_float;
        return in.a_type == ATOM_LONG &&
               static_cast<float>(in.a_value.w_long) == arg.a_value.w_float;
    default: return false;
    }
}

void route_int(t_route *x, t_atom_long n) {
    // Inlet 0 is the left one, where input is tested. At another inlet the number only replaces
    // that inlet's argument and nothing is sent.
    if (t_atom_long k = proxy_getinlet(&x->r_ob)) {
        t_atom a;
        atom_setlong(&a, n);
        route_setarg(x, k, a);
        return;
    }
    bool matched = false;
    // The loop does not stop at a match: with equal arguments each of their outlets sends, from
    // left to right.
    for (short i = 0; i < x->r_count; ++i) {
        const t_routematch &m = x->r_matches[i];
        // The argument "int" matches by type, so the number itself goes out; for an equal value a
        // bang is enough, since the outlet already tells which number it was.
        if (m.r_arg.a_type == ATOM_SYM && m.r_arg.a_value.w_sym == S().int_) {
            outlet_int(m.r_out, n);
        } else if (m.r_arg.a_type == ATOM_LONG && m.r_arg.a_value.w_long == n) {
            // Only integer arguments are compared here. The int 2 does not match the argument 2.0,
            // although a list starting with 2 does, through route_matchatom.
            if (x->r_pass)
                outlet_int(m.r_out, n);
            else
                outlet_bang(m.r_out);
        } else {
            continue;
        }
        matched = true;
    }
    if (!matched) outlet_int(x->r_reject, n);
}

void route_float(t_route *x, double f) {
    if (t_atom_long k = proxy_getinlet(&x->r_ob)) {
        t_atom a;
        atom_setfloat(&a, f);
        route_setarg(x, k, a);
        return;
    }
    bool matched = false;
    for (short i = 0; i < x->r_count; ++i) {
        const t_routematch &m = x->r_matches[i];
        // As in route_int, the type name passes the value on and an equal value gives a bang. The
        // comparison is exact, without tolerance, and integer arguments are not considered.
        if (m.r_arg.a_type == ATOM_SYM && m.r_arg.a_value.w_sym == S().float_) {
            outlet_float(m.r_out, f);
        } else if (m.r_arg.a_type == ATOM_FLOAT &&
                   static_cast<double>(m.r_arg.a_value.w_float) == f) {
            if (x->r_pass)
                outlet_float(m.r_out, f);
            else
                outlet_bang(m.r_out);
        } else {
            continue;
        }
        matched = true;
    }
    if (!matched) outlet_float(x->r_reject, f);
}

// What a list that matched sends: the whole list (routepass, or matched as "list"), bang for one
// atom, else what follows the first atom.
void route_listout(t_route *x, t_outlet *out, bool bylist, t_symbol *s, short argc, t_atom *argv) {
    // Checked first, so routepass sends the whole list for either kind of match.
    if (x->r_pass)
        outlet_list(out, S().list, argc, argv);
    else if (bylist)
        outlet_list(out, s, argc, argv);
    else if (argc == 1)
        outlet_bang(out);
    else
        routing_rest(out, narrow_clamped<short>(argc - 1), argv + 1);
}

void route_list(t_route *x, t_symbol *s, t_ptr_int ac, t_atom *argv) {
    short argc = routing_count(ac);
    // An empty list has no first atom to test or to store.
    if (argc == 0 || !argv) return;
    if (t_atom_long k = proxy_getinlet(&x->r_ob)) {
        // Only the first atom becomes the new argument; the rest of the list is ignored.
        route_setarg(x, k, argv[0]);
        return;
    }
    bool matched = false;
    for (short i = 0; i < x->r_count; ++i) {
        bool bylist = false;
        // The first atom alone decides. With "route 5", the list 5 1 2 sends 1 2, 5 7 sends the
        // int 7, and 5 alone sends a bang.
        if (!route_matchatom(x->r_matches[i].r_arg, argv[0], &bylist)) continue;
        route_listout(x, x->r_matches[i].r_out, bylist, s, argc, argv);
        matched = true;
    }
    if (!matched) outlet_list(x->r_reject, s, argc, argv);
}

void route_dispatch(t_route *x, t_symbol *s, t_ptr_int ac, t_atom *argv) {
    short argc = argv ? routing_count(ac) : 0;
    if (t_atom_long k = proxy_getinlet(&x->r_ob)) {
        t_atom a;
        // At the other inlets the selector becomes the argument and its atoms are dropped: "foo 1"
        // at inlet 2 makes the second argument foo.
        atom_setsym(&a, s);
        route_setarg(x, k, a);
        return;
    }
    bool matched = false;
    for (short i = 0; i < x->r_count; ++i) {
        const t_routematch &m = x->r_matches[i];
        if (m.r_arg.a_type != ATOM_SYM || m.r_arg.a_value.w_sym != s) continue;
        if (x->r_pass)
            outlet_anything(m.r_out, s, argc, argv);
        else
            routing_rest(m.r_out, argc, argv);
        matched = true;
    }
    if (!matched) outlet_anything(x->r_reject, s, argc, argv);
}

// A bang is handled as the selector "bang" with no atoms, so "route bang" sends a bang on, and at
// another inlet it stores the symbol.
void route_bang(t_route *x) {
    route_dispatch(x, S().bang, 0, nullptr);
}

void route_assist(t_route *x, void *, t_atom_long msg, t_atom_long arg, char *dst) {
    char text[256];
    if (msg == 1 && arg == 0) {
        oldclass_assistf(dst, "Number or list to be Routed");
    } else if (msg == 1) {
        // Inlet numbers start at 1, and arg is held to r_count so that the index stays inside the
        // block.
        routing_atomtext(x->r_matches[std::min<t_atom_long>(arg, x->r_count) - 1].r_arg, text,
                         sizeof text);
        oldclass_assistf(dst, "Change Selector for Match %s", text);
    } else if (arg >= x->r_count) {
        // Outlets count from 0 and the matches take 0 to r_count - 1, so index r_count is the
        // reject outlet.
        oldclass_assistf(dst, "Input if Input Doesn't Match");
    } else {
        oldclass_assistf(dst, "Outputs if Input Matches %s", atom_string(&x->r_matches[arg].r_arg));
    }
}

// Both names share one class, so the help name has to be chosen for each object by r_pass.
void route_helpname(t_route *x, char *dst) {
    oldclass_assist(dst, x->r_pass ? "routepass" : "route");
}

// Must cope with a route that route_build left half made: entries without a proxy are null, and so
// is a block that could not be allocated.
void route_free(t_route *x) {
    routing_freeproxies(x->r_proxies, x->r_count);
    sysmem_freeptr(x->r_matches);
}

void route_define() {
    // setup comes first, because the add calls after it attach their methods to the class just set
    // up.
    setup(&g_route, as_method(route_new), as_method(route_free), sizeof(t_route), nullptr,
          ATOM_LISTARGS, 0);
    addint(as_method(route_int));
    addmess(as_method(route_list), "list", ATOM_LISTARGS, 0);
    addfloat(as_method(route_float));
    addmess(as_method(route_dispatch), "anything", ATOM_LISTARGS, 0);
    addbang(as_method(route_bang));
    addmess(as_method(route_assist), "assist", ATOM_CCALL, 0);
    addmess(as_method(route_helpname), "helpname", ATOM_CCALL, 0);
}

// ---------------------------------------------------------------- messfilt

struct t_messfiltslot {
    t_outlet *m_out;
    t_symbol *m_sym; // null for an argument that is not a symbol: it matches nothing
};

struct t_messfilt {
    t_object m_ob;
    short m_count;
    t_outlet *m_reject;
    // The slots lie inside the object, so there is no block to release and messfilt_define gives
    // no free function. Only the first m_count are filled.
    t_messfiltslot m_slots[kMessfiltMax];
};

t_oldclass g_messfilt = nullptr;

// Sends on every outlet whose symbol is s, rightmost first; false when none is.
template <typename Send> bool messfilt_fire(t_messfilt *x, t_symbol *s, Send send) {
    bool matched = false;
    // Visits m_count - 1 down to 0. With no arguments the body never runs and the input goes to
    // the reject outlet.
    for (short i = x->m_count; i-- > 0;) {
        if (x->m_slots[i].m_sym != s) continue;
        send(x->m_slots[i].m_out);
        matched = true;
    }
    return matched;
}

void messfilt_bang(t_messfilt *x) {
    if (!messfilt_fire(x, S().bang, [](t_outlet *o) { outlet_bang(o); })) outlet_bang(x->m_reject);
}

// Matches by the type name "int" and not by value: a number given as an argument has a null m_sym
// and its outlet stays silent.
void messfilt_int(t_messfilt *x, t_atom_long n) {
    if (!messfilt_fire(x, S().int_, [n](t_outlet *o) { outlet_int(o, n); }))
        outlet_int(x->m_reject, n);
}

void messfilt_float(t_messfilt *x, double f) {
    if (!messfilt_fire(x, S().float_, [f](t_outlet *o) { outlet_float(o, f); }))
        outlet_float(x->m_reject, f);
}

void messfilt_list(t_messfilt *x, t_symbol *s, t_ptr_int ac, t_atom *argv) {
    short argc = argv ? routing_count(ac) : 0;
    if (!messfilt_fire(x, S().list, [&](t_outlet *o) { outlet_list(o, s, argc, argv); }))
        outlet_list(x->m_reject, s, argc, argv);
}

// A match strips the selector, so "foo 1 2" sends the list 1 2 from foo's outlet; without a match
// the message leaves whole.
void messfilt_anything(t_messfilt *x, t_symbol *s, t_ptr_int ac, t_atom *argv) {
    short argc = argv ? routing_count(ac) : 0;
    if (!messfilt_fire(x, s, [&](t_outlet *o) { routing_rest(o, argc, argv); }))
        outlet_anything(x->m_reject, s, argc, argv);
}

void messfilt_assist(t_messfilt *x, void *, t_atom_long msg, t_atom_long arg, char *dst) {
    if (msg == 1)
        oldclass_assistf(dst, "Input Message if Message Doesn\xD5t Match");
    else if (arg >= x->m_count)
        oldclass_assistf(dst, "Message to be Routed");
    else
        oldclass_assistf(dst, "Message Arguments if Message is %s",
                         x->m_slots[arg].m_sym ? x->m_slots[arg].m_sym->s_name : "");
}

void messfilt_define() {
    setup(&g_messfilt, as_method(messfilt_new), nullptr, sizeof(t_messfilt), nullptr, ATOM_LISTARGS,
          0);
    addbang(as_method(messfilt_bang));
    addint(as_method(messfilt_int));
    addfloat(as_method(messfilt_float));
    addmess(as_method(messfilt_list), "list", ATOM_LISTARGS, 0);
    addmess(as_method(messfilt_anything), "anything", ATOM_LISTARGS, 0);
    addmess(as_method(messfilt_assist), "assist", ATOM_CCALL, 0);
}

// ---------------------------------------------------------------- select

struct t_select {
    t_object s_ob;
    t_outlet *s_reject;
    t_atom_long s_inlet; // written by the proxies
    t_proxy **s_proxies;
    t_outlet **s_outlets; // argument i's outlet is the i-th from the left
    t_atom *s_matches;
    // Length of the matches and outlets blocks, at least 1.
    t_atom_long s_count;
    char s_loose; // floats match integers by their truncated value
};

t_oldclass g_select = nullptr;

// Stores a at inlet k (1 .. count); false at the left inlet.
bool select_setarg(t_select *x, const t_atom &a) {
    t_atom_long k = proxy_getinlet(&x->s_ob);
    if (k == 0) return false;
    // An inlet beyond the last argument stores nothing, yet the function still returns true, so
    // the input is not tested as if it had come in at the left.
    if (k <= x->s_count) x->s_matches[k - 1] = a;
    return true;
}

// Bangs the outlet of the first argument that matches; false when none does.
template <typename Match> bool select_fire(t_select *x, Match match) {
    // Stops at the first match, unlike route: of two equal arguments only the left one's outlet
    // ever bangs.
    for (t_atom_long i = 0; i < x->s_count; ++i)
        if (match(x->s_matches[i])) {
            outlet_bang(x->s_outlets[i]);
            return true;
        }
    return false;
}

void select_int(t_select *x, t_atom_long n) {
    t_atom a;
    atom_setlong(&a, n);
    if (select_setarg(x, a)) {
        // Storing a number through an inlet turns loose matching on, and nothing turns it off
        // again; storing a symbol leaves it alone.
        x->s_loose = 1;
        return;
    }
    bool loose = x->s_loose;
    if (!select_fire(x, [n, loose](const t_atom &m) {
            if (m.a_type == ATOM_LONG) return m.a_value.w_long == n;
            // With the argument 2.7 the int 2 matches only when s_loose is set, as 2.7 truncates
            // to 2.
            return loose && m.a_type == ATOM_FLOAT && atom_truncate(m.a_value.w_float) == n;
        }))
        outlet_int(x->s_reject, n);
}

void select_in1(t_select *x, t_atom_long n) {
    // Index 0 exists even without creation arguments, because s_count is at least 1.
    atom_setlong(&x->s_matches[0], n);
}

void select_float(t_select *x, double f) {
    t_atom a;
    atom_setfloat(&a, f);
    if (select_setarg(x, a)) {
        x->s_loose = 1;
        return;
    }
    bool loose = x->s_loose;
    t_atom_long n = atom_truncate(f);
    if (!select_fire(x, [f, n, loose](const t_atom &m) {
            // An integer argument is compared with the truncated input whatever s_loose is, so 3.7
            // bangs the outlet of 3. Between floats s_loose matters: 2.2 matches 2.9 only when it
            // is set.
            if (m.a_type == ATOM_LONG) return m.a_value.w_long == n;
            if (m.a_type != ATOM_FLOAT) return false;
            return static_cast<double>(m.a_value.w_float) == f ||
                   (loose && atom_truncate(m.a_value.w_float) == n);
        }))
        outlet_float(x->s_reject, f);
}

bool select_firesymbol(t_select *x, t_symbol *s) {
    return select_fire(
        x, [s](const t_atom &m) { return m.a_type == ATOM_SYM && m.a_value.w_sym == s; });
}

void select_symbol(t_select *x, t_symbol *s) {
    t_atom a;
    atom_setsym(&a, s);
    if (select_setarg(x, a)) return;
    // The bare symbol would lose its form as a selector, so an unmatched one leaves as "symbol"
    // with the name as its atom.
    if (!select_firesymbol(x, s)) outlet_anything(x->s_reject, S().symbol, 1, &a);
}

void select_bang(t_select *x) {
    select_symbol(x, S().bang);
}

// Only the selector is tested: "foo 1 2" bangs foo's outlet and its atoms are dropped. Without a
// match, selector and atoms go out unchanged.
void select_anything(t_select *x, t_symbol *s, t_ptr_int ac, t_atom *argv) {
    t_atom a;
    atom_setsym(&a, s);
    if (select_setarg(x, a)) return;
    if (!select_firesymbol(x, s))
        outlet_anything(x->s_reject, s, argv ? routing_count(ac) : 0, argv);
}

void select_assist(t_select *x, void *, t_atom_long msg, t_atom_long arg, char *dst) {
    char text[256];
    if (msg == 1 && arg == 0) {
        oldclass_assistf(dst, "Value to be Tested");
    } else if (msg == 1) {
        // The same limit as in route_assist: inlets count from 1, and the index never passes the
        // last argument.
        routing_atomtext(x->s_matches[std::min(arg, x->s_count) - 1], text, sizeof text);
        oldclass_assistf(dst, "Set Value (%s) to Match", text);
    } else if (arg >= x->s_count) {
        oldclass_assistf(dst, "Input if Input Doesn't Match");
    } else {
        routing_atomtext(x->s_matches[arg], text, sizeof text);
        oldclass_assistf(dst, "bang if Input Matches %s", text);
    }
}

void select_free(t_select *x) {
    routing_freeproxies(x->s_proxies, x->s_count);
    sysmem_freeptr(x->s_outlets);
    sysmem_freeptr(x->s_matches);
}

void select_define() {
    setup(&g_select, as_method(select_new), as_method(select_free), sizeof(t_select), nullptr,
          ATOM_LISTARGS, 0);
    addbang(as_method(select_bang));
    addint(as_method(select_int));
    addinx(as_method(select_in1), 1);
    addfloat(as_method(select_float));
    addmess(as_method(select_anything), "anything", ATOM_LISTARGS, 0);
    // With a method of its own, "symbol foo" is tested as foo; through "anything" the selector
    // "symbol" would be tested instead.
    addmess(as_method(select_symbol), "symbol", ATOM_SYM_OPT, 0);
    addmess(as_method(select_assist), "assist", ATOM_CCALL, 0);
    addmess(as_method(stdinletinfo), "inletinfo", ATOM_CCALL, 0);
}

// The route's blocks, proxies and outlets; false without memory.
bool route_build(t_route *x, short argc, const t_atom *argv) {
    x->r_proxies = routing_block<t_proxy *>(x->r_count);
    x->r_matches = routing_block<t_routematch>(x->r_count);
    // Both pointers are assigned before either is tested, so route_free finds each of them null or
    // valid.
    if (!x->r_proxies || !x->r_matches) return false;
    // Outlets are made from right to left, so the reject outlet comes first to stand rightmost,
    // and the loop below runs down to argument 0.
    x->r_reject = outlet_construct(&x->r_ob, nullptr);
    if (!routing_proxies(&x->r_ob, x->r_proxies, x->r_count, &x->r_inlet)) return false;
    for (short i = x->r_count; i-- > 0;) {
        // With arguments r_count equals argc, so argv[i] is in range; without them the single
        // match is the integer 0.
        if (argc > 0)
            x->r_matches[i].r_arg = argv[i];
        else
            atom_setlong(&x->r_matches[i].r_arg, 0);
        x->r_matches[i].r_out = outlet_construct(&x->r_ob, nullptr);
    }
    return true;
}

bool select_build(t_select *x, short argc, const t_atom *argv) {
    x->s_proxies = routing_block<t_proxy *>(x->s_count);
    x->s_outlets = routing_block<t_outlet *>(x->s_count);
    x->s_matches = routing_block<t_atom>(x->s_count);
    // The three blocks are requested before the test, so on failure select_free can release
    // whichever of them exist.
    if (!x->s_proxies || !x->s_outlets || !x->s_matches) return false;
    x->s_reject = outlet_construct(&x->s_ob, nullptr);
    if (!routing_proxies(&x->s_ob, x->s_proxies, argc, &x->s_inlet)) return false;
    for (t_atom_long i = x->s_count; i-- > 0;) {
        if (argc > 0)
            x->s_matches[i] = argv[i];
        else
            atom_setlong(&x->s_matches[i], 0);
        x->s_outlets[i] = outlet_construct(&x->s_ob, S().bang);
    }
    return true;
}

} // namespace

void *route_new(t_symbol *s, t_ptr_int ac, t_atom *argv) {
    if (!oldclass_define(&g_route, "route", route_define)) return nullptr;
    auto *x = static_cast<t_route *>(newobject(g_route));
    if (!x) return nullptr;
    short argc = argv ? routing_count(ac) : 0;
    // The name the object was created under is the only difference between route and routepass.
    x->r_pass = s == gensym("routepass") ? 1 : 0;
    // Set before route_build, which sizes the blocks by it, and needed by route_free if the build
    // fails.
    x->r_count = argc > 0 ? argc : 1;
    if (!route_build(x, argc, argv)) {
        object_free(x);
        return nullptr;
    }
    return x;
}

void *messfilt_new(t_symbol *, t_ptr_int ac, t_atom *argv) {
    if (!oldclass_define(&g_messfilt, "messfilt", messfilt_define)) return nullptr;
    auto *x = static_cast<t_messfilt *>(newobject(g_messfilt));
    if (!x) return nullptr;
    // Arguments after the tenth are ignored, as m_slots has no room for them; a null argv counts
    // as no arguments.
    x->m_count = narrow_clamped<short>(std::clamp<t_ptr_int>(argv ? ac : 0, 0, kMessfiltMax));
    x->m_reject = outlet_construct(&x->m_ob, nullptr);
    for (short i = x->m_count; i-- > 0;) {
        // An argument of another type still gets its outlet, which keeps the outlets in line with
        // the arguments.
        x->m_slots[i].m_sym = argv[i].a_type == ATOM_SYM ? argv[i].a_value.w_sym : nullptr;
        x->m_slots[i].m_out = outlet_construct(&x->m_ob, nullptr);
    }
    return x;
}

// Without arguments a select matches the integer 0, loosely.
void *select_new(t_symbol *, t_ptr_int ac, t_atom *argv) {
    if (!oldclass_define(&g_select, "select", select_define)) return nullptr;
    auto *x = static_cast<t_select *>(newobject(g_select));
    if (!x) return nullptr;
    short argc = argv ? routing_count(ac) : 0;
    x->s_count = argc > 0 ? argc : 1;
    x->s_loose = argc > 0 ? 0 : 1;
    if (!select_build(x, argc, argv)) {
        object_free(x);
        return nullptr;
    }
    return x;
}
