// markup layout: expat reads the markup as the content of one root element; its element handlers
// keep a font stack and style counters, and every piece of character data becomes a run of the
// hypertext in the font and colour in force, or goes into the text of the link being read.
#include "ui/markup/markuplayout.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "graphics/jgraphics_internal.h"
#include "runtime/host/nativecall.h"
#include "ui/markup/markupcomponent.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Set last in markup_layout_initclass; layout_new allocates from it, so a layout can only be made
// after that call has run.
t_class *g_layoutclass = nullptr;

// In force when no entry of the font stack gives a size above 0, as with the initial size of -1
// and no "font" element.
constexpr float kDefaultFontSize = 12.0f;
// A "font" element's size is kept within these pixels: a giant size would make the toolkit
// render glyphs of gigabytes.
constexpr t_atom_long kLargestFontSize = 512;

XML_Parser parser_of(t_markup_layout *x) {
    return static_cast<XML_Parser>(x->parser);
}

juce::Colour colour_of(const t_jrgba &c) {
    return jrgba_to_colour(&c);
}

// All four components at 0 mean "no colour", so opaque black still counts as one: color="#000000"
// arrives from markup_colortext as {0, 0, 0, 1} and replaces the colour below it.
bool colour_given(const t_jrgba &c) {
    return c.red != 0 || c.green != 0 || c.blue != 0 || c.alpha != 0;
}

// Index 0 is the top of the stack, where push_font inserts and the end of a "font" element
// deletes. The answer is null while the stack is empty, so callers check it.
t_markup_fontentry *top_font(t_markup_layout *x) {
    return static_cast<t_markup_fontentry *>(linklist_getindex(x->fonts, 0));
}

// Pushes an entry; what it does not give it takes from the entry below.
void push_font(t_markup_layout *x, t_symbol *face, t_atom_long size, const t_jrgba &color) {
    // Each entry is complete once pushed, so readers look at the top alone and never walk down.
    // Within an entry of size 14 in red, a "font" element with only size="20" gives size 20, still
    // red and in the same face. The first entry has nothing below it and keeps the size -1 and the
    // empty face as they are.
    auto *e = static_cast<t_markup_fontentry *>(sysmem_newptrclear(sizeof(t_markup_fontentry)));
    if (!e) return;
    const t_markup_fontentry *below = top_font(x);
    e->face = face && face->s_name[0] ? face : (below ? below->face : gensym(""));
    e->size = size > 0 ? size : (below ? below->size : -1);
    e->color = colour_given(color) || !below ? color : below->color;
    linklist_insertindex(x->fonts, e, 0);
}

