// box drops: what a box accepts of a drag (attribute and message names, prototypes of its class,
// colours, and whatever its object offers), the actions a drop onto it runs, the roles it
// answers as "droprole", and the context menu a right click opens in a locked patcher.
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "patcher/jaccessors_internal.h"
#include "patcher/jbox_drop.h"
#include "patcher/jboxes_internal.h"
#include "patcher/jdrag.h"
#include "patcher/jpatchercontroller.h"
#include "patcher/jpatchercontroller_edit.h"
#include "runtime/host/nativecall.h"
#include "transport/parameter.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_fileformat.h"
#include "vek_jfont.h"
#include "vek_jpatchercontroller.h"
#include "vek_jpopupmenu.h"
#include "vek_object.h"
#include "vek_parameter.h"
#include "vek_post.h"
#include "vek_preferences.h"
#include "vek_prototype.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Decides which drag actions a box offers, runs the one that is dropped, and builds the context
// menu of a locked box. The accept functions add offers to the drag, each naming a method of the
// box class and an optional symbol; the drop then runs through jdrag_dodrop, and the action
// functions do the work through the patcher controller. Actions that make a box open a controller
// transaction, place and connect the new box, then close it. The drop view kept in the box during
// a drop decides whether the locked or unlocked roles are answered. The menu puts parameter items
// before the object's own items and routes the choice by that split.
constexpr t_atom_long kBoxMenuMax = 256;  // items of the locked context menu
constexpr size_t kBoxMenuNameMax = 256;   // bytes of one item name
constexpr double kBoxMenuFontSize = 10.5; // points, times the font scale
constexpr const char *kConnectLabel = "Connect a message box to this object";

t_symbol *jboxdrop_sym(const char *s) {
    return gensym(s);
}

// Valid only for an object that is the head of a box record; nothing is checked here.
t_jbox *jboxdrop_box(t_object *x) {
    return reinterpret_cast<t_jbox *>(x);
}

// The view's own lock state wins over the patcher's. With neither a view nor a patcher the box
// counts as unlocked.
bool jboxdrop_locked(t_object *view, t_object *box) {
    t_object *v = view ? view : jbox_get_patcher(box);
    return v && object_attr_getlong(v, jboxdrop_sym("locked")) != 0;
}

// The names the drag's items carry ("getname"), in order; items without one are skipped.
std::vector<t_symbol *> jboxdrop_names(t_jdrag *drag) {
    std::vector<t_symbol *> names;
    // A drag without an item list gives an empty result. Because nameless items are skipped, a
    // position in the result need not be the item's index in the drag.
    for (size_t i = 0; drag->items && i < drag->items->size(); ++i) {
        std::string name = jdrag_getitemstring(drag, static_cast<t_atom_long>(i), false, false);
        if (!name.empty()) names.push_back(gensym(name.c_str()));
    }
    return names;
}

void jboxdrop_offer(t_jdrag *drag, t_object *box, const char *message, const char *label,
                    t_symbol *argument) {
    jdrag_add(drag, box, jboxdrop_sym(message), jdrag_label(label, {}).c_str(), argument);
}

// Chooses between two offers. If the object has every name as an attribute, or the box has every
// one, the attribute action is offered. Otherwise the first name that is not an attribute of the
// object must be a message it understands, or the drag is refused. For "gain" and "bang" on an
// object with only a gain attribute, on a box with neither, "bang" is that name and zgetfn
// decides.
bool jboxdrop_accept_names(t_jdrag *drag, t_object *box, t_object *object) {
    std::vector<t_symbol *> names = jboxdrop_names(drag);
    if (names.empty()) return false;
    t_symbol *first_other = nullptr;
    bool all_box = true;
    for (t_symbol *n : names) {
        // Only the first name the object lacks is kept, and it alone is tested as a message below;
        // later ones are not looked at.
        if (!object_attr_get(object, n) && !first_other) first_other = n;
        if (!object_attr_get(box, n)) all_box = false;
    }
    if (first_other && !all_box) {
        if (!zgetfn(object, first_other)) return false;
        jboxdrop_offer(drag, box, "drag_connectmessage", kConnectLabel, nullptr);
    } else {
        jboxdrop_offer(drag, box, "drag_attr_connectmessage", kConnectLabel, nullptr);
    }
    return true;
}

