// markup: the box that shows styled text with links, its messages and attributes, its element
// definitions, the component it makes for each view and the relayout that fills it.
#include "ui/markup/markup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "graphics/jgraphics_internal.h"
#include "runtime/host/servicehooks.h"
#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "ui/markup/markupcomponent.h"
#include "ui/markup/markuplayout.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_linklist.h"
#include "vek_object.h"
#include "vek_inout.h"
#include "vek_oldstyle.h"
#include "vek_post.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Keeps markup source as a C string and shows it as styled text through a component made for each
// view. Messages that change the text go through set_text() and then call markup_relayout()
// themselves; attribute setters leave that to markup_notify(), which relays out for attributes
// marked paint. A relayout gives a fresh layout object the component, colours, font, link style,
// source and element table, has it parse, and frees it. Relayout, search and the setters reach the
// component of the latest view through markup_component(). A clicked link comes back through
// markup_action(), which sends its target to a listener, a named object or the outlet.
t_class *g_class = nullptr;

constexpr t_atom_long kMarkupBoxFlags = 67;
// Atoms become markup text as they are: quoting or escaping their quotes and backslashes would
// break the markup's own attribute values ("<a href=\"x\">").
constexpr t_atom_long kTextFlags = ATOM_GETTEXT_SYM_RAW;

// Replaces the stored source with a copy. The old block is freed before the copy is made, so text
// must not point into x->text. The new block is cleared and one byte longer than the text, which
// supplies the closing zero. If the allocation fails x->text is null, which the readers here take
// as empty or as nothing to lay out.
void set_text(t_markup *x, const char *text) {
    if (x->text) sysmem_freeptr(x->text);
    const size_t n = std::strlen(text);
    x->text = static_cast<char *>(sysmem_newptrclear(n + 1));
    if (x->text) std::memcpy(x->text, text, n);
}

// The atoms as text; no atoms give the empty text.
std::string text_of(t_atom_long argc, t_atom *argv) {
    if (argc <= 0 || !argv) return {};
    t_atom_long size = 0;
    char *text = nullptr;
    // atom_gettext() allocates the buffer here, since text goes in as null; it is copied into the
    // string and freed before the return.
    if (atom_gettext(argc, argv, &size, &text, kTextFlags) != VEK_ERR_NONE || !text) return {};
    std::string s = text;
    sysmem_freeptr(text);
    return s;
}

