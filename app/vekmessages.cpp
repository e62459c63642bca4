// application object, further messages: file kinds and sniffers, path lists, plug-in reports,
// queries, jargon, load-bang suspension, shortcuts, the remote server, named buses, patchers
// shown by name, and the commands whose windows and tables other parts of the program keep.
#include <cstring>
#include <string>
#include <vector>

#include "app/keycommands.h"
#include "app/recent.h"
#include "app/translate.h"
#include "app/vekapp.h"
#include "app/vekapp_internal.h"
#include "app/vekdocs.h"
#include "app/vekedit.h"
#include "app/vekmenus.h"
#include "app/vekobject_internal.h"
#include "app/windowlist.h"
#include "graphics/jmouse.h"
#include "objects/midi.h"
#include "patcherview/magnifier/magnifier.h"
#include "runtime/host/class.h"
#include "runtime/host/method_object.h"
#include "runtime/host/object.h"
#include "runtime/host/symbol.h"
#include "runtime/host/sysmem.h"
#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "storage/dialogs/dialog.h"
#include "storage/loader/loader_internal.h"
#include "storage/loader/patcherload_internal.h"
#include "storage/paths/fileformat_internal.h"
#include "storage/paths/pathcache.h"
#include "storage/paths/pathlist_internal.h"
#include "storage/paths/pathprefs.h"
#include "ui/device/rovawind.h"
#include "ui/window/jwind.h"
#include "tools/clue.h"
#include "tools/editor.h"
#include "tools/reveal.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_fileformat.h"
#include "vek_hashtab.h"
#include "vek_linklist.h"
#include "vek_loading.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_qelem.h"
#include "vek_symbol.h"
#include "vek_sysipc.h"
#include "vek_sysinfo.h"
#include "vek_sysmem.h"
#include "vek_systhread.h"
#include "vek_textforms.h"

