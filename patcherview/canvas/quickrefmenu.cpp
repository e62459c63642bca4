// quick-reference popup: a box's entries and actions in a popup menu next to it, the clue
// window following the highlighted entry, the chosen entry's box made and connected.
#include "patcherview/canvas/quickrefmenu.h"

#include "graphics/jpopupmenu.h"
#include "patcher/jbox_quickref.h"
#include "runtime/core/apphooks.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "tools/clue.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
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
// The actions, in order after the entries.
constexpr const char *kActions[] = {"Open %s Help File", "Open %s Reference",
                                    "Search for %s in File Browser", "Send Message..."};
constexpr t_atom_long kActionCount = 4;

t_symbol *S(const char *s) {
    return gensym(s);
}

std::string firstword(const std::string &text) {
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    return text.substr(start, text.find(' ', start) - start);
}

t_symbol *helpname(t_object *box) {
    t_symbol *name = object_attr_getsym(box, S("description"));
    return name && *name->s_name ? name : nullptr;
}

std::string tr(const char *text) {
    return apphooks().gensym_tr(text)->s_name;
}

// Who is asked about a highlighted entry: the box's object, and the box itself.
struct ClueContext {
    t_object *box;
    const std::vector<QuickrefItem> *items;
};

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
    if (itemid < 1 || itemid > static_cast<t_atom_long>(c->items->size())) {
        jclue_set("", -1, "");
        return;
    }
    std::string word = firstword((*c->items)[static_cast<size_t>(itemid - 1)].text);
    t_object *x = jbox_get_object(c->box);
    if (!x || !object_attr_get(x, S(word.c_str()))) x = c->box;
    t_symbol *label = attrattr(x, S(word.c_str()), "label");
    t_symbol *description = attrattr(x, S(word.c_str()), "description");
    if (!label && !description) {
        jclue_set("", -1, "");
        return;
    }
    std::string text = label ? label->s_name : "";
    if (description) text += (label ? ": " : "") + std::string(description->s_name);
    jclue_set(word.c_str(), 0, text.c_str());
}

void look(t_jpopupmenu *menu) {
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
        if (item.header)
            jpopupmenu_addheader(menu, item.text.c_str());
        else if (item.text.empty())
            jpopupmenu_addseperator(menu);
        else
            jpopupmenu_additem(menu, item.id, item.text.c_str(), nullptr, 0, 0, nullptr);
    }
}

void openquery(t_object *box) {
    t_object *x = jbox_get_object(box);
    std::string query =
        "ezquery name contains " + std::string(object_classname(x ? x : box)->s_name);
    t_object *app = S("vek")->s_thing;
    if (!app) return;
    t_atom av[2];
    atom_setsym(av, S("@default_query"));
    atom_setsym(av + 1, S(query.c_str()));
    object_method_typed(app, S("newfilebrowser"), 2, av, nullptr);
}

} // namespace

std::vector<QuickrefItem> jbox_quickref_menuitems(t_atom_long flags, t_object *box) {
    t_atom_long collect = QUICKREF_POPUP | ((flags & 1) ? QUICKREF_JBOXATTR : 0) |
                          ((flags & 2) ? QUICKREF_BLANKS : 0);
    std::vector<std::string> entries = jbox_quickref_entries(box, collect, flags & 1);
    std::vector<QuickrefItem> items;
    t_atom_long id = 0;
    for (const std::string &e : entries)
        items.push_back({++id, e, !e.empty() && e.back() == ':'});
    t_symbol *help = helpname(box);
    if (!help) return items;
    items.push_back({0, tr("Actions:"), true});
    for (const char *action : kActions) {
        std::string text = tr(action);
        size_t at = text.find("%s");
        if (at != std::string::npos) text.replace(at, 2, help->s_name);
        items.push_back({++id, text, false});
    }
    return items;
}

void jbox_quickref_choose(const std::vector<QuickrefItem> &items, t_atom_long id, t_object *box,
                          t_object *view, t_atom_long inlet) {
    t_atom_long entries =
        static_cast<t_atom_long>(items.size()) - (helpname(box) ? kActionCount + 1 : 0);
    if (id < 1 || id > entries + (helpname(box) ? kActionCount : 0)) return;
    if (id <= entries) {
        std::string word = firstword(items[static_cast<size_t>(id - 1)].text);
        if (!word.empty()) jbox_quickref_makebox(box, view, inlet, S(word.c_str()));
        return;
    }
    switch (id - entries) {
    case 1: object_method(box, S("help")); break;
    case 2: object_method(box, S("reference")); break;
    case 3: openquery(box); break;
    default:
        if (view) object_method(view, S("sendboxmsg"), box);
        break;
    }
}

void jbox_quickref_popup(t_atom_long flags, t_object *box, t_object *view, t_atom_long inlet) {
    if (!box) return;
    std::vector<QuickrefItem> items = jbox_quickref_menuitems(flags, box);
    t_jpopupmenu *menu = jpopupmenu_create();
    if (!menu) return;
    look(menu);
    fill(menu, items);
    ClueContext context{box, &items};
    JPopupMenuListener &listener = JPopupMenuListener::instance();
    listener.callback = showclue;
    listener.data = &context;
    t_atom_long chosen = jpopupmenu_popup_atbox(view, menu, box);
    listener.callback = nullptr;
    listener.data = nullptr;
    jclue_set("", -1, "");
    jpopupmenu_destroy(menu);
    jbox_quickref_choose(items, chosen, box, view, inlet);
}

void quickrefmenu_show(BoxComponent &box, int mode, int inlet) {
    jbox_quickref_popup(mode, box.getBox(), box.getPatcherComponent().getView(), inlet);
}
