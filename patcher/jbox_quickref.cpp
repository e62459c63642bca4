// box quick reference: the entry texts of what a box's object understands, and the ready-made
// box a chosen entry creates and connects to the clicked inlet as one undoable step.
#include "patcher/jbox_quickref.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "patcher/jboxes_internal.h"
#include "patcher/jpatchercontroller.h"
#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_jpatcher.h"
#include "vek_jpatchercontroller.h"
#include "vek_linklist.h"
#include "vek_object.h"
#include "vek_refpage.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Used only when headers are asked for, so that entries stand in under their header; otherwise
// names start at the margin.
constexpr const char *kIndent = "    ";
// The new box stands this far above the clicked one.
constexpr double kAbove = 30;
// A message box offers at most this many argument placeholders.
constexpr int kMaxPlaceholders = 5;
// Creation flags: placed clear of other boxes, and selected unless its text opens for typing.
constexpr t_atom_long kPlaceTyped = 0x20;
constexpr t_atom_long kPlaceSelected = 0x30;

// Symbols are interned, so equal text gives the same pointer; the == comparisons of symbols below
// rely on this.
t_symbol *S(const char *s) {
    return gensym(s);
}

// Folds the storage types into the names a user types, so char and long both read "int". Other
// types keep their own name, and a null type gives an empty string.
std::string typename_of(t_symbol *type) {
    if (type == S("char") || type == S("long")) return "int";
    if (type == S("float32") || type == S("float64")) return "float";
    return type ? type->s_name : "";
}

// An untyped method call hands its result back as a pointer, so an integer answer has to be
// converted back through a pointer-sized integer.
t_atom_long result_long(void *r) {
    return static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(r));
}

// Reads an attribute's own attribute, such as its "style", as a symbol. Null means that it is
// absent, empty or not a symbol. The atoms are allocated by the getter and freed here, while the
// symbol stays valid because it is interned.
t_symbol *attrattr_sym(t_object *x, t_symbol *name, const char *key) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    object_attr_attr_getvalueof(x, name, S(key), &ac, &av);
    t_symbol *s = ac > 0 && av && av->a_type == ATOM_SYM ? atom_getsym(av) : nullptr;
    sysmem_freeptr(av);
    return s;
}

// The enumerated item an index value names, or "".
std::string enumitem(t_object *x, t_symbol *name, t_symbol *type) {
    // Only an integer attribute styled as an index has a value that can select from "enumvals";
    // for others the entry shows the plain value.
    if (attrattr_sym(x, name, "style") != S("enumindex") ||
        (type != S("long") && type != S("char")))
        return {};
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    object_attr_attr_getvalueof(x, name, S("enumvals"), &ac, &av);
    t_atom_long index = object_attr_getlong(x, name);
    std::string item;
    // An index outside the list yields no item instead of reading past the atoms. With the items
    // off, low and high, a value of 2 gives "high" and a value of 3 gives "".
    if (av && index >= 0 && index < ac) {
        char *text = nullptr;
        t_atom_long size = 0;
        if (atom_gettext(1, av + index, &size, &text, ATOM_GETTEXT_SYM_RAW) == VEK_ERR_NONE && text)
            item = text;
        sysmem_freeptr(text);
    }
    sysmem_freeptr(av);
    return item;
}

std::string valuetext(t_object *x, t_object *attr, t_atom_long flags) {
    t_ptr_size size = 0;
    char *text = nullptr;
    // The numbers are passed as t_ptr_int because an untyped call does not convert its arguments.
    // The flags are masked so that the attribute sees only the text flag, not the listing options.
    object_method(attr, S("gettext"), x, &size, &text, t_ptr_int{4}, t_ptr_int{32},
                  t_ptr_int{flags & QUICKREF_TEXTFLAG});
    std::string value = text ? text : "";
    sysmem_freeptr(text);
    return value;
}

