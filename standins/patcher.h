// patcher.h: what the patcher stand-ins record for tests: obtrusive errors and the "jpatcher"
// record that builds boxes from a patcher dictionary.
#pragma once

#include <string>
#include <vector>

#include "patcher/jpatcher.h"
#include "patcher/patcher_init.h"
#include "vek_types.h"

// What jpatcher_post_obtrusiveerror has received since the last reset.
struct PatcherObtrusiveRecord {
    t_atom_long count;
    t_object *lastpatcher;
    t_object *lastobject;
    std::string lasttext;
};
PatcherObtrusiveRecord patcher_obtrusiverecord();
void patcher_obtrusivereset();

// The "jpatcher" class (namespace "nobox"): made from a "patcher" dictionary, it keeps the
// dictionary's "arguments", "filename", "vol" and "classnamespace", and makes the object of
// each box through the object-creator from the box's "text" (words split at blanks, numbers
// as longs) with "#P" bound to itself. Made by an old patcher's "vpatcher" (no dictionary) it
// binds "#P" to itself, makes a box's object from "newex" and gives "#P" back to the outer
// patcher on "pop", whose result it is. Answers "subpatcher" (the patchers among its boxes),
// "filename", "vis", "front", "setclass" and "loadbang", which it counts, records "frontcoll"
// and "classupdate", has the symbol attributes "title", "name" and "toolbarid" and the object
// attribute "project", answers "toppatcher" with itself, and frees itself on "wclose" unless
// keepopen is set.
struct t_jpatcher_standin {
    t_object ob;
    t_atom args[10];
    t_atom_long argcount;
    t_symbol *filename;
    t_atom_long vol;
    t_symbol *classnamespace;
    std::vector<t_object *> *boxes;       // objects made for the boxes, freed with it
    std::vector<t_object *> *subpatchers; // the patchers among them
    t_atom_long loadbangs;
    t_atom_long vis;
    t_atom_long setclass;
    t_symbol *loadedname; // "filename" message
    t_atom_long loadedpath;
    t_atom_long loadedkind;
    t_object *outer;     // "#P" before "vpatcher" made it, until "pop"
    t_object *frontcoll; // "frontcoll": the collective and the flag
    t_atom_long frontflag;
    t_symbol *classupdate; // the last "classupdate"
    t_symbol *title;
    t_symbol *name;
    t_symbol *toolbarid;  // attribute "toolbarid"
    t_object *project;    // attribute "project"
    t_atom_long keepopen; // a test's switch: "wclose" leaves the patcher open
    t_atom_long wcloses;  // "wclose" received
};
// The last patcher that received "frontcoll" and is not freed, or null.
t_jpatcher_standin *patcher_lastfrontcoll();
// The file names jpatcher_classupdate_all has received, in order; the reset empties the list.
std::vector<std::string> patcher_classupdates();
void patcher_classupdatesreset();
// How many patchers jpatcher_saveto has written.
t_atom_long patcher_savetocount();
// Frees the patchers shown as documents ("vis" or "front") and not freed since, as closing
// their windows would.
void patcher_freeshown();
