// dependency lists: the patcher files, plug-ins and support files a patcher needs, gathered
// through its sub-patchers and abstractions and added to a collective being written; and the
// file-usage messages by which objects report their own files.
#include "storage/collectives/dependencylist.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/host/bindingscope.h"
#include "runtime/host/class.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/narrow.h"
#include "storage/collectives/xpcoll.h"
#include "storage/loader/loader_internal.h"
#include "storage/loader/patcherload_internal.h"
#include "storage/projects/project.h"
#include "storage/paths/locatefile_internal.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_attr.h"
#include "vek_binbuf.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_fileformat.h"
#include "vek_json.h"
#include "vek_loading.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_strings.h"
#include "vek_symbol.h"
#include "vek_sysinfo.h"
#include "vek_sysmem.h"
#include "vek_xpcoll.h"

namespace {

// Four-character type codes are compared as t_fourcc but stored in t_dependency as t_atom_long,
// which is why comparisons with d->type cast the constant first.
constexpr t_fourcc kFolder = VEK_FOURCC('f', 'o', 'l', 'd');
constexpr t_fourcc kPlugin = VEK_FOURCC('i', 'L', 'a', 'F');
constexpr t_fourcc kJson = VEK_FOURCC('J', 'S', 'O', 'N');
constexpr t_fourcc kBinary = VEK_FOURCC('v', 'e', 'k', 'b');
constexpr t_fourcc kText = VEK_FOURCC('T', 'E', 'X', 'T');
constexpr t_fourcc kApplication = VEK_FOURCC('A', 'P', 'P', 'L');
// The number of types is written as a literal at the call in add_box (6 here) and in list_addfile
// (7 for the next array), so a change to either array must change its call too.
constexpr t_fourcc kDocumentTypes[] = {kJson,
                                       kBinary,
                                       kText,
                                       VEK_FOURCC('Z', 'i', 'f', 'X'),
                                       VEK_FOURCC('m', 'P', 'r', 'j'),
                                       VEK_FOURCC('m', 'Z', 'i', 'p')};
constexpr t_fourcc kAddFileTypes[] = {kPlugin,
                                      kJson,
                                      kBinary,
                                      kText,
                                      VEK_FOURCC('Z', 'i', 'f', 'X'),
                                      VEK_FOURCC('m', 'P', 'r', 'j'),
                                      VEK_FOURCC('m', 'Z', 'i', 'p')};
constexpr size_t kNameMax = 511;
// Bit values belong to separate flag words: kFolderContent lives in t_dependency::flags, the
// kBuild values in the argument of "buildcollective", and kEntryLowPriority in what is handed to
// the collective. That 0x2 occurs twice is no link between them.
constexpr t_atom_long kFolderContent = 0x2;
constexpr t_atom_long kBuildSkipFactory = 0x1;
constexpr t_atom_long kBuildLowPriority = 0x2;
constexpr t_atom_long kEntryLowPriority = 0x20;
constexpr const char *kPlaceholderName = "fff888aaakkkeee";
constexpr t_fourcc kPlaceholderType = VEK_FOURCC('b', 'J', 'A', 'M');
constexpr t_ptr_size kPlaceholderSize = 16;

// One entry per file name in a list. The list holds entries by pointer, so an entry stays at its
// address while the list grows during a nested scan.
struct t_dependency {
    t_object ob;
    t_symbol *name;
    t_atom_long type;
    // Names of the patchers, plug-ins or folders that asked for this file, without duplicates. A
    // refresh also uses them to find the children of an unchanged patcher.
    std::vector<t_symbol *> *sources;
    t_atom_long flags;
    // Folder id of the file, or 0 when it was not located. Non-zero does not prove that the file
    // exists, since a path given by the caller is kept even if the lookup there fails.
    t_atom_long path;
    // Date and size are read once, when the entry is made, and stay 0 for folders and files
    // without a path.
    t_atom_long diskfilemodtime;
    t_atom_long diskfilesize;
};

// The list owns its entries but not the root patcher: list_free leaves root alone, so root must
// still exist at every refresh.
struct t_dependencylist {
    t_object ob;
    t_object *root;
    std::vector<t_dependency *> *deps;
    // Name recorded as the source of files reported while a patcher or plug-in is being scanned.
    // collect and add_fileusage change it and put the old value back.
    t_symbol *source;
    // The entries of the list before, set only while list_refresh runs; null at other times.
    std::vector<t_dependency *> *previous;
    // Non-zero while the files of a folder are being added, including whatever those files pull in
    // themselves.
    t_atom_long folderflag;
};

t_class *g_listclass = nullptr;
t_class *g_depclass = nullptr;
t_handle *g_placeholder = nullptr; // 16 zero bytes, made once

// Needs dependency_initclass to have run, because the object is allocated from g_depclass. Also
// called directly by add_dependency, without going through object_new.
void *dependency_new() {
    auto *d = static_cast<t_dependency *>(object_alloc(g_depclass));
    if (d) d->sources = new std::vector<t_symbol *>;
    return d;
}

void dependency_free(t_dependency *d) {
    delete d->sources;
}

// Getter of the "sources" attribute. It fills the caller's array when that has room for all names,
// otherwise it points *av at new memory. The extra byte keeps the requested size above zero for an
// entry without sources.
t_errcode dependency_getsources(t_dependency *d, void *, t_atom_long *ac, t_atom **av) {
    auto n = static_cast<t_atom_long>(d->sources->size());
    if (!*av || *ac < n) *av = static_cast<t_atom *>(sysmem_newptr(n * sizeof(t_atom) + 1));
    if (!*av) return VEK_ERR_OUT_OF_MEM;
    for (t_atom_long i = 0; i < n; ++i)
        atom_setsym(*av + i, (*d->sources)[static_cast<size_t>(i)]);
    *ac = n;
    return VEK_ERR_NONE;
}

// The file the patcher was loaded from ("filename"), located for its folder; null when none.
t_symbol *patcher_file(t_object *patcher, short *path) {
    *path = 0;
    // A patcher that was never loaded from a file has an empty name here and yields null, with
    // *path at 0. A name that cannot be located still yields a symbol, but with *path 0, so
    // callers must test the two results separately.
    t_symbol *name = object_attr_getsym(patcher, gensym("filename"));
    if (!name || !name->s_name[0]) return nullptr;
    char found[MAX_PATH_CHARS];
    strncpy_zero(found, name->s_name, sizeof found);
    t_pathid where = 0;
    t_fourcc type = 0;
    if (path_frompathname(name->s_name, &where, found) == 0 ||
        locatefile_extended(found, &where, &type, nullptr, 0) == 0)
        *path = where;
    return gensym(found);
}

// The objects of the patcher's boxes, in order.
std::vector<t_object *> box_objects(t_object *patcher) {
    std::vector<t_object *> out;
    for (t_object *box = object_attr_getobj(patcher, gensym("firstobject")); box;
         box = object_attr_getobj(box, gensym("nextobject")))
        if (t_object *o = object_attr_getobj(box, gensym("object"))) out.push_back(o);
    return out;
}

// Frees the entries as well as the vector; null is allowed, which lets list_free pass a "previous"
// that is not set.
void free_all(std::vector<t_dependency *> *list) {
    if (!list) return;
    for (t_dependency *d : *list)
        object_free(d);
    delete list;
}

// Matches an exact name, or a name without its suffix: "foo" matches an entry "foo.x" only if ".x"
// is among the suffixes of one of the given types. With no types only the exact name counts. The
// test for '.' at position n skips the suffix lookup for names such as "foobar".
bool name_matches(const t_dependency *d, const char *name, const t_fourcc *types, short ntypes) {
    if (!std::strcmp(d->name->s_name, name)) return true;
    size_t n = std::strlen(name);
    if (std::strncmp(d->name->s_name, name, n) || d->name->s_name[n] != '.') return false;
    for (short t = 0; t < ntypes; ++t) {
        t_symbol *suffixes[16];
        // Set again for each type because the call receives its address and can change it.
        short count = 16;
        fileformat_getsuffixes(types[t], suffixes, &count);
        for (short s = 0; s < count; ++s)
            if (std::string(name) + suffixes[s]->s_name == d->name->s_name) return true;
    }
    return false;
}

t_dependency *find_named(std::vector<t_dependency *> *list, const char *name, const t_fourcc *types,
                         short ntypes) {
    if (!list) return nullptr;
    for (t_dependency *d : *list)
        if (name_matches(d, name, types, ntypes)) return d;
    return nullptr;
}

void collect(t_dependencylist *x, t_object *patcher, t_symbol *name);
t_dependency *add_dependency(t_dependencylist *x, const char *name, short path,
                             const t_fourcc *types, short ntypes, t_atom_long flags,
                             t_symbol *source, bool noexpand);

// Adds the files directly inside a folder, with the folder's name as their source. Subfolders,
// applications and names starting with a dot are left out, so the scan does not descend.
void add_foldercontent(t_dependencylist *x, t_dependency *d) {
    t_pathid folder = 0;
    char leaf[MAX_PATH_CHARS];
    // With a path, the name is resolved inside that folder. Without one, the name itself must be a
    // full folder path; a leaf left over after the split means it names something else, and
    // nothing is added.
    if (d->path) {
        if (path_getpath(static_cast<t_pathid>(d->path), d->name->s_name, &folder) != 0) return;
    } else if (path_frompathname(d->name->s_name, &folder, leaf) != 0 || leaf[0]) {
        return;
    }
    t_folderiter *it = path_openfolder(folder);
    if (!it) return;
    // Names are gathered first and the folder closed before anything is added, because
    // add_dependency may load patchers and open further folders.
    std::vector<std::string> files;
    char name[MAX_PATH_CHARS];
    t_fourcc type = 0;
    while (path_foldernextfile(it, &type, name, 0))
        if (type != kFolder && type != kApplication && name[0] != '.') files.push_back(name);
    path_closefolder(it);
    // Saved and restored rather than set to 0, since a folder can be reached while another
    // folder's content is being added.
    t_atom_long saved = x->folderflag;
    x->folderflag = 1;
    for (const std::string &f : files)
        add_dependency(x, f.c_str(), folder, nullptr, 0, 0, d->name, false);
    x->folderflag = saved;
}

// False for an entry without a path, so a file that was not found last time is looked up and
// expanded afresh on refresh.
bool date_unchanged(const t_dependency *d) {
    t_atom_ulong date = 0;
    return d->path &&
           path_getfilemoddate(d->name->s_name, static_cast<t_pathid>(d->path), &date) == 0 &&
           static_cast<t_atom_long>(date) == d->diskfilemodtime;
}

// A refresh reuses what the previous list found below an unchanged patcher file.
bool reuse_previous(t_dependencylist *x, t_dependency *d) {
    // d already carries the date just read from disk, so comparing it with the old entry tells
    // whether the patcher file changed. A date of 0 means unknown and prevents reuse.
    t_dependency *old = find_named(x->previous, d->name->s_name, nullptr, 0);
    if (!old || !old->diskfilemodtime || old->diskfilemodtime != d->diskfilemodtime) return false;
    std::vector<t_dependency *> children;
    // Children are the old entries that list d's name as a source. Symbols are unique per string,
    // so comparing pointers is enough.
    for (t_dependency *p : *x->previous)
        if (std::find(p->sources->begin(), p->sources->end(), d->name) != p->sources->end())
            children.push_back(p);
    for (t_dependency *c : children) {
        t_fourcc type = static_cast<t_fourcc>(c->type);
        // The child is added with its old path and type. If its date is unchanged it is not
        // expanded, which saves loading it; a changed child is expanded as a new file would be.
        // kFolderContent is dropped because add_dependency works it out again from the present
        // scan.
        add_dependency(x, c->name->s_name, narrow_wrapped<short>(c->path), type ? &type : nullptr,
                       type ? 1 : 0, c->flags & ~kFolderContent, d->name, date_unchanged(c));
        // An unchanged JSON child was added without expansion, so its own children are fetched
        // from the previous list as well.
        if (type == kJson && date_unchanged(c)) {
            t_dependency *now = find_named(x->deps, c->name->s_name, nullptr, 0);
            if (now) reuse_previous(x, now);
        }
    }
    return true;
}

// Finds what a patcher file needs by loading it, scanning the loaded patcher and freeing it again.
// During a refresh the load is skipped when the previous list can supply the answer.
void add_patcherfile(t_dependencylist *x, t_dependency *d) {
    if (x->previous && reuse_previous(x, d)) return;
    char name[MAX_PATH_CHARS];
    strncpy_zero(name, d->name->s_name, sizeof name);
    // Loadbangs are held back so that a patcher loaded only for scanning does not start running.
    // The resume comes before the null check, so the pair stays balanced when the load fails.
    loadbang_suspend();
    t_object *p = fileload_typed(name, narrow_wrapped<short>(d->path), d->type);
    loadbang_resume();
    if (!p) return;
    collect(x, p, d->name);
    object_free(p);
}

// Follows a new entry to further files: a folder to its content, a patcher file to its boxes.
// Documents of another kind, and files that were not located, have nothing followed.
void expand(t_dependencylist *x, t_dependency *d) {
    if (d->type == static_cast<t_atom_long>(kFolder)) {
        add_foldercontent(x, d);
        return;
    }
    bool document = d->type == static_cast<t_atom_long>(kJson) ||
                    d->type == static_cast<t_atom_long>(kBinary) ||
                    d->type == static_cast<t_atom_long>(kText);
    t_symbol *kind = nullptr;
    if (!document || !d->path ||
        filekind_getname(d->name->s_name, static_cast<t_pathid>(d->path), &kind) != 0 ||
        kind != gensym("patcher"))
        return;
    add_patcherfile(x, d);
}

// Finds or makes the entry for a name and notes who asked for it. A null types pointer with ntypes
// 0 accepts any type. Returns null only when a new entry cannot be allocated.
t_dependency *add_dependency(t_dependencylist *x, const char *name, short path,
                             const t_fourcc *types, short ntypes, t_atom_long flags,
                             t_symbol *source, bool noexpand) {
    t_dependency *d = find_named(x->deps, name, types, ntypes);
    if (!d) {
        char found[MAX_PATH_CHARS];
        strncpy_zero(found, name, kNameMax + 1);
        t_fourcc type = 0;
        t_pathid where = path;
        bool folder = std::find(types, types + ntypes, kFolder) != types + ntypes;
        // A folder asked for without a path is not searched for: it keeps path 0, and
        // add_foldercontent later reads the name as a full path.
        if (!path && folder) {
            type = kFolder;
        } else if (!path) {
            if (locatefile_extended(found, &where, &type, const_cast<t_fourcc *>(types), ntypes) !=
                0)
                where = 0;
        } else {
            // With a given folder, only the type is looked up. If that fails the type stays 0, the
            // path is kept, and expand does nothing with the entry.
            t_fileinfo info;
            if (path_extendedfileinfo(found, path, &info, const_cast<t_fourcc *>(types), ntypes,
                                      1) == 0)
                type = info.type;
        }
        d = static_cast<t_dependency *>(dependency_new());
        if (!d) return nullptr;
        // Taken from the buffer rather than from the argument, so a name completed by the search
        // is the one stored. Names longer than 511 characters are cut.
        d->name = gensym(found);
        d->type = static_cast<t_atom_long>(type);
        d->path = where;
        if (where && type != kFolder) {
            t_atom_ulong date = 0, size = 0;
            path_getfilemoddate(found, where, &date);
            path_getfilesize(found, where, &size);
            d->diskfilemodtime = static_cast<t_atom_long>(date);
            d->diskfilesize = static_cast<t_atom_long>(size);
        }
        d->flags = x->folderflag ? kFolderContent : 0;
        // The entry must be in the list before it is expanded: a file that leads back to itself is
        // then found by find_named and not expanded a second time.
        x->deps->push_back(d);
        if (!noexpand) expand(x, d);
    }
    d->flags |= flags;
    // The mark survives only if each mention came from a folder scan. A file first met in a folder
    // gets 0x2 and loses it when a box names it; one first met through a box starts at 0 and a
    // later folder scan does not set it.
    if (!x->folderflag) d->flags &= ~kFolderContent;
    if (source && std::find(d->sources->begin(), d->sources->end(), source) == d->sources->end())
        d->sources->push_back(source);
    return d;
}

// Adds the files listed under "dependency_cache" in the patcher's file on disk, which can name
// files that no box reports. The file is read again as a dictionary, so a patcher without a file
// adds nothing.
void add_cache(t_dependencylist *x, t_object *patcher, t_symbol *source) {
    short path = 0;
    t_symbol *file = patcher_file(patcher, &path);
    t_dictionary *top = nullptr;
    if (!file || dictionary_read(file->s_name, path, &top) != 0 || !top) return;
    t_dictionary *p = nullptr;
    t_atom_long n = 0;
    t_atom *av = nullptr;
    if (dictionary_getdictionary(top, gensym("patcher"), &p) == 0 && p &&
        dictionary_getatoms(p, gensym("dependency_cache"), &n, &av) == 0) {
        for (t_atom_long i = 0; i < n; ++i) {
            // The cast is only used once the type check on the next line has shown that the atom
            // holds an object; the order of the two conditions matters.
            auto *e = reinterpret_cast<t_dictionary *>(atom_getobj(av + i));
            if (atom_gettype(av + i) != ATOM_OBJ ||
                !object_classname_compare(e, gensym("dictionary")))
                continue;
            t_symbol *name = nullptr, *typesym = nullptr;
            if (dictionary_getsym(e, gensym("name"), &name) != 0 || !name) continue;
            t_fourcc type = 0;
            if (dictionary_getsym(e, gensym("type"), &typesym) == 0 && typesym)
                fileformat_typefromstring(&typesym, &type);
            // Entries carry a name but no folder, so path 0 sends them through the file search.
            // Those from the root patcher's own cache also get flag 1.
            add_dependency(x, name->s_name, 0, type ? &type : nullptr, type ? 1 : 0,
                           patcher == x->root ? 1 : 0, source, false);
        }
    }
    // p and the atoms lie inside top, so it is freed only after the loop.
    object_free(top);
}

// Lets an object report its files: it writes messages to "#CX" into a binbuf through the
// fileusage_ functions, and evaluating the binbuf delivers them to list_addfile and the other list
// methods.
void add_fileusage(t_dependencylist *x, t_object *o, t_symbol *classfile) {
    t_binbuf *b = binbuf_new();
    object_method(o, gensym("fileusage"), b);
    t_symbol *saved = x->source;
    t_dependency *plugin =
        classfile ? find_named(x->deps, classfile->s_name, &kPlugin, 1) : nullptr;
    // Files are credited to the plug-in under the name its entry really has, which may include a
    // suffix that classfile lacks. Without a class file they are credited to the patcher.
    x->source = plugin ? plugin->name : classfile ? classfile : saved;
    {
        // Binds "#CX" to this list for the evaluation only; the inner block ends the binding
        // before the source is restored.
        BindingScope collector(gensym("#CX"), &x->ob);
        binbuf_eval(b, 0, nullptr, nullptr);
    }
    x->source = saved;
    object_free(b);
}

// Gathers all that one box needs: the plug-in file of its class, the files it reports, and its
// sub-patchers. The plug-in is added first so that add_fileusage can find its entry.
void add_box(t_dependencylist *x, t_object *o, t_symbol *source) {
    t_symbol *classfile = nullptr;
    t_class *c = object_class(o);
    // Only classes with a path, thus loaded from a file, give a plug-in entry; classes built into
    // the program have none.
    char file[kNameMax + 1];
    if (c && class_getpath(c) && nametab_filename(file, class_nameget(c))) {
        classfile = gensym(file);
        add_dependency(x, file, 0, &kPlugin, 1, 0, source, false);
    }
    if (object_getmethod(o, gensym("makecollective")))
        object_method(o, gensym("makecollective"), o);
    if (object_getmethod(o, gensym("fileusage"))) add_fileusage(x, o, classfile);
    std::vector<t_object *> subs;
    // object_subpatcher moves this index on by itself, so an object with several sub-patchers
    // gives them one after another.
    t_atom_long index = 0;
    while (t_object *sub = object_subpatcher(o, &index, nullptr))
        subs.push_back(sub);
    for (t_object *sub : subs) {
        short path = 0;
        t_symbol *name = patcher_file(sub, &path);
        if (name) {
            // Not expanded, because the sub-patcher is already in memory and collect scans it
            // directly; expanding would load the same file a second time.
            add_dependency(x, name->s_name, path, kDocumentTypes, 6, 0, source, true);
            collect(x, sub, name);
        } else {
            // An embedded sub-patcher has no file of its own, so its dependencies are credited to
            // the patcher around it.
            collect(x, sub, x->source);
        }
    }
}

// Scans one loaded patcher: first its cache, then each box. It calls itself through add_box for
// sub-patchers and through expand for patcher files found on the way.
void collect(t_dependencylist *x, t_object *patcher, t_symbol *name) {
    t_pathid before = path_getdefault();
    short path = 0;
    t_symbol *file = patcher_file(patcher, &path);
    // The patcher's own folder becomes the default before any lookup, so that files beside it can
    // be found by name. Both here and at the end only negative ids are set as default.
    if (path < 0) path_setdefault(path, 0);
    t_symbol *saved = x->source;
    // The source is the patcher's file, else the name passed in, else the source already in force.
    // list_refresh passes an empty name, so a root without a file keeps the list's current source.
    x->source = file ? file : name && name != gensym("") ? name : x->source;
    add_cache(x, patcher, x->source);
    for (t_object *o : box_objects(patcher))
        if (o != patcher) add_box(x, o, x->source);
    x->source = saved;
    if (before < 0) path_setdefault(before, 0);
}

// Rebuilds the list from the root, keeping the old entries until the scan is over so that
// reuse_previous can read them. Entry pointers obtained before a refresh are invalid afterwards.
// On a new list the old one is empty and nothing is reused.
void *list_refresh(t_dependencylist *x) {
    free_all(x->previous);
    x->previous = x->deps;
    x->deps = new std::vector<t_dependency *>;
    collect(x, x->root, gensym(""));
    free_all(x->previous);
    x->previous = nullptr;
    return nullptr;
}

bool factory_plugin(const t_dependency *d) {
    if (d->type != static_cast<t_atom_long>(kPlugin)) return false;
    t_symbol *v = objectproperties_lookup(d->name, gensym("kvofactoryexternal"));
    return v == gensym("yes");
}

t_atom_long list_getsize(t_dependencylist *x) {
    return static_cast<t_atom_long>(x->deps->size());
}

// Counts the entries for which list_buildcollective posts a message: folders with a path are
// passed over there in silence, while a folder without one is reported as not added. The two
// conditions must be changed together.
t_atom_long list_getfilteredsize(t_dependencylist *x, t_atom_long flags) {
    t_atom_long n = 0;
    for (t_dependency *d : *x->deps) {
        if ((flags & kBuildSkipFactory) && factory_plugin(d)) continue;
        if (d->type == static_cast<t_atom_long>(kFolder) && d->path) continue;
        ++n;
    }
    return n;
}

// An index outside the list gives null. The result still belongs to the list.
t_dependency *list_getindex(t_dependencylist *x, t_atom_long index) {
    return index >= 0 && static_cast<size_t>(index) < x->deps->size()
               ? (*x->deps)[static_cast<size_t>(index)]
               : nullptr;
}

t_dependency *list_getnamed(t_dependencylist *x, t_symbol *name, t_fourcc *types, t_atom_long n) {
    return name ? find_named(x->deps, name->s_name, types, narrow_clamped<short>(n)) : nullptr;
}

// Walks the vector directly, so fn must not add entries or refresh the list; what fn returns is
// ignored.
void *list_funall(t_dependencylist *x, method fn, void *arg) {
    for (t_dependency *d : *x->deps)
        fn(d, arg);
    return nullptr;
}

// Writes each located file into the collective. A file that fails is posted and skipped, and the
// build goes on with the next; the return value is null in any case, so it does not tell success
// from failure.
void *list_buildcollective(t_dependencylist *x, t_xpcoll *coll, t_atom_long flags) {
    t_atom_long entryflags = (flags & kBuildLowPriority) ? kEntryLowPriority : 0;
    for (t_dependency *d : *x->deps) {
        if ((flags & kBuildSkipFactory) && factory_plugin(d)) continue;
        if (!d->path) {
            post("Unable to add %s!\n", d->name->s_name);
            continue;
        }
        // A folder has no data of its own to store; its files are separate entries, made by
        // add_foldercontent.
        if (d->type == static_cast<t_atom_long>(kFolder)) continue;
        post("Adding file %s\n", d->name->s_name);
        char name[MAX_PATH_CHARS];
        strncpy_zero(name, d->name->s_name, sizeof name);
        if (!xpcoll_addfromdisk(narrow_wrapped<short>(d->path), static_cast<t_fourcc>(d->type),
                                name, coll, name, static_cast<t_atom_ulong>(d->diskfilemodtime),
                                entryflags))
            post("Unable to add %s!\n", d->name->s_name);
    }
    // The placeholder goes in only for a low-priority build, and only if the collective does not
    // report low-priority content already. Entries added in the loop above count, since the
    // question is asked after it.
    if (!(flags & kBuildLowPriority) || object_method(coll, gensym("haslowpriority")))
        return nullptr;
    cpost("adding the fake data thingie\n");
    if (!g_placeholder) {
        // One handle serves all later builds and is not freed here.
        g_placeholder = sysmem_newhandleclear(kPlaceholderSize);
    }
    char name[sizeof "fff888aaakkkeee"];
    strncpy_zero(name, kPlaceholderName, sizeof name);
    xpcoll_addhandle(coll, name, g_placeholder, kPlaceholderType, 0, 0, kEntryLowPriority,
                     systime_seconds());
    return nullptr;
}

// Target of the "addfile" messages evaluated in add_fileusage. A file with bit 1 in its flags is
// dropped; the remaining flags are merged into the entry. Path 0 starts a search by name.
void list_addfile(t_dependencylist *x, t_atom_long flags, t_symbol *name, t_atom_long path) {
    if ((flags & 1) || !name) return;
    add_dependency(x, name->s_name, narrow_wrapped<short>(path), kAddFileTypes, 7, flags,
                   x->source ? x->source : gensym(""), false);
}

void list_addfilename(t_dependencylist *x, t_atom_long flags, t_symbol *name) {
    list_addfile(x, flags, name, 0);
}

// Takes "copyfolder" and "makefolder", which the fileusage_ functions can write, so that these
// messages reach a method; they add no entry.
void *list_ignore(t_dependencylist *) {
    return nullptr;
}

// "previous" and "folderflag" are not set here, so the code counts on object_alloc to leave them
// zero.
void *list_new(t_object *root) {
    auto *x = static_cast<t_dependencylist *>(object_alloc(g_listclass));
    if (!x) return nullptr;
    x->root = root;
    x->deps = new std::vector<t_dependency *>;
    x->source = gensym("");
    return x;
}

void list_free(t_dependencylist *x) {
    free_all(x->deps);
    free_all(x->previous);
}

void dependency_addattr(t_class *c, const char *name, const char *type, t_ptr_int offset) {
    class_addattr(c, attr_offset_new(name, gensym(type), 0, nullptr, nullptr, offset));
}

} // namespace

