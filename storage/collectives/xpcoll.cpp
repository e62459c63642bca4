// collectives: the collective object, the list of open collectives acting as volumes, lookup
// of entries for the path system, reference counting with a delayed close, and loading.
#include "storage/collectives/xpcoll_internal.h"
#include "storage/servicehooks.h"
#include "storage/storage_init.h"

#include <cstring>
#include <mutex>
#include <string>

#include "runtime/host/sched.h"
#include "runtime/system/replacefile.h"
#include "storage/paths/locatefile_internal.h"
#include "storage/paths/pathlist.h"
#include "vek_fileformat.h"
#include "vek_loading.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_pathfile.h"
#include "vek_strings.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Keeps collectives open as numbered volumes and answers name lookups in them. Opening wraps a
// file or a block of memory in a t_xpcoll, puts it on the shared list g_open under a new volume
// id, fills its entries from a directory or a single file, and can then load them. Lookups walk
// that list under g_lock and search the entries of the collectives on it. Reference counts decide
// when a collective goes: at once without a close clock, after a delay with one. Opening and
// freeing both call locatefile_searchchanged, since names may then resolve differently.
constexpr double kCloseDelay = 60000.0; // ms a collective in memory outlives its last reference
constexpr short kLoadArgs = 10;
constexpr const char kInitPrefix[] = "init*";
// A new collective in memory: a writable handle record that grows and is freed with it.
constexpr t_atom_long kMemoryFlags = SYSFILE_WRITABLE | SYSFILE_GROWS | SYSFILE_FREEHANDLE;
constexpr t_ptr_size kEmptyHeader = 16;

// Recursive because xpcoll_addopen holds it while next_volume, through vol_inuse and find_open,
// takes it again on the same thread.
std::recursive_mutex g_lock; // the list of open collectives and the next volume id
t_linklist *g_open = nullptr;
short g_nextvol = kXpcollFirstVolume;
t_class *g_class = nullptr;

t_linklist *open_list() {
    if (!g_open) {
        g_open = linklist_new();
        // The list only refers to the collectives; each is freed through xpcoll_free, and its free
        // method takes it off the list.
        linklist_flags(g_open, OBJ_FLAG_REF);
    }
    return g_open;
}

// The first match in opening order wins. The predicate runs with g_lock held, and the result
// carries no new reference.
template <typename Fn> t_xpcoll *find_open(Fn match) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    t_linklist *list = open_list();
    t_atom_long n = linklist_getsize(list);
    for (t_atom_long i = 0; i < n; ++i) {
        auto *x = static_cast<t_xpcoll *>(linklist_getindex(list, i));
        if (match(x)) return x;
    }
    return nullptr;
}

// Visits the entries in list order and cannot stop early, so callbacks that want only the first
// match must ignore the later ones themselves.
template <typename Fn> void each_entry(t_xpcoll *x, Fn fn) {
    t_atom_long n = linklist_getsize(x->entries);
    for (t_atom_long i = 0; i < n; ++i)
        fn(static_cast<t_xpcentry *>(linklist_getindex(x->entries, i)));
}

bool vol_inuse(short vol) {
    return find_open([vol](t_xpcoll *x) { return x->vol == vol; }) != nullptr;
}

// The next free volume id; after the last id below the in-memory folder id they start again.
short next_volume() {
    for (;;) {
        short vol = g_nextvol;
        g_nextvol = g_nextvol >= kXpcollInMemory - 1 ? kXpcollFirstVolume : short(g_nextvol + 1);
        // An id still held by an open collective is passed over, which matters once the counter
        // has wrapped round. The caller holds g_lock, so the id stays free until the collective is
        // listed.
        if (!vol_inuse(vol)) return vol;
    }
}

// Free method of the class, run by object_free. The collective leaves the list first, so that no
// lookup can find it while its parts are being taken down.
void *xpcoll_objfree(t_xpcoll *x) {
    {
        std::lock_guard<std::recursive_mutex> guard(g_lock);
        linklist_chuckobject(open_list(), x);
    }
    locatefile_searchchanged();
    if (x->entries) object_free(x->entries);
    if (x->closeclock) object_free(x->closeclock);
    // A target means that writing was not finished, so the replacement is abandoned instead of
    // closed. Clearing file afterwards keeps the close below from running on it again, and
    // fullname and target are deleted only at the end because this step reads them.
    if (x->target) {
        ReplacingFile unfinished{*x->target, *x->fullname, x->file};
        replacefile_abandon(&unfinished);
        x->file = nullptr;
    }
    if (x->file) {
        // The flag is cleared so that this last close does not leave the memory behind.
        x->file->fh_flags &= ~t_atom_long(SYSFILE_LEAVEMEMORY);
        sysfile_close(x->file);
    }
    sysmem_freeptr(x->loadargv);
    delete x->fullname;
    delete x->target;
    return nullptr;
}

