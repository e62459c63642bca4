// preferences of the application: the ones it defines on class "vek" (held in program variables
// or as option bytes), their defaults, and what the store (storage/prefs) asks of the application.
#include "app/preferences_internal.h"

#include "app/preferences.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <string>

#include "app/app_init.h"
#include "app/translate.h"
#include "app/vekapp.h"
#include "app/vekapp_internal.h"
#include "runtime/host/atom.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/platform_folders.h"
#include "runtime/host/platform_process.h"
#include "runtime/host/sched.h"
#include "runtime/host/sysmem.h"
#include "runtime/host/sysqelem.h"
#include "runtime/host/systimer.h"
#include "runtime/host/wakeup.h"
#include "storage/prefs/preferences.h"
#include "ui/ui_init.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_preferences.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Builds the preferences of class "vek" from tables and carries their values between attributes
// and the code that uses them. preferences_defineall turns the rows into attributes; their getters
// fill the caller's atoms through a few shared helpers, and their setters test for an atom before
// they read one. Some values live in the variables below, some in option bytes, and the rest are
// read from and written to the scheduler, the timers, the application settings or the application
// object. The flag below is raised while preferences_applydefaults runs, so that setting the
// system font does not send "refresh".
bool g_applyingdefaults = false;

// Written by the setter of "default_fontsize" and read directly by preferences_getdefaultfontsize,
// so both must use this one variable.
float g_fontsize = 12.0f;
t_symbol *g_systemfont = nullptr;
t_symbol *g_twobyte = nullptr;
t_atom_long g_disablewindowanimation = 0;
// Two independent values: a new number replaces one only if it is above 1.
double g_grid[2] = {15.0, 15.0};
char g_nativetext = 0;
// The getter casts this to a whole number before it reports it, so a stored 16.5 is read back as
// 16.
float g_subpixelmax = 16.0f;

t_symbol *sym(const char *s) {
    return gensym(s);
}

// Getters fill one atom (a new array when the caller gave none).
void *pref_getone(t_atom_long *ac, t_atom **av, const t_atom &value) {
    char alloc = 0;
    // A failed allocation is reported as -4 cast to a pointer, and a null return means success.
    // The atom is written only after this test, since *av may not point to storage before it.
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
    // The symbol variables start out null, and a getter may run before any setter, so a null is
    // replaced before it goes into the atom.
    atom_setsym(&a, v ? v : sym(""));
    return pref_getone(ac, av, a);
}

// Guards the read of the first atom: a count of 0 or a null array leaves the preference as it was.
bool pref_has(t_atom_long ac, t_atom *av) {
    return ac > 0 && av;
}

// Attaches a single long, such as "basic" with 1, to an attribute of the class. The attribute has
// to be defined on the class first, so each call comes after the definition of that name.
void pref_addattrattr_long(t_class *c, const char *name, const char *attr, t_atom_long value) {
    t_atom a;
    atom_setlong(&a, value);
    class_attr_addattr_atoms(c, name, attr, sym("long"), 0, 1, &a);
}

// Option bytes held by the application core, with their start values.
struct OptionRow {
    // Serves as the key as well: app_option, pref_notifier and preferences_defineall find an
    // option by comparing this text.
    const char *name;
    const char *label;
    const char *category;
    t_atom_long flags;
    // The live value, not only the default: its address goes to the store and out of app_option,
    // so the rows must stay where they are in memory.
    char value;
};

// Not const, because the value bytes change at run time. The order here is the order of
// definition, except for "enablerefresh", which is held back until "refreshrate" has been defined.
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
    // Remembers the value of the last call so the scheduler gets both new and old: switching on
    // and then off passes 1 with 0, then 0 with 1. It starts at 0, as the "overdrive" row does.
    static char previous = 0;
    sched_overdrivechanged(value, previous);
    previous = static_cast<char>(value);
    // The option is a plain byte, so atomic_ref makes this one write atomic. It must come before
    // the wakeup, so that whoever wakes finds the new value.
    std::atomic_ref<char>(*app_overdrive()).store(static_cast<char>(value));
    wakeup_all(); // the poll moves to the other timer
}