void dependency_initclass() {
    if (g_depclass) return;
    t_class *c = class_new("dependency", as_method(dependency_new), as_method(dependency_free),
                           sizeof(t_dependency), nullptr, 0);
    dependency_addattr(c, "name", "symbol", offsetof(t_dependency, name));
    dependency_addattr(c, "type", "long", offsetof(t_dependency, type));
    dependency_addattr(c, "flags", "long", offsetof(t_dependency, flags));
    dependency_addattr(c, "path", "long", offsetof(t_dependency, path));
    dependency_addattr(c, "diskfilemodtime", "long", offsetof(t_dependency, diskfilemodtime));
    dependency_addattr(c, "diskfilesize", "long", offsetof(t_dependency, diskfilesize));
    // Given a getter but no setter, since the value is built from a vector and not read from a
    // plain field at an offset.
    class_addattr(c,
                  attribute_new("sources", gensym("atom"), ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER,
                                as_method(dependency_getsources), nullptr));
    class_register(gensym("nobox"), c);
    g_depclass = c;
}

void dependencylist_initclass() {
    if (g_listclass) return;
    t_class *c = class_new("dependencylist", as_method(list_new), as_method(list_free),
                           sizeof(t_dependencylist), nullptr, ATOM_CCALL, 0);
    class_addmethod(c, as_method(list_refresh), "refresh", ATOM_CCALL, 0);
    class_addmethod(c, as_method(list_getsize), "getsize", ATOM_CCALL, 0);
    class_addmethod(c, as_method(list_getfilteredsize), "getfilteredsize", ATOM_CCALL, 0);
    class_addmethod(c, as_method(list_getindex), "getindex", ATOM_CCALL, 0);
    class_addmethod(c, as_method(list_getnamed), "getnamed", ATOM_CCALL, 0);
    class_addmethod(c, as_method(list_funall), "funall", ATOM_CCALL, 0);
    class_addmethod(c, as_method(list_buildcollective), "buildcollective", ATOM_CCALL, 0);
    // The argument types must match the order in which the fileusage_ functions write them: flags,
    // name, then the path for "addfile" only.
    class_addmethod(c, as_method(list_addfile), "addfile", ATOM_LONG, ATOM_SYM, ATOM_LONG, 0);
    class_addmethod(c, as_method(list_addfilename), "addfilename", ATOM_LONG, ATOM_SYM, 0);
    class_addmethod(c, as_method(list_addfilename), "addpathname", ATOM_LONG, ATOM_SYM, 0);
    class_addmethod(c, as_method(list_ignore), "copyfolder", ATOM_SYM, ATOM_LONG, 0);
    class_addmethod(c, as_method(list_ignore), "makefolder", ATOM_SYM, 0);
    class_register(gensym("nobox"), c);
    g_listclass = c;
}