void *markup_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *x = static_cast<t_markup *>(object_alloc(g_class));
    if (!x) return nullptr;
    jbox_new(&x->b, kMarkupBoxFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    x->outlet = outlet_new(x, nullptr);
    x->text = nullptr;
    // The defaults are set before the dictionary is processed, so that attribute values saved with
    // the box override them.
    x->noviewport = 0;
    x->textcolor = {0, 0, 0, 1};
    x->linkcolor = {0, 0, 1, 1};
    x->bgcolor = {0, 0, 0, 0};
    x->linkunderline = 1;
    x->elements = hashtab_new(0);
    x->views = new MarkupViews;
    if (auto *d = reinterpret_cast<t_dictionary *>(object_dictionaryarg(argc, argv)))
        attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

// The components left in views forget the box, so that a click on one after it went reaches no
// freed box; one no view took goes with the box.
void markup_free(t_markup *x) {
    if (x->views) {
        for (juce::Component::SafePointer<MarkupComponent> &c : *x->views) {
            // A component that its view has already deleted reads as null through its SafePointer
            // and is passed over.
            if (!c) continue;
            c->forgetOwner();
            // A component with a parent still belongs to a view, so it stays alive, cut off from
            // the box by forgetOwner().
            if (!c->getParentComponent()) delete c.getComponent();
        }
        delete x->views;
        x->views = nullptr;
    }
    if (x->elements) object_free(x->elements);
    x->elements = nullptr;
    if (x->text) sysmem_freeptr(x->text);
    x->text = nullptr;
    if (x->textobj) object_free(x->textobj);
    x->textobj = nullptr;
    jbox_free(&x->b);
}

void *markup_set(t_markup *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    set_text(x, text_of(argc, argv).c_str());
    markup_relayout(x);
    return nullptr;
}

void *markup_append(t_markup *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    // A copy, because set_text() frees the stored text before it reads the new one.
    const std::string old = x->text ? x->text : "";
    set_text(x, (old + " " + text_of(argc, argv)).c_str());
    markup_relayout(x);
    return nullptr;
}

// Puts a C string before the stored text with a space between: "a" before "b" gives "a b". Null
// counts as empty text, and with no stored text the string goes in alone, without the space. The
// "prepend" message ends here too, after turning its atoms into text.
void *markup_prepend2(t_markup *x, const char *text) {
    const std::string added = text ? text : "";
    // The joined string is a temporary that lives to the end of this statement, so its c_str()
    // stays valid through the call.
    set_text(x, x->text ? (added + " " + x->text).c_str() : added.c_str());
    markup_relayout(x);
    return nullptr;
}

void *markup_prepend(t_markup *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    const std::string added = text_of(argc, argv);
    return markup_prepend2(x, added.c_str());
}

// An atom that is not a symbol gives the empty symbol, so the callers can use s_name without a
// null test.
t_symbol *symbol_arg(const t_atom *a) {
    return a->a_type == ATOM_SYM ? a->a_value.w_sym : gensym("");
}

// Takes name, format, link, bold, italic and underline, in that order, then an optional colour as
// six hex digits. markup_colortext() gives alpha 1 for any input, so a definition made here counts
// as having a colour, and that colour is black when the seventh argument is left out.
void *markup_define_element(t_markup *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    if (argc < 6 || !argv) {
        object_error(&x->b.b_ob, "not enough arguments for define_element");
        return nullptr;
    }
    t_symbol *name = symbol_arg(argv);
    const t_jrgba color = markup_colortext(argc > 6 ? symbol_arg(argv + 6)->s_name : "");
    t_markup_elementdef *def = markup_newelementdef(&color, name, symbol_arg(argv + 1),
                                                    atom_getlong(argv + 2), atom_getlong(argv + 3),
                                                    atom_getlong(argv + 4), atom_getlong(argv + 5));
    // The definition is a plain memory block cast to t_object *, not a real object, so it has to
    // be stored with the data flag.
    if (def)
        hashtab_storeflags(x->elements, name, reinterpret_cast<t_object *>(def), OBJ_FLAG_DATA);
    return nullptr;
}

void *markup_undefine_element(t_markup *x, t_symbol *name) {
    if (name) hashtab_delete(x->elements, name);
    return nullptr;
}

const char *markup_escapedtext_method(t_markup *, const char *text) {
    return markup_escapedtext(text);
}

// A link click. With preservehref the target goes on as it is; else as the atoms it parses to,
// or, when it starts with a semicolon and a bound name, as a message to that name's object.
void *markup_action(t_markup *x, const char *target) {
    if (!target) return nullptr;
    if (x->preservehref) {
        // A listener takes the place of the outlet: when one is set but has no message name, the
        // click is sent nowhere.
        if (x->listener && x->listenermessage)
            object_method(x->listener, x->listenermessage, target);
        else if (!x->listener)
            outlet_anything(static_cast<struct outlet *>(x->outlet), gensym(target), 0, nullptr);
        return nullptr;
    }
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    // The null pointer and zero count let the parser allocate the atoms; they are freed at the
    // end, whichever branch ran.
    atom_setparse(&argc, &argv, target);
    if (argc > 0 && argv) {
        if (argv[0].a_type == ATOM_SEMI) {
            // For "; foo bar 1 2" the atoms are the semicolon, foo, bar, 1 and 2: argc is 5, and
            // the object bound to foo gets bar with argc - 3 = 2 arguments from argv + 3. When foo
            // is bound to nothing or bar is not a symbol, nothing is sent, not even to the outlet.
            if (argc > 2 && argv[1].a_type == ATOM_SYM && argv[1].a_value.w_sym->s_thing &&
                argv[2].a_type == ATOM_SYM)
                object_method_typed(argv[1].a_value.w_sym->s_thing, argv[2].a_value.w_sym, argc - 3,
                                    argv + 3, nullptr);
        } else if (x->listener) {
            if (x->listenermessage) object_method(x->listener, x->listenermessage, argc, argv);
        } else {
            // The outlet call takes a short count, so a longer list is clamped to what a short can
            // hold.
            outlet_atoms(static_cast<struct outlet *>(x->outlet), narrow_clamped<short>(argc),
                         argv);
        }
    }
    if (argv) sysmem_freeptr(argv);
    return nullptr;
}

// Answers through its pointers, and just for "text"; for another name both are left untouched. The
// text handed out is the box's own block, valid until the next set_text(), so a caller that keeps
// it must copy it.
void *markup_getattrtext(t_markup *x, t_symbol *name, t_atom_long *length, const char **text) {
    if (name != gensym("text")) return nullptr;
    const char *stored = x->text ? x->text : "";
    if (length) *length = static_cast<t_atom_long>(std::strlen(stored));
    if (text) *text = stored;
    return nullptr;
}

void *markup_assist(t_markup *, void *, t_atom_long msg, t_atom_long, char *text) {
    if (!text) return nullptr;
    // The caller's buffer must hold at least 256 bytes.
    std::snprintf(text, 256, "%s",
                  msg == 1 ? "Messages to Set or Modify Text" : "Output When Link Clicked");
    return nullptr;
}

void *markup_notify(t_markup *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
    // Just the box's own attribute changes count; data is then the attribute object, and its
    // "paint" attribute tells whether the text has to be laid out again. This is why the setters
    // below need not call markup_relayout(). Each notice, used or not, is passed on to
    // jbox_notify().
    if (sender == x && msg == gensym("attr_modified") && data) {
        auto *attr = static_cast<t_object *>(data);
        if (object_attr_get(attr, gensym("paint")) && object_attr_getlong(attr, gensym("paint")))
            markup_relayout(x);
    }
    return reinterpret_cast<void *>(
        static_cast<t_ptr_int>(jbox_notify(&x->b, s, msg, sender, data)));
}

void apply_border(t_markup *x, MarkupComponent *c) {
    c->setBorder(static_cast<int>(x->border));
}

// Boxes put in no view keep their component to themselves: the one made before is deleted when
// no view took it.
void *markup_newpatcherview(t_markup *x, t_object *view) {
    MarkupComponent *last = markup_component(x);
    // Deleted before the sweep below: the SafePointer in the list turns null with it, so its entry
    // is dropped together with those of views that have closed.
    if (last && !last->getParentComponent()) delete last;
    std::erase_if(*x->views, [](const juce::Component::SafePointer<MarkupComponent> &c) {
        return c == nullptr;
    });
    auto *c = new MarkupComponent(&x->b.b_ob, !x->noviewport);
    c->setVisible(true);
    apply_border(x, c);
    // Added at the end, since markup_component() answers the last entry. The relayout below
    // depends on this to fill the new component.
    x->views->emplace_back(c);
    // The component is cast to juce::Component * by hand, because the untyped call cannot convert
    // the pointer to the base class itself.
    if (view && zgetfn(view, gensym("setcontainedcomponent")))
        object_method(view, gensym("setcontainedcomponent"), x, static_cast<juce::Component *>(c));
    if (x->text) markup_relayout(x);
    return nullptr;
}

void *markup_nothing(t_markup *, t_object *) {
    return nullptr;
}

// Fills the component with three runs, the middle one bold.
void *markup_test(t_markup *x) {
    MarkupComponent *c = markup_component(x);
    if (!c) return nullptr;
    HypertextComponent &h = c->getHypertext();
    h.clear();
    const juce::Colour black = juce::Colours::black;
    h.appendText("foo", jfont_make("Arial", false, false, 13.0f), black);
    h.appendText("bar", jfont_make("Arial", false, true, 13.0f), black);
    h.appendText("bas", jfont_make("Arial", false, false, 13.0f), black);
    return nullptr;
}

t_errcode text_get(t_markup *x, t_object *, t_atom_long *argc, t_atom **argv) {
    char alloc = 0;
    // Uses the caller's array when there is one and allocates one otherwise.
    if (atom_alloc(argc, argv, &alloc) != VEK_ERR_NONE) return VEK_ERR_OUT_OF_MEM;
    // The box keeps one string object for its answers, so the object handed out by an earlier get
    // is released here and must not be used after the next get.
    if (x->textobj) object_free(x->textobj);
    x->textobj = reinterpret_cast<t_object *>(string_new(x->text ? x->text : ""));
    atom_setobj(*argv, x->textobj);
    *argc = 1;
    return VEK_ERR_NONE;
}

// Accepts three forms: a string object, read through its "getptr" method; a single symbol, taken
// exactly as it stands; and other atoms, joined into text. No atoms at all, or a string object
// without text, store the empty text.
t_errcode text_set(t_markup *x, t_object *, t_atom_long argc, t_atom *argv) {
    if (argc == 1 && argv && argv[0].a_type == ATOM_OBJ && argv[0].a_value.w_obj) {
        const char *text =
            static_cast<const char *>(object_method(argv[0].a_value.w_obj, gensym("getptr")));
        set_text(x, text ? text : "");
    } else if (argc == 1 && argv && argv[0].a_type == ATOM_SYM) {
        set_text(x, argv[0].a_value.w_sym->s_name);
    } else {
        set_text(x, text_of(argc, argv).c_str());
    }
    return VEK_ERR_NONE; // the change's notification lays the text out again
}

// A call without a value leaves the border as it was. The number is stored even when there is no
// component yet; markup_newpatcherview() applies it to each one it makes.
t_errcode border_set(t_markup *x, t_object *, t_atom_long argc, t_atom *argv) {
    if (argc < 1 || !argv) return VEK_ERR_NONE;
    x->border = atom_getlong(argv);
    if (MarkupComponent *c = markup_component(x)) apply_border(x, c);
    return VEK_ERR_NONE; // the change's notification lays the text out again
}

t_errcode justification_set(t_markup *x, t_object *, t_atom_long argc, t_atom *argv) {
    if (argc < 1 || !argv) return VEK_ERR_NONE;
    x->justification = atom_getlong(argv);
    // The component of the latest view gets the new value at once; with no component, the stored
    // value is handed to the layout at the next relayout.
    if (MarkupComponent *c = markup_component(x)) markup_setjustification(c, x->justification);
    return VEK_ERR_NONE;
}

struct AttrRow {
    const char *name;
    const char *type;
    t_ptr_int offset;
    method set;
    const char *attrattrs; // "key=value" pairs, ";" between them; a category is translated
};

// Cuts the pairs apart and adds each to the named attribute, which must already be in the class.
// "label=Border Size;save=1" gives the symbol "Border Size" for label and the long 1 for save.
void add_attrattrs(t_class *c, const char *name, const std::string &pairs) {
    size_t start = 0;
    while (start < pairs.size()) {
        size_t end = pairs.find(';', start);
        // The last pair needs no semicolon: end becomes the size, and start then lies beyond it,
        // which ends the loop.
        if (end == std::string::npos) end = pairs.size();
        const std::string pair = pairs.substr(start, end - start);
        start = end + 1;
        // The first "=" divides key and value, so further ones stay in the value. A piece without
        // any, such as the empty one between two semicolons, is skipped.
        const size_t eq = pair.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = pair.substr(0, eq);
        std::string value = pair.substr(eq + 1);
        if (key == "category") value = translation_hooks().gensym_tr(value.c_str())->s_name;
        // These three are stored as one symbol each, because parsing would split a label such as
        // "Border Size" at its space. "default" and "enumvals" are parsed into as many atoms as
        // they hold, and the remaining keys as long numbers.
        if (key == "label" || key == "category" || key == "style")
            class_attr_addattr_format(c, name, key.c_str(), gensym("symbol"), 0, "s",
                                      gensym(value.c_str()));
        else
            class_attr_addattr_parse(
                c, name, key.c_str(),
                gensym(key == "default" || key == "enumvals" ? "atom" : "long"), 0, value.c_str());
    }
}

void add_attributes(t_class *c) {
    // Ends in "label=" on purpose: each row below continues it with the label's text and then its
    // own default.
    constexpr const char *kColour = "save=1;paint=1;style=rgba;basic=1;category=Color;label=";
    const std::string colour = kColour;
    const std::string onoff = "save=1;paint=1;style=onoff;category=Text;";
    const std::pair<const char *, std::string> colours[] = {
        {"bgcolor", colour + "Background Color;default=0. 0. 0. 0."},
        {"textcolor", colour + "Text Color;default=0. 0. 0. 1."},
        {"linkcolor", colour + "Link Color;default=0. 0. 1. 1."}};
    // Paired with the colours above by index, so both arrays must keep the same order.
    const t_ptr_int offsets[] = {offsetof(t_markup, bgcolor), offsetof(t_markup, textcolor),
                                 offsetof(t_markup, linkcolor)};
    class_addattr(c, attr_offset_new("border", gensym("long"), 0, nullptr, as_method(border_set),
                                     offsetof(t_markup, border)));
    add_attrattrs(c, "border", "label=Border Size;category=Appearance;save=1;paint=1;default=0");
    // Has no field offset, unlike the others: the field is a C string, so reading and writing go
    // through text_get() and text_set().
    class_addattr(
        c, attribute_new("text", gensym("atom"), 0, as_method(text_get), as_method(text_set)));
    add_attrattrs(c, "text",
                  "label=Source Text;category=Text;save=1;paint=1;"
                  "style=text_large_stringobject;basic=1");
    for (size_t i = 0; i < 3; ++i) {
        class_addattr(c, attr_offset_array_new(colours[i].first, gensym("float64"), 4, 0, nullptr,
                                               as_method(jgraphics_attr_setrgba), 0, offsets[i]));
        add_attrattrs(c, colours[i].first, colours[i].second);
    }
    class_addattr(c, attr_offset_new("listener", gensym("object"), 0, nullptr, nullptr,
                                     offsetof(t_markup, listener)));
    add_attrattrs(c, "listener", "invisible=1");
    class_addattr(c, attr_offset_new("listenermessage", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_markup, listenermessage)));
    add_attrattrs(c, "listenermessage", "invisible=1");
    const std::pair<const char *, std::string> flags[] = {
        {"linkunderline", onoff + "label=Underline Links;default=1"},
        {"linkbold", onoff + "label=Links in Boldface;default=0"},
        {"preservehref", onoff + "label=Output HREFs as Symbols;default=0"}};
    // Matched by index with the flags above; a new flag needs a row in both arrays and a higher
    // loop bound.
    const t_ptr_int flagoffsets[] = {offsetof(t_markup, linkunderline),
                                     offsetof(t_markup, linkbold),
                                     offsetof(t_markup, preservehref)};
    for (size_t i = 0; i < 3; ++i) {
        class_addattr(c, attr_offset_new(flags[i].first, gensym("char"), 0, nullptr, nullptr,
                                         flagoffsets[i]));
        add_attrattrs(c, flags[i].first, flags[i].second);
    }
    class_addattr(c,
                  attr_offset_new("justification", gensym("long"), 0, nullptr,
                                  as_method(justification_set), offsetof(t_markup, justification)));
    // With the enumindex style the stored number is a place in enumvals: 0 left, 1 center, 2
    // right.
    add_attrattrs(c, "justification",
                  "label=Justification;category=Text;save=1;paint=1;style=enumindex;"
                  "enumvals=left center right;default=0");
    class_addattr(c, attr_offset_new("noviewport", gensym("char"), 0, nullptr, nullptr,
                                     offsetof(t_markup, noviewport)));
    // Has no paint mark, so a change causes no relayout; the value is read when
    // markup_newpatcherview() makes a component.
    add_attrattrs(c, "noviewport", "save=1;invisible=1;default=0");
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0,
                             "0. 0. 200. 200.");
}

char hexdigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<char>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<char>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<char>(c - 'A' + 10);
    return -1;
}

// The colour of the box attribute, alpha 1 when it holds only three values.
t_jrgba box_colour(t_markup *x, const char *name) {
    double v[4] = {0, 0, 0, 1};
    object_attr_getdouble_array(&x->b.b_ob, gensym(name), 4, v);
    return {v[0], v[1], v[2], v[3]};
}

} // namespace

// Makes a definition in a block of its own, which passes to the caller, or null when memory runs
// out. Null names become the empty symbol. The block starts cleared, so without a colour its
// colour fields stay 0.
t_markup_elementdef *markup_newelementdef(const t_jrgba *color, t_symbol *name, t_symbol *format,
                                          t_atom_long link, t_atom_long bold, t_atom_long italic,
                                          t_atom_long underline) {
    auto *def = static_cast<t_markup_elementdef *>(sysmem_newptrclear(sizeof(t_markup_elementdef)));
    if (!def) return nullptr;
    def->name = name ? name : gensym("");
    def->format = format ? format : gensym("");
    def->link = link;
    def->bold = bold;
    def->italic = italic;
    def->underline = underline;
    if (color) def->color = *color;
    // All four parts at 0 mean no colour; opaque black, 0 0 0 1, does count as one.
    def->hascolor =
        color && (color->red != 0 || color->green != 0 || color->blue != 0 || color->alpha != 0);
    return def;
}