namespace {

// The program's version fields in the version word.
constexpr t_atom_long kMajorShift = 8;
// Each field is four bits wide and holds 0 to 15. A word of 0x862 reads as 8 after kMajorShift, 6
// after kMinorShift and 2 unshifted.
constexpr t_atom_long kFieldMask = 0xF;
constexpr t_atom_long kMinorShift = 4;

t_symbol *sym(const char *s) {
    return gensym(s);
}

// An atom that holds no symbol gives a fixed symbol instead of null, so callers can read s_name
// without a test.
t_symbol *atom_symornone(const t_atom *a) {
    return atom_gettype(a) == ATOM_SYM ? atom_getsym(a) : sym("");
}

// Made by app_jargon(true) at the first definition and freed by app_freejargon; null in between
// means that no jargon is defined.
t_dictionary *g_jargon = nullptr;
t_object *g_server = nullptr;
// How many suspend messages are still waiting for their resume.
t_atom_long g_loadbangsuspended = 0;

// One "shortcut" message: its first atom as sent, of whatever type, and the remaining atoms joined
// into one text.
struct Shortcut {
    t_atom key;
    t_symbol *text;
};
// Allocated by the first "shortcut" message; app_shortcutcount reads null as zero.
std::vector<Shortcut> *g_shortcuts = nullptr;

// Stands behind the names that are accepted without effect, so that sending one finds a method.
void *vek_none(t_vek *, t_symbol *, short, t_atom *) {
    return nullptr;
}

// Messages whose work another part of the program does take the message whole.
void *vek_later(t_vek *, t_symbol *s, short ac, t_atom *av) {
    app_latermessage(s, ac, av);
    return nullptr;
}

// The one magnifier, made on first use; a program without windows has none.
void *vek_magnifier(t_vek *x, t_symbol *, short, t_atom *) {
    if (juce::MessageManager::getInstanceWithoutCreating()) magnifier_toggle(&x->ob);
    return nullptr;
}

// Files, kinds and paths.

void *vek_setdialogpath(t_vek *, t_symbol *type, t_symbol *folder) {
    // The message names the type first and the folder second; the call takes them the other way
    // round.
    dialog_setpathfortype(folder, type);
    return nullptr;
}

// One body for two messages: "setsearchpath" uses the true form and "setsearchpath_nonrecursive"
// the false one.
template <bool Recursive> void *vek_setsearchpath(t_vek *, t_symbol *, short ac, t_atom *av) {
    path_setsearchpath_message(Recursive, ac, av);
    return nullptr;
}

void *vek_sethelppath(t_vek *, t_symbol *folder) {
    path_sethelppath(folder);
    return nullptr;
}

void *vek_settranslation(t_vek *, t_symbol *name) {
    translation_set(name);
    return nullptr;
}

void *vek_open(t_vek *, t_symbol *, short, t_atom *) {
    loader_openwithdialog();
    return nullptr;
}

void *vek_newtext(t_vek *, t_symbol *, short, t_atom *) {
    jed_newtext(jwind_nextuntitled());
    return nullptr;
}

void *vek_definekind(t_vek *, t_symbol *, short ac, t_atom *av) {
    filekind_define(ac, av);
    return nullptr;
}

void *vek_dumpkinds(t_vek *) {
    filekind_dump();
    return nullptr;
}

// The first atom names the file type and each later atom gives one pattern entry. After the type,
// the atoms * 65 b give the entries -1, 65 and 98, installed with a count of 3.
void *vek_definesniffer(t_vek *, t_symbol *, short ac, t_atom *av) {
    if (ac < 1 || atom_gettype(av) != ATOM_SYM) return nullptr;
    t_symbol *name = atom_getsym(av);
    t_fourcc type = 0;
    fileformat_typefromstring(&name, &type);
    // The registry keeps the pattern for good.
    auto *pattern = static_cast<short *>(sysmem_newptrclear((ac) * sizeof(short)));
    if (!pattern) return nullptr;
    // Atom i fills entry i - 1, as atom 0 is the type. The array was sized by ac, so one cleared
    // short is left over at the end.
    for (short i = 1; i < ac; ++i) {
        // An atom that is neither symbol nor long, such as a float, keeps this -1, the same entry
        // as an asterisk.
        short entry = -1;
        if (atom_gettype(av + i) == ATOM_SYM) {
            const char *text = atom_getsym(av + i)->s_name;
            // Only the first character counts. The cast to unsigned char keeps bytes above 127
            // positive: 0xFF becomes 255 and not -1, which already stands for the asterisk.
            entry = text[0] == '*' ? -1 : static_cast<unsigned char>(text[0]);
        } else if (atom_gettype(av + i) == ATOM_LONG) {
            entry = narrow_clamped<short>(atom_getlong(av + i));
        }
        pattern[i - 1] = entry;
    }
    // When the registry refuses the sniffer, the pattern still belongs to this method and is
    // freed. After success it must stay allocated, because the registry goes on reading it.
    if (fileformat_installsniffer(type, fileformat_sniffpattern, ac - 1, pattern) != VEK_ERR_NONE)
        sysmem_freeptr(pattern);
    return nullptr;
}

// The optional long is accepted and not used.
void *vek_pathtest(t_vek *, t_symbol *name, t_atom_long) {
    path_pathtest(name);
    return nullptr;
}

void *vek_dumppathcache(t_vek *) {
    pathcache_dump(pathcache_get());
    return nullptr;
}

// A published list: its symbol is bound to the address of the list's head pointer.
t_pathnode *named_list(const char *name) {
    auto **head = reinterpret_cast<t_pathnode **>(sym(name)->s_thing);
    // A symbol with nothing bound gives null, which vek_paths also passes for its empty list of
    // action folders.
    return head ? *head : nullptr;
}

void *vek_paths(t_vek *) {
    post("-- startup paths:");
    path_poststartupfolder();
    post("-- search paths:");
    path_postlist(pathlist_search());
    post("-- help paths:");
    path_postlist(named_list("__pathlist_help__"));
    post("-- action paths:"); // no action folders are kept: the list is empty
    path_postlist(nullptr);
    post("-- current default paths:");
    path_postlist(pathlist_default());
    return nullptr;
}

void *vek_formats(t_vek *) {
    fileformat_postall();
    return nullptr;
}

// The reply is the constant 1; no setting is consulted.
void *vek_getenablepathcache(t_vek *, t_symbol *r) {
    vek_replylong(r, 1);
    return nullptr;
}

// Plug-in reports.

bool class_filevolume(t_class *c, t_atom_long *volume) {
    // The table's value slot carries a number in place of an object pointer, so value must not be
    // dereferenced. The cast back through t_ptr_int keeps the sign, which vek_externs tests.
    t_object *value = nullptr;
    if (!c || !c->c_extra || hashtab_lookup(c->c_extra, sym("filevolume"), &value) != VEK_ERR_NONE)
        return false;
    *volume = static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(value));
    // True says that the entry exists, whatever its number; a volume of 0 counts as found.
    return true;
}

// Goes through the class names of the "box" namespace and posts those whose class carries a
// "filevolume" entry, with the path or with a note in its place.
void *vek_externs(t_vek *) {
    post("%s", gensym_tr("Installed external objects")->s_name);
    t_hashtab *box = class_namespace_table(sym("box"), false);
    t_atom_long count = 0;
    t_symbol **names = nullptr;
    if (!box || hashtab_getkeys(box, &count, &names) != VEK_ERR_NONE) return nullptr;
    for (t_atom_long i = 0; i < count; ++i) {
        t_class *c = class_findbyname(sym("box"), names[i]);
        t_atom_long volume = 0;
        // A class without a recorded volume did not come from a file known here and is left out of
        // the list.
        if (!class_filevolume(c, &volume)) continue;
        std::string line;
        char folder[MAX_PATH_CHARS];
        // A negative volume is used as a folder id. If that folder is /a/b, the class foo is
        // posted as /a/b/foo. Zero, a positive number or a folder without a path leads to the
        // collective wording instead.
        if (volume < 0 && path_topathname(static_cast<t_pathid>(volume), "", folder) == 0) {
            line = folder;
            // The separator is added only where the folder's path does not end in one already, as
            // the root folder's does.
            if (line.empty() || line.back() != '/') line += '/';
            line += names[i]->s_name;
        } else {
            line = std::string(names[i]->s_name) + " (" +
                   gensym_tr("installed from a collective")->s_name + ")";
        }
        post(" %s", line.c_str());
    }
    // The array of names came from hashtab_getkeys and is freed here; the symbols in it belong to
    // the symbol table.
    if (names) sysmem_freeptr(names);
    return nullptr;
}

