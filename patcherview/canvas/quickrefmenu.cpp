// quick-reference popup: a box's entries and actions in a popup menu next to it, the clue
// window following the highlighted entry, the chosen entry's box made and connected.
#include "patcherview/canvas/quickrefmenu.h"

#include <algorithm>

#include "graphics/jpopupmenu.h"
#include "patcher/jbox_quickref.h"
#include "runtime/host/servicehooks.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "tools/clue.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_jfont.h"
#include "vek_object.h"
#include "vek_preferences.h"
#include "vek_refpage.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// The popup's look.
constexpr double kFontSize = 11.5;
constexpr t_jrgba kText = {0.239, 0.208, 0.208, 1};
constexpr t_jrgba kBackground = {0.957, 0.984, 0.843, 1};
constexpr t_jrgba kHighlightText = {0.239, 0.208, 0.208, 1};
constexpr t_jrgba kHighlightBackground = {0.847, 0.867, 0.753, 1};
constexpr t_jrgba kHeader = {0.5, 0.5, 0.5, 1};
constexpr t_jrgba kFrozen = {57.0 / 255, 93.0 / 255, 157.0 / 255, 1};
// At most this many atoms of a frozen attribute's value follow its entry.
constexpr t_atom_long kFrozenAtoms = 4;
// The actions, in order after the entries.
constexpr const char *kActions[] = {"Open %s Help File", "Open %s Reference",
                                    "Search for %s in File Browser", "Send Message..."};
// Must match the length of kActions: jbox_quickref_choose counts back from the end of the list by
// this number to find where the actions begin.
constexpr t_atom_long kActionCount = 4;

t_symbol *S(const char *s) {
    return gensym(s);
}

// Cuts out the name an entry starts with: "  size {12}" gives "size", so a frozen value added to
// the text does no harm. Without a later space the count runs past the end and substr stops at the
// last character; blank text gives an empty string.
std::string firstword(const std::string &text) {
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    return text.substr(start, text.find(' ', start) - start);
}

// Null for a missing or an empty description. The action items exist just when this gives a name,
// and jbox_quickref_choose asks again to know whether they are in the list.
t_symbol *helpname(t_object *box) {
    t_symbol *name = object_attr_getsym(box, S("description"));
    return name && *name->s_name ? name : nullptr;
}

std::string tr(const char *text) {
    return translation_hooks().gensym_tr(text)->s_name;
}

// Who is asked about a highlighted entry: the box's object, and the box itself.
struct ClueContext {
    t_object *box;
    const std::vector<QuickrefItem> *items;
};

// Reads one attribute of an attribute, such as its label, and answers null unless it is a symbol
// with text. The atoms can be freed before the return because symbols are interned and outlive
// them.
t_symbol *attrattr(t_object *x, t_symbol *name, const char *key) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    object_attr_attr_getvalueof(x, name, S(key), &ac, &av);
    t_symbol *s = ac > 0 && av && av->a_type == ATOM_SYM ? av->a_value.w_sym : nullptr;
    sysmem_freeptr(av);
    return s && *s->s_name ? s : nullptr;
}

// The clue of an entry: its first word as headline; "label: description", the label or the
// description of the attribute of that name; nothing else shows.
void showclue(void *data, const char *, t_atom_long itemid, char, char, char, void *) {
    auto *c = static_cast<ClueContext *>(data);
    // Entries are numbered from 1 in list order, so id 3 is found at index 2; an id outside the
    // list empties the clue window.
    if (itemid < 1 || itemid > static_cast<t_atom_long>(c->items->size())) {
        jclue_set("", -1, "");
        return;
    }
    std::string word = firstword((*c->items)[static_cast<size_t>(itemid - 1)].text);
    t_object *x = jbox_get_object(c->box);
    // The box answers for attributes its object does not have, and for a box without an object.
    if (!x || !object_attr_get(x, S(word.c_str()))) x = c->box;
    t_symbol *label = attrattr(x, S(word.c_str()), "label");
    t_symbol *description = attrattr(x, S(word.c_str()), "description");
    if (!label && !description) {
        jclue_set("", -1, "");
        return;
    }
    std::string text = label ? label->s_name : "";
    // A label "Size" and a description "Width in units" show as "Size: Width in units"; either one
    // alone shows without the colon.
    if (description) text += (label ? ": " : "") + std::string(description->s_name);
    jclue_set(word.c_str(), 0, text.c_str());
}

