// preferences: typed attributes of the application object, defined on class "vek", read from
// "vekpreferences.vekpref" at start-up and written back at shutdown.
#include "app/preferences_internal.h"

#include "app/preferences.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "app/app_init.h"
#include "app/appfile_internal.h"
#include "app/translate.h"
#include "app/vekapp.h"
#include "app/vekapp_internal.h"
#include "runtime/host/atom.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/platform_files.h"
#include "runtime/host/platform_process.h"
#include "runtime/host/sched.h"
#include "runtime/host/sysmem.h"
#include "runtime/host/sysqelem.h"
#include "runtime/host/systimer.h"
#include "runtime/host/wakeup.h"
#include "runtime/system/replacefile.h"
#include "storage/formats/prototype.h"
#include "ui/ui_init.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_json.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_preferences.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr const char *kPreferencesFile = "vekpreferences.vekpref";
constexpr const char *kSkippedKeys[] = {"fallback_fontname", "objectpalette_bgcolor",
                                        "setmixerasyncmode", "politeautocompletion"};

t_dictionary *g_stored = nullptr; // the file read at start-up, until shutdown
t_dictionary *g_storedsub = nullptr;
bool g_applyingdefaults = false;

float g_fontsize = 12.0f;
t_symbol *g_systemfont = nullptr;
t_symbol *g_twobyte = nullptr;
t_atom_long g_disablewindowanimation = 0;
double g_grid[2] = {15.0, 15.0};
char g_nativetext = 0;
float g_subpixelmax = 16.0f;

t_symbol *sym(const char *s) {
    return gensym(s);
}

// Getters fill one atom (a new array when the caller gave none).
void *pref_getone(t_atom_long *ac, t_atom **av, const t_atom &value) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != VEK_ERR_NONE) return reinterpret_cast<void *>(-4);
    **av = value;
    return nullptr;
}

void *pref_getlong(t_atom_long *ac, t_atom **av, t_atom_long v) {
    t_atom a;
    atom_setlong(&a, v);
    return pref_getone(ac, av, a);
}

void *pref_getfloat(t_atom_long *ac, t_atom **av, double v) {
    t_atom a;
    atom_setfloat(&a, v);
    return pref_getone(ac, av, a);
}

void *pref_getsym(t_atom_long *ac, t_atom **av, t_symbol *v) {
    t_atom a;
    atom_setsym(&a, v ? v : sym(""));
    return pref_getone(ac, av, a);
}

bool pref_has(t_atom_long ac, t_atom *av) {
    return ac > 0 && av;
}

// The attribute-attributes of a definition.
void pref_addattrattr_sym(t_class *c, const char *name, const char *attr, t_symbol *value) {
    t_atom a;
    atom_setsym(&a, value);
    class_attr_addattr_atoms(c, name, attr, sym("symbol"), 0, 1, &a);
}

void pref_addattrattr_long(t_class *c, const char *name, const char *attr, t_atom_long value) {
    t_atom a;
    atom_setlong(&a, value);
    class_attr_addattr_atoms(c, name, attr, sym("long"), 0, 1, &a);
}

t_symbol *pref_label(const char *label) {
    t_symbol *text = gensym_tr(label);
    if (!std::strchr(text->s_name, ' ')) return text;
    return gensym((std::string("\"") + text->s_name + "\"").c_str());
}

void pref_describe(t_class *c, const char *name, const char *label, const char *style,
                   const char *category, t_atom_long flags) {
    if (category) pref_addattrattr_sym(c, name, "category", gensym_tr(category));
    if (label) pref_addattrattr_sym(c, name, "label", pref_label(label));
    if (style) pref_addattrattr_sym(c, name, "style", sym(style));
    if (flags & PREFERENCES_FLAGS_INVISIBLE) pref_addattrattr_long(c, name, "invisible", 1);
    if (!(flags & PREFERENCES_FLAGS_DONTSAVE)) pref_addattrattr_long(c, name, "save", 1);
}

void pref_addpointer(t_class *c, const char *name, const char *attr, void *p) {
    t_atom a;
    atom_setobj(&a, p);
    class_attr_addattr_atoms(c, name, attr, sym("pointer"), 0, 1, &a);
}

t_symbol *pref_attrname(t_object *attr) {
    return attr ? reinterpret_cast<t_attribute *>(attr)->a_name : nullptr;
}

void *pref_attrpointer(t_object *attr, const char *which) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    void *value = nullptr;
    t_class *c = vek_class();
    t_symbol *name = pref_attrname(attr);
    if (c && name && class_attr_attr_getvalueof(c, name, sym(which), &ac, &av) == 0 && ac > 0)
        value = atom_getobj(av);
    if (av) sysmem_freeptr(av);
    return value;
}

void *preferences_optionget(t_object *, t_object *attr, t_atom_long *ac, t_atom **av) {
    auto *p = static_cast<char *>(pref_attrpointer(attr, "optionpointer"));
    if (!p) return nullptr;
    return pref_getlong(ac, av, static_cast<signed char>(*p));
}

