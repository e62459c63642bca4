// jdrag: drag descriptions, the live drags a description may name, their items and drop actions,
// the choice among the actions at a drop, the boxes a drop creates and the kept colour drags.
#include "patcher/jdrag.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchercontroller.h"
#include "patcher/jpatchercontroller_ops.h"
#include "runtime/host/servicehooks.h"
#include "runtime/host/atom.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_jmouse.h"
#include "vek_jpatcher.h"
#include "vek_jpatchercontroller.h"
#include "vek_jpopupmenu.h"
#include "vek_newobject.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_patcherview.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr t_atom_long kAltKey = 8;      // the program's modifier bit of the Alt key
constexpr size_t kDescriptionMax = 32;  // a 64-bit number in hexadecimal and the end
constexpr size_t kItemStringMax = 4096; // a full path name, quoted and escaped
// A box made relative to a set box location goes this far above the top of that box's rectangle: a
// top at 200 gives 160.
constexpr double kBoxLocationRise = 40;
constexpr t_atom_long kItemStep = 30; // between the boxes of the items of one drop

t_class *g_class = nullptr;
t_class *g_colorclass = nullptr;
// Every drag made and not yet freed, with the number its description names: a description is
// followed only to one of these, and numbers are never given twice, so the description of a freed
// drag never names a later drag that took its memory.
std::map<t_jdrag *, unsigned long long> g_live;
// The inverse of g_live. jdrag_new and jdrag_free change both maps together, because
// jdrag_tostring reads one and jdrag_fromstring the other.
std::unordered_map<unsigned long long, t_jdrag *> g_bynumber;
// Counted up before use, so the first drag is 1 and the description "0" names no drag.
unsigned long long g_lastnumber = 0;
// One buffer shared by all descriptions: the text jdrag_tostring answers is overwritten by its
// next call, so a caller that keeps it must copy it.
char g_description[kDescriptionMax];
// Shared in the same way by jdrag_getitemstring; a longer name is cut to fit.
char g_itemstring[kItemStringMax];

// The colour drags, by the colour's 8-bit ARGB text; kept for the run.
struct t_colordrag {
    t_object ob;
    t_symbol *dragrole;
    double color[4];
    // The drag's entry in g_colordrags, which colordrag_free takes out.
    t_symbol *key;
};
// Never destroyed: the drags stay reachable until the process ends.
std::map<t_symbol *, t_jdrag *> &g_colordrags = *new std::map<t_symbol *, t_jdrag *>();

t_atom_long toolkit_modifiers() {
    return jkeyboard_getcurrentmodifiers();
}

// The default chooser: shows the labels as a menu at the global point and answers the chosen place
// from 0, negative for none. Menu items are numbered from 1, so choosing the third label gives 3
// and answers 2.
t_atom_long popup_choice(const std::vector<std::string> &labels, t_atom_long x, t_atom_long y) {
    t_jpopupmenu *menu = jpopupmenu_create();
    if (!menu) return -1;
    // The style hook is optional; the default hooks set only the modifiers and the chooser.
    if (jdrag_hooks().style) jdrag_hooks().style(menu, kJdragMenuFontSize);
    for (size_t i = 0; i < labels.size(); ++i)
        jpopupmenu_additem(menu, static_cast<t_atom_long>(i + 1), labels[i].c_str(), nullptr, 0, 0,
                           nullptr);
    t_pt where{static_cast<double>(x), static_cast<double>(y)};
    t_atom_long chosen = jpopupmenu_popup(menu, where, 0);
    jpopupmenu_destroy(menu);
    return chosen - 1;
}

void *jdrag_newmethod() {
    return jdrag_new();
}

// Forgets the drag's number first, so its description leads nowhere from here on. Deleting the
// vectors frees the records only; the item objects belong to whoever added them.
void *jdrag_free(t_jdrag *x) {
    if (auto found = g_live.find(x); found != g_live.end()) {
        g_bynumber.erase(found->second);
        g_live.erase(found);
    }
    delete x->items;
    delete x->actions;
    delete x->collection;
    x->items = nullptr;
    x->actions = nullptr;
    x->collection = nullptr;
    return nullptr;
}

// The global point places the action menu in jdrag_dodrop; the drop position in the view is kept
// apart, in dropx and dropy.
void *setglobalcoords_method(t_jdrag *x, t_atom_long px, t_atom_long py) {
    x->globalx = px;
    x->globaly = py;
    return nullptr;
}

