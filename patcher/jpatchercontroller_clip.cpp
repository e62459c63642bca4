// jpatchercontroller clipboard: copying boxes with the cords between them, cutting, pasting
// (further by 15, 15 each time, at a point, or from a file), duplicating and replacing boxes.
#include <cstring>
#include <string>
#include <vector>

#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchercontroller.h"
#include "patcher/jpatchercontroller_edit.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jpatchercontroller_ops.h"
#include "runtime/host/bindingscope.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_binbuf.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_fileformat.h"
#include "vek_json.h"
#include "vek_loading.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_post.h"
#include "vek_prototype.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Distance in x and y between one paste and the next, and between a box and its duplicate.
constexpr double kPasteStep = 15;
// Type numbers given to the clipboard's "hasdatatype". Paste asks for the dictionary first and for
// the old text only when there is no dictionary.
constexpr t_atom_long kClipboardDictionary = 4;
constexpr t_atom_long kClipboardOldText = 2;

// Gives null for a controller without a patcher too, so code that has tested the result can use
// c_patcher directly.
t_jpatchercontroller *controller(t_object *x) {
    t_jpatchercontroller *c = jpatchercontroller_cast(x);
    return c && c->c_patcher ? c : nullptr;
}

// The caller frees the object. Null means that the clipboard class isn't registered or that the
// object couldn't be made.
t_object *new_clipboard() {
    if (!class_findbyname(JSYM("nobox"), JSYM("clipboard"))) return nullptr;
    return static_cast<t_object *>(object_new(JSYM("nobox"), JSYM("clipboard")));
}

// Turns the pointer-sized result of an untyped method call into a number. Its sense depends on the
// selector: for "hasdatatype" nonzero means yes, while for "todictionary" and "tobinbuf" 0 means
// success.
t_atom_long clipboard_call(t_object *clipboard, t_symbol *selector, void *a, void *b = nullptr) {
    return static_cast<t_atom_long>(
        reinterpret_cast<t_ptr_int>(object_method(clipboard, selector, a, b)));
}

// {"boxes", "lines" between them, "appversion"} of the boxes the atoms name; null when none.
t_dictionary *boxes_dictionary(t_jpatcher *p, std::vector<t_atom> boxes) {
    t_dictionary *d = dictionary_new();
    if (!d) return nullptr;
    auto n = static_cast<t_atom_long>(boxes.size());
    jpatcher_appendboxsubset(p, d, n, boxes.data());
    t_atom_long count = 0;
    t_atom *lines = nullptr;
    // The cords are looked up from the same atoms as the boxes, so a cord to a box outside the set
    // isn't included. The array comes back through lines and is freed below once it has been
    // appended.
    jpatcher_getlinesbetween(p, &count, n, boxes.data(), &lines);
    jpatcher_appendlinesubset(p, d, count, lines);
    if (lines) sysmem_freeptr(lines);
    jpatcher_appendappversion(d);
    return d;
}

// Resolves the message's atoms to boxes and turns these back into object atoms. The callers can
// then test for an empty result and pass the same set on to several steps.
std::vector<t_atom> named_boxes(t_object *x, t_atom_long argc, t_atom *argv) {
    return jpatchercontroller_objectatoms(
        jpatchercontroller_boxobjects(jpatchercontroller_boxes(x, argc, argv)));
}

void *copy(t_object *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    return jpatchercontroller_answer(rv, jpatchercontroller_copyto(x, argc, argv, false));
}

// Copies, then removes, inside one transaction. With no boxes it succeeds early, which leaves the
// clipboard and the paste offset as they were.
void *cut(t_object *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    if (!controller(x)) return jpatchercontroller_answer(rv, VEK_ERR_GENERIC);
    std::vector<t_atom> boxes = named_boxes(x, argc, argv);
    if (boxes.empty()) return jpatchercontroller_answer(rv, VEK_ERR_NONE);
    jpatchercontroller_begintransaction_command(JSYM("cut"), x);
    t_errcode err =
        jpatchercontroller_copyto(x, static_cast<t_atom_long>(boxes.size()), boxes.data(), false);
    // Removal depends on the copy having worked; otherwise the boxes would vanish without being on
    // the clipboard.
    if (err == VEK_ERR_NONE) err = jpatchercontroller_send(x, JSYM("removeobjects"), boxes);
    jpatchercontroller_endtransaction(x);
    return jpatchercontroller_answer(rv, err);
}