void *preferences_optionset(t_object *, t_object *attr, t_atom_long ac, t_atom *av) {
    auto *p = static_cast<char *>(pref_attrpointer(attr, "optionpointer"));
    if (!p || !pref_has(ac, av)) return nullptr;
    *p = static_cast<char>(atom_getlong(av));
    if (auto notify =
            reinterpret_cast<void (*)(t_object *, t_atom_long)>(pref_attrpointer(attr, "notifier")))
        notify(attr, static_cast<signed char>(*p));
    return nullptr;
}

// Option bytes held by the application core, with their start values.
struct OptionRow {
    const char *name;
    const char *label;
    const char *category;
    t_atom_long flags;
    char value;
};

OptionRow g_options[] = {
    {"overdrive", "Overdrive", "Scheduler", 0, 0},
    {"allwindowsactive", "All Windows Active", "Interface", 0, 0},
    {"autofixwidth", "Auto Fix Width", "Font", 0, 1},
    {"segpatchcords", "Segmented Patch Cords", "Patching", 0, 0},
    {"assistance", "Assistance Bubbles", "Assistance", 0, 1},
    {"layoutbubbles", "Layout Bubbles", "Assistance", 0, 1},
    {"vekatstartup", "Vek Window at Startup", "Windows", 1, 1},
    {"filebrowseratstartup", "File Browser at Startup", "Browser", 1, 0},
    {"helpinlockedpatchers", "Help In Locked Patchers", "Assistance", 0, 0},
    {"savedialogshowsfilelocation", "Save Dialog Shows File Location", "Interface", 0, 0},
    {"autocompletion", "Object Box Autocompletion", "Patching", 0, 1},
    {"autoboxedit_patching", "Typing Automatically Edits Selected Box (patching mode)", "Patching",
     0, 0},
    {"autoboxedit_presentation", "Typing Automatically Edits Selected Box (presentation mode)",
     "Patching", 0, 0},
    {"selecttextonclick_patching", "Edit Box on Click (patching mode)", "Patching", 0, 0},
    {"selecttextonclick_presentation", "Edit Box on Click (presentation mode)", "Patching", 0, 0},
    {"probeenable", "Probing", "Debugging", 0, 0},
    {"gridsnapdefault", "Snap to Grid (default for new patchers)", "Patching", 0, 0},
    {"gridshowdefault", "Show Grid (default for new patchers)", "Patching", 0, 0},
    {"snaptoobjectsdefault", "Snap to Objects (default for new patchers)", "Patching", 0, 1},
    {"disableschedstop", "Disable Scheduler Stopping", "Debugging", 0, 0},
    {"showwelcome", "Show Welcome Screen", "Interface", 0, 1},
    {"bigwheel", "Large Circular Menu", "Interface", 0, 0},
    {"buttonfirst", "Show Circular Menu After Click", "Interface", 0, 0},
    {"fixwidthonfontchange", "Fix Width on Font Change", "Font", 0, 1},
    {"quitonlastwindowclosed", "Exit on Last Window Closed", "Interface", 0, 1},
    {"enablerefresh", "Enable Refresh", "Scheduler", 0, 1},
};

// The application's overdrive switch: the scheduler hears of the change before it is stored.
void pref_overdrivechanged(t_object *, t_atom_long value) {
    static char previous = 0;
    sched_overdrivechanged(value, previous);
    previous = static_cast<char>(value);
    std::atomic_ref<char>(*app_overdrive()).store(static_cast<char>(value));
    wakeup_all(); // the poll moves to the other timer
}

method pref_notifier(const char *name) {
    if (!std::strcmp(name, "overdrive")) return as_method(pref_overdrivechanged);
    return nullptr;
}

// Getters and setters of the preferences held in program variables.
#define VEK_PREF_GET(fn, expr)                                                                     \
    void *fn(t_object *, t_object *, t_atom_long *ac, t_atom **av) {                               \
        return expr;                                                                               \
    }

VEK_PREF_GET(get_fontsize, pref_getfloat(ac, av, g_fontsize))
VEK_PREF_GET(get_systemfont, pref_getsym(ac, av, g_systemfont))
VEK_PREF_GET(get_twobyte, pref_getsym(ac, av, g_twobyte))
VEK_PREF_GET(get_nativetext, pref_getlong(ac, av, g_nativetext))
VEK_PREF_GET(get_subpixel, pref_getfloat(ac, av, static_cast<t_atom_long>(g_subpixelmax)))
VEK_PREF_GET(get_windowanimation, pref_getlong(ac, av, g_disablewindowanimation))
VEK_PREF_GET(get_fixwidthratio, pref_getfloat(ac, av, app_settings().fixwidthratio))
VEK_PREF_GET(get_refreshrate, pref_getfloat(ac, av, sysqelem_getinterval()))
VEK_PREF_GET(get_sleep, pref_getfloat(ac, av, static_cast<double>(app_settings().sleep)))
VEK_PREF_GET(get_interval, pref_getfloat(ac, av, systimer_getrequestedinterval()))
VEK_PREF_GET(get_eventinterval, pref_getlong(ac, av, vek_eventinterval()))
VEK_PREF_GET(get_slop, pref_getfloat(ac, av, sched_getslop()))
VEK_PREF_GET(get_pollthrottle, pref_getlong(ac, av, sched_getpollthrottle()))
VEK_PREF_GET(get_queuethrottle, pref_getlong(ac, av, sched_getqueuethrottle()))
VEK_PREF_GET(get_sysqelemthrottle, pref_getlong(ac, av, sysqelem_getthrottle()))