// Both classes must be registered first, otherwise the result is null. The list is filled before
// it is returned, so no separate "refresh" is needed.
t_object *dependencylist_new(t_object *root) {
    if (!g_listclass || !g_depclass) return nullptr;
    auto *x = static_cast<t_dependencylist *>(
        object_new(gensym("nobox"), gensym("dependencylist"), root));
    if (x) list_refresh(x);
    return &x->ob;
}

// Writes "#CX addfile flags name path" into the binbuf w; nothing is looked at until add_fileusage
// evaluates it.
void fileusage_addfile(void *w, t_atom_long flags, const char *name, short path) {
    if (!w || !name) return;
    char found[MAX_PATH_CHARS];
    if (path == 0) {
        strncpy_zero(found, name, sizeof found);
        t_pathid where = 0;
        t_fourcc type = 0;
        // Within a project the project's own search is used, otherwise the general one. A file
        // that is not found is still written, with path 0, and is then searched for again when the
        // message is evaluated.
        t_object *project = project_getcontextproject();
        bool ok = project ? project_locatefile_extended(found, project, &where, &type, nullptr, 0,
                                                        nullptr) == 0
                          : locatefile_extended_flags(found, &where, &type, nullptr, 0, 0) == 0;
        path = ok ? where : 0;
        // The search had the buffer to write to, so the name as given is copied back; only the
        // folder is kept from the search.
        strncpy_zero(found, name, sizeof found);
    } else {
        // With a folder given, only the part after the last separator is kept: "a/b:c.wav" becomes
        // "c.wav".
        const char *last = name;
        for (const char *c = name; *c; ++c)
            if (*c == '/' || *c == ':' || *c == '\\') last = c + 1;
        strncpy_zero(found, last, sizeof found);
    }
    binbuf_vinsert(static_cast<t_binbuf *>(w), "sslsl", gensym("#CX"), gensym("addfile"), flags,
                   gensym(found), static_cast<t_atom_long>(path));
}

void fileusage_addfilename(void *w, t_atom_long flags, const char *name) {
    if (w && name)
        binbuf_vinsert(static_cast<t_binbuf *>(w), "ssls", gensym("#CX"), gensym("addfilename"),
                       flags, gensym(name));
}

void fileusage_addpathname(void *w, t_atom_long flags, const char *name) {
    if (w && name)
        binbuf_vinsert(static_cast<t_binbuf *>(w), "ssls", gensym("#CX"), gensym("addpathname"),
                       flags, gensym(name));
}

void fileusage_copyfolder(void *w, const char *name, t_atom_long recursive) {
    if (w && name)
        binbuf_vinsert(static_cast<t_binbuf *>(w), "sssl", gensym("#CX"), gensym("copyfolder"),
                       gensym(name), recursive);
}

void fileusage_makefolder(void *w, const char *name) {
    if (w && name)
        binbuf_vinsert(static_cast<t_binbuf *>(w), "sss", gensym("#CX"), gensym("makefolder"),
                       gensym(name));
}