// Posts the externals of one folder that are not marked as factory ones, then calls itself for the
// subfolders.
void report_folder(t_pathid folder, int depth) {
    constexpr int kDepthMax = 32;
    // The first call has depth 0, so folders down to depth 32 are read and depth 33 is refused.
    // This ends the walk even if a linked folder leads back to one of its parents.
    if (depth > kDepthMax) return;
    t_folderiter *walk = path_openfolder(folder);
    if (!walk) return;
    char name[MAX_PATH_CHARS];
    t_fourcc type = 0;
    // Subfolders are gathered here and visited after path_closefolder, so that a deep tree does
    // not hold one open iterator for each level.
    std::vector<std::string> subfolders;
    while (path_foldernextfile(walk, &type, name, 0)) {
        if (type == VEK_FOURCC('i', 'L', 'a', 'F') || type == VEK_FOURCC('i', 'L', 'a', 'X')) {
            // Symbols are unique, so comparing pointers is enough. Just the value "yes" keeps a
            // file out of the report; a file with no such property is posted too.
            if (objectproperties_lookup(sym(name), sym("kvofactoryexternal")) != sym("yes"))
                post("%s: non-factory external\n", name);
        } else if (type == VEK_FOURCC('f', 'o', 'l', 'd')) {
            subfolders.emplace_back(name);
        }
    }
    path_closefolder(walk);
    for (const std::string &sub : subfolders) {
        char full[MAX_PATH_CHARS];
        char rest[MAX_PATH_CHARS];
        t_pathid id = 0;
        // The subfolder's name is turned into a full path and that into an id. If either step
        // fails, this subfolder is skipped and the others are still read.
        if (path_topathname(folder, sub.c_str(), full) == 0 &&
            path_frompathname(full, &id, rest) == 0)
            report_folder(id, depth + 1);
    }
}

void *vek_reportnonfactoryexternals(t_vek *) {
    char full[MAX_PATH_CHARS];
    // The walk starts in this one folder below the application's own. If it has no path or no id,
    // nothing is posted.
    if (path_topathname(path_getapppath(), "Orrelow", full) != 0) return nullptr;
    t_pathid id = 0;
    char rest[MAX_PATH_CHARS];
    if (path_frompathname(full, &id, rest) == 0) report_folder(id, 0);
    return nullptr;
}

// Compares major numbers alone. With a version word of 0x862, a file of major 8 passes silently
// and one of major 9 posts the notice, which names this program as 8.6.2.
void *vek_checkpatcherversion(t_vek *, t_atom_long major) {
    t_atom_long word = app_getversionword();
    t_atom_long ours = (word >> kMajorShift) & kFieldMask;
    if (ours >= major) return nullptr;
    post("You are opening a patcher or device created with Vek %ld in an older",
         static_cast<long>(major));
    post("version of the software (%ld.%ld.%ld). It's possible that everything",
         static_cast<long>(ours), static_cast<long>((word >> kMinorShift) & kFieldMask),
         static_cast<long>(word & kFieldMask));
    post("will work just fine, but please be aware that some functionality");
    post("may not be backward-compatible. The newest version of the software");
    post("can be found at https://orrelow.com/vek");
    return nullptr;
}

// Returns the error code itself and takes typed C arguments, so it is registered as ATOM_CCALL and
// is not for messages made of atoms.
t_errcode vek_dictionarytosignedtext(t_vek *, t_dictionary *d, t_handle *handle, const char *key) {
    return signedtext_fromdictionary(d, handle, key);
}

// The counterpart of vek_dictionarytosignedtext. The key comes first here and last there, so the
// two signatures must not be mixed up.
t_errcode vek_signedtexttodictionary(t_vek *, const char *key, const char *text, t_ptr_int len,
                                     t_dictionary **d) {
    return signedtext_todictionary(key, text, len, d);
}

// Queries and debugging.

void *vek_counter(t_vek *) {
    // The counters of all pools are fetched, while the lines below post pools 0 and 1. The arrays
    // start at zero and have a place for each pool.
    t_ptr_int got[SYSMEM_POOL_COUNT] = {}, freed[SYSMEM_POOL_COUNT] = {};
    for (int pool = 0; pool < SYSMEM_POOL_COUNT; ++pool)
        sysmem_pool_counters(pool, got + pool, freed + pool);
    post("s_util_heap_duz_mem: gb %ld, fb %ld", static_cast<long>(got[0]),
         static_cast<long>(freed[0]));
    post("s_util_heap_duz_16mem: gb %ld, fb %ld", static_cast<long>(got[1]),
         static_cast<long>(freed[1]));
    return nullptr;
}

void *vek_reset(t_vek *) {
    sysmem_pool_resetcounters();
    return nullptr;
}

