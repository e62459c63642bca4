// command attributes: the attributes a command declares, whose "name", "number" and "index"
// kinds move the check mark among the command's items when their value changes.
#include "ui/menus/jmenu_internal.h"

#include <cstdlib>
#include <cstring>

#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_sysmenu.h"

namespace {

// Attribute flags of a declared attribute: not settable and hidden from the user.
constexpr t_atom_long kDeclaredFlags = 0x303;

using Matcher = bool (*)(const t_jmenuitem *item, t_atom_long index, const t_atom &value);

// The value must be a symbol equal to the item's whole text.
bool match_name(const t_jmenuitem *item, t_atom_long, const t_atom &value) {
    return atom_gettype(&value) == ATOM_SYM && item->text == atom_getsym(&value)->s_name;
}

bool match_number(const t_jmenuitem *item, t_atom_long, const t_atom &value) {
    if (atom_gettype(&value) != ATOM_LONG && atom_gettype(&value) != ATOM_FLOAT) return false;
    // Only the leading number of the text counts, so "12 pt" matches 12. Text that starts with no
    // number reads as 0 and matches the value 0.
    return std::strtol(item->text.c_str(), nullptr, 10) == atom_getlong(&value);
}

// The index counts from 0 over all the menu's items, those of other commands included.
bool match_index(const t_jmenuitem *, t_atom_long index, const t_atom &value) {
    if (atom_gettype(&value) != ATOM_LONG && atom_gettype(&value) != ATOM_FLOAT) return false;
    return index == atom_getlong(&value);
}

void check_matching(t_jcommand *cmd, Matcher match, const t_atom &value, bool check) {
    for (t_jmenu *menu : *cmd->menus) {
        const auto &items = *menu->items;
        for (size_t i = 0; i < items.size(); ++i) {
            t_jmenuitem *item = items[i];
            if (item->command != cmd || item->kind != JMENUITEM_COMMAND) continue;
            // The vector counts from 0 and the system menu from 1: index value 2 matches items[2],
            // which is checked at position 3.
            if (match(item, static_cast<t_atom_long>(i), value))
                sysmenu_checkitem(menu->sysmenu, static_cast<t_atom_long>(i + 1), check ? 1 : 0);
        }
    }
}

void *filter(Matcher match, t_object *o, t_object *attr, t_atom_long ac, t_atom *av) {
    // The cast relies on ob being the first member of t_jcommand, and on declare giving these
    // filters only to a command's attributes.
    auto *cmd = reinterpret_cast<t_jcommand *>(o);
    t_atom_long oldc = 0;
    t_atom *oldv = nullptr;
    object_attr_getvalueof(o, reinterpret_cast<t_attribute *>(attr)->a_name, &oldc, &oldv);
    // The object must still hold the old value here. The old mark is cleared before the new one is
    // set; in the other order, setting the same value again would remove its mark.
    if (oldc > 0 && oldv) check_matching(cmd, match, oldv[0], false);
    // The value was read into a null pointer, so its memory was allocated by the call and is freed
    // here.
    if (oldv) sysmem_freeptr(oldv);
    if (ac > 0 && av) check_matching(cmd, match, av[0], true);
    return nullptr;
}

// A filter has no parameter for the matcher, so each kind has its own small function that supplies
// it.
void *filter_name(t_object *o, t_object *attr, t_atom_long ac, t_atom *av) {
    return filter(match_name, o, attr, ac, av);
}

void *filter_number(t_object *o, t_object *attr, t_atom_long ac, t_atom *av) {
    return filter(match_number, o, attr, ac, av);
}

void *filter_index(t_object *o, t_object *attr, t_atom_long ac, t_atom *av) {
    return filter(match_index, o, attr, ac, av);
}

// Null for any other type: declare still adds the attribute, but changing it moves no check marks.
method filter_of(t_symbol *type) {
    if (type == gensym("name")) return as_method(filter_name);
    if (type == gensym("number")) return as_method(filter_number);
    if (type == gensym("index")) return as_method(filter_index);
    return nullptr;
}

void declare(t_jcommand *x, t_symbol *name, t_symbol *type) {
    t_atom zero;
    atom_setlong(&zero, 0);
    t_object *attr = attribute_new_atoms(name->s_name, gensym("atom"), kDeclaredFlags, 1, &zero);
    if (!attr) return;
    if (object_addattr(&x->ob, attr) != VEK_ERR_NONE) {
        // Once added, the attribute belongs to the command; only when adding fails must it be
        // freed here.
        object_free(attr);
        return;
    }
    if (method proc = filter_of(type)) attr_addfilterset_proc(attr, proc);
}

} // namespace

// The count is of pairs, not atoms: a count of 2 reads four atoms, name, type, name, type. Pairs
// with an empty name are skipped.
void jcommand_declareattributes(t_jcommand *x, t_atom_long count, t_atom *pairs) {
    if (!pairs) return;
    for (t_atom_long i = 0; i < count; ++i) {
        t_symbol *name = atom_getsym(&pairs[2 * i]);
        if (name && name->s_name[0]) declare(x, name, atom_getsym(&pairs[2 * i + 1]));
    }
}