// An attribute must be settable unless QUICKREF_READONLY is given, must be neither invisible nor
// hidden from the quick reference, and, if marked "jboxattr", also needs QUICKREF_JBOXATTR.
bool listed(t_object *x, t_symbol *name, t_atom_long flags) {
    return (object_attr_usercanset(x, name) || (flags & QUICKREF_READONLY)) &&
           !object_attr_attr_getlong(x, name, S("invisible")) &&
           !object_attr_attr_getlong(x, name, S("hidefromquickref")) &&
           (!object_attr_attr_getlong(x, name, S("jboxattr")) || (flags & QUICKREF_JBOXATTR));
}

// Builds the entry from name, type, value and access. An integer "mode" at 1 whose item is "low"
// reads "mode [int] (val = 1: low)" with types and "mode (1: low)" without.
std::string attrentry(t_object *x, t_symbol *name, t_atom_long flags, const char *indent) {
    t_object *attr = object_attr_get(x, name);
    auto *type = attr ? static_cast<t_symbol *>(object_method(attr, S("gettype"))) : nullptr;
    std::string text = indent + std::string(name->s_name);
    if (flags & QUICKREF_TYPES) {
        t_atom_long size = attr ? result_long(object_method(attr, S("getsize"))) : 1;
        text += " [" + typename_of(type);
        // The second bracket closes the one opened before the type name: four floats read "[float
        // array[4]]", a single one "[float]".
        text += size >= 2 ? " array[" + std::to_string(size) + "]]" : "]";
    }
    bool canget = object_attr_usercanget(x, name), canset = object_attr_usercanset(x, name);
    std::string value = canget && attr ? valuetext(x, attr, flags) : "";
    if (!value.empty()) {
        std::string item = enumitem(x, name, type);
        text += ((flags & QUICKREF_TYPES) ? " (val = " : " (") + value +
                (item.empty() ? "" : ": " + item) + ")";
    }
    if (!canget)
        text += canset ? " (set)" : " (get)";
    else if (!canset)
        text += " (get)";
    return text;
}

// The argument types of a method as its entry shows them; "" without a named one.
std::string argtypes(const t_messlist *m) {
    std::string out;
    // The type list ends at a zero or after eight slots. Types without a case add nothing, so a
    // long followed by an optional float gives "int, float [0.0]", while a method with no named
    // type gets no brackets in messages.
    for (int i = 0; i < 8 && m->m_type[i]; ++i) {
        const char *name = nullptr;
        switch (m->m_type[i]) {
        case ATOM_LONG: name = "int"; break;
        case ATOM_FLOAT: name = "float"; break;
        case ATOM_SYM:
        case ATOM_SYM_OPT: name = "symbol"; break;
        case ATOM_LONG_OPT: name = "int [0]"; break;
        case ATOM_FLOAT_OPT: name = "float [0.0]"; break;
        case ATOM_LISTARGS: name = "variable"; break;
        default: break;
        }
        if (name) out += (out.empty() ? "" : ", ") + std::string(name);
    }
    return out;
}

// Adds its lines without the limit that push applies, so jbox_quickref_items trims the list at the
// end.
void header(std::vector<std::string> &entries, t_atom_long flags, const std::string &text) {
    if (!(flags & QUICKREF_HEADERS)) return;
    if (flags & QUICKREF_BLANKS) entries.emplace_back();
    entries.push_back(text);
}

void push(std::vector<std::string> &entries, std::string text) {
    if (entries.size() < kQuickrefMaxEntries) entries.push_back(std::move(text));
}

void attributes(t_object *x, t_atom_long flags, std::vector<std::string> &entries,
                const std::string &prefix, const char *indent) {
    t_atom_long n = 0;
    t_symbol **names = nullptr;
    object_attr_getnames(x, &n, &names);
    // The pointers are copied so that the name array can be freed at once; a null array gives an
    // empty list whatever the count.
    std::vector<t_symbol *> sorted(names, names + (names ? n : 0));
    sysmem_freeptr(names);
    // strcmp orders by byte value, so capitals sort ahead of lower-case letters.
    std::sort(sorted.begin(), sorted.end(),
              [](t_symbol *a, t_symbol *b) { return std::strcmp(a->s_name, b->s_name) < 0; });
    std::vector<std::string> listing;
    for (t_symbol *name : sorted)
        if (listed(x, name, flags)) listing.push_back(attrentry(x, name, flags, indent));
    // The entries are gathered before the header is written, so a header never appears when no
    // attribute passed the filter.
    if (listing.empty()) return;
    header(entries, flags, prefix + "Attributes:");
    for (std::string &text : listing)
        push(entries, std::move(text));
}

