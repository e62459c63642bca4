// text field ("textfield" in "nobox"): the text of a box, its buffer, its measurement for the
// box's size rules (cached per font, flag and wrap width), the layout a view draws, and the
// relay of its attribute changes to the owner's patcher.
#include "patcher/textfield.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "patcher/fourvalues_internal.h"
#include "patcher/jpatcher_internal.h"
#include "runtime/host/class.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_jbox.h"
#include "vek_jfont.h"
#include "vek_object.h"
#include "vek_patcherview.h"
#include "vek_post.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr t_ptr_size kInitialBuffer = 32; // without a first text: capacity 31
// The inline buffer starts right after the last field, inside the record's padding.
constexpr t_ptr_size kInlineStart = offsetof(t_textfield, justification) + 1;
static_assert(kInlineStart <= sizeof(t_textfield), "the inline buffer follows the fields");
constexpr t_ptr_size kBlockStep = 16; // blocks (with their header) come in steps of 16 bytes
constexpr t_ptr_size kMaxCapacity = INT32_MAX; // the longest text a field holds
constexpr t_errcode kTextOutOfMemory = -4; // the answer of "settext" when the buffer cannot grow
constexpr double kNoWrap = 1000000000.0;
constexpr double kRoundSlack = 0.0001; // measures a hair above a whole number stay there
constexpr char kProbe[] = "M";         // gives an empty last line its width while editing
constexpr t_jrgba kEmptyTextColor = {0.5, 0.5, 0.5, 1.0};
enum : char { kLayoutWrap = 0, kLayoutNoWrap = 1, kLayoutEllipsis = 3 };

t_class *g_class = nullptr;

template <typename F> method fn(F f) {
    return reinterpret_cast<method>(f);
}

void *result(t_errcode e) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(e));
}

double round_up(double v) {
    return std::ceil(v - kRoundSlack);
}

constexpr t_textfield_look kTextfieldLookDefault = {
    {0, 0, 0, 1}, {4, 3, 4, 3}, nullptr, nullptr, nullptr};

bool textfield_look_isdefault(const t_textfield_look &look) {
    return std::memcmp(&look, &kTextfieldLookDefault, sizeof look) == 0;
}

const t_textfield_look &textfield_look(const t_textfield *x) {
    return x->look ? *x->look : kTextfieldLookDefault;
}

// Changes the look's values, keeping a record only while they differ from the default.
template <typename Change> void textfield_look_update(t_textfield *x, Change change) {
    t_textfield_look look = textfield_look(x);
    change(look);
    if (textfield_look_isdefault(look)) {
        delete x->look;
        x->look = nullptr;
    } else if (x->look) {
        *x->look = look;
    } else {
        x->look = new t_textfield_look(look);
    }
}

// Makes buf (owned; null: the inline buffer) the field's text buffer, freeing the one of its own
// it held. False, nothing changed, when there is no memory for the look record that keeps buf.
bool textfield_keep_buffer(t_textfield *x, char *buf) {
    if (!x->look && buf) {
        x->look = new (std::nothrow) t_textfield_look(kTextfieldLookDefault);
        if (!x->look) return false;
    }
    if (!x->look) return true;
    if (x->look->text) sysmem_freeptr(x->look->text);
    x->look->text = buf;
    if (textfield_look_isdefault(*x->look)) {
        delete x->look;
        x->look = nullptr;
    }
    return true;
}

t_symbol *textfield_emptytext(const t_textfield *x) {
    t_symbol *s = textfield_look(x).emptytext;
    return s ? s : JSYM("");
}

t_jpatcher *owner_patcher(t_textfield *x) {
    if (!x->owner || !class_is_box(object_class(x->owner))) return nullptr;
    return reinterpret_cast<t_jbox *>(x->owner)->b_patcher;
}

// The record of the first measurements of every field (see t_textfield_cache), and the field
// whose measurement it holds.
struct SharedCache {
    t_textfield_cache record;
    const t_textfield *field;
};

SharedCache &shared_cache() {
    static SharedCache &shared = *new SharedCache{};
    return shared;
}

// The record holding the field's measurement, or null.
t_textfield_cache *held_cache(const t_textfield *x) {
    t_textfield_cache *c = x->cache;
    const SharedCache &shared = shared_cache();
    return c != &shared.record || shared.field == x ? c : nullptr;
}

