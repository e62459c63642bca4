// patcher loading: patcher files by type into "jpatcher" objects, abstractions parsed once per
// outermost load, the creator of last resort for unknown box classes, and loadbang when the
// outermost load ends.
#include "storage/loader/patcherload_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "storage/prefs/preferences.h"
#include "storage/servicehooks.h"
#include "runtime/host/bindingscope.h"
#include "runtime/host/class.h"
#include "runtime/host/debugcheck.h"
#include "runtime/host/object.h"
#include "runtime/host/post.h"
#include "runtime/host/narrow.h"
#include "runtime/host/binbuf.h"
#include "runtime/host/binbuf_oldformat.h"
#include "runtime/host/readatom.h"
#include "runtime/host/sysmem.h"
#include "vek_eventcontext.h"
#include "storage/collectives/xpcoll.h"
#include "storage/dialogs/dialog.h"
#include "storage/files/folderwatcher.h"
#include "storage/projects/project.h"
#include "storage/formats/jsonreader_internal.h"
#include "storage/loader/loader_internal.h"
#include "storage/loader/nametab_internal.h"
#include "storage/paths/locatefile_internal.h"
#include "storage/paths/pathlist_internal.h"
#include "runtime/host/binbuf.h"
#include "runtime/host/binbuf_oldformat.h"
#include "runtime/host/readatom.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_fileformat.h"
#include "vek_hashtab.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_strings.h"
#include "vek_symbol.h"
#include "vek_sysfile.h"
#include "vek_sysmem.h"

namespace {

constexpr int kLoadArgs = 10;
constexpr size_t kNameMax = 511;
constexpr size_t kErrorTextSize = 1024;
// A parsed file of a text this long leaves enough freed pages to give back to the system.
constexpr t_ptr_int kTrimTextSize = 1 << 20;
// A large text's pages go back in runs of this many bytes as the build reads past them.
constexpr t_ptr_int kReleaseStep = 1 << 16;
constexpr short kReadPermission = 1;
constexpr t_atom_long kVariantLoadbang = EVENTCONTEXT_VARIANT_LOADBANG;

constexpr t_fourcc kJSON = VEK_FOURCC('J', 'S', 'O', 'N');
constexpr t_fourcc kTEXT = VEK_FOURCC('T', 'E', 'X', 'T');
constexpr t_fourcc kVekb = VEK_FOURCC('v', 'e', 'k', 'b');
constexpr t_fourcc kZif = VEK_FOURCC('Z', 'i', 'f', 'X');
constexpr t_fourcc kPlugin = VEK_FOURCC('i', 'L', 'a', 'F');
constexpr t_fourcc kPluginX = VEK_FOURCC('i', 'L', 'a', 'X');
constexpr t_fourcc kAnyType = VEK_FOURCC('?', '?', '?', '?');
constexpr t_fourcc kCollective = VEK_FOURCC('v', 'k', '@', 'c');
constexpr t_fourcc kCollectiveOld = VEK_FOURCC('v', 'e', 'k', 'c');
constexpr t_fourcc kProject = VEK_FOURCC('m', 'P', 'r', 'j');
constexpr t_fourcc kProjectArchive = VEK_FOURCC('m', 'Z', 'i', 'p');
// The file search's type lists, in the order the search takes them.
constexpr t_fourcc kNameloadTypes[] = {kJSON,    kVekb,           kTEXT,      kZif,
                                       kProject, kProjectArchive, kCollective};
constexpr t_fourcc kStringloadTypes[] = {kJSON, kVekb, kTEXT, kZif, kProject, kProjectArchive};
constexpr t_fourcc kOpenfileTypes[] = {kPlugin, kJSON,    kVekb,           kTEXT,
                                       kZif,    kProject, kProjectArchive, kCollective};
constexpr t_fourcc kUnknownClassTypes[] = {kPlugin, kJSON,    kVekb,          kTEXT,
                                           kZif,    kProject, kProjectArchive};

// A file's text whose box and cord entries stay in it while its patcher is built, each read
// when its turn comes: the parsed file never holds them all at once.
struct StreamedText {
    t_jsondeferral deferral;
    const char *text = nullptr;      // the text read, while its entries are deferred
    t_dictionary *patcher = nullptr; // the patcher entry being built from it
    char *owned = nullptr;           // the text, when its pages may go back as it is read
    t_ptr_int released = 0;          // the bytes from its start given back
};

// The load state; loads run on the main thread.
struct LoadState {
    bool inprogress = false;
    t_atom_long suspended = 0;
    short outofmemory = 0;
    std::vector<t_symbol *> names; // files under load, outermost first
    t_hashtab *cache = nullptr;    // "name+path" to parsed top-level dictionaries
    t_atom_long depth = 0;
    short overridepath = 0;
    t_fourcc overridetype = 0;
    t_atom_long parses = 0;
    bool largeparse = false; // a large file was parsed: free memory goes back once it is freed
    t_dictionary *consumable = nullptr; // the patcher entry being built that is freed after it
    StreamedText *streamed = nullptr;   // the text whose entries that patcher entry reads
};

LoadState g_load;

t_symbol *sym(const char *s) {
    return gensym(s);
}

const char *name_or_empty(const char *name) {
    return name ? name : "";
}

t_symbol *cache_key(const char *name, short path) {
    char key[MAX_PATH_CHARS + 16];
    snprintf(key, sizeof key, "%s+%d", name, static_cast<int>(path));
    return gensym(key);
}

bool is_plugintype(t_fourcc type) {
    return type == kPlugin || type == kPluginX || type == kAnyType;
}

enum class Route { None, Json, Message };

// JSON by type, or TEXT whose suffix the registry gives to JSON; other TEXT, "vekb" and "ZifX"
// go through the message buffer. *xml says the file is an XML document.
Route load_route(const char *name, t_fourcc type, bool *xml) {
    *xml = false;
    if (type == kJSON) return Route::Json;
    if (type == kVekb || type == kZif) return Route::Message;
    if (type != kTEXT) return Route::None;
    std::vector<char> suffix(std::strlen(name) + 1);
    fileformat_suffix(name, suffix.data());
    t_fourcc bysuffix = 0;
    if (suffix[0] && fileformat_typefromsuffix(name, &bysuffix) && bysuffix == kJSON)
        return Route::Json;
    *xml = std::strncmp(suffix.data(), ".xml", 4) == 0;
    return Route::Message;
}

// Once the parsed files of a load that parsed a large one are freed (with the cache of the
// outermost load) and the load has ended (its loadbangs sent and their queue freed), their blocks
// would stay resident, kept for reuse: they go back to the system.
void returnfree_afterlarge() {
    if (!g_load.largeparse || g_load.cache || g_load.inprogress) return;
    g_load.largeparse = false;
    sysmem_returnfree();
}

// Owns the parse cache for the outermost JSON load, counts the depth and keeps the file
// searches' answers for the load; all are restored on every path out.
class DepthScope {
  public:
    DepthScope() {
        ++g_load.depth;
        locatefile_loadbegin();
        if (!g_load.cache) {
            g_load.cache = hashtab_new(0);
            owner_ = true;
        }
    }
    ~DepthScope() {
        if (owner_ && g_load.cache) {
            object_free(g_load.cache);
            g_load.cache = nullptr;
            returnfree_afterlarge();
        }
        locatefile_loadend();
        --g_load.depth;
    }
    DepthScope(const DepthScope &) = delete;
    DepthScope &operator=(const DepthScope &) = delete;