void messages(t_object *x, t_atom_long flags, std::vector<std::string> &entries,
              const std::string &prefix, const char *indent) {
    t_class *c = object_class(x);
    t_linklist *list = nullptr;
    // Entry 0 of the class's message list is passed over, as it is in method_named.
    if (!c || object_refpage_collect(c->c_messlist + 1, &list, c, x, c->c_messcount, 0) != 0)
        return;
    // The header is written only while a blank line, the header and at least one message still
    // fit, so it cannot end the list with nothing under it.
    if (linklist_getsize(list) > 0 && entries.size() + 2 < kQuickrefMaxEntries)
        header(entries, flags, prefix + "Messages:");
    for (t_atom_long i = 0; i < linklist_getsize(list); ++i) {
        auto *m = static_cast<t_messlist *>(linklist_getindex(list, i));
        std::string types = argtypes(m);
        push(entries,
             indent + std::string(m->m_sym->s_name) + (types.empty() ? "" : " [" + types + "]"));
    }
    object_free(list);
}

// Making the box.

t_object *firstinlet_object(t_object *box) {
    // A box with no separate object stands for itself; jbox_quickref_entries compares the result
    // with the box to tell the two cases apart.
    t_object *o = jbox_get_object(box);
    return o ? o : box;
}

// Prefers the rectangle the box has in the given view and falls back to its patching rectangle. A
// box at (100, 200) gives (100, 170) for the first inlet.
t_pt newplace(t_object *box, t_object *view, t_atom_long inlet) {
    t_rect r{};
    // The four doubles are written from r.x onward, filling the whole rectangle, so its members
    // must stay adjacent and in that order.
    if (!view || jbox_get_rect_for_view(box, view, &r) != VEK_ERR_NONE)
        object_attr_getdouble_array(box, S("patching_rect"), 4, &r.x);
    t_pt at{r.x, r.y - kAbove};
    t_rect io{};
    double radius = 0;
    auto *p = reinterpret_cast<t_jpatcher *>(jbox_get_patcher(box));
    if (inlet != 0 &&
        jbox_getioletrect(reinterpret_cast<t_jbox *>(box), view, inlet, &io, &radius, 0))
        at.x = std::max(r.x, io.x + r.x - (p ? p->p_inletinset : 0));
    return at;
}

// The method of that name of the object's class, or null.
const t_messlist *method_named(t_object *x, t_symbol *name) {
    t_class *c = object_class(x);
    for (t_atom_long i = 1; c && i < c->c_messcount && c->c_messlist[i].m_sym; ++i)
        if (c->c_messlist[i].m_sym == name) return &c->c_messlist[i];
    return nullptr;
}

std::string quoted(const std::string &text) {
    return "\"" + text + "\"";
}

// Each placeholder starts with a space, which opentext relies on to find the first one. 3 gives "
// $1 $2 $3", 7 stops at " $5", and 0 gives an empty string.
std::string placeholders(int n) {
    std::string out;
    for (int i = 1; i <= std::min(n, kMaxPlaceholders); ++i)
        out += " $" + std::to_string(i);
    return out;
}