t_ptr_int matchdragrole_method(t_jdrag *x, t_symbol *role, t_atom_long flags) {
    return jdrag_matchdragrole(x, role, flags);
}

t_object *getobject_method(t_jdrag *x, t_atom_long index) {
    return jdrag_getobject(x, index);
}

// What a drag source outside this layer uses: adding an item and the description.
void *additem_method(t_jdrag *x, t_object *object) {
    // A null object adds no item, so it cannot make a role match over all items fail.
    if (object) jdrag_additem(x, object);
    return nullptr;
}

const char *tostring_method(t_jdrag *x) {
    return jdrag_tostring(x);
}

// The first atom of the object's "dragrole", or null when it has none that is a symbol.
t_symbol *role_of(t_object *object) {
    if (!object) return nullptr;
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    if (object_attr_getvalueof(object, JSYM("dragrole"), &argc, &argv) != VEK_ERR_NONE)
        return nullptr;
    t_symbol *role = argc > 0 && atom_gettype(argv) == ATOM_SYM ? atom_getsym(argv) : nullptr;
    // The attribute's values came back in a block that is ours to free; the symbol taken from it
    // stays valid, as symbols are not part of the block.
    if (argv) sysmem_freeptr(argv);
    return role;
}

// The object writes its name through the pointer, so the name stays null when there is no object
// or it has no "getname".
t_symbol *name_of(t_object *object) {
    t_symbol *name = nullptr;
    if (object && zgetfn(object, JSYM("getname"))) object_method(object, JSYM("getname"), &name);
    return name;
}

bool has_white(const char *s) {
    // The cast matters: isspace is undefined for the negative values a plain char can have in
    // non-ASCII text.
    for (; *s; ++s)
        if (std::isspace(static_cast<unsigned char>(*s))) return true;
    return false;
}

// Each "%s" of the text in turn replaced by the next of the texts ("" when none is left).
std::string fill(const std::string &text, std::initializer_list<const char *> texts) {
    std::string out;
    auto next = texts.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
            // A null text counts as empty. Texts beyond the last "%s" are ignored, which lets
            // offer_read pass both path and message to a label that has room for the path alone. A
            // "%" before any other letter is copied as it is.
            if (next != texts.end()) out += *next ? *next : "";
            if (next != texts.end()) ++next;
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

// Actions and files-query records.

bool collecting(const t_jdrag *x) {
    return x->collection != nullptr;
}

// Gives the message to the roles recorded since the last message. If the target tests roles A and
// B and then adds "read", both get "read" and collected becomes 2; a role C tested next gets only
// the message added after it. A second message with no new role between changes nothing.
void give_message(t_jdrag *x, t_symbol *message) {
    auto &records = *x->collection;
    for (size_t i = static_cast<size_t>(x->collected); i < records.size(); ++i)
        records[i].message = message;
    x->collected = static_cast<t_atom_long>(records.size());
}

// The box is found under "#B" in the object's obex; null for an object that is not in a box.
t_object *box_of(t_object *object) {
    t_object *box = nullptr;
    if (object_obex_lookup(object, JSYM("#B"), &box) != VEK_ERR_NONE) return nullptr;
    return box;
}

// No box or no patcher counts as locked, so no connection is offered where no message box could be
// placed.
bool box_patcher_locked(t_object *box) {
    t_object *p = box ? jbox_get_patcher(box) : nullptr;
    return !p || object_attr_getlong(p, JSYM("locked")) != 0;
}

// Adds the second choice after reading. The label shows the message and path as the text of the
// new message box, such as "read a.wav"; the message itself travels as the action's argument.
void add_connect(t_jdrag *x, t_object *box, t_symbol *message, const char *path) {
    if (!box || box_patcher_locked(box)) return;
    std::string label = jdrag_label("Connect a message box containing %s %s to this object",
                                    {message ? message->s_name : "", path});
    jdrag_add(x, box, JSYM("drag_jbox_connect"), label.c_str(), message);
}

// Offers reading the dragged item (its name a path) into the receiver's object with the message,
// then connecting a message box to the box when its patcher is unlocked.
void offer_read(t_jdrag *x, t_object *receiver, const char *selector, const char *label,
                t_symbol *message, t_object *box) {
    if (!x) return;
    // Must come before the path is read: the drag of a files query has no items, and only the
    // message is wanted from it.
    if (collecting(x)) {
        give_message(x, message);
        return;
    }
    // The label names the first item only, even when several are dragged.
    std::string path = jdrag_getitemstring(x, 0, false, false);
    std::string text = jdrag_label(label, {path.c_str(), message ? message->s_name : ""});
    jdrag_add(x, receiver, gensym(selector), text.c_str(), message);
    add_connect(x, box, message, path.c_str());
}

// Colour drags.

void *colordrag_free(t_colordrag *x) {
    // Without this the map would still lead to a drag whose colour item is gone; the next request
    // for the colour now makes a new one.
    if (x->key) g_colordrags.erase(x->key);
    return nullptr;
}

// The role and colour are attributes because drop targets read them by name: role_of finds
// "dragrole" on a colour just as on any other dragged object.
void register_colordrag() {
    t_class *c =
        class_new("colordrag", nullptr, as_method(colordrag_free), sizeof(t_colordrag), nullptr, 0);
    class_addattr(c, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_colordrag, dragrole)));
    class_addattr(c, attr_offset_array_new("color", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(t_colordrag, color)));
    class_register(JSYM("nobox"), c);
    g_colorclass = c;
}

