// patcher view, placing boxes: "insertobj" makes a box of a class at a canvas point through the
// patcher's controller as one undoable step and opens a new object box's text for typing; an
// object box left without text goes again, by undoing its step when that is still the newest.
// "insertincenter" makes the box of a name (the object explorer's choice) at a point or in the
// middle of the visible canvas, and "explorer" shows the object explorer aimed at a point.
#include "patcherview/view/patcherview_internal.h"

#include <cstdio>
#include <string>

#include "patcher/jdrag.h"
#include "patcher/jnewobj.h"
#include "patcher/jpatchercontroller.h"
#include "patcher/jpatchercontroller_edit.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "runtime/host/nativecall.h"
#include "ui/explorer/explorer.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_jbox.h"
#include "vek_jpatcher.h"
#include "vek_jpatchercontroller.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_qelem.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// In front (0x1), selected unless its text opens for typing (0x10), at the place (0x100).
constexpr t_atom_long kInsertPlacement = 0x111;

t_symbol *S(const char *s) {
    return gensym(s);
}

bool is_number(const t_atom *a) {
    return a->a_type == ATOM_LONG || a->a_type == ATOM_FLOAT;
}

// A key command's message: the count of the atoms before the place, the class name and its
// arguments, then the place.
struct Insertion {
    t_symbol *classname;
    t_atom_long argc;
    t_atom *argv;
    t_pt place;
};

bool read_insertion(t_atom_long argc, t_atom *argv, Insertion *out) {
    if (argc < 1 || !argv || argv[0].a_type != ATOM_LONG) return false;
    const t_atom_long count = atom_getlong(argv);
    if (count < 1 || argc != count + 3 || argv[1].a_type != ATOM_SYM ||
        !is_number(argv + argc - 2) || !is_number(argv + argc - 1))
        return false;
    *out = {atom_getsym(argv + 1),
            count - 1,
            argv + 2,
            {atom_getfloat(argv + argc - 2), atom_getfloat(argv + argc - 1)}};
    return true;
}

// The atoms as box text, after a first word when one is given.
std::string text_of(const char *first, t_atom_long argc, t_atom *argv) {
    std::string text = first ? first : "";
    char *written = nullptr;
    t_atom_long size = 0;
    if (argc > 0 && atom_gettext(argc, argv, &size, &written, 0) == VEK_ERR_NONE && written) {
        if (!text.empty()) text += ' ';
        text += written;
    }
    if (written) sysmem_freeptr(written);
    return text;
}

// The box text of the insertion: an object box ("newobj") and a user-interface class make a
// box of their own with the arguments as text; any other name is typed into an object box,
// which makes the object (or reports that there is none) as typing would.
t_symbol *box_class(const Insertion &in, std::string *text) {
    t_class *c = class_findbyname(S("box"), in.classname);
    const bool own = in.classname == S("newobj") || (c && (c->c_flags & CLASS_FLAG_UIOBJECT));
    *text = text_of(own ? nullptr : in.classname->s_name, in.argc, in.argv);
    return own ? in.classname : S("newobj");
}

// {"box": {"vekclass": class, "text": text}}, the text left out when empty; null when it
// cannot be made.
t_dictionary *box_dictionary(t_symbol *classname, const std::string &text) {
    t_dictionary *box = dictionary_new();
    t_dictionary *wrapper = dictionary_new();
    if (!box || !wrapper) {
        for (t_dictionary *d : {box, wrapper})
            if (d) object_free(d);
        return nullptr;
    }
    dictionary_appendsym(box, S("vekclass"), classname);
    if (!text.empty()) dictionary_appendstring(box, S("text"), text.c_str());
    dictionary_appenddictionary(wrapper, S("box"), box);
    return wrapper;
}

t_object *controller_of(t_patcherview *x) {
    return jpatcher_get_controller(x->patcher);
}

t_object *box_named(t_patcherview *x, t_symbol *id) {
    t_atom a;
    atom_setsym(&a, id);
    return jpatchercontroller_resolve(controller_of(x), &a);
}

bool is_edited(t_patcherview *x, t_object *box) {
    BoxComponent *edited = x->patcherComponent ? x->patcherComponent->getEditingBox() : nullptr;
    return box && edited && edited->getBox() == box;
}

// An object box that holds no object and whose text is blank.
bool left_empty(t_object *box) {
    if (object_classname(box) != S("newobj") || jnewobj_getobject(box)) return false;
    t_object *field = object_attr_getobj(box, S("textfield"));
    const auto *text =
        field ? static_cast<const char *>(object_method(field, S("getptr"))) : nullptr;
    return !text || std::string(text).find_first_not_of(" \t\r\n") == std::string::npos;
}

// The serial number of the newest undo step, or 0 when there is none.
t_atom_long newest_serial(t_object *controller) {
    return object_attr_getlong(controller, S("topserialnumber"));
}

// The insertion, while still the newest step, is undone (leaving the patcher as it was, with
// the insertion to redo); after other steps the box goes as a step of its own.
void take_back(t_patcherview *x, t_object *box) {
    t_object *controller = controller_of(x);
    if (x->typedSerial && newest_serial(controller) == x->typedSerial &&
        !jpatchercontroller_currenttransaction(controller)) {
        object_method(controller, S("undo"));
        return;
    }
    auto *b = reinterpret_cast<t_jbox *>(box);
    jpatchercontroller_removeobjects(controller, 1, &b);
}