  private:
    bool owner_ = false;
};

// A parsed file is kept for the rest of the outermost load when a nested load parsed it (the
// same abstraction may come again).
bool keeps_parsed(const char *name) {
    return g_load.cache && name && g_load.depth > 1;
}

// The top dictionary of the text with the entries of its patcher's "boxes" and "lines" left in
// the text (streamed->text set); false, with nothing built, for a text to read whole.
bool patchertext_parsedeferring(t_jsonreader *reader, char *text, t_ptr_int size,
                                StreamedText *streamed, t_atom *top) {
    streamed->deferral.outer = sym("patcher");
    streamed->deferral.keys = {sym("boxes"), sym("lines")};
    if (jsonreader_parse_deferring(reader, text, size, top, &streamed->deferral) == 0 &&
        top->a_type == ATOM_OBJ && top->a_value.w_obj) {
        streamed->text = text;
        return true;
    }
    if (top->a_type == ATOM_OBJ && top->a_value.w_obj) object_free(top->a_value.w_obj);
    atom_setobj(top, nullptr);
    return false;
}

// The top dictionary of a patcher text, or null once the reason it is not one was posted. With
// streamed, the entries are left in the text when it can be read that way.
t_object *patchertext_parse(const char *name, char *text, t_ptr_int size,
                            StreamedText *streamed = nullptr) {
    t_jsonreader *reader = jsonreader_new();
    if (!reader) return nullptr;
    ++g_load.parses;
    t_atom top;
    atom_setobj(&top, nullptr);
    if (streamed && patchertext_parsedeferring(reader, text, size, streamed, &top)) {
        object_free(reader);
        return top.a_value.w_obj;
    }
    bool parsed = jsonreader_parse_len(reader, text, size, &top) == 0;
    if (!parsed || top.a_type != ATOM_OBJ || !top.a_value.w_obj) {
        // A text that ends inside a value parses without a value: it is as broken.
        char description[kErrorTextSize] = "the text ends inside a value";
        if (!parsed) jsonreader_errorstring(reader, text, description);
        error("error parsing patcher file %s", name_or_empty(name));
        error("%s", description);
        atom_setobj(&top, nullptr);
    }
    object_free(reader);
    return top.a_value.w_obj;
}

// The patcher built from the top dictionary of a text of size bytes (null: the text did not
// parse). A file's dictionary is kept for the rest of the outermost load when a nested load
// parsed it (the same abstraction may come again), else freed; the patcher built from a
// dictionary that is freed after it may take apart each box's entry as soon as the box is made.
t_object *patchertext_build(char *name, short path, t_object *top, t_ptr_int size, short argc,
                            t_atom *argv, t_symbol *classnamespace,
                            StreamedText *streamed = nullptr) {
    t_object *result = nullptr;
    if (top) {
        auto *d = reinterpret_cast<t_dictionary *>(top);
        bool keep = keeps_parsed(name);
        t_dictionary *consumable = nullptr;
        if (!keep && object_classname(top) == sym("dictionary"))
            dictionary_getdictionary(d, sym("patcher"), &consumable);
        if (streamed && streamed->text) streamed->patcher = consumable;
        StreamedText *outerstream = std::exchange(g_load.streamed, streamed);
        std::swap(g_load.consumable, consumable);
        {
            // What the file's dictionaries grow by as they are built is freed with them; the
            // parts of a large file taken apart during the build give their memory back at once.
            SysmemCarveScope carving;
            SysmemCarvePause keeping;
            std::optional<SysmemGiveBackScope> givingback;
            if (!keep && size > kTrimTextSize) givingback.emplace();
            result =
                jpatcher_load_fromdictionary_namespace(name, path, d, argc, argv, classnamespace);
        }
        std::swap(g_load.consumable, consumable);
        g_load.streamed = outerstream;
        if (keep)
            hashtab_store(g_load.cache, cache_key(name, path), top);
        else
            object_free(top);
    }
    if (size > kTrimTextSize) g_load.largeparse = true;
    returnfree_afterlarge();
    return result;
}

t_object *load_jsonfile(char *name, short path, short argc, t_atom *argv, t_symbol *ns) {
    t_filehandle *fh = nullptr;
    short err = path_opensysfile(name, path, &fh, kReadPermission);
    if (err) {
        error("can't load patcher: error %d opening %s", static_cast<int>(err), name);
        return nullptr;
    }
    t_handle *text = sysmem_newhandle(1);
    t_errcode read = text ? sysfile_readtextfile(fh, text, 0, 0) : VEK_ERR_GENERIC;
    sysfile_close(fh);
    if (read != VEK_ERR_NONE) {
        sysmem_freehandle(text);
        return nullptr;
    }
    t_ptr_size size = sysmem_handlesize(text);
    if (size == 0 || text->h_data[size - 1] != 0) {
        sysmem_resizehandle(text, size + 1);
        text->h_data[size] = 0;
    } else {
        --size;
    }
    auto length = static_cast<t_ptr_int>(size);
    StreamedText streamed;
    if (length > kTrimTextSize) streamed.owned = text->h_data;
    t_object *top =
        patchertext_parse(name, text->h_data, length, keeps_parsed(name) ? nullptr : &streamed);
    if (!streamed.text) {
        sysmem_freehandle(text); // the parsed file holds no part of its text
        text = nullptr;
    }
    t_object *result = patchertext_build(name, path, top, length, argc, argv, ns, &streamed);
    if (text) sysmem_freehandle(text);
    return result;
}

// The array under key of the patcher entry, holding one place for the entry being built, or
// null when it is not there.
t_atomarray *streamed_array(t_dictionary *patcher, t_symbol *key) {
    t_atomarray *array = nullptr;
    t_atom none;
    atom_setobj(&none, nullptr);
    if (dictionary_getatomarray(patcher, key, &array) != VEK_ERR_NONE || !array ||
        atomarray_setatoms(array, 1, &none) != VEK_ERR_NONE)
        return nullptr;
    return array;
}

// The entry in the text at span as a dictionary (null when it cannot be had), its pieces freed
// together as the whole file's are.
t_object *streamed_entry(t_jsonreader *reader, const StreamedText &streamed, t_jsonspan span) {
    SysmemCarveResume together;
    t_atom entry;
    atom_setobj(&entry, nullptr);
    if (jsonreader_parse_len(reader, streamed.text + span.start, span.length, &entry) != 0 ||
        entry.a_type != ATOM_OBJ)
        return nullptr;
    return entry.a_value.w_obj;
}

// A large text's pages before every entry still to be read go back to the system as the build
// moves on: the text no longer adds to what the load holds at its peak. Entries of one key come
// in the order of the text, those of another key may come before them.
void streamed_release(StreamedText &streamed, const std::vector<t_jsonspan> &spans, size_t next) {
    if (!streamed.owned) return;
    constexpr t_ptr_int kNone = std::numeric_limits<t_ptr_int>::max();
    t_ptr_int unread = next < spans.size() ? spans[next].start : kNone;
    for (const std::vector<t_jsonspan> &other : streamed.deferral.entries)
        if (!other.empty()) unread = std::min(unread, other.front().start);
    if (unread == kNone || unread - streamed.released < kReleaseStep) return;
    sysmem_releasepages(streamed.owned + streamed.released, unread - streamed.released);
    streamed.released = unread - unread % kReleaseStep;
}

// Frees the entry once built, unless the array no longer holds it (the build took it).
void streamed_consume(t_atomarray *array, t_object *entry) {
    t_atom now;
    if (array && (atomarray_getindex(array, 0, &now) != VEK_ERR_NONE || now.a_type != ATOM_OBJ ||
                  now.a_value.w_obj != entry))
        return;
    if (array) {
        atom_setobj(&now, nullptr);
        atomarray_setindex(array, 0, &now);
    }
    object_free(entry);
}

// Finds the file through the project of the current work, else the search path.
bool patcher_locate(char *name, const t_fourcc *typelist, size_t ntypes, t_pathid *path,
                    t_fourcc *type) {
    auto types = const_cast<t_fourcc *>(typelist);
    auto n = narrow_clamped<short>(ntypes);
    t_atom_long local = 0;
    t_object *project = project_getcontextproject();
    return project ? project_locatefile_extended(name, project, path, type, types, n, &local) == 0
                   : locatefile_extended_flags(name, path, type, types, n, 0) == 0;
}

void loadbang_clear() {
    if (loadbang_hooks().loadbang_dequeuerunning()) return;
    if (runtime_debugging()) post("loadbang_clearqueue");
    loadbang_hooks().loadbang_clearqueue();
}

void defaultfolder_set(short path) {
    if (path < 0) path_setdefault_norecurse(path);
}

t_object *load_inbox(t_class *c, short argc, t_atom *argv) {
    return static_cast<t_object *>(object_new_typed(sym("box"), c->c_sym, argc, argv));
}

} // namespace

