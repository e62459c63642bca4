// patcher inside a box, the user's side: dragging the contents with command and shift, clicks
// through empty contents, the views' rebuild requests passed to the inner boxes, the context
// menu, a patcher file dropped on the box, and the file browser's query.
#include <cstdio>
#include <string>

#include "patcher/bpatcher_internal.h"
#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchercontroller.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/narrow.h"
#include "runtime/host/object.h"
#include "tools/clue.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_jmouse.h"
#include "vek_linklist.h"
#include "vek_loading.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_strings.h"
#include "vek_symbol.h"

namespace {

// Bits of the modifier word that the mouse methods receive. With both keys down the low two bits
// read 3, and other bits may be set beside them, so the tests mask rather than compare.
constexpr t_atom_long kCommandKey = 1;
constexpr t_atom_long kShiftKey = 2;
constexpr size_t kLabelMax = 256;

bool both_held(t_atom_long modifiers) {
    return (modifiers & kCommandKey) && (modifiers & kShiftKey);
}

// A null view counts as unlocked, so a caller need not check the view first.
bool locked(t_object *view) {
    return view && object_attr_getchar(view, JSYM("locked")) != 0;
}

// Starts a drag of the contents. Without both keys, or in a locked view whose box lacks
// lockeddragscroll, dragging stays as it was and the later drag events do nothing here. The start
// point is kept because mousedrag works with differences between points, not with positions.
void content_mousedown(t_bpatcher *x, t_object *view, t_pt pt, t_atom_long modifiers) {
    if (!both_held(modifiers) || (locked(view) && !x->lockeddragscroll)) return;
    x->dragstart[0] = pt.x;
    x->dragstart[1] = pt.y;
    x->dragging = 1;
    jmouse_setcursor(view, bpatcher_self(x), JMOUSE_CURSOR_DRAGGINGHAND);
}

// Adds the movement since the last event to the offset, then makes the current point the new
// start. With offset 10 and start 100, a drag to 103 gives offset 13 and start 103; a further drag
// to 105 gives 15. Leaving the start at 100 would count the first 3 twice.
void content_mousedrag(t_bpatcher *x, t_pt pt) {
    if (!x->dragging) return;
    double offset[2] = {x->offset[0] + pt.x - x->dragstart[0],
                        x->offset[1] + pt.y - x->dragstart[1]};
    // An event that does not move the point sets no attribute and leaves the clue text alone.
    if (offset[0] != x->offset[0] || offset[1] != x->offset[1]) {
        // The setter's notification moves the contents in every view.
        object_attr_setdouble_array(bpatcher_self(x), JSYM("offset"), 2, offset);
        char text[64];
        // The clue reads the offset back from the box after the attribute was set, so it shows the
        // stored value rather than the requested one. The casts drop the fraction for display.
        std::snprintf(text, sizeof text, "X Offset %ld, Y Offset %ld",
                      static_cast<long>(x->offset[0]), static_cast<long>(x->offset[1]));
        jclue_set("Move bpatcher Contents", -1, text);
    }
    x->dragstart[0] = pt.x;
    x->dragstart[1] = pt.y;
}

// In module mode the module's handler runs first, but it does not replace the content drag: both
// see the same click, and content_mousedown decides by the modifier keys whether it takes part.
// The drag and release methods keep the same order.
void *mousedown(t_bpatcher *x, t_object *view, t_pt pt, t_atom_long modifiers) {
    if (x->modulemode) bpatcher_module_mousedown(x, view, pt);
    content_mousedown(x, view, pt, modifiers);
    return nullptr;
}

void *mousedrag(t_bpatcher *x, t_object *view, t_pt pt, t_atom_long) {
    if (x->modulemode) bpatcher_module_mousedrag(x, view, pt);
    content_mousedrag(x, pt);
    return nullptr;
}

// The cursor is put back to the arrow just when a content drag had begun, so an ordinary click
// leaves the cursor as it was.
void *mouseup(t_bpatcher *x, t_object *view, t_pt pt, t_atom_long) {
    if (x->modulemode) bpatcher_module_mouseup(x, view, pt);
    if (x->dragging) {
        jmouse_setcursor(view, bpatcher_self(x), JMOUSE_CURSOR_ARROW);
        x->dragging = 0;
    }
    return nullptr;
}

// With click-through, a click on empty contents goes to what lies below the box.
t_ptr_int hittest(t_bpatcher *x, t_object *view, t_pt pt) {
    // The result is 1 when the box takes the click and 0 when it lets it through. Each case that
    // cannot be decided, such as no inner patcher, no inner view or no hittest method, answers 1,
    // so the box stays clickable.
    t_jpatcher *p = bpatcher_inner(x);
    if (!p || !x->clickthrough) return 1;
    // Either key is enough here, though a drag needs both. The box must take the click or
    // mousedown would not get the chance to start scrolling the contents over an empty spot.
    if (x->lockeddragscroll && (jkeyboard_getcurrentmodifiers() & (kCommandKey | kShiftKey)))
        return 1;
    t_object *innerview = bpatcher_hooks().innerview(bpatcher_self(x), view);
    if (!innerview) return 1;
    method m = zgetfn(&p->p_ob, JSYM("hittest"));
    if (!m) return 1;
    using t_hit = void *(*)(t_jpatcher *, t_object *, double, double, t_atom_long *, t_object **,
                            t_atom_long *);
    t_atom_long part = 0, index = 0;
    t_object *found = nullptr;
    // The inner patcher is asked in its own coordinates, so the offset is taken away: a click at
    // 50 with offset 20 is looked up at 30. Part and index are filled because the method's
    // signature demands them; the answer rests on found alone.
    method_as<t_hit>(m)(p, innerview, pt.x - x->offset[0], pt.y - x->offset[1], &part, &found,
                        &index);
    return found ? 1 : 0;
}

// Sends the message to the boxes of the inner patcher with the inner view that belongs to the
// given outer view, since a box inside knows nothing of the outer one. Without contents or an
// inner view there is nothing to rebuild.
void recreate(t_bpatcher *x, t_object *view, t_symbol *message) {
    t_jpatcher *p = bpatcher_inner(x);
    t_object *innerview = p ? bpatcher_hooks().innerview(bpatcher_self(x), view) : nullptr;
    if (!innerview) return;
    for (t_jbox *b : jpatcher_boxes(p))
        if (object_valid(&b->b_ob)) object_method(&b->b_ob, message, innerview);
}

void *recreate_vis(t_bpatcher *x, t_object *view) {
    recreate(x, view, JSYM("recreate_vis"));
    return nullptr;
}

void *recreate_invis(t_bpatcher *x, t_object *view) {
    recreate(x, view, JSYM("recreate_invis"));
    return nullptr;
}

// Opens another view on the same inner patcher, so edits there change this box's contents.
// Contrast open_copy, which makes a separate patcher.
void *editobject(t_bpatcher *x) {
    t_jpatcher *p = bpatcher_inner(x);
    if (!p) return nullptr;
    t_atom a;
    atom_setobj(&a, &p->p_ob);
    auto *view =
        static_cast<t_object *>(object_new_typed(JSYM("nobox"), JSYM("patcherview"), 1, &a));
    if (view) object_method(view, JSYM("vis"));
    return nullptr;
}

// True when the contents come from a file and are not embedded in the parent. The menu label, the
// action behind it and updatepath share this test, so that the label matches what the item does.
bool is_fileinstance(t_bpatcher *x) {
    return x->fileinstance && !x->embed;
}

const char *name_text(t_bpatcher *x) {
    return x->name ? x->name->s_name : "";
}

// A new untitled patcher holding a copy of the contents.
void open_copy(t_bpatcher *x) {
    // The inner patcher must exist; contextmenu checks that before calling.
    t_dictionary *d = dictionary_new();
    if (!d) return;
    jpatcher_appendtodictionary(bpatcher_inner(x), d);
    t_dictionary *pd = nullptr;
    if (dictionary_getdictionary(d, JSYM("patcher"), &pd) == VEK_ERR_NONE && pd) {
        t_atom a;
        atom_setobj(&a, &pd->d_ob);
        if (auto *copy =
                static_cast<t_object *>(object_new_typed(JSYM("nobox"), JSYM("jpatcher"), 1, &a))) {
            object_attr_setlong(copy, JSYM("locked"), 0);
            object_method(copy, JSYM("vis"));
        }
    }
    // The "patcher" dictionary belongs to d, so d is freed after the copy has been built from it,
    // and also when the entry is missing or the copy fails.
    object_free(d);
}

// "contextmenu" count labels: with *count 0, up to two labels (buffers of 256 characters) are
// filled and *count tells how many; with 1 or 2 the item is performed.
void *contextmenu(t_bpatcher *x, t_atom_long *count, char **labels) {
    // The count selects the mode: 0 asks for labels, 1 opens the original file or a copy, 2 opens
    // a new view. Other values do nothing. Without contents the labels are not filled and the
    // count stays 0, so the caller sees an empty menu.
    if (!count) return nullptr;
    if (*count == 0) {
        if (!bpatcher_inner(x) || !labels) return nullptr;
        // Both formats take exactly one string, which is what lets a single argument serve either
        // choice.
        std::snprintf(labels[0], kLabelMax,
                      is_fileinstance(x) ? "Open Original %s" : "New Patcher With Contents of %s",
                      name_text(x));
        std::snprintf(labels[1], kLabelMax, "New View of %s", name_text(x));
        *count = 2;
    } else if (*count == 1 && bpatcher_inner(x)) {
        if (is_fileinstance(x)) {
            char file[MAX_PATH_CHARS];
            strncpy_zero(file, name_text(x), sizeof file);
            if (t_object *p = fileload(file, x->path)) object_method(p, JSYM("vis"));
        } else {
            open_copy(x);
        }
    } else if (*count == 2) {
        editobject(x);
    }
    return nullptr;
}

// A file instance read from a collective keeps a folder's copy once one is found.
void *updatepath(t_bpatcher *x) {
    // A path above 0 marks the case still to be resolved. Once a path of 0 or below has been
    // stored, later calls return here and do no further search.
    if (!is_fileinstance(x) || x->path <= 0 || !x->name) return nullptr;
    char file[MAX_PATH_CHARS];
    strncpy_zero(file, x->name->s_name, sizeof file);
    t_pathid path = 0;
    t_fourcc type = 0;
    // Zero from the search means found. A result above 0 is ignored, so the present path stays in
    // force.
    if (locatefile_extended(file, &path, &type, nullptr, 0) == 0 && path <= 0)
        x->path = narrow_clamped<short>(path);
    return nullptr;
}

// One record for the file browser: patcher files, chosen with "replace".
void *getfilesquery(t_bpatcher *, t_linklist **out) {
    if (!out) return nullptr;
    *out = linklist_new();
    t_dictionary *record = dictionary_new();
    if (!*out || !record) return nullptr;
    dictionary_appendsym(record, JSYM("category"), JSYM("bpatchers"));
    dictionary_appendsym(record, JSYM("message"), JSYM("replace"));
    linklist_append(*out, record);
    return nullptr;
}

// Chooses who receives a drop: the inner patcher when the caller asks for it and it exists,
// otherwise the box itself.
void *dragtarget(t_bpatcher *x, t_atom_long inner) {
    if (inner && bpatcher_inner(x)) return &bpatcher_inner(x)->p_ob;
    return bpatcher_self(x);
}

// The dropped item names the patcher file; setting the name through the controller records the
// old contents, so the drop can be undone.
void *drag_replace(t_bpatcher *x, t_object *drag, t_atom_long index, t_object *, t_symbol *) {
    t_jpatcher *parent = x->box.b_patcher;
    // The checks stand before the transaction is opened, so no early return can leave it without
    // its matching end.
    if (!drag || !parent || !parent->p_controller) return nullptr;
    method getobject = zgetfn(drag, JSYM("getobject"));
    t_object *item = getobject
                         ? method_as<t_object *(*)(t_object *, t_atom_long)>(getobject)(drag, index)
                         : nullptr;
    auto *name = item ? static_cast<t_symbol *>(object_method(item, JSYM("getname"))) : nullptr;
    if (!name) return nullptr;
    t_object *controller = parent->p_controller;
    jpatchercontroller_begintransaction_label(JSYM("dragpatcher"), controller);
    t_atom target, value;
    atom_setobj(&target, bpatcher_self(x));
    atom_setsym(&value, name);
    jpatchercontroller_setattr_objects(1, controller, 1, &target, JSYM("name"), &value);
    jpatchercontroller_endtransaction(controller);
    return nullptr;
}

template <typename F> method fn(F f) {
    return as_method(f);
}

} // namespace

