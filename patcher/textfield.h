// textfield.h: the text field object of a box (class "textfield" in "nobox"): it owns the box's
// text buffer, measures the text for the box's size rules, makes the layout a view draws and
// relays its attribute changes to the patcher. The editor of a view reads and writes it through
// "seteditview", "gettextptr", "settext" and its attributes.
#pragma once

#include <cstdint>

#include "vek_jgraphics.h"
#include "vek_textfield.h"
#include "vek_types.h"

// A text field's rarely changed values, held while any differs from the default (black; 4, 3,
// 4, 3; no empty text; no view editing).
struct t_textfield_look {
    double textcolor[4];   // red, green, blue, alpha
    double textmargins[4]; // left, top, right, bottom
    t_symbol *emptytext;   // shown while the text is empty; null: none
    t_object *editview;    // the view editing the text, or null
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

struct t_textfield {
    t_object ob;
    t_object *owner;          // the box
    char *text;               // NUL-terminated; owned, or the record's inline buffer
    t_textfield_look *look;   // owned; null while its values are the defaults
    t_textfield_cache *cache; // own (owned) or the shared one; null: never measured
    int32_t capacity;         // characters the buffer holds besides the NUL
    char editwhenunlocked;
    char editonclick;
    char selectallonedit;
    char noactivate;
    char readonly;
    char wordwrap;
    char useellipsis;
    char autoscroll;
    char wantsreturn;
    char wantstab;
    char autofixwidth;
    char isediting;
    char underline;
    char dontsave;
    char visible;
    char ready;
    char justification;
    // The inline buffer follows, from the end of these fields (inside the padding) to the end of
    // the record's block.
};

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
