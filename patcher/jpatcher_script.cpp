// jpatcher script: the patcher's "script" message, which makes, names, connects, moves and deletes
// boxes of the patcher by their scripting names.
#include <cstring>
#include <string>

#include "patcher/jboxes_internal.h"
#include "runtime/host/narrow.h"
#include "runtime/host/object.h"
#include "vek_atom.h"
#include "vek_atombuf.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_inout.h"
#include "vek_newobject.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Text of 4096 characters or more is cut to 4095.
constexpr size_t kMaxDefaultText = 4096; // the longest text "newdefault" makes a box from

// One command's atoms after the command symbol, and whether "hidden" came before it.
struct Command {
    t_jpatcher *patcher;
    t_atom_long argc;
    t_atom *argv;
    bool hidden;
    // The accessors do not check argc or types, so a command has to pass types_pass before it uses
    // them.
    t_symbol *name() const { return atom_getsym(argv); }
    t_jbox *box() const { return jpatcher_getnamedbox(patcher, name()); }
    t_atom_long num(t_atom_long i) const { return atom_getlong(argv + i); }
};

using t_scriptfn = void (*)(const Command &c);

// The first atoms' types: 's' a symbol, 'l' an integer (a float is refused).
bool types_pass(const Command &c, const char *types) {
    const t_atom_long n = static_cast<t_atom_long>(std::strlen(types));
    // This is a minimum: extra atoms are allowed and left to the command.
    if (c.argc < n) return false;
    for (t_atom_long i = 0; i < n; ++i) {
        short want = types[i] == 's' ? ATOM_SYM : ATOM_LONG;
        if (c.argv[i].a_type != want) return false;
    }
    return true;
}

// The box a made object stands in: itself when it is a box of the patcher, else the box whose
// object it is.
t_jbox *box_holding(t_jpatcher *x, t_object *o) {
    if (jpatcher_holdsbox(x, o)) return reinterpret_cast<t_jbox *>(o);
    for (t_jbox *b : jpatcher_boxes(x))
        if (jbox_get_object(&b->b_ob) == o) return b;
    return nullptr;
}

// A scripting name should lead to one box, so its present holder loses it before another box takes
// it.
void unname(t_jpatcher *x, t_symbol *name) {
    if (t_jbox *holder = jpatcher_getnamedbox(x, name))
        object_attr_setsym(&holder->b_ob, JSYM("varname"), gensym(""));
}

// The made object may be a box or the object inside one; box_holding finds the box either way. An
// object that stands in no box of this patcher is left unnamed, and the name then stays with its
// old holder.
void name_box(t_jpatcher *x, t_object *made, t_symbol *name) {
    t_jbox *b = made && object_valid(made) ? box_holding(x, made) : nullptr;
    if (!b) return;
    unname(x, name);
    t_atom a;
    atom_setsym(&a, name);
    object_attr_setvalueof(&b->b_ob, JSYM("varname"), 1, &a);
}

// Sets a value for the time of a scope and puts the old one back.
template <typename T> struct Kept {
    // A reference to the caller's variable, which must outlive this object. Restoring in the
    // destructor covers each way out of the scope, and copying is barred because a second copy
    // would restore again.
    T &place;
    T old;
    Kept(T &p, T value) : place(p), old(p) { place = value; }
    ~Kept() { place = old; }
    Kept(const Kept &) = delete;
    Kept &operator=(const Kept &) = delete;
};