// Picks the function that goes with an option's definition. Only "overdrive" has one; for other
// names the result is null.
method pref_notifier(const char *name) {
    if (!std::strcmp(name, "overdrive")) return as_method(pref_overdrivechanged);
    return nullptr;
}

// Getters and setters of the preferences held in program variables.
#define VEK_PREF_GET(fn, expr)                                                                     \
    void *fn(t_object *, t_object *, t_atom_long *ac, t_atom **av) {                               \
        return expr;                                                                               \
    }

// Each line expands to a whole getter whose single return passes on the result of the pref_get
// helper, allocation failure included. Getters that ask the scheduler, the timers or the settings
// keep no copy here, so they report what is in force at the moment of the call.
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
    // The second value is written only when the count says there is room for it; a caller with one
    // atom gets the first value alone.
    if (*ac > 1) atom_setfloat(*av + 1, g_grid[1]);
    return nullptr;
}

// Setters that store the first atom when there is one.
#define VEK_PREF_SET(fn, stmt)                                                                     \
    void *fn(t_object *, t_object *, t_atom_long ac, t_atom *av) {                                 \
        if (pref_has(ac, av)) stmt;                                                                \
        return nullptr;                                                                            \
    }

// When there is no atom the statement is skipped and the old value stays. The scheduler and event
// intervals are raised to at least 1, so 0 becomes 1, while the sleep interval is cut to whole
// milliseconds, so 2.9 becomes 2. The event interval is set as an attribute of the application
// object and has no variable here.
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
    // Sent after the variable is stored, so that the refresh finds the new font. While the
    // defaults are being applied the flag holds it back.
    if (!g_applyingdefaults) object_method(vek_object(), sym("refresh"));
    return nullptr;
}

void *set_windowanimation(t_object *, t_object *, t_atom_long ac, t_atom *av) {
    if (!pref_has(ac, av)) return nullptr;
    // Folds any nonzero number to 1, so a 5 is read back as 1.
    g_disablewindowanimation = atom_getlong(av) ? 1 : 0;
    // The call carries no value, so it has to follow the assignment above.
    init_windowanimation();
    return nullptr;
}

void *set_grid(t_object *, t_object *, t_atom_long ac, t_atom *av) {
    // Both numbers must be present; a list of one changes neither.
    if (ac < 2 || !av) return nullptr;
    for (int i = 0; i < 2; ++i) {
        double v = atom_getfloat(av + i);
        // Each number is judged by itself: from 15 and 15, the list "20 0" gives 20 and 15. A 1 is
        // refused too, as the test is strict.
        if (v > 1) g_grid[i] = v;
    }
    return nullptr;
}

void *set_refreshrate(t_object *, t_object *, t_atom_long ac, t_atom *av) {
    // Zero and negative intervals are ignored and the current one stays, unlike the scheduler
    // interval, which is raised to 1.
    if (pref_has(ac, av) && atom_getfloat(av) > 0) sysqelem_setinterval(atom_getfloat(av));
    return nullptr;
}

void *set_slop(t_object *, t_object *, t_atom_long ac, t_atom *av) {
    // Here -1 means "leave it as it is"; other numbers, negative ones included, are passed on to
    // the scheduler.
    if (pref_has(ac, av) && atom_getfloat(av) != -1) sched_setslop(atom_getfloat(av));
    return nullptr;
}

void *set_sysqelemthrottle(t_object *, t_object *, t_atom_long ac, t_atom *av) {
    // Ignores -1 in the same way as the slop setter. The poll and queue throttle setters have no
    // such exception and pass on what they get.
    if (pref_has(ac, av) && atom_getlong(av) != -1) sysqelem_setthrottle(atom_getlong(av));
    return nullptr;
}

// Lets one getter and one setter serve many preferences, since the attribute they are called for
// tells them which one is meant. The cast is unchecked, so the object must really be a
// t_attribute.
t_symbol *pref_attrname(t_object *attr) {
    return attr ? reinterpret_cast<t_attribute *>(attr)->a_name : nullptr;
}