void look(t_jpopupmenu *menu) {
    // An unset or empty preference falls back to Arial.
    t_symbol *family = preferences_getsym("system_fontname");
    t_jfont *font =
        jfont_create(family && *family->s_name ? family->s_name : "Arial",
                     JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, kFontSize);
    jpopupmenu_setfont(menu, font);
    jfont_destroy(font);
    jpopupmenu_setcolors(menu, kText, kBackground, kHighlightText, kHighlightBackground);
    jpopupmenu_setheadercolor(menu, &kHeader);
}

void fill(t_jpopupmenu *menu, const std::vector<QuickrefItem> &items) {
    for (const QuickrefItem &item : items) {
        t_jrgba frozen = kFrozen;
        // The order of the tests matters: headers are taken out first, then an empty text becomes
        // a separator, and what remains is an item that can be chosen.
        if (item.header)
            jpopupmenu_addheader(menu, item.text.c_str());
        else if (item.text.empty())
            jpopupmenu_addseperator(menu);
        else
            jpopupmenu_additem(menu, item.id, item.text.c_str(), item.frozen ? &frozen : nullptr, 0,
                               item.disabled ? 1 : 0, nullptr);
    }
}

// The object an entry's attribute belongs to: the box's object when it has the attribute, else
// the box.
t_object *attribute_owner(t_object *box, t_symbol *name) {
    t_object *x = jbox_get_object(box);
    return x && object_attr_get(x, name) ? x : box;
}

// " {value}" with at most four atoms of the frozen value, or "" when the attribute is not frozen.
std::string frozen_suffix(t_object *x, t_symbol *name) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getfrozenvalueof(x, name, 1, &ac, &av) != VEK_ERR_NONE) return {};
    char *text = nullptr;
    t_atom_long size = 0;
    std::string shown;
    if (ac > 0 && av &&
        atom_gettext(std::min(ac, kFrozenAtoms), av, &size, &text, 0) == VEK_ERR_NONE && text)
        shown = text;
    sysmem_freeptr(text);
    sysmem_freeptr(av);
    // A frozen value that yields no text still gives " {}", which is not empty, so the caller can
    // tell a frozen attribute by the result alone.
    return " {" + shown + "}";
}

// Whether the clicked inlet refuses the message: the object that receives at that inlet (the
// box's object at the first) answers "checkin" with nonzero.
bool refused(t_object *box, t_atom_long inlet, t_symbol *word) {
    t_object *x = jbox_get_object(box);
    if (!x) return false;
    t_object *receiver = x;
    // Inlets count from 0. The first is served by the object itself, and a later one by its own
    // inlet object, when there is one; without it nothing is refused.
    if (inlet > 0) {
        t_inlet *in = inlet_nth(x, inlet);
        if (!in) return false;
        receiver = reinterpret_cast<t_object *>(in);
    }
    // A receiver without a "checkin" method cannot refuse, so the entry stays enabled.
    if (!zgetfn(receiver, S("checkin"))) return false;
    return object_method(receiver, S("checkin"), word) != nullptr;
}

void openquery(t_object *box) {
    t_object *x = jbox_get_object(box);
    // Searches by class name, taken from the box's object or, without one, from the box: a class
    // "foo" gives "ezquery name contains foo".
    std::string query =
        "ezquery name contains " + std::string(object_classname(x ? x : box)->s_name);
    // The application object is found through the symbol it is bound to; when nothing is bound, no
    // browser opens.
    t_object *app = S("vek")->s_thing;
    if (!app) return;
    t_atom av[2];
    atom_setsym(av, S("@default_query"));
    atom_setsym(av + 1, S(query.c_str()));
    object_method_typed(app, S("newfilebrowser"), 2, av, nullptr);
}

} // namespace

