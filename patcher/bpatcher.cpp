// patcher inside a box: the box class "bpatcher", holding one inner patcher loaded from a patcher
// file by name (with arguments) or from the dictionary its parent's file keeps (embedded). The
// inner inlet and outlet boxes give the box its inlets and outlets; the views of the parent
// patcher show the inner patcher through the hooks the patcher view fills.
#include <cstddef>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "patcher/bpatcher_internal.h"
#include "patcher/jpatchercontroller.h"
#include "patcher/jundo.h"
#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchline_internal.h"
#include "runtime/host/bindingscope.h"
#include "runtime/host/narrow.h"
#include "runtime/host/object.h"
#include "storage/loader/patcherload_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_atomtext.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_fileformat.h"
#include "vek_inout.h"
#include "vek_jgraphics.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_strings.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Loads a patcher into a box, and swaps, records, saves and frees it there. Names go through
// load_byname and load_file, dictionaries through load_embedded; both end in set_patcher, which
// bags the cords at the box, drops the old patcher, takes the new one and restores the cords. The
// box's first-inlet pointer also holds the inner patcher, and the loaded flag goes with it.
// Attribute changes come back through bpatcher_notify, which acts on them once ready is set.
// bpatcher_initclass has to run before a box can be made.
constexpr t_atom_long kMaxArgs = kBpatcherMaxArgs;
constexpr t_atom_long kBoxFlags = 0x20046;
// Longest file name in characters; buffers are declared one larger for the closing zero.
constexpr size_t kNameMax = 2047;
const t_fourcc kTypes[] = {VEK_FOURCC('J', 'S', 'O', 'N'), VEK_FOURCC('v', 'e', 'k', 'b'),
                           VEK_FOURCC('T', 'E', 'X', 'T'), VEK_FOURCC('Z', 'i', 'f', 'X'),
                           VEK_FOURCC('m', 'P', 'r', 'j'), VEK_FOURCC('m', 'Z', 'i', 'p')};

t_class *g_class = nullptr;

void no_view(t_object *, t_object *) {}
void no_bind(t_object *, t_object *) {}
void no_box(t_object *) {}
t_object *no_innerview(t_object *, t_object *) {
    return nullptr;
}
BPatcherViewHooks g_hooks = {no_view, no_view, no_bind, no_box, no_box, no_innerview};

template <typename F> method fn(F f) {
    return reinterpret_cast<method>(f);
}

void *errcode(t_errcode e) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(e));
}

t_object *self(t_bpatcher *x) {
    return bpatcher_self(x);
}

t_jpatcher *inner(t_bpatcher *x) {
    return bpatcher_inner(x);
}

bool named(t_symbol *s) {
    return s && s != JSYM("") && s != JSYM("<none>");
}

// The inner patcher's background: its own colour, the box's, or the box's made transparent.
void apply_background(t_bpatcher *x) {
    t_jpatcher *p = inner(x);
    if (!p) return;
    // Mode 1 uses the colour take_patcher read from the patcher; the other modes use the box's
    // colour. Mode 0 then clears the alpha, so 1 1 1 1 becomes 1 1 1 0.
    t_jrgba c = x->bgmode == 1 ? x->patcherbg : x->bgcolor;
    if (x->bgmode == 0) c.alpha = 0;
    double rgba[4] = {c.red, c.green, c.blue, c.alpha};
    object_attr_setdouble_array(&p->p_ob, JSYM("bgcolor"), 4, rgba);
}

// The parent's cords at this box, as dictionaries the parent makes cords of again; the cords go.
std::vector<t_object *> cords_at(t_bpatcher *x) {
    // Callers free cords from this copy, so the walk over the parent's list is finished before the
    // first one goes. A cord from the box to itself matches both ends but is listed once.
    std::vector<t_object *> cords;
    t_jpatcher *parent = x->box.b_patcher;
    if (!parent) return cords;
    for (t_jpatchline *l : jpatcher_listitems<t_jpatchline>(parent->p_lines))
        if (object_valid(&l->ob) && (l->box1 == &x->box || l->box2 == &x->box))
            cords.push_back(&l->ob);
    return cords;
}

// The cords' dictionaries and their number; whoever holds the bag owes it a restore_cords, which
// frees the block.
struct BaggedCords {
    t_atom_long count = 0;
    t_atom *dictionaries = nullptr;
};

BaggedCords bag_cords(t_bpatcher *x) {
    BaggedCords bag;
    t_jpatcher *parent = x->box.b_patcher;
    if (!parent) return bag;
    // The dictionaries are made while the cords still exist; the cords are freed after that.
    object_method(&parent->p_ob, JSYM("baglines"), &x->box, &bag.count, &bag.dictionaries);
    for (t_object *cord : cords_at(x))
        object_free(cord);
    return bag;
}