void *vek_size(t_vek *) {
    // symbol_poststats posts its own figures and also returns the total, which the next line adds.
    t_atom_long all = symbol_poststats();
    post("%ld symbols in memory", static_cast<long>(all));
    return nullptr;
}

void *vek_printproperty(t_vek *, t_symbol *classname, t_symbol *property) {
    t_class *c = class_findbyname(sym("box"), classname);
    if (!c || !property) return nullptr;
    // Properties are looked up by the class's file name, which can differ from the class name; the
    // class name serves where no file name is recorded.
    t_symbol *file = c->c_filename ? c->c_filename : classname;
    t_symbol *value = objectproperties_lookup(file, property);
    if (value) post("property %s of %s is %s", property->s_name, classname->s_name, value->s_name);
    return nullptr;
}

void *vek_goto(t_vek *, t_atom_long year, t_atom_long month, t_atom_long day) {
    // The braces zero the fields that are not set below, so the result is for the very start of
    // the given day.
    t_datetime d{};
    d.year = year;
    d.month = month;
    d.day = day;
    // The seconds are posted in hexadecimal.
    post("%lx", static_cast<unsigned long>(systime_datetoseconds(&d)));
    return nullptr;
}

void *vek_setcontext(t_vek *, t_atom_long n) {
    // Keeps the last three decimal digits: 1234 becomes 234. A negative number keeps its sign, so
    // -1234 becomes -234.
    utils_setcontext(n % 1000);
    return nullptr;
}

void *vek_usecontext(t_vek *, t_atom_long on) {
    // The setting keeps the number as it was sent, while the call below gets a plain 1 or 0: a 5
    // is stored as 5 and passed on as 1.
    app_settings().usecontext = on;
    utils_usecontext(on ? 1 : 0);
    return nullptr;
}

// Returns the count as an integer and not as a pointer, hence its ATOM_CCALL entry.
t_atom_long vek_within_freeobject(t_vek *) {
    return object_freeingcount();
}

// The first atom names the receiver, the second the message, and the rest are its arguments: "foo
// set 3" sends "set" with the single atom 3 to the object bound to foo.
void *vek_sendtonamed(t_vek *, t_symbol *, short ac, t_atom *av) {
    if (ac < 2 || atom_gettype(av) != ATOM_SYM) return nullptr;
    // The binding of a symbol is a bare pointer, so it is tested for null and for validity before
    // anything is sent through it.
    t_object *o = atom_getsym(av)->s_thing;
    if (!o || !object_valid(o)) return nullptr;
    object_method_typed(o, atom_symornone(av + 1), ac - 2, av + 2, nullptr);
    return nullptr;
}

void *vek_midi(t_vek *, t_symbol *, short ac, t_atom *av) {
    t_object *system = sym("#SM")->s_thing;
    // The first atom becomes the selector, so an empty list or a leading number has nothing to
    // send. Without a bound MIDI system the message is dropped.
    if (ac < 1 || atom_gettype(av) != ATOM_SYM || !system) return nullptr;
    typedmess_checked(system, atom_getsym(av), ac - 1, av + 1);
    return nullptr;
}

void *vek_about(t_vek *, t_symbol *, short, t_atom *) {
    sysabout_show();
    return nullptr;
}

void *vek_midisetup(t_vek *) {
    sysmidi_showsetup();
    return nullptr;
}

void *vek_midilist(t_vek *) {
    sysmidi_list();
    return nullptr;
}

// Sends "status" to the object bound to "dsp". If nothing is bound, a temporary cycle~ is created
// first, on the expectation that this brings the binding about.
void *vek_dspstatus(t_vek *, t_symbol *, short, t_atom *) {
    t_object *made = nullptr;
    if (!sym("dsp")->s_thing) {
        t_object *creator = objectcreator_get();
        if (creator) made = static_cast<t_object *>(typedmess(creator, sym("cycle~"), 0, nullptr));
        // The binding is looked up afresh, as creating the object may not have made it. The
        // temporary object still has to be freed on this way out.
        if (!sym("dsp")->s_thing) {
            if (made && object_valid(made)) object_free(made);
            return nullptr;
        }
    }
    t_object *dsp = sym("dsp")->s_thing;
    if (object_valid(dsp))
        object_method(dsp, sym("status"));
    else
        object_warn(nullptr, "method %s called on invalid object", "status");
    // The temporary object goes last, after "status" was sent, since the binding came about
    // through it. When "dsp" was bound from the start, made is null.
    if (made && object_valid(made)) object_free(made);
    return nullptr;
}

// Jargon texts shown in the clue window.

void *vek_jargon(t_vek *, t_symbol *, short ac, t_atom *av) {
    t_symbol *word = ac > 0 ? atom_symornone(av) : nullptr;
    // No argument, an argument that is not a symbol and the word "clear" are told apart: the first
    // and the last empty the clue, the middle one is looked up like a word.
    if (!word || word == sym("clear")) {
        jclue_set("", 0, "");
        return nullptr;
    }
    t_symbol *text = nullptr;
    // A lookup passes false and so does not create the dictionary. An unknown word leaves the clue
    // window as it was.
    t_dictionary *jargon = app_jargon(false);
    if (jargon && dictionary_getsym(jargon, word, &text) == VEK_ERR_NONE && text)
        jclue_set(word->s_name, -1, text->s_name);
    return nullptr;
}