#undef VEK_PREF_GET

void *get_grid(t_object *, t_object *, t_atom_long *ac, t_atom **av) {
    char alloc = 0;
    if (atom_alloc_array(2, ac, av, &alloc) != VEK_ERR_NONE) return reinterpret_cast<void *>(-4);
    atom_setfloat(*av, g_grid[0]);
    if (*ac > 1) atom_setfloat(*av + 1, g_grid[1]);
    return nullptr;
}

// Setters that store the first atom when there is one.
#define VEK_PREF_SET(fn, stmt)                                                                     \
    void *fn(t_object *, t_object *, t_atom_long ac, t_atom *av) {                                 \
        if (pref_has(ac, av)) stmt;                                                                \
        return nullptr;                                                                            \
    }

VEK_PREF_SET(set_fontsize, g_fontsize = static_cast<float>(atom_getfloat(av)))
VEK_PREF_SET(set_twobyte, g_twobyte = atom_gettype(av) == ATOM_SYM ? atom_getsym(av) : sym(""))
VEK_PREF_SET(set_nativetext, g_nativetext = static_cast<char>(atom_getlong(av)))
VEK_PREF_SET(set_subpixel, g_subpixelmax = static_cast<float>(atom_getfloat(av)))
VEK_PREF_SET(set_fixwidthratio, app_settings().fixwidthratio = atom_getfloat(av))
VEK_PREF_SET(set_sleep, preferences_setsleep(static_cast<t_atom_long>(atom_getfloat(av))))
VEK_PREF_SET(set_interval,
             systimer_setrequestedinterval(std::max(1.0, static_cast<double>(atom_getfloat(av)))))
VEK_PREF_SET(set_eventinterval, object_attr_setlong(&vek_object()->ob, sym("eventinterval"),
                                                    std::max<t_atom_long>(1, atom_getlong(av))))
VEK_PREF_SET(set_pollthrottle, sched_setpollthrottle(atom_getlong(av), nullptr))
VEK_PREF_SET(set_queuethrottle, sched_setqueuethrottle(atom_getlong(av), nullptr))

#undef VEK_PREF_SET

void *set_systemfont(t_object *, t_object *, t_atom_long ac, t_atom *av) {
    if (!pref_has(ac, av)) return nullptr;
    g_systemfont = atom_gettype(av) == ATOM_SYM ? atom_getsym(av) : sym("");
    if (!g_applyingdefaults) object_method(vek_object(), sym("refresh"));
    return nullptr;
}

void *set_windowanimation(t_object *, t_object *, t_atom_long ac, t_atom *av) {
    if (!pref_has(ac, av)) return nullptr;
    g_disablewindowanimation = atom_getlong(av) ? 1 : 0;
    init_windowanimation();
    return nullptr;
}

void *set_grid(t_object *, t_object *, t_atom_long ac, t_atom *av) {
    if (ac < 2 || !av) return nullptr;
    for (int i = 0; i < 2; ++i) {
        double v = atom_getfloat(av + i);
        if (v > 1) g_grid[i] = v;
    }
    return nullptr;
}

void *set_refreshrate(t_object *, t_object *, t_atom_long ac, t_atom *av) {
    if (pref_has(ac, av) && atom_getfloat(av) > 0) sysqelem_setinterval(atom_getfloat(av));
    return nullptr;
}

void *set_slop(t_object *, t_object *, t_atom_long ac, t_atom *av) {
    if (pref_has(ac, av) && atom_getfloat(av) != -1) sched_setslop(atom_getfloat(av));
    return nullptr;
}

void *set_sysqelemthrottle(t_object *, t_object *, t_atom_long ac, t_atom *av) {
    if (pref_has(ac, av) && atom_getlong(av) != -1) sysqelem_setthrottle(atom_getlong(av));
    return nullptr;
}

// The preferences that forward to an attribute of the application object.
void *forward_get(t_object *x, t_object *attr, t_atom_long *ac, t_atom **av) {
    t_symbol *name = pref_attrname(attr);
    if (!name || std::strncmp(name->s_name, "set", 3) != 0) return nullptr;
    return reinterpret_cast<void *>(
        static_cast<t_ptr_int>(object_attr_getvalueof(x, sym(name->s_name + 3), ac, av)));
}

void *forward_set(t_object *x, t_object *attr, t_atom_long ac, t_atom *av) {
    t_symbol *name = pref_attrname(attr);
    if (!name || std::strncmp(name->s_name, "set", 3) != 0 || !pref_has(ac, av)) return nullptr;
    object_attr_setvalueof(x, sym(name->s_name + 3), ac, av);
    return nullptr;
}

struct PrefRow {
    const char *name;
    const char *type;
    const char *label;
    const char *category;
    const char *style;
    t_atom_long flags;
    method get; // both null: the value lives in the attribute
    method set;
    const char *enumvals; // or null
    bool basic;
};

} // namespace

void preferences_setsleep(t_atom_long ms) {
    if (ms >= 0) app_settings().sleep = ms;
}