void crosshatch(t_atom *out) {
    char name[3] = "#0";
    for (int i = 0; i < kLoadArgs; ++i) {
        name[1] = static_cast<char>('0' + i);
        atom_setsym(&out[i], gensym(name));
    }
}

// One counter serves loads and the message buffer's evaluation.
void argpad(short argc, t_atom *argv, short *outargc, t_atom *out) {
    argpad(static_cast<t_atom_long>(argc), argv, out);
    if (outargc) *outargc = kLoadArgs;
}

t_atom_long loadedname_checkadd(char *name) {
    t_symbol *s = gensym(name_or_empty(name));
    if (std::find(g_load.names.begin(), g_load.names.end(), s) != g_load.names.end()) return 1;
    g_load.names.push_back(s);
    return 0;
}

t_atom_long lowload_begin(short) {
    if (g_load.inprogress) return 1;
    if (g_load.suspended == 0) loadbang_clear();
    g_load.inprogress = true;
    return 0;
}

void lowload_end(t_object *patcher) {
    g_load.inprogress = false;
    if (!g_load.suspended) {
        t_eventcontext *context = eventcontext_new(EVENTCONTEXT_LOADING, kVariantLoadbang, patcher);
        if (context) context->previous = eventcontext_push(context);
        if (patcher) loadbang_hooks().loadbang_patcher(patcher);
        loadbang_clear();
        if (context) eventcontext_pop();
    }
    returnfree_afterlarge();
}