// A prototype file name without its folder and its patcher-like suffix.
std::string jboxdrop_prototypename(const char *path) {
    std::string name = path ? path : "";
    // Both separators are searched, so "a/b\c.x" leaves "c.x" whichever style the path uses.
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    constexpr short kTypeCount = 6;
    t_atom_long types[kTypeCount] = {
        VEK_FOURCC('J', 'S', 'O', 'N'), VEK_FOURCC('v', 'e', 'k', 'b'),
        VEK_FOURCC('T', 'E', 'X', 'T'), VEK_FOURCC('Z', 'i', 'f', 'X'),
        VEK_FOURCC('m', 'P', 'r', 'j'), VEK_FOURCC('m', 'Z', 'i', 'p')};
    // The suffix is stripped in place, so the name goes into a writable, null-terminated copy.
    // Returning buffer.data() builds a new string up to the first null, which gives the shortened
    // name and outlives the buffer.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back(0);
    fileformat_stripsuffix_ex(kTypeCount, buffer.data(), types, 0);
    return buffer.data();
}

// Looks only at the first item. The prototype has to exist for the class of the object in the box,
// not merely as a file, so a prototype of another class is refused.
bool jboxdrop_accept_prototype(t_jdrag *drag, t_object *box, t_object *object) {
    std::string name = jboxdrop_prototypename(jdrag_getitemstring(drag, 0, false, false));
    if (name.empty() || !prototype_exists(object_classname(object), gensym(name.c_str())))
        return false;
    std::string label = jdrag_label("Apply the %s prototype to this object", {name.c_str()});
    jdrag_add(drag, box, jboxdrop_sym("drag_applyprototype"), label.c_str(), nullptr);
    return true;
}

// Every "rgba" attribute of the box but "color" offers itself, labelled by its "label".
bool jboxdrop_accept_color(t_jdrag *drag, t_object *box) {
    t_atom_long count = 0;
    t_symbol **names = nullptr;
    // The name array belongs to this function once filled and is freed after the loop; the symbols
    // in it stay usable as offer arguments.
    if (object_attr_getnames(box, &count, &names) != VEK_ERR_NONE || !names) return false;
    bool offered = false;
    for (t_atom_long i = 0; i < count; ++i) {
        t_symbol *n = names[i];
        if (n == jboxdrop_sym("color")) continue;
        t_symbol *style = nullptr;
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        // The value must be a non-empty list starting with a symbol before it is read; anything
        // else leaves style null, which fails the "rgba" test below.
        if (object_attr_attr_getvalueof(box, n, jboxdrop_sym("style"), &ac, &av) == VEK_ERR_NONE &&
            ac > 0 && atom_gettype(av) == ATOM_SYM)
            style = atom_getsym(av);
        // Freed before the continue below, so skipped attributes leak nothing. The style symbol
        // was already taken out and does not live in the atom memory.
        if (av) sysmem_freeptr(av);
        if (style != jboxdrop_sym("rgba")) continue;
        // The attribute's name stands in when the label is missing, not a symbol or empty. An
        // attribute "bgcolor" labelled "Background" is offered as "Set Background", without a
        // label as "Set bgcolor".
        t_symbol *label = n;
        ac = 0;
        // The pointer still holds the style value's freed memory; without this reset the next call
        // would be handed it, and a failed call would lead to a second free.
        av = nullptr;
        if (object_attr_attr_getvalueof(box, n, jboxdrop_sym("label"), &ac, &av) == VEK_ERR_NONE &&
            ac > 0 && atom_gettype(av) == ATOM_SYM && *atom_getsym(av)->s_name)
            label = atom_getsym(av);
        if (av) sysmem_freeptr(av);
        std::string text = jdrag_label("Set %s", {label->s_name});
        // The attribute symbol travels as the offer's argument, and jboxdrop_applycolor takes it
        // as the attribute to set. One drag can therefore carry an offer for each colour of the
        // box.
        jdrag_add(drag, box, jboxdrop_sym("drag_applycolor"), text.c_str(), n);
        offered = true;
    }
    sysmem_freeptr(names);
    return offered;
}

// An object without the method answers 0 and is not called. The method itself may add offers to
// the drag before it returns.
t_ptr_int jboxdrop_ask(t_object *object, const char *selector, t_jdrag *drag, t_object *view) {
    if (!zgetfn(object, jboxdrop_sym(selector))) return 0;
    return reinterpret_cast<t_ptr_int>(object_method(object, jboxdrop_sym(selector), drag, view));
}

