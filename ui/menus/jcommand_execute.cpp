// command execution: a chosen item's command sends its message to its receiver inside a
// user-interface event context; and the command's hint in the clue window.
#include "ui/menus/jmenu_internal.h"

#include <vector>

#include "runtime/host/object.h"
#include "tools/clue.h"
#include "vek_atom.h"
#include "vek_eventcontext.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

t_object *bound(t_symbol *s) {
    auto *x = static_cast<t_object *>(s->s_thing);
    return x && object_valid(x) ? x : nullptr;
}

// Keeps the object as the menu layer's current command object while a command runs.
class CommandObjectScope {
  public:
    explicit CommandObjectScope(t_object *x) : saved_(jmenu_tables().commandobject) {
        jmenu_tables().commandobject = x;
    }
    ~CommandObjectScope() { jmenu_tables().commandobject = saved_; }
    CommandObjectScope(const CommandObjectScope &) = delete;
    CommandObjectScope &operator=(const CommandObjectScope &) = delete;

  private:
    t_object *saved_;
};

class EventContextScope {
  public:
    explicit EventContextScope(t_object *x)
        : record_(eventcontext_new(EVENTCONTEXT_UI, EVENTCONTEXT_VARIANT_COMMAND, x)) {
        if (record_) record_->previous = eventcontext_push(record_);
    }
    ~EventContextScope() {
        if (record_) eventcontext_pop();
    }
    EventContextScope(const EventContextScope &) = delete;
    EventContextScope &operator=(const EventContextScope &) = delete;

  private:
    t_eventcontext *record_;
};

// The atoms of a command's message: longs, or a symbol first.
class Message {
  public:
    Message &add(t_atom_long value) {
        atoms_.emplace_back();
        atom_setlong(&atoms_.back(), value);
        return *this;
    }
    Message &add(t_symbol *s) {
        atoms_.emplace_back();
        atom_setsym(&atoms_.back(), s);
        return *this;
    }
    // A command's own method (class_addcommand) answers through a result atom and is refused
    // without one, so one is always given.
    void send(t_object *receiver, t_symbol *selector) {
        t_atom answer{};
        object_method_typed(receiver, selector, static_cast<t_atom_long>(atoms_.size()),
                            atoms_.data(), &answer);
    }

  private:
    std::vector<t_atom> atoms_;
};

// Without a menu item (a toolbar button, or a command run by name) the command's own state,
// which its items and buttons show, stands for the check mark.
void send_toggle(t_jcommand *cmd, t_jmenuitem *item, t_object *receiver) {
    const bool checked = item ? jmenuitem_checked(item) : cmd->checked != 0;
    Message().add(checked ? 0 : 1).send(receiver, cmd->name);
    if (cmd->flags & JCOMMAND_QUIETTOGGLE) return;
    if (t_object *app = bound(gensym("vek")))
        object_method_typed(app, gensym("optionsdirty"), 0, nullptr, nullptr);
}

void send_enumerated(t_jcommand *cmd, t_jmenuitem *item, t_atom_long id, t_object *receiver) {
    Message message;
    message.add(gensym(item ? item->text.c_str() : "")).add(id);
    if (cmd->extra != jmenu_empty()) message.add(cmd->extra);
    message.add(item ? item->enumvalue : 0).send(receiver, cmd->name);
}

void send_plain(t_jcommand *cmd, t_jmenuitem *item, t_atom_long id, t_object *receiver) {
    const bool inverted = cmd->invmsg != jmenu_empty() && item && cmd->invlabel != jmenu_empty() &&
                          item->text == cmd->invlabel->s_name;
    Message().add(id).send(receiver, inverted ? cmd->invmsg : cmd->name);
}

t_jmenuitem *item_of(t_atom_long id) {
    const auto &items = jmenu_tables().itemsbyid;
    const auto found = items.find(id);
    return found == items.end() ? nullptr : found->second;
}

} // namespace

t_object *jcommand_receiver(t_jcommand *cmd, t_object *x) {
    if (cmd->target == gensym("window")) return x;
    if (cmd->target == gensym("owner")) {
        return x ? jmenu_askobject(x, "getassoc") : bound(gensym("owner"));
    }
    return bound(cmd->target);
}

t_atom_long jcommand_execute(t_jcommand *cmd, t_atom_long itemid, t_object *x) {
    t_jmenuitem *item = item_of(itemid);
    t_object *receiver = jcommand_receiver(cmd, x);
    if (!receiver) return -1;
    const CommandObjectScope current(x);
    if (cmd->flags & JCOMMAND_TOGGLE)
        send_toggle(cmd, item, receiver);
    else if (cmd->enummsg != jmenu_empty())
        send_enumerated(cmd, item, itemid, receiver);
    else
        send_plain(cmd, item, itemid, receiver);
    return 0;
}

t_atom_long jmenu_process(t_atom_long itemid, t_object *target) {
    t_jcommand *cmd = jcommand_lookup_byitemid(itemid);
    if (!cmd) return -1;
    const EventContextScope context(target);
    return jcommand_execute(cmd, itemid, target);
}

void jcommand_setclue(t_jcommand *x, t_symbol *name) {
    if (!x) return;
    t_symbol *key = x->cluename != jmenu_empty() ? x->cluename : x->name;
    t_symbol *headline = nullptr;
    t_symbol *text = nullptr;
    if (!jclue_lookup(gensym("commands"), key, &headline, &text) || !text->s_name[0]) {
        jclue_set("", -1, "");
        return;
    }
    t_symbol *title = headline->s_name[0] ? headline : (name && name->s_name[0] ? name : x->label);
    jclue_set(title->s_name, 0, text->s_name);
}

void jcommand_setclue_byid(t_atom_long itemid) {
    jcommand_setclue(jcommand_lookup_byitemid(itemid), nullptr);
}