void loadbang_suspend() {
    if (g_load.suspended == 0) loadbang_clear();
    ++g_load.suspended;
}

void loadbang_resume() {
    if (g_load.suspended > 0) --g_load.suspended;
    if (g_load.suspended == 0 && !g_load.inprogress) loadbang_hooks().loadbang_dequeue();
}

t_atom_long loader_setpath(t_atom_long type, short path) {
    g_load.overridetype = type;
    g_load.overridepath = path;
    return type;
}

namespace {

// Evaluates an old file with "#P" restored afterwards: a patcher the file began and never ended
// is freed with what it holds. The result when it is an object, else null.
template <typename Eval> t_object *evaluate_bounded(const char *name, Eval eval) {
    t_object *result = nullptr;
    t_object *partial = nullptr;
    bool unended = false;
    {
        BindingScope current(sym("#P"));
        result = static_cast<t_object *>(eval());
        if (result && !object_valid(result)) result = nullptr;
        partial = sym("#P")->s_thing;
        unended = partial != current.outer();
    }
    if (unended) {
        error("%s: patcher not ended", name);
        if (object_valid(partial)) object_free(partial);
        result = nullptr;
    }
    return result;
}

// A text or "vekb" file that holds no document: shown as text when editflag allows.
void open_nodocument(t_binbuf *b, const char *name, short path, bool binary, bool xml,
                     short editflag) {
    if (!editflag || xml) return;
    if (binary)
        window_hooks().jed_openbinbuf(b);
    else
        window_hooks().jed_openfile(name, path);
}

// Reads an old text or "vekb" patcher through the message buffer and evaluates it; *kind is 1
// for "vekb" text and 2 for the old binary format.
t_object *load_messagefile(char *name, short path, t_fourcc type, bool xml, short argc,
                           t_atom *argv, short editflag, t_ptr_int *kind) {
    t_atom_long count = argc > 0 ? argc - 1 : 0;
    bool vekb = type == kVekb;
    if (vekb) {
        t_atom_long isbinary = 0;
        if (bf_isbinaryfile(path, name, &isbinary) != 0) return nullptr;
        if (isbinary) {
            *kind = 2;
            g_load.outofmemory = 0;
            return evaluate_bounded(name, [&] { return bf_loadfile(path, name, count, argv); });
        }
    }
    t_binbuf *b = binbuf_new();
    if (!b) return nullptr;
    // The text-preferences reader may hold the tokeniser's mode fixed while it loads files.
    bool fixed = textpreferences_modefixed();
    bool mode = fixed ? readatom_filemode.load() : readatom_filemode.exchange(true);
    t_errcode read = binbuf_read(b, name, path, vekb ? 1 : 0);
    if (!fixed) readatom_filemode.store(mode);
    t_object *result = nullptr;
    if (read != 0) {
        // binbuf_read has posted why
    } else if (!binbuf_isdocument(b)) {
        open_nodocument(b, name, path, vekb, xml, editflag);
    } else {
        *kind = vekb ? 1 : 0;
        g_load.outofmemory = 0;
        result = evaluate_bounded(name, [&] { return binbuf_evalfile(b, count, argv); });
    }
    object_free(b);
    return result;
}

} // namespace