// Methods marked ATOM_CCALL are given their C arguments as they are, so the signatures above must
// agree with what the callers pass. The two without it, "editobject" and "updatepath", take
// nothing beyond the object.
void bpatcher_addviewmethods(t_class *c) {
    class_addmethod(c, fn(mousedown), "mousedown", ATOM_CCALL, 0);
    class_addmethod(c, fn(mousedrag), "mousedrag", ATOM_CCALL, 0);
    class_addmethod(c, fn(mouseup), "mouseup", ATOM_CCALL, 0);
    class_addmethod(c, fn(hittest), "hittest", ATOM_CCALL, 0);
    class_addmethod(c, fn(recreate_vis), "recreate_vis", ATOM_CCALL, 0);
    class_addmethod(c, fn(recreate_invis), "recreate_invis", ATOM_CCALL, 0);
    class_addmethod(c, fn(editobject), "editobject", 0);
    class_addmethod(c, fn(contextmenu), "contextmenu", ATOM_CCALL, 0);
    class_addmethod(c, fn(updatepath), "updatepath", 0);
    class_addmethod(c, fn(getfilesquery), "getfilesquery", ATOM_CCALL, 0);
    class_addmethod(c, fn(dragtarget), "dragtarget", ATOM_CCALL, 0);
    class_addmethod(c, fn(drag_replace), "drag_replace", ATOM_CCALL, 0);
}