t_atom_long preferences_getsleep() {
    return app_settings().sleep;
}

t_object *preferences_class_define(t_class *c, const char *name, const char *type,
                                   const char *label, const char *style, const char *category,
                                   t_atom_long, method get, method set, t_atom_long flags) {
    if (!c || !name) return nullptr;
    t_object *attr = attribute_new(name, sym(type ? type : "atom"), flags, get, set);
    if (!attr || class_addattr(c, attr) != VEK_ERR_NONE) return nullptr;
    pref_describe(c, name, label, style, category, flags);
    return attr;
}

t_object *preferences_class_defineoption(t_class *c, const char *name, const char *label,
                                         const char *category, char *ptr, method notify,
                                         t_atom_long flags) {
    if (!c || !name) return nullptr;
    method get = ptr ? as_method(preferences_optionget) : nullptr;
    method set = ptr ? as_method(preferences_optionset) : nullptr;
    t_object *attr = attribute_new(name, sym("char"), 0, get, set);
    if (!attr || class_addattr(c, attr) != VEK_ERR_NONE) return nullptr;
    pref_describe(c, name, label, "onoff", category, flags);
    if (ptr) pref_addpointer(c, name, "optionpointer", ptr);
    if (notify) pref_addpointer(c, name, "notifier", reinterpret_cast<void *>(notify));
    return attr;
}

t_object *preferences_define(const char *name, const char *type, const char *label,
                             const char *style, const char *category, t_atom_long attrflags,
                             method get, method set, t_atom_long flags) {
    t_class *c = vek_class();
    if (!c || !name) return nullptr;
    t_object *attr = class_attr_get(c, sym(name));
    if (!attr) {
        attr = attribute_new(name, sym(type ? type : "atom"), attrflags, get, set);
        if (!attr || class_addattr(c, attr) != VEK_ERR_NONE) return nullptr;
        pref_describe(c, name, label, style, category, flags);
        return attr;
    }
    pref_describe(c, name, label, style, category, flags);
    t_vek *v = vek_object();
    if (set && v) {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        if (object_attr_getvalueof(&v->ob, sym(name), &ac, &av) == VEK_ERR_NONE && ac > 0)
            reinterpret_cast<void *(*)(t_object *, t_object *, t_atom_long, t_atom *)>(set)(
                &v->ob, attr, ac, av);
        if (av) sysmem_freeptr(av);
    }
    if (set) object_method(attr, sym("setmethod"), sym("set"), set);
    if (get) object_method(attr, sym("setmethod"), sym("get"), get);
    return attr;
}

t_object *preferences_defineoption(const char *name, const char *label, const char *category,
                                   char *ptr, method notify, t_atom_long flags) {
    return preferences_class_defineoption(vek_class(), name, label, category, ptr, notify, flags);
}

char *app_option(const char *name) {
    for (OptionRow &o : g_options)
        if (name && !std::strcmp(o.name, name)) return &o.value;
    return nullptr;
}
// Defines one preference of a table, with its "basic" flag and enumerated values.
static void define_row(t_class *c, const PrefRow &r) {
    preferences_class_define(c, r.name, r.type, r.label, r.style, r.category, 0, r.get, r.set,
                             r.flags);
    if (r.basic) pref_addattrattr_long(c, r.name, "basic", 1);
    if (!r.enumvals) return;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    atom_setparse(&ac, &av, r.enumvals);
    class_attr_addattr_atoms(c, r.name, "enumvals", sym("atom"), 0, ac, av);
    sysmem_freeptr(av);
}