t_object *lowload_file(char *name, short path, t_atom_long type, short argc, t_atom *argv,
                       short editflag) {
    VEK_ASSERT_MAIN_THREAD();
    bool xml = false;
    Route route = name ? load_route(name, static_cast<t_fourcc>(type), &xml) : Route::None;
    if (route == Route::None) return nullptr;
    if (xml) {
        char full[MAX_PATH_CHARS];
        t_atom doc;
        if (path_topathname(path, name, full) == 0) {
            atom_setsym(&doc, gensym(full));
            if (t_object *app = sym("vek")->s_thing)
                object_method_typed(app, sym("showdoc"), 1, &doc, nullptr);
        }
    }
    if (loadedname_checkadd(name)) {
        error("patcher attempting to load itself: %s", name);
        error("perhaps you have mistakenly named a patcher file the same name as an object it "
              "contains. this is not permitted.");
        return nullptr;
    }
    FolderwatcherHold hold; // the boxes' class lookups ask the system of new files once
    bool nested = lowload_begin(path) != 0;
    t_ptr_int kind = 0;
    t_object *result = route == Route::Json
                           ? jpatcher_load_namespace(name, path, argc, argv, sym("box"))
                           : load_messagefile(name, path, static_cast<t_fourcc>(type), xml, argc,
                                              argv, editflag, &kind);
    if (g_load.outofmemory && result) {
        if (g_load.outofmemory == 1) error("%s: can't load, out of memory", name);
        object_free(result);
        result = nullptr;
    }
    if (result && zgetfn(result, sym("filename")))
        object_method(result, sym("filename"), name, static_cast<t_ptr_int>(path), kind);
    if (!g_load.names.empty()) g_load.names.pop_back();
    if (!nested) lowload_end(result);
    return result;
}

void patcherload_outofmemory(short flag) {
    g_load.outofmemory = flag;
}

t_object *jpatcher_load(char *name, short path, short argc, t_atom *argv) {
    return jpatcher_load_namespace(name, path, argc, argv, sym("box"));
}

t_object *jpatcher_load_namespace(char *name, short path, short argc, t_atom *argv,
                                  t_symbol *classnamespace) {
    VEK_ASSERT_MAIN_THREAD();
    if (!name) return nullptr;
    DepthScope scope;
    t_object *cached = nullptr;
    if (g_load.cache && hashtab_lookup(g_load.cache, cache_key(name, path), &cached) == 0 && cached)
        return jpatcher_load_fromdictionary_namespace(
            name, path, reinterpret_cast<t_dictionary *>(cached), argc, argv, classnamespace);
    return load_jsonfile(name, path, argc, argv, classnamespace);
}

t_object *jpatcher_load_frombuffer(char *name, short path, char *text, t_ptr_int size, short argc,
                                   t_atom *argv) {
    if (!text || size == 0)
        return static_cast<t_object *>(object_new_typed(sym("nobox"), sym("jpatcher"), 0, nullptr));
    return jpatcher_load_frombuffer_namespace(name, path, text, size, argc, argv, sym("box"));
}

t_object *jpatcher_load_frombuffer_namespace(char *name, short path, char *text, t_ptr_int size,
                                             short argc, t_atom *argv, t_symbol *classnamespace) {
    VEK_ASSERT_MAIN_THREAD();
    if (!text) return nullptr;
    StreamedText streamed; // the caller's text lasts the build
    t_object *top = patchertext_parse(name, text, size, keeps_parsed(name) ? nullptr : &streamed);
    return patchertext_build(name, path, top, size, argc, argv, classnamespace, &streamed);
}