void cache_release(t_textfield_cache *c) {
    if (c->font) jfont_destroy(c->font);
    c->font = nullptr;
}

void drop_cache(t_textfield *x) {
    if (t_textfield_cache *c = held_cache(x)) cache_release(c);
}

// The record a new measurement of the field goes into: the one it holds; a record of its own
// when another field has taken the shared record since its last measurement (the shared one when
// there is no memory for it); else the shared record.
t_textfield_cache *cache_to_fill(t_textfield *x) {
    if (t_textfield_cache *c = held_cache(x)) return c;
    SharedCache &shared = shared_cache();
    if (x->cache == &shared.record) {
        if (auto *own = new (std::nothrow) t_textfield_cache{}) return x->cache = own;
    }
    cache_release(&shared.record);
    shared.field = x;
    return x->cache = &shared.record;
}

void free_cache(t_textfield *x) {
    drop_cache(x);
    SharedCache &shared = shared_cache();
    if (x->cache != &shared.record)
        delete x->cache;
    else if (shared.field == x)
        shared.field = nullptr;
    x->cache = nullptr;
}

void textchanged(t_textfield *x) {
    drop_cache(x);
    if (!textfield_flag(x, TEXTFIELD_READY)) return;
    if (t_jpatcher *p = owner_patcher(x)) {
        auto *b = reinterpret_cast<t_jbox *>(x->owner);
        jbox_validaterects(b);
        jpatcher_boxnotify(b, JSYM("textchanged"), p);
    }
    if (zgetfn(x->owner, JSYM("textchanged"))) object_method(x->owner, JSYM("textchanged"));
}

// The box's text as written before "#n" replacement, or null.
const char *frozen_text(t_object *owner) {
    if (!owner || !object_attr_get(owner, JSYM("frozen_text"))) return nullptr;
    auto *str = reinterpret_cast<t_string *>(object_attr_getobj(owner, JSYM("frozen_text")));
    return str ? string_getptr(str) : nullptr;
}

bool view_locked(t_object *view) {
    return object_attr_getchar(view, JSYM("locked")) != 0;
}

t_jfont *make_font(t_textfield *x) {
    t_jfont *font = jbox_createfont(x->owner);
    if (font && textfield_flag(x, TEXTFIELD_UNDERLINE)) jfont_set_underline(font, 1);
    return font;
}

// What a field's font is made from: two fonts made from equal keys are equal.
struct FontKey {
    t_symbol *name = nullptr;
    double size = 0;
    char face = 0;
    char underline = 0;
    bool operator==(const FontKey &) const = default;
};

FontKey font_key(t_textfield *x) {
    const char underline = static_cast<char>(textfield_flag(x, TEXTFIELD_UNDERLINE));
    // The size as the cache keeps it, so that a size kept compares equal to itself.
    return {object_attr_getsym(x->owner, JSYM("fontname")),
            static_cast<float>(object_attr_getfloat(x->owner, JSYM("fontsize"))),
            object_attr_getchar(x->owner, JSYM("fontface")), underline};
}

FontKey cached_key(const t_textfield_cache &c) {
    return {c.fontname, c.fontsize, c.fontface, c.underline};
}

// The last font made for measuring, with its key (one counted reference): the boxes of a patcher
// mostly share one font, and each field's cache then holds a reference to the same font instead
// of a font of its own.
struct SharedFont {
    t_jfont *font = nullptr;
    FontKey key;
    bool measured = false; // charwidth and lineheight hold the font's measures
    double charwidth = 0;
    double lineheight = 0;
};

SharedFont &shared() {
    static SharedFont &last = *new SharedFont;
    return last;
}

// A counted reference to a font equal to the owner's (see make_font), or null.
t_jfont *measuring_font(t_textfield *x, const FontKey &key) {
    SharedFont &last = shared();
    if (last.font && last.key == key) return jfont_reference(last.font);
    t_jfont *font = make_font(x);
    if (!font) return nullptr;
    if (last.font) jfont_destroy(last.font);
    last.font = jfont_reference(font);
    last.key = key;
    last.measured = false;
    return font;
}

