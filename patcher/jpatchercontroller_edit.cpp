// jpatchercontroller editing: moving and sizing boxes, setting a box's rectangle, making and
// removing boxes and cords, completing a cord; each records how to revert itself first.
#include <algorithm>
#include <string>
#include <vector>

#include "runtime/host/atom.h"
#include "patcher/elementlabels.h"
#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchercontroller.h"
#include "patcher/jpatchercontroller_edit.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jpatchercontroller_ops.h"
#include "patcher/jpatchline_internal.h"
#include "patcher/jundo.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_inout.h"
#include "vek_linklist.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

// The message stack's query of the runtime, whose monitor header is private to it: 1 when the
// object sends or receives a message on the calling thread's stack.
t_atom_long msg_stack_isinuse(t_object *o);

namespace {

t_jpatcher *patcher_of(t_object *x) {
    t_jpatchercontroller *c = jpatchercontroller_cast(x);
    return c ? c->c_patcher : nullptr;
}

bool is_number(const t_atom *a) {
    return a->a_type == ATOM_FLOAT || a->a_type == ATOM_LONG;
}

// No open group counts as empty, so the first change made outside a group is recorded as well.
bool transaction_empty(t_object *group) {
    return !group || jundo_commandgroup_size(reinterpret_cast<t_jundo_commandgroup *>(group)) == 0;
}

// The midpoints of the cords between the boxes, which a move of them all carries along.
void save_midpoints_between(t_object *x, t_jpatcher *p, const std::vector<t_jbox *> &boxes) {
    // Does nothing if no cords are found. The array of cords belongs to this function, which frees
    // it once the midpoints are saved.
    std::vector<t_atom> named =
        jpatchercontroller_objectatoms(jpatchercontroller_boxobjects(boxes));
    t_atom_long n = 0;
    t_atom *lines = nullptr;
    if (jpatcher_getlinesbetween(p, &n, static_cast<t_atom_long>(named.size()), named.data(),
                                 &lines) != VEK_ERR_NONE ||
        !lines)
        return;
    jpatchercontroller_saveattr(x, n, lines, JSYM("midpoints"));
    sysmem_freeptr(lines);
}

// "moveboxes" and "sizeboxes": the patcher message of that name with the boxes resolved.
void *offset_boxes(t_object *x, t_symbol *s, t_atom_long argc, t_atom *argv, t_atom *rv,
                   t_symbol *label) {
    // Arguments are the rectangle's name, two offsets and then the boxes, so four atoms are the
    // least: "patching_rect 10 0 box" gives argc - 3 = 1 box.
    t_jpatcher *p = patcher_of(x);
    if (!p || argc < 4 || !argv || argv[0].a_type != ATOM_SYM || !is_number(argv + 1) ||
        !is_number(argv + 2))
        return jpatchercontroller_answer(rv, VEK_ERR_GENERIC);
    std::vector<t_jbox *> boxes = jpatchercontroller_boxes(x, argc - 3, argv + 3);
    // Asked before this call opens its own transaction. When many small moves run inside one open
    // group, the first finds it empty and saves the starting rectangles; the later ones find a
    // command there and save nothing. One undo then goes back to the start of the whole move and
    // not through its steps.
    bool record = transaction_empty(jpatchercontroller_currenttransaction(x));
    jpatchercontroller_begintransaction_label(label, x);
    if (record) {
        // Undone after the rectangles, so the cords' own points come back last.
        if (atom_getsym(argv) == JSYM("patching_rect")) save_midpoints_between(x, p, boxes);
        jpatchercontroller_saverects(x, atom_getsym(argv), boxes);
    }
    // The name and the offsets are passed on as they came, and the boxes follow as objects, so the
    // patcher never has to resolve the references the caller may have used.
    std::vector<t_atom> atoms(argv, argv + 3);
    for (t_jbox *b : boxes)
        atoms.push_back(atom_ofobj(&b->b_ob));
    t_atom ignored;
    object_method_typed(&p->p_ob, s, static_cast<t_atom_long>(atoms.size()), atoms.data(),
                        &ignored);
    jpatchercontroller_endtransaction(x);
    return jpatchercontroller_answer(rv, VEK_ERR_NONE);
}

void *moveboxes(t_object *x, t_symbol *s, t_atom_long argc, t_atom *argv, t_atom *rv) {
    return offset_boxes(x, s, argc, argv, rv, JSYM("move"));
}

void *sizeboxes(t_object *x, t_symbol *s, t_atom_long argc, t_atom *argv, t_atom *rv) {
    return offset_boxes(x, s, argc, argv, rv, JSYM("size"));
}

// Arguments are the rectangle's name, a flag telling whether to record, the box, then x, y, width
// and height: the seven atoms that jpatchercontroller_saverects writes. The four numbers starting
// at the fourth atom go to the attribute unchanged.
void *setboxrect(t_object *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    if (argc < 7 || !argv || argv[0].a_type != ATOM_SYM)
        return jpatchercontroller_answer(rv, VEK_ERR_GENERIC);
    std::vector<t_jbox *> box = jpatchercontroller_boxes(x, 1, argv + 2);
    // A box that can no longer be found is answered as success, and nothing is recorded for it.
    if (box.empty()) return jpatchercontroller_answer(rv, VEK_ERR_NONE);
    t_symbol *which = atom_getsym(argv);
    // Commands from jpatchercontroller_saverects carry 1 here, so running one as an undo records
    // the rectangle it replaces, and that serves the redo.
    bool record = atom_getlong(argv + 1) != 0;
    // A group of one command would run as the command does; a replay gathers it without one.
    bool own = record && !jpatchercontroller_gathersdirectly(x);
    if (own) jpatchercontroller_begintransaction_label(JSYM("setboxrect"), x);
    if (record) jpatchercontroller_saverects(x, which, box);
    t_atom_long err = object_attr_setvalueof(&box[0]->b_ob, which, 4, argv + 3);
    if (own) jpatchercontroller_endtransaction(x);
    return jpatchercontroller_answer(rv, err);
}

// Only a count above 1 takes the plural label; 0 and 1 both take the singular.
const char *counted(t_atom_long n, t_symbol *many, t_symbol *one) {
    return jpatchercontroller_labelof(n > 1 ? many : one);
}

// The first atom holds the placing flags and must be an integer; the boxes' dictionaries follow.
// That is why the label counts argc - 1, and why a message with flags alone is accepted and makes
// nothing.
void *newobjects(t_object *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    t_jpatchercontroller *c = jpatchercontroller_cast(x);
    if (!c || !c->c_patcher || argc < 1 || !argv || argv[0].a_type != ATOM_LONG)
        return jpatchercontroller_answer(rv, VEK_ERR_GENERIC);
    t_jpatcher *p = c->c_patcher;
    jpatchercontroller_begintransaction(
        x, counted(argc - 1, JSYM("insertobjects"), JSYM("insertobject")));
    // Opens the patcher's list of new objects before the first box is made. It has to stay open
    // until the placing below is done.
    jpatcher_beginnewobjects(p);
    for (t_atom_long i = 1; i < argc; ++i) {
        t_atom made;
        if (atomisdictionary(argv + i))
            jpatcher_newobject(p, JSYM("newobject"), 1, argv + i, &made);
    }
    // Placed together after the loop, when all the new boxes exist, with the current transaction
    // handed over.
    jpatchercontroller_place(atom_getlong(argv), x, jpatchercontroller_currenttransaction(x),
                             jpatchercontroller_placeview(x));
    // jpatchercontroller_createobject sets this flag because it still has to read the list of new
    // objects; it then ends the list itself.
    if (!c->c_keepnewobjects) jpatcher_endnewobjects(p);
    jpatchercontroller_endtransaction(x);
    return jpatchercontroller_answer(rv, VEK_ERR_NONE);
}

// The first box among them on the message stack (itself or its object), or null.
t_object *in_use(const std::vector<t_jbox *> &boxes) {
    for (t_jbox *b : boxes) {
        if (msg_stack_isinuse(&b->b_ob)) return &b->b_ob;
        if (b->b_firstin && msg_stack_isinuse(b->b_firstin)) return b->b_firstin;
    }
    return nullptr;
}

void *removeobjects(t_object *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    t_jpatcher *p = patcher_of(x);
    if (!p || argc < 1 || !argv) return jpatchercontroller_answer(rv, VEK_ERR_GENERIC);
    std::vector<t_jbox *> boxes = jpatchercontroller_boxes(x, argc, argv);
    const char *name = counted(argc, JSYM("removeobjects"), JSYM("removeobject"));
    // Tested before the transaction opens, so a refused removal changes nothing and leaves no
    // command. One busy box is enough to refuse them all.
    if (t_object *busy = in_use(boxes)) {
        object_error(busy, "%s: object in use by debugger", name);
        return jpatchercontroller_answer(rv, VEK_ERR_GENERIC);
    }
    if (boxes.empty()) return jpatchercontroller_answer(rv, VEK_ERR_NONE);
    jpatchercontroller_begintransaction(x, name);
    // Must run before the removal: it reads the cords, the order and the contents from the boxes
    // while they are still in the patcher.
    jpatchercontroller_saveremoval(x, boxes);
    std::vector<t_atom> atoms =
        jpatchercontroller_objectatoms(jpatchercontroller_boxobjects(boxes));
    t_atom ignored;
    object_method_typed(&p->p_ob, JSYM("remove"), static_cast<t_atom_long>(atoms.size()),
                        atoms.data(), &ignored);
    jpatchercontroller_endtransaction(x);
    return jpatchercontroller_answer(rv, VEK_ERR_NONE);
}

// A removed cord's entry keeps its place in the patcher's list, so that making it again puts it
// back there and the patcher saves its cords in the order they had.
t_symbol *line_place() {
    return JSYM("lineplace");
}

// Entry i describes cord i, so both arrays must have the same order and length. The cords must
// still be in the patcher's list, since the place is their index at this moment; all are marked
// before the first is removed, so the places refer to the full list.
void mark_places(t_jpatcher *p, t_atom_long n, const t_atom *lines, t_atom *entries) {
    for (t_atom_long i = 0; i < n; ++i)
        if (atomisdictionary(entries + i))
            dictionary_appendlong(static_cast<t_dictionary *>(atom_getobj(entries + i)),
                                  line_place(),
                                  linklist_objptr2index(p->p_lines, atom_getobj(lines + i)));
}

// Moves each made cord to its kept place, the lowest place first: every cord before it is then
// in its place already.
void restore_places(t_jpatcher *p, std::vector<std::pair<t_atom_long, t_object *>> places) {
    // Say the list was A B D C, then B (1) and D (2) were removed and, once made again, stand
    // last: A C B D. Moving B to 1 gives A B C D, then D to 2 gives A B D C, as before. Starting
    // with D would give A C D B and then A B C D, which is wrong.
    std::sort(places.begin(), places.end());
    for (auto [place, line] : places) {
        // A place outside the present list is ignored and the cord stays where it was made. The
        // size still counts the cord itself, so the highest place allowed, size - 1, is the end of
        // the list once the cord is taken out.
        if (place < 0 || place >= linklist_getsize(p->p_lines)) continue;
        // Chucking takes the cord out of the list without freeing it, so the same object can be
        // inserted again.
        linklist_chuckobject(p->p_lines, line);
        linklist_insertindex(p->p_lines, line, place);
    }
}

// The cords must already exist, as the command holds a reference dictionary for each;
// "removelines" turns these back into cords through jpatchercontroller_resolve. Cords without a
// reference are left out, and if none remain no command is recorded. The name may be null.
void record_newlines_removal(t_object *x, const std::vector<t_object *> &lines, const char *name) {
    std::vector<t_atom> refs;
    for (t_object *l : lines)
        if (t_dictionary *r = jpatcher_makereference(l)) refs.push_back(atom_ofobj(&r->d_ob));
    if (!refs.empty())
        jpatchercontroller_record(x, name, JSYM("removelines"),
                                  static_cast<t_atom_long>(refs.size()), refs.data());
}

// Does nothing without a view or with one that lacks the attribute.
void select_lines(t_object *view, const std::vector<t_object *> &lines) {
    if (!view || !object_attr_get(view, JSYM("selectedlines"))) return;
    std::vector<t_atom> atoms = jpatchercontroller_objectatoms(lines);
    object_attr_setvalueof(view, JSYM("selectedlines"), static_cast<t_atom_long>(atoms.size()),
                           atoms.data());
}

// Each argument describes one cord and is handed to the patcher as it is. Unlike most edits here,
// the reverse is recorded after the change, because a cord can be referred to only once it exists.
void *newlines(t_object *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    t_jpatcher *p = patcher_of(x);
    if (!p || argc < 1 || !argv) return jpatchercontroller_answer(rv, VEK_ERR_GENERIC);
    jpatchercontroller_begintransaction(x, counted(argc, JSYM("insertlines"), JSYM("insertline")));
    std::vector<t_object *> made;
    std::vector<std::pair<t_atom_long, t_object *>> places;
    for (t_atom_long i = 0; i < argc; ++i) {
        t_atom line;
        // Starts as null so that a message which fails to answer leaves no stray pointer to be
        // taken for a cord.
        atom_setobj(&line, nullptr);
        object_method_typed(&p->p_ob, JSYM("newpatchline"), 1, argv + i, &line);
        auto *l = static_cast<t_object *>(atom_getobj(&line));
        if (!jpatchline_is(l)) continue;
        made.push_back(l);
        // Only dictionaries saved by a removal carry a place. Cords from elsewhere are not listed
        // for moving and stay where the patcher put them.
        t_atom_long place = -1;
        if (atomisdictionary(argv + i) &&
            dictionary_getlong(static_cast<t_dictionary *>(atom_getobj(argv + i)), line_place(),
                               &place) == VEK_ERR_NONE)
            places.emplace_back(place, l);
    }
    restore_places(p, places);
    record_newlines_removal(x, made, nullptr);
    // Outlets hear of the change only after all the cords are made, in their places and recorded.
    for (t_object *l : made)
        if (t_outlet *o = reinterpret_cast<t_jpatchline *>(l)->outlet) outlet_notify(o);
    select_lines(jpatchercontroller_placeview(x), made);
    jpatchercontroller_endtransaction(x);
    return jpatchercontroller_answer(rv, VEK_ERR_NONE);
}

void *removelines(t_object *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    t_jpatcher *p = patcher_of(x);
    if (!p || argc < 1 || !argv) return jpatchercontroller_answer(rv, VEK_ERR_GENERIC);
    std::vector<t_object *> lines;
    // Arguments that are not cords, or are cords of another patcher, are dropped without an error.
    // The label still goes by the number of arguments given.
    for (t_atom_long i = 0; i < argc; ++i) {
        t_object *l = jpatchercontroller_resolve(x, argv + i);
        if (jpatchline_is(l) && reinterpret_cast<t_jpatchline *>(l)->patcher == p)
            lines.push_back(l);
    }
    jpatchercontroller_begintransaction(x, counted(argc, JSYM("removelines"), JSYM("removeline")));
    std::vector<t_atom> refs = jpatchercontroller_objectatoms(lines);
    t_atom *entries = nullptr;
    auto n = static_cast<t_atom_long>(refs.size());
    if (n > 0 && jpatcher_linestodictionaries(n, p, refs.data(), &entries) == VEK_ERR_NONE) {
        // Has to come before the loop that frees the cords, while their indexes can still be read.
        mark_places(p, n, refs.data(), entries);
        jpatchercontroller_record(x, nullptr, JSYM("newlines"), n, entries);
        sysmem_freeptr(entries); // the command owns the dictionaries
    }
    for (t_object *l : lines) {
        // The outlet outlives the cord: its owner (or what feeds it) hears of the change.
        t_outlet *outlet = reinterpret_cast<t_jpatchline *>(l)->outlet;
        object_free(l);
        if (outlet) outlet_notify(outlet);
    }
    jpatchercontroller_endtransaction(x);
    return jpatchercontroller_answer(rv, VEK_ERR_NONE);
}

// The cord and the box must be given as object atoms and the index as an integer; other forms are
// refused. The box may also be the object held in a box, as jpatchercontroller_boxes finds its
// holder.
void *completeconnection(t_object *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    if (argc < 3 || !argv || argv[0].a_type != ATOM_OBJ || argv[1].a_type != ATOM_OBJ ||
        argv[2].a_type != ATOM_LONG)
        return jpatchercontroller_answer(rv, VEK_ERR_GENERIC);
    auto *line = static_cast<t_object *>(atom_getobj(argv));
    std::vector<t_jbox *> box = jpatchercontroller_boxes(x, 1, argv + 1);
    if (!jpatchline_is(line) || box.empty()) return jpatchercontroller_answer(rv, VEK_ERR_GENERIC);
    jpatchercontroller_begintransaction_label(JSYM("connect"), x);
    // An untyped call passes its arguments and its result at pointer size, hence the conversions
    // of the index and of the error code.
    auto err = static_cast<t_errcode>(reinterpret_cast<t_ptr_int>(object_method(
        line, JSYM("completeconnection"), box[0], t_ptr_int{atom_getlong(argv + 2)})));
    // Recorded only on success: the undo removes the cord, which would be wrong for one that was
    // never connected. After a failure the transaction closes without a command from here.
    if (err == VEK_ERR_NONE) {
        record_newlines_removal(x, {line}, "Connect");
        if (t_outlet *o = reinterpret_cast<t_jpatchline *>(line)->outlet) outlet_notify(o);
    }
    jpatchercontroller_endtransaction(x);
    return jpatchercontroller_answer(rv, err);
}

// The cords touching the boxes as "newlines" entries, recorded first so they are made last.
void save_lines_touching(t_object *x, t_jpatcher *p, const std::vector<t_atom> &boxes) {
    t_atom_long n = 0;
    t_atom *lines = nullptr;
    // The query takes a pointer it could write through, so it gets a copy and the caller's atoms
    // stay as they are.
    std::vector<t_atom> copy = boxes;
    if (jpatcher_getlinestouching(p, &n, static_cast<t_atom_long>(copy.size()), copy.data(),
                                  &lines) != VEK_ERR_NONE ||
        n == 0) {
        // The array may have been allocated even when no cords were found, so it is freed on this
        // way out too.
        if (lines) sysmem_freeptr(lines);
        return;
    }
    t_atom *entries = nullptr;
    if (jpatcher_linestodictionaries(n, p, lines, &entries) == VEK_ERR_NONE) {
        mark_places(p, n, lines, entries);
        jpatchercontroller_record(x, nullptr, JSYM("newlines"), n, entries);
        sysmem_freeptr(entries);
    }
    sysmem_freeptr(lines);
}

// {"box": the box's dictionary with "orderbefore" the id of the box in front of it, or
// "orderfront" 1}.
t_dictionary *box_entry(t_jpatcher *p, t_jbox *b) {
    // Either both dictionaries are made or neither is kept, so a failure halfway leaks nothing.
    t_dictionary *entry = dictionary_new();
    t_dictionary *box = dictionary_new();
    if (!entry || !box) {
        if (entry) object_free(entry);
        if (box) object_free(box);
        return nullptr;
    }
    {
        // The save scope covers only the box's own writing and ends with this block.
        JpatcherSaveScope inside(p);
        object_method(&b->b_ob, JSYM("appendtodictionary"), box);
    }
    void *next = nullptr;
    linklist_next(p->p_boxes, b, &next);
    // The box may have written ordering keys itself. Both are removed so that exactly one of them,
    // taken from the present list, is left in the entry.
    dictionary_deleteentry(box, JSYM("orderbefore"));
    dictionary_deleteentry(box, JSYM("orderfront"));
    if (next)
        dictionary_appendsym(box, JSYM("orderbefore"), static_cast<t_jbox *>(next)->b_id);
    else
        dictionary_appendlong(box, JSYM("orderfront"), 1);
    dictionary_appenddictionary(entry, JSYM("box"), box);
    return entry;
}

// Several of these names are also recorded as undo messages: "setboxrect", "newobjects",
// "newlines" and "removelines". A change to the name or the argument order of one of them must be
// made where it is recorded as well.
const std::pair<const char *, t_jpatchercontroller_op> kEdits[] = {
    {"moveboxes", moveboxes},         {"sizeboxes", sizeboxes},
    {"setboxrect", setboxrect},       {"newobjects", newobjects},
    {"removeobjects", removeobjects}, {"newlines", newlines},
    {"removelines", removelines},     {"completeconnection", completeconnection},
};

} // namespace