t_object *jpatcher_load_fromdictionary(char *name, short path, t_dictionary *top, short argc,
                                       t_atom *argv) {
    return jpatcher_load_fromdictionary_namespace(name, path, top, argc, argv, sym("box"));
}

t_object *jpatcher_load_fromdictionary_namespace(char *name, short path, t_dictionary *top,
                                                 short argc, t_atom *argv,
                                                 t_symbol *classnamespace) {
    VEK_ASSERT_MAIN_THREAD();
    if (!top) return nullptr;
    t_dictionary *patcher = nullptr;
    if (object_classname(top) != sym("dictionary") ||
        dictionary_getdictionary(top, sym("patcher"), &patcher) != 0 || !patcher) {
        error("patcher file %s missing patcher!", name_or_empty(name));
        return nullptr;
    }
    dictionary_deleteentry(patcher, sym("arguments"));
    if (argc > 0 && argv) dictionary_appendatoms(patcher, sym("arguments"), argc, argv);
    dictionary_deleteentry(patcher, sym("filename"));
    dictionary_deleteentry(patcher, sym("vol"));
    if (name && path != 0) {
        dictionary_appendsym(patcher, sym("filename"), gensym(name));
        dictionary_appendlong(patcher, sym("vol"), path);
    }
    bool nonamespace = !classnamespace || !classnamespace->s_name[0];
    dictionary_deleteentry(patcher, sym("classnamespace"));
    dictionary_appendsym(patcher, sym("classnamespace"), nonamespace ? sym("box") : classnamespace);
    t_atom arg;
    atom_setobj(&arg, reinterpret_cast<t_object *>(patcher));
    return static_cast<t_object *>(object_new_typed(sym("nobox"), sym("jpatcher"), 1, &arg));
}

t_object *lowload_jpatcher_frombuffer(char *text, t_ptr_int size) {
    bool nested = lowload_begin(0) != 0;
    t_object *result = jpatcher_load_frombuffer(nullptr, 0, text, size, 0, nullptr);
    if (!nested) lowload_end(result);
    return result;
}

t_object *lowload_jpatcher_frombuffer_withobexprototype(char *text, t_ptr_int size,
                                                        t_hashtab *prototype) {
    t_symbol *next = sym("##nextobexprototype##");
    next->s_thing = reinterpret_cast<t_object *>(prototype);
    t_object *result = lowload_jpatcher_frombuffer(text, size);
    // A load that made no patcher leaves no table behind for an unrelated later one.
    if (next->s_thing == reinterpret_cast<t_object *>(prototype)) next->s_thing = nullptr;
    return result;
}

t_object *fileload(char *name, short path) {
    t_atom args[kLoadArgs];
    crosshatch(args);
    short err = 0;
    return fileload_extended(name, path, 0, kLoadArgs, args, &err);
}

t_object *fileload_type(char *name, short path, t_atom_long type) {
    t_atom args[kLoadArgs];
    crosshatch(args);
    short err = 0;
    return fileload_extended(name, path, type, kLoadArgs, args, &err);
}

t_object *fileload_extended(char *name, short path, t_atom_long type, short argc, t_atom *argv,
                            short *err) {
    if (err) *err = 0;
    if (!name) return nullptr;
    char copy[kNameMax + 1];
    strncpy_zero(copy, name, sizeof copy);
    defaultfolder_set(path);
    if (type == 0) path_patcherfiletype(path, copy, &type);
    g_load.names.clear();
    return lowload_file(copy, path, type, argc, argv, 1);
}

t_object *fileload_typed(char *name, short path, t_atom_long type) {
    if (!name) return nullptr;
    defaultfolder_set(path);
    t_atom args[kLoadArgs];
    crosshatch(args);
    return lowload_file(name, path, type, kLoadArgs, args, 0);
}

t_object *stringload(char *name) {
    if (!name) return nullptr;
    char copy[MAX_PATH_CHARS];
    strncpy_zero(copy, name, sizeof copy);
    t_pathid path = 0;
    t_fourcc type = 0;
    if (!patcher_locate(copy, kStringloadTypes, std::size(kStringloadTypes), &path, &type))
        return nullptr;
    t_atom args[kLoadArgs];
    crosshatch(args);
    short err = 0;
    t_object *result = fileload_extended(copy, path, type, kLoadArgs, args, &err);
    if (result) object_method(result, sym("vis"));
    return result;
}

