// collective merge: entries compared with the files of the same name on the search path, and
// written back to disk, with every replaced file saved first into a folder of discarded files.
#include "storage/collectives/xpcoll_internal.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "storage/servicehooks.h"
#include "runtime/host/narrow.h"
#include "runtime/host/platform_files.h"
#include "storage/paths/locatefile_internal.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_strings.h"
#include "vek_symbol.h"
#include "vek_sysinfo.h"

namespace pf = platform_files;

namespace {

// Compares entries with their disk files, records a decision for each difference, and carries the
// decisions out. The comparison fills the disk fields and mergeaction of an entry, the caller
// settles unresolved ones through xpcentry_setmergeaction, and the merge acts on what it then
// finds, so initmerge has to run before merge. When the disk version wins, the collective's copy
// is the one saved among the discarded files. The steps of one merge share a MergeContext, which
// makes its folders only when a step needs them. Conflict counts are cached on the collective
// until recount is set.
enum { MERGE_INCLUDEMAIN = 0x1 };

constexpr const char *kBundleParts[] = {"/plist", "/resfile", "/resource", "/executable"};
constexpr char kPkgInfo[] = "iLaX????";

// One "merge" call.
struct MergeContext {
    t_xpcoll *x;
    // May be null: keep_disk then skips the class update, and patcher_name falls back to a unique
    // name.
    t_object *patcher;
    t_atom_long flags;
    // An empty text adds no folder level in target_folder.
    t_symbol *foldername;
    short base;
    std::string subfolder;
    short created;   // the subfolder made inside base, or 0
    short target;    // made on first need, or 0
    short discarded; // made on first need, or 0
};

// The size is read once before the loop, so fn must not add or remove entries.
template <typename Fn> void each_entry(t_xpcoll *x, Fn fn) {
    t_atom_long n = linklist_getsize(x->entries);
    for (t_atom_long i = 0; i < n; ++i)
        fn(static_cast<t_xpcentry *>(linklist_getindex(x->entries, i)));
}

bool is_main(const t_xpcentry *e) {
    return e->flags & XPCENTRY_MAIN;
}

bool is_low(const t_xpcentry *e) {
    return e->flags & XPCENTRY_LOWPRIORITY;
}

// The part may sit anywhere in the name, so "b/plist" and "b/resfile/x" both count. merge_entry
// passes such entries over because write_bundle writes them along with the bundle entry b.
bool is_bundlepart(const t_xpcentry *e) {
    if (!e->filename) return false;
    for (const char *part : kBundleParts)
        if (std::strstr(e->filename->s_name, part)) return true;
    return false;
}

std::string folder_name(short path) {
    char full[MAX_PATH_CHARS];
    return path_topathname(path, "", full) == 0 ? std::string(full) : std::string();
}

// initmerge's step for one entry; bits 1 (a low-priority entry) and 2 (its file is missing).
t_ptr_int compare_entry(t_xpcentry *e, t_atom_long flags) {
    if (is_main(e) && !(flags & MERGE_INCLUDEMAIN)) {
        e->mergeaction = XPCENTRY_MERGE_NOTHING;
        return 0;
    }
    if (!e->filename) return 0;
    t_ptr_int seen = is_low(e) ? 1 : 0;
    char name[MAX_PATH_CHARS];
    strncpy_zero(name, e->filename->s_name, sizeof name);
    t_pathid path = 0;
    t_fourcc type = e->type;
    t_fourcc found = 0;
    // A missing file is no conflict: diskdate 0 makes xpcentry_conflicts false, and diskpath 0
    // makes use_collective write to the target folder without a backup.
    if (locatefile_extended_flags(name, &path, &found, &type, 1, LOCATEFILE_SKIP_COLLECTIVES) !=
        0) {
        e->diskpath = 0;
        e->diskdate = 0;
        e->mergeaction = XPCENTRY_MERGE_USECOLLECTIVE;
        // A low-priority entry gives 1 | 2 = 3 here, any other 0, so a missing ordinary file does
        // not show in initmerge's result.
        return seen | (seen ? 2 : 0);
    }
    t_atom_ulong date = 0;
    t_atom_ulong size = 0;
    path_getfilemoddate(name, path, &date);
    path_getfilesize(name, path, &size);
    // A date or size that differs from the last comparison drops the earlier decision. When both
    // are unchanged, mergeaction is kept here, so running initmerge again does not by itself undo
    // the caller's choice.
    if (date != e->diskdate || static_cast<t_atom_long>(size) != e->disksize) {
        e->diskdate = date;
        e->disksize = static_cast<t_atom_long>(size);
        e->mergeaction = is_low(e) ? XPCENTRY_MERGE_NOTHING : XPCENTRY_MERGE_UNRESOLVED;
    }
    e->diskpath = path;
    // Comes after the reset above and overrides it. For an ordinary entry with moddate 500 and
    // size 40, a disk file of 500 and 40 ends as nothing to do, while one of 500 and 41 stays
    // unresolved on its first comparison. A bundle is judged by its date alone.
    if (e->diskdate == 0)
        e->mergeaction = XPCENTRY_MERGE_USECOLLECTIVE;
    else if (e->moddate == e->diskdate &&
             (e->type == kXpcBundleType || static_cast<t_atom_long>(e->size) == e->disksize))
        e->mergeaction = XPCENTRY_MERGE_NOTHING;
    return seen;
}

// Does nothing unless the recount mark is set, as initmerge and xpcentry_setmergeaction do. A
// settled conflict still counts as a conflict: three conflicts with one settled give 3 and 2.
void recount(t_xpcoll *x) {
    if (!x->recount) return;
    x->conflicts = 0;
    x->unresolved = 0;
    each_entry(x, [x](t_xpcentry *e) {
        if (!xpcentry_conflicts(e)) return;
        ++x->conflicts;
        if (e->mergeaction == XPCENTRY_MERGE_UNRESOLVED) ++x->unresolved;
    });
    x->recount = 0;
}

// Walks the whole list at each call and includes the main entry and bundle parts, so the number
// can exceed the files a merge writes.
t_ptr_int count_action(t_xpcoll *x, t_atom_long action) {
    t_ptr_int n = 0;
    each_entry(x, [&n, action](t_xpcentry *e) {
        if (e->mergeaction == action) ++n;
    });
    return n;
}

// The count travels in the pointer value itself; the caller casts it back and must not follow it.
void *as_result(t_ptr_int n) {
    return reinterpret_cast<void *>(n);
}

// The result joins the bits of the entries: 0 means no low-priority entry was compared, 1 that the
// files of all those compared were found, 3 that at least one was missing.
void *xpcoll_initmerge(t_xpcoll *x, t_atom_long flags) {
    t_ptr_int bits = 0;
    each_entry(x, [&bits, flags](t_xpcentry *e) { bits |= compare_entry(e, flags); });
    x->recount = 1;
    return as_result(bits);
}

void *xpcoll_numconflicts(t_xpcoll *x) {
    recount(x);
    return as_result(x->conflicts);
}

void *xpcoll_numunresolvedconflicts(t_xpcoll *x) {
    recount(x);
    return as_result(x->unresolved);
}

void *xpcoll_nummergeaction(t_xpcoll *x, t_atom_long action) {
    return as_result(count_action(x, action));
}

void *xpcoll_nummergeactionusedisk(t_xpcoll *x) {
    return as_result(count_action(x, XPCENTRY_MERGE_USEDISK));
}

void *xpcoll_nummergeactionusecollective(t_xpcoll *x) {
    return as_result(count_action(x, XPCENTRY_MERGE_USECOLLECTIVE));
}

// Folders made on first need.

short target_folder(MergeContext *c) {
    // Nests each level in the one before: with subfolder "out" and foldername "demo" the target is
    // base/out/demo. On failure target stays 0, so the next caller tries again.
    if (c->target) return c->target;
    short folder = c->base;
    if (!c->subfolder.empty()) {
        if (path_createfolder(folder, c->subfolder.c_str(), &folder) != 0) return 0;
        // Kept apart from target because xpcoll_merge adds this level, not the one below it, to
        // the search path.
        c->created = folder;
    }
    if (c->foldername->s_name[0] && path_createfolder(folder, c->foldername->s_name, &folder) != 0)
        return 0;
    c->target = folder;
    return folder;
}

short discarded_folder(MergeContext *c) {
    // One folder serves the whole merge, even when the merge outlasts the second its name was made
    // in.
    if (c->discarded) return c->discarded;
    short target = target_folder(c);
    if (!target) return 0;
    t_datetime d{};
    systime_datetime(&d);
    char name[128];
    // Leading zeros keep the names in order of time when sorted: month 3 and hour 9 become "03"
    // and "09".
    std::snprintf(name, sizeof name, "discarded_%.4ld-%.2ld-%.2ld_%.2ld-%.2ld-%.2ld", long(d.year),
                  long(d.month), long(d.day), long(d.hour), long(d.minute), long(d.second));
    short folder = 0;
    if (path_createfolder(target, name, &folder) != 0) return 0;
    c->discarded = folder;
    return folder;
}

t_xpcentry *find_named(t_xpcoll *x, const std::string &name) {
    return xpcoll_findentry(gensym(name.c_str()), x, 0);
}

// Writes the entry's bytes as the file relative inside folder, dated as the entry.
std::string write_entry(t_xpcoll *x, t_xpcentry *e, const std::string &folder,
                        const std::string &relative, t_atom_ulong date) {
    std::string bytes;
    // A null entry counts as a failure, which lets write_bundle pass on find_named's result for
    // the executable without a test.
    if (!e || xpcoll_readentry(x, e, &bytes) != 0) return std::string();
    std::string full = xpcoll_writefile(folder, relative, bytes);
    // The entry's date on the file is what lets a later compare_entry find the two equal. With
    // date 0 the file keeps the time it got on writing.
    if (!full.empty() && date) {
        t_pathid path = 0;
        char name[MAX_PATH_CHARS];
        if (path_frompathname(full.c_str(), &path, name) == 0)
            path_setfilemoddate(name, path, date);
    }
    return full;
}

bool has_resources(t_xpcoll *x, const std::string &b) {
    bool found = false;
    each_entry(x, [&](t_xpcentry *e) {
        if (!e->filename) return;
        std::string n = e->filename->s_name;
        // The 9 is the length of "/resfile/": for b "foo" the first 12 characters are compared
        // with "foo/resfile/".
        if (n == b + "/resource" || n.compare(0, b.size() + 9, b + "/resfile/") == 0) found = true;
    });
    return found;
}

void write_resfiles(t_xpcoll *x, const std::string &b, const std::string &folder) {
    std::string prefix = b + "/resfile/";
    each_entry(x, [&](t_xpcentry *e) {
        if (!e->filename) return;
        std::string n = e->filename->s_name;
        if (n.compare(0, prefix.size(), prefix) != 0) return;
        std::string rest = n.substr(prefix.size());
        // For b "foo", "foo/resfile/icons/a.png" goes to "foo/Contents/Resources/icons/a.png". The
        // part after the prefix is checked as a name of its own, and a refused one is passed over
        // without an error.
        if (!xpcoll_safeentryname(x, rest.c_str())) return;
        if (write_entry(x, e, folder, b + "/Contents/Resources/" + rest, e->moddate).empty())
            error("%s: error opening Resource file in collective", b.c_str());
    });
}

// The folder tree b/Contents/{MacOS,Resources} for the bundle entry b inside folder; 0 or -1.
t_atom_long write_bundle(t_xpcoll *x, t_xpcentry *e, const std::string &folder) {
    std::string b = e->filename->s_name;
    std::string contents = b + "/Contents/";
    t_xpcentry *exe = find_named(x, b + "/executable");
    // The executable decides the result: if its entry is absent or cannot be written, the bundle
    // fails before the other parts are tried. A later part that fails only posts an error.
    if (write_entry(x, exe, folder, contents + "MacOS/" + b, e->moddate).empty()) return -1;
    if (t_xpcentry *plist = find_named(x, b + "/plist")) {
        if (write_entry(x, plist, folder, contents + "Info.plist", e->moddate).empty())
            error("%s: error opening Info.plist in collective", b.c_str());
        xpcoll_writefile(folder, contents + "PkgInfo", kPkgInfo);
    }
    if (has_resources(x, b)) {
        t_xpcentry *r = find_named(x, b + "/resource");
        if (r &&
            write_entry(x, r, folder, contents + "Resources/" + b + ".rsrc", e->moddate).empty())
            error("%s: error opening Resource file in collective", b.c_str());
        write_resfiles(x, b, folder);
    }
    t_pathid parent = 0;
    char name[MAX_PATH_CHARS];
    // Done last, since writing inside a folder can change its date, and compare_entry relies on
    // that date for bundles.
    if (e->moddate && path_frompathname((folder + "/" + b).c_str(), &parent, name) == 0)
        path_setfilemoddate(name, parent, e->moddate);
    return 0;
}

// Writes the entry into the folder as a file or a bundle tree; its full name, or "".
std::string write_out(t_xpcoll *x, t_xpcentry *e, short path) {
    std::string folder = folder_name(path);
    if (folder.empty()) return std::string();
    if (e->type == kXpcBundleType)
        return write_bundle(x, e, folder) == 0 ? folder + "/" + e->filename->s_name : std::string();
    return write_entry(x, e, folder, xpcoll_slashed(e->filename->s_name), e->moddate);
}

void keep_disk(MergeContext *c, t_xpcentry *e) {
    if (e->type == kXpcJsonType) {
        // The flag covers just the classupdate call, and the search is told after each of its two
        // changes. Without the clearing below, the collective would stay marked as suspended after
        // the merge.
        c->x->flags |= XPCOLL_LOOKUPSUSPENDED;
        locatefile_searchchanged();
        if (c->patcher) object_method(c->patcher, gensym("classupdate"), e->filename);
        c->x->flags &= ~t_atom_long(XPCOLL_LOOKUPSUSPENDED);
        locatefile_searchchanged();
    }
    short discarded = discarded_folder(c);
    std::string full = folder_name(discarded) + "/" + e->filename->s_name;
    post("backing up file: %s\n", full.c_str());
    if (!discarded || write_out(c->x, e, discarded).empty())
        error("unable to open file for writing: %s\n", full.c_str());
}

// Copies the disk file (or bundle folder) into the discarded-files folder; false on failure.
bool back_up(MergeContext *c, t_xpcentry *e) {
    std::string from = folder_name(e->diskpath) + "/" + e->filename->s_name;
    short discarded = discarded_folder(c);
    std::string to = folder_name(discarded) + "/" + e->filename->s_name;
    // Starts as a failure, so the result is false when there is no discarded folder to copy into.
    short r = -1;
    if (discarded) {
        t_pathid bundle = 0;
        t_pathid copy = 0;
        // A bundle is a folder on disk, so its own path is looked up for the copy; if that lookup
        // fails, it is tried as a plain file.
        if (e->type == kXpcBundleType &&
            path_getpath(e->diskpath, e->filename->s_name, &bundle) == 0)
            r = path_copyfolder(bundle, discarded, e->filename->s_name, 1, &copy);
        else
            r = path_copyfile(e->diskpath, e->filename->s_name, discarded, e->filename->s_name);
    }
    if (r == 0)
        post("copied original disk file from %s to %s\n", from.c_str(), to.c_str());
    else
        error("error copying original disk file from %s to %s\n", from.c_str(), to.c_str());
    return r == 0;
}

// A disk file is replaced only after its backup succeeded.
void use_collective(MergeContext *c, t_xpcentry *e) {
    if (e->diskpath && !back_up(c, e)) return;
    // A file found on disk is overwritten where it lies; a missing one goes to the target folder.
    short folder = e->diskpath ? e->diskpath : target_folder(c);
    std::string full = folder ? write_out(c->x, e, folder) : std::string();
    if (full.empty()) {
        error("error writing file to %s\n",
              (folder_name(folder) + "/" + e->filename->s_name).c_str());
        return;
    }
    post("file written to %s\n", full.c_str());
    if (e->type == kXpcJsonType) patcherfile_hooks().jpatcher_classupdate_all(e->filename);
}

void merge_entry(MergeContext *c, t_xpcentry *e) {
    if ((is_main(e) && !(c->flags & MERGE_INCLUDEMAIN)) || !e->filename || is_bundlepart(e)) return;
    if (!xpcoll_safeentryname(c->x, e->filename->s_name)) return;
    t_filehandle *f = nullptr;
    // Shows that the entry can be opened before any folder is made or file backed up. The bytes
    // themselves are read later, in write_entry.
    if (xpcoll_openentry(c->x, e, &f) != 0) {
        error("xpcentry_merge: can't open entry %s\n", e->filename->s_name);
        return;
    }
    switch (e->mergeaction) {
    // An unsettled entry changes nothing on disk: neither version is picked on the caller's
    // behalf.
    case XPCENTRY_MERGE_UNRESOLVED: postbug("xpcentry_merge: mergeaction is unknown\n"); break;
    case XPCENTRY_MERGE_USEDISK: keep_disk(c, e); break;
    case XPCENTRY_MERGE_USECOLLECTIVE: use_collective(c, e); break;
    default: break;
    }
    sysfile_close(f);
}

t_symbol *patcher_name(t_object *patcher) {
    // The first attribute with a text wins, in this order.
    for (const char *attr : {"filename", "name", "title"}) {
        t_symbol *s = patcher ? object_attr_getsym(patcher, gensym(attr)) : nullptr;
        if (s && s->s_name[0]) return s;
    }
    return symbol_unique();
}

t_symbol *merge_foldername(t_xpcoll *x, t_object *patcher) {
    t_xpcentry *main = xpcoll_findentry(nullptr, x, 0);
    return main && main->filename ? main->filename : patcher_name(patcher);
}

void *xpcoll_merge(t_xpcoll *x, t_object *patcher, t_atom_long path, t_symbol *text,
                   t_atom_long flags) {
    MergeContext c{x,
                   patcher,
                   flags,
                   merge_foldername(x, patcher),
                   narrow_wrapped<short>(path),
                   text ? text->s_name : "",
                   0,
                   0,
                   0};
    // The reference is held across the loop, because class updates run other code while the
    // entries are still in use.
    xpcoll_reference(x);
    each_entry(x, [&c](t_xpcentry *e) { merge_entry(&c, e); });
    // Still 0 when merge got no subfolder text or no entry needed a folder; the search path is
    // then left alone.
    if (c.created) path_addpath(c.created, 0, -1);
    xpcoll_dereference(x);
    return nullptr;
}

} // namespace

