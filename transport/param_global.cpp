// parameter colours: the one "param_global" object, holding the table of current parameter
// colours that a host replaces with "colors_changed", the list of the colour names, and the class
// colour attributes registered to follow a named colour through their object defaults.
#include <cstdio>
#include <iterator>

#include "runtime/host/nativecall.h"
#include "runtime/host/servicehooks.h"
#include "transport/parameter.h"
#include "transport/parameter_internal.h"
#include "transport/transport_init.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_hashtab.h"
#include "vek_linklist.h"
#include "vek_object.h"
#include "vek_parameter.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Keeps one shared object that maps parameter colour names to current colours and pushes them into
// the object defaults of classes that asked to follow them. A class registers an attribute with a
// colour name; the pair is remembered and its default entry is set up at once. When a host sends
// "colors_changed", the new colours are merged into the table and then each registered pair is
// written again. Reading a colour tries the table first and falls back to the built-in list. The
// object is created on first use and found again through a symbol's s_thing, so registration and
// reading need no setup call.
struct ColorName {
    const char *name;
    unsigned char red, green, blue;
};

// The parameter colours in list order, with the colour each has until a host sets one.
constexpr ColorName kColors[] = {
    {"surface_bg", 170, 178, 183},
    {"control_bg", 146, 157, 168},
    {"control_text_bg", 232, 232, 232},
    {"control_fg", 0, 5, 20},
    {"control_fg_on", 0, 0, 0},
    {"control_fg_off", 0, 0, 0},
    {"control_selection", 234, 242, 14},
    {"control_zombie", 208, 216, 226},
    {"value_arc", 242, 96, 0},
    {"value_bar", 242, 193, 79},
    {"active_automation", 255, 0, 97},
    {"inactive_automation", 192, 200, 214},
    {"macro_assigned", 0, 218, 72},
    {"contrast_frame", 70, 83, 102},
    {"key_assignment", 255, 100, 0},
    {"midi_assignment", 68, 55, 255},
    {"macro_assignment", 0, 218, 72},
    {"assignment_text_bg", 217, 221, 226},
    {"control_fg_zombie", 103, 116, 140},
    {"value_arc_zombie", 192, 200, 214},
    {"numbox_triangle", 255, 97, 0},
    {"macro_title", 217, 221, 226},
    {"selection", 249, 210, 14},
    {"led_bg", 127, 134, 147},
};

// One class colour attribute that follows a parameter colour.
struct RegisteredColor {
    t_class *c;
    t_symbol *attrname;
    t_symbol *colorname;
};

// The t_object has to stay the first member, because pointers to it are cast to ParamGlobal and
// back.
struct ParamGlobal {
    t_object ob;
    t_hashtab *colors;      // colour name -> t_jrgba block owned by the table
    t_linklist *registered; // RegisteredColor blocks, owned
    t_linklist *names;      // the colour-name symbols in list order
    t_object *defaults;     // the object defaults, not owned
};

t_class *g_class = nullptr;

t_symbol *sym(const char *s) {
    return gensym(s);
}

// Null until param_global_get has created the object and stored it in this symbol.
ParamGlobal *instance() {
    return reinterpret_cast<ParamGlobal *>(sym("param_global_instance")->s_thing);
}

// Symbols are unique per text, so comparing pointers is enough. A missing name, list or object
// gives -1.
t_atom_long name_index(ParamGlobal *g, t_symbol *name) {
    if (!g || !g->names || !name) return -1;
    t_atom_long n = linklist_getsize(g->names);
    for (t_atom_long i = 0; i < n; ++i)
        if (linklist_getindex(g->names, i) == name) return i;
    return -1;
}

// The colour the table holds for the name (not copied), or null.
t_jrgba *table_color(ParamGlobal *g, t_symbol *name) {
    t_object *value = nullptr;
    if (!g || !g->colors || hashtab_lookup(g->colors, name, &value) != VEK_ERR_NONE) return nullptr;
    return reinterpret_cast<t_jrgba *>(value);
}

// Joins class name and attribute name with an underscore: class "dial" with attribute "bgcolor"
// gives "dial_bgcolor". Text beyond 511 characters is cut off.
t_symbol *default_name(t_class *c, t_symbol *attrname) {
    char text[512];
    std::snprintf(text, sizeof text, "%s_%s", class_nameget(c)->s_name, attrname->s_name);
    return sym(text);
}

// The object defaults, asked for when first needed: classes register their colours before the
// defaults object exists.
t_object *defaults_of(ParamGlobal *g) {
    // While the hook is unset or returns null, nothing is remembered, so the next call asks again.
    if (!g->defaults && defaults_hooks().defaults_getobject)
        g->defaults = defaults_hooks().defaults_getobject();
    return g->defaults;
}