void keep_font(t_textfield_cache *c, t_jfont *font, const FontKey &key) {
    cache_release(c);
    c->font = jfont_reference(font);
    c->fontname = key.name;
    c->fontsize = static_cast<float>(key.size);
    c->fontface = key.face;
    c->underline = key.underline;
}

// The text the box's size follows: the frozen text when it is longer, and while editing a probe
// after a final line break so that the new empty line counts.
std::string measured_text(t_textfield *x) {
    std::string text = textfield_text(x);
    const char *frozen = frozen_text(x->owner);
    if (frozen && std::strlen(frozen) > text.size()) text = frozen;
    if (textfield_flag(x, TEXTFIELD_ISEDITING) && !text.empty() &&
        (text.back() == '\r' || text.back() == '\n'))
        text += kProbe;
    return text;
}

// The field's character width and line height in the font, measured once for the shared font.
void measure_font(t_textfield_cache *c, t_jfont *font) {
    SharedFont &last = shared();
    if (last.font != font || !last.measured) {
        double charwidth = 0, lineheight = 0;
        jfont_text_measure(font, kProbe, &charwidth, &lineheight);
        last.charwidth = round_up(charwidth);
        last.lineheight = round_up(lineheight);
        last.measured = last.font == font; // another font's measures are not kept
    }
    c->charwidth = last.charwidth;
    c->lineheight = last.lineheight;
}

void give_cached(const t_textfield *x, const t_textfield_cache &c, double *width, double *height,
                 t_atom_long *lines, double *minwidth, double *minheight) {
    if (width) *width = c.width;
    if (height) *height = c.height;
    if (lines) *lines = c.lines;
    // Margins and font changes drop the cache, so the smallest size follows from them.
    const double *m = textfield_margins(x);
    if (minwidth) *minwidth = c.charwidth + m[0] + m[2];
    if (minheight) *minheight = c.lineheight + m[1] + m[3];
}

void measure(t_textfield *x, t_textfield_cache *c, t_jfont *font, const FontKey &key,
             t_atom_long flag, double wrap) {
    double w = 0, h = 0;
    t_atom_long n = 0;
    jfont_text_measuretext_wrapped(font, measured_text(x).c_str(), wrap, flag, &w, &h, &n);
    const double *m = textfield_margins(x);
    c->width = round_up(w) + m[0] + m[2];
    c->height = round_up(h) + m[1] + m[3];
    c->lines = static_cast<int32_t>(std::clamp<t_atom_long>(n, 0, INT32_MAX));
    c->flag = flag != 0;
    c->wrap = wrap;
    keep_font(c, font, key);
}

// The first buffer sits in the record's own block, right after its fields: a field made for a
// text has room for it there, and a box then costs no block of its own for its text.
char *inline_buffer(t_textfield *x) {
    return reinterpret_cast<char *>(x) + kInlineStart;
}

// The bytes of the inline buffer, its NUL included.
t_ptr_size inline_room(t_textfield *x) {
    return sysmem_ptrsize(x) - kInlineStart;
}

// The room past the record's fields for a first text of n characters, and the bytes of the
// block's last step that it leaves over; without a first text, the usual first buffer.
t_ptr_size room_for(t_atom_long n) {
    if (n < 0 || static_cast<t_ptr_size>(n) > kMaxCapacity)
        return kInlineStart + kInitialBuffer - sizeof(t_textfield);
    const t_ptr_size end = kInlineStart + static_cast<t_ptr_size>(n) + 1;
    return (end + kBlockStep - 1) / kBlockStep * kBlockStep - sizeof(t_textfield);
}

// The length of the first text the arguments give: a number, or a dictionary's "text"; -1
// without one.
t_atom_long first_length(t_ptr_int argc, t_atom *argv, const char **text) {
    if (argc < 2) return -1;
    if (atom_gettype(argv + 1) == ATOM_LONG) return atom_getlong(argv + 1);
    auto *d = atom_gettype(argv + 1) == ATOM_OBJ
                  ? reinterpret_cast<t_dictionary *>(atom_getobj(argv + 1))
                  : nullptr;
    if (!d || object_classname(d) != JSYM("dictionary") ||
        dictionary_getstring(d, JSYM("text"), text) != VEK_ERR_NONE || !*text) {
        *text = nullptr;
        return -1;
    }
    return static_cast<t_atom_long>(std::min<size_t>(std::strlen(*text), kMaxCapacity));
}