// Sends the second atom to the patcher as a message with the remaining atoms as its arguments,
// then names whatever that made. The new object is taken from the message's answer, or from the
// newest-object slot when the answer is null.
void script_new(const Command &c) {
    if (!types_pass(c, "ss")) return;
    // The slot is cleared first, or an object left from an earlier creation would be taken for the
    // new one and renamed.
    t_object **newest = objectcreator_newestslot();
    *newest = nullptr;
    void *answer = nullptr;
    {
        // While the message runs, "#P" stands for this patcher, so code that looks it up finds the
        // right one. The old binding returns at the end of the block, which keeps nested creations
        // correct.
        Kept<t_object *> bound(gensym("#P")->s_thing, &c.patcher->p_ob);
        // "hidden" can only switch hiding on; without it the patcher's present setting is kept.
        Kept<t_atom_long> hide(c.patcher->p_hidenewobjects,
                               c.hidden ? 1 : c.patcher->p_hidenewobjects);
        answer =
            typedmess_checked(&c.patcher->p_ob, atom_getsym(c.argv + 1), c.argc - 2, c.argv + 2);
    }
    auto *made = static_cast<t_object *>(answer ? answer : *newest);
    if (!made) return;
    // A non-null answer need not be a living object, so it is tested before name_box uses it.
    if (!object_valid(made)) {
        error("instantiating object via scripting: name=%s", c.name()->s_name);
        return;
    }
    name_box(c.patcher, made, c.name());
}

// The atoms as box text; empty when they cannot be written.
std::string atoms_text(t_atom_long argc, const t_atom *argv) {
    char *text = nullptr;
    t_atom_long size = 0;
    // On failure there is no text to free, and callers take the empty string as nothing to make.
    if (argc < 1 || atom_gettext(argc, argv, &size, &text, 0) != VEK_ERR_NONE || !text) return "";
    std::string out = text;
    sysmem_freeptr(text);
    return out;
}

// No name is taken here: all the atoms, the first included, become the text of the new box.
void script_newobject(const Command &c) {
    if (!types_pass(c, "s")) return;
    std::string text = atoms_text(c.argc, c.argv);
    if (!text.empty()) newobject_fromtext(text.c_str(), &c.patcher->p_ob);
}

bool is_number(const t_atom *a, short type) {
    return a->a_type == type;
}

// The text inside the quotes of "@text": a quote, and the backslash that escapes one in the
// atoms' own text, each get a backslash so that the box text reads back the same atoms.
std::string escaped_quotes(const std::string &text) {
    // The text say "hi" comes out as say \"hi\", so its quotes do not end the "@text" value early.
    std::string out;
    for (char ch : text) {
        if (ch == '"' || ch == '\\') out += '\\';
        out += ch;
    }
    return out;
}

// Takes a name, an optional x and y, then a class symbol and its arguments, and composes them into
// one line of attribute text for newobject_sprintf.
void script_newdefault(const Command &c) {
    if (!types_pass(c, "s")) return;
    t_atom_long at = 1;
    std::string text = "@vekclass newobj @varname " + std::string(c.name()->s_name) + " @hidden " +
                       (c.hidden ? "1" : "0");
    // More than three atoms are needed so that a class can follow the position. With "a 10 20
    // button", at becomes 3 and the box text starts at "button". The two numbers must have the
    // same type; a mixed pair is not taken as a position, and the command then stops at the symbol
    // test.
    if (c.argc > 3 && ((is_number(c.argv + 1, ATOM_LONG) && is_number(c.argv + 2, ATOM_LONG)) ||
                       (is_number(c.argv + 1, ATOM_FLOAT) && is_number(c.argv + 2, ATOM_FLOAT)))) {
        char position[96];
        std::snprintf(position, sizeof position, " @patching_position %f %f",
                      atom_getfloat(c.argv + 1), atom_getfloat(c.argv + 2));
        text += position;
        at = 3;
    }
    // Leaves before unname, so a malformed command does not strip the name from the box that has
    // it.
    if (c.argc <= at || c.argv[at].a_type != ATOM_SYM) return;
    text += " @text \"" + escaped_quotes(atoms_text(c.argc - at, c.argv + at)) + "\"";
    if (text.size() >= kMaxDefaultText) text.resize(kMaxDefaultText - 1);
    unname(c.patcher, c.name());
    // The text goes through "%s" because it may contain percent signs, which would otherwise be
    // read as formats.
    newobject_sprintf(&c.patcher->p_ob, "%s", text.c_str());
}