// Reads six hex digits after an optional "#": "#ff8000" gives red 1, green 128 / 255 (about 0.502)
// and blue 0. Null or text of another length, such as "fff", gives black; alpha is 1 in every
// case.
t_jrgba markup_colortext(const char *text) {
    t_jrgba c = {0, 0, 0, 1};
    if (!text) return c;
    if (*text == '#') ++text;
    if (std::strlen(text) != 6) return c;
    double parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const char hi = hexdigit(text[2 * i]), lo = hexdigit(text[2 * i + 1]);
        parts[i] = hi < 0 || lo < 0 ? 0 : (hi * 16 + lo) / 255.0;
    }
    c.red = parts[0];
    c.green = parts[1];
    c.blue = parts[2];
    return c;
}

// Turns "a<b" into "a&#0060;b"; quotes stay as they are. Text with nothing to escape comes back as
// the same pointer, otherwise the answer lies in a buffer kept per thread, which the next escaping
// call on that thread overwrites. An earlier answer must not be passed in again, because the
// buffer is cleared before the text is read.
const char *markup_escapedtext(const char *text) {
    thread_local std::string escaped;
    if (!text) return "";
    if (!std::strpbrk(text, "&<>")) return text;
    escaped.clear();
    for (const char *p = text; *p; ++p) {
        if (*p == '&')
            escaped += "&#0038;";
        else if (*p == '<')
            escaped += "&#0060;";
        else if (*p == '>')
            escaped += "&#0062;";
        else
            escaped += *p;
    }
    return escaped.c_str();
}