// Gives the field a buffer of n characters besides the NUL, holding as much of the text as
// fits; false, the text and buffer kept, when there is no memory.
bool rebuffer(t_textfield *x, t_ptr_size n) {
    const char *text = textfield_text(x);
    const t_ptr_size kept = std::min(n, static_cast<t_ptr_size>(x->capacity)) + 1;
    if (n < inline_room(x)) {
        if (text != inline_buffer(x)) {
            std::memcpy(inline_buffer(x), text, kept);
            textfield_keep_buffer(x, nullptr);
        }
        x->capacity = static_cast<int32_t>(n);
        return true;
    }
    if (n > kMaxCapacity) return false;
    char *fresh = static_cast<char *>(sysmem_newptr(n + 1));
    if (!fresh) return false;
    std::memcpy(fresh, text, kept);
    if (!textfield_keep_buffer(x, fresh)) {
        sysmem_freeptr(fresh);
        return false;
    }
    x->capacity = static_cast<int32_t>(n);
    return true;
}

// Grows the buffer to hold n characters, keeping its text; false when it cannot.
bool reserve(t_textfield *x, t_ptr_size n) {
    return static_cast<t_ptr_size>(x->capacity) >= n || rebuffer(x, n);
}

t_errcode add_text(t_textfield *x, const char *text, bool atEnd) {
    if (!x || !text) return VEK_ERR_GENERIC;
    const size_t old = std::strlen(textfield_text(x)), add = std::strlen(text);
    if (!reserve(x, old + add)) return VEK_ERR_GENERIC;
    char *buf = textfield_text(x);
    if (!atEnd) std::memmove(buf + add, buf, old + 1);
    std::memcpy(atEnd ? buf + old : buf, text, add);
    buf[old + add] = '\0';
    textchanged(x);
    return VEK_ERR_NONE;
}

// Methods.

void *textfield_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    if (argc < 1 || atom_gettype(argv) != ATOM_OBJ || !atom_getobj(argv)) {
        error("textfield_new: first parameter needs to be the owner.");
        return nullptr;
    }
    const char *text = nullptr;
    const t_ptr_size room = room_for(first_length(argc, argv, &text));
    auto *x = static_cast<t_textfield *>(object_alloc_withroom(g_class, room));
    if (!x) {
        error("textfield_new: can't allocate text buffer.");
        return nullptr;
    }
    x->owner = static_cast<t_object *>(atom_getobj(argv));
    const t_ptr_size bytes = sizeof(t_textfield) + room - kInlineStart;
    std::memset(inline_buffer(x), 0, bytes);
    x->capacity = static_cast<int32_t>(bytes - 1);
    x->flags = TEXTFIELD_EDITONCLICK | TEXTFIELD_SELECTALLONEDIT | TEXTFIELD_WORDWRAP |
               TEXTFIELD_WANTSRETURN | TEXTFIELD_VISIBLE;
    x->justification = JGRAPHICS_TEXT_JUSTIFICATION_LEFT;
    if (text) textfield_settext(x, text);
    return x;
}

void *textfield_free(t_textfield *x) {
    if (x->look && x->look->text) sysmem_freeptr(x->look->text);
    delete x->look;
    x->look = nullptr;
    free_cache(x);
    return nullptr;
}

void *settext_method(t_textfield *x, const char *text) {
    return result(textfield_settext(x, text));
}

void *appendtext(t_textfield *x, const char *text) {
    return result(add_text(x, text, true));
}

void *prependtext(t_textfield *x, const char *text) {
    return result(add_text(x, text, false));
}

void *gettextptr(t_textfield *x, char **text, t_atom_long *size) {
    if (!text || !size) return result(VEK_ERR_GENERIC);
    *text = textfield_getptr(x);
    *size = x->capacity;
    return result(VEK_ERR_NONE);
}

void *getptr(t_textfield *x) {
    return textfield_getptr(x);
}