void *vek_definejargon(t_vek *, t_symbol *, short ac, t_atom *av) {
    if (ac < 2 || atom_gettype(av) != ATOM_SYM) return nullptr;
    t_symbol *word = atom_getsym(av);
    // vek_jargon reads "clear" as a command, so a definition under that word could not be shown.
    if (!word->s_name[0] || word == sym("clear")) return nullptr;
    t_dictionary *jargon = app_jargon(true);
    if (!jargon) {
        error("could not initialize jargon dictionary");
        return nullptr;
    }
    char *text = nullptr;
    t_atom_long size = 0;
    // The atoms after the word are joined into one newly allocated text. The dictionary receives a
    // symbol made from it, so the buffer is freed below.
    atom_gettext(ac - 1, av + 1, &size, &text, 0);
    dictionary_appendsym(jargon, word, sym(text ? text : ""));
    if (text) sysmem_freeptr(text);
    return nullptr;
}

void *vek_killjargon(t_vek *) {
    // app_freejargon also clears the pointer, so a later "definejargon" starts with a new, empty
    // dictionary.
    app_freejargon();
    app_jargonkilled();
    return nullptr;
}

// Load-bang suspension: both reply the long 0.

void *vek_loadbangsuspend(t_vek *, t_symbol *, short, t_atom *, t_atom *rv) {
    // Posted for the outermost suspension alone, and only with debugging on; nested ones find the
    // count above zero.
    if (g_loadbangsuspended == 0 && app_settings().debug) post("loadbang_clearqueue");
    ++g_loadbangsuspended;
    loadbang_suspend();
    if (rv) atom_setlong(rv, 0);
    return nullptr;
}

void *vek_loadbangresume(t_vek *, t_symbol *, short, t_atom *, t_atom *rv) {
    // A resume without an earlier suspend is ignored, so these messages do not call
    // loadbang_resume more often than loadbang_suspend. After two suspends and one resume the
    // count is 1 and loading bangs are still held.
    if (g_loadbangsuspended > 0) {
        --g_loadbangsuspended;
        loadbang_resume();
    }
    if (rv) atom_setlong(rv, 0);
    return nullptr;
}

void *vek_shortcut(t_vek *, t_symbol *, short ac, t_atom *av) {
    if (ac < 2) return nullptr;
    // The list is created here on first use, and no code in this group of messages frees it.
    if (!g_shortcuts) g_shortcuts = new std::vector<Shortcut>;
    char *text = nullptr;
    t_atom_long size = 0;
    atom_gettext(ac - 1, av + 1, &size, &text, 0);
    // The key atom is copied whole. Entries are appended without a search, so a repeated key adds
    // a second entry and raises the count.
    g_shortcuts->push_back({*av, sym(text ? text : "")});
    if (text) sysmem_freeptr(text);
    return nullptr;
}

// The remote server.

void *vek_startvekserver(t_vek *, t_symbol *s, short ac, t_atom *av) {
    // A second start is ignored while a server is running. The list must hold an atom because
    // vekserver_start gets av without its count.
    if (g_server || ac < 1) return nullptr;
    g_server = vekserver_start(s, av);
    return nullptr;
}

void *vek_stopvekserver(t_vek *) {
    if (g_server) vekserver_free(g_server);
    // Clearing the pointer lets a later "startvekserver" pass its test.
    g_server = nullptr;
    return nullptr;
}

// A message to the bus itself goes out on the bus and every peer of it, as a "send" of that
// name would send it.
void *vek_handleremotesend(t_vek *, t_symbol *, short ac, t_atom *av) {
    if (ac < 2 || atom_gettype(av) != ATOM_SYM) return nullptr;
    t_object *bus = atom_getsym(av)->s_thing;
    // The class is checked besides the validity, so that a name bound to some other kind of object
    // does not receive the remote message.
    if (!bus || !object_valid(bus) || object_classname(bus) != sym("through")) return nullptr;
    typedmess_checked(bus, atom_symornone(av + 1), ac - 2, av + 2);
    return nullptr;
}

// Windows and patchers.

void *vek_clean(t_vek *) {
    windows_setallclean();
    return nullptr;
}

void *vek_refresh(t_vek *) {
    // Off the main thread the method queues itself and returns; the queued call then finds itself
    // on the main thread and refreshes. The null object does no harm because the method does not
    // use it.
    if (!systhread_ismainthread()) {
        defer_low(nullptr, as_method(vek_refresh), nullptr, 0, nullptr);
        return nullptr;
    }
    windows_refreshall();
    return nullptr;
}