void preferences_defineall(t_class *c) {
    const PrefRow rows[] = {
        {"default_fontname", "symbol", "Default Font", "Font", "font", 0, nullptr, nullptr, nullptr,
         true},
        {"default_fontsize", "float32", "Default Font Size", "Font", "enum", 0,
         as_method(get_fontsize), as_method(set_fontsize),
         "8 9 10 11 12 13 14 16 18 20 24 30 36 48 64 72", true},
        {"system_fontname", "symbol", "System Font", "Font", "font", 0, as_method(get_systemfont),
         as_method(set_systemfont), nullptr, false},
        {"export_dpi", "long", "Export Image Resolution (DPI)", "Interface", "enum", 0, nullptr,
         nullptr, "72 96 150 300", false},
        {"twobytesourcemode", "symbol", "Two Byte Comment Import Encoding", "Font", "enum", 0,
         as_method(get_twobyte), as_method(set_twobyte), "Autodetect Shift-JIS Macroman", false},
    };
    for (const PrefRow &r : rows)
        define_row(c, r);
    pref_addattrattr_long(c, "system_fontname", "nofontpanel", 1);
    for (OptionRow &o : g_options) {
        if (!std::strcmp(o.name, "enablerefresh")) continue;
        preferences_class_defineoption(c, o.name, o.label, o.category, &o.value,
                                       pref_notifier(o.name), o.flags);
    }
    pref_addattrattr_long(c, "autoboxedit_patching", "basic", 1);
    const PrefRow more[] = {
        {"nativetextrendering", "char", "Native Text Rendering", "Font", "onoff", 0,
         as_method(get_nativetext), as_method(set_nativetext), nullptr, false},
        {"maxcharheightforsubpixelantialiasing", "float32",
         "Duz Font Size for Native Subpixel Antialiasing", "Font", nullptr, 0,
         as_method(get_subpixel), as_method(set_subpixel), nullptr, false},
        {"disablewindowanimation", "long", "Disable Window Animation", "Interface", "onoff", 0,
         as_method(get_windowanimation), as_method(set_windowanimation), nullptr, false},
        {"gridsizedefault", "float64", "Grid Size (default for new patchers)", "Patching", nullptr,
         0, as_method(get_grid), as_method(set_grid), nullptr, false},
        {"fixwidthratio", "float64", "Fix Width Ratio", "Patching", nullptr, 0,
         as_method(get_fixwidthratio), as_method(set_fixwidthratio), nullptr, false},
        {"refreshrate", "float64", "Refresh Rate (ms)", "Scheduler", nullptr, 0,
         as_method(get_refreshrate), as_method(set_refreshrate), nullptr, false},
    };
    for (const PrefRow &r : more)
        preferences_class_define(c, r.name, r.type, r.label, r.style, r.category, 0, r.get, r.set,
                                 r.flags);
    OptionRow &refresh =
        *std::find_if(std::begin(g_options), std::end(g_options),
                      [](const OptionRow &o) { return !std::strcmp(o.name, "enablerefresh"); });
    preferences_class_defineoption(c, refresh.name, refresh.label, refresh.category, &refresh.value,
                                   nullptr, refresh.flags);
    const PrefRow scheduler[] = {
        {"setsleep", "float64", "Sleep Interval (ms)", "Scheduler", nullptr, 3,
         as_method(get_sleep), as_method(set_sleep), nullptr, false},
        {"setinterval", "float64", "Scheduler Interval (ms)", "Scheduler", nullptr, 0,
         as_method(get_interval), as_method(set_interval), nullptr, true},
        {"seteventinterval", "long", "Event Interval (ms)", "Scheduler", nullptr, 0,
         as_method(get_eventinterval), as_method(set_eventinterval), nullptr, false},
        {"setslop", "float64", "Scheduler Slop (ms)", "Scheduler", nullptr, 0, as_method(get_slop),
         as_method(set_slop), nullptr, false},
        {"setpollthrottle", "long", "Poll Throttle", "Scheduler", nullptr, 0,
         as_method(get_pollthrottle), as_method(set_pollthrottle), nullptr, false},
        {"setqueuethrottle", "long", "Queue Throttle", "Scheduler", nullptr, 0,
         as_method(get_queuethrottle), as_method(set_queuethrottle), nullptr, false},
        {"setsysqelemthrottle", "long", "Redraw Queue Throttle", "Scheduler", nullptr, 0,
         as_method(get_sysqelemthrottle), as_method(set_sysqelemthrottle), nullptr, false},
        {"setmixergbitmode", "long", "Enable Mixer Crossfade (Adds Latency)", "Mixer", "enumindex",
         0, as_method(forward_get), as_method(forward_set), "Off On Auto", true},
        {"setmixerlatency", "float64", "Mixer Crossfade Latency", "Mixer", nullptr, 0,
         as_method(forward_get), as_method(forward_set), nullptr, false},
        {"setmixerramptime", "float64", "Mixer Crossfade Ramp Time", "Mixer", nullptr, 0,
         as_method(forward_get), as_method(forward_set), nullptr, false},
        {"setmixerparallel", "long", "Enable Mixer Parallel Processing", "Mixer", "onoff", 0,
         as_method(forward_get), as_method(forward_set), nullptr, true},
        {"setusedynamicdocs", "long", "Use New Documentation Rendering", "Interface", "onoff", 0,
         as_method(forward_get), as_method(forward_set), nullptr, false},
        {"setopenvekzip", "long", "Open Projects Extracted From .vekzip Files", "Interface",
         "onoff", 0, as_method(forward_get), as_method(forward_set), nullptr, false},
        {"setscrollbarmode", "long", "Show Scroll Bars", "Interface", "enumindex", 0,
         as_method(forward_get), as_method(forward_set), "Dynamically Always \"System Default\"",
         true},
    };
    for (const PrefRow &r : scheduler)
        define_row(c, r);
}

void preferences_applydefaults() {
    t_vek *v = vek_object();
    if (!v) return;
    g_applyingdefaults = true;
    object_attr_setsym(&v->ob, sym("default_fontname"), sym("Arial"));
    object_attr_setfloat(&v->ob, sym("default_fontsize"), 12.0f);
    object_attr_setsym(&v->ob, sym("system_fontname"), sym("Arial"));
    object_attr_setsym(&v->ob, sym("fallback_fontname"), sym(""));
    object_attr_setlong(&v->ob, sym("export_dpi"), 96);
    object_attr_setsym(&v->ob, sym("twobytesourcemode"), sym("Autodetect"));
    g_applyingdefaults = false;
}

// The accessors.

namespace {

t_object *pref_target() {
    t_vek *v = vek_object();
    return v ? &v->ob : nullptr;
}

} // namespace