void *getptr_forview(t_textfield *x, t_object *view) {
    const char *frozen = view && !view_locked(view) ? frozen_text(x->owner) : nullptr;
    if (frozen) {
        drop_cache(x);
        return const_cast<char *>(frozen);
    }
    return textfield_getptr(x);
}

void *resizetextbuffer(t_textfield *x, t_atom_long n) {
    if (n < 0) return result(VEK_ERR_GENERIC);
    if (!rebuffer(x, static_cast<t_ptr_size>(n))) return result(VEK_ERR_GENERIC);
    textfield_text(x)[n] = '\0';
    drop_cache(x);
    return result(VEK_ERR_NONE);
}

void *seteditview(t_textfield *x, t_object *view) {
    // While editing, a final line break counts as a line of its own.
    if (textfield_flag(x, TEXTFIELD_ISEDITING) != (view != nullptr)) drop_cache(x);
    textfield_look_update(x, [view](t_textfield_look &look) { look.editview = view; });
    textfield_setflag(x, TEXTFIELD_ISEDITING, view != nullptr);
    return nullptr;
}

void *createfont(t_textfield *x) {
    return make_font(x);
}

t_rect rect_for_view(t_textfield *x, t_object *view) {
    if (!class_is_box(object_class(x->owner))) return {};
    auto *b = reinterpret_cast<t_jbox *>(x->owner);
    bool presentation =
        b->b_presentation && view && object_attr_getchar(view, JSYM("presentation"));
    return presentation ? b->b_presentation_rect : b->b_patching_rect;
}

const char *view_text(t_textfield *x, t_object *view) {
    t_object *o = x->owner;
    void *text = zgetfn(o, JSYM("getptr_forview")) ? object_method(o, JSYM("getptr_forview"), view)
                                                   : getptr_forview(x, view);
    return text ? static_cast<const char *>(text) : "";
}

char layout_flags(t_textfield *x) {
    if (textfield_flag(x, TEXTFIELD_USEELLIPSIS)) return kLayoutEllipsis;
    return textfield_flag(x, TEXTFIELD_WORDWRAP) ? kLayoutWrap : kLayoutNoWrap;
}

void *newtextlayout(t_textfield *x, t_object *view, t_jtextlayout **out) {
    if (!out) return result(VEK_ERR_GENERIC);
    const char *text = view_text(x, view);
    if (!*text) text = textfield_emptytext(x)->s_name;
    const t_rect r = rect_for_view(x, view);
    const double *m = textfield_margins(x);
    t_jfont *font = make_font(x);
    *out = jtextlayout_create();
    jtextlayout_set(*out, text, font, 0, 0, r.width - m[2] - m[0], r.height - m[3] - m[1],
                    static_cast<unsigned char>(x->justification), layout_flags(x));
    if (font) jfont_destroy(font);
    return result(VEK_ERR_NONE);
}

void *paint(t_textfield *x, t_object *view) {
    if (!view || view == textfield_editview(x)) return nullptr;
    t_jtextlayout *layout = nullptr;
    newtextlayout(x, view, &layout);
    const t_jrgba color = *textfield_text(x) ? textfield_textcolor(x) : kEmptyTextColor;
    jtextlayout_settextcolor(layout, &color);
    jtextlayout_draw(layout, patcherview_get_jgraphics(view));
    jtextlayout_destroy(layout);
    return nullptr;
}

void *getlayoutinfo(t_textfield *x, t_atom_long flag, double *width, double *height,
                    t_atom_long *lines, double *minwidth, double *minheight) {
    textfield_getlayoutinfo(x, flag, width, height, lines, minwidth, minheight);
    return nullptr;
}

// What a change of one of the field's attributes means: the layout changes (the box is told and
// the measures go), the look changes (the box is told), or neither (nothing to tell; the
// measures stay). Changes of the font are caught by the measures' font key.
enum class AttrKind { Layout, Look, Quiet, Other };