void *vek_cursor(t_vek *, t_symbol *s, short, t_atom *) {
    // Two messages share this method, and the selector tells them apart: "showcursor" gives 1,
    // "hidecursor" 0.
    char visible = s == sym("showcursor") ? 1 : 0;
    // A repeated message stops here, so the mouse layer is called on a real change only.
    if (app_settings().cursorvisible == visible) return nullptr;
    app_settings().cursorvisible = visible;
    jmouse_setcursorvisible(visible != 0);
    return nullptr;
}

// The first atom names the patcher and the others name boxes in it. The selector chooses how the
// boxes found are shown.
void *vek_tinge(t_vek *, t_symbol *s, short ac, t_atom *av) {
    if (ac < 2) return nullptr;
    t_object *patcher = app_frontfile(atom_symornone(av));
    if (!patcher) return nullptr;
    t_object *boxes[kTingeMax];
    t_atom_long found = 0;
    // The array has kTingeMax places; the loop stops when they are full and further names are
    // ignored.
    for (short i = 1; i < ac && found < kTingeMax; ++i) {
        t_symbol *name = atom_symornone(av + i);
        // Atoms that are not symbols arrive here with an empty name and are skipped, as are names
        // the patcher does not know.
        if (!name->s_name[0]) continue;
        auto *box = static_cast<t_object *>(object_method(patcher, sym("getnamedbox"), name));
        if (box) boxes[found++] = box;
    }
    if (found == 0) return nullptr;
    if (s == sym("showtinge"))
        object_show(found, boxes, nullptr);
    else
        object_showinpatcher(boxes, found);
    return nullptr;
}

// Takes a patcher name, then optionally a file symbol, a long and four rectangle numbers, in this
// order. The list "p 2 0 0 100 50" gives no file, the value 2 and the rectangle 0 0 100 50.
void *vek_exportimage(t_vek *, t_symbol *, short ac, t_atom *av) {
    if (ac < 1) {
        error("exportimage: missing arguments\n");
        return nullptr;
    }
    t_symbol *name = atom_symornone(av);
    t_object *patcher = name->s_thing;
    if (!patcher || !object_valid(patcher) || !ispatcher(patcher)) {
        error("exportimage: no patcher associated with %s", name->s_name);
        return nullptr;
    }
    t_object *view = object_attr_getobj(patcher, sym("firstview"));
    if (!view) {
        error("exportimage: no patcherview for patcher");
        return nullptr;
    }
    ++av;
    --ac;
    t_symbol *file = nullptr;
    if (ac > 0 && atom_gettype(av) == ATOM_SYM) {
        file = atom_getsym(av++);
        --ac;
    }
    t_atom_long value = 0;
    // A leading long is taken as the value even if a rectangle was meant: after "p 0 0 100 50"
    // three numbers remain, and the rectangle stays zero. Integer rectangles therefore need the
    // value before them.
    if (ac > 0 && atom_gettype(av) == ATOM_LONG) {
        value = atom_getlong(av++);
        --ac;
    }
    double rect[4] = {};
    // The rectangle is read as a whole or not at all; with fewer than four atoms left, all four
    // numbers stay 0.
    if (ac >= 4)
        for (double &r : rect)
            r = atom_getfloat(av++);
    // The rectangle's doubles go through the method's own signature, not as words.
    using t_exportfn =
        void *(*)(t_object *, t_symbol *, t_atom_long, double, double, double, double);
    // A view without this method is passed over silently.
    if (method m = object_getmethod(view, sym("doexportimage")))
        method_as<t_exportfn>(m)(view, file, value, rect[0], rect[1], rect[2], rect[3]);
    return nullptr;
}

// Records the number in the settings; nothing else happens in response to these messages.
void *vek_storeonly(t_vek *, t_atom_long value, int slot) {
    app_settings().stored[slot] = value;
    return nullptr;
}

// A method receives just the message's value, so the slot is fixed by the template argument. Slots
// 0 to 3 are in use, and the settings' array needs a place for each.
template <int Slot> void *vek_stored(t_vek *x, t_atom_long value) {
    return vek_storeonly(x, value, Slot);
}

// The editing settings are the preferences' option bytes of the same names.
void set_option(const char *name, t_atom_long value) {
    // An unknown option name is ignored here and reads as 0 in get_option. The option is a single
    // char, so a value has to fit one to be read back unchanged.
    if (char *option = app_option(name)) *option = static_cast<char>(value);
}

t_atom_long get_option(const char *name) {
    char *option = app_option(name);
    return option ? *option : 0;
}

// The selector is itself the option's name, with "autoboxedit" standing for
// "autoboxedit_patching". A message without arguments stores 0.
void *vek_editsetting(t_vek *, t_symbol *s, short ac, t_atom *av) {
    const char *name = s->s_name;
    if (s == sym("autoboxedit")) name = "autoboxedit_patching";
    set_option(name, ac > 0 ? atom_getlong(av) : 0);
    return nullptr;
}

void *vek_geteditsetting(t_vek *, t_symbol *s, short ac, t_atom *av) {
    // Relies on the selector starting with "get", as vek_addmoremessages registers it:
    // "getautoboxedit" becomes "autoboxedit" and then "autoboxedit_patching".
    std::string name = s->s_name + 3; // without "get"
    if (name == "autoboxedit") name = "autoboxedit_patching";
    vek_replylong(ac > 0 ? atom_symornone(av) : nullptr, get_option(name.c_str()));
    return nullptr;
}

