// clue.h: the clue window's texts: the hint table read from the clue file, the headline and text
// shown last with their highlight flag, the "jclue" object that tells listeners of each change,
// and the "jcluelistener" that copies the text into a frame's status bar.
#pragma once

#include "vek_jgraphics.h"
#include "vek_path.h"
#include "vek_types.h"

// Rectangle the clue window opens in until a preference or the user moves it.
constexpr double kClueRect[4] = {200, 200, 140, 300};

// Registers "jclue" and "jcluelistener" and reads "vekclues.json" of the "interfaces" folder
// when the search path holds it; once.
void jclue_initclass();
// Replaces the clue table by the named JSON file's. A missing file empties the table quietly; a
// file that is no JSON dictionary empties it with one console error. 0, or the read error.
t_errcode jclue_readfile(const char *name, t_pathid path);
// The entry of the class's element: its headline and text (never null), or false.
bool jclue_lookup(t_symbol *classname, t_symbol *element, t_symbol **headline, t_symbol **text);
// Keeps copies of the texts and shows them; a negative flag keeps the last flag. The flag in
// use.
t_atom_long jclue_set(const char *headline, t_atom_long flag, const char *text);
// Shows the entry with flag 0 when the table has it; else nothing changes.
void jclue_showentry(t_symbol *classname, t_symbol *element);
// Empties both texts, keeping the flag.
void jclue_clear();
// Makes the clue window visible, making the clue object first when needed.
void jclue_show();
// The clue object, made when there is none (its window not shown).
t_object *jclue_get();
// The texts and flag shown last.
const char *jclue_headline();
const char *jclue_text();
t_atom_long jclue_flag();

// What shows the clue object's texts on screen; until set, nothing is shown.
struct JClueDisplay {
    void (*show)();
    void (*settexts)(const char *headline, const char *text, t_atom_long flag);
    void (*forget)();                // the clue object is being freed
    bool (*getrect)(double rect[4]); // the window's rectangle, false without a window
};
void jclue_setdisplay(const JClueDisplay *display);
// The display's window rectangle, false without one.
bool jclue_displayrect(double rect[4]);

// The clue window's preferences: "cluewindow_rect", "cluewindow_startup" and the colours.
void jclue_defineprefs();
// The window's rectangle: the display's when it has a window, else the remembered one.
void jclue_getrect(double rect[4]);
// The window was shown: it opens at the next start.
void jclue_windowshown();
// The window was hidden at the rectangle, which is remembered; unless the program is quitting
// it does not open at the next start.
void jclue_windowhidden(const double rect[4]);
// Colours: 0 background, 1 annotation (the highlight's background), 2 text.
enum { CLUE_BACKGROUND, CLUE_ANNOTATION, CLUE_TEXT };
t_jrgba jclue_colour(t_atom_long which);

// Frees the clue object (its window goes with it); the texts and flag stay.
void jclue_free();

// A listener that writes each clue text to the frame's status bar through the hook; freed with
// object_free.
t_object *jcluelistener_new(t_object *frame);
void jcluelistener_setstatushook(void (*hook)(t_object *frame, const char *text));
