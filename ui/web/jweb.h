// jweb.h: the box class "jweb", a web page in a patcher. The box keeps the address, the page
// title, the visited pages and the back and forward stack, and the find text; each patcher view
// that shows it gets a MyWebComponent, to all of which the box sends every navigation, find and
// edit request. Links of the schemes "vek:" (a message to the application object) and
// "vekmessage:" (a message out of the box's outlet) never reach the browser.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "vek_jbox.h"
#include "vek_linklist.h"

class MyWebComponent;

// The components the box made, one per view; a view that closes deletes its own, which leaves a
// null pointer here.
using JwebViews = std::vector<juce::Component::SafePointer<MyWebComponent>>;

// The request applied to every component.
enum JwebAction {
    kJwebNone = 0,
    kJwebNavigate = 1,
    kJwebBack = 2,
    kJwebForward = 3,
    kJwebReload = 4,
    kJwebFindNext = 7,
    kJwebFindPrevious = 8
};

struct t_jweb {
    t_jbox b;
    void *outlet;
    t_symbol *url;   // the empty symbol when none
    t_symbol *title; // the empty symbol until the browser reports one
    JwebViews *components;
    char action;
    char scrollbars;
    char res_report;
    char autosize;
    double marginright;
    double marginbottom;
    t_linklist *history; // t_jweb_history, newest first; made on first use
    t_linklist *stack;   // URL symbols, newest first; made on first use
    t_atom_long stackpos;
    char pushnext;
    t_symbol *prevurl;
    t_symbol *prevtitle;
    t_symbol *pendingurl; // null when none
    char patcher_title;
    t_symbol *patcher_title_prefix;
    char enablefind;
    t_object *findview;
    char *findtext; // owned
};

// A visited page (class "jweb_history" in "nobox").
struct t_jweb_history {
    t_object ob;
    t_symbol *url;
    t_symbol *title;
    t_atom_long views;
    t_atom_long last_access;
};

// Registers "jweb" in "box" and "jweb_history" in "nobox"; once.
void jweb_initclass();
void jweb_history_initclass();

// Sets the address and loads it in every component (stored until a view shows the box when
// there is none). Deferred to the main thread from elsewhere.
void jweb_seturl(t_jweb *x, t_symbol *url);

// Records a finished top-level page (URL text) with the title in the history and the stack;
// the record, or null for an empty URL or when no list could be made.
t_jweb_history *jweb_addhistory(const char *url, t_jweb *x, t_symbol *title);

// Sends "history" with URL, title, views and last access per visited page, newest first, then
// "history" "done"; nothing before the first page finished.
void jweb_gethistory(t_jweb *x);
// Writes the visited pages as XML: "_default", "_documentation" or a file name in the user's
// "Orrelow" folder, or (no name) the file the save dialog gives.
void jweb_writehistory(t_jweb *x, t_symbol *name);

// A word of a link as an atom: empty gives the empty symbol; digits with an optional leading
// "-" a long, with exactly one "." a float; a single non-digit or anything else a symbol.
t_atom jweb_wordtoatom(const std::string &word);
// The words of a link's rest: "/" ends a word unless it is the first character or follows a
// backslash; a final "/" starts no empty word; each word is percent-decoded; 1024 at most.
std::vector<std::string> jweb_linkwords(const std::string &rest);
// An address with its percent escapes decoded (UTF-8).
std::string jweb_unescape(const std::string &url);

// What the components report, on the main thread. A navigation about to start: true cancels it
// (the program's own schemes become messages here).
bool jweb_willnavigate(t_jweb *x, const std::string &url);
void jweb_pagefinished(t_jweb *x, MyWebComponent *from, const std::string &url);
void jweb_settitle(t_jweb *x, const std::string &title);
void jweb_navigationfailed(t_jweb *x, int status);

// The box's rectangle in the view when it autosizes (while the view's top view is visible); then
// the component follows the top view's lock.
void jweb_place(t_jweb *x, MyWebComponent *c);

// The component shown in the view, or null.
MyWebComponent *jweb_component(t_jweb *x, t_object *view);
