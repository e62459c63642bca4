// parameter test box: "param_tester" publishes one parameter whose value is whatever atoms it
// was last given, and sends its top patcher's parameter hub the messages that exercise it
// (gathering and swapping the tables, the blob round trip, the parameters window).
#include <cstddef>

#include "runtime/host/nativecall.h"
#include "transport/parameter.h"
#include "transport/parameter_internal.h"
#include "transport/transport_init.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_linklist.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_parameter.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// The object header comes first, so a pointer to the box is also a pointer to its t_object. atoms
// and count change together: null goes with 0.
struct ParamTester {
    t_object ob;
    t_atom_long count; // stored atoms; 0 at creation
    t_atom *atoms;     // the stored value, owned; null at creation
    void *obex;
};

// Null until param_tester_initclass has finished; it also marks that the class exists.
t_class *g_class = nullptr;

t_symbol *sym(const char *s) {
    return gensym(s);
}

// The parameter hub of the box's top patcher, or null; reports a missing hub when the box is
// in a patcher that has none.
t_object *hub_of(ParamTester *x) {
    t_object *patcher = nullptr;
    if (object_obex_lookup(x, sym("#P"), &patcher) != VEK_ERR_NONE || !patcher) return nullptr;
    // A patcher that reports no top patcher is taken as the top itself.
    t_object *top = object_attr_getobj(patcher, sym("toppatcher"));
    if (!top) top = patcher;
    t_object *hub = nullptr;
    // The hub is only looked up, never made here, unlike param_hub_get with its create flag.
    if (object_obex_lookup(top, sym("_parameter_hub"), &hub) != VEK_ERR_NONE || !hub) {
        object_error_obtrusive(nullptr, "parameter: missing parameter hub.");
        return nullptr;
    }
    return hub;
}

// The real methods of the published selectors do nothing: the parameter system's handling
// around them is all that happens.
void nothing_long(t_object *, t_atom_long) {}
void nothing_float(t_object *, double) {}
void nothing_list(t_object *, t_symbol *, t_atom_long, t_atom *) {}

// Hands out a copy, so the caller never holds the box's own atoms. With nothing stored it returns
// null and leaves ac and av as they were; -1 reports a failed allocation.
void *getvalueof(ParamTester *x, t_atom_long *ac, t_atom **av) {
    if (!ac || !av || !x->atoms || x->count <= 0) return nullptr;
    if (atom_alloc_array(x->count, ac, av, nullptr) != VEK_ERR_NONE)
        return reinterpret_cast<void *>(static_cast<t_ptr_int>(-1));
    sysmem_copyptr(x->atoms, *av, static_cast<t_ptr_size>(x->count) * sizeof(t_atom));
    *ac = x->count;
    return nullptr;
}

// Replaces the stored value by a copy of av. An empty list is ignored, so the value can't be
// cleared this way.
void *setvalueof(ParamTester *x, t_atom_long ac, t_atom *av) {
    if (ac <= 0 || !av) return nullptr;
    // The copy is made before the old atoms are freed: a failed allocation keeps the old value,
    // and av may even point into it.
    auto *copy = static_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_size>(ac) * sizeof(t_atom)));
    if (!copy) return reinterpret_cast<void *>(static_cast<t_ptr_int>(-1));
    sysmem_copyptr(av, copy, static_cast<t_ptr_size>(ac) * sizeof(t_atom));
    if (x->atoms) sysmem_freeptr(x->atoms);
    x->atoms = copy;
    x->count = ac;
    return nullptr;
}

// The order matters: the hub first gathers, then swaps the tables.
void gather(ParamTester *x) {
    if (t_object *hub = hub_of(x)) {
        // The zero is cast to pointer width because object_method takes its arguments untyped.
        object_method(hub, sym("gather"), reinterpret_cast<void *>(static_cast<t_ptr_int>(0)));
        object_method(hub, sym("swap"));
    }
}

void blobtest(ParamTester *x) {
    if (t_object *hub = hub_of(x)) object_method(hub, sym("blobtest"));
}

