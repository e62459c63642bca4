// Put and Arrange commands of the front patcher: a Put command places a box of its kind where the
// mouse is over the canvas (else near the visible corner), an Arrange command hands the selected
// boxes to the patcher's controller, which makes each change one undoable step.
#include "app/vekedit.h"

#include <vector>

#include "patcherview/patchercomponent.h"
#include "patcherview/selectedcomponentset.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_jpatcher.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// A box placed from the menu while the mouse is away from the canvas lands this far inside the
// visible corner.
constexpr double kPutMargin = 30.0;

// Each Put command and the class of the box it places.
constexpr VekeditName kPutCommands[] = {
    {"putobject", "newobj"}, {"putinlet", "inlet"}, {"putoutlet", "outlet"}};

// How the controller's message takes the selected boxes: alone, after the rectangle they are
// arranged by, or after the rectangle and the command's own name.
enum class Form { Boxes, Rect, RectAndName };

struct ArrangeCommand {
    const char *command;
    const char *selector;
    Form form;
};
constexpr ArrangeCommand kArrangeCommands[] = {
    {"bfront", "bringtofront", Form::Boxes},
    {"back", "sendtoback", Form::Boxes},
    {"forward", "bringforward", Form::Boxes},
    {"backward", "sendbackward", Form::Boxes},
    {"includebg", "includebg", Form::Boxes},
    {"excludebg", "excludebg", Form::Boxes},
    {"hide", "hide", Form::Boxes},
    {"show", "show", Form::Boxes},
    {"ignoreclick", "ignoreclick", Form::Boxes},
    {"respondtoclick", "respondtoclick", Form::Boxes},
    {"addtopresentation", "addtopresentation", Form::Boxes},
    {"removefrompresentation", "removefrompresentation", Form::Boxes},
    {"lineup", "alignboxes", Form::Rect},
    {"fixwidth", "fixwidth", Form::Rect},
    {"align_left", "alignboxes_specific", Form::RectAndName},
    {"align_center", "alignboxes_specific", Form::RectAndName},
    {"align_right", "alignboxes_specific", Form::RectAndName},
    {"align_top", "alignboxes_specific", Form::RectAndName},
    {"align_middle", "alignboxes_specific", Form::RectAndName},
    {"align_bottom", "alignboxes_specific", Form::RectAndName},
    {"distribute_horizontally", "distribute", Form::RectAndName},
    {"distribute_vertically", "distribute", Form::RectAndName},
};

t_symbol *S(const char *s) {
    return gensym(s);
}

const ArrangeCommand *arrange_command(t_symbol *name) {
    for (const ArrangeCommand &a : kArrangeCommands)
        if (name == S(a.command)) return &a;
    return nullptr;
}

PatcherComponent *component_of(t_object *view) {
    PatcherComponent *component = nullptr;
    if (view) object_method(view, S("patchercomponent"), &component);
    return component;
}

// The mouse's canvas point when it is over the visible canvas, else a point near its corner.
juce::Point<double> put_point(PatcherComponent &c) {
    const juce::Rectangle<double> visible = c.getVisibleCanvasRect();
    const juce::Point<double> mouse = c.componentToCanvas(c.getMouseXYRelative(), c);
    if (visible.contains(mouse)) return mouse;
    return visible.getTopLeft() + juce::Point<double>(kPutMargin, kPutMargin);
}

void *vekedit_put(t_object *, t_symbol *s, short, t_atom *) {
    t_object *view = vekedit_frontview();
    PatcherComponent *c = component_of(view);
    const char *classname = vekedit_nameof(kPutCommands, s);
    if (!c || !classname || c->isLocked()) return nullptr;
    const juce::Point<double> at = put_point(*c);
    t_atom atoms[4];
    atom_setlong(atoms, 1);
    atom_setsym(atoms + 1, S(classname));
    atom_setfloat(atoms + 2, at.x);
    atom_setfloat(atoms + 3, at.y);
    object_method_typed(view, S("insertobj"), 4, atoms, nullptr);
    return nullptr;
}

// The selected boxes of the view as object atoms, after the arguments the form puts first.
std::vector<t_atom> arrange_atoms(t_object *view, PatcherComponent &c, const ArrangeCommand &a) {
    std::vector<t_atom> atoms;
    if (a.form != Form::Boxes) {
        atoms.emplace_back();
        const bool shown = object_attr_getlong(view, S("presentation")) != 0;
        atom_setsym(&atoms.back(), S(shown ? "presentation_rect" : "patching_rect"));
    }
    if (a.form == Form::RectAndName) {
        atoms.emplace_back();
        atom_setsym(&atoms.back(), S(a.command));
    }
    t_atom_long count = 0;
    t_atom *boxes = nullptr;
    if (c.getBoxSelection().getAsAtoms(&count, &boxes) == VEK_ERR_NONE && boxes) {
        atoms.insert(atoms.end(), boxes, boxes + count);
        sysmem_freeptr(boxes);
    }
    return atoms;
}

void *vekedit_arrange(t_object *, t_symbol *s, short, t_atom *) {
    t_object *view = vekedit_frontview();
    PatcherComponent *c = component_of(view);
    const ArrangeCommand *a = arrange_command(s);
    t_object *patcher = c ? c->getPatcher() : nullptr;
    t_object *controller = patcher ? jpatcher_get_controller(patcher) : nullptr;
    if (!a || !controller || c->isLocked()) return nullptr;
    std::vector<t_atom> atoms = arrange_atoms(view, *c, *a);
    t_atom result{};
    object_method_typed(controller, S(a->selector), static_cast<t_atom_long>(atoms.size()),
                        atoms.data(), &result);
    return nullptr;
}

} // namespace

t_atom_long vekedit_arrangestate(t_object *view, t_symbol *name) {
    const bool put = vekedit_nameof(kPutCommands, name) != nullptr;
    if (!put && !arrange_command(name)) return -1;
    PatcherComponent *c = component_of(view);
    if (!c || c->isLocked()) return 0;
    return put || c->getBoxSelection().getNumSelected() > 0 ? 1 : 0;
}

void vekedit_addarrangemessages(t_class *c) {
    for (const VekeditName &p : kPutCommands)
        class_addmethod(c, as_method(vekedit_put), p.command, ATOM_LISTARGS, 0);
    for (const ArrangeCommand &a : kArrangeCommands)
        class_addmethod(c, as_method(vekedit_arrange), a.command, ATOM_LISTARGS, 0);
}
