// application object: the class "vek" with its attributes and messages, made by the start-up
// step m_obj_init together with the object-creator and the video-library loader.
#include "app/app_init.h"
#include "app/vekapp.h"
#include "app/vekapp_internal.h"

#include <atomic>
#include <cstring>
#include <string>

#include "app/preferences_internal.h"
#include "app/vekobject_internal.h"
#include "runtime/host/class.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "runtime/host/post.h"
#include "runtime/host/narrow.h"
#include "runtime/host/sched.h"
#include "runtime/host/sysqelem.h"
#include "runtime/host/systimer.h"
#include "runtime/host/wakeup.h"
#include "storage/collectives/xpcoll.h"
#include "storage/filedb/filedb.h"
#include "storage/storage_init.h"
#include "storage/loader/nametab_internal.h"
#include "storage/loader/patcherload_internal.h"
#include "storage/paths/pathlist_internal.h"
#include "vek_application.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_obex.h"
#include "vek_qelem.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_fileformat.h"
#include "vek_hashtab.h"
#include "vek_loading.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_systhread.h"
#include "vek_systimer.h"

namespace {

// The same factor turns a rate into an interval and an interval back into a rate, in
// app_refreshrate and app_getrefreshrate.
constexpr double kMsPerSecond = 1000.0;
// Both ends of this range are accepted by vek_interval, so 1 and 20 are valid requests.
constexpr double kIntervalMin = 1.0;
constexpr double kIntervalMax = 20.0;
constexpr double kSlopMin = 1.0;
// The settings compare with a strict "greater than", so 100 itself is refused and 101 is the
// smallest whole size stored.
constexpr short kPatcherSizeMin = 100;

// Set near the end of vek_initclass. vek_new allocates from it, so the class has to be made before
// the object.
t_class *g_class = nullptr;
// The one application object, made by m_obj_init. It is null until then, and the accessors that
// read its fields at the end of the file test for that.
t_vek *g_vek = nullptr;
bool g_cantclose = false;
// Maps the name given to "openfilefront" to its open patcher. The table is made on first use, and
// vek_notify takes an entry out when its patcher is freed.
t_hashtab *g_frontfiles = nullptr;
// Number of overdrive pushes not yet popped. The state to go back to is kept beside it and is
// recorded by the outermost push alone, so nested pushes cannot overwrite it.
unsigned char g_overdrivedepth = 0;
char g_overdrivesaved = 0;

// gensym gives the same symbol for the same text, which is why names throughout this code are
// compared as pointers with ==.
t_symbol *sym(const char *s) {
    return gensym(s);
}

// Shared handler for the message names that are accepted without effect. It has the list-argument
// signature, so it can take whatever atoms come with them.
void *vek_nothing_gimme(t_vek *, t_symbol *, short, t_atom *) {
    return nullptr;
}

// Scheduler, timing and overdrive.

void *vek_set(t_vek *, double ms) {
    systimer_settime(ms);
    return nullptr;
}

void *vek_interval(t_vek *, double ms) {
    // A value out of range is ignored, not clamped: 25 leaves the interval as it was instead of
    // setting 20. NaN fails both comparisons and is dropped as well.
    if (ms >= kIntervalMin && ms <= kIntervalMax) systimer_setrequestedinterval(ms);
    return nullptr;
}

void *vek_sendinterval(t_vek *, t_symbol *r) {
    vek_replyfloat(r, systimer_getrequestedinterval());
    return nullptr;
}

void *vek_setslop(t_vek *, double ms) {
    // Anything below 1 ms is dropped and the current slop stays in force.
    if (ms >= kSlopMin && ms != -1) sched_setslop(ms);
    return nullptr;
}

void *vek_getslop(t_vek *, t_symbol *r) {
    vek_replyfloat(r, sched_getslop());
    return nullptr;
}

void *vek_setpollthrottle(t_vek *, t_atom_long n) {
    // Zero and negative counts are ignored, so the throttle keeps its last positive setting.
    if (n > 0) sched_setpollthrottle(n, nullptr);
    return nullptr;
}

void *vek_getpollthrottle(t_vek *, t_symbol *r) {
    vek_replylong(r, sched_getpollthrottle());
    return nullptr;
}

void *vek_setqueuethrottle(t_vek *, t_atom_long n) {
    if (n > 0) sched_setqueuethrottle(n, nullptr);
    return nullptr;
}

void *vek_getqueuethrottle(t_vek *, t_symbol *r) {
    vek_replylong(r, sched_getqueuethrottle());
    return nullptr;
}

void *vek_setsysqelemthrottle(t_vek *, t_atom_long n) {
    // No range test is needed here, because app_setsysqelemthrottle drops values that are not
    // positive.
    app_setsysqelemthrottle(n);
    return nullptr;
}

void *vek_getsysqelemthrottle(t_vek *, t_symbol *r) {
    vek_replylong(r, app_getsysqelemthrottle());
    return nullptr;
}

void *vek_setsleep(t_vek *, t_atom_long n) {
    preferences_setsleep(n);
    return nullptr;
}

void *vek_getsleep(t_vek *, t_symbol *r) {
    vek_replylong(r, preferences_getsleep());
    return nullptr;
}

void *vek_seteventinterval(t_vek *x, t_atom_long n) {
    // The value goes through the attribute and not straight into the field, so that
    // vek_eventintervalset runs and sends the change notification.
    if (n > 0) object_attr_setlong(&x->ob, sym("eventinterval"), n);
    return nullptr;
}

void *vek_geteventinterval(t_vek *x, t_symbol *r) {
    // This is the stored value. vek_eventinterval, which C++ callers use, additionally raises it
    // to at least 1.
    vek_replylong(r, x->eventinterval);
    return nullptr;
}

void *vek_refreshrate(t_vek *, double hz) {
    // A rate of 0 is ignored by app_refreshrate, which would otherwise divide by it.
    app_refreshrate(hz);
    return nullptr;
}

void *vek_getrefreshrate(t_vek *, t_symbol *r) {
    vek_replyfloat(r, app_getrefreshrate());
    return nullptr;
}

void *vek_enablerefresh(t_vek *, t_atom_long on) {
    *app_option("enablerefresh") = static_cast<char>(on);
    return nullptr;
}

void *vek_getenablerefresh(t_vek *, t_symbol *r) {
    vek_replylong(r, *app_option("enablerefresh"));
    return nullptr;
}

void *vek_preempt(t_vek *, t_atom_long on) {
    // Only the low byte is passed on: 1 stays 1, and 257 also arrives as 1.
    vek_setoverdriveattr(on & 0xFF);
    return nullptr;
}

void *vek_checkpreempt(t_vek *, t_symbol *r) {
    // The flag is a plain char, so each access in this code goes through atomic_ref, which makes
    // reads and writes from different threads well defined.
    vek_replylong(r, std::atomic_ref<char>(*app_overdrive()).load());
    return nullptr;
}

void *vek_resume(t_vek *, t_symbol *, short, t_atom *) {
    sched_clearstop();
    return nullptr;
}

void *vek_takedump(t_vek *) {
    post("scheduler time %f", sched_gettime());
    return nullptr;
}

// Starts a nested overdrive section that vek_unlockoverdrive has to end. The pair shares the depth
// counter with callers of vek_overdrivepush and overdrive_pop.
void *vek_lockoverdrive(t_vek *, t_atom_long flag) {
    vek_overdrivepush(flag);
    return nullptr;
}

void *vek_unlockoverdrive(t_vek *, t_atom_long flag) {
    overdrive_pop(flag, 0);
    return nullptr;
}

// Files and patchers opened by name.

constexpr t_fourcc kPatcherTypes[] = {
    VEK_FOURCC('v', 'e', 'k', 'b'), VEK_FOURCC('T', 'E', 'X', 'T'), VEK_FOURCC('J', 'S', 'O', 'N')};

// Loads the file as a patcher and binds it to name, which is how vek_closefile finds it later. On
// failure name stays unbound.
void *vek_openfile(t_vek *, t_symbol *name, t_symbol *file) {
    if (!name || !file) return nullptr;
    // A bound symbol is refused, not overwritten, since the binding may be the sole way to reach
    // the object it holds.
    if (name->s_thing) {
        error("openfile: %s: symbol in use", name->s_name);
        return nullptr;
    }
    // The search works on a writable copy, so the text of the file symbol stays intact for the
    // error message below.
    char located[MAX_PATH_CHARS];
    std::strncpy(located, file->s_name, MAX_PATH_CHARS - 1);
    // strncpy adds no terminator when the source fills the count, so a name that is too long is
    // cut and ended here.
    located[MAX_PATH_CHARS - 1] = 0;
    t_pathid path = 0;
    t_fourcc type = 0;
    t_fourcc types[3] = {kPatcherTypes[0], kPatcherTypes[1], kPatcherTypes[2]};
    if (locatefile_extended(located, &path, &type, types, 3) != 0) {
        error("openfile: %s: file not found", file->s_name);
        return nullptr;
    }
    short err = 0;
    t_object *p =
        fileload_extended(located, path, static_cast<t_atom_long>(type), 0, nullptr, &err);
    // No binding is made for a failed load. vek_openfilefront relies on this to tell failure from
    // success.
    if (!p) return nullptr;
    object_method(p, sym("front"));
    name->s_thing = p;
    return nullptr;
}

// Opens a file once per name: a first call loads it through vek_openfile and records the patcher,
// and later calls bring up the recorded one. The record lives in g_frontfiles, and attaching to
// the patcher lets vek_notify remove it in time.
void *vek_openfilefront(t_vek *x, t_symbol *name, t_symbol *file) {
    if (!name || !file) return nullptr;
    if (!g_frontfiles) g_frontfiles = hashtab_new(0);
    t_object *open = nullptr;
    // For a name already in the table the file argument is not looked at. The open patcher gets
    // "vis" even if another file was asked for.
    if (hashtab_lookup(g_frontfiles, name, &open) == VEK_ERR_NONE && open) {
        object_method(open, sym("vis"));
        return nullptr;
    }
    // vek_openfile returns null on success and failure alike, so its outcome is read from the
    // symbol's binding.
    vek_openfile(x, name, file);
    t_object *p = name->s_thing;
    if (!p || !object_valid(p)) return nullptr;
    hashtab_store(g_frontfiles, name, p);
    // The name is stored on the patcher itself because the notification about its end brings the
    // sender but not the table key. vek_notify reads this attribute to find the entry.
    object_addattr_atoms(p, "openfrontname", sym("symbol"), 0, 0, nullptr);
    object_attr_setsym(p, sym("openfrontname"), name);
    // Attaching is what makes the patcher's notifications reach vek_notify. If it fails, the
    // patcher is registered under a unique name, which gives it the registration that attaching
    // needs, and the attach is tried again.
    if (object_attach_byptr(x, p) != VEK_ERR_NONE) {
        object_register(sym("nobox"), symbol_unique(), p);
        object_attach_byptr(x, p);
    }
    // From here on the patcher is found through g_frontfiles, and the symbol is free to be bound
    // to something else.
    name->s_thing = nullptr;
    return nullptr;
}

// Handles the notifications of patchers attached by vek_openfilefront. Messages other than "free"
// are ignored, as are senders without a name in the table.
void *vek_notify(t_vek *x, t_symbol *, t_symbol *msg, t_object *sender, void *) {
    if (msg != sym("free") || !sender || !g_frontfiles) return nullptr;
    t_symbol *name = object_attr_getsym(sender, sym("openfrontname"));
    t_object *held = nullptr;
    if (!name || hashtab_lookup(g_frontfiles, name, &held) != VEK_ERR_NONE) return nullptr;
    // The entry has to go while the sender is being freed. Otherwise app_frontfile and the next
    // "openfilefront" would get a pointer to a dead object.
    hashtab_chuckkey(g_frontfiles, name);
    object_detach_byptr(x, sender);
    return nullptr;
}

void *vek_closefile(t_vek *, t_symbol *name) {
    t_object *p = name ? name->s_thing : nullptr;
    // The validity test comes before ispatcher so that a stale pointer is not examined, and
    // ispatcher keeps other kinds of object bound to the name from being freed.
    if (!p || !object_valid(p) || !ispatcher(p)) {
        error("closefile: no patcher associated with %s", name ? name->s_name : "");
        return nullptr;
    }
    object_method(p, sym("clean"));
    object_free(p);
    // Clearing the binding lets the name be used again, as vek_openfile refuses a symbol that
    // still holds an object.
    name->s_thing = nullptr;
    return nullptr;
}

void *vek_objectfile(t_vek *, t_symbol *classname, t_symbol *filename, t_symbol *helpname) {
    nametab_add(classname, filename, helpname);
    return nullptr;
}

void *vek_fileformat(t_vek *, t_symbol *, short ac, t_atom *av) {
    // The first two atoms are required and must be symbols. The three after them are optional, and
    // each gets a default when the list is too short, so a list of three atoms sets keep but
    // leaves label and kind at their defaults.
    if (ac < 2 || atom_gettype(av) != ATOM_SYM || atom_gettype(av + 1) != ATOM_SYM) return nullptr;
    t_atom_long keep = ac > 2 ? atom_getlong(av + 2) : 0;
    t_symbol *label = ac > 3 ? atom_getsym(av + 3) : sym("");
    t_symbol *kind = ac > 4 ? atom_getsym(av + 4) : sym("");
    fileformat_addtype(atom_getsym(av), atom_getsym(av + 1), keep, label, kind);
    return nullptr;
}

void *vek_sendapppath(t_vek *, t_symbol *receiver) {
    char full[MAX_PATH_CHARS];
    t_object *r = receiver ? receiver->s_thing : nullptr;
    // The application path is only converted when there is a receiver. A failed conversion sends
    // no message at all.
    if (!r || path_topathname(path_getapppath(), "", full) != 0) return nullptr;
    std::string text = full;
    char last = text.empty() ? 0 : text.back();
    // The receiver can append a file name directly, because a separator is added unless one is
    // there: "/opt/app" becomes "/opt/app/", while "/opt/app/" is left alone.
    if (last != '/' && last != ':' && last != '\\') text += '/';
    // The path is sent as the message name itself, without arguments, so the receiver must accept
    // arbitrary messages.
    object_method(r, sym(text.c_str()));
    return nullptr;
}

void *vek_dumpxpcolls(t_vek *, t_atom_long on) {
    xpcoll_setdebug(narrow_wrapped<short>(on));
    return nullptr;
}

// Queries and system.

void *vek_getversion(t_vek *, t_symbol *r) {
    vek_replylong(r, app_getversionword());
    return nullptr;
}

void *vek_getsystem(t_vek *, t_symbol *r) {
    t_object *o = r ? r->s_thing : nullptr;
    // The answer is a message named "windows", the same word that vek_system compares its first
    // argument with.
    if (o && object_valid(o)) object_method(o, sym("windows"));
    return nullptr;
}

void *vek_getruntime(t_vek *, t_symbol *r) {
    // The reply is a constant 1, and vek_runtime correspondingly runs its message for a nonzero
    // first argument.
    vek_replylong(r, 1);
    return nullptr;
}

// Conditional message: the first atom names a platform, the second a message for this same object,
// and the rest are its arguments. A platform other than "windows" makes the whole list a no-op.
void *vek_system(t_vek *x, t_symbol *, short ac, t_atom *av) {
    // For "system windows setslop 5" the list has three atoms, so "setslop" is sent with the 3 - 2
    // = 1 atom that starts at av + 2, the 5.
    if (ac >= 2 && atom_getsym(av) == sym("windows") && atom_gettype(av + 1) == ATOM_SYM)
        typedmess_checked(&x->ob, atom_getsym(av + 1), ac - 2, av + 2);
    return nullptr;
}

void *vek_runtime(t_vek *x, t_symbol *, short ac, t_atom *av) {
    // "runtime 1 debug 1" sends "debug 1" to this object, while "runtime 0 debug 1" does nothing.
    // The first atom must be an integer, so a float 1. is not accepted.
    if (ac >= 2 && atom_gettype(av) == ATOM_LONG && atom_getlong(av) &&
        atom_gettype(av + 1) == ATOM_SYM)
        typedmess_checked(&x->ob, atom_getsym(av + 1), ac - 2, av + 2);
    return nullptr;
}

// Sends an attribute's current value to the receiver, as a message that has the attribute's own
// name.
void *vek_sendattr(t_vek *x, t_symbol *attr, t_symbol *receiver) {
    t_atom_long ac = 0;
    // Starting with a null pointer and a zero count asks the attribute call to allocate the atoms,
    // which makes this method their owner.
    t_atom *av = nullptr;
    if (object_attr_getvalueof(&x->ob, attr, &ac, &av) == VEK_ERR_NONE && ac > 0 && receiver)
        typedmess_checked(receiver->s_thing, attr, ac, av);
    // Freed outside the condition above, so the atoms are also released when the value is empty or
    // there is no receiver.
    if (av) sysmem_freeptr(av);
    return nullptr;
}

void *vek_debug(t_vek *, t_atom_long on) {
    app_settings().debug = narrow_clamped<short>(on);
    post(on ? "turning on debugging" : "turning off debugging");
    return nullptr;
}

void *vek_printsymvalue(t_vek *, t_symbol *s) {
    if (!s) return nullptr;
    // The binding is printed as a number and not followed, so this also works for a symbol whose
    // object is gone or that holds a plain value.
    auto value = reinterpret_cast<t_ptr_uint>(s->s_thing);
    post("%s value %lx (%ld)", s->s_name, static_cast<unsigned long>(value),
         static_cast<long>(value));
    return nullptr;
}

void *vek_test2floats(t_vek *, double a, double b) {
    post("f1=%f, f2=%f", a, b);
    return nullptr;
}

void *vek_test3floats(t_vek *, double a, double b, double c) {
    post("f1=%f, f2=%f, f3=%f", a, b, c);
    return nullptr;
}

void *vek_test4floats(t_vek *, double a, double b, double c, double d) {
    post("f1=%f, f2=%f, f3=%f, f4=%f", a, b, c, d);
    return nullptr;
}

void *vek_test5floats(t_vek *, double a, double b, double c, double d, double e) {
    post("f1=%f, f2=%f, f3=%f, f4=%f, f5=%f", a, b, c, d, e);
    return nullptr;
}

// Meant for direct C calls, as its ATOM_CCALL registration says. The result points to a string
// literal despite the cast, so callers must neither write to it nor free it.
void *vek_getpattr_separator(t_vek *) {
    return const_cast<char *>("::");
}

// Options.

void *vek_setoption(t_vek *x, t_symbol *, short ac, t_atom *av) {
    // The list is an option name followed by its value. A name that matches none of the branches
    // is ignored without an error.
    if (ac < 2) return nullptr;
    t_symbol *name = atom_gettype(av) == ATOM_SYM ? atom_getsym(av) : sym("");
    t_atom_long value = atom_getlong(av + 1);
    if (name == sym("cantclosetoplevelpatchers")) {
        // Kept outside the object and handed out by app_cantclosetoplevelpatchers.
        g_cantclose = value != 0;
    } else if (name == sym("usesearchpath")) {
        // This option works in one direction: a nonzero value adds the application folder to the
        // search path, and 0 does not take it out again.
        if (value) path_addpath(path_getapppath(), 1, 0);
    } else if (name == sym("noloadbangdisable")) {
        noloadbangdisable_set(value);
    } else if (name == sym("searchformissingfiles")) {
        path_setsearchformissingfiles(value); // the location skips the search when it is 0
    } else if (name == sym("overdrive")) {
        // Uses the common setter so that the waiting threads are woken after the change.
        vek_setoverdriveattr(value);
    } else if (name == sym("vekwindowvisible")) {
        object_attr_setlong(&x->ob, sym("vekatstartup"), value);
        // The option is read back after the attribute is set, so the window is shown according to
        // what was stored and not according to the raw argument.
        if (*app_option("vekatstartup")) vekwindow_show();
    } else if (name == sym("allwindowsactive")) {
        object_attr_setlong(&x->ob, sym("allwindowsactive"), value);
    }
    return nullptr;
}

// Programs and documents handed to the system: only URLs of known schemes and existing files
// that are not programs, always as one argument of xdg-open.
void *vek_launchbrowser(t_vek *, t_symbol *, short ac, t_atom *av) {
    if (ac < 1 || atom_gettype(av) != ATOM_SYM) return nullptr;
    int err = app_launch(atom_getsym(av)->s_name);
    if (err) post("Vek could not launch URL. err = %d", err);
    return nullptr;
}

void *vek_htmlref(t_vek *x, t_symbol *s, short ac, t_atom *av) {
    if (ac < 1 || atom_gettype(av) != ATOM_SYM) return nullptr;
    // The argument comes without its extension: "intro" is looked up as "intro.html".
    std::string name = std::string(atom_getsym(av)->s_name) + ".html";
    char file[MAX_PATH_CHARS];
    std::strncpy(file, name.c_str(), MAX_PATH_CHARS - 1);
    file[MAX_PATH_CHARS - 1] = 0;
    t_pathid path = 0;
    t_fourcc type = 0;
    char full[MAX_PATH_CHARS];
    // No type list is given, so the search does not filter by file type. Both the search and the
    // conversion to a full path must succeed before anything is launched.
    if (locatefile_extended(file, &path, &type, nullptr, 0) != 0 ||
        path_topathname(path, file, full) != 0) {
        post("Vek could not locate %s", name.c_str());
        post("Please make sure that the html object ");
        post("reference is in the Vek search path.");
        return nullptr;
    }
    t_atom a;
    atom_setsym(&a, sym(full));
    // The full path is wrapped in one atom so that launching and its error report stay in one
    // place.
    return vek_launchbrowser(x, s, 1, &a);
}

// Quitting and the rest.

void *vek_quit(t_vek *, t_symbol *, short, t_atom *) {
    if (!systhread_ismainthread()) {
        // Off the main thread the request is queued and this method runs again later, this time on
        // the main thread, where it takes the branch below. vek_quitnow skips this step and asks
        // at once, from whichever thread calls it.
        defer_low(nullptr, as_method(vek_quit), nullptr, 0, nullptr);
        return nullptr;
    }
    app_requestquit();
    return nullptr;
}

void *vek_quitnow(t_vek *, t_symbol *, short, t_atom *) {
    app_requestquit();
    return nullptr;
}

void *vek_new() {
    auto *x = static_cast<t_vek *>(object_alloc(g_class));
    if (!x) return nullptr;
    // The same value as the fallback in vek_eventinterval, so the interval does not change when
    // the object comes into being.
    x->eventinterval = 2;
    x->fontpanelfontname = sym("Arial");
    x->fontpanelfontsize = 12.0f;
    x->mixerlatency = 30.0;
    x->mixerramptime = 10.0;
    x->usedynamicdocs = 1;
    x->openvekzip = 1;
    x->scrollbarmode = 2;
    x->fontpanelfontcolor[3] = 1.0;
    return x;
}

// Setter behind the "eventinterval" attribute. The value is stored as given, even 0 or less, and
// the lower limit is applied on reading by vek_eventinterval.
void *vek_eventintervalset(t_vek *x, t_object *, t_atom_long ac, t_atom *av) {
    if (ac > 0 && av) x->eventinterval = atom_getlong(av);
    // The field is written before both calls, so whoever reacts to them reads the new interval.
    object_notify(x, sym("attr_modified"), nullptr);
    app_eventintervalchanged();
    return nullptr;
}

// Serves both window attributes, and the attribute's name decides which field is written. An empty
// list or an atom that is not an object clears the field to null.
void *vek_activewindowset(t_vek *x, t_object *attr, t_atom_long ac, t_atom *av) {
    t_object *value = ac > 0 && av && atom_gettype(av) == ATOM_OBJ
                          ? static_cast<t_object *>(atom_getobj(av))
                          : nullptr;
    if (reinterpret_cast<t_attribute *>(attr)->a_name == sym("activewindow"))
        x->activewindow = value;
    else
        x->activenonfloatingwindow = value;
    return nullptr;
}

} // namespace