// The preferences that forward to an attribute of the application object.
void *forward_get(t_object *x, t_object *attr, t_atom_long *ac, t_atom **av) {
    t_symbol *name = pref_attrname(attr);
    // The target is the preference's name without its first three letters: "setmixerlatency" reads
    // "mixerlatency". A name without the prefix returns null and leaves the count and array
    // untouched.
    if (!name || std::strncmp(name->s_name, "set", 3) != 0) return nullptr;
    // The numeric result of the attribute call is widened to pointer size first, then handed back
    // as the method's result.
    return reinterpret_cast<void *>(
        static_cast<t_ptr_int>(object_attr_getvalueof(x, sym(name->s_name + 3), ac, av)));
}

void *forward_set(t_object *x, t_object *attr, t_atom_long ac, t_atom *av) {
    t_symbol *name = pref_attrname(attr);
    // Uses the same name rule as forward_get, and also refuses an empty list, so the target
    // attribute is never set from nothing.
    if (!name || std::strncmp(name->s_name, "set", 3) != 0 || !pref_has(ac, av)) return nullptr;
    object_attr_setvalueof(x, sym(name->s_name + 3), ac, av);
    return nullptr;
}

// The tables fill these fields by position, so a field added or moved here must be changed in each
// row of all three tables.
struct PrefRow {
    const char *name;
    const char *type;
    const char *label;
    const char *category;
    const char *style;
    t_atom_long flags;
    method get; // both null: the value lives in the attribute
    method set;
    // One string that holds the choices, separated by spaces; a choice that itself contains a
    // space needs quotes.
    const char *enumvals; // or null
    bool basic;
};

} // namespace

// A negative interval is ignored and the earlier one kept; 0 is accepted.
void preferences_setsleep(t_atom_long ms) {
    if (ms >= 0) app_settings().sleep = ms;
}

t_atom_long preferences_getsleep() {
    return app_settings().sleep;
}

// Returns the address of the live byte, so a caller can write the option as well as read it, but
// such a write does not run pref_overdrivechanged. An unknown or null name gives null.
char *app_option(const char *name) {
    for (OptionRow &o : g_options)
        if (name && !std::strcmp(o.name, name)) return &o.value;
    return nullptr;
}
// Defines one preference of a table, with its "basic" flag and enumerated values.
static void define_row(t_class *c, const PrefRow &r) {
    // Comes first because "basic" and "enumvals" are attached to the attribute that this call
    // creates.
    preferences_class_define(c, r.name, r.type, r.label, r.style, r.category, 0, r.get, r.set,
                             r.flags);
    if (r.basic) pref_addattrattr_long(c, r.name, "basic", 1);
    if (!r.enumvals) return;
    // The zero count and null pointer make atom_setparse allocate the array, which this function
    // then owns and frees at the end.
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // Splits the text into typed atoms: "72 96 150 300" becomes four longs, and the scroll bar row
    // three symbols, because its quotes keep System Default together.
    atom_setparse(&ac, &av, r.enumvals);
    class_attr_addattr_atoms(c, r.name, "enumvals", sym("atom"), 0, ac, av);
    sysmem_freeptr(av);
}