// Makes the boxes and cords of the dictionary at the placement offset (the paste offset unless
// disabled) and places them.
t_errcode paste_with(t_object *x, t_atom_long flags, const char *name,
                     t_errcode (*make)(t_jpatcher *, void *), void *what) {
    t_jpatchercontroller *c = controller(x);
    if (!c) return VEK_ERR_GENERIC;
    t_jpatcher *p = c->c_patcher;
    jpatchercontroller_begintransaction(x, name);
    // With the offset disabled, p_placementoffset is left as the caller set it, which is how
    // duplicate, jpatchercontroller_pasteat and jpatchercontroller_pastefileat choose their own
    // position.
    if (!c->c_disableoffset) p->p_placementoffset = c->c_pasteoffset;
    // Making and placing both happen between the begin and end calls, so that placement can work
    // on the objects just made.
    jpatcher_beginnewobjects(p);
    // An error is kept for the return value but doesn't cut the sequence short: the new-objects
    // bracket and the transaction still have to be closed, and the offset reset.
    t_errcode err = make(p, what);
    jpatchercontroller_place(flags, x, jpatchercontroller_currenttransaction(x),
                             jpatchercontroller_placeview(x));
    jpatcher_endnewobjects(p);
    jpatchercontroller_endtransaction(x);
    // Only an offset set above is cleared here; a caller that disabled it clears its own.
    if (!c->c_disableoffset) p->p_placementoffset = {0, 0};
    return err;
}

// Fits the make parameter of paste_with. The void pointer must be a dictionary, as passed by
// pastefromdictionary.
t_errcode make_fromdictionary(t_jpatcher *p, void *d) {
    return jpatcher_restorefromdictionary(p, static_cast<t_dictionary *>(d));
}

// The counterpart for old-format text: the void pointer must be a binbuf.
t_errcode make_frombinbuf(t_jpatcher *p, void *b) {
    return jpatcher_evalbinbuf(p, static_cast<t_binbuf *>(b), 0);
}

// Whether every entry under the key is a dictionary holding a dictionary of the kind.
bool entries_readable(t_dictionary *d, t_symbol *key, t_symbol *kind) {
    // A missing key counts as readable, so boxes without cords, or cords without boxes, can be
    // pasted.
    if (!dictionary_hasentry(d, key)) return true;
    t_atom_long n = 0;
    t_atom *entries = nullptr;
    if (dictionary_getatoms(d, key, &n, &entries) != VEK_ERR_NONE) return false;
    for (t_atom_long i = 0; i < n; ++i) {
        t_dictionary *inner = nullptr;
        // An entry must be a dictionary and must hold a non-null dictionary under kind. For
        // "boxes" holding {"box": {...}} and then the number 5, the loop passes i = 0 and returns
        // false at i = 1.
        if (!atomisdictionary(entries + i) ||
            dictionary_getdictionary(static_cast<t_dictionary *>(atom_getobj(entries + i)), kind,
                                     &inner) != VEK_ERR_NONE ||
            !inner)
            return false;
    }
    return true;
}

// A dictionary with an entry that is no box or cord is refused whole: pasting the readable part
// would make a document the user never copied.
bool pastable(t_dictionary *d) {
    t_dictionary *inner = nullptr;
    // The content may sit one level down under "patcher"; the check then looks there. Only the
    // local pointer moves, so the caller still pastes the dictionary it passed in.
    if (dictionary_getdictionary(d, JSYM("patcher"), &inner) == VEK_ERR_NONE && inner) d = inner;
    return entries_readable(d, JSYM("boxes"), JSYM("box")) &&
           entries_readable(d, JSYM("lines"), JSYM("patchline"));
}

// The check runs before paste_with opens its transaction, so a refused dictionary creates no
// objects. The dictionary stays the caller's to free.
t_errcode pastefromdictionary(t_object *x, t_dictionary *d, t_atom_long flags) {
    if (!pastable(d)) {
        object_error(x, "paste: the patcher has an entry that is not a box or a cord");
        return VEK_ERR_GENERIC;
    }
    return paste_with(x, flags, "pastefromdictionary", make_fromdictionary, d);
}