void *xpcoll_fopen(t_xpcoll *x) {
    xpcoll_reference(x);
    return nullptr;
}

void *xpcoll_fclose(t_xpcoll *x) {
    xpcoll_dereference(x);
    return nullptr;
}

void *xpcoll_haslowpriority(t_xpcoll *x) {
    t_ptr_int found = 0;
    each_entry(x, [&found](t_xpcentry *e) {
        if (e->flags & XPCENTRY_LOWPRIORITY) found = 1;
    });
    // The answer, 1 or 0, travels in the pointer-sized return value that message calls use, not as
    // an address.
    return reinterpret_cast<void *>(found);
}

using t_okfn = void *(*)(void *, t_atom_long *, t_atom_long *);

// Asks one object of each decryptor class in use whether it can work.
void *xpcoll_checkok(t_xpcoll *x, t_fourcc *types, t_atom_long *r, t_atom_long *s,
                     t_atom_long *count) {
    // On entry count holds the capacity of the three arrays, on return the number of slots used.
    if (!types || !r || !s || !count) return nullptr;
    t_atom_long n = 0;
    each_entry(x, [&](t_xpcentry *e) {
        if (n >= *count || !e->decryptor || !e->decryptor->s_name[0]) return;
        // One slot per entry type: with room for 8, decrypted entries of types A, A and B fill
        // slots 0 and 1, and count returns as 2.
        for (t_atom_long i = 0; i < n; ++i)
            if (types[i] == e->type) return;
        types[n] = e->type;
        auto *d = static_cast<t_object *>(newinstance(e->decryptor, 0, nullptr));
        if (d) {
            if (method m = zgetfn(d, gensym("ok"))) reinterpret_cast<t_okfn>(m)(d, r + n, s + n);
            object_free(d);
        }
        // The slot counts even when no object could be made or it has no "ok" method; r and s then
        // keep what the caller put there.
        ++n;
    });
    *count = n;
    return nullptr;
}

// The count is checked again because xpcoll_dereference starts the clock even while references
// remain: a drop from 2 to 1 leads to a tick that does nothing.
void close_tick(t_xpcoll *x) {
    if (x->refcount < 1) xpcoll_free(x);
}

t_xpcoll *opened(t_xpcoll *x, short load, short argc, t_atom *argv) {
    if (load) xpcoll_load(x, argc, argv);
    return x;
}

// Reads the directory of a collective on its file; null after the failure was posted, with
// the collective freed.
t_xpcoll *read_opened(t_xpcoll *x, const char *name) {
    // The collective gets its volume id and its place on the list before the directory is read, so
    // the failure path must use xpcoll_free, which undoes both and closes the file.
    xpcoll_addopen(x);
    if (t_errcode r = xpcoll_readdirectory(x)) {
        error("%s: error %d making directory", name, int(r));
        xpcoll_free(x);
        return nullptr;
    }
    return x;
}

bool whole_filetype(t_fourcc type) {
    return type == kXpcollType || type == kXpcollOldType || type == kXpcollFrozenType;
}

// Presents a file that is not itself a collective as a collective with one entry spanning the
// whole file. The open-at-load flag lets xpcoll_load pick it up, provided is_openatload accepts
// its type.
void one_entry(t_xpcoll *x, const char *name, t_fourcc type) {
    t_ptr_size eof = 0;
    sysfile_geteof(x->file, &eof);
    t_xpcentry *e = xpcentry_new(x, name);
    if (!e) return;
    e->size = static_cast<t_atom_ulong>(eof);
    e->type = type;
    e->flags = XPCENTRY_OPENATLOAD;
    linklist_append(x->entries, e);
    // xpcoll_addopen announced the collective while it was still empty, so the new name needs an
    // announcement of its own.
    locatefile_searchchanged();
}

// The flag "frontcoll" passes: standalone and the option that keeps top-level patchers open.
t_atom_long front_flag() {
    return pathlist_standalone() && window_hooks().app_cantclosetoplevelpatchers() ? 1 : 0;
}