namespace {

// Adapts vek_makeqdev to the list-argument signature by leaving out the message name.
void *vek_makeqdevmsg(t_vek *x, t_symbol *, short ac, t_atom *av) {
    vek_makeqdev(&x->ob, ac, av);
    return nullptr;
}

// One row of the message table. Unused places in types are filled with 0 by the initialiser, and 0
// is what ends an argument list.
struct Message {
    const char *name;
    method fn;
    short types[5];
};

void vek_addmessages(t_class *c) {
    // The types in each row must agree with the parameters of its handler, because as_method drops
    // the function's real signature and the compiler cannot check the match.
    const Message messages[] = {
        {"set", as_method(vek_set), {ATOM_FLOAT}},
        {"interval", as_method(vek_interval), {ATOM_FLOAT}},
        {"sendinterval", as_method(vek_sendinterval), {ATOM_SYM}},
        {"setslop", as_method(vek_setslop), {ATOM_FLOAT}},
        {"getslop", as_method(vek_getslop), {ATOM_SYM}},
        {"setpollthrottle", as_method(vek_setpollthrottle), {ATOM_LONG}},
        {"getpollthrottle", as_method(vek_getpollthrottle), {ATOM_SYM}},
        {"setqueuethrottle", as_method(vek_setqueuethrottle), {ATOM_LONG}},
        {"getqueuethrottle", as_method(vek_getqueuethrottle), {ATOM_SYM}},
        {"setsysqelemthrottle", as_method(vek_setsysqelemthrottle), {ATOM_LONG}},
        {"getsysqelemthrottle", as_method(vek_getsysqelemthrottle), {ATOM_SYM}},
        {"setsleep", as_method(vek_setsleep), {ATOM_LONG}},
        {"getsleep", as_method(vek_getsleep), {ATOM_SYM}},
        {"seteventinterval", as_method(vek_seteventinterval), {ATOM_LONG}},
        {"geteventinterval", as_method(vek_geteventinterval), {ATOM_SYM}},
        {"refreshrate", as_method(vek_refreshrate), {ATOM_FLOAT}},
        {"getrefreshrate", as_method(vek_getrefreshrate), {ATOM_SYM}},
        {"enablerefresh", as_method(vek_enablerefresh), {ATOM_LONG}},
        {"getenablerefresh", as_method(vek_getenablerefresh), {ATOM_SYM}},
        {"preempt", as_method(vek_preempt), {ATOM_LONG}},
        {"lockoverdrive", as_method(vek_lockoverdrive), {ATOM_CCALL}},
        {"unlockoverdrive", as_method(vek_unlockoverdrive), {ATOM_CCALL}},
        {"checkpreempt", as_method(vek_checkpreempt), {ATOM_SYM}},
        {"resume", as_method(vek_resume), {ATOM_LISTARGS}},
        {"takedump", as_method(vek_takedump), {}},
        {"openfile", as_method(vek_openfile), {ATOM_SYM, ATOM_SYM}},
        {"openfilefront", as_method(vek_openfilefront), {ATOM_SYM, ATOM_SYM}},
        {"closefile", as_method(vek_closefile), {ATOM_SYM}},
        {"notify", as_method(vek_notify), {ATOM_CCALL}},
        {"objectfile", as_method(vek_objectfile), {ATOM_SYM, ATOM_SYM, ATOM_SYM_OPT}},
        {"fileformat", as_method(vek_fileformat), {ATOM_LISTARGS}},
        {"sendapppath", as_method(vek_sendapppath), {ATOM_SYM}},
        {"dumpxpcolls", as_method(vek_dumpxpcolls), {ATOM_LONG}},
        {"makeqdev", as_method(vek_makeqdevmsg), {ATOM_LISTARGS}},
        {"getversion", as_method(vek_getversion), {ATOM_SYM}},
        {"getsystem", as_method(vek_getsystem), {ATOM_SYM}},
        {"getruntime", as_method(vek_getruntime), {ATOM_SYM}},
        {"system", as_method(vek_system), {ATOM_LISTARGS}},
        {"runtime", as_method(vek_runtime), {ATOM_LISTARGS}},
        {"sendattr", as_method(vek_sendattr), {ATOM_SYM, ATOM_SYM}},
        {"debug", as_method(vek_debug), {ATOM_LONG_OPT}},
        {"printsymvalue", as_method(vek_printsymvalue), {ATOM_SYM}},
        {"test2floats", as_method(vek_test2floats), {ATOM_FLOAT, ATOM_FLOAT}},
        {"test3floats", as_method(vek_test3floats), {ATOM_FLOAT, ATOM_FLOAT, ATOM_FLOAT}},
        {"test4floats",
         as_method(vek_test4floats),
         {ATOM_FLOAT, ATOM_FLOAT, ATOM_FLOAT, ATOM_FLOAT}},
        {"test5floats",
         as_method(vek_test5floats),
         {ATOM_FLOAT, ATOM_FLOAT, ATOM_FLOAT, ATOM_FLOAT, ATOM_FLOAT}},
        {"getpattr_separator", as_method(vek_getpattr_separator), {ATOM_CCALL}},
        {"setoption", as_method(vek_setoption), {ATOM_LISTARGS}},
        {"launchbrowser", as_method(vek_launchbrowser), {ATOM_LISTARGS}},
        {"launch_browser", as_method(vek_launchbrowser), {ATOM_LISTARGS}},
        {"htmlref", as_method(vek_htmlref), {ATOM_LISTARGS}},
        {"html_ref", as_method(vek_htmlref), {ATOM_LISTARGS}},
        {"quit", as_method(vek_quit), {ATOM_LISTARGS}},
        {"quitnow", as_method(vek_quitnow), {ATOM_LISTARGS}},
    };
    // All five places are passed each time, and reading stops at the first 0: "set" gives
    // ATOM_FLOAT and then zeros. The extra 0 at the end is needed for "test5floats", which fills
    // all five.
    for (const Message &m : messages)
        class_addmethod(c, m.fn, m.name, m.types[0], m.types[1], m.types[2], m.types[3], m.types[4],
                        0);
    // Accepted and without effect: retired switches, developer diagnostics and messages whose
    // windows are made elsewhere.
    for (const char *name : {"timerstats",
                             "stop",
                             "start",
                             "write",
                             "granularity",
                             "crash",
                             "debugbreak",
                             "mempagealign",
                             "mempagetest",
                             "v2",
                             "vek",
                             "qom",
                             "dsp",
                             "int",
                             "enabledspstatus",
                             "install",
                             "newjpatcher",
                             "newproj",
                             "newtimeline",
                             "template",
                             "templatebyname",
                             "newfromclipboard",
                             "buildcollective",
                             "setencrypt",
                             "updatepath",
                             "openhelp",
                             "enablepathcache",
                             "setactionpath",
                             "importfontscale",
                             "fontinfomake",
                             "fontinfomakecode"})
        class_addmethod(c, as_method(vek_nothing_gimme), name, ATOM_LISTARGS, 0);
}

// Generates a setter that writes one AppSettings field, converted to that field's own type. The
// check is an expression that may use the argument v, and when it is false the old value stays.
#define VEK_SETTING(fn, field, type, check)                                                        \
    void *fn(t_vek *, type v) {                                                                    \
        if (check) app_settings().field = static_cast<decltype(AppSettings::field)>(v);            \
        return nullptr;                                                                            \
    }

VEK_SETTING(vek_fixwidthratio, fixwidthratio, double, true)
VEK_SETTING(vek_setdlgtofilepath, dlgtofilepath, t_atom_long, true)
VEK_SETTING(vek_slowsearching, slowsearching, t_atom_long, true)
VEK_SETTING(vek_sortonsave, sortonsave, t_atom_long, true)
VEK_SETTING(vek_debugipc, debugipc, t_atom_long, true)
VEK_SETTING(vek_scrollbarwidth, scrollbarwidth, t_atom_long, true)
VEK_SETTING(vek_setpatcherwidth, patcherwidth, t_atom_long, v > kPatcherSizeMin)
VEK_SETTING(vek_setpatcherheight, patcherheight, t_atom_long, v > kPatcherSizeMin)

#undef VEK_SETTING

void *vek_getfixwidthratio(t_vek *, t_symbol *r) {
    vek_replyfloat(r, app_settings().fixwidthratio);
    return nullptr;
}

void *vek_getpatcherwidth(t_vek *, t_symbol *r) {
    vek_replylong(r, app_settings().patcherwidth);
    return nullptr;
}

void *vek_getpatcherheight(t_vek *, t_symbol *r) {
    vek_replylong(r, app_settings().patcherheight);
    return nullptr;
}

void *vek_setmirrortoconsole(t_vek *, t_atom_long on) {
    post_setmirrortoconsole(on);
    return nullptr;
}

void *vek_getmirrortoconsole(t_vek *, t_symbol *r) {
    // Reduced to 0 or 1, so receivers can compare the reply directly.
    vek_replylong(r, post_getmirrortoconsole() ? 1 : 0);
    return nullptr;
}

void *vek_getsetdlgtofilepath(t_vek *, t_symbol *r) {
    vek_replylong(r, app_settings().dlgtofilepath);
    return nullptr;
}

void *vek_vekinwmenu(t_vek *, t_atom_long on) {
    // The flag is stored inverted: "vekinwmenu 1" writes 0 and "vekinwmenu 0" writes 1.
    app_settings().vekinwmenu = on ? 0 : 1;
    return nullptr;
}

void vek_addsettings(t_class *c) {
    class_addmethod(c, as_method(vek_fixwidthratio), "fixwidthratio", ATOM_FLOAT, 0);
    class_addmethod(c, as_method(vek_getfixwidthratio), "getfixwidthratio", ATOM_SYM, 0);
    class_addmethod(c, as_method(vek_setmirrortoconsole), "setmirrortoconsole", ATOM_LONG, 0);
    class_addmethod(c, as_method(vek_getmirrortoconsole), "getmirrortoconsole", ATOM_SYM, 0);
    class_addmethod(c, as_method(vek_setdlgtofilepath), "setdlgtofilepath", ATOM_LONG, 0);
    class_addmethod(c, as_method(vek_getsetdlgtofilepath), "getsetdlgtofilepath", ATOM_SYM, 0);
    class_addmethod(c, as_method(vek_slowsearching), "useslowbutcompletesearching", ATOM_LONG, 0);
    class_addmethod(c, as_method(vek_sortonsave), "sortpatcherdictonsave", ATOM_LONG, 0);
    class_addmethod(c, as_method(vek_debugipc), "debugipc", ATOM_LONG, 0);
    class_addmethod(c, as_method(vek_scrollbarwidth), "setdefaultscrollbarwidth", ATOM_LONG, 0);
    class_addmethod(c, as_method(vek_setpatcherwidth), "setdefaultpatcherwidth", ATOM_LONG, 0);
    class_addmethod(c, as_method(vek_getpatcherwidth), "getdefaultpatcherwidth", ATOM_SYM, 0);
    class_addmethod(c, as_method(vek_setpatcherheight), "setdefaultpatcherheight", ATOM_LONG, 0);
    class_addmethod(c, as_method(vek_getpatcherheight), "getdefaultpatcherheight", ATOM_SYM, 0);
    class_addmethod(c, as_method(vek_vekinwmenu), "vekinwmenu", ATOM_LONG, 0);
}

// Describes one attribute that lives directly in t_vek. The type string must match the member's
// real size, since the attribute reads and writes memory at this offset.
struct Field {
    const char *name;
    const char *type;
    t_ptr_int offset;
};

void vek_addattributes(t_class *c) {
    const Field fields[] = {
        {"activewindow", "object", offsetof(t_vek, activewindow)},
        {"activenonfloatingwindow", "object", offsetof(t_vek, activenonfloatingwindow)},
        {"eventinterval", "long", offsetof(t_vek, eventinterval)},
        {"fontpanelfontname", "symbol", offsetof(t_vek, fontpanelfontname)},
        {"fontpanelfontsize", "float32", offsetof(t_vek, fontpanelfontsize)},
        {"mixerlatency", "float64", offsetof(t_vek, mixerlatency)},
        {"mixerramptime", "float64", offsetof(t_vek, mixerramptime)},
        {"mixerparallel", "long", offsetof(t_vek, mixerparallel)},
        {"mixerasyncmode", "long", offsetof(t_vek, mixerasyncmode)},
        {"mixergbitmode", "long", offsetof(t_vek, mixergbitmode)},
        {"usedynamicdocs", "long", offsetof(t_vek, usedynamicdocs)},
        {"openvekzip", "long", offsetof(t_vek, openvekzip)},
        {"scrollbarmode", "long", offsetof(t_vek, scrollbarmode)},
        {"fontpanelfontface", "char", offsetof(t_vek, fontpanelfontface)},
        {"quitting", "long", offsetof(t_vek, quitting)},
    };
    for (const Field &f : fields) {
        // Without a setter of its own an attribute is written straight to its offset. Rows get one
        // here when a change needs more than that.
        method set = nullptr;
        if (!std::strcmp(f.name, "eventinterval")) set = as_method(vek_eventintervalset);
        // Comparing the first six characters matches both window rows. A new row whose name begins
        // with "active" would get this setter too, and would then write the non-floating window's
        // field.
        if (!std::strncmp(f.name, "active", 6)) set = as_method(vek_activewindowset);
        class_addattr(c, attr_offset_new(f.name, sym(f.type), 0, nullptr, set, f.offset));
        // The value 1 for the "invisible" attribute added to each row below.
        t_atom one;
        atom_setlong(&one, 1);
        class_attr_addattr_atoms(c, f.name, "invisible", sym("long"), 0, 1, &one);
    }
    // Added apart from the table because it covers four doubles, which a Field row cannot
    // describe.
    class_addattr(c, attr_offset_array_new("fontpanelfontcolor", sym("float64"), 4, 0, nullptr,
                                           nullptr, 0, offsetof(t_vek, fontpanelfontcolor)));
}

// Needs no argument types, as all rows of this table are registered with ATOM_LISTARGS. The
// messages with fixed arguments or none are added singly after the loop.
struct DbMessage {
    const char *name;
    method fun;
};

// The "db." messages that take any atoms.
void app_adddbmessages(t_class *c) {
    const DbMessage listargs[] = {
        {"db.log", as_method(vek_db_log)},
        {"db.filter", as_method(vek_db_filter)},
        {"db.object_addinternal", as_method(vek_db_object_addinternal)},
        {"db.addvirtual", as_method(vek_db_addvirtual)},
        {"db.addobjectmetadata", as_method(vek_db_addobjectmetadata)},
        {"db.addmetadata", as_method(vek_db_addmetadata)},
        {"db.exportmetadata", as_method(vek_db_exportmetadata)},
        {"db.importmetadata", as_method(vek_db_importmetadata)},
        {"db.dump", as_method(vek_db_dump)},
        {"db.search", as_method(vek_db_search)},
        {"db.simpledocsearch", as_method(vek_db_simpledocsearch)},
    };
    for (const DbMessage &m : listargs)
        class_addmethod(c, m.fun, m.name, ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(vek_db_enable), "db.enable", ATOM_LONG, 0);
    class_addmethod(c, as_method(vek_db_flushorphans), "db.flushorphans", 0);
    class_addmethod(c, as_method(vek_db_reset), "db.reset", 0);
    class_addmethod(c, as_method(vek_db_object_typed), "db.object_typed", ATOM_SYM, 0);
    class_addmethod(c, as_method(vek_db_updatemetadata), "db.updatemetadata", ATOM_LONG, 0);
}

void *vek_newfilebrowser(t_vek *) {
    app_newfilebrowser();
    return nullptr;
}

// Builds the class completely, messages first and then attributes, before registering it. If the
// class cannot be made, g_class stays null.
void vek_initclass() {
    t_class *c = class_new("vek", as_method(vek_new), nullptr, sizeof(t_vek), nullptr, 0);
    if (!c) return;
    vek_addmessages(c);
    vek_addsettings(c);
    app_adddbmessages(c);
    class_addmethod(c, as_method(vek_newfilebrowser), "newfilebrowser", 0);
    vek_addmoremessages(c);
    vek_addfontmessages(c);
    preferences_definewindow(c);
    vek_markundocumented(c);
    vek_addattributes(c);
    // Set before preferences_defineall, so vek_class already returns the class while that call
    // runs.
    g_class = c;
    preferences_defineall(c);
    class_register(sym("nobox"), c);
}

// The video library is loaded on its first message.
struct t_vanteldummy {
    // Must stay the first member, because pointers to this struct are used as t_object pointers
    // and back.
    t_object ob;
    t_atom_long initialised;
};

t_class *g_vantelclass = nullptr;

// The loader bound to "vantel", or a new one not yet initialised.
void *vanteldummy_new() {
    t_object *bound = sym("vantel")->s_thing;
    if (bound && object_valid(bound) && object_class(bound) == g_vantelclass) return bound;
    auto *x = static_cast<t_vanteldummy *>(object_alloc(g_vantelclass));
    if (x) x->initialised = 0;
    return x;
}

// The first message loads the video library through a "qom.matrix" made by the object-creator;
// its start-up binds "vantel" to the library's own object, which gets this and later messages.
void *vanteldummy_anything(t_vanteldummy *x, t_symbol *s, short ac, t_atom *av) {
    if (x->initialised) {
        // The binding is looked up for each message and not cached. The comparison with x prevents
        // endless recursion if the symbol points back to this loader.
        t_object *real = sym("vantel")->s_thing;
        if (real && real != &x->ob) typedmess(real, s, ac, av);
        return nullptr;
    }
    t_object *creator = objectcreator_get();
    auto *matrix = creator
                       ? static_cast<t_object *>(typedmess(creator, sym("qom.matrix"), 0, nullptr))
                       : nullptr;
    // Read after the matrix is made, since making it is what changes the binding. If the symbol
    // still holds this loader, the library did not start.
    t_object *real = sym("vantel")->s_thing;
    if (matrix && real && real != &x->ob) {
        // Set on success only, so after a failed attempt the next message tries to load again. It
        // is set before forwarding, so a message that comes back here meanwhile does not start a
        // second load.
        x->initialised = 1;
        typedmess(real, s, ac, av);
    } else {
        post("vanteldummy: could not initialize Vantel");
    }
    // The matrix served to trigger the loading and is released on both the success and the failure
    // path.
    if (matrix && object_valid(matrix)) object_free(matrix);
    return nullptr;
}

void vanteldummy_init() {
    // The class is made once, and a repeated call goes straight to the bindings.
    if (!g_vantelclass) {
        t_class *c = class_new("vanteldummy", as_method(vanteldummy_new), nullptr,
                               sizeof(t_vanteldummy), nullptr, 0);
        if (!c) return;
        class_addmethod(c, as_method(vanteldummy_anything), "anything", ATOM_LISTARGS, 0);
        class_register(sym("nobox"), c);
        g_vantelclass = c;
    }
    t_object *found = sym("vantel")->s_thing;
    // An object already bound to "vantel" is kept, so a library that is present is not hidden by
    // the loader.
    if (!found) found = static_cast<t_object *>(vanteldummy_new());
    sym("vantel")->s_thing = found;
    // Both names lead to the same object. Messages that still reach the loader through "qom" after
    // loading are forwarded by vanteldummy_anything.
    sym("qom")->s_thing = found;
}

} // namespace