void *vek_getimportfontscale(t_vek *, t_symbol *r) {
    // The reply is the constant 1.0; no setting is consulted.
    vek_replyfloat(r, 1.0);
    return nullptr;
}

// The front patcher shown as a device inside the host program's window whose X id is given.
void *vek_deviceview(t_vek *, t_atom_long host) {
    t_object *view = vekedit_frontview();
    t_object *patcher = view ? object_attr_getobj(view, sym("patcher")) : nullptr;
    // This one test covers both a missing front view and a view that has no patcher.
    if (!patcher) {
        error("deviceview: no patcher window is in front");
        return nullptr;
    }
    // The window id is a number that merely travels as a pointer; it must not be dereferenced.
    void *hostwindow = reinterpret_cast<void *>(static_cast<t_ptr_uint>(host));
    if (!rovawind_showdevice(patcher, hostwindow))
        error("deviceview: no window %ld on the display", static_cast<long>(host));
    return nullptr;
}

// One table row. Types that are not given are zero, and the first zero ends the argument list.
struct Message {
    const char *name;
    method fn;
    short types[5];
};

} // namespace

// With make false the result is null until something has been defined. The dictionary stays owned
// here, so callers must not free it.
t_dictionary *app_jargon(bool make) {
    if (!g_jargon && make) g_jargon = dictionary_new();
    return g_jargon;
}

// Pointers obtained earlier from app_jargon are dead after this call. Calling it with no
// dictionary does nothing.
void app_freejargon() {
    if (g_jargon) object_free(g_jargon);
    g_jargon = nullptr;
}

t_atom_long app_shortcutcount() {
    return g_shortcuts ? static_cast<t_atom_long>(g_shortcuts->size()) : 0;
}