t_errcode pastefrombinbuf(t_object *x, t_binbuf *b, t_atom_long flags) {
    return paste_with(x, flags, "pastefrombinbuf", make_frombinbuf, b);
}

// Once the clipboard reports a dictionary, the choice is final: a failed read or a refused
// dictionary returns an error and doesn't fall back to the old text.
t_errcode paste_clipboard(t_object *x, t_object *clipboard, t_atom_long flags) {
    if (clipboard_call(clipboard, JSYM("hasdatatype"),
                       reinterpret_cast<void *>(kClipboardDictionary))) {
        t_dictionary *d = nullptr;
        if (clipboard_call(clipboard, JSYM("todictionary"), &d) != 0 || !d) return VEK_ERR_GENERIC;
        t_errcode err = pastefromdictionary(x, d, flags);
        // The dictionary from the clipboard is freed here whether or not the paste worked.
        object_free(d);
        return err;
    }
    if (!clipboard_call(clipboard, JSYM("hasdatatype"),
                        reinterpret_cast<void *>(kClipboardOldText)))
        return VEK_ERR_GENERIC;
    t_binbuf *b = binbuf_new();
    short framed = 0; // lines without a header of their own go into this patcher as they are
    // The chain stops at the first failure: without a buffer the clipboard isn't asked, and
    // without a successful read nothing is pasted.
    t_errcode err = b && clipboard_call(clipboard, JSYM("tobinbuf"), b, &framed) == 0
                        ? pastefrombinbuf(x, b, flags)
                        : VEK_ERR_GENERIC;
    if (b) object_free(b);
    return err;
}

// The first atom, if there is one, holds the placement flags; otherwise they are 0.
void *paste(t_object *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    t_jpatchercontroller *c = controller(x);
    if (!c) return jpatchercontroller_answer(rv, VEK_ERR_GENERIC);
    t_atom_long flags = argc > 0 && argv ? atom_getlong(argv) : 0;
    // The step is added before pasting. A copy resets the offset to 0, 0, so the first paste after
    // it lands at 15, 15 and the second at 30, 30. A paste with the offset disabled moves this
    // count on as well, but isn't placed by it.
    c->c_pasteoffset.x += kPasteStep;
    c->c_pasteoffset.y += kPasteStep;
    t_object *clipboard = new_clipboard();
    if (!clipboard) return jpatchercontroller_answer(rv, VEK_ERR_GENERIC);
    // paste_with opens another transaction inside this one, which carries the name of the command.
    jpatchercontroller_begintransaction_command(JSYM("paste"), x);
    t_errcode err = paste_clipboard(x, clipboard, flags);
    jpatchercontroller_endtransaction(x);
    object_free(clipboard);
    return jpatchercontroller_answer(rv, err);
}

// Reads the dictionary form and gives null when the clipboard has none, old text included. The
// caller frees the result.
t_dictionary *clipboard_dictionary() {
    t_object *clipboard = new_clipboard();
    t_dictionary *d = nullptr;
    if (clipboard && clipboard_call(clipboard, JSYM("hasdatatype"),
                                    reinterpret_cast<void *>(kClipboardDictionary)))
        clipboard_call(clipboard, JSYM("todictionary"), &d);
    if (clipboard) object_free(clipboard);
    return d;
}

void *pastereplace(t_object *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    std::vector<t_atom> boxes = named_boxes(x, argc, argv);
    // The clipboard is read only when there are boxes to replace. That lets the next line tell the
    // two cases apart: no boxes is a success with nothing to do, no dictionary is an error.
    t_dictionary *d = boxes.empty() ? nullptr : clipboard_dictionary();
    if (!d) return jpatchercontroller_answer(rv, boxes.empty() ? VEK_ERR_NONE : VEK_ERR_GENERIC);
    jpatchercontroller_begintransaction_command(JSYM("pastereplace"), x);
    // Builds the list the replace message expects: flags, dictionary, boxes.
    std::vector<t_atom> atoms(2);
    atom_setlong(&atoms[0], kPlacePasteReplace);
    atom_setobj(&atoms[1], &d->d_ob);
    atoms.insert(atoms.end(), boxes.begin(), boxes.end());
    t_errcode err = jpatchercontroller_send(x, JSYM("replace"), atoms);
    jpatchercontroller_endtransaction(x);
    // The atom sent above holds a bare pointer to the dictionary, so it must stay alive until the
    // send has returned.
    object_free(d);
    return jpatchercontroller_answer(rv, err);
}