// A locked box leaves the whole decision to its object. In an unlocked one the roles are tried in
// order: names, prototype, colour, and only a drag with none of these reaches the object's
// "acceptsdrag_unlocked". A matched role is final: if its function refuses the drag, the object is
// not asked afterwards.
t_ptr_int jboxdrop_acceptsdrag(t_object *box, t_jdrag *drag, t_object *view) {
    if (!drag) return 0;
    const bool locked = jboxdrop_locked(view, box);
    // The target depends on the lock state, and null means that the box takes no drags in that
    // state.
    t_object *object = jbox_getdragtarget(box, locked ? 1 : 0);
    if (!object) return 0;
    if (locked) return jboxdrop_ask(object, "acceptsdrag_locked", drag, view) != 0;
    if (jdrag_matchdragrole(drag, jboxdrop_sym("attribute"), 0) ||
        jdrag_matchdragrole(drag, jboxdrop_sym("message"), 0))
        return jboxdrop_accept_names(drag, box, object);
    if (jdrag_matchdragrole(drag, jboxdrop_sym("prototype"), 0))
        return jboxdrop_accept_prototype(drag, box, object);
    if (jdrag_matchdragrole(drag, jboxdrop_sym("color"), 0))
        return jboxdrop_accept_color(drag, box);
    return jboxdrop_ask(object, "acceptsdrag_unlocked", drag, view) != 0;
}

void *jboxdrop_dragdrop(t_object *box, t_jdrag *drag, t_object *view, void *, t_atom_long px,
                        t_atom_long py) {
    t_jbox *b = jboxdrop_box(box);
    // Held only while the drop runs, so that a "droprole" read during it uses the lock state of
    // the view dropped on; outside a drop the getter falls back to the patcher.
    b->b_dropview = view;
    jdrag_dodrop(drag, box, view, static_cast<double>(px), static_cast<double>(py));
    // The hilite is cleared before the redraw, so the box is drawn without it.
    b->b_draghilite = 0;
    jbox_redraw(b);
    b->b_dropview = nullptr;
    return nullptr;
}

// The actions.

t_object *jboxdrop_controller(t_object *box) {
    t_object *patcher = jbox_get_patcher(box);
    return patcher ? jpatcher_get_controller(patcher) : nullptr;
}

// The new box's outlet 0 to the box's inlet 0; the box and the cord are one undoable step.
void jboxdrop_connect(t_object *box, t_jbox *made) {
    // A null box is accepted, so callers can pass on a failed creation without testing it. The
    // caller must have the transaction open for box and cord to be undone together.
    if (!made) return;
    t_jpatcher *p = reinterpret_cast<t_jpatcher *>(jbox_get_patcher(box));
    if (p) jpatcher_connectboxes(made, p, 0, jboxdrop_box(box), 0, 0, false);
}

// A box made by the patcher's handler for the item (placed above this box), connected to it
// while the controller holds the item as its current drop item.
void jboxdrop_patcher_connect(t_object *box, t_jdrag *drag, t_atom_long index, t_object *view,
                              const char *handler) {
    t_object *patcher = jbox_get_patcher(box);
    t_object *controller = jboxdrop_controller(box);
    // Everything is checked before the transaction opens; from there on no path returns early, so
    // each begin meets its end.
    if (!patcher || !controller || !zgetfn(patcher, jboxdrop_sym(handler))) return;
    jpatchercontroller_begintransaction(controller, "drag");
    // The location is set only around the handler call. Left set, it would also place boxes that
    // later actions make from the same drag.
    jdrag_setboxlocation(drag, jboxdrop_box(box));
    auto *made = static_cast<t_jbox *>(
        object_method(patcher, jboxdrop_sym(handler), drag, index, view, nullptr));
    jdrag_setboxlocation(drag, nullptr);
    if (made) {
        // The drop item is set only if a box was made, and cleared again before the transaction
        // ends, so the controller does not keep pointing at an object of a finished drag.
        jpatchercontroller_setdropitem(controller, jdrag_getobject(drag, index));
        jboxdrop_connect(box, made);
        jpatchercontroller_setdropitem(controller, nullptr);
    }
    jpatchercontroller_endtransaction(controller);
}