// Takes no account of mergeaction, so a settled conflict remains one as long as the recorded dates
// or sizes differ.
bool xpcentry_conflicts(const t_xpcentry *e) {
    if (!e || e->diskdate == 0) return false;
    return e->moddate != e->diskdate ||
           (e->type != kXpcBundleType && static_cast<t_atom_long>(e->size) != e->disksize);
}

t_xpcentry *xpcoll_getconflict(t_xpcoll *x, t_atom_long n) {
    if (!x || n < 1) return nullptr;
    t_xpcentry *found = nullptr;
    each_entry(x, [&n, &found](t_xpcentry *e) {
        // For n = 2 the first conflict lowers n to 1 and the second to 0, which makes it the
        // result. Testing found first stops the countdown there; with too few conflicts the result
        // is null.
        if (!found && xpcentry_conflicts(e) && --n == 0) found = e;
    });
    return found;
}

void xpcentry_getinfo(const t_xpcentry *e, t_xpcentryinfo *out) {
    if (!e || !out) return;
    *out = {
        e->filename, e->type,     e->moddate,  e->size,       e->owner ? e->owner->vol : short(0),
        e->diskpath, e->diskdate, e->disksize, e->mergeaction};
}

// An action that merge_entry has no case for makes it leave the entry alone. The mark on the owner
// makes the next conflict query count afresh.
void xpcentry_setmergeaction(t_xpcentry *e, t_atom_long action) {
    if (!e) return;
    e->mergeaction = action;
    if (e->owner) e->owner->recount = 1;
}

bool xpcoll_recountmarked(t_xpcoll *x) {
    return x && x->recount;
}

// The functions registered here are local to this file, so other code reaches them by these names
// and depends on their spelling.
void xpcoll_addmergemethods(t_class *c) {
    class_addmethod(c, as_method(xpcoll_initmerge), "initmerge", ATOM_CCALL, 0);
    class_addmethod(c, as_method(xpcoll_numconflicts), "numconflicts", ATOM_CCALL, 0);
    class_addmethod(c, as_method(xpcoll_numunresolvedconflicts), "numunresolvedconflicts",
                    ATOM_CCALL, 0);
    class_addmethod(c, as_method(xpcoll_nummergeaction), "nummergeaction", ATOM_CCALL, 0);
    class_addmethod(c, as_method(xpcoll_nummergeactionusedisk), "nummergeactionusedisk", ATOM_CCALL,
                    0);
    class_addmethod(c, as_method(xpcoll_nummergeactionusecollective), "nummergeactionusecollective",
                    ATOM_CCALL, 0);
    class_addmethod(c, as_method(xpcoll_merge), "merge", ATOM_CCALL, 0);
}