// Swaps the named boxes for the content of a dictionary. pastereplace,
// jpatchercontroller_replace_box and, through the latter, jpatchercontroller_applyprototype end up
// here.
void *replace(t_object *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    t_jpatchercontroller *c = controller(x);
    // The leading flags are optional, and first is 1 when they are present. Flags, dictionary and
    // box need 3 atoms with the dictionary at argv[1]; dictionary and box alone need 2 with it at
    // argv[0].
    t_atom_long first = argc > 0 && argv && argv[0].a_type == ATOM_LONG ? 1 : 0;
    if (!c || argc < first + 2 || !atomisdictionary(argv + first))
        return jpatchercontroller_answer(rv, VEK_ERR_GENERIC);
    t_atom_long flags = first ? atom_getlong(argv) : 0;
    std::vector<t_jbox *> boxes = jpatchercontroller_boxes(x, argc - first - 1, argv + first + 1);
    if (boxes.empty()) return jpatchercontroller_answer(rv, VEK_ERR_NONE);
    t_jpatcher *p = c->c_patcher;
    jpatchercontroller_begintransaction_label(JSYM("replace"), x);
    // The boxes must be saved while they still exist, before the patcher's own "replace" below
    // takes them out.
    jpatchercontroller_saveremoval(x, boxes);
    // The patcher gets the dictionary followed by the resolved boxes. The flags are left out, as
    // they matter only for the placement done here.
    std::vector<t_atom> atoms(1, argv[first]);
    std::vector<t_atom> named =
        jpatchercontroller_objectatoms(jpatchercontroller_boxobjects(boxes));
    atoms.insert(atoms.end(), named.begin(), named.end());
    // As in paste_with, the new objects are made and placed between the begin and end calls, and
    // the bracket closes before the transaction does.
    jpatcher_beginnewobjects(p);
    t_atom ignored;
    object_method_typed(&p->p_ob, JSYM("replace"), static_cast<t_atom_long>(atoms.size()),
                        atoms.data(), &ignored);
    jpatchercontroller_place(flags, x, jpatchercontroller_currenttransaction(x),
                             jpatchercontroller_placeview(x));
    jpatcher_endnewobjects(p);
    jpatchercontroller_endtransaction(x);
    return jpatchercontroller_answer(rv, VEK_ERR_NONE);
}

// Pastes from a dictionary of its own instead of the clipboard, so the clipboard's content and the
// running paste offset are both left alone.
void *duplicate(t_object *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    t_jpatchercontroller *c = controller(x);
    std::vector<t_atom> boxes = named_boxes(x, argc, argv);
    if (!c || boxes.empty())
        return jpatchercontroller_answer(rv, c ? VEK_ERR_NONE : VEK_ERR_GENERIC);
    t_dictionary *d = boxes_dictionary(c->c_patcher, boxes);
    if (!d) return jpatchercontroller_answer(rv, VEK_ERR_GENERIC);
    jpatchercontroller_begintransaction_command(JSYM("dup"), x);
    int kept = c->c_disableoffset;
    // Disabling the offset keeps paste_with from replacing the fixed 15, 15 with c_pasteoffset.
    // After three pastes that would be 45, 45, yet a duplicate still lands one step away. If the
    // offset was disabled already, the patcher's present placement offset is used as it stands.
    c->c_disableoffset = 1;
    if (!kept) c->c_patcher->p_placementoffset = {kPasteStep, kPasteStep};
    t_errcode err = pastefromdictionary(x, d, kPlaceDuplicate);
    // paste_with doesn't clear the offset while it is disabled, so it is cleared here, and the
    // former setting is put back for later pastes.
    c->c_patcher->p_placementoffset = {0, 0};
    c->c_disableoffset = kept;
    jpatchercontroller_endtransaction(x);
    object_free(d);
    return jpatchercontroller_answer(rv, err);
}

