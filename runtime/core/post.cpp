// console posting: formats texts on the caller's stack and hands them to the console window;
// errors are counted and relayed, and post and error can mirror to the debugger output.
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "runtime/host/servicehooks.h"
#include "runtime/core/post_internal.h"
#include "runtime/platform/debugout_internal.h"
#include "vek_atom.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_attr.h"
#include "vek_strings.h"
#include "vek_symbol.h"
#include "vek_systhread.h"

namespace {

constexpr int kPostTextMax = 2048;        // characters of one formatted text
constexpr t_atom_long kPostLineFlags = 7; // a complete console line

std::atomic<bool> debugging{false};
std::atomic<bool> mirror{false};
std::atomic<t_atom_long> error_count{0};

using PostText = char[kPostTextMax + 1];

// A text longer than the buffer is cut to its first 2047 characters, or to 2048 with whole.
void post_vformat(PostText text, bool whole, const char *fmt, va_list ap) {
    int length = vsnprintf(text, kPostTextMax + 1, fmt ? fmt : "", ap);
    if (length < 0) text[0] = 0;
    if (length > kPostTextMax && !whole) text[kPostTextMax - 1] = 0;
    text[kPostTextMax] = 0;
}

void post_errortext(t_object *x, const char *text) {
    console_hooks().object_poststring(x, VEK_POST_KIND_ERROR, kPostLineFlags, text);
    console_hooks().error_broadcast(x, text);
    error_count.fetch_add(1, std::memory_order_relaxed);
}

void post_mirror(const char *text) {
    if (mirror.load(std::memory_order_relaxed)) debugout_writeline(text);
}

// The patcher that holds x: its own "#P" extra, else the "#P" extra of its box ("#B").
// The object's "patcher" attribute, else the patcher its extras name ("#P"); or null.
t_object *post_ownpatcher(t_object *x) {
    t_object *patcher = object_attr_getobj(x, gensym("patcher"));
    if (patcher) return patcher;
    if (object_obex_lookup(x, gensym("#P"), &patcher) == VEK_ERR_NONE) return patcher;
    return nullptr;
}

t_object *post_patcherof(t_object *x) {
    if (t_object *patcher = post_ownpatcher(x)) return patcher;
    t_object *box = nullptr;
    if (object_obex_lookup(x, gensym("#B"), &box) != VEK_ERR_NONE || !box) return nullptr;
    return post_ownpatcher(box);
}

} // namespace

bool runtime_debugging() {
    return debugging.load(std::memory_order_relaxed);
}

void runtime_setdebugging(t_atom_long on) {
    debugging.store(on != 0, std::memory_order_relaxed);
}

bool post_getmirrortoconsole() {
    return mirror.load(std::memory_order_relaxed);
}

void post_setmirrortoconsole(t_atom_long on) {
    mirror.store(on != 0, std::memory_order_relaxed);
}

#define POST_FORMAT(text, whole, fmt)                                                              \
    PostText text;                                                                                 \
    do {                                                                                           \
        va_list ap;                                                                                \
        va_start(ap, fmt);                                                                         \
        post_vformat(text, whole, fmt, ap);                                                        \
        va_end(ap);                                                                                \
    } while (0)

void object_post(t_object *x, const char *fmt, ...) {
    POST_FORMAT(text, false, fmt);
    console_hooks().object_poststring(x, VEK_POST_KIND_POST, kPostLineFlags, text);
}

void object_error(t_object *x, const char *fmt, ...) {
    POST_FORMAT(text, false, fmt);
    post_errortext(x, text);
}

void object_warn(t_object *x, const char *fmt, ...) {
    POST_FORMAT(text, false, fmt);
    console_hooks().object_poststring(x, VEK_POST_KIND_WARNING, kPostLineFlags, text);
}

void object_bug(t_object *x, const char *fmt, ...) {
    POST_FORMAT(text, false, fmt);
    console_hooks().object_poststring(x, VEK_POST_KIND_BUG, kPostLineFlags, text);
}

void object_error_obtrusive(t_object *x, const char *fmt, ...) {
    t_object *patcher = x ? post_patcherof(x) : nullptr;
    POST_FORMAT(text, false, fmt);
    if (patcher)
        patcherquery_hooks().jpatcher_post_obtrusiveerror(patcher, x, text, nullptr, nullptr);
    else
        post_errortext(x, text);
}

void post(const char *fmt, ...) {
    POST_FORMAT(text, false, fmt);
    object_post(nullptr, "%s", text);
    post_mirror(text);
}

void error(const char *fmt, ...) {
    POST_FORMAT(text, false, fmt);
    object_error(nullptr, "%s", text);
    post_mirror(text);
}

void postwarning(const char *fmt, ...) {
    POST_FORMAT(text, false, fmt);
    object_warn(nullptr, "%s", text);
}

void postbug(const char *fmt, ...) {
    POST_FORMAT(text, true, fmt);
    object_bug(nullptr, "%s", text);
}

void cpost(const char *fmt, ...) {
    POST_FORMAT(text, false, fmt);
    debugout_write(text);
}

void poststring(const char *s) {
    post("%s", s ? s : "");
}

void postatom(t_atom *a) {
    const char *atomtext = a ? atom_string(a) : nullptr;
    if (!atomtext) return;
    char text[kPostTextMax];
    strncpy_zero(text, atomtext, kPostTextMax);
    if (text[0]) post("%s", text);
}

void xsetpost() {
    post("\n");
}

void post_displayrecent() {
    postbug("post_displayrecent: deprecated and no longer supported");
}

t_atom_long errorcount_set(t_atom_long n) {
    error_count.store(n, std::memory_order_relaxed);
    return n;
}

t_atom_long errorcount_get() {
    return error_count.load(std::memory_order_relaxed);
}

namespace {

// The front window's patcher view when it shows the console itself (in its sidebar, or by
// sending it on): a view of no owner's that answers "vekwindow". Main thread only.
t_object *post_consoleview() {
    if (!systhread_ismainthread()) return nullptr;
    t_object *app = gensym("vek")->s_thing;
    t_object *window = app ? object_attr_getobj(app, gensym("activewindow")) : nullptr;
    if (!window || !zgetfn(window, gensym("getassoc"))) return nullptr;
    auto *assoc = static_cast<t_object *>(object_method(window, gensym("getassoc")));
    if (!assoc || object_attr_getobj(assoc, gensym("owner"))) return nullptr;
    return zgetfn(assoc, gensym("vekwindow")) ? assoc : nullptr;
}

} // namespace

void vekwindow_show() {
    if (t_object *view = post_consoleview())
        object_method(view, gensym("vekwindow"));
    else
        console_hooks().jvekwindow_get();
}