int channel(double v) {
    // Written as a negated test so that NaN also gives 0. Between the ends the value is rounded to
    // the nearest step: 0.5 gives 127.5 + 0.5 = 128.
    if (!(v > 0)) return 0;
    return v >= 1 ? 255 : static_cast<int>(v * 255 + 0.5);
}

} // namespace

// Translates before filling, so that the lookup sees the fixed text with its "%s" marks and not
// one holding a path. Without a hook or a translation the label is used as given.
std::string jdrag_label(const char *label, std::initializer_list<const char *> texts) {
    t_symbol *tr = translation_hooks().gensym_tr ? translation_hooks().gensym_tr(label) : nullptr;
    return fill(tr ? tr->s_name : label, texts);
}

// Answered by reference, so that a host can replace single hooks; they are built on the first
// call, whatever the order in which files are initialized.
JdragHooks &jdrag_hooks() {
    static JdragHooks hooks{toolkit_modifiers, popup_choice};
    return hooks;
}

void jdrag_initclass() {
    // Called before each drag is made, so the classes need no separate setup; call_once also makes
    // later callers wait until both class pointers are set.
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new("jdrag", as_method(jdrag_newmethod), as_method(jdrag_free),
                               sizeof(t_jdrag), nullptr, 0);
        class_addmethod(c, as_method(setglobalcoords_method), "setglobalcoords", ATOM_CCALL, 0);
        class_addmethod(c, as_method(matchdragrole_method), "matchdragrole", ATOM_CCALL, 0);
        class_addmethod(c, as_method(getobject_method), "getobject", ATOM_CCALL, 0);
        class_addmethod(c, as_method(additem_method), "additem", ATOM_CCALL, 0);
        class_addmethod(c, as_method(tostring_method), "tostring", ATOM_CCALL, 0);
        class_register(JSYM("nobox"), c);
        g_class = c;
        register_colordrag();
    });
}

t_jdrag *jdrag_new() {
    jdrag_initclass();
    auto *x = static_cast<t_jdrag *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->items = new std::vector<t_dragitem>();
    x->actions = new std::vector<t_dropaction>();
    x->reserved = 0;
    x->collection = nullptr;
    x->collected = 0;
    x->boxlocation = nullptr;
    // Only now can a description name the drag, after its vectors exist.
    g_live[x] = ++g_lastnumber;
    g_bynumber[g_lastnumber] = x;
    return x;
}

void jdrag_additem(t_jdrag *x, t_object *object) {
    // Keeps the pointer alone, neither copying nor owning the object, which therefore has to live
    // as long as the drag uses it.
    if (x && x->items) x->items->push_back({object, nullptr});
}

// Looks the pointer up without following it, so a freed or unknown drag gives the empty text and
// not an invalid read.
const char *jdrag_tostring(t_jdrag *x) {
    g_description[0] = 0;
    if (auto found = g_live.find(x); found != g_live.end())
        std::snprintf(g_description, sizeof g_description, "%llx", found->second);
    return g_description;
}