void restore_cords(t_bpatcher *x, BaggedCords &bag) {
    t_jpatcher *parent = x->box.b_patcher;
    if (parent && bag.count > 0 && bag.dictionaries)
        object_method(&parent->p_ob, JSYM("restorelines"), bag.count, bag.dictionaries);
    // The block is freed even when nothing could be restored, and the emptied bag makes a second
    // call harmless.
    if (bag.dictionaries) jpatcher_freedictionaries(bag.count, bag.dictionaries);
    bag = {};
}

// The box stops holding its patcher, which is freed; the box is its own first inlet again.
void drop_patcher(t_bpatcher *x) {
    // Fetched first, because the lines below overwrite the pointer and the flag that lead to it.
    t_jpatcher *p = inner(x);
    if (!p) return;
    // The module code and the views let go of the patcher while it still exists; freeing it comes
    // after the box's own pointers are reset.
    bpatcher_module_forgetpatcher(x);
    g_hooks.bind(self(x), nullptr);
    x->box.b_ob.o_inlet = nullptr;
    x->box.b_ob.o_outlet = nullptr;
    x->box.b_firstin = self(x);
    x->box.b_drawfirstin = 0;
    x->loaded = 0;
    // The patcher may already have been freed elsewhere, so it is checked before it is freed here.
    if (object_valid(&p->p_ob)) object_free(&p->p_ob);
    jbox_updateiolets(&x->box);
}

void take_patcher(t_bpatcher *x, t_jpatcher *p) {
    x->box.b_firstin = &p->p_ob;
    x->loaded = 1;
    t_jrgba bg{};
    object_attr_getjrgba(&p->p_ob, JSYM("bgcolor"), &bg);
    // Read before apply_background writes its choice over the patcher's bgcolor; otherwise mode 1
    // would have no own colour to return to.
    x->patcherbg = bg;
    object_method(&p->p_ob, JSYM("imbed"), &x->box);
    jbox_updateiolets(&x->box);
    // An embedded patcher belongs to the parent's file, so it is no file instance and its file
    // name is passed with path 0 below.
    if (x->embed) {
        x->fileinstance = 0;
    } else {
        x->fileinstance = 1;
        object_method(&p->p_ob, JSYM("setclass"));
    }
    if (named(x->name))
        object_method(&p->p_ob, JSYM("filename"), x->name->s_name,
                      reinterpret_cast<void *>(static_cast<t_ptr_int>(x->embed ? 0 : x->path)));
}

void set_patcher(t_bpatcher *x, t_object *o) {
    // Setting the patcher already held must stop here, since the swap below would free it and then
    // take it.
    if (o && o == x->box.b_firstin && x->loaded) return;
    if (!o || !jpatcher_is(o)) {
        if (x->loaded) {
            // With no patcher to follow, the cords are freed without a bag and do not come back if
            // a patcher is loaded later.
            for (t_object *cord : cords_at(x))
                object_free(cord);
            drop_patcher(x);
        }
        if (o) object_error(self(x), "what was loaded is not a patcher!");
        jbox_redraw(&x->box);
        return;
    }
    // Stays empty when the box held no patcher, and restore_cords then does nothing.
    BaggedCords bag;
    if (x->loaded) {
        // The cords are bagged before the old inlets and outlets go, and made again only after
        // take_patcher has updated the box to the new ones.
        bag = bag_cords(x);
        drop_patcher(x);
    }
    take_patcher(x, reinterpret_cast<t_jpatcher *>(o));
    bpatcher_module_patcherset(x);
    restore_cords(x, bag); // cords to inlets or outlets that are gone fail here
    g_hooks.bind(self(x), o);
    apply_background(x);
    jbox_redraw(&x->box);
}

// The arguments a file instance is loaded with: a lone empty symbol stands for none.
std::vector<t_atom> load_args(t_bpatcher *x) {
    // Returned as a copy, so the box's own args and argc stay unchanged while the patcher loads.
    if (x->argc == 1 && x->args[0].a_type == ATOM_SYM && atom_getsym(x->args) == JSYM(""))
        return {};
    return {x->args, x->args + x->argc};
}

t_object *load_file(t_bpatcher *x, char *file, short path, t_fourcc type) {
    std::vector<t_atom> given = load_args(x);
    t_atom padded[10];
    short count = 0;
    // At most nine arguments are passed on: with twelve in the box, the last three do not reach
    // the patcher.
    argpad(narrow_clamped<short>(std::min<size_t>(given.size(), 9)), given.data(), &count, padded);
    // The flag is saved and put back, because loading the file can make further bpatchers that
    // load files of their own; theirs must not clear it for this one.
    const char outer = jpatcher_getloadingintobox();
    jpatcher_setloadingintobox(1);
    t_object *made = nullptr;
    {
        // "#P" names the parent patcher while the file is read; the block ends that binding as
        // soon as the load returns.
        BindingScope parent(JSYM("#P"), x->box.b_patcher ? &x->box.b_patcher->p_ob : nullptr);
        made = lowload_file(file, path, type, count, padded, 1);
    }
    jpatcher_setloadingintobox(outer);
    return made;
}

