// console window object: the class "jvekwindow", which drains its post ring on the main thread
// into rows, assembling lines from posts by their line flags, and hands the rows to its view.
#include "tools/jvekwindow.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "runtime/host/servicehooks.h"
#include "runtime/host/msgstack.h"
#include "runtime/host/nativecall.h"
#include "tools/console.h"
#include "tools/consoleout.h"
#include "tools/reveal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Turns waiting posts into console rows. A posting thread asks for a drain; the drain takes
// entries from the ring, edits the line buffer by each entry's flags, and batches finished lines
// as rows for the current view. The line buffer, open row and batch have no lock, so draining
// belongs to the main thread, while the ring has its own lock and the throttle fields go through
// atomic_ref. jvekwindow_initclass has to run before jvekwindow_new, which allocates from g_class.
constexpr const char *kOverflowFormat =
    "Too many lines (more than %ld) were posted to the Vek Window at once; output truncated.";

t_class *g_class = nullptr;

t_object *noshow(t_jvekwindow *) {
    return nullptr;
}
// Holds noshow rather than null until a hook is set, so jvekwindow_show calls it untested.
t_object *(*g_showhook)(t_jvekwindow *) = noshow;

void stderr_addrows(void *, t_postrow **rows, t_atom_long count) {
    for (t_atom_long i = 0; i < count; ++i)
        consoleout_write(consoleout_kindlabel(rows[i]->kind), rows[i]->text);
}

// A row extended after it was written gets the added text as a line of its own.
void stderr_extendrow(void *, t_postrow *row, const char *added) {
    consoleout_write(consoleout_kindlabel(row->kind), added);
}

const ConsoleRowView kStderrView{stderr_addrows, stderr_extendrow, nullptr};
// Never null: jvekwindow_setrowview stores the stderr view instead. Users load it once per call,
// so the function and its arg come from the same table even if the view is swapped meanwhile.
std::atomic<const ConsoleRowView *> g_view{&kStderrView};

// The batch only borrows its rows, which x->rows owns. An empty batch does not reach the view.
void jvekwindow_flushrows(t_jvekwindow *x) {
    if (x->batchcount == 0) return;
    const ConsoleRowView *view = g_view.load();
    view->addrows(view->arg, x->batch, x->batchcount);
    x->batchcount = 0;
}

t_postrow *jvekwindow_newrow(t_jvekwindow *x, const char *text, t_object *poster, t_symbol *name,
                             t_atom_long kind) {
    if (name == gensym("jpatcher")) name = gensym("patcher");
    t_postrow *row = postrow_new(poster, name, text, kind);
    if (!row) return nullptr;
    // Replaces the program-wide serial from postrow_new by the number of rows already held: the
    // first row of an empty list gets 0, the next 1. It has to be read before the append.
    row->serial = linklist_getsize(x->rows);
    linklist_append(x->rows, row);
    x->batch[x->batchcount++] = row;
    // Flushing at 128 keeps batchcount a valid index for the next row; without it the row after
    // slot 127 would be written past the array.
    if (x->batchcount == kConsoleRowBatch) jvekwindow_flushrows(x);
    return row;
}

void jvekwindow_extendrow(t_jvekwindow *x, t_postrow *row, const char *added) {
    // The row may still wait in the batch. Flushed after the append, it would reach the view with
    // the added text already in it, and extendrow would then deliver that text a second time.
    jvekwindow_flushrows(x);
    postrow_appendtext(row, added);
    const ConsoleRowView *view = g_view.load();
    view->extendrow(view->arg, row, added);
}

// The line buffer becomes a row (or extends the open row); the new row is returned.
t_postrow *jvekwindow_endline(t_jvekwindow *x) {
    // Stays null when an open row was extended, and is also null when a new row could not be
    // allocated.
    t_postrow *row = nullptr;
    if (x->openrow)
        jvekwindow_extendrow(x, x->openrow, x->line);
    else
        row = jvekwindow_newrow(x, x->line, x->builderposter, x->buildername, x->builderkind);
    x->line[0] = 0;
    return row;
}