t_symbol *preferences_getsym(const char *key) {
    t_object *x = pref_target();
    return x && key ? object_attr_getsym(x, sym(key)) : sym("");
}

t_atom_long preferences_getlong(const char *key) {
    t_object *x = pref_target();
    return x && key ? object_attr_getlong(x, sym(key)) : 0;
}

char preferences_getchar(const char *key) {
    return static_cast<char>(preferences_getlong(key));
}

t_errcode preferences_setsym(const char *key, t_symbol *value) {
    t_object *x = pref_target();
    if (!x || !key) return VEK_ERR_GENERIC;
    return object_attr_setsym(x, sym(key), value);
}

t_errcode preferences_setlong(const char *key, t_atom_long value) {
    t_object *x = pref_target();
    if (!x || !key) return VEK_ERR_GENERIC;
    return object_attr_setlong(x, sym(key), value);
}

t_errcode preferences_setchar(const char *key, char value) {
    return preferences_setlong(key, value);
}

t_errcode preferences_getatoms(const char *key, t_atom_long *argc, t_atom **argv) {
    t_object *x = pref_target();
    if (!x || !key) return VEK_ERR_GENERIC;
    return object_attr_getvalueof(x, sym(key), argc, argv);
}

t_errcode preferences_setatoms(const char *key, t_atom_long argc, t_atom *argv) {
    t_object *x = pref_target();
    if (!x || !key) return VEK_ERR_GENERIC;
    return object_attr_setvalueof(x, sym(key), argc, argv);
}

t_errcode preferences_getatomforkey(t_symbol *key, t_atom *value) {
    if (!g_storedsub) return VEK_ERR_GENERIC;
    return dictionary_getatom(g_storedsub, key, value);
}

// Reading and writing preferences-style files.

namespace {

bool pref_skipped(t_symbol *key) {
    for (const char *k : kSkippedKeys)
        if (!std::strcmp(key->s_name, k)) return true;
    return false;
}

// Gives the target an attribute of that name when it has none: a plain saved attribute.
void pref_ensureattr(t_object *target, t_symbol *key) {
    t_vek *v = vek_object();
    if (v && target == &v->ob) {
        t_class *c = vek_class();
        if (class_attr_get(c, key)) return;
        t_object *attr = attribute_new(key->s_name, nullptr, 0, nullptr, nullptr);
        if (attr && class_addattr(c, attr) == VEK_ERR_NONE)
            pref_addattrattr_long(c, key->s_name, "save", 1);
        return;
    }
    if (object_attr_get(target, key)) return;
    t_object *attr = attribute_new(key->s_name, nullptr, 0, nullptr, nullptr);
    if (!attr || object_addattr(target, attr) != VEK_ERR_NONE) return;
    t_atom one;
    atom_setlong(&one, 1);
    object_attr_addattr_atoms(target, key, "save", sym("long"), 0, 1, &one);
}

// The clones of the objects among the values read into each target (dictionaries, arrays),
// kept for the rest of the run: an attribute holds only their addresses, and the dictionary of
// the file is freed at shutdown or at the next read.
t_dictionary *pref_holder(t_object *target) {
    static auto *holders = new std::vector<std::pair<t_object *, t_dictionary *>>();
    for (const auto &[held, values] : *holders)
        if (held == target) return values;
    t_dictionary *values = dictionary_new();
    if (values) holders->emplace_back(target, values);
    return values;
}

bool pref_hasobjects(t_atom_long ac, const t_atom *av) {
    return std::any_of(av, av + ac, [](const t_atom &a) { return a.a_type == ATOM_OBJ; });
}

// A clone of the entry, alone under its key in a new dictionary; null when it cannot be made.
t_dictionary *pref_cloneentry(t_dictionary *sub, t_symbol *key) {
    t_dictionary *clone = dictionary_new();
    t_symbol *keys[] = {key, nullptr};
    if (clone && dictionary_copyentries(sub, clone, keys) == VEK_ERR_NONE &&
        dictionary_hasentry(clone, key))
        return clone;
    if (clone) object_free(clone);
    return nullptr;
}

// Sets the target's attribute from the entry of the file; a value with objects in it from a
// clone the holder keeps. The clone an earlier read left for the key goes once the attribute has
// let go of it.
void pref_setfromentry(t_object *target, t_dictionary *sub, t_symbol *key) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    t_dictionary *holder = pref_holder(target);
    if (!holder || dictionary_getatoms(sub, key, &ac, &av) != VEK_ERR_NONE) return;
    t_dictionary *clone = nullptr;
    if (pref_hasobjects(ac, av)) {
        clone = pref_cloneentry(sub, key);
        if (!clone) return;
        dictionary_getatoms(clone, key, &ac, &av);
    }
    object_attr_setvalueof(target, key, ac, av);
    dictionary_deleteentry(holder, key);
    // Should the holder not take the clone, it is left unfreed: the attribute refers to it.
    if (clone) dictionary_appenddictionary(holder, key, clone);
}

bool pref_saved(t_object *x, t_symbol *name) {
    return object_attr_attr_getlong(x, name, sym("save")) != 0;
}