// True when the search finds the file, with path and type filled in. The type list is cast because
// the call takes a pointer that is not const.
bool locate_once(char *file, t_pathid *path, t_fourcc *type) {
    return locatefile_extended(file, path, type, const_cast<t_fourcc *>(kTypes),
                               narrow_clamped<short>(std::size(kTypes))) == 0;
}

// A file of the old formats gives way to a ".vekpat" file of the same base name beside it.
void prefer_json(char *file, t_pathid path, t_fourcc *type) {
    constexpr t_fourcc kJson = VEK_FOURCC('J', 'S', 'O', 'N');
    if (*type == kJson) return;
    char sibling[kNameMax + 1];
    // The suffix is stripped from a copy, so file keeps its name when no sibling turns up. For a
    // base name "foo" the sibling is "foo.vekpat", looked for in the same folder.
    strncpy_zero(sibling, file, sizeof sibling);
    fileformat_stripsuffix_ex(narrow_clamped<short>(std::size(kTypes)), sibling,
                              const_cast<t_fourcc *>(kTypes), 0);
    const std::string json = std::string(sibling) + ".vekpat";
    // A longer name would not fit the caller's buffer, which the copy below assumes to hold
    // kNameMax + 1 bytes.
    if (json.size() > kNameMax) return;
    t_fileinfo info{};
    if (path_fileinfo(json.c_str(), path, &info) != 0) return;
    strncpy_zero(file, json.c_str(), kNameMax + 1);
    *type = kJson;
}

bool locate(char *file, t_pathid *path, t_fourcc *type) {
    if (locate_once(file, path, type)) {
        prefer_json(file, *path, type);
        return true;
    }
    // The name as given was not found, so the search runs once more without its suffix. The buffer
    // stays stripped even when this fails too, which is why load_byname reports the name it was
    // asked for.
    fileformat_stripsuffix_ex(narrow_clamped<short>(std::size(kTypes)), file,
                              const_cast<t_fourcc *>(kTypes), 3);
    return locate_once(file, path, type);
}

// A file found only through the parent's folder is not where other patchers would find it.
void warn_outside_searchpath(t_bpatcher *x, const char *file, t_pathid path) {
    t_jpatcher *parent = x->box.b_patcher;
    // A file in the parent's own folder brings no warning.
    if (parent && parent->p_path == path) return;
    char again[kNameMax + 1];
    // The second search works on a copy, because the caller's file is still needed for the
    // message.
    strncpy_zero(again, file, sizeof again);
    t_pathid found = 0;
    t_fourcc type = 0;
    if (!locate_once(again, &found, &type))
        object_warn(self(x), "%s: patcher is not in the search path", file);
}

// The undo record stands directly behind the newest command of the open transaction: undoing
// the name's change first, then restoring the contents it had.
void record_contents(t_bpatcher *x) {
    t_jpatcher *parent = x->box.b_patcher;
    t_object *controller = parent ? parent->p_controller : nullptr;
    auto *group =
        reinterpret_cast<t_jundo_commandgroup *>(jpatchercontroller_currenttransaction(controller));
    // Without an open transaction or a patcher to keep, nothing is recorded.
    if (!group || !inner(x)) return;
    t_object *newest = nullptr;
    // With commands A and name in the group, name is taken off, the contents are added and name
    // goes back on: A, contents, name. Undo, working from the end, meets name first.
    jundo_commandgroup_pop(&newest, group);
    t_atom target;
    atom_setobj(&target, self(x));
    // Saving this attribute reads the inner patcher through patcherdictionary_get, so it must
    // still be the old one.
    jpatchercontroller_saveattr(controller, 1, &target, JSYM("patcherdictionary"));
    if (newest) jundo_commandgroup_append(newest, group);
}

void load_byname(t_bpatcher *x, t_symbol *name, bool undo = false) {
    // Comes before any loading, since set_patcher frees the contents to be recorded.
    if (undo) record_contents(x);
    if (!named(name)) {
        // Writing the field directly sends no attribute notice, so load_byname is not entered
        // again from here.
        if (name != JSYM("<none>")) x->name = JSYM("<none>");
        set_patcher(x, nullptr);
        return;
    }
    char file[kNameMax + 1];
    strncpy_zero(file, name->s_name, sizeof file);
    t_pathid path = 0;
    t_fourcc type = 0;
    if (!locate(file, &path, &type)) {
        object_error(self(x), "bpatcher: error loading patcher %s", name->s_name);
        // The box is emptied but keeps the name, so "pupdate" can try the same file again.
        set_patcher(x, nullptr);
        return;
    }
    t_object *made = load_file(x, file, narrow_clamped<short>(path), type);
    if (!made) object_error(self(x), "bpatcher: error loading patcher %s", name->s_name);
    // The name becomes that of the file found, which locate may have changed. Name and path are
    // set before set_patcher, because take_patcher passes both to the new patcher.
    x->name = gensym(file);
    x->path = narrow_clamped<short>(path);
    x->filetype = type;
    set_patcher(x, made);
    warn_outside_searchpath(x, file, path);
}