// Answers with the setting it replaces, so a sender can switch the offset off, paste, and send the
// old value back. The old value must be read before the new one is stored.
void *disableoffset(t_object *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    t_jpatchercontroller *c = controller(x);
    if (!c || argc < 1 || !argv) return jpatchercontroller_answer(rv, VEK_ERR_GENERIC);
    t_atom_long previous = c->c_disableoffset;
    c->c_disableoffset = static_cast<int>(atom_getlong(argv));
    if (rv) atom_setlong(rv, previous);
    return jpatcher_result(previous);
}

// A file's patcher: the dictionary of a JSON file, the message buffer of any other type.
t_errcode paste_file(t_object *x, char *name, t_pathid path, t_fourcc type) {
    // A JSON file must have a "patcher" dictionary at its top level, and that inner dictionary is
    // what gets pasted. It was obtained from top, so top is freed only after the paste and the
    // inner one isn't freed separately.
    if (type == VEK_FOURCC('J', 'S', 'O', 'N')) {
        t_dictionary *top = nullptr;
        if (dictionary_read(name, path, &top) != VEK_ERR_NONE || !top) return VEK_ERR_GENERIC;
        t_dictionary *patcher = nullptr;
        t_errcode err =
            dictionary_getdictionary(top, JSYM("patcher"), &patcher) == VEK_ERR_NONE && patcher
                ? pastefromdictionary(x, patcher, kPlacePasteAt)
                : VEK_ERR_GENERIC;
        object_free(top);
        return err;
    }
    t_binbuf *b = binbuf_new();
    // The last argument is true for the type 'vekb' alone. As with the clipboard's text, 0 from
    // the read means success.
    t_errcode err = b && binbuf_read(b, name, path, type == VEK_FOURCC('v', 'e', 'k', 'b')) == 0
                        ? pastefrombinbuf(x, b, kPlacePasteAt)
                        : VEK_ERR_GENERIC;
    if (b) object_free(b);
    return err;
}

// {"boxes": [{"box": B}]} holding a copy of the box dictionary.
t_dictionary *boxes_holding(t_dictionary *box) {
    t_dictionary *d = dictionary_new();
    t_dictionary *entry = dictionary_new();
    t_dictionary *copy = dictionary_new();
    // All three are made before any is put into another, so on failure each one that exists can be
    // freed by itself without freeing anything twice.
    if (!d || !entry || !copy) {
        for (t_dictionary *made : {d, entry, copy})
            if (made) object_free(made);
        return nullptr;
    }
    // The box is copied so that the result doesn't depend on the argument; both callers free their
    // source right after this returns.
    dictionary_copyunique(copy, box);
    dictionary_appenddictionary(entry, JSYM("box"), copy);
    t_atom a;
    atom_setobj(&a, &entry->d_ob);
    dictionary_appendatoms(d, JSYM("boxes"), 1, &a);
    return d;
}

// The first box's dictionary of old-format text made in a patcher of its own.
t_dictionary *first_box_of(t_binbuf *b) {
    // A temporary patcher receives the boxes, so evaluating the text adds nothing to the document
    // being edited.
    auto *p = static_cast<t_jpatcher *>(object_new(JSYM("nobox"), JSYM("jpatcher")));
    if (!p) return nullptr;
    jpatcher_evalbinbuf(p, b, 0);
    auto *first = static_cast<t_jbox *>(linklist_getindex(p->p_boxes, 0));
    t_dictionary *box = first ? dictionary_new() : nullptr;
    // The box writes itself into the dictionary, which turns old-format text into the form that
    // "replace" takes.
    if (box) object_method(&first->b_ob, JSYM("appendtodictionary"), box);
    t_dictionary *d = box ? boxes_holding(box) : nullptr;
    // boxes_holding made its own copy, so the box dictionary and the whole temporary patcher can
    // be dropped.
    if (box) object_free(box);
    object_free(p);
    return d;
}