// Gives the error code in two ways, in the result atom for typed callers and as the return value.
// The atom may be null.
void *jpatchercontroller_answer(t_atom *rv, t_errcode err) {
    if (rv) atom_setlong(rv, err);
    return jpatcher_result(err);
}

// Two failures are told apart inside but look alike outside: the message not being delivered, and
// the operation answering an error. The result atom starts as an error, so a method that writes no
// answer counts as failed.
t_errcode jpatchercontroller_send(t_object *x, t_symbol *selector, std::vector<t_atom> atoms) {
    t_atom rv;
    atom_setlong(&rv, VEK_ERR_GENERIC);
    if (object_method_typed(x, selector, static_cast<t_atom_long>(atoms.size()), atoms.data(),
                            &rv) != VEK_ERR_NONE)
        return VEK_ERR_GENERIC;
    return static_cast<t_errcode>(atom_getlong(&rv));
}

std::vector<t_atom> jpatchercontroller_objectatoms(const std::vector<t_object *> &objects) {
    std::vector<t_atom> atoms;
    atoms.reserve(objects.size());
    for (t_object *o : objects)
        atoms.push_back(atom_ofobj(o));
    return atoms;
}

// The result may be shorter than the arguments, because cords and whatever does not resolve to a
// box of this patcher are passed over. Order is kept, and a box named twice appears twice. Without
// a patcher the result is empty.
std::vector<t_jbox *> jpatchercontroller_boxes(t_object *x, t_atom_long argc, const t_atom *argv) {
    std::vector<t_jbox *> boxes;
    t_jpatcher *p = patcher_of(x);
    for (t_atom_long i = 0; p && argv && i < argc; ++i) {
        t_object *o = jpatchercontroller_resolve(x, argv + i);
        if (!o || jpatchline_is(o)) continue;
        t_atom a = atom_ofobj(o);
        t_jbox *b = jpatcher_atomtobox(p, &a);
        if (!b) {
            t_object *holder = nullptr;
            // The atom may name the object inside a box instead of the box; its "#B" entry then
            // leads to the box that holds it.
            if (object_obex_lookup(o, JSYM("#B"), &holder) == VEK_ERR_NONE && holder) {
                a = atom_ofobj(holder);
                b = jpatcher_atomtobox(p, &a);
            }
        }
        if (b) boxes.push_back(b);
    }
    return boxes;
}

