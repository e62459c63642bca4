// eventreporter: the object class that reports the calling thread's event context.
#include "vek_eventcontext.h"

#include <iterator>
#include <utility>

#include "app/app_init.h"
#include "patcher/jpatcher.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_oldstyle.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Answers a message by sending out "event" followed by six atoms that describe what the calling
// thread is working on. eventreporter_anything fetches the thread's current context, turns its
// kind and variant into names through the two tables, and leaves the last three atoms, about the
// owning object, to eventreporter_objectatoms. eventreporter_init has to run before an object can
// be made, because eventreporter_new allocates from the class it stores.
struct t_eventreporter {
    t_object ob;
    t_outlet *outlet;
};

t_class *g_reporterclass = nullptr;

// Indexed by the context's kind, so the order is fixed: 3 is "class_queue", 4 "class_scheduler", 8
// "class_loading".
constexpr const char *kClassNames[] = {"class_unknown", "class_startup",   "class_ui",
                                       "class_queue",   "class_scheduler", "class_sysqueue",
                                       "class_audio",   "class_midi",      "class_loading"};

struct VariantName {
    t_atom_long variant;
    const char *name;
};

// Searched by value, since variants are not small consecutive numbers (loadbang is 1025); the
// order of the rows does not matter.
constexpr VariantName kVariantNames[] = {
    {EVENTCONTEXT_VARIANT_NONE, "variant_none"},
    {EVENTCONTEXT_VARIANT_COMMAND, "variant_command"},
    {EVENTCONTEXT_VARIANT_MOUSE, "variant_mouse"},
    {EVENTCONTEXT_VARIANT_KEYBOARD, "variant_keyboard"},
    {EVENTCONTEXT_VARIANT_ENTERTEXT, "variant_entertext"},
    {EVENTCONTEXT_VARIANT_PAINT, "variant_paint"},
    {EVENTCONTEXT_VARIANT_WINDOW, "variant_window"},
    {EVENTCONTEXT_VARIANT_CONSTRUCTION, "variant_construction"},
    {EVENTCONTEXT_VARIANT_LOADBANG, "variant_loadbang"}};

t_symbol *eventreporter_classname(t_atom_long kind) {
    // The nine names cover kinds 0 to 8; -1 or 9 gives "class_other" instead of reading outside
    // the table.
    bool known = kind >= 0 && kind < static_cast<t_atom_long>(std::size(kClassNames));
    return gensym(known ? kClassNames[kind] : "class_other");
}

t_symbol *eventreporter_variantname(t_atom_long variant) {
    for (const VariantName &v : kVariantNames)
        if (v.variant == variant) return gensym(v.name);
    return gensym("variant_other");
}

// The symbol value of the object's attribute, or null when it has none or it is empty.
t_symbol *eventreporter_attrsym(t_object *x, const char *name) {
    if (!x) return nullptr;
    t_symbol *value = object_attr_getsym(x, gensym(name));
    return value && value->s_name[0] ? value : nullptr;
}

// Atoms 4 to 6: the object's class, its top-level patcher's file and the project's name.
void eventreporter_objectatoms(t_object *x, t_atom *out) {
    // All three atoms are filled first, so every early return below leaves valid output.
    t_symbol *none = gensym("<none>");
    for (int i = 0; i < 3; ++i)
        atom_setsym(out + i, none);
    if (!x || !object_valid(x)) return;
    atom_setsym(out, object_classname(x));
    t_object *top = object_gettoppatcher(x);
    t_object *project = nullptr;
    if (top) {
        t_symbol *file = object_attr_getsym(top, gensym("filename"));
        atom_setsym(out + 1, file && file->s_name[0] ? file : gensym("patcher_untitled"));
        project = object_attr_getobj(top, gensym("project"));
    } else if (object_classname(x) == gensym("project")) {
        project = x;
    }
    if (!project || !object_valid(project)) return;
    t_symbol *name = eventreporter_attrsym(project, "name");
    atom_setsym(out + 2, name ? name : gensym("project_untitled"));
}

void *eventreporter_anything(t_eventreporter *x, t_symbol *, short, t_atom *) {
    t_atom out[6];
    t_eventcontext *context = eventcontext_get();
    if (!context) object_post(&x->ob, "no event context");
    atom_setsym(out, context ? eventreporter_classname(context->kind) : gensym("<none>"));
    atom_setsym(out + 1, context ? eventreporter_variantname(context->variant) : gensym("<none>"));
    atom_setlong(out + 2, context ? context->value : 0);
    eventreporter_objectatoms(context ? context->object : nullptr, out + 3);
    outlet_anything(x->outlet, gensym("event"), 6, out);
    return nullptr;
}

void *eventreporter_new(t_symbol *, short, t_atom *) {
    auto *x = static_cast<t_eventreporter *>(object_alloc(g_reporterclass));
    if (x) x->outlet = outlet_new(x, nullptr);
    return x;
}

} // namespace

void eventreporter_init() {
    // Repeated calls do nothing once the class exists; after a failed class_new the pointer is
    // still null, so a later call tries again.
    if (g_reporterclass) return;
    t_class *c = class_new("eventreporter", as_method(eventreporter_new), nullptr,
                           sizeof(t_eventreporter), nullptr, ATOM_LISTARGS, 0);
    if (!c) return;
    class_addmethod(c, as_method(eventreporter_anything), "anything", ATOM_LISTARGS, 0);
    class_register(gensym("box"), c);
    g_reporterclass = c;
}