void load_entry(t_xpcoll *x, t_xpcentry *e) {
    if (!e->filename) return;
    t_atom args[kLoadArgs];
    crosshatch(args);
    // The loader takes a writable name, so it gets a copy and the shared text of the symbol stays
    // untouched.
    std::string name = e->filename->s_name;
    short err = 0;
    // The volume id stands in for a folder path, which leads the loader back to this collective.
    t_object *made = fileload_extended(name.data(), x->vol, e->type, kLoadArgs, args, &err);
    // A client callback replaces the "frontcoll" message and is called even when nothing was made,
    // with made null.
    if (x->clientfn) {
        x->clientfn(x->clientarg, x, made);
        return;
    }
    if (made && x->loading)
        object_method(made, gensym("frontcoll"), x,
                      reinterpret_cast<void *>(t_ptr_int(front_flag())));
}

// The star is an ordinary character here, not a wildcard: "init*setup.txt" matches,
// "initsetup.txt" does not.
bool is_inittext(const t_xpcentry *e) {
    return e->type == kXpcTextType && e->lowername &&
           std::strncmp(e->lowername->s_name, kInitPrefix, std::strlen(kInitPrefix)) == 0;
}

bool is_openatload(const t_xpcentry *e) {
    return (e->flags & XPCENTRY_OPENATLOAD) &&
           (e->type == kXpcJsonType || e->type == kXpcTextType || e->type == kXpcBinaryPatcherType);
}

// Entries are taken by index: a load may open more files but never changes this list.
template <typename Pred> void load_where(t_xpcoll *x, Pred pred) {
    for (t_atom_long i = 0; i < linklist_getsize(x->entries); ++i) {
        auto *e = static_cast<t_xpcentry *>(linklist_getindex(x->entries, i));
        if (e && pred(e)) load_entry(x, e);
    }
}

// Keeps a private copy of the arguments, replacing that of an earlier load. The count is set only
// after the copy succeeded, so loadargc is never above zero without memory behind it.
void store_args(t_xpcoll *x, short argc, t_atom *argv) {
    sysmem_freeptr(x->loadargv);
    x->loadargv = nullptr;
    x->loadargc = 0;
    if (argc <= 0 || !argv) return;
    x->loadargv = static_cast<t_atom *>(sysmem_newptr(sizeof(t_atom) * t_ptr_size(argc)));
    if (!x->loadargv) return;
    std::memcpy(x->loadargv, argv, sizeof(t_atom) * t_ptr_size(argc));
    x->loadargc = argc;
}

bool type_listed(t_fourcc type, t_fourcc *types, short ntypes) {
    return typelist_contains(ntypes, types, type) != 0;
}

} // namespace

t_class *xpcoll_class() {
    if (!g_class) {
        t_class *c =
            class_new("xpcoll", nullptr, as_method(xpcoll_objfree), sizeof(t_xpcoll), nullptr, 0);
        class_addmethod(c, as_method(xpcoll_fopen), "fopen", 0);
        class_addmethod(c, as_method(xpcoll_fclose), "fclose", 0);
        class_addmethod(c, as_method(xpcoll_checkok), "checkok", ATOM_CCALL, 0);
        class_addmethod(c, as_method(xpcoll_haslowpriority), "haslowpriority", ATOM_CCALL, 0);
        xpcoll_addmergemethods(c);
        class_register(gensym("nobox"), c);
        g_class = c;
    }
    return g_class;
}

// The result is not yet open: it has no volume id and no lookup finds it until xpcoll_addopen. The
// count of 1 is the creator's own reference, and recount marks the conflict counts as still to be
// worked out.
t_xpcoll *xpcoll_new(t_symbol *name, short path) {
    auto *x = static_cast<t_xpcoll *>(object_alloc(xpcoll_class()));
    if (!x) return nullptr;
    x->name = name;
    x->entries = linklist_new();
    x->path = path;
    x->fullname = new std::string;
    x->refcount = 1;
    x->recount = 1;
    return x;
}

// Frees whatever the reference count says; holders of a reference use xpcoll_dereference instead.
void xpcoll_free(t_xpcoll *x) {
    if (x) object_free(x);
}

// Choosing the id and listing the collective happen under one lock, so two threads cannot be given
// the same volume.
void xpcoll_addopen(t_xpcoll *x) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    x->vol = next_volume();
    linklist_append(open_list(), x);
    locatefile_searchchanged();
}

bool xpcoll_resetvolumes() {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // Numbering restarts only when nothing is open; otherwise ids held by open collectives would
    // come round again early.
    if (linklist_getsize(open_list()) != 0) return false;
    g_nextvol = kXpcollFirstVolume;
    return true;
}

t_atom_long xpcoll_opencount() {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    return linklist_getsize(open_list());
}

void xpcoll_init() {
    xpcoll_class();
    xpcentry_class();
    xpcoll_resetvolumes();
    xpcoll_maketempfolder("");
}