void jvekwindow_closeline(t_jvekwindow *x) {
    // Pending text goes out first, while the open row and the builder fields still describe it; it
    // may still extend the open row. Clearing openrow afterwards makes the next finished line
    // start a new row.
    if (x->line[0]) jvekwindow_endline(x);
    x->openrow = nullptr;
    x->builderposter = nullptr;
    x->builderkind = 0;
    x->buildername = gensym("");
}

void jvekwindow_addtoline(t_jvekwindow *x, const t_postentry &e) {
    std::string line = x->line;
    if (!line.empty()) line += ' ';
    line += e.text;
    // 2049 characters and the terminator fill the 2050 bytes of x->line exactly; anything longer
    // is cut here, before the copy.
    if (static_cast<t_atom_long>(line.size()) > kConsoleLineMax) line.resize(kConsoleLineMax);
    std::memcpy(x->line, line.c_str(), line.size() + 1);
    // The latest post decides the poster, name and kind of the whole line, so a line joined from
    // two objects is credited to the second.
    x->builderposter = e.poster;
    x->buildername = e.name;
    x->builderkind = e.kind;
}

// The flags act in a fixed order: close, add, row. With flags 6 (add and row) "a" makes a row that
// stays open, and a following "b" with 6 extends it to "a b". With 7 the "b" would first close
// that row and then start its own.
void jvekwindow_handle(t_jvekwindow *x, const t_postentry &e) {
    // After a close builderposter is null, so an owner-flagged post from a live object then counts
    // as a new owner; the extra close finds an empty line and changes nothing.
    bool newowner = (e.flags & POST_LINE_OWNER) && e.poster != x->builderposter;
    if ((e.flags & POST_LINE_CLOSE) || newowner) jvekwindow_closeline(x);
    if (e.flags & POST_LINE_ADD) jvekwindow_addtoline(x, e);
    if ((e.flags & POST_LINE_ROW) && x->line[0]) {
        bool open = x->openrow != nullptr;
        t_postrow *row = jvekwindow_endline(x);
        // Set only when no row was open: after an extension jvekwindow_endline returns null, and
        // storing that would lose the row later posts should extend.
        if (!open) x->openrow = row;
    }
}

// The overflow report with the ring's size; a translation of the text is used when there is one,
// its number put in by hand so that a translated text is never a format.
void jvekwindow_reportoverflow(t_object *poster) {
    std::string text = translation_hooks().gensym_tr(kOverflowFormat)->s_name;
    size_t at = text.find("%ld");
    if (at != std::string::npos) text.replace(at, 3, std::to_string(kPostRingCapacity));
    object_error_obtrusive(poster, "%s", text.c_str());
}

t_atom_long jvekwindow_dequeue(t_jvekwindow *x, t_postentry *out) {
    bool report = false;
    if (postring_take(&x->ring, out, &report) != 0) return -1;
    // Reported after postring_take has released the ring lock, which is not recursive, so a post
    // caused by the report can take it.
    if (report) jvekwindow_reportoverflow(out->poster);
    return 0;
}

// Moves the next allowed time 200 ms past this tick. clockpending stays 1 until the drain itself
// resets it, so posts arriving in between rely on the drain queued here.
void jvekwindow_throttletick(t_jvekwindow *x) {
    std::atomic_ref<double>(x->nextallowed).store(clock_fgettime() + kConsoleDrainInterval);
    qelem_set(x->drainqelem);
}

void jvekwindow_sysqelemrun(t_jvekwindow *x, void *) {
    jvekwindow_drain(x);
}

// Runs for each postrow being freed, whoever frees it, so the console's openrow does not point at
// a freed row.
void jvekwindow_forgetrow(t_postrow *row) {
    auto *x = reinterpret_cast<t_jvekwindow *>(jvekwindow_console());
    if (x && x->openrow == row) x->openrow = nullptr;
}

const ConsoleWindowHooks kNoWindowHooks{};
// The default table has only null members, so the table pointer needs no test but each member
// does.
std::atomic<const ConsoleWindowHooks *> g_windowhooks{&kNoWindowHooks};

void *jvekwindow_patcherview_invis(t_jvekwindow *x, t_object *view) {
    const ConsoleWindowHooks *hooks = g_windowhooks.load();
    return hooks->viewinvis ? hooks->viewinvis(x, view) : nullptr;
}