void load_embedded(t_bpatcher *x, t_dictionary *d) {
    t_dictionary *pd = nullptr;
    // Takes either a dictionary with a "patcher" entry or one that is the patcher's contents
    // itself, such as the empty one embed_set passes.
    if (dictionary_getdictionary(d, JSYM("patcher"), &pd) != VEK_ERR_NONE || !pd) pd = d;
    std::vector<t_atom> given = load_args(x);
    t_atom padded[10];
    short count = 0;
    argpad(narrow_clamped<short>(std::min<size_t>(given.size(), 9)), given.data(), &count, padded);
    // The box's arguments are lent to the dictionary for the new patcher to read. An older entry
    // is removed first, and the lent one is taken out after the patcher is made, so the caller's
    // dictionary does not keep it.
    dictionary_deleteentry(pd, JSYM("arguments"));
    dictionary_appendatoms(pd, JSYM("arguments"), count, padded);
    t_atom a;
    atom_setobj(&a, &pd->d_ob);
    t_object *made = nullptr;
    {
        BindingScope parent(JSYM("#P"), x->box.b_patcher ? &x->box.b_patcher->p_ob : nullptr);
        made = static_cast<t_object *>(object_new_typed(JSYM("nobox"), JSYM("jpatcher"), 1, &a));
    }
    dictionary_deleteentry(pd, JSYM("arguments"));
    set_patcher(x, made);
}

// The box text's second word ("bpatcher name"), or null.
t_symbol *name_in_text(t_dictionary *d) {
    // For "bpatcher  foo 1 2" the spaces are skipped and "foo" returned. Text without a space, or
    // with nothing but spaces after the first word, gives null.
    const char *text = nullptr;
    if (dictionary_getstring(d, JSYM("boxtext"), &text) != VEK_ERR_NONE || !text) return nullptr;
    const char *p = std::strchr(text, ' ');
    if (!p) return nullptr;
    while (*p == ' ')
        ++p;
    size_t n = std::strcspn(p, " ");
    return n ? gensym(std::string(p, n).c_str()) : nullptr;
}

void *bpatcher_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    auto *d = reinterpret_cast<t_dictionary *>(
        object_dictionaryarg(static_cast<t_atom_long>(argc), argv));
    t_object *parent = nullptr;
    // A box is made just from a dictionary that names its parent patcher under "#P".
    if (!d || dictionary_getobject(d, JSYM("#P"), &parent) != VEK_ERR_NONE || !parent)
        return nullptr;
    auto *x = static_cast<t_bpatcher *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->argc = 0;
    x->handed = nullptr;
    x->chain = nullptr;
    x->dragging = 0;
    x->dragstart[0] = x->dragstart[1] = 0;
    x->module = {};
    x->module.activeoutlet = -1;
    x->module.targetinlet = -1;
    x->fileinstance = 0;
    // Until a file is found, the path is the parent's folder, or 0 when the parent is no patcher.
    x->path = narrow_clamped<short>(
        jpatcher_is(parent) ? reinterpret_cast<t_jpatcher *>(parent)->p_path : 0);
    x->name = JSYM("<none>");
    t_symbol *candidate = name_in_text(d);
    x->loaded = 0;
    if (jbox_new(&x->box, kBoxFlags, static_cast<t_atom_long>(argc), argv) != VEK_ERR_NONE)
        return x;
    x->box.b_firstin = self(x);
    x->box.b_useimagebuffer = 0;
    // While this is 0, the attributes read from the dictionary only fill their fields:
    // bpatcher_notify and embed_set start no load. The one load follows below, when name, args and
    // embed are all known.
    x->ready = 0;
    attr_dictionary_process(x, d);
    // The name in the box text counts only when the name attribute gave none.
    if (!named(x->name) && candidate) x->name = candidate;
    x->patcherbg = x->bgcolor;
    x->ready = 1;
    // Contents kept in the dictionary win over a name, so no file is searched for when both are
    // there.
    if (dictionary_hasentry(d, JSYM("patcher")))
        load_embedded(x, d);
    else if (named(x->name))
        load_byname(x, x->name);
    bpatcher_module_init(x);
    jbox_ready(&x->box);
    // An embedded box becomes the head of the "#BP" chain and remembers the box that was there, so
    // nested boxes can be closed in turn by bpatcher_pop.
    if (x->embed) {
        t_object *held = JSYM("#BP")->s_thing;
        x->chain = bpatcher_is(held) ? reinterpret_cast<t_bpatcher *>(held) : nullptr;
        JSYM("#BP")->s_thing = self(x);
        x->fileinstance = 0;
    }
    return x;
}