// Runs once the editing of the typed box has ended (never inside the end of the editing, whose
// text field component the removal would delete).
void *settle_task(t_patcherview *x) {
    if (!x->typedBox) return nullptr;
    t_object *box = box_named(x, x->typedBox);
    if (is_edited(x, box)) return nullptr;
    x->typedBox = nullptr;
    if (box && left_empty(box)) take_back(x, box);
    return nullptr;
}

// Makes the box of the insertion through the patcher's controller as one undoable step; an
// object box without text opens for typing. The box, or null.
t_jbox *create_box(t_patcherview *x, const Insertion &in, std::string *text) {
    t_dictionary *d = box_dictionary(box_class(in, text), *text);
    t_object *controller = controller_of(x);
    auto *c = reinterpret_cast<t_jpatchercontroller *>(controller);
    if (!d || !c) {
        if (d) object_free(d);
        return nullptr;
    }
    c->c_placepoint = in.place;
    c->c_editnewbox = text->empty() ? 1 : 0;
    jpatchercontroller_setpatcherview(controller, &x->ob);
    t_jbox *box = jpatchercontroller_createobject(controller, d, kInsertPlacement);
    jpatchercontroller_setpatcherview(controller, nullptr);
    c->c_editnewbox = 0;
    object_free(d);
    return box;
}

void *insertobj_method(t_patcherview *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    Insertion in{};
    if (!read_insertion(argc, argv, &in)) {
        object_error(&x->ob, "insertobj: expects a count, a class name, its arguments and a place");
        return nullptr;
    }
    if (x->locked || !x->patcherComponent) return nullptr;
    x->patcherComponent->endEditBox();
    settle_task(x);
    t_object *controller = controller_of(x);
    const bool ownstep = controller && !jpatchercontroller_currenttransaction(controller);
    std::string text;
    t_jbox *box = create_box(x, in, &text);
    if (box && is_edited(x, &box->b_ob)) {
        x->typedBox = box->b_id;
        x->typedSerial = ownstep ? newest_serial(controller) : 0;
    }
    return nullptr;
}

// The middle of the visible canvas.
t_pt visible_centre(t_patcherview *x) {
    const juce::Rectangle<double> r = x->patcherComponent->getVisibleCanvasRect();
    return {r.getCentreX(), r.getCentreY()};
}

// "insertincenter" name 1 [x y]: the name's box at the point, else in the middle of the canvas.
void *insertincenter_method(t_patcherview *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    const bool point = argc == 4 && argv && is_number(argv + 2) && is_number(argv + 3);
    if (!argv || (argc != 2 && !point) || argv[0].a_type != ATOM_SYM ||
        !*atom_getsym(argv)->s_name) {
        object_error(&x->ob, "insertincenter: expects a name, 1 and an optional place");
        return nullptr;
    }
    if (x->locked || !x->patcherComponent) return nullptr;
    x->patcherComponent->endEditBox();
    settle_task(x);
    const t_pt place =
        point ? t_pt{atom_getfloat(argv + 2), atom_getfloat(argv + 3)} : visible_centre(x);
    std::string text;
    create_box(x, {atom_getsym(argv), 0, nullptr, place}, &text);
    return nullptr;
}

// "dragincenter" drag: the drag dropped in the middle of the visible canvas, as a drop there
// would be (a double click in a list that hands out drags). Only a drag that is alive counts.
void *dragincenter_method(t_patcherview *x, void *data) {
    if (x->locked || !x->patcherComponent || !x->patcher || !data) return nullptr;
    // The pointer is only looked up among the live drags, never followed before that.
    t_jdrag *drag = jdrag_fromstring(jdrag_tostring(static_cast<t_jdrag *>(data)));
    if (!drag || !object_method(x->patcher, gensym("acceptsdrag"), drag, &x->ob)) return nullptr;
    x->patcherComponent->endEditBox();
    settle_task(x);
    const t_pt centre = visible_centre(x);
    object_method(x->patcher, gensym("dragdrop"), drag, &x->ob, nullptr,
                  static_cast<t_atom_long>(centre.x), static_cast<t_atom_long>(centre.y));
    return nullptr;
}

// "explorer" x y: the object explorer aimed at this view and the canvas point.
void *explorer_method(t_patcherview *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    if (argc < 2 || !argv || !is_number(argv) || !is_number(argv + 1)) {
        object_error(&x->ob, "explorer: expects a place");
        return nullptr;
    }
    explorer_showfloating(&x->ob, atom_getfloat(argv), atom_getfloat(argv + 1));
    return nullptr;
}

} // namespace

void patcherview_placeinit(t_patcherview *x) {
    x->typedQelem = qelem_new(x, as_method(settle_task));
}

void patcherview_placefree(t_patcherview *x) {
    if (x->typedQelem) qelem_free(x->typedQelem);
    x->typedQelem = nullptr;
    x->typedBox = nullptr;
}

void patcherview_placenotify(t_patcherview *x, t_symbol *msg, void *sender, void *data) {
    if (!x->typedBox || msg != S("attr_modified") || sender != x || !data) return;
    auto *name = static_cast<t_symbol *>(object_method(data, S("getname")));
    if (name == S("editbox") && x->typedQelem) qelem_set(x->typedQelem);
}

void patcherview_addplacemessages(t_class *c) {
    class_addmethod(c, as_method(insertobj_method), "insertobj", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(insertincenter_method), "insertincenter", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(explorer_method), "explorer", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(dragincenter_method), "dragincenter", ATOM_CCALL, 0);
}
