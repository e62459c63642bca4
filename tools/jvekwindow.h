// jvekwindow.h: the console window object (class "jvekwindow", namespace "nobox"): the post
// ring, the line being built from it, the drain that turns posted texts into rows, and the rows.
#pragma once

#include "tools/postring.h"
#include "tools/postrow.h"
#include "vek_linklist.h"
#include "vek_qelem.h"
#include "vek_scheduler.h"

// Characters a line assembled from several posts keeps.
constexpr t_atom_long kConsoleLineMax = 2049;
// Ms between two drain requests of posts outside tracing.
constexpr double kConsoleDrainInterval = 200;
// Rows handed to the view at once.
constexpr t_atom_long kConsoleRowBatch = 128;

// Line flags of a post: 1 ends the line built so far, 2 adds the text to the line, 4 ends the
// line as a row (or extends the open row), 8 ends the line when another object posts.
enum {
    POST_LINE_CLOSE = 1,
    POST_LINE_ADD = 2,
    POST_LINE_ROW = 4,
    POST_LINE_OWNER = 8,
};

struct t_jvekwindow {
    t_object ob;
    t_postring ring;
    char line[kConsoleLineMax + 1];
    t_object *builderposter;
    t_atom_long builderkind;
    t_symbol *buildername;
    t_postrow *openrow;
    t_qelem *drainqelem;
    t_object *sysqelem;
    t_clock *throttle;
    double nextallowed; // scheduler ms; posting threads use it through std::atomic_ref
    char clockpending;
    t_linklist *rows; // every row in arrival order; owns them
    t_postrow *batch[kConsoleRowBatch];
    t_atom_long batchcount;
    char imbedtold; // the console's patcher told its views "imbed" since its view last closed
    // The font the font panel sets ("fontname", "fontsize", "fontface"), applied on its
    // "fontinfochanged".
    t_symbol *fontname;
    double fontsize;
    char fontface;
};

// The view the console's rows are shown in: it takes each batch of new rows and hears of a row
// extended after it was taken.
struct ConsoleRowView {
    void (*addrows)(void *arg, t_postrow **rows, t_atom_long count);
    void (*extendrow)(void *arg, t_postrow *row, const char *added);
    void *arg;
};

// The commands the console window object does for the view it owns, as the Edit menu and the
// console's toolbar send them.
constexpr const char *kConsoleWindowCommands[] = {
    "cut",         "copy",       "clr",      "selectall", "sortbytime",
    "vekclearall", "windsaveas", "windsave", "reveal",    "dialog"};

// What the console's window on screen does with the messages its views send the console window
// object: a view going out of sight ("patcherview_invis", answering whether the program quits),
// the end of the patcher the window object listens to, the commands (answering as a class command
// does) and whether each is enabled. Null hooks do nothing and enable nothing.
struct ConsoleWindowHooks {
    void *(*viewinvis)(t_jvekwindow *x, t_object *view);
    void (*patcherfreed)(t_jvekwindow *x, t_object *patcher);
    void *(*command)(t_jvekwindow *x, t_symbol *s, t_atom_long ac, t_atom *av, t_atom *rv);
    bool (*enabled)(t_jvekwindow *x, t_symbol *s);
};

// Registers "postrow" and "jvekwindow"; once.
void jvekwindow_initclass();
// A new console window object with an empty ring; null without memory. Freed with object_free.
t_jvekwindow *jvekwindow_new();
// Shows the rows in the view (null: standard error, one "label: text" line a row).
void jvekwindow_setrowview(const ConsoleRowView *view);
// Drains at most one ring's worth of entries into rows (main thread).
void jvekwindow_drain(t_jvekwindow *x);
// Drains until the ring is empty (main thread).
void jvekwindow_drainall(t_jvekwindow *x);
// Asks for a drain after a post: through the system queue while tracing, else at most once per
// interval (any thread).
void jvekwindow_requestdrain(t_jvekwindow *x);
// The rows made so far, and the row at the index (null past the end); the window owns them.
t_atom_long jvekwindow_rowcount(t_jvekwindow *x);
t_postrow *jvekwindow_getrow(t_jvekwindow *x, t_atom_long index);
// Takes the row out of the rows and frees it.
void jvekwindow_deleterow(t_jvekwindow *x, t_postrow *row);
// Frees every row; the next row's serial is 0 again.
void jvekwindow_clearrows(t_jvekwindow *x);
// Shows and highlights the row's poster with the row's text when the poster still exists.
void jvekwindow_openrow(t_postrow *row);
// Installs what the window on screen does with the window object's messages (null: nothing).
void jvekwindow_setwindowhooks(const ConsoleWindowHooks *hooks);
// What jvekwindow_get shows the console in: the view it answers. Until set, nothing is shown.
void jvekwindow_setshowhook(t_object *(*show)(t_jvekwindow *x));
// The console window's rows to the view through the hook: its answer, or null.
t_object *jvekwindow_show(t_jvekwindow *x);