std::vector<t_object *> jpatchercontroller_boxobjects(const std::vector<t_jbox *> &boxes) {
    std::vector<t_object *> objects;
    objects.reserve(boxes.size());
    for (t_jbox *b : boxes)
        objects.push_back(&b->b_ob);
    return objects;
}

t_symbol *jpatchercontroller_viewrectname(t_object *view) {
    // The attribute is looked for before its value is read, so a view without it, like a null
    // view, means the patching rectangle.
    bool shows = view && object_attr_get(view, JSYM("presentation")) &&
                 object_attr_getlong(view, JSYM("presentation"));
    return shows ? JSYM("presentation_rect") : JSYM("patching_rect");
}

// Lets a caller name the rectangle directly or give a view, whose present mode then chooses it.
t_symbol *jpatchercontroller_rectname(const t_atom *a) {
    if (a->a_type == ATOM_SYM) return atom_getsym(a);
    return jpatchercontroller_viewrectname(static_cast<t_object *>(atom_getobj(a)));
}

t_object *jpatchercontroller_placeview(t_object *x) {
    t_jpatchercontroller *c = jpatchercontroller_cast(x);
    if (!c) return nullptr;
    // The controller's own view goes first; otherwise the first of the patcher's views is used,
    // and null is given when it has none.
    if (c->c_view) return c->c_view;
    t_jpatcher *p = c->c_patcher;
    return p && p->p_views ? static_cast<t_object *>(linklist_getindex(p->p_views, 0)) : nullptr;
}