// Same type and value; a value is compared by its own width, not the union's.
bool same_atom(const t_atom &a, const t_atom &b) {
    if (a.a_type != b.a_type) return false;
    switch (a.a_type) {
    case ATOM_LONG: return a.a_value.w_long == b.a_value.w_long;
    case ATOM_FLOAT: return a.a_value.w_float == b.a_value.w_float;
    default: return a.a_value.w_obj == b.a_value.w_obj;
    }
}

// Compares the box's whole text with the atoms after the name. "a dial 5" has three atoms, so the
// box text must have exactly two, dial and 5. A box without text never matches.
bool text_matches(t_jbox *b, const Command &c) {
    if (!b->b_text || !*b->b_text) return false;
    // b_text is a handle, a pointer to the pointer to the atoms, which is why the line above tests
    // both levels.
    t_atombuf *buf = *reinterpret_cast<t_atombuf **>(b->b_text);
    const t_atom_long n = c.argc - 1;
    if (buf->a_argc != n) return false;
    for (t_atom_long i = 0; i < n; ++i) {
        const t_atom &mine = buf->a_argv[i];
        const t_atom &want = c.argv[i + 1];
        if (!same_atom(mine, want)) return false;
    }
    return true;
}

t_symbol *object_class(t_jbox *b) {
    t_object *o = jbox_get_object(&b->b_ob);
    return object_classname(o ? o : &b->b_ob);
}

// Gives the name to the first box, in the order of jpatcher_boxes, whose object class and text
// both match. The return ends the search, so later matches keep their names.
void script_class(const Command &c) {
    if (!types_pass(c, "ss")) return;
    for (t_jbox *b : jpatcher_boxes(c.patcher))
        if (object_class(b) == atom_getsym(c.argv + 1) && text_matches(b, c))
            return name_box(c.patcher, &b->b_ob, c.name());
}

// n counts down on boxes of the class alone, since the class is tested first. With n = 2 the first
// match leaves 1 and the second reaches 0 and is named. An n of 0 or less names nothing.
void script_nth(const Command &c) {
    if (!types_pass(c, "ssl")) return;
    t_atom_long n = c.num(2);
    for (t_jbox *b : jpatcher_boxes(c.patcher))
        if (object_class(b) == atom_getsym(c.argv + 1) && --n == 0)
            return name_box(c.patcher, &b->b_ob, c.name());
}

// A null source counts as a missing outlet. Passing null for missing makes that case silent.
void notify_outlet(t_jbox *source, t_atom_long outlet, const char *missing) {
    auto *o = static_cast<t_outlet *>(source ? jbox_getoutlet(source, outlet) : nullptr);
    if (o)
        outlet_notify(o);
    else if (missing)
        error("%s", missing);
}

// The cord's ends as the patcher's "connect" and "disconnect" take them.
struct Ends {
    t_jbox *source;
    t_jbox *destination;
    // Source, outlet, destination, inlet, and a fifth atom that the connecting commands fill in
    // themselves.
    t_atom atoms[5];
};

// Needs a command that passed "slsl", as it reads four atoms unchecked. A name that finds no box
// leaves a null end.
Ends ends_of(const Command &c) {
    Ends e{jpatcher_getnamedbox(c.patcher, c.name()),
           jpatcher_getnamedbox(c.patcher, atom_getsym(c.argv + 2)),
           {}};
    atom_setobj(e.atoms, e.source);
    atom_setlong(e.atoms + 1, c.num(1));
    atom_setobj(e.atoms + 2, e.destination);
    atom_setlong(e.atoms + 3, c.num(3));
    return e;
}