AttrKind kind_of(t_symbol *name) {
    static const std::pair<t_symbol *, AttrKind> kinds[] = {
        {JSYM("textmargins"), AttrKind::Layout},     {JSYM("wordwrap"), AttrKind::Layout},
        {JSYM("useellipsis"), AttrKind::Layout},     {JSYM("justification"), AttrKind::Layout},
        {JSYM("textcolor"), AttrKind::Look},         {JSYM("noactivate"), AttrKind::Look},
        {JSYM("readonly"), AttrKind::Look},          {JSYM("autoscroll"), AttrKind::Look},
        {JSYM("wantsreturn"), AttrKind::Look},       {JSYM("wantstab"), AttrKind::Look},
        {JSYM("underline"), AttrKind::Look},         {JSYM("editonclick"), AttrKind::Look},
        {JSYM("editwhenunlocked"), AttrKind::Quiet}, {JSYM("autofixwidth"), AttrKind::Quiet},
        {JSYM("selectallonedit"), AttrKind::Quiet},  {JSYM("dontsave"), AttrKind::Quiet},
        {JSYM("emptytext"), AttrKind::Quiet}};
    for (const auto &[s, kind] : kinds)
        if (s == name) return kind;
    return AttrKind::Other;
}

void relay(t_textfield *x, t_symbol *name) {
    t_jpatcher *p = owner_patcher(x);
    if (!p) {
        error("textfield_notify: no patcher.");
        return;
    }
    const AttrKind kind = kind_of(name);
    if (kind == AttrKind::Other || kind == AttrKind::Quiet) return;
    if (kind == AttrKind::Layout) drop_cache(x);
    jpatcher_boxnotify(reinterpret_cast<t_jbox *>(x->owner), name, p);
}

void *notify(t_textfield *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
    const bool own = msg == JSYM("attr_modified") && sender == x && data;
    auto *name = own ? static_cast<t_symbol *>(object_method(data, JSYM("getname"))) : nullptr;
    if (!textfield_flag(x, TEXTFIELD_READY)) {
        // The box sets up its field before it is ready; a setting that leaves the layout as it
        // was keeps the measures already taken.
        const AttrKind kind = name ? kind_of(name) : AttrKind::Other;
        if (kind == AttrKind::Layout || kind == AttrKind::Other) drop_cache(x);
        return nullptr;
    }
    if (name) relay(x, name);
    return nullptr;
}

void *appendtodictionary(t_textfield *x, t_dictionary *d) {
    if (d) dictionary_appendstring(d, JSYM("text"), textfield_text(x));
    return nullptr;
}

void add_methods(t_class *c) {
    const std::pair<const char *, method> rows[] = {{"newtextlayout", fn(newtextlayout)},
                                                    {"createfont", fn(createfont)},
                                                    {"paint", fn(paint)},
                                                    {"settext", fn(settext_method)},
                                                    {"appendtext", fn(appendtext)},
                                                    {"prependtext", fn(prependtext)},
                                                    {"gettextptr", fn(gettextptr)},
                                                    {"getptr", fn(getptr)},
                                                    {"getptr_forview", fn(getptr_forview)},
                                                    {"resizetextbuffer", fn(resizetextbuffer)},
                                                    {"seteditview", fn(seteditview)},
                                                    {"notify", fn(notify)},
                                                    {"getlayoutinfo", fn(getlayoutinfo)},
                                                    {"appendtodictionary", fn(appendtodictionary)}};
    for (const auto &[name, m] : rows)
        class_addmethod(c, m, name, ATOM_CCALL, 0);
}

// The colour and margins: the defaults until one differs, then the field's look record.
// Sets one of the look's values (a member of four doubles).
void textfield_look_set(t_textfield *x, double (t_textfield_look::*member)[4], t_atom_long ac,
                        t_atom *av) {
    textfield_look_update(x, [&](t_textfield_look &look) { fourvalues_set(look.*member, ac, av); });
}

void *textfield_emptytext_get(t_textfield *x, void *, t_atom_long *ac, t_atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != VEK_ERR_NONE) return result(VEK_ERR_GENERIC);
    atom_setsym(*av, textfield_emptytext(x));
    return result(VEK_ERR_NONE);
}

void *textfield_emptytext_set(t_textfield *x, void *, t_atom_long ac, t_atom *av) {
    t_symbol *s = ac > 0 && av ? atom_getsym(av) : JSYM("");
    textfield_look_update(
        x, [s](t_textfield_look &look) { look.emptytext = s == JSYM("") ? nullptr : s; });
    return result(VEK_ERR_NONE);
}