t_xpcoll *xpcoll_findbyvol(short vol) {
    if (vol <= 0) return nullptr;
    return find_open([vol](t_xpcoll *x) { return x->vol == vol; });
}

// A null name asks for the main entry, and type is then ignored. With a name, type 0 accepts any
// type. Hidden entries are not found either way, and the first match in list order wins.
t_xpcentry *xpcoll_findentry(t_symbol *name, t_xpcoll *x, t_fourcc type) {
    if (!x) return nullptr;
    t_symbol *lower = name ? xpcoll_lowername(name->s_name) : nullptr;
    t_xpcentry *found = nullptr;
    each_entry(x, [&](t_xpcentry *e) {
        if (found || (e->flags & XPCENTRY_HIDDEN)) return;
        if (!lower) {
            if (e->flags & XPCENTRY_MAIN) found = e;
        } else if (e->lowername == lower && (type == 0 || e->type == type)) {
            found = e;
        }
    });
    return found;
}

t_xpcoll *xpcoll_findbyentryname(t_symbol *name) {
    return find_open([name](t_xpcoll *x) {
        // Collectives whose lookup is suspended are skipped here, yet xpcoll_findbyvol still finds
        // them by id.
        return x->vol != 0 && !(x->flags & XPCOLL_LOOKUPSUSPENDED) &&
               xpcoll_findentry(name, x, 0) != nullptr;
    });
}

t_xpcoll *xpcoll_open(char *name, short path, t_fourcc type, short load, short argc, t_atom *argv) {
    if (!name) return nullptr;
    t_filehandle *f = nullptr;
    // The type is tested first, so a wrong type fails without opening the file.
    if (type != kXpcollType || path_opensysfile(name, path, &f, PATH_READ_PERM) != 0) {
        error("%s: error opening file", name);
        return nullptr;
    }
    t_xpcoll *x = xpcoll_new(gensym(name), path);
    if (!x) {
        sysfile_close(f);
        return nullptr;
    }
    // From here the collective owns the file, and freeing the collective closes it.
    x->file = f;
    char full[MAX_PATH_CHARS];
    if (path <= 0 && xpcoll_fullname(name, path, full, 1) == 0) *x->fullname = full;
    x = read_opened(x, name);
    return x ? opened(x, load, argc, argv) : nullptr;
}

t_xpcoll *xpcoll_opensysfile(char *name, t_filehandle *file, t_fourcc type, short load, short argc,
                             t_atom *argv) {
    if (!name || !file) {
        error("%s: error opening file", name ? name : "");
        return nullptr;
    }
    // The in-memory folder id serves as path because the caller supplies an open file rather than
    // a place on disk.
    t_xpcoll *x = xpcoll_new(gensym(name), kXpcollInMemory);
    if (!x) return nullptr;
    x->file = file;
    if (whole_filetype(type)) {
        x = read_opened(x, name);
        return x ? opened(x, load, argc, argv) : nullptr;
    }
    xpcoll_addopen(x);
    one_entry(x, name, type);
    return opened(x, load, argc, argv);
}

// Either way the caller ends up with one reference to give back: an added one on a collective that
// already has the name, or the first one of a new collective.
t_xpcoll *xpcoll_fromnameddata(t_handle *data, t_atom_long handleflags, char *name) {
    if (name) {
        if (t_xpcoll *x = xpcoll_findbyentryname(gensym(name))) {
            xpcoll_reference(x);
            return x;
        }
    }
    // Zero handleflags make this a pure lookup, which creates nothing.
    if (!data || !handleflags || !name) return nullptr;
    t_handle *memory = sysmem_newhandleclear(kEmptyHeader);
    t_filehandle *file = nullptr;
    if (!memory || sysfile_openhandle(memory, kMemoryFlags, &file) != 0) {
        sysmem_freehandle(memory);
        return nullptr;
    }
    t_xpcoll *x = xpcoll_new(symbol_unique(), kXpcollInMemory);
    if (!x) {
        sysfile_close(file);
        return nullptr;
    }
    x->file = file;
    // Only collectives made here get a close clock, so only they outlive their last reference for
    // a while.
    x->closeclock = clock_new_withscheduler(x, as_method(close_tick), scheduler_auxiliary(true));
    t_filehandle *source = nullptr;
    t_fourcc type = 0;
    fileformat_typefromsuffix(name, &type);
    if (sysfile_openhandle(data, handleflags, &source) == 0) {
        // The entry is added before xpcoll_addopen lists the collective, so a lookup cannot meet
        // it half filled.
        xpcoll_addfile(x, name, source, type, 0, 0);
        sysfile_close(source);
    }
    xpcoll_addopen(x);
    return x;
}