// Answers the component of the latest view, or null when there is none or that view has deleted
// it, even if components of earlier views still live. Callers must test for null.
MarkupComponent *markup_component(t_markup *x) {
    if (!x || !x->views || x->views->empty()) return nullptr;
    return x->views->back().getComponent();
}

void markup_relayout(t_markup *x) {
    MarkupComponent *c = markup_component(x);
    // Nothing is lost by returning here: the text stays stored, and markup_newpatcherview() lays
    // it out once a component exists.
    if (!c || !x->text) return;
    auto *layout = static_cast<t_markup_layout *>(object_new(gensym("nobox"), gensym("layout")));
    if (!layout) return;
    object_method(layout, gensym("setcomponent"), c);
    const t_jrgba bg = box_colour(x, "bgcolor");
    object_method(layout, gensym("setbgcolor"), &bg);
    object_method(layout, gensym("setjustification"), x->justification);
    const t_jrgba textcolor = box_colour(x, "textcolor");
    // The font size is cut to a whole number, so 12.7 becomes 12.
    object_method(layout, gensym("setinitialfont"), jbox_get_fontname(&x->b.b_ob),
                  static_cast<t_atom_long>(jbox_get_fontsize(&x->b.b_ob)), &textcolor);
    const t_jrgba linkcolor = box_colour(x, "linkcolor");
    // The flags are widened by hand because object_method() is untyped and does not convert its
    // arguments to what the layout's method expects.
    object_method(layout, gensym("setlinkstyle"), static_cast<t_atom_long>(x->linkbold),
                  static_cast<t_atom_long>(x->linkunderline), &linkcolor);
    object_method(layout, gensym("initparsing"), x->text, x->elements);
    const auto status = reinterpret_cast<t_ptr_int>(object_method(layout, gensym("parse")));
    const bool parsed = status == 1;
    // The error line and text are read from the layout, so this has to come before it is freed.
    if (!parsed)
        object_error(&x->b.b_ob, "parsing error at line %d: %s",
                     static_cast<int>(markup_layout_errorline(layout)),
                     markup_layout_errortext(layout));
    object_free(layout);
    if (parsed) jbox_redraw(&x->b);
}