// Sets the named default of the registered attribute to the colour.
void set_default(ParamGlobal *g, const RegisteredColor &r, const t_jrgba *color) {
    if (!defaults_of(g)) return;
    // The entry is initialised before any value is written to it. With a null colour the work ends
    // there, and a later "colors_changed" can supply the value.
    t_symbol *entry = default_name(r.c, r.attrname);
    object_method(g->defaults, sym("initnameddefault"), g->defaults, entry);
    if (!color) return;
    double parts[4] = {color->red, color->green, color->blue, color->alpha};
    object_attr_setdouble_array(g->defaults, entry, 4, parts);
}

// A colour read from the atoms of a dictionary entry: numbers in the order red, green, blue,
// alpha; parts not given are black with alpha 1. False when the atoms hold no number.
bool read_color(t_atom_long ac, const t_atom *av, t_jrgba *out) {
    // Atoms 1.0 and 0.5 alone give red 1, green 0.5, blue 0, alpha 1. Atoms after the fourth are
    // ignored, but a non-number among the first four rejects the whole colour.
    double parts[4] = {0, 0, 0, 1};
    t_atom_long given = 0;
    for (t_atom_long i = 0; i < ac && given < 4; ++i) {
        if (av[i].a_type != ATOM_LONG && av[i].a_type != ATOM_FLOAT) return false;
        parts[given++] = atom_getfloat(&av[i]);
    }
    if (given == 0) return false;
    *out = t_jrgba{parts[0], parts[1], parts[2], parts[3]};
    return true;
}

// An existing block is overwritten in place, so pointers obtained from table_color stay valid and
// show the new colour. A new block belongs to the table once stored; if storing fails it is freed
// here.
void store_color(ParamGlobal *g, t_symbol *name, const t_jrgba &color) {
    if (t_jrgba *held = table_color(g, name)) {
        *held = color;
        return;
    }
    auto *block = static_cast<t_jrgba *>(sysmem_newptr(sizeof(t_jrgba)));
    if (!block) return;
    *block = color;
    if (hashtab_storeflags(g->colors, name, reinterpret_cast<t_object *>(block), OBJ_FLAG_DATA) !=
        VEK_ERR_NONE)
        sysmem_freeptr(block);
}

// Merges the dictionary into the table, then reapplies the registered attributes. Colours the
// dictionary doesn't mention keep their earlier value, and a null dictionary only reapplies.
void *colors_changed(ParamGlobal *g, t_dictionary *d) {
    if (!g->colors) return nullptr;
    if (d) {
        t_atom_long n = 0;
        t_symbol **keys = nullptr;
        dictionary_getkeys_ordered(d, &n, &keys);
        for (t_atom_long i = 0; i < n; ++i) {
            t_atom_long ac = 0;
            t_atom *av = nullptr;
            t_jrgba color{};
            // An entry that can't be read as a colour is skipped and leaves the held colour
            // untouched.
            if (dictionary_getatoms(d, keys[i], &ac, &av) == VEK_ERR_NONE &&
                read_color(ac, av, &color))
                store_color(g, keys[i], color);
        }
        if (keys) dictionary_freekeys(d, n, keys);
    }
    t_atom_long count = g->registered ? linklist_getsize(g->registered) : 0;
    for (t_atom_long i = 0; i < count; ++i) {
        auto *r = static_cast<RegisteredColor *>(linklist_getindex(g->registered, i));
        // Names outside the colour list may sit in the table, but attributes registered under them
        // are passed over here.
        if (!r || name_index(g, r->colorname) < 0) continue;
        const t_jrgba *color = table_color(g, r->colorname);
        // The built-in colours are not used at this point: a listed name the table has no colour
        // for is only reported, and its default stays as it was.
        if (!color)
            cpost("missing colorname in ColorsChanged(): %s\n", r->colorname->s_name);
        else
            set_default(g, *r, color);
    }
    return nullptr;
}

void *index_to_colorname(ParamGlobal *g, t_atom_long index) {
    if (!g->names || index < 0 || index >= linklist_getsize(g->names)) return nullptr;
    return linklist_getindex(g->names, index);
}

// The index travels in the pointer-sized return value; an unknown name comes back as -1, not as
// null.
void *colorname_to_index(ParamGlobal *g, t_symbol *name) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(name_index(g, name)));
}

void *getdefaults(ParamGlobal *g) {
    return defaults_of(g);
}