t_atom_long loader_openfile(char *name, short path) {
    t_fileinfo info{};
    auto types = const_cast<t_fourcc *>(kOpenfileTypes);
    if (!name || path_extendedfileinfo(name, path, &info, types, std::size(kOpenfileTypes), 1) != 0)
        return 0;
    t_fourcc type = info.type;
    if (type == kCollective || type == kCollectiveOld) {
        defaultfolder_set(path);
        t_atom args[kLoadArgs];
        crosshatch(args);
        xpcoll_open(name, path, type, 1, kLoadArgs, args);
        return 1;
    }
    if (is_plugintype(type)) {
        t_symbol *classname = nullptr;
        nametab_resolvename(name, &classname);
        loader_loadexternal(name, path, classname);
        return 1;
    }
    if (type == kProject) {
        project_open(name, path);
        openedfile_hooks().recent_add(name, path, type, 0);
        return 1;
    }
    if (type == kProjectArchive) {
        project_openarchive(name, path);
        return 1;
    }
    if (type == kJSON || type == kTEXT || type == kVekb) {
        if (t_object *patcher = fileload_type(name, path, type)) {
            object_method(patcher, sym("vis"));
            openedfile_hooks().recent_add(name, path, type, 0);
        } else {
            openedfile_hooks().opened_notify(name, path, type);
        }
        return 1;
    }
    openedfile_hooks().opened_notify(name, path, type);
    return 0;
}

t_object *intload(char *name, short path, t_atom_long, short argc, t_atom *argv, short editflag) {
    t_fileinfo info{};
    auto types = const_cast<t_fourcc *>(kStringloadTypes);
    if (!name || g_load.outofmemory ||
        path_extendedfileinfo(name, path, &info, types, std::size(kStringloadTypes), 1) != 0)
        return nullptr;
    t_atom args[kLoadArgs];
    short count = 0;
    argpad(argc, argv, &count, args);
    return lowload_file(name, path, info.type, count, args, editflag);
}

void loader_openwithdialog() {
    constexpr t_fourcc kOpenKey = VEK_FOURCC('m', 'o', 'p', 'n');
    auto types = const_cast<t_fourcc *>(kNameloadTypes);
    auto ntypes = narrow_clamped<short>(std::size(kNameloadTypes));
    char name[MAX_PATH_CHARS] = "";
    t_pathid path = 0;
    t_fourcc type = 0;
    dialog_setkey(kOpenKey);
    if (open_dialog(name, &path, &type, types, ntypes) != 0) return;
    if (type == kProject) {
        project_open(name, path);
    } else if (type == kProjectArchive) {
        project_openarchive(name, path);
    } else if (type == kCollective || type == kCollectiveOld) {
        xpcoll_open(name, path, type, 1, 0, nullptr);
    } else {
        t_fileinfo info{};
        if (path_extendedfileinfo(name, path, &info, types, ntypes, 1) == 0) type = info.type;
        if (t_object *patcher = fileload_type(name, path, type)) object_method(patcher, sym("vis"));
    }
}

t_atom_long startup_loadpatcher(char *name, t_atom_long type, short path) {
    t_object *patcher = nullptr;
    {
        BindingScope parent(sym("//"), sym("vek")->s_thing);
        patcher = fileload_typed(name, path, type);
    }
    if (!patcher) return 0;
    object_method(patcher, sym("front"));
    return 1;
}

t_object *nameload(char *name, short argc, t_atom *argv, char vis, short *err) {
    return nameload_unique(name, argc, argv, vis, 0, err);
}

t_object *nameload_unique(char *name, short argc, t_atom *argv, char vis, char unique, short *err) {
    if (err) *err = -1;
    if (!name) return nullptr;
    char copy[MAX_PATH_CHARS];
    strncpy_zero(copy, name, sizeof copy);
    t_pathid path = 0;
    t_fourcc type = 0;
    if (!patcher_locate(copy, kNameloadTypes, std::size(kNameloadTypes), &path, &type))
        return nullptr;
    if (t_object *open = unique ? window_hooks().jwind_findbyfilename(copy, path) : nullptr) {
        if (vis) object_method(open, sym("front"));
        if (err) *err = 0;
        return open;
    }
    if (type == kCollective || type == kCollectiveOld) {
        t_xpcoll *opened = xpcoll_open(copy, path, type, 1, argc, argv);
        if (err) *err = opened ? 0 : -1;
        return nullptr;
    }
    if (type != kJSON && type != kTEXT && type != kVekb) return nullptr;
    g_load.names.clear();
    if (g_load.outofmemory) return nullptr;
    t_atom args[kLoadArgs];
    short count = 0;
    argpad(argc, argv, &count, args);
    t_object *result = lowload_file(copy, path, type, count, args, 0);
    if (result && vis) object_method(result, sym("vis"));
    if (err) *err = result ? 0 : -1;
    return result;
}