namespace {

// "findinpage" (text, move, &current): the search of the component of the latest view
// (MarkupComponent::find); answers the number of places found and sets current to the 1-based
// place made current, 0 for none.
void *markup_findinpage(t_markup *x, const char *text, t_atom_long move, t_atom_long *current) {
    MarkupComponent *c = markup_component(x);
    const int count = c ? c->find(juce::String::fromUTF8(text ? text : ""),
                                  static_cast<int>(std::clamp<t_atom_long>(move, -1, 1)))
                        : 0;
    // The component counts its marks from 0 and has -1 for none, so adding 1 gives both the
    // 1-based place and the 0.
    if (current) *current = c ? c->getHypertext().getCurrentMark() + 1 : 0;
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(count));
}

} // namespace

void markup_initclass() {
    static std::once_flag once;
    // Further calls do nothing, so the class is built and registered once even when several
    // threads ask for it.
    std::call_once(once, [] {
        // Has to run before any relayout, which creates its layout object by class name.
        markup_layout_initclass();
        t_class *c = class_new("markup", as_method(markup_new), as_method(markup_free),
                               sizeof(t_markup), nullptr, ATOM_LISTARGS, 0);
        c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(c, JBOX_CLASS_FONTATTR);
        const std::pair<const char *, method> lists[] = {
            {"set", as_method(markup_set)},
            {"append", as_method(markup_append)},
            {"prepend", as_method(markup_prepend)},
            {"define_element", as_method(markup_define_element)}};
        for (const auto &[name, fn] : lists)
            class_addmethod(c, fn, name, ATOM_LISTARGS, 0);
        class_addmethod(c, as_method(markup_undefine_element), "undefine_element", ATOM_SYM, 0);
        // These handlers take plain C arguments, such as char pointers and counts, instead of atom
        // lists, so a caller has to match each parameter list exactly.
        markup_addcalls(c, {{"prepend2", as_method(markup_prepend2)},
                            {"escapedtext", as_method(markup_escapedtext_method)},
                            {"action", as_method(markup_action)},
                            {"getattrtext", as_method(markup_getattrtext)},
                            {"assist", as_method(markup_assist)},
                            {"notify", as_method(markup_notify)},
                            {"newpatcherview", as_method(markup_newpatcherview)},
                            {"patcherview_vis", as_method(markup_nothing)},
                            {"patcherview_invis", as_method(markup_nothing)},
                            {"freepatcherview", as_method(markup_nothing)},
                            {"findinpage", as_method(markup_findinpage)}});
        class_addmethod(c, as_method(markup_test), "__test", 0);
        add_attributes(c);
        class_register(gensym("box"), c);
        // markup_new() allocates from this pointer, so it is set once the class is complete.
        g_class = c;
    });
}