// One record's line: its position, long name, index and state.
void print_record(t_atom_long i, const t_param_object *p) {
    // A retired record is "inactive", another one that isn't active is "bogus", and an active one
    // gets no word. A retired record "gain" with index 2 at position 3 prints as "3: gain (2)
    // inactive".
    const char *state = p->p_bogus == PARAM_BOGUS_RETIRED  ? "inactive"
                        : p->p_bogus != PARAM_BOGUS_ACTIVE ? "bogus"
                                                           : "";
    post("%ld: %s (%ld) %s", static_cast<long>(i), p->p_longname ? p->p_longname->s_name : "",
         static_cast<long>(p->p_index), state);
}

// Reads the hub's current table directly: first the list of all its parameters, then the active
// array. The two can differ, which is what makes printing both useful.
void print(ParamTester *x) {
    auto *hub = reinterpret_cast<t_param_hub *>(hub_of(x));
    if (!hub) return;
    const t_param_table *table = hub->h_current;
    post("================== parameter list");
    // A missing table or list counts as empty, so only the heading is printed.
    t_atom_long n = table && table->parameters ? linklist_getsize(table->parameters) : 0;
    for (t_atom_long i = 0; i < n; ++i)
        if (auto *p = static_cast<t_param_object *>(linklist_getindex(table->parameters, i)))
            print_record(i, p);
    if (!table || !table->active) return;
    post("================== active parameters");
    for (t_atom_long i = 0; i < table->active_count; ++i) {
        t_param_object *p = table->active[i];
        // The class is checked before the entry is read as a record, so an empty slot or an object
        // of another class is reported by its position.
        if (!p || !object_classname_compare(&p->p_ob, sym("param_object")))
            post("%ld: MISSING or NOGOOD!", static_cast<long>(i));
        else
            print_record(i, p);
    }
}

void dblclick(ParamTester *x) {
    if (t_object *hub = hub_of(x)) object_method(hub, sym("show_window"));
}

void *param_tester_new(t_symbol *, t_atom_long, t_atom *) {
    auto *x = static_cast<ParamTester *>(object_alloc(g_class));
    if (!x) return nullptr;
    // The value is put in its empty state before the parameter is set up, so getvalueof has a
    // valid answer from then on. The creation arguments are not used.
    x->count = 0;
    x->atoms = nullptr;
    object_parameter_init(&x->ob, PARAM_TYPE_FLOAT);
    return x;
}

// The box owns its atoms, so they go with it.
void param_tester_free(ParamTester *x) {
    if (x->atoms) sysmem_freeptr(x->atoms);
    x->atoms = nullptr;
    x->count = 0;
}

} // namespace

void param_tester_initclass() {
    // Further calls do nothing. If class_new fails, g_class stays null and a later call tries
    // again.
    if (g_class) return;
    t_class *c =
        class_new("param_tester", as_method(param_tester_new), as_method(param_tester_free),
                  sizeof(ParamTester), nullptr, ATOM_LISTARGS, 0);
    if (!c) return;
    // Tells the class where in ParamTester the obex pointer lies; the field must stay in the
    // struct for this.
    class_obexoffset_set(c, offsetof(ParamTester, obex));
    // These four go through the parameter system, so their own methods can be empty. The value
    // itself travels through getvalueof and setvalueof below.
    class_parameter_addmethod(c, as_method(nothing_long), "int", 0, ATOM_LONG, 0);
    class_parameter_addmethod(c, as_method(nothing_float), "float", 0, ATOM_FLOAT, 0);
    class_parameter_addmethod(c, as_method(nothing_list), "list", 0, ATOM_LISTARGS, 0);
    class_parameter_addmethod(c, as_method(nothing_list), "anything", 0, ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(getvalueof), "getvalueof", ATOM_CCALL, 0);
    class_addmethod(c, as_method(setvalueof), "setvalueof", ATOM_CCALL, 0);
    class_addmethod(c, as_method(gather), "gather", 0);
    class_addmethod(c, as_method(blobtest), "blobtest", 0);
    class_addmethod(c, as_method(print), "print", 0);
    class_addmethod(c, as_method(dblclick), "dblclick", ATOM_CCALL, 0);
    class_parameter_init(c);
    class_register(sym("box"), c);
    // Set last, so that param_tester_new finds only a fully registered class.
    g_class = c;
}