// The message box text of a message: its name alone, or quoted with one placeholder a typed
// argument ("$1" for a message the class does not have).
std::string messagetext(t_object *x, t_symbol *name) {
    const t_messlist *m = method_named(x, name);
    if (!m) return quoted(name->s_name) + placeholders(1);
    int typed = 0;
    // An ATOM_CCALL entry ends the count like a zero does, so an untyped method has no typed
    // arguments and gets its bare name.
    while (typed < 8 && m->m_type[typed] && m->m_type[typed] != ATOM_CCALL)
        ++typed;
    // "anything" is a catch-all and not a message to send, so its box starts empty; the empty text
    // also makes jbox_quickref_makebox select the box instead of opening it.
    if (typed == 0) return name == S("anything") ? "" : name->s_name;
    return quoted(name->s_name) + placeholders(typed);
}

// Gives the attribute's own argument format as text, or "$1" when there is no attribute, no format
// or the conversion fails.
std::string formattext(t_object *x, t_symbol *name) {
    t_object *attr = object_attr_get(x, name);
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (attr) object_method(attr, S("getformat"), x, &ac, &av);
    char *text = nullptr;
    t_atom_long size = 0;
    std::string format = "$1";
    if (ac > 0 && av && atom_gettext(ac, av, &size, &text, 0) == VEK_ERR_NONE && text)
        format = text;
    sysmem_freeptr(text);
    sysmem_freeptr(av);
    return format;
}

// The box text ("@vekclass ...") of an entry's name; *edit gets the text to type, if any (a
// message box's text, kept apart from the parsed atoms so its quotes and dollars stay as typed).
std::string boxtext(t_object *box, t_symbol *name, t_pt at, std::string *edit) {
    char place[96];
    std::snprintf(place, sizeof place, " @patching_position %.6f %.6f", at.x, at.y);
    // These three names get a box of their own kind and win over an attribute or method of the
    // same name. *edit stays empty, so the new box is selected and not opened.
    for (const auto &[word, cls] :
         {std::pair{"bang", "button"}, {"int", "number"}, {"float", "flonum"}})
        if (name == S(word)) return std::string("@vekclass ") + cls + place;
    t_object *x = firstinlet_object(box);
    bool own = object_attr_get(x, name) != nullptr;
    // The inner object's attribute takes precedence over the box's; only when the box alone has it
    // does the text gain the "sendbox " prefix.
    t_object *holder = own ? x : object_attr_get(box, name) ? box : nullptr;
    if (holder) {
        t_symbol *msgname = attrattr_sym(holder, name, "msgattrname");
        std::string prefix = holder == x ? "" : "sendbox ";
        *edit = quoted(prefix + name->s_name) + " " + formattext(holder, name);
        return std::string("@vekclass attrui") + place + " @attr " +
               (msgname ? msgname : name)->s_name;
    }
    *edit = messagetext(x, name);
    return std::string("@vekclass message") + place;
}

// Parses the box text into attributes and nests them under "box", the form in which
// jbox_quickref_makebox passes them to the controller. The caller frees the returned wrapper.
t_dictionary *boxdictionary(const std::string &text, const std::string &message) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    atom_setparse(&ac, &av, text.c_str());
    t_dictionary *box = dictionary_new();
    t_dictionary *wrapper = box ? dictionary_new() : nullptr;
    if (box && wrapper && av) {
        attr_args_dictionary(box, narrow_clamped<short>(ac), av); // a few dozen atoms at most
        if (!message.empty()) dictionary_appendstring(box, S("text"), message.c_str());
        dictionary_appenddictionary(wrapper, S("box"), box);
    } else if (box) {
        object_free(box);
    }
    sysmem_freeptr(av);
    return wrapper;
}