// The prototype as a "replace" dictionary: a ".vekproto" file's (a box dictionary, or one
// holding "boxes" already), else the first box of its old-format text; null when none.
t_dictionary *prototype_dictionary(t_symbol *cls, t_symbol *name) {
    t_dictionary *d = nullptr;
    if (prototype_lookup(cls, name, &d) == VEK_ERR_NONE && d) {
        // A dictionary that already has "boxes" is returned as it is and passes to the caller. In
        // the other cases d is freed here after its box has been copied, so the caller frees
        // exactly one dictionary either way.
        if (dictionary_hasentry(d, JSYM("boxes"))) return d;
        t_dictionary *box = nullptr;
        // Without an inner "box" dictionary, d itself is taken to be the box.
        if (dictionary_getdictionary(d, JSYM("box"), &box) != VEK_ERR_NONE || !box) box = d;
        t_dictionary *made = boxes_holding(box);
        object_free(d);
        return made;
    }
    // Old-format text is tried only when the lookup gave no dictionary.
    t_binbuf *b = nullptr;
    if (prototype_readbinbuf(cls, name, &b) != VEK_ERR_NONE || !b) return nullptr;
    t_dictionary *made = first_box_of(b);
    object_free(b);
    return made;
}

// Maps message names to their handlers; jpatchercontroller_addclipmethods registers each row, so a
// new message needs a row here and a handler with the same signature.
const std::pair<const char *, t_jpatchercontroller_op> kClipOps[] = {
    {"copy", copy},
    {"cut", cut},
    {"paste", paste},
    {"pastereplace", pastereplace},
    {"replace", replace},
    {"duplicate", duplicate},
    {"disableoffset", disableoffset},
};

} // namespace

// Shared by copy, which passes its atoms straight on, and cut, which passes boxes it has already
// resolved. The flag compressed only selects which clipboard method stores the dictionary.
t_errcode jpatchercontroller_copyto(t_object *x, t_atom_long argc, t_atom *argv, bool compressed) {
    t_jpatchercontroller *c = controller(x);
    if (!c) return VEK_ERR_GENERIC;
    // Restarts the stepping, so the next ordinary paste lands 15, 15 from the copied position
    // however many came before.
    c->c_pasteoffset = {0, 0};
    t_dictionary *d = boxes_dictionary(c->c_patcher, named_boxes(x, argc, argv));
    t_object *clipboard = d ? new_clipboard() : nullptr;
    t_errcode err = VEK_ERR_GENERIC;
    if (clipboard)
        err = static_cast<t_errcode>(clipboard_call(
            clipboard, compressed ? JSYM("fromdictionary_compress") : JSYM("fromdictionary"), d));
    // Both objects are freed at once. A later paste makes a fresh clipboard object and reads the
    // data through that.
    if (clipboard) object_free(clipboard);
    if (d) object_free(d);
    return err;
}

// Sends the flags as the single atom that the paste handler reads as argv[0].
t_errcode jpatchercontroller_paste_flags(t_object *x, t_atom_long flags) {
    std::vector<t_atom> atoms(1);
    atom_setlong(&atoms[0], flags);
    return jpatchercontroller_send(x, JSYM("paste"), atoms);
}

// Lends the point to the patcher as its placement offset for one paste. With the offset disabled,
// paste_with leaves the point in place, so a point of 100, 40 is used exactly and no 15, 15 step
// is added.
t_errcode jpatchercontroller_pasteat(t_object *x, t_pt point) {
    t_jpatchercontroller *c = controller(x);
    if (!c) return VEK_ERR_GENERIC;
    int kept = c->c_disableoffset;
    c->c_patcher->p_placementoffset = point;
    c->c_disableoffset = 1;
    t_errcode err = jpatchercontroller_paste_flags(x, kPlacePasteAt);
    // The former setting is restored rather than set to 0, since the offset may have been disabled
    // before the call.
    c->c_disableoffset = kept;
    c->c_patcher->p_placementoffset = {0, 0};
    return err;
}

// The atoms are copied into a vector, so argv must point at argc readable atoms.
t_errcode jpatchercontroller_duplicate(t_object *x, t_atom_long argc, t_atom *argv) {
    return jpatchercontroller_send(x, JSYM("duplicate"), std::vector<t_atom>(argv, argv + argc));
}

// Sends flags of 0, the dictionary and the box: three atoms, the least that replace accepts when
// flags come first. The dictionary remains the caller's.
t_errcode jpatchercontroller_replace_box(t_jbox *box, t_object *x, t_dictionary *d) {
    if (!box || !d) return VEK_ERR_GENERIC;
    std::vector<t_atom> atoms(3);
    atom_setlong(&atoms[0], 0);
    atom_setobj(&atoms[1], &d->d_ob);
    atom_setobj(&atoms[2], &box->b_ob);
    return jpatchercontroller_send(x, JSYM("replace"), atoms);
}