void *textfield_editview_get(t_textfield *x, void *, t_atom_long *ac, t_atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != VEK_ERR_NONE) return result(VEK_ERR_GENERIC);
    atom_setobj(*av, textfield_editview(x));
    return result(VEK_ERR_NONE);
}

// The attribute's accessors for one of the look's values.
template <double (t_textfield_look::*Member)[4]>
void *textfield_look_get(t_textfield *x, void *, t_atom_long *ac, t_atom **av) {
    const t_textfield_look &look = textfield_look(x);
    return result(fourvalues_get(look.*Member, ac, av));
}

template <double (t_textfield_look::*Member)[4]>
void *textfield_look_setter(t_textfield *x, void *, t_atom_long ac, t_atom *av) {
    textfield_look_set(x, Member, ac, av);
    return result(VEK_ERR_NONE);
}

template <typename T> t_ptr_int off(T t_textfield::*member) {
    static const t_textfield probe{};
    return reinterpret_cast<const char *>(&(probe.*member)) -
           reinterpret_cast<const char *>(&probe);
}

// The attribute's accessors for one of the field's yes/no settings, read and written as a
// "char" of 0 or 1 (a value is taken by its low byte, as a "char" is stored).
template <t_textfield_flag F>
void *textfield_flag_get(t_textfield *x, void *, t_atom_long *ac, t_atom **av) {
    char alloc = 0;
    const t_errcode e = atom_alloc(ac, av, &alloc);
    if (e != VEK_ERR_NONE) return result(e);
    atom_setlong(*av, textfield_flag(x, F));
    return result(VEK_ERR_NONE);
}

template <t_textfield_flag F>
void *textfield_flag_set(t_textfield *x, void *, t_atom_long ac, t_atom *av) {
    if (ac <= 0 || !av) return result(VEK_ERR_INVALID_PTR);
    textfield_setflag(x, F, (atom_getlong(av) & 0xff) != 0);
    return result(VEK_ERR_NONE);
}

struct FieldAttr {
    const char *name;
    const char *type;
    t_atom_long flags;
    method get; // null: read at offset
    method set;
    t_ptr_int offset;
};

constexpr t_atom_long kReadOnly = 0x202; // neither set by messages nor shown

template <t_textfield_flag F> FieldAttr flag_attr(const char *name, t_atom_long flags = 0) {
    return {name, "char", flags, fn(textfield_flag_get<F>), fn(textfield_flag_set<F>), 0};
}

void add_attributes(t_class *c) {
    using X = t_textfield;
    const FieldAttr rows[] = {
        {"owner", "object", kReadOnly, nullptr, nullptr, off(&X::owner)},
        flag_attr<TEXTFIELD_EDITWHENUNLOCKED>("editwhenunlocked"),
        flag_attr<TEXTFIELD_EDITONCLICK>("editonclick"),
        flag_attr<TEXTFIELD_SELECTALLONEDIT>("selectallonedit"),
        flag_attr<TEXTFIELD_NOACTIVATE>("noactivate"),
        flag_attr<TEXTFIELD_READONLY>("readonly"),
        flag_attr<TEXTFIELD_WORDWRAP>("wordwrap"),
        flag_attr<TEXTFIELD_USEELLIPSIS>("useellipsis"),
        flag_attr<TEXTFIELD_AUTOSCROLL>("autoscroll"),
        flag_attr<TEXTFIELD_WANTSRETURN>("wantsreturn"),
        flag_attr<TEXTFIELD_WANTSTAB>("wantstab"),
        flag_attr<TEXTFIELD_AUTOFIXWIDTH>("autofixwidth"),
        flag_attr<TEXTFIELD_ISEDITING>("isediting"),
        flag_attr<TEXTFIELD_DONTSAVE>("dontsave"),
        flag_attr<TEXTFIELD_VISIBLE>("visible"),
        flag_attr<TEXTFIELD_READY>("ready", kReadOnly),
        flag_attr<TEXTFIELD_UNDERLINE>("underline"),
        {"justification", "char", 0, nullptr, nullptr, off(&X::justification)},
    };
    for (const FieldAttr &r : rows)
        if (t_object *attr =
                attr_offset_new(r.name, gensym(r.type), r.flags, r.get, r.set, r.offset))
            class_addattr(c, attr);
    const std::pair<const char *, std::pair<method, method>> kept[] = {
        {"textcolor",
         {fn(textfield_look_get<&t_textfield_look::textcolor>),
          fn(textfield_look_setter<&t_textfield_look::textcolor>)}},
        {"textmargins",
         {fn(textfield_look_get<&t_textfield_look::textmargins>),
          fn(textfield_look_setter<&t_textfield_look::textmargins>)}}};
    for (const auto &[name, access] : kept)
        if (t_object *attr = attr_offset_array_new(name, gensym("float64"), 4, 0, access.first,
                                                   access.second, 0, 0))
            class_addattr(c, attr);
    class_addattr(c, attribute_new("editview", gensym("object"), kReadOnly,
                                   fn(textfield_editview_get), nullptr));
    class_addattr(c, attribute_new("emptytext", gensym("symbol"), 0, fn(textfield_emptytext_get),
                                   fn(textfield_emptytext_set)));
}

} // namespace

