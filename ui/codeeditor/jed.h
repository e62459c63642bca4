// jed.h: the text editor object "jed": one window showing a code editor over a file, a message
// buffer's text or an owner's text.
#pragma once

#include <juce_core/juce_core.h>

#include "vek_binbuf.h"
#include "vek_object.h"
#include "vek_path.h"

class JedFrameComponent;
class JedTextEditor;

struct t_jed {
    t_object ob;
    t_object *owner;          // the object that opened the editor; null for a file's editor
    t_object *wind;           // the "jwind" window object
    JedFrameComponent *frame; // the window's content
    t_symbol *filename;       // the empty symbol when there is none
    t_symbol *title;
    t_pathid path; // the file's folder; 0 when there is none
    double rect[4];
    char dirty;
    char visible; // 255 while shown
    char scratch; // closing never asks to save
    t_symbol *syntax;
    t_symbol *fontname; // the editor's font, also the font panel's attributes
    double fontsize;
    char fontface;     // 0 plain, 1 bold, 2 italic, 3 bold italic
    juce::int64 stamp; // the file's modification time when read or saved; 0 when unknown
};

// Registers the class "jed" in "nobox" once.
void jed_initclass();
// A new editor for the owner (null for none), shown unless flags bit 0 is set; null on failure.
t_jed *jed_new(t_object *owner, t_atom_long flags);
// A new editor without owner for the file (a binary patcher as its text), or null with the
// error posted when the file cannot be read or is not text.
t_jed *jed_openfile_editor(const char *name, t_pathid path);
// A new editor without owner showing the buffer's text, or null.
t_jed *jed_openbinbuf_editor(t_binbuf *b);
// A new empty editor without owner or file, titled so (the empty symbol for a null title); null
// on failure.
t_jed *jed_newtext_editor(t_symbol *title);
// The editor's text editor.
JedTextEditor &jed_texteditor(t_jed *x);
// The font the next editor starts with ("jed_fontname", "jed_fontsize"): the last one applied to
// an editor, at first the default monospaced family at 12.
t_symbol *jed_defaultfontname();
double jed_defaultfontsize();
// Builds the editor's font from fontname, fontsize (times the program's font scale) and fontface,
// sets it on the code view and makes it the default font.
void jed_applyfont(t_jed *x);