std::vector<QuickrefItem> jbox_quickref_menuitems(t_atom_long flags, t_object *box,
                                                  t_atom_long inlet) {
    // Bit 1 of the flags adds the box's own attributes and bit 2 the blanks, so mode 3 asks for
    // both and mode 0 for neither.
    t_atom_long collect = QUICKREF_POPUP | ((flags & 1) ? QUICKREF_JBOXATTR : 0) |
                          ((flags & 2) ? QUICKREF_BLANKS : 0);
    std::vector<std::string> entries = jbox_quickref_entries(box, collect, flags & 1);
    std::vector<QuickrefItem> items;
    t_atom_long id = 0;
    for (const std::string &e : entries) {
        // Headers and blank entries use up a number too, which keeps the id one above the index
        // for each entry. An entry that ends in a colon is a header.
        QuickrefItem item{++id, e, !e.empty() && e.back() == ':'};
        if (const std::string word = firstword(e); !item.header && !word.empty()) {
            const std::string frozen =
                frozen_suffix(attribute_owner(box, S(word.c_str())), S(word.c_str()));
            item.frozen = !frozen.empty();
            // The suffix starts with a space, so firstword still finds the bare name in the longer
            // text.
            item.text += frozen;
            item.disabled = refused(box, inlet, S(word.c_str()));
        }
        items.push_back(item);
    }
    t_symbol *help = helpname(box);
    if (!help) return items;
    // This header gets id 0 and does not advance the count, so after 5 entries the actions have
    // ids 6 to 9.
    items.push_back({0, tr("Actions:"), true});
    for (const char *action : kActions) {
        std::string text = tr(action);
        size_t at = text.find("%s");
        // An action without the placeholder, such as "Send Message...", keeps its text as it is.
        if (at != std::string::npos) text.replace(at, 2, help->s_name);
        items.push_back({++id, text, false});
    }
    return items;
}

void jbox_quickref_choose(const std::vector<QuickrefItem> &items, t_atom_long id, t_object *box,
                          t_object *view, t_atom_long inlet) {
    // Works out the number of entries from the end of the list: 10 items with a help name are 5
    // entries, the header and 4 actions, and id 7 is then action 2. The items must come from
    // jbox_quickref_menuitems for the same box.
    t_atom_long entries =
        static_cast<t_atom_long>(items.size()) - (helpname(box) ? kActionCount + 1 : 0);
    // A menu closed without a choice gives 0 and ends here.
    if (id < 1 || id > entries + (helpname(box) ? kActionCount : 0)) return;
    if (id <= entries) {
        std::string word = firstword(items[static_cast<size_t>(id - 1)].text);
        // A blank entry has no first word, and no box is made for it.
        if (!word.empty()) jbox_quickref_makebox(box, view, inlet, S(word.c_str()));
        return;
    }
    // The case numbers follow the order of kActions, so both have to be changed together.
    switch (id - entries) {
    case 1: object_method(box, S("help")); break;
    case 2:
        object_method(box, S("reference"));
        patchercomponent_keyhooks().openrefpage(helpname(box));
        break;
    case 3: openquery(box); break;
    default:
        if (view) object_method(view, S("sendboxmsg"), box);
        break;
    }
}

void jbox_quickref_popup(t_atom_long flags, t_object *box, t_object *view, t_atom_long inlet) {
    if (!box) return;
    std::vector<QuickrefItem> items = jbox_quickref_menuitems(flags, box, inlet);
    t_jpopupmenu *menu = jpopupmenu_create();
    if (!menu) return;
    look(menu);
    fill(menu, items);
    // The context points to the local item list, so it may be used only until this function
    // returns.
    ClueContext context{box, &items};
    // The listener is one shared instance; it is set just before the popup opens and reset as soon
    // as it closes, or a later menu would call showclue with a pointer to a dead local.
    JPopupMenuListener &listener = JPopupMenuListener::instance();
    listener.callback = showclue;
    listener.data = &context;
    t_atom_long chosen = jpopupmenu_popup_atbox(view, menu, box);
    listener.callback = nullptr;
    listener.data = nullptr;
    // Empties the clue left by the last highlighted entry.
    jclue_set("", -1, "");
    jpopupmenu_destroy(menu);
    // Runs after the menu is destroyed; the choice needs just the id and the item list.
    jbox_quickref_choose(items, chosen, box, view, inlet);
}

void quickrefmenu_show(BoxComponent &box, int mode, int inlet) {
    jbox_quickref_popup(mode, box.getBox(), box.getPatcherComponent().getView(), inlet);
}