void *jboxdrop_attr_connectmessage(t_object *box, t_jdrag *drag, t_atom_long index, t_object *view,
                                   t_symbol *) {
    jboxdrop_patcher_connect(box, drag, index, view, "drag_attr_attrui");
    return nullptr;
}

void *jboxdrop_connectmessage(t_object *box, t_jdrag *drag, t_atom_long index, t_object *view,
                              t_symbol *) {
    jboxdrop_patcher_connect(box, drag, index, view, "drag_message");
    return nullptr;
}

// A message box of the selector and the atoms, placed above the box and connected to it.
void jboxdrop_message_connect(t_object *box, t_jdrag *drag, t_object *view, t_symbol *selector,
                              t_atom_long argc, t_atom *argv) {
    t_object *controller = jboxdrop_controller(box);
    if (!controller || !selector) return;
    jpatchercontroller_begintransaction(controller, "drag");
    jdrag_setboxlocation(drag, jboxdrop_box(box));
    t_jbox *made = jdrag_createmessage(drag, view, selector, argc, argv);
    jdrag_setboxlocation(drag, nullptr);
    // If no message box was made this does nothing, and the transaction is still closed below.
    jboxdrop_connect(box, made);
    jpatchercontroller_endtransaction(controller);
}

// The offer's argument is the whole message: it becomes the selector, with no arguments, and the
// dragged item is not read.
void *jboxdrop_generic_connectmessage(t_object *box, t_jdrag *drag, t_atom_long, t_object *view,
                                      t_symbol *message) {
    jboxdrop_message_connect(box, drag, view, message, 0, nullptr);
    return nullptr;
}

// "<message> <item>": the message an object reads the dragged file with, and the file.
void *jboxdrop_jbox_connect(t_object *box, t_jdrag *drag, t_atom_long index, t_object *view,
                            t_symbol *message) {
    t_atom a;
    atom_setsym(&a, gensym(jdrag_getitemstring(drag, index, false, false)));
    // With the message "read" and the item "a.wav" the new box holds "read a.wav". Without a
    // message the item's text is itself the selector, and the box holds just "a.wav".
    if (message)
        jboxdrop_message_connect(box, drag, view, message, 1, &a);
    else
        jboxdrop_message_connect(box, drag, view, atom_getsym(&a), 0, nullptr);
    return nullptr;
}

// The selector with the item's text, to the box's object.
void *jboxdrop_jbox_message(t_object *box, t_jdrag *drag, t_atom_long index, t_object *,
                            t_symbol *selector) {
    // A box without an object of its own receives the message itself. The method is looked up
    // first, so a selector the receiver lacks is dropped silently.
    t_object *to = jbox_get_object(box) ? jbox_get_object(box) : box;
    if (!selector || !zgetfn(to, selector)) return nullptr;
    t_atom a;
    atom_setsym(&a, gensym(jdrag_getitemstring(drag, index, false, false)));
    object_method_typed(to, selector, 1, &a, nullptr);
    return nullptr;
}

void *jboxdrop_applyprototype(t_object *box, t_jdrag *drag, t_atom_long index, t_object *,
                              t_symbol *) {
    // The name is cut the same way as in jboxdrop_accept_prototype, so the prototype applied has
    // the name whose existence was tested there.
    std::string name = jboxdrop_prototypename(jdrag_getitemstring(drag, index, false, false));
    t_object *controller = jboxdrop_controller(box);
    if (controller && !name.empty())
        jpatchercontroller_applyprototype(jboxdrop_box(box), controller, gensym(name.c_str()));
    return nullptr;
}

void *jboxdrop_applycolor(t_object *box, t_jdrag *drag, t_atom_long, t_object *,
                          t_symbol *attribute) {
    // The colour comes from the first item whatever index was dropped. That item must be an object
    // with a "color" attribute; a drag of plain text changes nothing.
    t_object *item = jdrag_getobject(drag, 0);
    t_object *controller = jboxdrop_controller(box);
    if (!item || !controller || !attribute) return nullptr;
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    if (object_attr_getvalueof(item, jboxdrop_sym("color"), &argc, &argv) == VEK_ERR_NONE &&
        argc > 0) {
        t_atom target;
        atom_setobj(&target, box);
        // The atoms are passed with their own count, so the attribute gets as many components as
        // the item's colour has. The box is the only target.
        jpatchercontroller_setattr_objects(argc, controller, 1, &target, attribute, argv);
    }
    // Freed outside the test, so a value that came back with a zero count is released too.
    if (argv) sysmem_freeptr(argv);
    return nullptr;
}

