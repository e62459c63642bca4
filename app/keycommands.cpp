// key commands: atom lists the application object stores under two keys, the outer one second in
// "definecommand" and first in "lookupcommand", and the instruction texts of those lists.
#include "app/keycommands.h"

#include <map>
#include <vector>

#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Keeps atom lists in a two-level table and their instruction texts in a second map keyed by the
// list's own pointer, so a text belongs to one list and not to its keys. definecommand fills the
// table, defineinstructions attaches a text to a list already there, and both lookups answer
// through rv. keycommand_matchitem uses no table: it judges the list it is given.
struct KeyCommands {
    std::map<t_symbol *, std::map<t_symbol *, t_atomarray *>> commands; // outer, then inner key
    std::map<t_atomarray *, t_symbol *> instructions;
};

KeyCommands &keycommands() {
    static auto *k = new KeyCommands;
    return *k;
}

// An atom that is not a symbol counts as the empty symbol, so all numeric keys share one entry.
t_symbol *key_of(const t_atom *a) {
    return atom_gettype(a) == ATOM_SYM ? atom_getsym(a) : gensym("");
}

// The list stored under the outer and inner keys, or null.
t_atomarray *stored(t_symbol *outer, t_symbol *inner) {
    KeyCommands &k = keycommands();
    auto table = k.commands.find(outer);
    if (table == k.commands.end()) return nullptr;
    auto found = table->second.find(inner);
    return found == table->second.end() ? nullptr : found->second;
}

void *definecommand(t_object *, t_symbol *, short ac, t_atom *av) {
    if (ac < 3) return nullptr;
    std::vector<t_atom> list(2);
    // The list opens with the number of atoms after the third argument, then a zero. Five
    // arguments give 2, 0 and arguments three to five.
    atom_setlong(&list[0], ac - 3);
    atom_setlong(&list[1], 0);
    list.insert(list.end(), av + 2, av + ac);
    t_atomarray *&slot = keycommands().commands[key_of(av + 1)][key_of(av)];
    if (slot) {
        // The text goes before the list is freed: its key is the list's address, which a later
        // list could receive and so inherit the old text.
        keycommands().instructions.erase(slot);
        object_free(slot);
    }
    slot = atomarray_new(static_cast<t_atom_long>(list.size()), list.data());
    return nullptr;
}

void *lookupcommand(t_object *, t_symbol *, short ac, t_atom *av, t_atom *rv) {
    if (!rv) return nullptr;
    atom_setsym(rv, gensym(""));
    if (ac < 2) return nullptr;
    // The answer is the table's own list, which the next definecommand with the same keys frees.
    if (t_atomarray *list = stored(key_of(av), key_of(av + 1))) atom_setobj(rv, list);
    return nullptr;
}

void *defineinstructions(t_object *, t_symbol *, short ac, t_atom *av) {
    if (ac < 3) return nullptr;
    // Without a stored list the text is dropped, so definecommand must come first, and again after
    // each redefinition.
    if (t_atomarray *list = stored(key_of(av), key_of(av + 1)))
        keycommands().instructions[list] = key_of(av + 2);
    return nullptr;
}

void *lookupinstructions(t_object *, t_symbol *, short ac, t_atom *av, t_atom *rv) {
    if (!rv) return nullptr;
    atom_setsym(rv, gensym(""));
    if (ac < 2) return nullptr;
    t_atomarray *list = stored(key_of(av), key_of(av + 1));
    // A missing list yields the same end iterator as a missing text, so both leave the empty
    // symbol in rv.
    auto found = list ? keycommands().instructions.find(list) : keycommands().instructions.end();
    if (found != keycommands().instructions.end()) atom_setsym(rv, found->second);
    return nullptr;
}

} // namespace

void keycommands_addmessages(t_class *c) {
    class_addmethod(c, as_method(definecommand), "definecommand", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(lookupcommand), "lookupcommand", ATOM_LISTRESULT, 0);
    class_addmethod(c, as_method(defineinstructions), "definecommandinstructions", ATOM_LISTARGS,
                    0);
    class_addmethod(c, as_method(lookupinstructions), "lookupcommandinstructions", ATOM_LISTRESULT,
                    0);
}

bool keycommand_matchitem(t_atomarray *list, t_symbol *name_space) {
    // This test precedes the null check, so "box" accepts even a null list.
    if (name_space == gensym("box")) return true;
    t_atom third, fourth;
    // Index 2 is the first atom after the two that definecommand puts in front, its own third
    // argument.
    if (!list || atomarray_getindex(list, 2, &third) != VEK_ERR_NONE) return false;
    if (key_of(&third) == gensym("keycommandmenu")) return true;
    if (key_of(&third) != gensym("insertobj")) return false;
    if (atomarray_getindex(list, 3, &fourth) != VEK_ERR_NONE) atom_setsym(&fourth, gensym(""));
    return class_findbyname(name_space, key_of(&fourth)) != nullptr;
}