t_jdrag *jdrag_fromstring(const char *text) {
    // Sixteen hexadecimal digits are exactly 64 bits, so the sum below cannot overflow.
    if (!text || !*text || std::strlen(text) > 16) return nullptr;
    unsigned long long value = 0;
    // Each digit shifts the value by one place: "1f" gives 1, then 1 * 16 + 15 = 31. Capitals are
    // accepted, and any other character rejects the whole text.
    for (const char *p = text; *p; ++p) {
        if (!std::isxdigit(static_cast<unsigned char>(*p))) return nullptr;
        value = value * 16 + static_cast<unsigned long long>(
                                 std::isdigit(static_cast<unsigned char>(*p))
                                     ? *p - '0'
                                     : std::tolower(static_cast<unsigned char>(*p)) - 'a' + 10);
    }
    auto found = g_bynumber.find(value);
    return found == g_bynumber.end() ? nullptr : found->second;
}

const char *jdrag_getitemstring(t_jdrag *x, t_atom_long index, bool quote, bool escape) {
    g_itemstring[0] = 0;
    t_symbol *name = name_of(jdrag_getobject(x, index));
    if (!name) return g_itemstring;
    // Quotes are added only around a name with white space: my file.wav becomes "my file.wav", or
    // \"my file.wav\" when the result is to stand inside quoted text. A name without blanks stays
    // bare even when quotes are asked for.
    const char *q = escape ? "\\\"" : "\"";
    if (quote && has_white(name->s_name))
        std::snprintf(g_itemstring, sizeof g_itemstring, "%s%s%s", q, name->s_name, q);
    else
        std::snprintf(g_itemstring, sizeof g_itemstring, "%s", name->s_name);
    return g_itemstring;
}

t_object *jdrag_getobject(t_jdrag *x, t_atom_long index) {
    // The negative test comes before the cast, which would turn -1 into a huge index.
    if (!x || !x->items || index < 0 || static_cast<size_t>(index) >= x->items->size())
        return nullptr;
    return (*x->items)[static_cast<size_t>(index)].object;
}

t_symbol *jdrag_itemrole(t_jdrag *x, t_atom_long index) {
    return role_of(jdrag_getobject(x, index));
}

void jdrag_getlocation(t_jdrag *x, t_atom_long *px, t_atom_long *py) {
    if (px) *px = x ? x->dropx : 0;
    if (py) *py = x ? x->dropy : 0;
}

void jdrag_setboxlocation(t_jdrag *x, t_jbox *box) {
    if (x) x->boxlocation = box;
}

// Flag bit 1 asks for at least one item with the role; without it every item must have it. For an
// audio and an image item, asking for the audio role answers 1 with the flag and 0 without.
t_atom_long jdrag_matchdragrole(t_jdrag *x, t_symbol *role, t_atom_long flags) {
    if (!x || !x->items) return 0;
    // A files query records the role and is told it matches, so the target goes on to add the
    // action that supplies the message.
    if (collecting(x)) {
        x->collection->push_back({role, nullptr});
        return 1;
    }
    // Without this an empty drag would pass the test for all items and match any role.
    if (x->items->empty()) return 0;
    t_atom want;
    atom_setsym(&want, role);
    for (const t_dragitem &item : *x->items) {
        t_symbol *has = role_of(item.object);
        t_atom got;
        atom_setsym(&got, has);
        // An item without a role matches nothing, even when the wanted role is null.
        bool match = has && atom_equal(&got, &want);
        if (flags & 1) {
            if (match) return 1;
        } else if (!match) {
            return 0;
        }
    }
    return flags & 1 ? 0 : 1;
}

void jdrag_clearactions(t_jdrag *x) {
    if (x && x->actions) x->actions->clear();
}

// Adds one choice. The order of adding counts: it is the order of the menu, the first is the
// default at a drop, and the second of two is the one the Alt key takes.
void jdrag_add(t_jdrag *x, t_object *receiver, t_symbol *message, const char *label,
               t_symbol *argument) {
    if (!x || !x->actions) return;
    if (collecting(x)) {
        give_message(x, message);
        return;
    }
    x->actions->push_back({label ? label : "", message, receiver, argument});
}

// For an object inside a box: its box is looked up so that connecting a message box can be offered
// too, which is left out when it has none.
void jdrag_object_add(t_jdrag *x, t_object *object, t_symbol *message) {
    offer_read(x, nullptr, "drag_newobj_message", "Read %s into this object", message,
               object ? box_of(object) : nullptr);
}

// For a box that handles the message itself: it serves both as the receiver and as the box to
// connect to.
void jdrag_box_add(t_jdrag *x, t_jbox *box, t_symbol *message) {
    t_object *b = box ? &box->b_ob : nullptr;
    offer_read(x, b, "drag_jbox_message", "Read %s into this object (using message %s)", message,
               b);
}

