// file watchers: objects of class "filewatcher" that watch one file or one folder through its
// folder watcher and, after a debounced check on the main thread finds a change, send their
// owner "filechanged".
#include "vek_filewatcher.h"

#include <cstddef>
#include <cstring>
#include <mutex>

#include "runtime/host/debugcheck.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/platform_files.h"
#include "runtime/host/sched.h"
#include "storage/files/folderwatcher_internal.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_strings.h"
#include "vek_symbol.h"

namespace {

constexpr std::int64_t kNanosPerSecond = 1000000000;

t_class *g_filewatcherclass = nullptr;

bool is_collective(t_pathid path) {
    return path > 0;
}

t_pathid watched_path(const t_filewatcher *x) {
    return static_cast<t_pathid>(x->w_path);
}

// The exact modification time and size of the watched file or folder; false when it is gone.
bool current_stamp(const t_filewatcher *x, std::int64_t *stamp, std::int64_t *size) {
    char name[MAX_PATH_CHARS];
    if (path_topathname(watched_path(x), x->w_filename, name) != 0) return false;
    platform_files::Info info;
    if (platform_files::stat(name, &info) != 0) return false;
    *stamp = info.modified.seconds * kNanosPerSecond + info.modified.nanoseconds;
    *size = info.size;
    return true;
}

t_atom_ulong current_date(const t_filewatcher *x) {
    t_atom_ulong date = 0;
    if (x->w_filename[0])
        path_getfilemoddate(x->w_filename, watched_path(x), &date);
    else
        path_getmoddate(watched_path(x), &date);
    return date;
}

// Records what the file is now; false when it does not exist.
bool record_stamp(t_filewatcher *x) {
    if (!current_stamp(x, &x->w_stamp, &x->w_size)) return false;
    x->w_moddate = current_date(x);
    return true;
}

// A file watcher reports a file whose time or size differs from what it last saw (dates in
// whole seconds would miss a second write within the same second); a folder watcher always
// reports. The name is copied first: the owner may free the watcher while it is told.
void filewatcher_check(t_filewatcher *x) {
    if (is_collective(watched_path(x))) return;
    if (x->w_filename[0]) {
        std::int64_t stamp = 0, size = 0;
        if (!current_stamp(x, &stamp, &size)) return;
        if (stamp == x->w_stamp && size == x->w_size) return;
        record_stamp(x);
    }
    char name[MAX_PATH_CHARS];
    strncpy_zero(name, x->w_filename, sizeof name);
    object_method(x->w_owner, gensym("filechanged"), name, static_cast<t_ptr_int>(x->w_path));
}

void filewatcher_free(t_filewatcher *x) {
    filewatcher_stop(x);
    if (x->w_clock) object_free(x->w_clock);
    x->w_clock = nullptr;
}

// "started" and "path" follow the watcher's own state: setting them is refused.
void *filewatcher_readonly(t_filewatcher *, void *, t_atom_long, t_atom *) {
    return reinterpret_cast<void *>(t_ptr_int{VEK_ERR_GENERIC});
}

void filewatcher_addattrs(t_class *c) {
    const t_atom_long readonly = ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER;
    t_symbol *type = gensym("long");
    class_addattr(c, attr_offset_new("moddate", type, 0, nullptr, nullptr,
                                     offsetof(t_filewatcher, w_moddate)));
    method refuse = as_method(filewatcher_readonly);
    class_addattr(c, attr_offset_new("started", type, readonly, nullptr, refuse,
                                     offsetof(t_filewatcher, w_started)));
    class_addattr(c, attr_offset_new("path", type, readonly, nullptr, refuse,
                                     offsetof(t_filewatcher, w_path)));
}

t_class *filewatcher_class() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new("filewatcher", nullptr, as_method(filewatcher_free),
                               sizeof(t_filewatcher), nullptr, 0);
        if (!c) return;
        class_addmethod(c, as_method(filewatcher_start), "start", 0);
        class_addmethod(c, as_method(filewatcher_stop), "stop", 0);
        filewatcher_addattrs(c);
        class_register(gensym("nobox"), c);
        g_filewatcherclass = c;
    });
    return g_filewatcherclass;
}

// The folder itself when the name is empty or names a folder inside path.
void filewatcher_settarget(t_filewatcher *x, t_pathid path, const char *filename) {
    x->w_path = path;
    x->w_filename[0] = 0;
    if (!filename || !filename[0]) return;
    t_pathid folder = 0;
    if (path_isfolder(path, filename) == 1 && path_getpath(path, filename, &folder) == 0) {
        x->w_path = folder;
        return;
    }
    strncpy_zero(x->w_filename, filename, sizeof x->w_filename);
}

void post_missing(const t_filewatcher *x) {
    char name[MAX_PATH_CHARS];
    if (path_topotentialname(watched_path(x), x->w_filename, name, 0) != 0)
        strncpy_zero(name, x->w_filename, sizeof name);
    error("filewatcher_start: file [%s] doesn't appear to exist", name);
}

} // namespace

t_filewatcher *filewatcher_new(t_object *owner, t_pathid path, const char *filename) {
    VEK_ASSERT_MAIN_THREAD();
    t_class *c = filewatcher_class();
    auto *x = c ? static_cast<t_filewatcher *>(object_alloc(c)) : nullptr;
    if (!x) return nullptr;
    x->w_owner = owner;
    filewatcher_settarget(x, path, filename);
    x->w_clock =
        clock_new_withscheduler(x, as_method(filewatcher_check), scheduler_auxiliary(true));
    return x;
}

void filewatcher_start(t_filewatcher *x) {
    VEK_ASSERT_MAIN_THREAD();
    if (!x || is_collective(watched_path(x))) return;
    if (x->w_started) {
        record_stamp(x);
        return;
    }
    if (!record_stamp(x)) {
        post_missing(x);
        return;
    }
    folderwatcher_begin(watched_path(x), x);
    x->w_started = 1;
}

void filewatcher_stop(t_filewatcher *x) {
    VEK_ASSERT_MAIN_THREAD();
    if (!x) return;
    folderwatcher_remove(watched_path(x), x);
    x->w_started = 0;
    if (x->w_clock) clock_unset(x->w_clock);
}