// Takes the box off the "#BP" chain wherever it stands.
void unchain(t_bpatcher *x) {
    t_symbol *bp = JSYM("#BP");
    if (bp->s_thing == self(x)) {
        bp->s_thing = x->chain ? self(x->chain) : nullptr;
    } else {
        // With C at the head, then B, then A, removing B links C to A. A box that is not in the
        // chain changes nothing, so bpatcher_free can call this again after bpatcher_pop.
        for (auto *b = reinterpret_cast<t_bpatcher *>(bp->s_thing); b && bpatcher_is(self(b));
             b = b->chain)
            if (b->chain == x) {
                b->chain = x->chain;
                break;
            }
    }
    x->chain = nullptr;
}

// Old text: the patcher the reader has just finished is the box's, and the box leaves the chain.
void *bpatcher_pop(t_bpatcher *x, t_atom_long) {
    // If the newest object is the box itself, no patcher was read after it and the box keeps what
    // it has.
    t_object *newest = *objectcreator_newestslot();
    if (newest && newest != self(x) && jpatcher_is(newest)) set_patcher(x, newest);
    unchain(x);
    return nullptr;
}

void *bpatcher_free(t_bpatcher *x) {
    if (x->handed) object_free(x->handed);
    x->handed = nullptr;
    // Has to happen before the memory goes, or "#BP" or another box's chain would still point
    // here.
    unchain(x);
    bpatcher_module_free(x);
    g_hooks.forget(self(x));
    // Done while the box part is whole, because drop_patcher still updates the box's inlets and
    // outlets; jbox_free follows.
    drop_patcher(x);
    jbox_free(&x->box);
    x->box.b_ob.o_inlet = nullptr;
    x->box.b_ob.o_outlet = nullptr;
    return nullptr;
}

void *bpatcher_jsave(t_bpatcher *x, t_dictionary *d) {
    // Contents are written just for an embedded box; otherwise the saved name and args attributes
    // are what loads the patcher again.
    if (d && x->embed && inner(x)) jpatcher_appendtodictionary(inner(x), d);
    return nullptr;
}

void *bpatcher_replace(t_bpatcher *x, t_symbol *name) {
    load_byname(x, name);
    return nullptr;
}

// Reads the file again by its present name, which replaces the inner patcher; an embedded box has
// no file to follow and is left alone.
void *bpatcher_pupdate(t_bpatcher *x) {
    if (!x->embed) load_byname(x, x->name);
    return nullptr;
}

void *bpatcher_setpatcher(t_bpatcher *x, t_object *p) {
    set_patcher(x, p);
    return nullptr;
}

// The string belongs to the symbol, or is a literal, so the caller may neither change nor free it.
void *bpatcher_pname(t_bpatcher *x) {
    return const_cast<char *>(named(x->name) ? x->name->s_name : "bpatcher");
}

// Old-format arguments: the rectangle, the offset, then perhaps the name, perhaps a long of
// flags (1 border, 2 embed, 4 noscroll), and the rest as the arguments; -1 for fewer than six.
void *bpatcher_stdargs(t_dictionary *d, t_symbol *, t_atom_long argc, t_atom *argv) {
    constexpr t_atom_long kFixed = 6;
    // For 10 20 128 64 0 0 foo 3 7 8 the rectangle is 10 20 128 64, the offset 0 0 and the name
    // foo. Flags 3 give border 1, embed 1 and noscroll 0, and 7 8 become the args. A long right
    // after the offset or name is read as the flags.
    if (!d || !argv || argc < kFixed) return reinterpret_cast<void *>(-1);
    dictionary_appendatoms(d, JSYM("patching_rect"), 4, argv);
    dictionary_appendatoms(d, JSYM("offset"), 2, argv + 4);
    t_atom_long i = kFixed;
    if (i < argc && argv[i].a_type == ATOM_SYM)
        dictionary_appendsym(d, JSYM("name"), atom_getsym(argv + i++));
    if (i < argc && argv[i].a_type == ATOM_LONG) {
        const t_atom_long flags = atom_getlong(argv + i++);
        dictionary_appendlong(d, JSYM("border"), flags & 1);
        dictionary_appendlong(d, JSYM("embed"), (flags >> 1) & 1);
        dictionary_appendlong(d, JSYM("noscroll"), (flags >> 2) & 1);
    }
    if (i < argc) dictionary_appendatoms(d, JSYM("args"), argc - i, argv + i);
    return nullptr;
}

void *bpatcher_paint(t_bpatcher *, t_object *) {
    return nullptr;
}

void *bpatcher_newpatcherview(t_bpatcher *x, t_object *view) {
    g_hooks.newview(self(x), view);
    return nullptr;
}

void *bpatcher_freepatcherview(t_bpatcher *x, t_object *view) {
    g_hooks.freeview(self(x), view);
    return nullptr;
}