bool pref_isprototype(t_dictionary *proto, t_symbol *name, t_atom_long ac, t_atom *av) {
    t_atom_long pc = 0;
    t_atom *pv = nullptr;
    if (!proto || dictionary_getatoms(proto, name, &pc, &pv) != VEK_ERR_NONE || pc != ac)
        return false;
    for (t_atom_long i = 0; i < ac; ++i)
        if (!atom_equal(pv + i, av + i)) return false;
    return true;
}

void pref_store(t_dictionary *out, t_object *x, t_symbol *name, t_atom_long mode,
                t_dictionary *proto) {
    if (!(mode & 1) && !pref_saved(x, name)) return;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(x, name, &ac, &av) == VEK_ERR_NONE && ac > 0 &&
        !((mode & 2) && pref_isprototype(proto, name, ac, av))) {
        // Objects in a value belong to whoever set it: the written dictionary only refers to them.
        if (ac == 1 && av->a_type == ATOM_OBJ)
            dictionary_appendobject_flags(out, name, static_cast<t_object *>(atom_getobj(av)),
                                          DICTIONARY_ENTRY_FLAG_NOTOWNED);
        else if (ac == 1)
            dictionary_appendatom(out, name, av);
        else
            dictionary_appendatoms_flags(out, name, ac, av, DICTIONARY_ENTRY_FLAG_NOTOWNED);
    }
    if (av) sysmem_freeptr(av);
}

std::string pref_jsontext(t_dictionary *d) {
    t_object *writer = static_cast<t_object *>(object_new(sym("nobox"), sym("jsonwriter")));
    if (!writer) return {};
    object_method(writer, sym("writedictionary"), d);
    t_handle *h = nullptr;
    object_method(writer, sym("getoutput"), &h);
    std::string text = h && h->h_data ? std::string(h->h_data) : std::string();
    object_free(writer);
    return text;
}

} // namespace

// The file's full name in the folder, whether or not it exists yet.
std::string pref_fullname(short path, const char *name) {
    char folder[MAX_PATH_CHARS];
    if (!name || path_topathname(path, "", folder) != 0) return {};
    std::string full = folder;
    if (full.empty() || full.back() != '/') full += '/';
    return full + name;
}

t_errcode preferences_readfile(short path, const char *name, t_object *target, t_symbol *key,
                               t_dictionary **dict, t_dictionary **sub) {
    t_dictionary *d = nullptr;
    if (dictionary_read(name, path, &d) != VEK_ERR_NONE || !d) return VEK_ERR_GENERIC;
    t_dictionary *s = nullptr;
    if (dictionary_getdictionary(d, key, &s) != VEK_ERR_NONE || !s) {
        object_free(d);
        return VEK_ERR_GENERIC;
    }
    t_atom_long count = 0;
    t_symbol **keys = nullptr;
    dictionary_getkeys_ordered(s, &count, &keys);
    for (t_atom_long i = 0; i < count; ++i) {
        if (pref_skipped(keys[i])) continue;
        pref_ensureattr(target, keys[i]);
        pref_setfromentry(target, s, keys[i]);
    }
    if (keys) dictionary_freekeys(s, count, keys);
    *dict = d;
    *sub = s;
    return VEK_ERR_NONE;
}

t_errcode preferences_writefile(t_atom_long mode, t_symbol *key, t_object *x, const char *name,
                                short path) {
    if (!x || !key || !name) return VEK_ERR_GENERIC;
    SysmemFailureWatch watch;
    t_dictionary *outer = dictionary_new();
    t_dictionary *inner = dictionary_new();
    t_dictionary *proto = dictionary_prototypefromclass(object_class(x));
    t_atom_long count = 0;
    t_symbol **names = nullptr;
    object_attr_getnames(x, &count, &names);
    for (t_atom_long i = 0; i < count; ++i)
        pref_store(inner, x, names[i], mode, proto);
    if (names) sysmem_freeptr(names);
    bool held = outer && inner && dictionary_appenddictionary(outer, key, inner) == VEK_ERR_NONE;
    if (!held && inner) object_free(inner);
    std::string text = held ? pref_jsontext(outer) : std::string();
    if (outer) object_free(outer);
    bool made = !text.empty() && !watch.failed();
    std::string full = pref_fullname(path, name);
    int err = full.empty()
                  ? -1
                  : replacefile_write(full.c_str(), made ? text.data() : nullptr, text.size());
    if (err != 0) {
        error("error %d writing %s", err, name);
        return VEK_ERR_GENERIC;
    }
    return VEK_ERR_NONE;
}