bool can_connect(const Command &c, const Ends &e) {
    if (c.num(1) >= 0 && c.num(3) >= 0 && e.source && e.destination &&
        jbox_canconnect(e.source, c.num(1), e.destination, c.num(3)))
        return true;
    // The cord may be refused because it already exists; that is no error worth a message, but
    // nothing is sent either.
    if (jpatcher_findline(c.patcher, e.source, c.num(1), e.destination, c.num(3))) return false;
    error("script connect: can't make connection (%s %d -> %s %d)", c.name()->s_name,
          static_cast<int>(c.num(1)), atom_getsym(c.argv + 2)->s_name, static_cast<int>(c.num(3)));
    return false;
}

bool send_patcher(t_jpatcher *x, const char *selector, short argc, t_atom *argv) {
    // The patcher answers null for success, so any other answer counts as failure.
    return typedmess(&x->p_ob, gensym(selector), argc, argv) == nullptr;
}

void script_connect(const Command &c) {
    if (!types_pass(c, "slsl")) return;
    Ends e = ends_of(c);
    if (!can_connect(c, e)) return;
    // This fifth atom is sent only after "hidden"; a plain connect passes four.
    atom_setlong(e.atoms + 4, -1);
    if (send_patcher(c.patcher, "connect", c.hidden ? 5 : 4, e.atoms))
        notify_outlet(e.source, c.num(1), "script connect: NULL outlet returned");
}

// The colour goes in the fifth atom, the place that "hidden" uses in script_connect, so "hidden"
// has no effect on this command.
void script_connectcolor(const Command &c) {
    if (!types_pass(c, "slsll")) return;
    Ends e = ends_of(c);
    if (!can_connect(c, e)) return;
    atom_setlong(e.atoms + 4, c.num(4));
    if (send_patcher(c.patcher, "connect", 5, e.atoms)) notify_outlet(e.source, c.num(1), nullptr);
}

// There is no check beforehand: the patcher's answer tells whether the cord was there, and the
// outlet is notified only after a real change.
void script_disconnect(const Command &c) {
    if (!types_pass(c, "slsl")) return;
    Ends e = ends_of(c);
    if (send_patcher(c.patcher, "disconnect", 4, e.atoms))
        notify_outlet(e.source, c.num(1), nullptr);
    else
        error("script disconnect: connection not found");
}

void script_delete(const Command &c) {
    if (!types_pass(c, "s")) return;
    t_jbox *b = c.box();
    if (!b) return;
    // The name is cleared first, so it no longer leads to a box that is about to go.
    object_attr_setsym(&b->b_ob, JSYM("varname"), gensym(""));
    jpatcher_deleteobj(c.patcher, &b->b_ob);
}

// The message atoms after the name: "int" or "float" for one number, "list" for numbers
// first, else the first symbol and its arguments.
void send_message(t_object *to, t_atom_long argc, t_atom *argv) {
    if (argc < 1 || !to) return;
    // typedmess takes its count as a short, so a longer argc has to be brought into that range
    // before the call.
    short n = narrow_clamped<short>(argc);
    if (argv->a_type == ATOM_LONG || argv->a_type == ATOM_FLOAT) {
        const char *alone = argv->a_type == ATOM_LONG ? "int" : "float";
        // "5" is sent as int, "5 6" as list, and "set 3" goes to the branch below as the message
        // set with one argument.
        typedmess(to, gensym(argc == 1 ? alone : "list"), n, argv);
    } else if (argv->a_type == ATOM_SYM) {
        typedmess(to, atom_getsym(argv), narrow_clamped<short>(n - 1), argv + 1);
    }
}

// The message goes to the object inside the box, or to the box when it has none; script_sendbox
// addresses the box in both cases.
void script_send(const Command &c) {
    if (!types_pass(c, "s")) return;
    t_jbox *b = c.box();
    if (!b) return;
    t_object *o = jbox_get_object(&b->b_ob);
    send_message(o ? o : &b->b_ob, c.argc - 1, c.argv + 1);
}