void *embed_set(t_bpatcher *x, void *, t_atom_long ac, t_atom *av) {
    const t_atom_long on = ac > 0 && av && atom_getlong(av) ? 1 : 0;
    // Setting the same state again must not reload the file or cut an embedded patcher's ties a
    // second time.
    if (on == x->embed) return errcode(VEK_ERR_NONE);
    x->embed = on;
    // The name cannot be edited while the contents are kept in the parent.
    object_attr_setdisabled(self(x), JSYM("name"), static_cast<char>(on));
    if (!x->ready) return errcode(VEK_ERR_NONE);
    if (on) {
        if (!inner(x)) {
            // Embedding an empty box gives it a new patcher made from an empty dictionary, which
            // stays this method's to free.
            t_dictionary *empty = dictionary_new();
            load_embedded(x, empty);
            object_free(empty);
        }
        x->fileinstance = 0;
        // A patcher that came from a file stays in the box as it is; only its ties to that file
        // are cut.
        if (t_jpatcher *p = inner(x)) {
            object_method(&p->p_ob, JSYM("clearclass"));
            p->p_path = 0;
        }
    } else {
        // Turning embed off loads the named file in place of the embedded contents, or empties the
        // box when there is no name. The undo flag has those contents recorded first.
        load_byname(x, x->name, true);
    }
    return errcode(VEK_ERR_NONE);
}

void *noscroll_get(t_bpatcher *x, void *, t_atom_long *ac, t_atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != VEK_ERR_NONE) return errcode(VEK_ERR_OUT_OF_MEM);
    // The attribute has no field of its own: it is lockeddragscroll turned round, so noscroll 1
    // reads and writes as lockeddragscroll 0.
    atom_setlong(*av, x->lockeddragscroll ? 0 : 1);
    return errcode(VEK_ERR_NONE);
}

void *noscroll_set(t_bpatcher *x, void *, t_atom_long ac, t_atom *av) {
    if (ac > 0 && av) x->lockeddragscroll = atom_getlong(av) ? 0 : 1;
    return errcode(VEK_ERR_NONE);
}

void *patcherdictionary_get(t_bpatcher *x, void *, t_atom_long *ac, t_atom **av) {
    if (!ac || !av) return errcode(VEK_ERR_GENERIC);
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != VEK_ERR_NONE) return errcode(VEK_ERR_OUT_OF_MEM);
    // Readers copy what they keep (undo records do), so the box keeps one answer at a time.
    if (x->handed) object_free(x->handed);
    t_dictionary *d = dictionary_new();
    if (d && inner(x)) jpatcher_appendtodictionary(inner(x), d);
    // The box owns the dictionary it hands out, until the next read or bpatcher_free. With no
    // inner patcher the answer is an empty dictionary.
    x->handed = d ? &d->d_ob : nullptr;
    atom_setobj(*av, d);
    return errcode(VEK_ERR_NONE);
}

// Undoing a record made by record_contents comes back through here. Anything but a dictionary is
// refused before the present patcher is touched.
void *patcherdictionary_set(t_bpatcher *x, void *, t_atom_long ac, t_atom *av) {
    t_object *o = ac > 0 && av ? static_cast<t_object *>(atom_getobj(av)) : nullptr;
    if (!o || object_classname(o) != JSYM("dictionary")) return errcode(VEK_ERR_GENERIC);
    load_embedded(x, reinterpret_cast<t_dictionary *>(o));
    return errcode(VEK_ERR_NONE);
}

void attribute_changed(t_bpatcher *x, t_symbol *attr) {
    if (attr == JSYM("name")) {
        // The field already holds the new name. The old contents are recorded for undo only when
        // they are embedded or the patcher has p_modsallowed set.
        load_byname(x, x->name, x->embed || (inner(x) && inner(x)->p_modsallowed));
        g_hooks.layout(self(x));
    } else if (attr == JSYM("args")) {
        // An embedded patcher is not reloaded for new arguments, as no file stands behind it; the
        // user gets a message, and load_embedded uses the arguments when it next runs.
        if (x->embed)
            jpatcher_post_obtrusiveerror(&x->box.b_patcher->p_ob, self(x),
                                         "args will be updated when patcher is reloaded", nullptr,
                                         nullptr);
        else
            load_byname(x, x->name);
    } else if (attr == JSYM("offset") || attr == JSYM("border") || attr == JSYM("modulemode")) {
        g_hooks.layout(self(x));
        jbox_redraw(&x->box);
    } else if (attr == JSYM("enablehscroll") || attr == JSYM("enablevscroll")) {
        if (inner(x)) g_hooks.bind(self(x), &inner(x)->p_ob);
    } else if (attr == JSYM("bgcolor") || attr == JSYM("bgmode")) {
        // The box's colour can be edited in mode 2 only; the other modes show the patcher's colour
        // or a transparent one.
        object_attr_setdisabled(self(x), JSYM("bgcolor"), x->bgmode != 2);
        apply_background(x);
    }
}

