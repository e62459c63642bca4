// textfield.h: the text field object of a box (class "textfield" in "nobox"): it owns the box's
// text buffer, measures the text for the box's size rules, makes the layout a view draws and
// relays its attribute changes to the patcher. The editor of a view reads and writes it through
// "seteditview", "gettextptr", "settext" and its attributes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vek_jgraphics.h"
#include "vek_textfield.h"
#include "vek_types.h"

// A text field's rarely changed values, held while any differs from the default (black; 4, 3,
// 4, 3; no empty text; no view editing; the text in the field's own block).
struct t_textfield_look {
    double textcolor[4];   // red, green, blue, alpha
    double textmargins[4]; // left, top, right, bottom
    t_symbol *emptytext;   // shown while the text is empty; null: none
    t_object *editview;    // the view editing the text, or null
    char *text;            // the text's own buffer (owned) once it outgrew the field's block
};

// A text field's last measurement, valid while `font` is set. A field's first measurement goes
// into one record that all fields share (a box being made or loaded measures its text several
// times in a row, then not again until it is shown); a field measured again after another took
// that record gets a record of its own.
struct t_textfield_cache {
    double charwidth; // the font's, rounded up
    double lineheight;
    t_jfont *font; // counted; null: no measurement
    double wrap;
    double width; // with margins
    double height;
    t_symbol *fontname; // what the font was made from: two fonts made from the same are equal
    float fontsize;
    int32_t lines;
    char flag; // the measuring flag was nonzero
    char fontface;
    char underline;
};

// A text field's yes/no settings, one bit each of t_textfield::flags.
enum t_textfield_flag : uint16_t {
    TEXTFIELD_EDITWHENUNLOCKED = 1 << 0,
    TEXTFIELD_EDITONCLICK = 1 << 1,
    TEXTFIELD_SELECTALLONEDIT = 1 << 2,
    TEXTFIELD_NOACTIVATE = 1 << 3,
    TEXTFIELD_READONLY = 1 << 4,
    TEXTFIELD_WORDWRAP = 1 << 5,
    TEXTFIELD_USEELLIPSIS = 1 << 6,
    TEXTFIELD_AUTOSCROLL = 1 << 7,
    TEXTFIELD_WANTSRETURN = 1 << 8,
    TEXTFIELD_WANTSTAB = 1 << 9,
    TEXTFIELD_AUTOFIXWIDTH = 1 << 10,
    TEXTFIELD_ISEDITING = 1 << 11,
    TEXTFIELD_UNDERLINE = 1 << 12,
    TEXTFIELD_DONTSAVE = 1 << 13,
    TEXTFIELD_VISIBLE = 1 << 14,
    TEXTFIELD_READY = 1 << 15,
};

struct t_textfield {
    t_object ob;
    t_object *owner;          // the box
    t_textfield_look *look;   // owned; null while its values are the defaults
    t_textfield_cache *cache; // own (owned) or the shared one; null: never measured
    int32_t capacity;         // characters the buffer holds besides the NUL
    uint16_t flags;           // t_textfield_flag bits
    char justification;       // JGRAPHICS_TEXT_JUSTIFICATION_... bits
    // The inline buffer follows, from the end of these fields (inside the padding) to the end of
    // the record's block.
};

// Whether the field has the setting f; sets or clears it.
inline bool textfield_flag(const t_textfield *x, t_textfield_flag f) {
    return (x->flags & f) != 0;
}
inline void textfield_setflag(t_textfield *x, t_textfield_flag f, bool on) {
    x->flags = static_cast<uint16_t>(on ? x->flags | f : x->flags & ~f);
}

// The field's text (NUL-terminated, `capacity` characters of room): the inline buffer right
// after the fields, or the buffer of its own the look record holds once the text outgrew it.
inline char *textfield_text(t_textfield *x) {
    if (x->look && x->look->text) return x->look->text;
    return reinterpret_cast<char *>(x) + offsetof(t_textfield, justification) + 1;
}
inline const char *textfield_text(const t_textfield *x) {
    return textfield_text(const_cast<t_textfield *>(x));
}

// The field's text colour and margins (left, top, right, bottom).
t_jrgba textfield_textcolor(const t_textfield *x);
const double *textfield_margins(const t_textfield *x);
// The view editing the field's text, or null.
t_object *textfield_editview(const t_textfield *x);
// The field's valid measurement, or null (owned by the field or shared: never freed by callers).
const t_textfield_cache *textfield_measured(const t_textfield *x);

// Registers the class (once; the patcher's start-up calls it). A field is made in "nobox" with
// its owner, then either a dictionary whose "text" it takes or the length of the text it is about
// to be given: its block then holds that text (31 characters without either).
void textfield_initclass();
// Replaces the text: 0; -1 without a field or text; -4 (the old text kept) when the buffer
// cannot grow. The same text again changes nothing.
t_errcode textfield_settext(t_textfield *x, const char *text);
// The buffer (owned by the field); drops the measurement cache, since the caller may write.
char *textfield_getptr(t_textfield *x);
// What "getlayoutinfo" measures: flag as the measuring flag of jfont_text_measuretext_wrapped;
// width and height in (raised to a character) and out; every pointer may be null.
void textfield_getlayoutinfo(t_textfield *x, t_atom_long flag, double *width, double *height,
                             t_atom_long *lines, double *minwidth, double *minheight);