void script_sendbox(const Command &c) {
    if (!types_pass(c, "s")) return;
    if (t_jbox *b = c.box()) send_message(&b->b_ob, c.argc - 1, c.argv + 1);
}

// The type check refuses floats, so positions are whole numbers; they replace the old position,
// while script_offset adds to it.
void script_move(const Command &c) {
    if (!types_pass(c, "sll")) return;
    t_pt pt = {static_cast<double>(c.num(1)), static_cast<double>(c.num(2))};
    if (t_jbox *b = c.box()) jbox_set_patching_position(&b->b_ob, &pt);
}

void script_offset(const Command &c) {
    if (!types_pass(c, "sll")) return;
    // Only "patching_rect" is shifted.
    if (t_jbox *b = c.box())
        jpatcher_offsetboxrect(static_cast<double>(c.num(1)), static_cast<double>(c.num(2)),
                               JSYM("patching_rect"), b);
}

void script_size(const Command &c) {
    if (!types_pass(c, "sll")) return;
    t_size size = {static_cast<double>(c.num(1)), static_cast<double>(c.num(2))};
    if (t_jbox *b = c.box()) jbox_set_patching_size(&b->b_ob, &size);
}

// Places the first box relative to the second. The third atom picks the corner to measure from,
// and the last two are the distances.
void script_offsetfrom(const Command &c) {
    if (!types_pass(c, "sslll")) return;
    t_jbox *b = c.box();
    t_jbox *ref = jpatcher_getnamedbox(c.patcher, atom_getsym(c.argv + 1));
    if (!b || !ref) return;
    t_rect r{};
    jbox_get_patching_rect(&ref->b_ob, &r);
    t_pt pt = {r.x + static_cast<double>(c.num(3)), r.y + static_cast<double>(c.num(4))};
    // Nonzero measures from the lower right corner. For a box at 10, 20 of size 50 by 22 and
    // distances of 5, 5, zero gives 15, 25 and nonzero gives 65, 47.
    if (c.num(2)) {
        pt.x += r.width;
        pt.y += r.height;
    }
    jbox_set_patching_position(&b->b_ob, &pt);
}

// Setter and value are template arguments, so each pairing is a plain function that fits
// t_scriptfn and can stand in kCommands.
template <t_errcode (*Set)(t_object *, t_atom_long), t_atom_long Value>
void script_flag(const Command &c) {
    if (!types_pass(c, "s")) return;
    if (t_jbox *b = c.box()) Set(&b->b_ob, Value);
}

// The patcher does the reordering; this sends it the selector with the box as the single argument.
template <const char *Selector> void script_zorder(const Command &c) {
    if (!types_pass(c, "s")) return;
    t_jbox *b = c.box();
    if (!b) return;
    t_atom a;
    atom_setobj(&a, b);
    typedmess(&c.patcher->p_ob, gensym(Selector), 1, &a);
}

// Named arrays are needed because a string literal cannot be a template argument.
constexpr char kBringToFront[] = "bringtofront";
constexpr char kSendToBack[] = "sendtoback";

void script_background(const Command &c) {
    if (!types_pass(c, "sl")) return;
    if (t_jbox *b = c.box()) jbox_set_background(&b->b_ob, c.num(1));
}

// The first box made by the message takes the name and gives its definition to the named box,
// which keeps its id, place and cords.
void replace_with(t_jpatcher *x, t_jbox *old, t_object *made, t_symbol *name) {
    object_attr_setsym(&old->b_ob, JSYM("varname"), gensym(""));
    // The name moves before the definition is written, so the dictionary that replaces the old box
    // carries it.
    object_attr_setsym(made, JSYM("varname"), name);
    t_dictionary *d = dictionary_new();
    t_atom a;
    atom_setobj(&a, made);
    jpatcher_appendboxsubset(x, d, 1, &a);
    // The new box was needed only for its definition. It is freed before "replace" runs, so that
    // two boxes never hold the name together.
    object_free(made);
    t_atom args[2];
    atom_setobj(args, d);
    atom_setobj(args + 1, old);
    typedmess(&x->p_ob, JSYM("replace"), 2, args);
    // The dictionary is still owned here, so the "replace" handler must not keep it after
    // returning.
    object_free(d);
}

