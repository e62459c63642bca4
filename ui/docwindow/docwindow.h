// docwindow.h: the documentation window "docwindow" (namespace "nobox"): a locked patcher holding
// a search field and a markup box that shows documentation pages (reference pages, vignettes,
// tutorials) and search results, with a history of the pages shown, links that open other
// pages, and one remembered placement per kind ("style") of window.
#pragma once

#include <string>
#include <vector>

#include "vek_types.h"

struct t_docwindow {
    t_object ob;
    t_object *patcher;   // owned; null once it is gone
    t_object *view;      // attribute "view"
    t_object *drawerkey; // the window it is stored under in the drawer table, or null
    t_object *page;      // the markup box showing the page
    t_symbol *url;       // the page last shown: a file URL, a file name or a search
    t_symbol *style;
    double rect[4];
    t_object *searchbox;
    std::vector<t_symbol *> *back; // pages shown before, newest last; owned
    std::vector<t_symbol *> *forward;
    std::string *shown; // the markup the page box got last; owned
};

// The window's title and the search field's empty text.
constexpr const char *kDocwindowTitle = "Documentation";
constexpr const char *kDocwindowSearchText = "Search Documentation";
// The height of the band above the page that holds the search field.
constexpr double kDocwindowTop = 24;
// A search's pages are shown under this prefix of their URL.
constexpr const char *kDocwindowSearchScheme = "vekdocsearch:";

// Registers "docwindow" in "nobox", makes the five styles and builds the documentation folder
// indexes; once.
void docwindow_initclass();
// The shared documentation window, or null.
t_docwindow *docwindow_shared();
// The stored rectangle of a style ("document", "toc", "tutorial", "reference", "search"); an
// unknown style answers the "document" one.
const double *docwindow_stylerect(t_symbol *style);
// Shows the page (a URL, or a file name found on the search path) in the window, as a link or
// the history would: the page shown before goes to the back history.
void docwindow_show(t_docwindow *x, t_symbol *url);
// Runs a search and shows its results in the window.
void docwindow_search(t_docwindow *x, t_symbol *text);
// The markup of the results of a search over every documentation page.
std::string docwindow_resultsmarkup(const std::string &text);

// The find bar's result text for count places found, the current one the 1-based current.
std::string docwindow_findlabel(t_atom_long count, t_atom_long current);
// What the console says for "browser_web" about the page at the file URL: the documentation has
// no copy on the web, and where the page's file is.
std::string docwindow_webtext(const char *url);

// The related-pages menu's chooser: the titles in order; the 1-based index chosen, 0 for none.
using DocwindowMenuChooser = t_atom_long (*)(const std::vector<std::string> &titles);
// Replaces the chooser (null: the popup menu at the mouse).
void docwindow_setmenuchooser(DocwindowMenuChooser chooser);