// The flags decide ownership: names only refers to its symbols, while registered frees its blocks
// when they are deleted. The colour table and the name list are also published through two
// symbols, which param_global_free has to clear again.
void *param_global_new() {
    auto *g = static_cast<ParamGlobal *>(object_alloc(g_class));
    if (!g) return nullptr;
    g->colors = hashtab_new(0);
    g->registered = linklist_new();
    g->names = linklist_new();
    if (g->names) linklist_flags(g->names, OBJ_FLAG_REF);
    if (g->registered) linklist_flags(g->registered, OBJ_FLAG_DATA);
    for (const ColorName &c : kColors)
        if (g->names) linklist_append(g->names, sym(c.name));
    sym("rova_current_colors")->s_thing = reinterpret_cast<t_object *>(g->colors);
    sym("rova_color_list")->s_thing = reinterpret_cast<t_object *>(g->names);
    return g;
}

} // namespace

// Repeated calls do nothing once the class exists. If class_new fails, g_class stays null and a
// later call tries again.
void param_global_initclass() {
    if (g_class) return;
    t_class *c = class_new("param_global", as_method(param_global_new), nullptr,
                           sizeof(ParamGlobal), nullptr, 0);
    if (!c) return;
    class_addmethod(c, as_method(colors_changed), "colors_changed", ATOM_CCALL, 0);
    class_addmethod(c, as_method(index_to_colorname), "index_to_colorname", ATOM_CCALL, 0);
    class_addmethod(c, as_method(colorname_to_index), "colorname_to_index", ATOM_CCALL, 0);
    class_addmethod(c, as_method(getdefaults), "getdefaults", ATOM_CCALL, 0);
    class_register(sym("nobox"), c);
    // param_global_new allocates from g_class, so it must be set before the first object is made.
    g_class = c;
}

// Creates the class and the object on the first call; later calls return the same object.
t_object *param_global_get() {
    if (ParamGlobal *g = instance()) return &g->ob;
    param_global_initclass();
    auto *g = static_cast<ParamGlobal *>(object_new(sym("nobox"), sym("param_global")));
    if (!g) return nullptr;
    sym("param_global_instance")->s_thing = &g->ob;
    return &g->ob;
}

// Releases the containers but not the object, which stays reachable through its symbol with null
// members. After this, colour reads fall back to the built-in values, and registrations and
// "colors_changed" do nothing.
void param_global_free() {
    auto *g = reinterpret_cast<ParamGlobal *>(param_global_get());
    if (!g) return;
    if (g->registered) {
        // Deleting from the end means no remaining entry has to change its index.
        while (linklist_getsize(g->registered) > 0)
            linklist_deleteindex(g->registered, linklist_getsize(g->registered) - 1);
        object_free(g->registered);
        g->registered = nullptr;
    }
    if (g->colors) object_free(g->colors);
    g->colors = nullptr;
    sym("rova_current_colors")->s_thing = nullptr;
    sym("rova_color_list")->s_thing = nullptr;
    if (g->names) object_free(g->names);
    g->names = nullptr;
}

// Only names in the built-in list are accepted, even if the table holds others. Without an out
// pointer the call just tells whether the name is known.
t_errcode object_parameter_color_get(t_object *, t_symbol *name, t_jrgba *out) {
    auto *g = reinterpret_cast<ParamGlobal *>(param_global_get());
    t_atom_long index = -1;
    for (size_t i = 0; i < std::size(kColors); ++i)
        if (name && sym(kColors[i].name) == name) index = static_cast<t_atom_long>(i);
    if (!out) return index < 0 ? VEK_ERR_GENERIC : VEK_ERR_NONE;
    // Alpha is set even when the name is unknown; red, green and blue are then left as the caller
    // had them.
    out->alpha = 1;
    if (index < 0) return VEK_ERR_GENERIC;
    if (const t_jrgba *color = table_color(g, name)) {
        *out = *color;
        return VEK_ERR_NONE;
    }
    // Bytes are scaled to the range 0 to 1: "surface_bg" has red 170, which becomes about 0.667.
    const ColorName &c = kColors[index];
    *out = t_jrgba{c.red / 255.0, c.green / 255.0, c.blue / 255.0, 1};
    return VEK_ERR_NONE;
}

// The result is VEK_ERR_NONE even when nothing could be registered. Registering the same attribute
// twice keeps two entries, both applied at each change.
t_errcode class_parameter_register_default_color(t_class *c, t_symbol *attrname,
                                                 t_symbol *colorname) {
    auto *g = reinterpret_cast<ParamGlobal *>(param_global_get());
    if (!g || !c || !attrname || !colorname || !g->registered) return VEK_ERR_NONE;
    auto *r = static_cast<RegisteredColor *>(sysmem_newptr(sizeof(RegisteredColor)));
    if (!r) {
        error("sysmem_newptr: unable to allocate block of size %d!\n",
              static_cast<int>(sizeof(RegisteredColor)));
        return VEK_ERR_NONE;
    }
    *r = RegisteredColor{c, attrname, colorname};
    linklist_append(g->registered, r);
    // If the table has no colour for the name yet, this only creates the default entry.
    set_default(g, *r, table_color(g, colorname));
    return VEK_ERR_NONE;
}