// "get" messages answer through the receiver's "int" or "float" method.
void vek_replylong(t_symbol *receiver, t_atom_long value) {
    t_object *r = receiver ? receiver->s_thing : nullptr;
    // The method is looked up first, so a receiver that does not understand "int" is passed over
    // without a message being sent.
    if (!r || !object_valid(r) || !zgetfn(r, sym("int"))) return;
    t_atom a;
    atom_setlong(&a, value);
    typedmess(r, sym("int"), 1, &a);
}

void vek_replyfloat(t_symbol *receiver, double value) {
    t_object *r = receiver ? receiver->s_thing : nullptr;
    // There is no fallback to "int": a receiver without a "float" method gets no reply.
    if (!r || !object_valid(r) || !zgetfn(r, sym("float"))) return;
    t_atom a;
    atom_setfloat(&a, value);
    typedmess(r, sym("float"), 1, &a);
}

void m_obj_init() {
    // Makes repeated calls harmless: the object, its class and the bindings are set up once.
    if (g_vek) return;
    // Comes before the loader is set up, whose first message asks for the object-creator.
    objectcreator_init();
    vek_initclass();
    g_vek = static_cast<t_vek *>(vek_new());
    if (!g_vek) return;
    // From here on, messages sent to the symbol "vek" reach the object.
    sym("vek")->s_thing = &g_vek->ob;
    object_register(sym("nobox"), symbol_unique(), g_vek);
    preferences_applydefaults();
    vanteldummy_init();
}