// "droprole": the locked roles of the object, or "box" and its unlocked roles.
void *jboxdrop_droprole(t_object *box, void *, t_atom_long *ac, t_atom **av) {
    t_jbox *b = jboxdrop_box(box);
    // The roles come from the object in the box, or from the box itself when it holds none.
    t_object *object = b->b_firstin ? b->b_firstin : box;
    t_object *view = b->b_dropview ? b->b_dropview : jbox_get_patcher(box);
    const bool locked = view && object_attr_getlong(view, jboxdrop_sym("locked")) != 0;
    t_atom_long n = 0;
    t_atom *roles = nullptr;
    object_attr_getvalueof(object, jboxdrop_sym(locked ? "droprole_locked" : "droprole_unlocked"),
                           &n, &roles);
    std::vector<t_atom> out;
    // "box" comes first and is present even if the object names no roles. A locked box answers
    // only what its object lists, which may be nothing.
    if (!locked) {
        t_atom a;
        atom_setsym(&a, jboxdrop_sym("box"));
        out.push_back(a);
    }
    for (t_atom_long i = 0; roles && i < n; ++i)
        out.push_back(roles[i]);
    // The atoms were copied into out, so the object's array can go before the result is allocated.
    if (roles) sysmem_freeptr(roles);
    char alloc = 0;
    if (atom_alloc_array(static_cast<t_atom_long>(out.size()), ac, av, &alloc) != VEK_ERR_NONE)
        return nullptr;
    *ac = static_cast<t_atom_long>(out.size());
    for (size_t i = 0; i < out.size(); ++i)
        (*av)[i] = out[i];
    return nullptr;
}

// The locked context menu.

struct BoxMenuItems {
    // Each entry of names points into one of these buffers, so buffers must not be resized and the
    // struct not copied: a copy's names would still point into the original. The functions here
    // pass it by reference or hand out its arrays.
    std::vector<std::vector<char>> buffers =
        std::vector<std::vector<char>>(kBoxMenuMax, std::vector<char>(kBoxMenuNameMax, 0));
    std::vector<char *> names;
    // Starts at 0, so an item whose flag its writer leaves alone appears disabled.
    std::vector<char> enabled = std::vector<char>(kBoxMenuMax, 0);
    BoxMenuItems() {
        for (auto &b : buffers)
            names.push_back(b.data());
    }
};

t_jrgba jboxdrop_menucolor(const char *name, t_jrgba fallback) {
    // Starting from the fallback means a colour the lookup does not set keeps the value passed in.
    t_jrgba c = fallback;
    object_parameter_color_get(nullptr, jboxdrop_sym(name), &c);
    return c;
}

t_atom_long jboxdrop_popup(t_jpopupmenu *menu, t_object *box, t_object *view) {
    return jpopupmenu_popup_nearbox(menu, box, view, 0);
}

// Fills the menu from the items: "---" a separator, the others numbered from 1.
void jboxdrop_fillmenu(t_jpopupmenu *menu, BoxMenuItems &items, t_atom_long count) {
    t_symbol *fontname = preferences_getsym("system_fontname");
    t_jfont *font = jfont_create(fontname && *fontname->s_name ? fontname->s_name : "", 0, 0,
                                 kBoxMenuFontSize * jgraphics_getfontscale());
    if (font) {
        jpopupmenu_setfont(menu, font);
        jfont_destroy(font);
    }
    const t_jrgba fg = jboxdrop_menucolor("control_fg", {0, 0.019608, 0.078431, 1});
    const t_jrgba bg = jboxdrop_menucolor("control_text_bg", {0.909804, 0.909804, 0.909804, 1});
    const t_jrgba hi = jboxdrop_menucolor("selection", {0.976471, 0.823529, 0.054902, 1});
    jpopupmenu_setcolors(menu, fg, bg, fg, hi);
    // Separators use up a number too: "A", "---", "B" give A number 1 and B number 3. An item's
    // number less one is thus its index in the arrays, which the dispatch after the popup relies
    // on.
    for (t_atom_long i = 0; i < count; ++i) {
        if (std::strcmp(items.names[static_cast<size_t>(i)], "---") == 0) {
            jpopupmenu_addseperator(menu);
            continue;
        }
        jpopupmenu_additem(menu, i + 1, items.names[static_cast<size_t>(i)], nullptr, 0,
                           items.enabled[static_cast<size_t>(i)] ? 0 : 1, nullptr);
    }
}