// Runs the rest of the command as a message to the patcher and collects the boxes it makes. If
// none appear, the named box is left as it was.
void script_replace(const Command &c) {
    if (!types_pass(c, "ss")) return;
    t_jbox *old = c.box();
    if (!old) return;
    // Must come before the message, since jpatcher_addnewobject records boxes only while a
    // collection is open.
    jpatcher_beginnewobjects(c.patcher);
    t_atom answer;
    object_method_typed(&c.patcher->p_ob, atom_getsym(c.argv + 1), c.argc - 2, c.argv + 2, &answer);
    t_atom_long count = 0;
    t_atom *made = nullptr;
    if (jpatcher_getnewobjects(c.patcher, &count, &made) == VEK_ERR_NONE && count > 0)
        replace_with(c.patcher, old,
                     atom_getobj(made) ? static_cast<t_object *>(atom_getobj(made)) : nullptr,
                     c.name());
    // Null when nothing was collected. The collection is closed on this path as well, or later
    // boxes would go on being recorded.
    if (made) sysmem_freeptr(made);
    jpatcher_endnewobjects(c.patcher);
}

struct ScriptCommand {
    const char *name;
    t_scriptfn run;
};

// A new command needs just a row here and a function that checks its own atoms with types_pass.
constexpr ScriptCommand kCommands[] = {
    {"new", script_new},
    {"newobject", script_newobject},
    {"newdefault", script_newdefault},
    {"class", script_class},
    {"nth", script_nth},
    {"connect", script_connect},
    {"connectcolor", script_connectcolor},
    {"disconnect", script_disconnect},
    {"delete", script_delete},
    {"send", script_send},
    {"sendbox", script_sendbox},
    {"move", script_move},
    {"offset", script_offset},
    {"size", script_size},
    {"offsetfrom", script_offsetfrom},
    {"hide", script_flag<jbox_set_hidden, 1>},
    {"show", script_flag<jbox_set_hidden, 0>},
    {"ignoreclick", script_flag<jbox_set_ignoreclick, 1>},
    {"respondtoclick", script_flag<jbox_set_ignoreclick, 0>},
    {"bringtofront", script_zorder<kBringToFront>},
    {"sendtoback", script_zorder<kSendToBack>},
    {"background", script_background},
    {"replace", script_replace},
};

void *script(t_jpatcher *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    if (argc < 1 || !argv || argv->a_type != ATOM_SYM) return nullptr;
    bool hidden = argv->a_value.w_sym == JSYM("hidden");
    // "hidden" alone, or followed by something that is not a symbol, has no command to run.
    if (hidden && (argc < 2 || argv[1].a_type != ATOM_SYM)) return nullptr;
    t_atom *at = argv + (hidden ? 1 : 0);
    t_symbol *command = atom_getsym(at);
    // For "hidden connect a 0 b 0", at points to connect, so argc is 6 - 1 - 1 = 4 and argv starts
    // at a.
    Command c{x, static_cast<t_atom_long>(argc - (at - argv) - 1), at + 1, hidden};
    // An unknown command matches no row and is ignored without a message.
    for (const ScriptCommand &k : kCommands)
        if (command == gensym(k.name)) k.run(c);
    return nullptr;
}

} // namespace

void jpatcher_addscriptmethods(t_class *c) {
    // ATOM_LISTARGS matches script's parameters of selector, count and atoms; the cast hides any
    // mismatch from the compiler.
    class_addmethod(c, reinterpret_cast<method>(script), "script", ATOM_LISTARGS, 0);
}
