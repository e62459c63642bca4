// patcher view, commands: "command", "anything" and "updatecommand" pass a command to the owner
// first and else to the view's command table; the edit commands, the reference command and the
// rules that enable them.
#include "patcherview/view/patcherview_internal.h"

#include "patcher/clipboard.h"
#include "patcher/jpatchercontroller.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/canvas/textfieldcomponent.h"
#include "patcherview/patchercomponent.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_jbox.h"
#include "vek_jpatcher.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_qelem.h"
#include "vek_symbol.h"

namespace {

// Clipboard kinds the enablers look at.
constexpr t_atom_long kText = 1;
constexpr t_atom_long kOldPatcher = 2;
// The kinds are bits, so one clipboard can carry several at once. A value of 5 means text and
// patcher together, which unlocked_enabled takes as pasteable and editing_enabled refuses.
constexpr t_atom_long kPatcher = 4;

t_symbol *S(const char *s) {
    return gensym(s);
}

// Enablers answer through a pointer-sized result, so the boolean travels as the pointer value 1 or
// null, and null reads as disabled.
void *flag(bool on) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(on ? 1 : 0));
}

// The transaction warning shows at most once until the main loop is idle again.
bool &warned() {
    static bool shown = false;
    return shown;
}

void rearm_warning(void *) {
    warned() = false;
}

void warn_in_transaction() {
    // The queue element is made on the first call and kept for all later ones. It has no owner,
    // which is why rearm_warning ignores its argument.
    static t_qelem *rearm = qelem_new(nullptr, as_method(rearm_warning));
    if (warned()) return;
    // Set before the error is posted, so a query made during the posting finds the warning already
    // given. The queued rearm_warning clears it again.
    warned() = true;
    object_error(nullptr, "patcherview_updatecommand: called while inside a transaction");
    qelem_set(rearm);
}

bool in_transaction(t_patcherview *x) {
    // A view without a patcher, or a patcher without a controller, counts as not being in a
    // transaction.
    t_object *controller = x->patcher ? jpatcher_get_controller(x->patcher) : nullptr;
    return controller && jpatchercontroller_currenttransaction(controller);
}

// Runs a command by name. The owner is asked only when it has a method named like the command
// itself; otherwise, or when it declines, the action registered in patcherview_addcommands runs. A
// null result therefore doesn't tell a handled command from an unknown one.
void *command_method(t_patcherview *x, t_symbol *command, t_atom_long ac, t_atom *av) {
    if (!command) return nullptr;
    if (x->owner && zgetfn(x->owner, command)) {
        t_atom answer{};
        // The owner has handled the command only if the call succeeds and its answer is a nonzero
        // integer. An error or an answer of 0 lets the view's own action run as well.
        if (object_method_typed(x->owner, command, ac, av, &answer) == 0 && atom_getlong(&answer))
            return nullptr;
    }
    method fn = nullptr;
    // The lookup must both succeed and yield a function. A name outside the table ends here
    // without an error.
    if (object_getcommand(&x->ob, command, &fn) != 0 || !fn) return nullptr;
    t_atom answer{};
    using command_fn = void *(*)(t_patcherview *, t_symbol *, t_atom_long, t_atom *, t_atom *);
    return method_as<command_fn>(fn)(x, command, ac, av, &answer);
}

// The message's selector becomes the command name, so sending "copy" to the view takes the same
// path as "command" with "copy".
void *anything_method(t_patcherview *x, t_symbol *s, t_atom_long ac, t_atom *av) {
    return command_method(x, s, ac, av);
}

void *updatecommand_method(t_patcherview *x, t_symbol *command) {
    // This test comes before the owner is asked, so during a transaction no command is reported as
    // enabled, whatever the owner would say.
    if (in_transaction(x)) {
        warn_in_transaction();
        return flag(false);
    }
    // Unlike command_method, this looks for one owner method named "updatecommand", not for a
    // method named after the command.
    if (x->owner && zgetfn(x->owner, S("updatecommand"))) {
        t_atom_long handled = 0;
        void *answer = object_method(x->owner, S("updatecommand"), command, &handled);
        // The separate handled flag lets the owner give a final "disabled". A null answer with
        // handled set is returned as it is, while handled left at 0 falls through to the view's
        // enabler.
        if (handled) return answer;
    }
    return flag(object_commandenabled(&x->ob, command));
}