// Makes the box at the drop point, or above the set box location, and tells the item of that
// index. The dictionary may be the box's own or a wrapper holding it under "box"; either way the
// position is written into the caller's dictionary. Null when there is no controller or nothing
// was made.
t_jbox *jdrag_createobject(t_jdrag *x, t_object *view, t_dictionary *box, t_atom_long index) {
    if (!x || !view || !box) return nullptr;
    t_dictionary *inner = nullptr;
    if (dictionary_getdictionary(box, JSYM("box"), &inner) != VEK_ERR_NONE || !inner) inner = box;
    double pos[2] = {static_cast<double>(x->dropx), static_cast<double>(x->dropy)};
    t_atom_long flags = kPlaceFront;
    // The location serves one box and is then cleared, so the boxes of later items go to the drop
    // point. Overlap is avoided only here, since this place was computed and not pointed at by the
    // user.
    if (x->boxlocation) {
        t_rect r{};
        jbox_get_rect_for_view(&x->boxlocation->b_ob, view, &r);
        pos[0] = r.x;
        pos[1] = r.y - kBoxLocationRise;
        flags = kPlaceFront | kPlaceAvoidOverlap;
        x->boxlocation = nullptr;
    }
    t_atom at[2];
    atom_setfloat(at, pos[0]);
    atom_setfloat(at + 1, pos[1]);
    dictionary_appendatoms(inner, JSYM("patching_position"), 2, at);
    t_object *patcher = patcherview_get_patcher(view);
    t_object *controller = patcher ? jpatcher_get_controller(patcher) : nullptr;
    if (!controller) return nullptr;
    // The view is lent to the controller for this one creation and taken back right after, so that
    // the controller does not keep a view that may close.
    jpatchercontroller_setpatcherview(controller, view);
    t_jbox *made = jpatchercontroller_createobject(controller, box,
                                                   flags | (x->selectflag ? kPlaceSelect : 0));
    jpatchercontroller_setpatcherview(controller, nullptr);
    t_object *item = jdrag_getobject(x, index);
    // Lets the item finish the new box, for instance by setting it up; items without the method
    // are left alone.
    if (made && item && zgetfn(item, JSYM("dragobjectcreated")))
        object_method(item, JSYM("dragobjectcreated"), &made->b_ob);
    return made;
}

t_jbox *jdrag_createtextbox(t_jdrag *x, t_object *view, const char *vekclass, const char *text,
                            t_atom_long index) {
    t_dictionary *wrapper = dictionary_new();
    t_dictionary *d = dictionary_new();
    // Until they are joined, the two dictionaries have separate owners, so whichever was made must
    // be freed by itself.
    if (!wrapper || !d) {
        if (wrapper) object_free(wrapper);
        if (d) object_free(d);
        return nullptr;
    }
    dictionary_appendsym(d, JSYM("vekclass"), gensym(vekclass));
    dictionary_appendstring(d, JSYM("text"), text);
    // From here the wrapper owns the inner dictionary, and freeing the wrapper below frees both.
    dictionary_appenddictionary(wrapper, JSYM("box"), d);
    t_jbox *made = jdrag_createobject(x, view, wrapper, index);
    object_free(wrapper);
    return made;
}

t_jbox *jdrag_createnewobj(t_jdrag *x, t_object *view, const char *classname,
                           const char *argument) {
    // Class name and argument become one object text, such as "name file"; a null part counts as
    // empty.
    std::string text = std::string(classname ? classname : "") + " " + (argument ? argument : "");
    return jdrag_createtextbox(x, view, "newobj", text.c_str(), 0);
}

t_jbox *jdrag_createmessage(t_jdrag *x, t_object *view, t_symbol *s, t_atom_long argc,
                            t_atom *argv) {
    std::string text = s ? s->s_name : "";
    if (argc > 0 && argv) {
        t_atom_long size = 0;
        char *atoms = nullptr;
        // The text is a block made by the call and freed below; if it fails, the box gets the
        // message name alone.
        if (atom_gettext(argc, argv, &size, &atoms, 0) == VEK_ERR_NONE && atoms) {
            text += " ";
            text += atoms;
        }
        if (atoms) sysmem_freeptr(atoms);
    }
    return jdrag_createtextbox(x, view, "message", text.c_str(), 0);
}