const char *jpatchercontroller_labelof(t_symbol *id) {
    // The identifier's own text is the starting value, so a label missing from the table shows as
    // the identifier.
    const char *label = id->s_name;
    elementlabel_lookup(JSYM("transactions"), id, &label);
    return label;
}

// Records one command for each box. Its atoms must stay in the order "setboxrect" reads: rectangle
// name, the flag 1, the box's reference, then x, y, width and height. This has to run before the
// rectangles change, as it reads the present ones.
void jpatchercontroller_saverects(t_object *x, t_symbol *which,
                                  const std::vector<t_jbox *> &boxes) {
    for (t_jbox *b : boxes) {
        t_dictionary *reference = jpatcher_makereference(&b->b_ob);
        if (!reference) continue;
        t_rect r{};
        jbox_rect_for_sym(&r, which, b);
        t_atom atoms[7];
        atom_setsym(atoms, which);
        atom_setlong(atoms + 1, 1);
        atom_setobj(atoms + 2, &reference->d_ob);
        atom_setfloat(atoms + 3, r.x);
        atom_setfloat(atoms + 4, r.y);
        atom_setfloat(atoms + 5, r.width);
        atom_setfloat(atoms + 6, r.height);
        jpatchercontroller_record(x, nullptr, JSYM("setboxrect"), 7, atoms);
    }
}