void xpcoll_load(t_xpcoll *x, short argc, t_atom *argv) {
    if (!x) return;
    // Holds the collective for the whole load, so that a loaded file giving back its reference
    // cannot free it midway.
    xpcoll_reference(x);
    xpcoll_loadlibraries(x);
    store_args(x, argc, argv);
    x->loading = 1;
    // Init texts run before the open-at-load entries, and the libraries were loaded before both,
    // so later files can rely on what these set up.
    load_where(x, is_inittext);
    load_where(x, is_openatload);
    x->loading = 0;
    xpcoll_dereference(x);
}

void xpcoll_reference(t_xpcoll *x) {
    if (!x) return;
    ++x->refcount;
    if (x->closeclock) clock_unset(x->closeclock);
}

void xpcoll_dereference(t_xpcoll *x) {
    if (!x) return;
    --x->refcount;
    // With a clock, each release restarts the full 60000 ms and close_tick decides at the end.
    // Without one, a drop from 1 to 0 frees the collective here, and the caller must not use x
    // again.
    if (x->closeclock) {
        clock_unset(x->closeclock);
        clock_fdelay(x->closeclock, kCloseDelay);
    } else if (x->refcount < 1) {
        xpcoll_free(x);
    }
}

short xpcoll_getvol(t_xpcoll *x) {
    return x ? x->vol : 0;
}

// load_entry reads the callback for each entry, so it has to be set before xpcoll_load to see them
// all. A null fn brings the "frontcoll" message back.
void xpcoll_setclientcallback(t_xpcoll *x, void *arg, t_xpcoll_clientfn fn) {
    if (!x) return;
    x->clientarg = arg;
    x->clientfn = fn;
}

t_errcode xpcoll_openfile(short vol, char *name, t_filehandle **out, short permission) {
    if (!out) return VEK_ERR_GENERIC;
    *out = nullptr;
    // When vol is an open collective, only its entries count: a missing name fails without trying
    // the disk, and permission is not used.
    if (t_xpcoll *x = xpcoll_findbyvol(vol)) {
        t_xpcentry *e = name ? xpcoll_findentry(gensym(name), x, 0) : nullptr;
        return e ? xpcoll_openentry(x, e, out) : VEK_ERR_GENERIC;
    }
    if (!name || !name[0]) return VEK_ERR_GENERIC;
    char found[MAX_PATH_CHARS];
    // The search works on a writable buffer, and the file is then opened under the name left in
    // it.
    strncpy_zero(found, name, sizeof found);
    t_pathid path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(found, &path, &type, nullptr, 0) != 0) return VEK_ERR_GENERIC;
    return path_opensysfile(found, path, out, permission) == 0 ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

t_errcode xpcoll_locatefile(char *name, short vol, short *outvol, t_fourcc *outtype,
                            t_fourcc *types, short ntypes, char *lowpriority) {
    // A search makes no symbol of a name that no entry has.
    if (!name || xpcoll_opencount() == 0 || !xpcoll_findlowername(name)) return VEK_ERR_GENERIC;
    t_symbol *s = gensym(name);
    t_xpcoll *x = vol ? xpcoll_findbyvol(vol) : xpcoll_findbyentryname(s);
    if (!x || x->vol == 0) return VEK_ERR_GENERIC;
    t_xpcentry *e = xpcoll_findentry(s, x, 0);
    if (!e || !type_listed(e->type, types, ntypes)) return VEK_ERR_GENERIC;
    // The outputs are optional and are written only once every check has passed, so a failed
    // search leaves them as they were.
    if (outvol) *outvol = x->vol;
    if (outtype) *outtype = e->type;
    if (lowpriority) *lowpriority = (e->flags & XPCENTRY_LOWPRIORITY) ? 1 : 0;
    return VEK_ERR_NONE;
}

t_errcode xpcoll_getfiletype(short vol, char *name, t_fourcc *types, short ntypes,
                             t_fourcc *outtype) {
    // Volume 0 finds nothing here, unlike in xpcoll_locatefile, where it means the first
    // collective that has the name.
    t_xpcoll *x = xpcoll_findbyvol(vol);
    t_xpcentry *e = x && name ? xpcoll_findentry(gensym(name), x, 0) : nullptr;
    if (!e || !type_listed(e->type, types, ntypes)) return VEK_ERR_GENERIC;
    if (outtype) *outtype = e->type;
    return VEK_ERR_NONE;
}