// A parent view's zoom reaches the inner view; an inner view's patcher that has unsaved changes
// keeps its file and arguments until it is saved or reverted.
void view_changed(t_bpatcher *x, t_object *view, t_symbol *attr) {
    // An answer here means the sender is a view of the parent; null leads on to the inner
    // patcher's own state.
    t_object *innerview = g_hooks.innerview(self(x), view);
    if (innerview) {
        if (attr == JSYM("zoomfactor")) {
            object_attr_setfloat(innerview, JSYM("zoomfactor"),
                                 object_attr_getfloat(view, JSYM("zoomfactor")));
            g_hooks.layout(self(x));
        }
        return;
    }
    if (attr == JSYM("dirty") && inner(x)) {
        // A new name or new args would reload the file and free the patcher with its changes, so
        // both are locked while dirty is set and freed when it clears.
        const char dirty = object_attr_getchar(&inner(x)->p_ob, JSYM("dirty"));
        object_attr_setdisabled(self(x), JSYM("args"), dirty);
        object_attr_setdisabled(self(x), JSYM("name"), dirty);
    }
}

void *bpatcher_notify(t_bpatcher *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
    // Notices that arrive while the dictionary is still being read are not acted on, but they
    // still reach jbox_notify below, as do the ones handled here.
    if (x->ready && msg == JSYM("attr_modified") && data) {
        auto *attr = static_cast<t_symbol *>(object_method(data, JSYM("getname")));
        if (attr && sender == x)
            attribute_changed(x, attr);
        else if (attr && sender &&
                 object_classname(static_cast<t_object *>(sender)) == JSYM("patcherview"))
            view_changed(x, static_cast<t_object *>(sender), attr);
    }
    return errcode(jbox_notify(&x->box, s, msg, sender, data));
}