// Records two commands, the cords and then the boxes. Undoing runs the later one first, so the
// boxes are back before the cords that need them are made.
void jpatchercontroller_saveremoval(t_object *x, const std::vector<t_jbox *> &boxes) {
    t_jpatcher *p = patcher_of(x);
    if (!p || boxes.empty()) return;
    save_lines_touching(x, p, jpatchercontroller_objectatoms(jpatchercontroller_boxobjects(boxes)));
    std::vector<t_atom> atoms(1);
    atom_setlong(&atoms[0], kPlaceRestore);
    std::vector<t_jbox *> order = jpatcher_boxes(p);
    // Goes from the last box to the first because an entry names the box after it, which must
    // exist when the entry is used. With A B C and A and B removed, the entries are B (before C),
    // then A (before B). Walking the patcher's own list also means that a box given twice is saved
    // once.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (std::find(boxes.begin(), boxes.end(), *it) == boxes.end()) continue;
        if (t_dictionary *entry = box_entry(p, *it)) atoms.push_back(atom_ofobj(&entry->d_ob));
    }
    jpatchercontroller_record(x, nullptr, JSYM("newobjects"),
                              static_cast<t_atom_long>(atoms.size()), atoms.data());
}

void jpatchercontroller_savemidpoints_of(t_object *x, const std::vector<t_object *> &lines) {
    std::vector<t_atom> atoms = jpatchercontroller_objectatoms(lines);
    jpatchercontroller_saveattr(x, static_cast<t_atom_long>(atoms.size()), atoms.data(),
                                JSYM("midpoints"));
}