// Returns the patcher opened under this name by "openfilefront", or null if there is none.
// Patchers opened by plain "openfile" are not in this table.
t_object *app_frontfile(t_symbol *name) {
    t_object *p = nullptr;
    if (!g_frontfiles || !name || hashtab_lookup(g_frontfiles, name, &p) != VEK_ERR_NONE)
        return nullptr;
    return p;
}

t_vek *vek_object() {
    return g_vek;
}

t_class *vek_class() {
    return g_class;
}

t_atom_long vek_eventinterval() {
    // Works before the object exists, with 2 as the interval. A stored 0 or negative value is
    // returned as 1, so callers get a positive number.
    t_atom_long ms = g_vek ? g_vek->eventinterval : 2;
    return ms < 1 ? 1 : ms;
}

AppSettings &app_settings() {
    // Made on first use and not deleted, so the reference stays valid even for code that runs
    // during static destruction at exit.
    static AppSettings *settings = new AppSettings;
    return *settings;
}

void vek_setoverdriveattr(t_atom_long value) {
    // With the object in place the change goes through its attribute. Before that, during
    // start-up, the flag is written directly.
    if (g_vek)
        object_attr_setlong(&g_vek->ob, sym("overdrive"), value);
    else
        std::atomic_ref<char>(*app_overdrive()).store(static_cast<char>(value));
    wakeup_all(); // the poll moves to the other timer
}