// Appends the text to one of the layout's text buffers, cut at a whole UTF-8 character when the
// buffer is full.
void append_bounded(char *buffer, const char *text, size_t length) {
    // The buffer must already be zero-terminated and hold kMarkupTextRoom bytes; one of them is
    // kept for the terminating zero.
    const size_t used = std::strlen(buffer);
    size_t room = kMarkupTextRoom - 1 - used;
    if (length > room) {
        length = room;
        // text[length] is the first byte left out. If it is a continuation byte (10xxxxxx), the
        // cut falls inside a character, so the cut moves back to that character's first byte. With
        // room for 1 byte, the two bytes C3 A9 give length 1, then 0, and nothing is added.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(buffer + used, text, length);
    buffer[used + length] = 0;
}

// Emptying the buffer first makes the append a replacement, with the same limit and the same cut
// at a whole character.
void set_bounded(char *buffer, const char *text) {
    buffer[0] = 0;
    append_bounded(buffer, text, std::strlen(text));
}

// Works byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative values, which bytes of UTF-8 characters above ASCII may be.
std::string lowercase(const char *name) {
    std::string s = name;
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The definition of the element name in the table, without making a symbol of every tag read.
t_markup_elementdef *find_element(t_markup_layout *x, const std::string &name) {
    // A box without definitions is the cheap case: no key array is fetched for tags of unknown
    // names.
    if (!x->elements || hashtab_getsize(x->elements) == 0) return nullptr;
    t_atom_long count = 0;
    t_symbol **keys = nullptr;
    hashtab_getkeys(x->elements, &count, &keys);
    t_markup_elementdef *found = nullptr;
    for (t_atom_long i = 0; i < count && !found; ++i) {
        // Compares the characters, not symbol pointers, and exactly; the caller passes the tag
        // name in lower case.
        if (name != keys[i]->s_name) continue;
        t_object *value = nullptr;
        if (hashtab_lookup(x->elements, keys[i], &value) == VEK_ERR_NONE)
            found = reinterpret_cast<t_markup_elementdef *>(value);
    }
    // The key array belongs to the caller of hashtab_getkeys; the symbols in it do not, and the
    // definition returned stays the table's.
    if (keys) sysmem_freeptr(keys);
    return found;
}

// For a link, bold and underline come from the link style alone, whatever "b" or "u" surrounds it,
// while italic still follows the counter. For other text a counter above 0 turns the style on, so
// nested "b" elements stay bold until the outermost one ends.
juce::Font current_font(t_markup_layout *x, bool link) {
    const t_markup_fontentry *top = top_font(x);
    const float size = top && top->size > 0 ? static_cast<float>(top->size) : kDefaultFontSize;
    const bool bold = link ? x->linkbold != 0 : x->bold > 0;
    const bool italic = x->italic > 0;
    const bool underline = link ? x->linkunderline != 0 : x->underline > 0;
    // A named face goes through the font map, so that a family the system lacks ("Arial") still
    // finds the bold and italic faces of the family standing in for it.
    juce::Font font =
        top && top->face && top->face->s_name[0]
            ? jfont_make(top->face->s_name, italic, bold, size)
            : juce::Font(size, (bold ? juce::Font::bold : 0) | (italic ? juce::Font::italic : 0));
    font.setUnderline(underline);
    return font;
}

// An open defined element comes first, then the link colour, then the font stack. An element
// without a colour of its own takes the link colour even when it is not a link. Where nothing
// gives a colour the run gets transparent black.
juce::Colour current_colour(t_markup_layout *x, bool link) {
    if (x->element) return colour_of(x->element->hascolor ? x->element->color : x->linkcolor);
    if (link) return colour_of(x->linkcolor);
    const t_markup_fontentry *top = top_font(x);
    return top && colour_given(top->color) ? colour_of(top->color)
                                           : juce::Colours::transparentBlack;
}

void append_run(t_markup_layout *x, const std::string &text, const juce::Font &font,
                juce::Colour colour) {
    if (text.empty()) return;
    // Remembered even without a component, because character_data needs it to join the next text:
    // after a run "a " the text " b" adds only "b". Empty text returns earlier, both to keep the
    // last value and because back() needs a character.
    x->lastspace = std::isspace(static_cast<unsigned char>(text.back())) ? 1 : 0;
    if (x->component)
        x->component->getHypertext().appendText(
            juce::String::fromUTF8(text.data(), static_cast<int>(text.size())), font, colour);
}

void append_link(t_markup_layout *x, const char *text, const char *href, const char *title,
                 const juce::Font &font, juce::Colour colour) {
    // The first white space after a link is kept as a space, whatever the link's text ended with.
    x->lastspace = 0;
    if (!x->component) return;
    x->component->getHypertext().appendLink(juce::String::fromUTF8(text),
                                            juce::String::fromUTF8(href),
                                            juce::String::fromUTF8(title), font, colour);
}

// The plain text read since the last tag becomes one run in the font and colour in force; a tag
// may change them, so every handler of a tag calls this first.
void flush_pending(t_markup_layout *x) {
    if (!x->pending || x->pending->empty()) return;
    append_run(x, *x->pending, current_font(x, false), current_colour(x, false));
    x->pending->clear();
}

// A value with a space is written in double quotes, unless it is quoted already.
std::string quoted_if_spaced(const char *value) {
    const size_t n = std::strlen(value);
    // The length check keeps a value that is a single quote character from counting as both its
    // opening and its closing quote.
    const bool quoted = n >= 2 && value[0] == '"' && value[n - 1] == '"';
    if (quoted || !std::strchr(value, ' ')) return value;
    return std::string("\"") + value + "\"";
}

// The format with the text in place of its first "%s" (the format is the patch's, never a
// printf format).
std::string formatted(t_symbol *format, const char *text) {
    std::string s = format ? format->s_name : "";
    const size_t at = s.find("%s");
    // With the format "open %s" and the text "x" the result is "open x". A second "%s" stays as it
    // is, a format without one ignores the text, and a null format gives an empty string.
    if (at != std::string::npos) s.replace(at, 2, text);
    return s;
}

// An unknown name matches no branch, so its tags only flush and its text is shown like the text
// around it. Attributes come as name and value pairs ended by a null name, hence the loops in
// steps of two.
void XMLCALL element_start(void *data, const XML_Char *rawname, const XML_Char **attrs) {
    auto *x = static_cast<t_markup_layout *>(data);
    flush_pending(x);
    const std::string name = lowercase(rawname);
    if (name == "b") {
        ++x->bold;
    } else if (name == "i") {
        ++x->italic;
    } else if (name == "u") {
        ++x->underline;
    } else if (name == "a") {
        ++x->adepth;
        // Both buffers are shared by all kinds of links and elements, so what the previous one
        // left must go before this one's text is collected.
        x->linktext[0] = 0;
        x->title[0] = 0;
        for (int i = 0; attrs[i]; i += 2) {
            if (lowercase(attrs[i]) == "href") set_bounded(x->href, attrs[i + 1]);
            if (std::strcmp(attrs[i], "title") == 0) set_bounded(x->title, attrs[i + 1]);
        }
    } else if (name == "font") {
        t_symbol *face = gensym("");
        t_atom_long size = -1;
        t_jrgba color = {0, 0, 0, 0};
        for (int i = 0; attrs[i]; i += 2) {
            // A size that is not a number reads as 0, and negative ones become -1; push_font takes
            // neither and keeps the size in force. "9999" becomes 512.
            const char *value = attrs[i + 1];
            if (std::strcmp(attrs[i], "face") == 0) face = gensym(value);
            if (std::strcmp(attrs[i], "size") == 0)
                size = static_cast<t_atom_long>(
                    std::clamp<long>(std::strtol(value, nullptr, 10), -1, kLargestFontSize));
            if (std::strcmp(attrs[i], "color") == 0) color = markup_colortext(value);
        }
        push_font(x, face, size, color);
    } else if (name == "link") {
        ++x->linkdepth;
        x->linktext[0] = 0;
        x->title[0] = 0;
        // The target is the word "link" followed by the attributes in the order written: to="my
        // patch" n="3" gives link to "my patch" n 3, with a trailing space.
        std::string href = "link ";
        for (int i = 0; attrs[i]; i += 2)
            href += std::string(attrs[i]) + " " + quoted_if_spaced(attrs[i + 1]) + " ";
        set_bounded(x->href, href.c_str());
    } else if (t_markup_elementdef *def = find_element(x, name)) {
        x->linktext[0] = 0;
        x->title[0] = 0;
        // While this is set, character_data collects the text in linktext and current_colour uses
        // the definition. It points into the elements table, so the definition must stay there
        // until the element ends.
        x->element = def;
        x->bold += def->bold ? 1 : 0;
        x->italic += def->italic ? 1 : 0;
        x->underline += def->underline ? 1 : 0;
    }
}

void XMLCALL element_end(void *data, const XML_Char *rawname) {
    auto *x = static_cast<t_markup_layout *>(data);
    flush_pending(x);
    const std::string name = lowercase(rawname);
    if (name == "b") {
        --x->bold;
    } else if (name == "i") {
        --x->italic;
    } else if (name == "u") {
        --x->underline;
    } else if (name == "a" || name == "link") {
        // The link is added only here, at its end tag, because its text is complete only now; the
        // target was stored at the start tag.
        t_atom_long &depth = name == "a" ? x->adepth : x->linkdepth;
        if (depth <= 0) return;
        --depth;
        append_link(x, x->linktext, x->href, x->title, current_font(x, true),
                    current_colour(x, true));
    } else if (name == "br") {
        // The carriage return counts as white space in append_run, so a line break or indentation
        // that follows "br" in the source adds no space at the start of the new line.
        append_run(x, "\r", current_font(x, false), current_colour(x, false));
    } else if (name == "font") {
        // The bottom entry, pushed by initparsing, is never removed: it carries the initial font
        // for text outside every "font" element.
        if (linklist_getsize(x->fonts) > 1) linklist_deleteindex(x->fonts, 0);
    } else if (x->element && name == x->element->name->s_name) {
        t_markup_elementdef *def = x->element;
        if (def->link) {
            set_bounded(x->href, formatted(def->format, x->linktext).c_str());
            append_link(x, x->linktext, x->href, "", current_font(x, false),
                        current_colour(x, false));
        } else {
            // The added space separates the element's text from what follows without doubling a
            // space already there: append_run notes it, and character_data then drops white space
            // that comes next.
            append_run(x, std::string(x->linktext) + " ", current_font(x, false),
                       current_colour(x, false));
        }
        // Takes back exactly what the start tag added, and only after the text was appended, since
        // its font and colour depend on these counters and on the element still being set.
        x->bold -= def->bold ? 1 : 0;
        x->italic -= def->italic ? 1 : 0;
        x->underline -= def->underline ? 1 : 0;
        x->element = nullptr;
    }
}

// Runs of white space become one space each, also where expat splits the text (at a line break
// or a reference): a piece that starts with white space after white space adds none.
void XMLCALL character_data(void *data, const XML_Char *s, int len) {
    auto *x = static_cast<t_markup_layout *>(data);
    // Text in any defined element is collected too, link or not, because its end tag decides what
    // becomes of it.
    const bool inlink = x->adepth > 0 || x->linkdepth > 0 || x->element;
    const size_t linkused = std::strlen(x->linktext);
    // Looks at the last character in the place this piece will join: the link text, else the
    // pending text, else the last run. So "a " followed by a piece "\n b" gives "a b". An empty
    // link text counts as not after a space, so a link may begin with one.
    bool afterspace = inlink                 ? linkused > 0 && x->linktext[linkused - 1] == ' '
                      : !x->pending->empty() ? x->pending->back() == ' '
                                             : x->lastspace != 0;
    std::string text;
    text.reserve(static_cast<size_t>(std::max(len, 0)));
    for (int i = 0; i < len; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (!std::isspace(c)) {
            text += static_cast<char>(c);
            afterspace = false;
        } else if (!afterspace) {
            text += ' ';
            afterspace = true;
        }
    }
    if (inlink)
        append_bounded(x->linktext, text.c_str(), text.size());
    else
        *x->pending += text;
}

void *layout_new() {
    auto *x = static_cast<t_markup_layout *>(object_alloc(g_layoutclass));
    if (!x) return nullptr;
    // The entries are plain memory blocks, not objects, which is what the flag tells the list.
    x->fonts = linklist_new();
    linklist_flags(x->fonts, OBJ_FLAG_DATA);
    x->initialface = gensym("");
    x->initialsize = -1;
    x->pending = new std::string;
    return x;
}

void layout_free(t_markup_layout *x) {
    // A layout freed between initparsing and parse would otherwise leave the hypertext with its
    // layout deferred.
    if (x->component) x->component->getHypertext().setLayoutDeferred(false);
    if (x->fonts) object_free(x->fonts);
    x->fonts = nullptr;
    if (x->parser) XML_ParserFree(parser_of(x));
    x->parser = nullptr;
    if (x->source) sysmem_freeptr(x->source);
    x->source = nullptr;
    delete x->pending;
    x->pending = nullptr;
}

// Comes before the other calls: justification and background are applied to the component at once,
// and initparsing clears it.
void *layout_setcomponent(t_markup_layout *x, MarkupComponent *component) {
    x->component = component;
    return nullptr;
}

void *layout_setjustification(t_markup_layout *x, t_atom_long justification) {
    x->justification = justification;
    if (x->component) markup_setjustification(x->component, justification);
    return nullptr;
}

// Only stored here; initparsing makes it the bottom of the font stack, so a later call has no
// effect on a parse already prepared.
void *layout_setinitialfont(t_markup_layout *x, t_symbol *face, t_atom_long size,
                            const t_jrgba *color) {
    x->initialface = face ? face : gensym("");
    x->initialsize = size;
    x->initialcolor = color ? *color : t_jrgba{0, 0, 0, 0};
    return nullptr;
}

// Read each time a link is appended, so it must be set before parse.
void *layout_setlinkstyle(t_markup_layout *x, t_atom_long bold, t_atom_long underline,
                          const t_jrgba *color) {
    x->linkbold = bold;
    x->linkunderline = underline;
    x->linkcolor = color ? *color : t_jrgba{0, 0, 0, 0};
    return nullptr;
}

void *layout_setbgcolor(t_markup_layout *x, const t_jrgba *color) {
    if (x->component && color) x->component->setBackgroundColour(colour_of(*color));
    return nullptr;
}

// Prepares one parse: call it before each "parse", since an expat parser takes no more input after
// its final piece. The elements table is borrowed and may be null; it must stay alive until the
// parse is over.
void *layout_initparsing(t_markup_layout *x, const char *text, t_hashtab *elements) {
    if (x->parser) XML_ParserFree(parser_of(x));
    XML_Parser parser = XML_ParserCreate(nullptr);
    x->parser = parser;
    if (parser) {
        XML_SetElementHandler(parser, element_start, element_end);
        XML_SetCharacterDataHandler(parser, character_data);
        XML_SetUserData(parser, x);
    }
    if (x->source) sysmem_freeptr(x->source);
    // XML allows one root element only, and a box's text may be bare words or several elements in
    // a row. The root's own tags match no built-in name.
    const std::string source = std::string("<foo>") + (text ? text : "") + "</foo>";
    // The cleared extra byte is the terminating zero, which the copy below leaves out and
    // layout_parse relies on for the length.
    x->source = static_cast<char *>(sysmem_newptrclear(source.size() + 1));
    if (x->source) std::memcpy(x->source, source.c_str(), source.size());
    x->bold = x->italic = x->underline = 0;
    x->adepth = x->linkdepth = 0;
    x->href[0] = x->linktext[0] = x->title[0] = 0;
    x->element = nullptr;
    x->pending->clear();
    x->lastspace = 0;
    // The old entries must go before the initial font is pushed, or it would inherit from what an
    // interrupted parse left.
    linklist_clear(x->fonts);
    push_font(x, x->initialface, x->initialsize, x->initialcolor);
    x->elements = elements;
    if (x->component) {
        // Clearing comes first; from then until the end of layout_parse the hypertext's layout is
        // deferred while runs are appended.
        x->component->startLayout();
        x->component->getHypertext().setLayoutDeferred(true);
    }
    return nullptr;
}

// Parses the whole source in one final piece; expat's status. The runs appended before an error
// stay.
void *layout_parse(t_markup_layout *x) {
    // Also the answer when there is no parser or no source, or when the length does not fit the
    // int that XML_Parse takes.
    t_atom_long status = XML_STATUS_ERROR;
    if (x->parser && x->source) {
        const size_t length = std::strlen(x->source);
        if (length <= static_cast<size_t>(INT32_MAX))
            status = XML_Parse(parser_of(x), x->source, static_cast<int>(length), 1);
    }
    // After an error the root's end tag never came, so plain text read since the last tag is still
    // pending. The text of a link left open is not shown.
    flush_pending(x);
    if (x->component) x->component->getHypertext().setLayoutDeferred(false);
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(status));
}

} // namespace