// Flags first and then the box is the order "newobjects" expects. Passing through the message
// gives the new box its transaction.
t_errcode jpatchercontroller_newobject(t_object *x, t_dictionary *box, t_atom_long flags) {
    if (!box) return VEK_ERR_GENERIC;
    std::vector<t_atom> atoms(2);
    atom_setlong(&atoms[0], flags);
    atom_setobj(&atoms[1], &box->d_ob);
    return jpatchercontroller_send(x, JSYM("newobjects"), atoms);
}

t_jbox *jpatchercontroller_createobject(t_object *x, t_dictionary *box, t_atom_long flags) {
    t_jpatchercontroller *c = jpatchercontroller_cast(x);
    if (!c || !c->c_patcher || !box) return nullptr;
    // The former flag is put back afterwards, so a caller that had already asked to keep the new
    // objects still has them, and the list is ended here only when nobody outside wanted it.
    int kept = c->c_keepnewobjects;
    c->c_keepnewobjects = 1;
    jpatchercontroller_newobject(x, box, flags);
    c->c_keepnewobjects = kept;
    t_atom_long n = 0;
    t_atom *made = nullptr;
    t_jbox *first = nullptr;
    // The result of the message is not used; whether a box was made shows in this list, and null
    // is returned if it cannot be had. Only the array of atoms is freed, not the box.
    if (jpatcher_getnewobjects(c->c_patcher, &n, &made) == VEK_ERR_NONE) {
        first = static_cast<t_jbox *>(atom_getobj(made));
        sysmem_freeptr(made);
    }
    if (!kept) jpatcher_endnewobjects(c->c_patcher);
    return first;
}

