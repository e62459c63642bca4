// processes: launching programs from an argument vector, finding and querying processes by id
// and program file, and watchers whose thread calls back when a process ends.
#include "runtime/core/class_internal.h"
#include "vek_sysprocess.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

#include "runtime/core/nativecall_internal.h"
#include "runtime/platform/process_internal.h"
#include "runtime/system/sysprocess_internal.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_systhread.h"

// Splits an argument text into a vector and spawns a program from it, looks processes up by id or
// program file, and reports a process's end through a callback. A watcher pairs an ExitWatch with
// a thread that blocks in its wait, then calls fn with arg unless stop is set. The creating side
// fills in pid, fn, arg and watch before the thread starts, because the thread reads them at once.
// Freeing sets stop, ends the wait and joins the thread before the watch is deleted. The process
// functions keep no state between calls.
struct sysprocesswatcher {
    t_object ob;
    t_atom_long stop; // read and written atomically
    t_atom_long pid;  // attribute "pid"
    t_sysprocesswatcher_fn fn;
    void *arg;
    t_systhread thread;
    platform_process::ExitWatch *watch;
};

namespace {

// Both ends are passed to std::equal, so texts of different lengths compare unequal and a mere
// prefix never matches.
bool same_ignoring_case(const std::string &a, const char *b) {
    return std::equal(a.begin(), a.end(), b, b + std::strlen(b), [](char p, char q) {
        return std::tolower(static_cast<unsigned char>(p)) ==
               std::tolower(static_cast<unsigned char>(q));
    });
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Reads a run of backslashes at s[*i]: before a double quote each pair gives one backslash and
// an odd one a literal quote (consumed); elsewhere they are literal.
void splitargs_backslashes(const char *s, size_t *i, std::string *arg) {
    size_t count = 0;
    while (s[*i + count] == '\\')
        ++count;
    *i += count;
    // With no quote after the run, all of it is kept: a\\b stays a\\b, which leaves paths with
    // doubled separators unchanged.
    if (s[*i] != '"') {
        arg->append(count, '\\');
        return;
    }
    // Three backslashes and a quote give one backslash and a literal quote. Two and a quote give
    // one backslash, and the quote stays unread so that the caller toggles quoting on it.
    arg->append(count / 2, '\\');
    if (count % 2) {
        arg->push_back('"');
        ++*i;
    }
}

// Reads one argument from s[*i] (not a blank) up to the next blank outside quotes.
std::string splitargs_one(const char *s, size_t *i) {
    std::string arg;
    bool quoted = false;
    // A quote left open makes blanks part of the argument up to the end of the text. The first
    // character is neither blank nor the terminator, so each call consumes something and the
    // caller's loop ends.
    while (s[*i] && (quoted || !is_blank(s[*i]))) {
        char c = s[*i];
        if (c == '\\') {
            splitargs_backslashes(s, i, &arg);
        } else if (c == '"' && quoted && s[*i + 1] == '"') {
            arg.push_back('"');
            *i += 2;
        } else if (c == '"') {
            // Quotes may open and close inside an argument: a"b c"d yields the single argument ab
            // cd, and "" alone yields an empty argument.
            quoted = !quoted;
            ++*i;
        } else {
            arg.push_back(c);
            ++*i;
        }
    }
    return arg;
}

void *watcher_thread(void *p) {
    auto *x = static_cast<t_sysprocesswatcher *>(p);
    // Stop is tested after the wait, so a wait that ends while the watcher is being freed makes no
    // callback.
    if (!x->watch->wait() || std::atomic_ref<t_atom_long>(x->stop).load()) return nullptr;
    x->fn(x->arg); // may free the watcher: nothing of it is touched afterwards
    return nullptr;
}

void watcher_free(t_sysprocesswatcher *x) {
    // Set before the wait is ended, so that the woken thread already finds it.
    std::atomic_ref<t_atom_long>(x->stop).store(1);
    if (x->watch) x->watch->stop();
    // When the callback frees its own watcher, this runs on the watcher thread, and joining itself
    // would never return. From another thread the join also waits for a callback in progress, and
    // keeps the watch alive until its user has finished.
    if (x->thread && x->thread != systhread_self()) systhread_join(x->thread, nullptr);
    delete x->watch;
}

t_class *watcher_class() {
    static std::atomic<t_class *> c;
    return class_lazy(c, [] {
        t_class *k = class_new("sysprocesswatcher", nullptr, as_method(watcher_free),
                               sizeof(t_sysprocesswatcher), nullptr, 0);
        if (!k) return k;
        class_addattr(k, attr_offset_new("pid", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(t_sysprocesswatcher, pid)));
        class_register(gensym("nobox"), k);
        return k;
    });
}

} // namespace

std::vector<std::string> sysprocess_splitargs(const char *text) {
    std::vector<std::string> args;
    if (!text) return args;
    size_t i = 0;
    for (;;) {
        while (is_blank(text[i]))
            ++i;
        if (!text[i]) return args;
        args.push_back(splitargs_one(text, &i));
    }
}

t_atom_long sysprocess_launch(const char *path, const char *args) {
    if (!path || !*path) return 0;
    // The path goes in unsplit as argument 0, so blanks in it are harmless; only args is split.
    std::vector<std::string> argv{path};
    for (std::string &a : sysprocess_splitargs(args))
        argv.push_back(std::move(a));
    int pid = 0;
    return platform_process::spawn(path, argv, &pid) == 0 ? pid : 0;
}

t_atom_long sysprocess_isrunning(t_atom_long pid) {
    return platform_process::is_running(pid) ? 1 : 0;
}

t_errcode sysprocess_activate(t_atom_long) {
    return VEK_ERR_GENERIC; // no window of another process can be raised without a display
}

t_atom_long sysprocess_getid(const char *path) {
    if (!path || !*path) return 0;
    for (int pid : platform_process::list_ids()) {
        std::string exe = platform_process::exe_path(pid);
        // Processes whose program path comes back empty are skipped; the first match in list order
        // wins, and 0 means none was found.
        if (!exe.empty() && same_ignoring_case(exe, path)) return pid;
    }
    return 0;
}

t_atom_long sysprocess_getcurrentid() {
    return platform_process::self_id();
}

t_errcode sysprocess_getpath(t_atom_long pid, char **path) {
    if (!path) return VEK_ERR_GENERIC;
    std::string exe = platform_process::exe_path(pid);
    if (exe.empty()) return VEK_ERR_GENERIC;
    // The caller owns this sysmem block; *path is written only on success.
    auto *copy = static_cast<char *>(sysmem_newptr(static_cast<t_ptr_int>(exe.size() + 1)));
    if (!copy) return VEK_ERR_GENERIC;
    std::memcpy(copy, exe.c_str(), exe.size() + 1);
    *path = copy;
    return VEK_ERR_NONE;
}

t_sysprocesswatcher *sysprocesswatcher_new(t_atom_long pid, t_sysprocesswatcher_fn fn, void *arg) {
    if (!fn) return nullptr;
    auto *x = static_cast<t_sysprocesswatcher *>(object_alloc(watcher_class()));
    if (!x) return nullptr;
    x->pid = pid;
    x->fn = fn;
    x->arg = arg;
    x->watch = new platform_process::ExitWatch(pid);
    if (systhread_create(watcher_thread, x, 0, 0, 0, &x->thread) != 0) {
        // A zero thread makes watcher_free skip the join.
        x->thread = 0;
        object_free(x);
        return nullptr;
    }
    return x;
}