// Lists, shows and dispatches in one call. Returns the number of items listed as a pointer-sized
// value, null if there are none; the count says nothing about whether an item was chosen.
void *jboxdrop_boxcontextmenu(t_object *box, t_object *view) {
    t_jbox *b = jboxdrop_box(box);
    t_object *object = b->b_firstin ? b->b_firstin : box;
    BoxMenuItems items;
    // Stays 0 unless the box has parameters enabled; the object's items then start at index 0.
    t_atom_long params = 0;
    if (object_attr_getlong(box, jboxdrop_sym("parameter_enable")))
        object_parameter_contextmenu_items(box, &params, items.names.data(), items.enabled.data(),
                                           kBoxMenuMax);
    t_atom_long own = 0;
    // The object writes its names and flags from index params onward into the same arrays, and is
    // told how much room is left after the parameter items.
    method m = zgetfn(object, jboxdrop_sym("locked_contextmenu"));
    if (m && params < kBoxMenuMax)
        m(object, &own, params, items.names.data(), items.enabled.data(), kBoxMenuMax - params);
    // The count comes from the object, so it is held between 0 and the room left; a larger one
    // would make the fill loop read past the arrays.
    own = own < 0 ? 0 : (own > kBoxMenuMax - params ? kBoxMenuMax - params : own);
    const t_atom_long count = params + own;
    if (count == 0) return nullptr;
    t_jpopupmenu *menu = jpopupmenu_create();
    if (!menu) return reinterpret_cast<void *>(count);
    jboxdrop_fillmenu(menu, items, count);
    // Goes through the hook, so a test can supply a choice without showing a menu.
    const t_atom_long chosen = jbox_dropmenuhooks().popup(menu, box, view);
    jpopupmenu_destroy(menu);
    // With 3 parameter items and 2 of the object's, choice 4 goes to the object, still as 4, with
    // null lists to mark it as a choice. Choice 2 goes to the parameter action as index 1, and 0,
    // a dismissed menu, does nothing.
    if (chosen > params && m)
        m(object, nullptr, params, nullptr, nullptr, chosen);
    else if (chosen > 0)
        object_parameter_contextmenu_action(box, chosen - 1);
    return reinterpret_cast<void *>(count);
}

} // namespace

// The hook table is built on first use and returned by reference, so assigning to its popup member
// changes what every later menu calls.
JboxDropMenuHooks &jbox_dropmenuhooks() {
    static JboxDropMenuHooks hooks{jboxdrop_popup};
    return hooks;
}

void jbox_adddropmethods(t_class *c) {
    class_addmethod(c, as_method(jboxdrop_acceptsdrag), "acceptsdrag", ATOM_CCALL, 0);
    class_addmethod(c, as_method(jboxdrop_dragdrop), "dragdrop", ATOM_CCALL, 0);
    // The names must match the strings the accept functions pass to jdrag_add; an offer under a
    // name missing here would have no method in the box class. Two names share
    // jboxdrop_jbox_message and so behave alike.
    const struct {
        const char *name;
        method m;
    } actions[] = {
        {"drag_attr_connectmessage", as_method(jboxdrop_attr_connectmessage)},
        {"drag_connectmessage", as_method(jboxdrop_connectmessage)},
        {"drag_generic_connectmessage", as_method(jboxdrop_generic_connectmessage)},
        {"drag_applyprototype", as_method(jboxdrop_applyprototype)},
        {"drag_jbox_message", as_method(jboxdrop_jbox_message)},
        {"drag_newobj_message", as_method(jboxdrop_jbox_message)},
        {"drag_jbox_connect", as_method(jboxdrop_jbox_connect)},
        {"drag_applycolor", as_method(jboxdrop_applycolor)},
    };
    for (const auto &a : actions)
        class_addmethod(c, a.m, a.name, ATOM_CCALL, 0);
    class_addmethod(c, as_method(jboxdrop_boxcontextmenu), "boxcontextmenu", ATOM_CCALL, 0);
}

void *jbox_droprole_get(t_object *box, void *attr, t_atom_long *ac, t_atom **av) {
    return jboxdrop_droprole(box, attr, ac, av);
}