t_errcode jpatchercontroller_applyprototype(t_jbox *box, t_object *x, t_symbol *name) {
    if (!box || !name || !controller(x)) return VEK_ERR_GENERIC;
    // The prototype is looked up by the class of the object inside the box, or by the box's own
    // class when it holds none.
    t_object *o = box->b_firstin ? box->b_firstin : &box->b_ob;
    t_dictionary *d = prototype_dictionary(object_classname(o), name);
    if (!d) {
        object_error(o, "%s: no such prototype", name->s_name);
        return VEK_ERR_GENERIC;
    }
    // The transaction's title is the label of the command with the prototype's name in brackets.
    // It opens only after the prototype has been found, so an unknown name leaves no transaction
    // behind.
    std::string title =
        std::string(jpatchercontroller_labelof(JSYM("applyprototype"))) + " (" + name->s_name + ")";
    jpatchercontroller_begintransaction(x, title.c_str());
    t_errcode err = jpatchercontroller_replace_box(box, x, d);
    jpatchercontroller_endtransaction(x);
    object_free(d);
    return err;
}

t_errcode jpatchercontroller_pastefileat(t_object *x, const char *filename, double px, double py) {
    t_jpatchercontroller *c = controller(x);
    if (!c || !filename) return VEK_ERR_GENERIC;
    // The search and the read that follows share this local buffer. strncpy adds no terminator
    // when the name fills the space, so the last byte is set by hand; longer names are cut off.
    char name[MAX_PATH_CHARS];
    strncpy(name, filename, MAX_PATH_CHARS - 1);
    name[MAX_PATH_CHARS - 1] = '\0';
    // The number of types here must match the 6 passed to locatefile_extended. paste_file reads
    // JSON as a dictionary and the other five as message text.
    t_fourcc types[] = {VEK_FOURCC('J', 'S', 'O', 'N'), VEK_FOURCC('v', 'e', 'k', 'b'),
                        VEK_FOURCC('T', 'E', 'X', 'T'), VEK_FOURCC('Z', 'i', 'f', 'X'),
                        VEK_FOURCC('m', 'P', 'r', 'j'), VEK_FOURCC('m', 'Z', 'i', 'p')};
    t_pathid path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(name, &path, &type, types, 6) != 0) {
        object_error(x, "%s: can't find file", filename);
        return VEK_ERR_GENERIC;
    }
    int kept = c->c_disableoffset;
    // Same arrangement as jpatchercontroller_pasteat: set the position, disable the running
    // offset, paste, then put both back. The file is pasted directly, so the clipboard and
    // c_pasteoffset aren't touched.
    c->c_patcher->p_placementoffset = {px, py};
    c->c_disableoffset = 1;
    t_errcode err = paste_file(x, name, path, type);
    c->c_disableoffset = kept;
    c->c_patcher->p_placementoffset = {0, 0};
    return err;
}

// Pastes the file at 0, 0 into the patchers found inside the object. One success is enough: if two
// are found and one refuses the file, the result is VEK_ERR_NONE. With none found it stays an
// error.
t_errcode jpatchercontroller_pastefileintoobject(t_object *o, const char *filename) {
    if (!o || !filename) return VEK_ERR_GENERIC;
    t_errcode err = VEK_ERR_GENERIC;
    t_atom_long index = 0;
    while (t_object *sub = object_subpatcher(o, &index, nullptr)) {
        // Something that isn't a jpatcher is skipped before the cast below, which relies on that
        // type.
        if (!jpatcher_is(sub)) continue;
        t_object *c = reinterpret_cast<t_jpatcher *>(sub)->p_controller;
        if (jpatchercontroller_pastefileat(c, filename, 0, 0) == VEK_ERR_NONE) err = VEK_ERR_NONE;
    }
    return err;
}

void jpatchercontroller_addclipmethods(t_class *c) {
    for (const auto &[name, op] : kClipOps)
        class_addmethod(c, as_method(op), name, ATOM_LISTRESULT, 0);
}