// Any value other than 1 and 2 means left.
juce::Justification markup_justification(t_atom_long justification) {
    if (justification == 1) return juce::Justification::centred;
    if (justification == 2) return juce::Justification::right;
    return juce::Justification::left;
}

void markup_setjustification(MarkupComponent *component, t_atom_long justification) {
    HypertextComponent &h = component->getHypertext();
    const juce::Justification j = markup_justification(justification);
    // Laying out the text again is costly and would change nothing when the justification is the
    // same.
    if (h.justification == j) return;
    h.justification = j;
    h.relayout();
}

// The parser is kept after the parse, so this can be asked until the next initparsing. The root's
// tag adds no line break, so the number is a line of the box's own text; 0 means there is no
// parser.
t_atom_long markup_layout_errorline(t_markup_layout *x) {
    return x->parser ? static_cast<t_atom_long>(XML_GetCurrentLineNumber(parser_of(x))) : 0;
}

const char *markup_layout_errortext(t_markup_layout *x) {
    if (!x->parser) return "no parser";
    const XML_LChar *text = XML_ErrorString(XML_GetErrorCode(parser_of(x)));
    return text ? text : "unknown error";
}

// The functions take C arguments such as component and colour pointers, so callers must pass
// exactly the types and number of arguments each one declares.
void markup_addcalls(t_class *c, std::initializer_list<std::pair<const char *, method>> calls) {
    for (const auto &[name, fn] : calls)
        class_addmethod(c, fn, name, ATOM_CCALL, 0);
}

void markup_layout_initclass() {
    t_class *c = class_new("layout", as_method(layout_new), as_method(layout_free),
                           sizeof(t_markup_layout), nullptr, 0);
    if (!c) return;
    markup_addcalls(c, {{"setcomponent", as_method(layout_setcomponent)},
                        {"setjustification", as_method(layout_setjustification)},
                        {"setinitialfont", as_method(layout_setinitialfont)},
                        {"setlinkstyle", as_method(layout_setlinkstyle)},
                        {"setbgcolor", as_method(layout_setbgcolor)},
                        {"initparsing", as_method(layout_initparsing)},
                        {"parse", as_method(layout_parse)}});
    class_register(gensym("nobox"), c);
    g_layoutclass = c;
}