const char *jdrag_colordragstring(double red, double green, double blue, double alpha) {
    jdrag_initclass();
    // Eight digits, alpha first: red 1, green 0.5, blue 0 and alpha 1 give "ffff8000". Colours
    // that round to the same key share one drag, which holds the exact values of the first.
    char key[16];
    std::snprintf(key, sizeof key, "%02x%02x%02x%02x", channel(alpha), channel(red), channel(green),
                  channel(blue));
    t_symbol *k = gensym(key);
    auto found = g_colordrags.find(k);
    if (found != g_colordrags.end()) return jdrag_tostring(found->second);
    auto *c = static_cast<t_colordrag *>(object_alloc(g_colorclass));
    // If either object cannot be made, the other is freed and the empty text is answered, which
    // jdrag_fromstring takes for no drag.
    t_jdrag *x = c ? jdrag_new() : nullptr;
    if (!x) {
        if (c) object_free(c);
        return "";
    }
    c->dragrole = JSYM("color");
    c->color[0] = red;
    c->color[1] = green;
    c->color[2] = blue;
    c->color[3] = alpha;
    c->key = k;
    jdrag_additem(x, &c->ob);
    g_colordrags[k] = x;
    return jdrag_tostring(x);
}

// Runs one of the actions the target added before, once for each item. One action runs at once, of
// two the Alt key takes the second, and three or more are put to the chooser.
void jdrag_dodrop(t_jdrag *x, t_object *target, t_object *view, double px, double py) {
    if (!x || !x->actions || !target) return;
    x->dropx = static_cast<t_atom_long>(px);
    x->dropy = static_cast<t_atom_long>(py);
    const std::vector<t_dropaction> &actions = *x->actions;
    t_atom_long index = 0;
    if (actions.size() > 1 && (jdrag_hooks().modifiers() & kAltKey)) index = 1;
    if (actions.size() > 2) {
        t_symbol *name = name_of(jdrag_getobject(x, 0));
        std::vector<std::string> labels;
        // Labels may still hold a "%s" for the first item's name, as jdrag_add stores them
        // unfilled.
        for (const t_dropaction &a : actions)
            labels.push_back(fill(a.label, {name ? name->s_name : ""}));
        index = jdrag_hooks().choose(labels, x->globalx, x->globaly);
        // The menu was closed without a choice: the drop does nothing.
        if (index < 0) return;
    }
    // Also ends a drop for which the target added no action, as index 0 is then out of range.
    if (static_cast<size_t>(index) >= actions.size()) return;
    for (size_t i = 0; i < x->items->size(); ++i) {
        // The handler may ask the target again, which replaces the actions: copy the one run.
        t_dropaction action = (*x->actions)[static_cast<size_t>(index)];
        // Set anew for each item, then offered to the first item, which may clear it;
        // jdrag_createobject selects the new box when it is nonzero.
        x->selectflag = 1;
        t_object *first = jdrag_getobject(x, 0);
        if (first && zgetfn(first, JSYM("selectdropped")))
            object_method(first, JSYM("selectdropped"), &x->selectflag);
        // Each item is made by its own index, the later ones a step below the one before (the
        // same index for all would make every box of the first item).
        if (i > 0) x->dropy += kItemStep;
        object_method(target, action.message, x, static_cast<t_atom_long>(i), view,
                      action.argument);
        // The handler may have freed the drag, so this is tested before x is touched again; it may
        // also have left fewer actions than the chosen index.
        if (!g_live.count(x) || index >= static_cast<t_atom_long>(x->actions->size())) break;
    }
}

// Learns which roles an object takes and with which messages. An object with "getfilesquery"
// answers for itself; otherwise its drag handler is run on an empty drag that only records.
std::vector<t_droprole> jdrag_filesquery(t_object *object) {
    std::vector<t_droprole> roles;
    if (!object) return roles;
    method query = zgetfn(object, JSYM("getfilesquery"));
    if (query) {
        object_method(object, JSYM("getfilesquery"), &roles);
        return roles;
    }
    if (!zgetfn(object, JSYM("acceptsdrag_unlocked"))) return roles;
    t_jdrag *x = jdrag_new();
    if (!x) return roles;
    x->collection = new std::vector<t_droprole>();
    // There is no view in this run, so the handler gets null for it.
    object_method(object, JSYM("acceptsdrag_unlocked"), x, nullptr);
    // Copied before the drag is freed, because jdrag_free deletes the collection.
    roles = *x->collection;
    object_free(x);
    return roles;
}