// Begins a section with overdrive switched to flag and must be matched by overdrive_pop. With
// overdrive on, a first push of 0 saves 1, raises the depth to 1 and switches it off, and the
// matching pop switches it on again.
void vek_overdrivepush(t_atom_long flag) {
    char current = std::atomic_ref<char>(*app_overdrive()).load();
    if (g_overdrivedepth == 0) g_overdrivesaved = current;
    t_atom_long requested = flag;
    // Inside another section a request to switch off does not win over one that is on: after
    // push(1), a nested push(0) leaves overdrive on.
    if (flag == 0 && current && g_overdrivedepth > 0) requested = 1;
    ++g_overdrivedepth;
    vek_setoverdriveattr(requested);
}

void overdrive_pop(t_atom_long flag, t_atom_long) {
    char current = std::atomic_ref<char>(*app_overdrive()).load();
    // The test keeps the unsigned depth from wrapping to 255 when there is no open section.
    if (g_overdrivedepth > 0) --g_overdrivedepth;
    // Leaving the outermost section restores the saved state whatever flag says. At an inner level
    // overdrive goes off if it is on and flag is nonzero, and otherwise it is set on.
    if (g_overdrivedepth == 0)
        vek_setoverdriveattr(g_overdrivesaved);
    else
        vek_setoverdriveattr(current && flag ? 0 : 1);
}

bool app_disableschedstop() {
    char *option = app_option("disableschedstop");
    // A missing option counts the same as one that is switched off.
    return option && *option;
}

bool app_cantclosetoplevelpatchers() {
    return g_cantclose;
}

bool app_quitting() {
    // False until the object has been made.
    return g_vek && g_vek->quitting;
}

void app_refreshrate(double rate) {
    // A rate of 50 gives an interval of 1000 / 50 = 20 ms. Zero is skipped because it has no
    // interval.
    if (rate != 0) sysqelem_setinterval(kMsPerSecond / rate);
}

double app_getrefreshrate() {
    double interval = sysqelem_getinterval();
    // The reverse conversion: 20 ms gives 50 again, and an interval of 0 is reported as rate 0 in
    // place of a division by zero.
    return interval == 0 ? 0 : kMsPerSecond / interval;
}

void app_setsysqelemthrottle(t_atom_long n) {
    if (n > 0) sysqelem_setthrottle(n);
}

t_atom_long app_getsysqelemthrottle() {
    return sysqelem_getthrottle();
}