void *jvekwindow_notify(t_jvekwindow *x, t_symbol *, t_symbol *msg, void *sender, void *) {
    const ConsoleWindowHooks *hooks = g_windowhooks.load();
    if (msg == gensym("free") && hooks->patcherfreed)
        hooks->patcherfreed(x, static_cast<t_object *>(sender));
    return nullptr;
}

void *jvekwindow_command(t_jvekwindow *x, t_symbol *s, t_atom_long ac, t_atom *av, t_atom *rv) {
    const ConsoleWindowHooks *hooks = g_windowhooks.load();
    if (hooks->command) return hooks->command(x, s, ac, av, rv);
    if (rv) atom_setlong(rv, 1);
    return nullptr;
}

// The class's enabler: non-null when the command is enabled.
void *jvekwindow_enabler(t_jvekwindow *x, t_symbol *s) {
    const ConsoleWindowHooks *hooks = g_windowhooks.load();
    return hooks->enabled && hooks->enabled(x, s) ? x : nullptr;
}

// The menus' question: as the enabler, with the state 1 when enabled.
void *jvekwindow_updatecommand(t_jvekwindow *x, t_symbol *s, t_atom_long *out) {
    void *on = jvekwindow_enabler(x, s);
    if (out) *out = on ? 1 : 0;
    return on;
}

void *jvekwindow_caninspect(t_jvekwindow *) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(1));
}

void jvekwindow_addmethods(t_class *c) {
    class_addmethod(c, as_method(jvekwindow_patcherview_invis), "patcherview_invis", ATOM_CCALL, 0);
    class_addmethod(c, as_method(jvekwindow_notify), "notify", ATOM_CCALL, 0);
    class_addmethod(c, as_method(jvekwindow_caninspect), "caninspect", ATOM_CCALL, 0);
    class_addmethod(c, as_method(jvekwindow_updatecommand), "updatecommand", ATOM_CCALL, 0);
    // All these commands share one handler and one enabler, which tell them apart by the symbol
    // they receive.
    for (const char *name : kConsoleWindowCommands)
        class_addcommand(c, as_method(jvekwindow_command), as_method(jvekwindow_enabler), nullptr,
                         name);
}

void *jvekwindow_construct() {
    return jvekwindow_new();
}

void jvekwindow_free(t_jvekwindow *x) {
    // The sources of drains go first, so none can start on rows or a ring already freed. The tests
    // matter because jvekwindow_new also frees partly built windows through here.
    if (x->throttle) object_free(x->throttle);
    if (x->drainqelem) qelem_free(x->drainqelem);
    if (x->sysqelem) object_free(x->sysqelem);
    x->openrow = nullptr;
    if (x->rows) object_free(x->rows);
    postring_free(&x->ring);
}

} // namespace

void jvekwindow_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        postrow_initclass();
        postrow_setfreehook(jvekwindow_forgetrow);
        t_class *c = class_new("jvekwindow", as_method(jvekwindow_construct),
                               as_method(jvekwindow_free), sizeof(t_jvekwindow), nullptr, 0);
        jvekwindow_addmethods(c);
        class_register(gensym("nobox"), c);
        g_class = c;
    });
}

t_jvekwindow *jvekwindow_new() {
    auto *x = static_cast<t_jvekwindow *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->buildername = gensym("");
    x->rows = linklist_new();
    x->drainqelem = qelem_new(x, as_method(jvekwindow_drain));
    x->sysqelem =
        static_cast<t_object *>(object_new(gensym("nobox"), gensym("sysqelem"), x,
                                           as_method(jvekwindow_sysqelemrun), nullptr, nullptr));
    x->throttle = clock_new(x, as_method(jvekwindow_throttletick));
    if (!postring_init(&x->ring) || !x->rows || !x->drainqelem || !x->throttle) {
        // Ends in jvekwindow_free, which skips what was not made; a ring without entries is
        // skipped by postring_free.
        object_free(x);
        return nullptr;
    }
    return x;
}