// Works in four steps: the first table, the option bytes, the second table with "enablerefresh"
// right behind it, then the scheduler and mixer table. The tables are local and vanish on return,
// but their strings are literals and the option bytes are static, so pointers to those stay valid
// afterwards.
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
    // PrefRow has no field for this flag, so it is attached by hand once the loop has defined the
    // font.
    pref_addattrattr_long(c, "system_fontname", "nofontpanel", 1);
    for (OptionRow &o : g_options) {
        // Skipped here and defined further down, so that it follows "refreshrate"; without the
        // skip it would be defined twice.
        if (!std::strcmp(o.name, "enablerefresh")) continue;
        // The store gets the address of the byte in the table, so the option and app_option share
        // one value.
        preferences_class_defineoption(c, o.name, o.label, o.category, &o.value,
                                       pref_notifier(o.name), o.flags);
    }
    // An OptionRow cannot say "basic", so this option is marked separately after the loop has
    // defined it.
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
    // Defines the rows directly and not through define_row, so "basic" and "enumvals" are not
    // looked at; a row that needs either belongs in one of the other tables.
    for (const PrefRow &r : more)
        preferences_class_define(c, r.name, r.type, r.label, r.style, r.category, 0, r.get, r.set,
                                 r.flags);
    // The search result is used without a test, so the "enablerefresh" row must stay in the option
    // table. The reference is not const because the address of its value is handed on.
    OptionRow &refresh =
        *std::find_if(std::begin(g_options), std::end(g_options),
                      [](const OptionRow &o) { return !std::strcmp(o.name, "enablerefresh"); });
    preferences_class_defineoption(c, refresh.name, refresh.label, refresh.category, &refresh.value,
                                   nullptr, refresh.flags);
    // In the rows that use forward_get and forward_set the name is functional: it must be "set"
    // followed by the attribute's name on the application object. Rows with functions of their own
    // do not depend on the prefix.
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
    // Goes through define_row, because several of these rows carry "basic" or a list of choices.
    for (const PrefRow &r : scheduler)
        define_row(c, r);
}

void preferences_applydefaults() {
    t_vek *v = vek_object();
    // Without an application object there are no attributes to set, and the flag is not touched.
    if (!v) return;
    // Nothing between here and the reset returns early, so the flag cannot stay raised after a
    // normal run.
    g_applyingdefaults = true;
    // The defaults are set as attributes, not written to the variables, so they take the same path
    // as a user's change: the font size reaches set_fontsize and ends up in g_fontsize.
    object_attr_setsym(&v->ob, sym("default_fontname"), sym("Arial"));
    object_attr_setfloat(&v->ob, sym("default_fontsize"), 12.0f);
    object_attr_setsym(&v->ob, sym("system_fontname"), sym("Arial"));
    object_attr_setsym(&v->ob, sym("fallback_fontname"), sym(""));
    object_attr_setlong(&v->ob, sym("export_dpi"), 96);
    object_attr_setsym(&v->ob, sym("twobytesourcemode"), sym("Autodetect"));
    g_applyingdefaults = false;
}

void preferences_saveswatches() {
    t_pathid folder = 0;
    // If the folder cannot be opened the swatches are not written, and nothing is reported.
    if (preferences_openfolder(&folder, true) == VEK_ERR_NONE)
        colorpanel_saveswatches("swatches.vekswatches", folder);
}

// Asks the store, because this preference has no getter or setter of its own and no variable here.
// A null or empty name falls back to the font that preferences_applydefaults sets.
t_symbol *preferences_getdefaultfontname() {
    t_symbol *name = preferences_getsym("default_fontname");
    return name && name->s_name[0] ? name : sym("Arial");
}

double preferences_getdefaultfontsize() {
    // Needs neither the store nor the application object, so it can be called before they exist
    // and then gives 12.
    return g_fontsize;
}

namespace {

// Tests for null before taking the address of the member, so a missing application object reaches
// the store as null.
t_object *pref_vekobject() {
    t_vek *v = vek_object();
    return v ? &v->ob : nullptr;
}

} // namespace

// The target is handed over as a function, not as an object, so it is looked up at each use and
// the hooks can be installed before the application object exists. The assignment replaces the
// whole set of hooks at once.
void preferences_installhooks() {
    preferences_hooks() = PreferencesHooks{.target = pref_vekobject,
                                           .targetclass = vek_class,
                                           .translate = gensym_tr,
                                           .applydefaults = preferences_applydefaults};
}

void startup_headlessfolders() {
    // The process id keeps processes that run side by side apart: process 4312 uses the leaf
    // "config-4312".
    std::string leaf = "config-" + std::to_string(platform_process::self_id());
    preferences_setbasefolder(platform_folders::private_folder(leaf.c_str()).c_str());
}