namespace {

bool g_keepfile = false;                // the file read at start-up is not to be saved over
std::string *g_folderproblem = nullptr; // the folder's problem last posted, or null

// True when a file or a link of the name exists.
bool pref_exists(const std::string &name) {
    platform_files::Info info;
    return platform_files::stat(name.c_str(), &info, false) == 0;
}

// True when a file can be made in the folder: one is made there and removed again.
bool pref_writable(const std::string &folder) {
    std::string probe = folder + "/.vekpreferences-" + std::to_string(platform_process::self_id());
    platform_files::Descriptor fd = platform_files::kNoDescriptor;
    if (platform_files::create_exclusive(probe.c_str(), &fd) != 0) return false;
    platform_files::close(fd);
    platform_files::unlink(probe.c_str());
    return true;
}

// Posts a problem of the folder unless it is the one posted last; no problem clears it.
void pref_folderproblem(const std::string &problem) {
    if (problem.empty()) {
        delete std::exchange(g_folderproblem, nullptr);
        return;
    }
    if (g_folderproblem && *g_folderproblem == problem) return;
    error("%s; preferences will not be saved", problem.c_str());
    delete g_folderproblem;
    g_folderproblem = new std::string(problem);
}

// The preferences folder, made when missing: 0, or an error when it cannot be made or (to write
// in it) written. A folder that cannot be made or written is posted once, not at every save.
t_errcode pref_folder(t_pathid *folder, bool writing) {
    if (preferences_path(nullptr, 1, folder) != VEK_ERR_NONE) {
        pref_folderproblem("cannot make the preferences folder " + preferences_foldername());
        return VEK_ERR_GENERIC;
    }
    std::string name = preferences_foldername();
    bool writable = pref_writable(name);
    pref_folderproblem(writable ? "" : "cannot write in the preferences folder " + name);
    return writing && !writable ? VEK_ERR_GENERIC : VEK_ERR_NONE;
}

// The first of name.bad, name.bad-1, name.bad-2, ... that names nothing yet.
std::string pref_asidename(const std::string &full) {
    std::string aside = full + ".bad";
    for (int n = 1; pref_exists(aside); ++n)
        aside = full + ".bad-" + std::to_string(n);
    return aside;
}

// A file that did not read is moved aside under a name of its own before the defaults apply, so
// it is never lost; one that cannot be opened, or moved, stays as it is and is not saved over.
void pref_setaside(const std::string &full) {
    if (full.empty() || !pref_exists(full)) return;
    std::string bytes;
    if (int err = appfile_read(full, &bytes)) {
        g_keepfile = true;
        error("cannot read the preferences file %s (%s); it is left as it is", full.c_str(),
              std::strerror(err));
        return;
    }
    std::string aside = pref_asidename(full);
    if (int err = appfile_rename(full, aside)) {
        g_keepfile = true;
        error("the preferences file %s did not read and cannot be moved aside (%s); it is left "
              "as it is",
              full.c_str(), std::strerror(err));
        return;
    }
    error("the preferences file %s did not read; it was moved to %s", full.c_str(), aside.c_str());
}

} // namespace

void preferences_startup() {
    if (g_stored) object_free(g_stored); // read again: the earlier file is let go
    g_stored = nullptr;
    g_storedsub = nullptr;
    g_keepfile = false;
    t_pathid folder = 0;
    if (pref_folder(&folder, false) != VEK_ERR_NONE) return;
    if (preferences_readfile(folder, kPreferencesFile, pref_target(), sym("preferences"), &g_stored,
                             &g_storedsub) == VEK_ERR_NONE)
        return;
    pref_setaside(pref_fullname(folder, kPreferencesFile));
    preferences_applydefaults();
}

void preferences_save() {
    t_pathid folder = 0;
    if (pref_folder(&folder, true) == VEK_ERR_NONE && !g_keepfile)
        preferences_writefile(0, sym("preferences"), pref_target(), kPreferencesFile, folder);
    if (g_stored) object_free(g_stored);
    g_stored = nullptr;
    g_storedsub = nullptr;
}

void preferences_saveswatches() {
    t_pathid folder = 0;
    if (pref_folder(&folder, true) == VEK_ERR_NONE)
        colorpanel_saveswatches("swatches.vekswatches", folder);
}

t_errcode preferences_writedictionary(t_dictionary *d, const char *filename) {
    t_pathid folder = 0;
    t_errcode err = pref_folder(&folder, true);
    if (err != VEK_ERR_NONE) return err;
    std::string full = pref_fullname(folder, filename);
    SysmemFailureWatch watch;
    std::string text = d ? pref_jsontext(d) : std::string();
    if (full.empty()) return VEK_ERR_GENERIC;
    bool made = !text.empty() && !watch.failed();
    int failed = replacefile_write(full.c_str(), made ? text.data() : nullptr, text.size());
    if (failed) error("error %d writing %s", failed, filename);
    return failed ? VEK_ERR_GENERIC : VEK_ERR_NONE;
}

t_errcode preferences_readdictionary(const char *filename, t_dictionary **d) {
    t_pathid folder = 0;
    t_errcode err = preferences_path(nullptr, 1, &folder);
    if (err != VEK_ERR_NONE) return err;
    return dictionary_read(filename, folder, d);
}

t_symbol *preferences_getdefaultfontname() {
    t_symbol *name = preferences_getsym("default_fontname");
    return name && name->s_name[0] ? name : sym("Arial");
}

double preferences_getdefaultfontsize() {
    return g_fontsize;
}

short preferences_getpath(const char *subfolder, short create, t_pathid *path) {
    t_pathid folder = 0;
    if (path) *path = 0;
    if (preferences_path(nullptr, create, &folder) != VEK_ERR_NONE) return -1;
    if (subfolder && *subfolder &&
        preferences_subpath(subfolder, folder, create, &folder) != VEK_ERR_NONE)
        return -1;
    if (path) *path = folder;
    return 0;
}