namespace {

// The box class of that name, ignoring case; load says whether its file may be loaded for it.
t_object *newex_make(t_symbol *classname, short argc, t_atom *argv, bool load) {
    if (g_load.outofmemory) return nullptr;
    static t_symbol *const box = sym("box");
    t_class *c = load ? class_findbyname_casefree(box, classname)
                      : class_findregistered(box, classname, true);
    return c ? load_inbox(c, argc, argv) : nullptr;
}

t_object *newex_loadexternal(char *file, short path, t_symbol *classname, short argc,
                             t_atom *argv) {
    t_symbol *resolved = nullptr; // the class the file defines first, as the class lookup asks
    nametab_resolvename(file, &resolved);
    if (g_load.outofmemory || loader_loadexternal(file, path, resolved) != 0) return nullptr;
    if (t_object *x = newex_make(classname, argc, argv, false)) return x;
    t_symbol *byfile = class_stripsuffix(gensym(file));
    return byfile != classname ? newex_make(byfile, argc, argv, false) : nullptr;
}

t_object *newex_fromfile(t_symbol *classname, char *file, bool fromtable, short argc,
                         t_atom *argv) {
    t_pathid path = 0;
    t_fourcc type = 0;
    if (g_load.overridepath) {
        path = std::exchange(g_load.overridepath, 0);
        type = g_load.overridetype;
    } else {
        auto types = const_cast<t_fourcc *>(kUnknownClassTypes);
        if (locatefile_extended(file, &path, &type, types, std::size(kUnknownClassTypes)) != 0)
            return nullptr;
        if (!fromtable && is_plugintype(type))
            if (t_object *x = newex_make(class_stripsuffix(gensym(file)), argc, argv, true))
                return x;
    }
    if (is_plugintype(type)) return newex_loadexternal(file, path, classname, argc, argv);
    t_symbol *kind = nullptr;
    if (type == kTEXT && filekind_getname(file, path, &kind) == 0 && kind == sym("reffile"))
        return nullptr;
    if (g_load.outofmemory) return nullptr;
    t_atom args[kLoadArgs];
    short count = 0;
    argpad(argc, argv, &count, args);
    t_object *patcher = lowload_file(file, path, type, count, args, 0);
    if (patcher) object_method(patcher, sym("setclass"));
    return patcher;
}

} // namespace

t_object *newex_loadclass(t_symbol *classname, short argc, t_atom *argv) {
    if (!classname) return nullptr;
    VEK_ASSERT_MAIN_THREAD();
    BindingScope current(sym("#P"));
    // The class's file is searched once, below, rather than also by the class lookup.
    if (t_object *x = newex_make(classname, argc, argv, false)) return x;
    char file[kNameMax + 1];
    bool fromtable = nametab_filename(file, classname) != 0;
    if (fromtable) {
        t_object *creator = objectcreator_get();
        t_symbol *filesym = gensym(file);
        if (creator && class_lookup(class_of(creator), filesym))
            return static_cast<t_object *>(typedmess(creator, filesym, argc, argv));
    }
    t_object *x = newex_fromfile(classname, file, fromtable, argc, argv);
    if (!x) object_error(sym("#B")->s_thing, "%s: %s", classname->s_name, "No such object");
    return x;
}

void *newex_anything(t_symbol *classname, t_ptr_int argc, t_atom *argv) {
    std::optional<short> count = narrow_checked<short>(std::max<t_ptr_int>(argc, 0));
    t_object *x = count ? newex_loadclass(classname, *count, argv) : nullptr;
    if (!count && classname)
        object_error(sym("#B")->s_thing, "%s: too many arguments (%ld)", classname->s_name,
                     static_cast<long>(argc));
    g_load.overridepath = 0;
    g_load.overridetype = 0;
    return x;
}

t_atom_long patcherload_parsecount() {
    return g_load.parses;
}

bool patcherload_eachentry(t_dictionary *patcher, t_symbol *key,
                           const std::function<void(t_atom &entry)> &build) {
    StreamedText *streamed = g_load.streamed;
    if (!streamed || !streamed->text || !patcher || patcher != streamed->patcher) return false;
    const std::vector<t_symbol *> &keys = streamed->deferral.keys;
    auto k = static_cast<size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin());
    if (k == keys.size() || !streamed->deferral.deferred[k]) return false;
    std::vector<t_jsonspan> spans = std::move(streamed->deferral.entries[k]); // each read once
    streamed->deferral.entries[k].clear();
    t_jsonreader *reader = jsonreader_new();
    t_atomarray *array = streamed_array(patcher, key);
    for (size_t i = 0; reader && i < spans.size(); ++i) {
        t_object *entry = streamed_entry(reader, *streamed, spans[i]);
        if (!entry) continue;
        t_atom a;
        atom_setobj(&a, entry);
        if (array) atomarray_setindex(array, 0, &a);
        build(a);
        streamed_consume(array, entry);
        streamed_release(*streamed, spans, i + 1);
    }
    if (reader) object_free(reader);
    return true;
}

bool patcherload_consumes(const t_dictionary *patcher) {
    return patcher && patcher == g_load.consumable;
}

t_atom_long patcherload_depth() {
    return g_load.depth;
}

bool patcherload_inprogress() {
    return g_load.inprogress;
}