// The text field whose text is being edited in the view, or null.
TextfieldComponent *edited(t_patcherview *x) {
    TextfieldComponent *field = TextfieldComponent::editingIn(&x->ob);
    return field && field->isEditing() ? field : nullptr;
}

// The object of the box that holds the keyboard focus in a locked view, or null.
t_object *focused_object(PatcherComponent &pc) {
    // The focus often sits on a child inside a box's component, so each box is tested both for
    // being the focused component and for containing it. Boxes without a component are skipped.
    juce::Component *focused = juce::Component::getCurrentlyFocusedComponent();
    if (!focused) return nullptr;
    for (t_object *box = jpatcher_get_firstobject(pc.getPatcher()); box;
         box = jbox_get_nextobject(box))
        if (BoxComponent *c = pc.getBoxComponent(box))
            if (focused == c || c->isParentOf(focused)) return jbox_get_object(box);
    return nullptr;
}

// Only looks up whether the object has the method; nothing is called on it.
bool focused_has(PatcherComponent &pc, const char *selector) {
    t_object *o = focused_object(pc);
    return o && zgetfn(o, S(selector));
}

// Cut, copy and copycompressed all share the Copy rule in the command table. Where they must
// differ, the command symbol tells them apart.
enum class Rule { Copy, Paste, Clear, Duplicate };

// A locked view asks the focused box's object for the command's own selector.
bool locked_enabled(PatcherComponent &pc, t_symbol *command, Rule rule) {
    if (command == S("copycompressed")) return false;
    // Cut arrives with Rule::Copy, so it has to be caught before the switch; otherwise an object
    // with only "bcopy" would enable it.
    if (command == S("cut")) return focused_has(pc, "bcut");
    switch (rule) {
    case Rule::Paste: return focused_has(pc, "bpaste");
    case Rule::Clear: return focused_has(pc, "bclear");
    // Copy and Duplicate both land here, so duplicating in a locked view depends on "bcopy".
    default: return focused_has(pc, "bcopy");
    }
}

bool unlocked_enabled(PatcherComponent &pc, Rule rule) {
    const bool boxes = pc.getBoxSelection().getNumSelected() > 0;
    switch (rule) {
    // Pasting depends on the clipboard alone, not on a selection. Kinds of 1 (text only) give 1 &
    // 6 = 0, disabled; kinds of 5 give 4, enabled.
    case Rule::Paste: return (clipboard_datatypes() & (kOldPatcher | kPatcher)) != 0;
    // Selected patch lines alone are enough for clearing, whereas cut, copy and duplicate need at
    // least one selected box.
    case Rule::Clear: return boxes || pc.getPatchlineSelection().getNumSelected() > 0;
    default: return boxes;
    }
}

bool editing_enabled(TextfieldComponent &field, Rule rule) {
    if (rule == Rule::Copy) return field.hasEditSelection();
    // Past this line only Paste is left: Clear and Duplicate are enabled throughout editing, and
    // Copy, which includes cut, needs highlighted text.
    if (rule != Rule::Paste) return true;
    const t_atom_long kinds = clipboard_datatypes();
    // A field takes text unless a patcher is on the clipboard too: kinds of 1 or 3 enable pasting,
    // 5 disables it.
    return (kinds & kText) && !(kinds & kPatcher);
}

template <Rule rule> void *enabler(t_patcherview *x, t_symbol *command) {
    if (!x->patcherComponent) return flag(false);
    PatcherComponent &pc = *x->patcherComponent;
    // Editing is tested before the lock, so an open text field decides the answer in locked and
    // unlocked views alike.
    if (TextfieldComponent *field = edited(x)) return flag(editing_enabled(*field, rule));
    if (pc.isLocked()) return flag(locked_enabled(pc, command, rule));
    return flag(unlocked_enabled(pc, rule));
}