void add_attributes(t_class *c) {
    // Attributes without accessors are stored straight at their offset in the box; what a change
    // must set off is done later in attribute_changed.
    class_addattr(c, attr_offset_array_new("offset", JSYM("float64"), 2, 0, nullptr, nullptr, 0,
                                           offsetof(t_bpatcher, offset)));
    jpatcher_attrattrs(c, "offset", "save=1;label=Offset;category=Appearance;default=0. 0.");
    class_addattr(c, attr_offset_new("border", JSYM("long"), 0, nullptr, nullptr,
                                     offsetof(t_bpatcher, border)));
    jpatcher_attrattrs(c, "border",
                       "save=1;style=onoff;label=Border;basic=1;category=Appearance;default=0");
    class_addattr(c, attr_offset_new("modulemode", JSYM("char"), 0, nullptr, nullptr,
                                     offsetof(t_bpatcher, modulemode)));
    jpatcher_attrattrs(c, "modulemode",
                       "save=1;style=onoff;label=Module Mode;invisible=1;category=Behavior;"
                       "default=0");
    class_addattr(c, attr_offset_new("name", JSYM("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_bpatcher, name)));
    jpatcher_attrattrs(c, "name",
                       "save=1;style=patcher;label=Patcher File;order=1;basic=1;category=Patcher");
    // The number of arguments in use is kept in argc, and kMaxArgs bounds how many args can hold.
    class_addattr(c, attr_offset_array_new("args", JSYM("atom"), kMaxArgs, 0, nullptr, nullptr,
                                           offsetof(t_bpatcher, argc), offsetof(t_bpatcher, args)));
    jpatcher_attrattrs(c, "args",
                       "save=1;style=text_large;label=Argument(s);order=2;"
                       "category=Patcher");
    // Has its own setter, because switching must compare with the old state before the field is
    // overwritten.
    class_addattr(c, attr_offset_new("embed", JSYM("long"), 0, nullptr, fn(embed_set),
                                     offsetof(t_bpatcher, embed)));
    jpatcher_attrattrs(c, "embed",
                       "save=1;style=onoff;label=Embed Patcher in Parent;order=3;"
                       "basic=1;category=Patcher;default=0");
    class_addattr(c, attr_offset_array_new("bgcolor", JSYM("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(t_bpatcher, bgcolor)));
    jpatcher_attrattrs(
        c, "bgcolor",
        "save=1;style=rgba;label=Background Color;category=Color;default=1. 1. 1. 1.");
    class_addattr(c, attr_offset_new("bgmode", JSYM("char"), 0, nullptr, nullptr,
                                     offsetof(t_bpatcher, bgmode)));
    jpatcher_attrattrs(
        c, "bgmode", "save=1;style=enumindex;label=Background Mode;category=Appearance;default=0");
    // One row for each on/off attribute that differs only in name, type, field and label. The type
    // has to match the width of the field at that offset, char or long.
    struct Flag {
        const char *name;
        t_symbol *type;
        size_t offset;
        const char *label;
    };
    for (const Flag &f :
         {Flag{"lockeddragscroll", JSYM("long"), offsetof(t_bpatcher, lockeddragscroll),
               "Enable Drag-Scrolling when Locked"},
          Flag{"clickthrough", JSYM("long"), offsetof(t_bpatcher, clickthrough), "Click-through"},
          Flag{"enablehscroll", JSYM("char"), offsetof(t_bpatcher, enablehscroll),
               "Enable Horizontal Scrollbar"},
          Flag{"enablevscroll", JSYM("char"), offsetof(t_bpatcher, enablevscroll),
               "Enable Vertical Scrollbar"}}) {
        class_addattr(c, attr_offset_new(f.name, f.type, 0, nullptr, nullptr, f.offset));
        jpatcher_attrattrs(
            c, f.name,
            (std::string("save=1;style=onoff;category=Behavior;default=0;label=") + f.label)
                .c_str());
    }
    class_addattr(c,
                  attribute_new("noscroll", JSYM("long"), 0, fn(noscroll_get), fn(noscroll_set)));
    jpatcher_attrattrs(c, "noscroll", "invisible=1");
    // Not marked to be saved: the contents go into the file through bpatcher_jsave, and this
    // attribute serves reading and replacing them as one object.
    class_addattr(c, attribute_new("patcherdictionary", JSYM("object"), 0,
                                   fn(patcherdictionary_get), fn(patcherdictionary_set)));
    jpatcher_attrattrs(c, "patcherdictionary", "invisible=1");
    jpatcher_attrattrs(c, "patching_rect", "default=0. 0. 128. 128.");
}

void add_methods(t_class *c) {
    class_addmethod(c, fn(bpatcher_notify), "notify", ATOM_CCALL, 0);
    class_addmethod(c, fn(bpatcher_paint), "paint", ATOM_CCALL, 0);
    // Called with a dictionary as its first argument instead of a box, as it turns old arguments
    // into entries before a box exists.
    class_addmethod(c, fn(bpatcher_stdargs), "stdargs", ATOM_CCALL, 0);
    class_addmethod(c, fn(bpatcher_jsave), "jsave", ATOM_CCALL, 0);
    class_addmethod(c, fn(bpatcher_replace), "replace", ATOM_SYM, 0);
    class_addmethod(c, fn(bpatcher_pupdate), "pupdate", 0);
    class_addmethod(c, fn(bpatcher_setpatcher), "setpatcher", ATOM_CCALL, 0);
    class_addmethod(c, fn(bpatcher_pname), "pname", ATOM_CCALL, 0);
    class_addmethod(c, fn(bpatcher_newpatcherview), "newpatcherview", ATOM_CCALL, 0);
    class_addmethod(c, fn(bpatcher_freepatcherview), "freepatcherview", ATOM_CCALL, 0);
    class_addmethod(c, fn(bpatcher_pop), "pop", ATOM_LONG_OPT, 0);
    bpatcher_addviewmethods(c);
    bpatcher_addmodulemethods(c);
}

} // namespace

void bpatcher_initclass() {
    if (g_class) return;
    t_class *c = class_new("bpatcher", fn(bpatcher_new), fn(bpatcher_free),
                           static_cast<t_atom_long>(sizeof(t_bpatcher)), nullptr, ATOM_LISTARGS, 0);
    if (!c) return;
    // bpatcher_new takes its parent, attributes and contents from a dictionary and makes no box
    // without one.
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    // Goes before add_attributes, which sets a default for patching_rect without adding that
    // attribute itself.
    jbox_initclass(c, 0);
    add_attributes(c);
    add_methods(c);
    class_register(JSYM("box"), c);
    // Set only once the class is complete and registered; if class_new fails it stays null and a
    // later call tries again.
    g_class = c;
    bpatcher_module_initclass();
}

void bpatcher_setviewhooks(const BPatcherViewHooks &hooks) {
    // A hook left null falls back to its do-nothing function, so the table never holds a null
    // pointer.
    g_hooks.newview = hooks.newview ? hooks.newview : no_view;
    g_hooks.freeview = hooks.freeview ? hooks.freeview : no_view;
    g_hooks.bind = hooks.bind ? hooks.bind : no_bind;
    g_hooks.layout = hooks.layout ? hooks.layout : no_box;
    g_hooks.forget = hooks.forget ? hooks.forget : no_box;
    g_hooks.innerview = hooks.innerview ? hooks.innerview : no_innerview;
}

bool bpatcher_is(t_object *o) {
    // Also false for null and before the class is made, so a symbol's bound object can be passed
    // in unchecked.
    return o && g_class && object_class(o) == g_class;
}

const BPatcherViewHooks &bpatcher_hooks() {
    // A reference to the live table: hooks set later are seen through it too.
    return g_hooks;
}

void bpatcher_loadbyname(t_bpatcher *x, t_symbol *name, bool undo) {
    load_byname(x, name, undo);
}

// Null for an object of another class as well as for a bpatcher that holds no patcher.
t_object *bpatcher_getpatcher(t_object *box) {
    if (!box || !g_class || object_class(box) != g_class) return nullptr;
    auto *p = inner(reinterpret_cast<t_bpatcher *>(box));
    return p ? &p->p_ob : nullptr;
}