// Adds this group's messages from the table, then the names made in loops, and finally lets the
// menu, document, key and recent-item modules add theirs.
void vek_addmoremessages(t_class *c) {
    const Message messages[] = {
        {"open", as_method(vek_open), {ATOM_LISTARGS}},
        {"jopen", as_method(vek_open), {ATOM_LISTARGS}},
        {"newtext", as_method(vek_newtext), {ATOM_LISTARGS}},
        {"runtime_newtext", as_method(vek_newtext), {ATOM_LISTARGS}},
        {"definekind", as_method(vek_definekind), {ATOM_LISTARGS}},
        {"dumpkinds", as_method(vek_dumpkinds), {}},
        {"definesniffer", as_method(vek_definesniffer), {ATOM_LISTARGS}},
        {"pathtest", as_method(vek_pathtest), {ATOM_SYM_OPT, ATOM_LONG_OPT}},
        {"dumppathcache", as_method(vek_dumppathcache), {}},
        {"paths", as_method(vek_paths), {}},
        {"formats", as_method(vek_formats), {}},
        {"getenablepathcache", as_method(vek_getenablepathcache), {ATOM_SYM}},
        {"externs", as_method(vek_externs), {}},
        {"reportnonfactoryexternals", as_method(vek_reportnonfactoryexternals), {}},
        {"checkpatcherversion", as_method(vek_checkpatcherversion), {ATOM_CCALL}},
        {"dictionarytosignedtext", as_method(vek_dictionarytosignedtext), {ATOM_CCALL}},
        {"signedtexttodictionary", as_method(vek_signedtexttodictionary), {ATOM_CCALL}},
        {"counter", as_method(vek_counter), {}},
        {"reset", as_method(vek_reset), {}},
        {"size", as_method(vek_size), {}},
        {"printproperty", as_method(vek_printproperty), {ATOM_SYM, ATOM_SYM}},
        {"goto", as_method(vek_goto), {ATOM_LONG, ATOM_LONG, ATOM_LONG}},
        {"setcontext", as_method(vek_setcontext), {ATOM_LONG}},
        {"usecontext", as_method(vek_usecontext), {ATOM_LONG}},
        {"within_freeobject", as_method(vek_within_freeobject), {ATOM_CCALL}},
        {"sendtonamed", as_method(vek_sendtonamed), {ATOM_LISTARGS}},
        {"midi", as_method(vek_midi), {ATOM_LISTARGS}},
        {"about", as_method(vek_about), {ATOM_LISTARGS}},
        {"midisetup", as_method(vek_midisetup), {ATOM_LONG_OPT}},
        {"midilist", as_method(vek_midilist), {}},
        {"dspstatus", as_method(vek_dspstatus), {ATOM_LISTARGS}},
        {"jargon", as_method(vek_jargon), {ATOM_LISTARGS}},
        {"definejargon", as_method(vek_definejargon), {ATOM_LISTARGS}},
        {"killjargon", as_method(vek_killjargon), {}},
        {"loadbangsuspend", as_method(vek_loadbangsuspend), {ATOM_LISTRESULT}},
        {"loadbangresume", as_method(vek_loadbangresume), {ATOM_LISTRESULT}},
        {"shortcut", as_method(vek_shortcut), {ATOM_LISTARGS}},
        {"startvekserver", as_method(vek_startvekserver), {ATOM_LISTARGS}},
        {"stopvekserver", as_method(vek_stopvekserver), {}},
        {"handleremotesend", as_method(vek_handleremotesend), {ATOM_LISTARGS}},
        {"clean", as_method(vek_clean), {}},
        {"refresh", as_method(vek_refresh), {}},
        {"hidecursor", as_method(vek_cursor), {ATOM_LISTARGS}},
        {"showcursor", as_method(vek_cursor), {ATOM_LISTARGS}},
        {"tinge", as_method(vek_tinge), {ATOM_LISTARGS}},
        {"showtinge", as_method(vek_tinge), {ATOM_LISTARGS}},
        {"exportimage", as_method(vek_exportimage), {ATOM_LISTARGS}},
        {"bpatcher", as_method(vek_stored<0>), {ATOM_LONG}},
        {"macsmartquotes", as_method(vek_stored<1>), {ATOM_LONG}},
        {"notypeinfo", as_method(vek_stored<2>), {ATOM_LONG}},
        {"lowprioritycollectives", as_method(vek_stored<3>), {ATOM_LONG}},
        {"getimportfontscale", as_method(vek_getimportfontscale), {ATOM_SYM}},
        {"setdialogpath", as_method(vek_setdialogpath), {ATOM_SYM, ATOM_SYM}},
        {"setsearchpath", as_method(vek_setsearchpath<true>), {ATOM_LISTARGS}},
        {"setsearchpath_nonrecursive", as_method(vek_setsearchpath<false>), {ATOM_LISTARGS}},
        {"sethelppath", as_method(vek_sethelppath), {ATOM_SYM_OPT}},
        {"settranslation", as_method(vek_settranslation), {ATOM_SYM_OPT}},
        {"deviceview", as_method(vek_deviceview), {ATOM_LONG}},
    };
    // All five type places are passed on, used or not. The extra 0 closes the list for a row that
    // fills all five.
    for (const Message &m : messages)
        class_addmethod(c, m.fn, m.name, m.types[0], m.types[1], m.types[2], m.types[3], m.types[4],
                        0);
    // Each option gets a setter under its own name and a getter with "get" in front. Both need
    // ATOM_LISTARGS, because they work out the option from the selector.
    for (const char *name : {"autoboxedit", "autoboxedit_patching", "autoboxedit_presentation",
                             "selecttextonclick_patching", "selecttextonclick_presentation"}) {
        class_addmethod(c, as_method(vek_editsetting), name, ATOM_LISTARGS, 0);
        // The joined name is a temporary string that ends with this statement, so class_addmethod
        // must not hold on to the pointer.
        class_addmethod(c, as_method(vek_geteditsetting), (std::string("get") + name).c_str(),
                        ATOM_LISTARGS, 0);
    }
    // Accepted and without effect.
    for (const char *name : {"cascade",
                             "tilehorizontally",
                             "tilevertically",
                             "listfonts",
                             "debugpanel",
                             "defaults",
                             "listskinfiles",
                             "showdebugger",
                             "showmatrixprobe",
                             "showwiretaps",
                             "showwatchpoints",
                             "hidemenubar",
                             "showmenubar",
                             "setvekwindowsize",
                             "setfinderwindowsize",
                             "setcollwindowsize",
                             "setfloatvekwindow",
                             "getfloatvekwindow",
                             "editmenustatus",
                             "traceenable",
                             "tracedisable",
                             "tracestep",
                             "tracecontinue",
                             "traceabort",
                             "tracepause",
                             "traceautostep",
                             "refgen",
                             "ref_generate",
                             "openrefbar",
                             "modifiers",
                             "portenforce",
                             "flange"})
        class_addmethod(c, as_method(vek_none), name, ATOM_LISTARGS, 0);
    // The favourite fonts, the text dialog and the scroll multiplier.
    for (const char *name : {"openastext", "favoritefont", "testdialog", "setscrollmultiplier"})
        class_addmethod(c, as_method(vek_later), name, ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(vek_magnifier), "magnifier", ATOM_LISTARGS, 0);
    // An entry added by this call replaces one of the same name, so it has to come after the
    // tables above.
    vekmenus_addmessages(c);
    vekdocs_addmessages(c);
    keycommands_addmessages(c);
    recent_addmessages(c);
}

// Marks the messages the class has at the time of the call, so it must run after they have been
// added; messages added later stay unmarked.
void vek_markundocumented(t_class *c) {
    t_atom one;
    atom_setlong(&one, 1);
    // The loop begins at 1 and leaves the entry in slot 0 unmarked.
    for (t_atom_long i = 1; i < c->c_messcount; ++i) {
        t_symbol *s = c->c_messlist[i].m_sym;
        // Entries without a symbol are skipped, and these two messages are deliberately kept free
        // of the mark.
        if (!s || s == sym("dspstatus") || s == sym("sendtonamed")) continue;
        method_object_mark(class_methodobject_find(c, s), sym("undocumented"), &one);
    }
}