// Turns a plain action on the patcher component into a function with the shape the command table
// needs. A view without a component ignores the command.
template <void (*act)(PatcherComponent &, t_symbol *)>
void *edit_command(t_patcherview *x, t_symbol *command) {
    if (x->patcherComponent) act(*x->patcherComponent, command);
    return nullptr;
}

void cut(PatcherComponent &pc, t_symbol *) {
    pc.cut();
}
void copy(PatcherComponent &pc, t_symbol *command) {
    // One action serves two table entries; the command symbol decides whether the copy is
    // compressed.
    pc.copy(command == S("copycompressed"));
}
void paste(PatcherComponent &pc, t_symbol *command) {
    pc.paste(command == S("contextualpaste"));
}
void clear(PatcherComponent &pc, t_symbol *) {
    pc.clear();
}
void duplicate(PatcherComponent &pc, t_symbol *) {
    pc.duplicate();
}

// "reference" opens the reference page of the selected boxes' class, or of the class the box
// being edited names; with neither there is nothing to open.
void *reference_command(t_patcherview *x, t_symbol *) {
    if (x->patcherComponent) x->patcherComponent->openReference();
    return nullptr;
}

void *reference_enabler(t_patcherview *x, t_symbol *) {
    if (!x->patcherComponent) return flag(false);
    // Either a text field in editing or a selected box is enough; the lock state plays no part.
    return flag(edited(x) || x->patcherComponent->getBoxSelection().getNumSelected() > 0);
}

// Undo and redo go to the patcher's controller, which also knows whether there is a step.
template <const char *(*selector)(t_symbol *)>
void *controller_answer(t_patcherview *x, t_symbol *command) {
    t_object *controller = x->patcher ? jpatcher_get_controller(x->patcher) : nullptr;
    // The selector function turns the command into the controller's message, and the controller's
    // result is passed on untouched. Used as an enabler, a missing controller thus reads as
    // disabled.
    return controller ? object_method(controller, S(selector(command))) : nullptr;
}

const char *step(t_symbol *command) {
    return command->s_name;
}
// The enabler counterpart of step: "undo" asks "canundo", and anything else asks "canredo", which
// holds because only undo and redo are registered with it.
const char *can_step(t_symbol *command) {
    return command == S("undo") ? "canundo" : "canredo";
}

struct EditCommand {
    const char *name;
    method action;
    method enabler;
};

} // namespace

void patcherview_addcommands(t_class *c) {
    class_addmethod(c, as_method(command_method), "command", ATOM_CCALL, 0);
    class_addmethod(c, as_method(anything_method), "anything", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(updatecommand_method), "updatecommand", ATOM_CCALL, 0);
    // Action and enabler both receive the command symbol, which lets several rows share one
    // function. A row that reuses a function must have a name that function can tell apart.
    const EditCommand commands[] = {
        {"cut", as_method(edit_command<cut>), as_method(enabler<Rule::Copy>)},
        {"copy", as_method(edit_command<copy>), as_method(enabler<Rule::Copy>)},
        {"copycompressed", as_method(edit_command<copy>), as_method(enabler<Rule::Copy>)},
        {"paste", as_method(edit_command<paste>), as_method(enabler<Rule::Paste>)},
        {"contextualpaste", as_method(edit_command<paste>), as_method(enabler<Rule::Paste>)},
        {"clr", as_method(edit_command<clear>), as_method(enabler<Rule::Clear>)},
        {"dup", as_method(edit_command<duplicate>), as_method(enabler<Rule::Duplicate>)},
        {"undo", as_method(controller_answer<step>), as_method(controller_answer<can_step>)},
        {"redo", as_method(controller_answer<step>), as_method(controller_answer<can_step>)},
        {"reference", as_method(reference_command), as_method(reference_enabler)},
    };
    for (const EditCommand &e : commands)
        class_addcommand(c, e.action, e.enabler, nullptr, e.name);
}