void connect(t_object *controller, t_jbox *from, t_object *to, t_atom_long inlet) {
    t_dictionary *entry = dictionary_new();
    t_dictionary *line = dictionary_new();
    if (!entry || !line) {
        // Either dictionary may have been made without the other, so each one that exists is freed
        // before giving up.
        for (t_dictionary *d : {entry, line})
            if (d) object_free(d);
        return;
    }
    // The same two atoms serve both ends of the line, so each append has to take their values
    // before they are overwritten. The line runs from the new box's outlet 0 to the clicked inlet.
    t_atom end[2];
    atom_setsym(end, from->b_id);
    atom_setlong(end + 1, 0);
    dictionary_appendatoms(line, S("source"), 2, end);
    atom_setsym(end, reinterpret_cast<t_jbox *>(to)->b_id);
    atom_setlong(end + 1, inlet);
    dictionary_appendatoms(line, S("destination"), 2, end);
    dictionary_appenddictionary(entry, S("patchline"), line);
    t_atom a, rv;
    atom_setobj(&a, entry);
    object_method_typed(controller, S("newlines"), 1, &a, &rv);
    // Freeing the entry is enough, because the line was handed over to it by the append above.
    object_free(entry);
}

// The caret at the end, and the placeholders from the first " $" on selected.
void opentext(t_object *view, t_jbox *b, const std::string &edit) {
    // The box must be open for editing before the caret and selection are set. For the text "set"
    // $1 $2 with its quotes, the first " $" is at 5 and the length is 11, so 6 to 11 is selected.
    object_method(view, S("begineditbox"), b);
    auto end = static_cast<t_ptr_int>(edit.size());
    size_t first = edit.find(" $");
    object_method(view, S("seteditboxcaretposition"), end);
    if (first != std::string::npos)
        object_method(view, S("seteditboxhighlightedregion"), static_cast<t_ptr_int>(first + 1),
                      end);
}

} // namespace

// Appends to the given entries without clearing them, so repeated calls build one list and share
// its limit.
void jbox_quickref_items(t_object *x, t_atom_long flags, std::vector<std::string> &entries,
                         const char *prefix) {
    if (!x) return;
    const char *indent = (flags & QUICKREF_HEADERS) ? kIndent : "";
    if (flags & QUICKREF_ATTRS) attributes(x, flags, entries, prefix, indent);
    if (flags & QUICKREF_MESSAGES) messages(x, flags, entries, prefix, indent);
    if (entries.size() > kQuickrefMaxEntries) entries.resize(kQuickrefMaxEntries);
}

std::vector<std::string> jbox_quickref_entries(t_object *box, t_atom_long flags, bool boxtoo) {
    std::vector<std::string> entries;
    t_object *x = firstinlet_object(box);
    // The box's own entries come first and are marked "Box " when an inner object follows; as the
    // limit covers both, they can leave less room for that object's.
    if (x == box || boxtoo) jbox_quickref_items(box, flags, entries, x == box ? "" : "Box ");
    if (x != box) jbox_quickref_items(x, flags, entries);
    return entries;
}

t_jbox *jbox_quickref_makebox(t_object *box, t_object *view, t_atom_long inlet, t_symbol *name) {
    t_object *patcher = box && name ? jbox_get_patcher(box) : nullptr;
    t_object *controller = patcher ? jpatcher_get_controller(patcher) : nullptr;
    if (!controller) return nullptr;
    std::string edit;
    std::string text = boxtext(box, name, newplace(box, view, inlet), &edit);
    // Only a message box carries its text in the dictionary; an attrui box takes its content from
    // "@attr".
    bool message = text.rfind("@vekclass message", 0) == 0;
    t_dictionary *d = boxdictionary(text, message ? edit : std::string());
    if (!d) return nullptr;
    jpatchercontroller_begintransaction(controller, "quickref");
    jpatchercontroller_setpatcherview(controller, view);
    t_jbox *made =
        jpatchercontroller_createobject(controller, d, edit.empty() ? kPlaceSelected : kPlaceTyped);
    // The view is set just for the creation and cleared on success and failure alike, before the
    // transaction ends.
    jpatchercontroller_setpatcherview(controller, nullptr);
    // The connection is made before the transaction closes, so that undoing the step removes the
    // line together with the box.
    if (made) connect(controller, made, box, inlet);
    jpatchercontroller_endtransaction(controller);
    object_free(d);
    // Editing starts only after the transaction has ended, so what the user types is not part of
    // it.
    if (made && view && !edit.empty()) opentext(view, made, edit);
    return made;
}