// The pointers must all be boxes, as each one is read to get its object.
t_errcode jpatchercontroller_removeobjects(t_object *x, t_atom_long count, t_jbox **boxes) {
    if (count < 1 || !boxes) return VEK_ERR_GENERIC;
    std::vector<t_object *> objects;
    for (t_atom_long i = 0; i < count; ++i)
        objects.push_back(&boxes[i]->b_ob);
    return jpatchercontroller_send(x, JSYM("removeobjects"),
                                   jpatchercontroller_objectatoms(objects));
}

// Goes through the message, so the removal can be undone with the cords back in their old places,
// and cords of other patchers are left alone.
t_errcode jpatchercontroller_removelines(t_object *x, t_atom_long count, t_object **lines) {
    if (count < 1 || !lines) return VEK_ERR_GENERIC;
    return jpatchercontroller_send(
        x, JSYM("removelines"),
        jpatchercontroller_objectatoms(std::vector<t_object *>(lines, lines + count)));
}

// Both pointers are checked here because the message is built from them; the index goes last, as
// "completeconnection" reads it.
t_errcode jpatchercontroller_completeconnection_args(t_object *x, t_object *line, t_jbox *box,
                                                     t_atom_long index) {
    if (!line || !box) return VEK_ERR_GENERIC;
    std::vector<t_atom> atoms = jpatchercontroller_objectatoms({line, &box->b_ob});
    atoms.emplace_back();
    atom_setlong(&atoms.back(), index);
    return jpatchercontroller_send(x, JSYM("completeconnection"), atoms);
}

// Goes straight to the patcher and not through one of the messages above, so no transaction is
// opened here.
t_errcode jpatchercontroller_connectobjects(t_object *x, t_jbox *src, t_atom_long outlet,
                                            t_jbox *dst, t_atom_long inlet) {
    t_jpatcher *p = patcher_of(x);
    if (!p || !src || !dst) return VEK_ERR_GENERIC;
    return jpatcher_connectboxes(src, p, outlet, dst, inlet, 0, false);
}

// Besides its own table this calls the other groups' functions, including the one for
// dependencies, so a single call on the class adds them all.
void jpatchercontroller_addeditmethods(t_class *c) {
    for (const auto &[name, op] : kEdits)
        class_addmethod(c, as_method(op), name, ATOM_LISTRESULT, 0);
    jpatchercontroller_addclipmethods(c);
    jpatchercontroller_addordermethods(c);
    jpatchercontroller_addalignmethods(c);
    jpatchercontroller_addtextmethods(c);
    jpatchercontroller_adddependencymethods(c);
}