// The table is kept by pointer and must outlive its use. Rows already flushed are not sent again
// to the new view.
void jvekwindow_setrowview(const ConsoleRowView *view) {
    g_view.store(view ? view : &kStderrView);
}

void jvekwindow_drain(t_jvekwindow *x) {
    t_postentry e{};
    t_atom_long handled = 0;
    // The limit of 10000 entries lets the main thread return to other work even when posts arrive
    // as fast as they are drained.
    for (; handled < kPostRingCapacity && jvekwindow_dequeue(x, &e) == 0; ++handled) {
        jvekwindow_handle(x, e);
        // The entry's text belongs to the drain once taken, and the line buffer holds its own
        // copy.
        sysmem_freeptr(e.text);
    }
    jvekwindow_flushrows(x);
    // A full pass may have left entries behind, so another is queued. clockpending is left as it
    // is, for the pass that finds the ring empty to reset.
    if (handled == kPostRingCapacity) {
        qelem_set(x->drainqelem);
        return;
    }
    std::atomic_ref<char>(x->clockpending).store(0);
    // A post that came after the ring was found empty may have seen the clock still pending and
    // asked for nothing: it is drained in a pass of its own.
    if (postring_count(&x->ring) > 0) qelem_set(x->drainqelem);
}

void jvekwindow_drainall(t_jvekwindow *x) {
    do
        jvekwindow_drain(x);
    while (postring_count(&x->ring) > 0);
    // The ring was just found empty, so a drain still queued has nothing left to do.
    qelem_unset(x->drainqelem);
}

// Suppose the next allowed time is 900. A post at 1000 queues a drain at once and moves that time
// to 1200; one at 1050 arms the clock for 150 ms; one at 1100 finds the clock pending and returns.
void jvekwindow_requestdrain(t_jvekwindow *x) {
    if (msg_stack_debugging()) {
        object_method(x->sysqelem, gensym("set"));
        return;
    }
    std::atomic_ref<char> pending(x->clockpending);
    if (pending.load()) return; // the throttle clock's drain takes this entry too
    double now = clock_fgettime();
    std::atomic_ref<double> next(x->nextallowed);
    if (now >= next.load()) {
        qelem_set(x->drainqelem);
        next.store(now + kConsoleDrainInterval);
    } else if (!pending.exchange(1)) {
        // Several threads may pass the load above together; only the one whose exchange found 0
        // gets here, so the clock is armed once.
        clock_fdelay(x->throttle, next.load() - now);
    }
}

t_atom_long jvekwindow_rowcount(t_jvekwindow *x) {
    return linklist_getsize(x->rows);
}

t_postrow *jvekwindow_getrow(t_jvekwindow *x, t_atom_long index) {
    return static_cast<t_postrow *>(linklist_getindex(x->rows, index));
}

void jvekwindow_deleterow(t_jvekwindow *x, t_postrow *row) {
    if (x->openrow == row) x->openrow = nullptr;
    // The row is freed only if it was taken out of this list; a row the window does not hold is
    // left alone.
    if (linklist_chuckobject(x->rows, row) == 0) object_free(row);
}

void jvekwindow_clearrows(t_jvekwindow *x) {
    x->openrow = nullptr;
    // Waiting rows are about to be freed with the list, so the batch must forget them or the next
    // flush would hand them to the view.
    x->batchcount = 0;
    linklist_clear(x->rows);
}

void jvekwindow_openrow(t_postrow *row) {
    t_object *poster = row ? postrow_poster(row) : nullptr;
    if (!poster) return;
    t_string *text = string_new(row->text);
    t_atom info;
    atom_setobj(&info, text);
    object_show(1, &poster, &info);
    // The info atom only refers to the string, so it has to live until object_show returns.
    if (text) object_free(text);
}

void jvekwindow_setwindowhooks(const ConsoleWindowHooks *hooks) {
    g_windowhooks.store(hooks ? hooks : &kNoWindowHooks);
}

void jvekwindow_setshowhook(t_object *(*show)(t_jvekwindow *x)) {
    g_showhook = show ? show : noshow;
}

t_object *jvekwindow_show(t_jvekwindow *x) {
    return g_showhook(x);
}