void textfield_initclass() {
    if (g_class) return;
    t_class *c =
        class_new("textfield", fn(textfield_new), fn(textfield_free),
                  static_cast<t_atom_long>(sizeof(t_textfield)), nullptr, ATOM_LISTARGS, 0);
    if (!c) return;
    class_notifyself(c); // every field relays its own attribute changes
    add_attributes(c);
    add_methods(c);
    class_register(JSYM("nobox"), c);
    g_class = c;
}

t_jrgba textfield_textcolor(const t_textfield *x) {
    const double *c = textfield_look(x).textcolor;
    return {c[0], c[1], c[2], c[3]};
}

const double *textfield_margins(const t_textfield *x) {
    return textfield_look(x).textmargins;
}

t_object *textfield_editview(const t_textfield *x) {
    return textfield_look(x).editview;
}

const t_textfield_cache *textfield_measured(const t_textfield *x) {
    const t_textfield_cache *c = x ? held_cache(x) : nullptr;
    return c && c->font ? c : nullptr;
}

t_errcode textfield_settext(t_textfield *x, const char *text) {
    if (!x || !text) return VEK_ERR_GENERIC;
    if (std::strcmp(textfield_text(x), text) == 0) return VEK_ERR_NONE;
    const size_t len = std::strlen(text);
    if (len > static_cast<size_t>(x->capacity)) {
        char *fresh = len <= kMaxCapacity ? static_cast<char *>(sysmem_newptr(len + 1)) : nullptr;
        if (!fresh || !textfield_keep_buffer(x, fresh)) {
            if (fresh) sysmem_freeptr(fresh);
            error("textfield_settext: out of memory\n");
            return kTextOutOfMemory;
        }
        x->capacity = static_cast<int32_t>(len);
    }
    std::memmove(textfield_text(x), text, len + 1); // the text may be a part of the buffer
    textchanged(x);
    return VEK_ERR_NONE;
}

char *textfield_getptr(t_textfield *x) {
    drop_cache(x);
    return textfield_text(x);
}

void textfield_getlayoutinfo(t_textfield *x, t_atom_long flag, double *width, double *height,
                             t_atom_long *lines, double *minwidth, double *minheight) {
    // The same font measures the same: its character width and line height are kept.
    const FontKey key = font_key(x);
    t_textfield_cache *c = held_cache(x);
    const bool knownFont = c && c->font && cached_key(*c) == key;
    t_jfont *font = knownFont ? jfont_reference(c->font) : measuring_font(x, key);
    if (!font) return;
    if (!knownFont) {
        c = cache_to_fill(x);
        measure_font(c, font);
    }
    if (width && *width < c->charwidth) *width = c->charwidth;
    if (height && *height < c->lineheight) *height = c->lineheight;
    const double wrap = textfield_flag(x, TEXTFIELD_WORDWRAP) && width
                            ? *width - textfield_margins(x)[0] - textfield_margins(x)[2]
                            : kNoWrap;
    const bool hit = knownFont && (c->flag != 0) == (flag != 0) && c->wrap == wrap;
    if (!hit) measure(x, c, font, key, flag, wrap);
    jfont_destroy(font);
    give_cached(x, *c, width, height, lines, minwidth, minheight);
}
