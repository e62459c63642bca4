// refbarwindow: the reference window: its locked patcher, the boxes made once a reference is
// shown (title, digest, reference list, filter field, description and its panel), the layout,
// the history, the links and documents it opens, and the selection and window it follows.
#include "ui/docwindow/refbarwindow.h"

#include "ui/docwindow/docwindow.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "ui/querylist/querylist.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_jbox.h"
#include "vek_jgraphics.h"
#include "vek_jpatcher.h"
#include "vek_newobject.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_refpage.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "ui/window/toolpatcher.h"

namespace {

// Null until refbarwindow_initclass has registered the class, so it doubles as the mark that
// registration is done. refbarwindow_new allocates its objects from it.
t_class *g_refbarwindow_class = nullptr;

constexpr double kRefbarwindowGrey = 0.9;
// The most characters of a document name that refbarwindow_docfile puts before the extension.
constexpr size_t kRefbarwindowNameRoom = 511;

// Interned symbols are unique, so the code below compares messages, sections and names by pointer
// and never by text.
t_symbol *refbarwindow_sym(const char *s) {
    return gensym(s);
}

// Once attached, the object's notifications arrive in refbarwindow_notify. Patchers, views and the
// application go under "nobox", boxes under "box". A null object is skipped, so a failed creation
// can be passed straight in.
void refbarwindow_attach(t_refbarwindow *x, t_object *o, const char *space = "nobox") {
    if (o) object_attach_byptr_register(x, o, refbarwindow_sym(space));
}

// The pointer may belong to an object that is already gone, hence the object_valid test before
// detaching.
void refbarwindow_detach(t_refbarwindow *x, t_object *o) {
    if (o && object_valid(o)) object_detach_byptr(x, o);
}

// The font name goes unescaped into the "@key value" text of newobject_sprintf, where a space
// would end the value. A name such as Courier New is therefore put in quotes, while Arial, also
// the fallback without an application or a font name, stays bare.
std::string refbarwindow_font(t_refbarwindow *x) {
    t_symbol *f =
        x->app ? object_attr_getsym(x->app, refbarwindow_sym("system_fontname")) : nullptr;
    const std::string name = f && f->s_name[0] ? f->s_name : "Arial";
    return name.find(' ') == std::string::npos ? name : "\"" + name + "\"";
}

// Moves a box in the rectangle that the view currently displays: the presentation one in
// presentation mode, the patching one otherwise or while there is no view. Null boxes are skipped,
// which lets refbarwindow_layout run before any box has been made.
void refbarwindow_setrect(t_refbarwindow *x, t_object *box, double l, double t, double w,
                          double h) {
    if (!box) return;
    const bool presentation =
        x->view && object_attr_getlong(x->view, refbarwindow_sym("presentation")) != 0;
    t_rect r{l, t, w, h};
    object_attr_set_rect(
        box, refbarwindow_sym(presentation ? "presentation_rect" : "patching_rect"), &r);
}

// Reads x->rect for the window's place, so the rectangle must be filled in first. On failure
// x->patcher is null and refbarwindow_new stops there, leaving an object without a view.
bool refbarwindow_makepatcher(t_refbarwindow *x) {
    t_dictionary *d = dictionary_sprintf(
        "@defrect %.6f %.6f %.6f %.6f @title Documentation @bgcolor %.6f %.6f %.6f %.6f "
        "@presentation 0 @toolbarid refbarwindow",
        x->rect[0], x->rect[1], x->rect[2], x->rect[3], kRefbarwindowGrey, kRefbarwindowGrey,
        kRefbarwindowGrey, 1.0);
    x->patcher = toolpatcher_new(d, true);
    if (!x->patcher) return false;
    refbarwindow_attach(x, x->patcher);
    return true;
}

// Must run while x->current and x->reference still describe the page being left. A name that had
// no reference page isn't recorded.
void refbarwindow_pushhistory(t_refbarwindow *x) {
    if (!x->current || !x->reference) return;
    // Going back, the page being left becomes the nearest one forward. The back list already lost
    // its first name in refbarwindow_history.
    if (x->goingback) {
        linklist_insertindex(x->forward, x->current, 0);
        return;
    }
    linklist_insertindex(x->back, x->current, 0);
    // A newly chosen page makes the forward names meaningless, so they are dropped; a step forward
    // must keep those that remain. With back B, A and current C, going back gives current B, back
    // A, forward C; showing D from there gives back B, A and an empty forward list.
    if (!x->goingforward) linklist_clear(x->forward);
}

// "object" and "message" elements of the description: links to a class and bold names.
void refbarwindow_setupdescription(t_refbarwindow *x) {
    // Links in the description come back to this object as the "linkaction" message, which
    // refbarwindow_initclass registers.
    object_attr_setobj(x->description, refbarwindow_sym("listener"), &x->ob);
    object_attr_setsym(x->description, refbarwindow_sym("listenermessage"),
                       refbarwindow_sym("linkaction"));
    // Defines the <o> and <m> tags usable in the description text. The quotes keep "object %s"
    // together as one atom when the line is parsed.
    for (const char *element : {"o \"object %s\" 1 0 0 1", "m \"message %s\" 0 0 1 0"}) {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        if (atom_setparse(&ac, &av, element) != VEK_ERR_NONE) continue;
        object_method_typed(x->description, refbarwindow_sym("define_element"), ac, av, nullptr);
        // atom_setparse allocated the atoms because it was given a null pointer, so they are freed
        // here.
        sysmem_freeptr(av);
    }
}

// "set" without arguments comes first so that the new text replaces the old one. An empty text
// therefore just blanks the box.
void refbarwindow_settext(t_object *markup, const std::string &text) {
    if (!markup) return;
    object_method_typed(markup, refbarwindow_sym("set"), 0, nullptr, nullptr);
    if (!text.empty()) object_method(markup, refbarwindow_sym("prepend2"), text.c_str());
}

// The description of the page, or of one of its entries with the entry's name above it.
void refbarwindow_describe(t_refbarwindow *x, t_symbol *entry, t_symbol *text, bool object) {
    if (!x->description) return;
    // The first text that isn't empty wins: the entry's own, then the page's description, then its
    // digest. An entry without a description thus appears above the text of the whole page.
    std::string out = text && text->s_name[0] ? text->s_name : "";
    if (out.empty() && x->reference) out = docpage_description(x->reference)->s_name;
    if (out.empty() && x->reference) out = docpage_digest(x->reference)->s_name;
    if (entry) {
        // Names can hold characters that mean something in markup, such as the < of an operator,
        // so the box escapes them before they are put between tags.
        const char *escaped = static_cast<const char *>(
            object_method(x->description, refbarwindow_sym("escapedtext"), entry->s_name));
        const std::string name = escaped ? escaped : "";
        // A related class becomes an <o> link that can be followed; a message or attribute is only
        // set in bold.
        out = (object ? "<o>" + name + "</o><br />" : "<b>" + name + "</b><br />") + out;
    }
    refbarwindow_settext(x->description, out);
}

// Turns a reference page into the sections of the list box, in the order messages, attributes,
// related classes. The section names are the same three that refbarwindow_selected tests for when
// an item is picked.
std::vector<t_listsection> refbarwindow_sections(t_docpage *page) {
    const std::pair<t_docpage_list, const char *> lists[] = {{DOCPAGE_MESSAGES, "messages"},
                                                             {DOCPAGE_ATTRIBUTES, "attributes"},
                                                             {DOCPAGE_SEEALSO, "seealsos"}};
    std::vector<t_listsection> sections;
    for (const auto &[list, name] : lists) {
        t_listsection s{refbarwindow_sym(name), refbarwindow_sym(name), 0, {}, true, false};
        for (t_symbol *entry : docpage_entries(page, list)) {
            // Related classes carry no description of their own on this page, so their item text
            // stays empty.
            t_symbol *d = list == DOCPAGE_MESSAGES     ? docpage_messagedescription(page, entry)
                          : list == DOCPAGE_ATTRIBUTES ? docpage_attrdescription(page, entry)
                                                       : nullptr;
            s.items.push_back({entry, refbarwindow_sym(list == DOCPAGE_SEEALSO ? "object" : name),
                               d ? d->s_name : ""});
        }
        // A kind without entries gets no section, so the list shows no empty heading.
        if (!s.items.empty()) sections.push_back(std::move(s));
    }
    return sections;
}

// Each box is made only while its pointer is null: the first page shown creates them, later pages
// reuse them, and one that failed is tried again. The rectangles given here are provisional until
// refbarwindow_layout runs.
void refbarwindow_makeboxes(t_refbarwindow *x) {
    const std::string font = refbarwindow_font(x);
    if (!x->title)
        x->title = newobject_sprintf(x->patcher,
                                     "@vekclass markup @fontsize 20 @fontname %s @patching_rect "
                                     "%.2f %.2f %.2f %.2f @border 2 @noviewport 1",
                                     font.c_str(), 3.0, 0.0, 100.0, kRefbarwindowRow);
    if (!x->digest)
        x->digest = newobject_sprintf(x->patcher,
                                      "@vekclass comment @fontsize 11 @fontname %s @patching_rect "
                                      "%.2f %.2f %.2f %.2f",
                                      font.c_str(), 0.0, 26.0, 100.0, kRefbarwindowRow);
    if (!x->search) {
        x->search = newobject_sprintf(
            x->patcher,
            "@vekclass searchentry @emptytext \"filter\" @patching_rect %.6f %.6f %.6f %.6f "
            "@fontname %s @fontsize 11.6 @output_on_keypress 1 @repetitious 1 @deboss 1 @indent 3",
            100.0, 1.0, 50.0, 22.0, font.c_str());
        // Attached so that its "searchtext" notifications reach refbarwindow_notify and filter the
        // list.
        refbarwindow_attach(x, x->search, "box");
    }
    if (!x->description) {
        x->description = newobject_sprintf(
            x->patcher,
            "@vekclass markup @fontsize 12.5 @border 8 @fontname %s @patching_rect "
            "%.2f %.2f %.2f %.2f @bgcolor 0.87 0.894 0.917 1.",
            font.c_str(), 0.0, 0.0, 100.0, kRefbarwindowPanel - 1);
        // Done only at creation, since the listener and the tags stay with the box from page to
        // page.
        if (x->description) refbarwindow_setupdescription(x);
    }
    if (!x->panel)
        x->panel = newobject_sprintf(x->patcher,
                                     "@vekclass panel @border 1 @bordercolor 0.5 0.5 0.5 1.0 "
                                     "@rounded 0 @patching_rect %.2f %.2f %.2f %.2f",
                                     0.0, 0.0, 100.0, kRefbarwindowPanel);
}

// The list box gets its class name through @objectname at creation, so it is replaced for each
// page instead of being refilled. x->current and x->reference must both be set.
void refbarwindow_makelist(t_refbarwindow *x) {
    if (x->refbar) {
        // Detached before deletion so that the dying box no longer notifies this object, and the
        // pointer is cleared in case making the new one fails.
        refbarwindow_detach(x, x->refbar);
        object_method(x->patcher, refbarwindow_sym("deleteobj"), x->refbar);
        x->refbar = nullptr;
    }
    x->refbar = newobject_sprintf(x->patcher,
                                  "@vekclass refbar @objectname %s @patching_rect %.2f %.2f %.2f "
                                  "%.2f",
                                  x->current->s_name, 0.0, 52.0, 100.0, 100.0);
    if (!x->refbar) return;
    refbarwindow_attach(x, x->refbar, "box");
    // The sections belong to the list object inside the box, not to the box itself. The cast
    // relies on the "refbar" box holding a t_refbar.
    if (t_object *list = jbox_get_object(x->refbar))
        refbar_setsections(reinterpret_cast<t_refbar *>(list), refbarwindow_sections(x->reference));
}

// Needs a patcher, a current name and a reference page; refbarwindow_show checks for them before
// calling. It ends with the description of the page as a whole, because no entry is selected yet
// in the new list.
void refbarwindow_fill(t_refbarwindow *x) {
    refbarwindow_makeboxes(x);
    if (x->title) {
        const char *escaped = static_cast<const char *>(
            object_method(x->title, refbarwindow_sym("escapedtext"), x->current->s_name));
        refbarwindow_settext(x->title, escaped ? escaped : "");
    }
    if (x->digest) {
        t_atom a;
        // The digest travels as a single symbol, so its words stay one argument.
        atom_setsym(&a, docpage_digest(x->reference));
        object_method_typed(x->digest, refbarwindow_sym("set"), 1, &a, nullptr);
    }
    refbarwindow_makelist(x);
    refbarwindow_describe(x, nullptr, nullptr, false);
}

// With "attr_modified" the data is the changed attribute, which is asked for its name. Null data
// gives null, which matches none of the names compared in refbarwindow_notify.
t_symbol *refbarwindow_attrname(void *data) {
    return data ? static_cast<t_symbol *>(object_method(data, refbarwindow_sym("getname")))
                : nullptr;
}

// The box's name for the reference: a patcher's help name, the box's description, else the
// class of its object.
t_symbol *refbarwindow_boxname(t_object *box) {
    t_object *o = jbox_get_object(box);
    // Every subpatcher has the class jpatcher, which would say nothing about what it is, so its
    // help name is used.
    if (o && object_classname(o) == refbarwindow_sym("jpatcher"))
        return object_attr_getsym(o, refbarwindow_sym("helpname"));
    t_symbol *d = object_attr_getsym(box, refbarwindow_sym("description"));
    if (d && d->s_name[0]) return d;
    // Without an object inside, the box is its own object and its own class names the page.
    return object_classname(o ? o : box);
}

// Shows the page of the box selected in the watched patcher view. Only a selection of exactly one
// box counts: with none or several, the page already shown stays.
void refbarwindow_followselection(t_refbarwindow *x) {
    if (!x->watchedview || !x->view) return;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(x->watchedview, refbarwindow_sym("selectedboxes"), &ac, &av);
    if (ac == 1 && atom_gettype(av) == ATOM_OBJ)
        if (t_symbol *name = refbarwindow_boxname(static_cast<t_object *>(atom_getobj(av)))) {
            // Nothing happens here when the name is already current. The layout afterwards is
            // needed because the list box was just made again with a provisional rectangle.
            refbarwindow_show(x, name);
            refbarwindow_layout(x);
        }
    // The attribute call allocated the atoms, so they are released on every path, also when the
    // selection was not used.
    if (av) sysmem_freeptr(av);
}

// Puts the entry picked in the list into the description pane. The list reports its selection as a
// section name followed by the entry.
void refbarwindow_selected(t_refbarwindow *x) {
    if (!x->reference || !x->refbar) return;
    t_object *list = jbox_get_object(x->refbar);
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(list, refbarwindow_sym("selecteditem"), &ac, &av);
    // Fewer than two atoms mean no usable selection, and the pane keeps its text.
    if (ac >= 2) {
        t_symbol *section = atom_getsym(av), *entry = atom_getsym(av + 1);
        t_symbol *text = section == refbarwindow_sym("messages")
                             ? docpage_messagedescription(x->reference, entry)
                         : section == refbarwindow_sym("attributes")
                             ? docpage_attrdescription(x->reference, entry)
                             : nullptr;
        if (entry && entry->s_name[0])
            refbarwindow_describe(x, entry, text, section == refbarwindow_sym("seealsos"));
    }
    if (av) sysmem_freeptr(av);
}

// Shared by both directions: "from" is the list to take the name from, and the flag is the
// matching goingback or goingforward field, which refbarwindow_pushhistory reads during the call
// below.
void refbarwindow_history(t_refbarwindow *x, t_linklist *from, char &flag) {
    auto *name = static_cast<t_symbol *>(linklist_getindex(from, 0));
    if (!name) return;
    // Taken off the list before refbarwindow_show, which itself changes the history. The name
    // stays usable because the lists only refer to symbols and don't own them.
    linklist_chuckindex(from, 0);
    flag = 1;
    refbarwindow_show(x, name);
    refbarwindow_layout(x);
    // Cleared again so that the next page chosen by other means counts as a new one and empties
    // the forward list.
    flag = 0;
}

// Both callers test "enabled" before the action runs, so an action may rely on its condition. A
// list box, for instance, exists only after a current name was set, which is why the help command
// can use x->current directly.
struct RefbarwindowCommand {
    const char *name;
    void (*action)(t_refbarwindow *);
    bool (*enabled)(t_refbarwindow *);
};

// Help and reference need a page on show; back and forward need a name in their list. A row added
// here is also registered by refbarwindow_initclass and found by refbarwindow_command.
const RefbarwindowCommand kRefbarwindowCommands[] = {
    {"refbar_help", [](t_refbarwindow *x) { classname_openhelp(x->current->s_name); },
     [](t_refbarwindow *x) { return x->refbar != nullptr; }},
    {"refbar_ref",
     [](t_refbarwindow *x) {
         t_object *app = x->app;
         if (!app) return;
         t_atom args[2];
         // The class name is first mapped to the name of its reference page, then to that page's
         // file name, and goes to the application together with the word "reference".
         atom_setsym(
             args, refbarwindow_sym(docpage_filename(object_refpage_getname(x->current)).c_str()));
         atom_setsym(args + 1, refbarwindow_sym("reference"));
         object_method_typed(app, refbarwindow_sym("showdoc"), 2, args, nullptr);
     },
     [](t_refbarwindow *x) { return x->refbar != nullptr; }},
    {"refbar_back", [](t_refbarwindow *x) { refbarwindow_history(x, x->back, x->goingback); },
     [](t_refbarwindow *x) { return linklist_getsize(x->back) > 0; }},
    {"refbar_fwd", [](t_refbarwindow *x) { refbarwindow_history(x, x->forward, x->goingforward); },
     [](t_refbarwindow *x) { return linklist_getsize(x->forward) > 0; }},
};

// Null for a symbol that is not in the table, which the callers take as not their command.
const RefbarwindowCommand *refbarwindow_command(t_symbol *s) {
    for (const RefbarwindowCommand &c : kRefbarwindowCommands)
        if (s == refbarwindow_sym(c.name)) return &c;
    return nullptr;
}

// One handler serves all commands and tells them apart by the symbol. The condition is tested
// again here, because it may have changed since the enabler was last asked.
void *refbarwindow_docommand(t_refbarwindow *x, t_symbol *s, t_atom_long, t_atom *, t_atom *rv) {
    const RefbarwindowCommand *c = refbarwindow_command(s);
    if (c && c->enabled(x)) c->action(x);
    if (rv) atom_setlong(rv, 0);
    return nullptr;
}

// The enabler as the runtime calls it (the object and the command only): non-null when enabled.
void *refbarwindow_enabler(t_refbarwindow *x, t_symbol *s) {
    const RefbarwindowCommand *c = refbarwindow_command(s);
    return c && c->enabled(x) ? x : nullptr;
}

// For a foreign command it returns null and leaves *out as it was; for one of the table it writes
// 1 or 0 as well.
void *refbarwindow_updatecommand(t_refbarwindow *x, t_symbol *s, t_atom_long *out) {
    if (!refbarwindow_command(s)) return nullptr;
    void *on = refbarwindow_enabler(x, s);
    if (out) *out = on ? 1 : 0;
    return on;
}

// Opens a tutorial or vignette given as "type" and "name" pairs. It works without the window
// object, looking the application up through the symbol "vek", and does nothing when the file
// can't be found.
void *refbarwindow_showdoc(t_refbarwindow *, t_symbol *, t_atom_long argc, t_atom *argv) {
    t_symbol *file = refbarwindow_docfile(argc, argv);
    t_object *app = static_cast<t_object *>(refbarwindow_sym("vek")->s_thing);
    if (!file || !app) return nullptr;
    // locatefile_extended needs a buffer it can write to, so the symbol's text is copied instead
    // of being passed directly.
    char name[MAX_PATH_CHARS];
    std::snprintf(name, sizeof name, "%s", file->s_name);
    t_pathid path = 0;
    t_fourcc type = 0;
    char full[MAX_PATH_CHARS];
    // The search yields a name and a path id; the second call joins them into the full path name
    // the application is given.
    if (locatefile_extended(name, &path, &type, nullptr, 0) != 0 ||
        path_topathname(path, name, full) != 0)
        return nullptr;
    t_atom a;
    atom_setsym(&a, refbarwindow_sym(full));
    object_method_typed(app, refbarwindow_sym("showdoc"), 1, &a, nullptr);
    return nullptr;
}

// Receives clicks on links. "object NAME" shows that class in this window, which also enters the
// history; "link" followed by pairs opens a document.
void *refbarwindow_linkaction(t_refbarwindow *x, t_atom_long argc, t_atom *argv) {
    if (argc < 1 || atom_gettype(argv) != ATOM_SYM) return nullptr;
    if (atom_getsym(argv) == refbarwindow_sym("object") && argc > 1 &&
        atom_gettype(argv + 1) == ATOM_SYM) {
        refbarwindow_show(x, atom_getsym(argv + 1));
        refbarwindow_layout(x);
    } else if (atom_getsym(argv) == refbarwindow_sym("link")) {
        // The leading word "link" is skipped, so that the rest starts with the first key.
        refbarwindow_showdoc(x, nullptr, argc - 1, argv + 1);
    }
    return nullptr;
}

// The view may outlive this window object (its patcher frees it after telling us): it must not
// ask a freed owner for its rectangle then.
void refbarwindow_forget(t_refbarwindow *x) {
    // The owner is reset only while it is still this object, so an owner set by someone else
    // survives.
    if (x->view && object_attr_getobj(x->view, refbarwindow_sym("owner")) == &x->ob)
        object_attr_setobj(x->view, refbarwindow_sym("owner"), nullptr);
    // Only these six are ever attached. The title, digest, panel and description boxes are not, so
    // clearing their pointers below is enough.
    for (t_object *o : {x->patcher, x->view, x->search, x->refbar, x->watchedview, x->app})
        refbarwindow_detach(x, o);
    // The null pointers make a second call harmless: when the patcher goes first, this runs from
    // refbarwindow_notify and then again from refbarwindow_free.
    x->patcher = x->view = x->search = x->refbar = x->watchedview = nullptr;
    x->title = x->digest = x->panel = x->description = nullptr;
}

// Takes what the attached objects report: the end of the patcher, the selection and drags in the
// watched view, the size of the own view, the item picked in the list and the text of the filter
// field.
void *refbarwindow_notify(t_refbarwindow *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
    if (!sender) return nullptr;
    if (sender == x->patcher && msg == refbarwindow_sym("free")) {
        // Clears x->patcher first; otherwise refbarwindow_free would free the patcher that is
        // already being freed. After object_free, x must not be touched.
        refbarwindow_forget(x);
        object_free(x);
    } else if (sender == x->watchedview) {
        if (msg == refbarwindow_sym("free")) x->watchedview = nullptr;
        // The selection can change many times during a drag. Those changes are ignored, and the
        // final selection is followed once when the drag ends.
        if (msg == refbarwindow_sym("startdrag")) x->dragging = 1;
        if (msg == refbarwindow_sym("enddrag")) {
            x->dragging = 0;
            refbarwindow_followselection(x);
        }
        if (msg == refbarwindow_sym("attr_modified") && !x->dragging &&
            refbarwindow_attrname(data) == refbarwindow_sym("selectedboxes"))
            refbarwindow_followselection(x);
    } else if (sender == x->view && msg == refbarwindow_sym("attr_modified") &&
               refbarwindow_attrname(data) == refbarwindow_sym("rect")) {
        // The boxes depend on the width and height of the view, so each change of its rectangle
        // places them again.
        refbarwindow_layout(x);
    } else if (x->refbar && sender == jbox_get_object(x->refbar) &&
               msg == refbarwindow_sym("attr_modified") &&
               refbarwindow_attrname(data) == refbarwindow_sym("selecteditem")) {
        refbarwindow_selected(x);
    } else if (sender == x->search && msg == refbarwindow_sym("searchtext") && x->refbar) {
        // The text goes to the list object inside the box; missing data is passed as the empty
        // symbol.
        object_method(jbox_get_object(x->refbar), refbarwindow_sym("perform_filter_contains"),
                      data ? data : refbarwindow_sym(""));
    }
    return nullptr;
}

// Creates the view on the finished patcher. With an owner view it is handed over as that window's
// sidebar; without one it is made visible as a window of its own.
void refbarwindow_makeview(t_refbarwindow *x) {
    t_atom args[2];
    atom_setobj(args, x->patcher);
    atom_setsym(args + 1, refbarwindow_sym(""));
    if (x->ownerpatcherview) {
        object_new_typed(refbarwindow_sym("nobox"), refbarwindow_sym("patcherview"), 1, args);
    } else {
        object_new_typed(refbarwindow_sym("nobox"), refbarwindow_sym("patcherview"), 2, args);
    }
    // The new view is fetched from the patcher, not taken from the creation call, so x->view is
    // null if no view came about.
    x->view = jpatcher_get_firstview(x->patcher);
    refbarwindow_attach(x, x->view);
    if (!x->view) return;
    // The view now holds a pointer to this object, which refbarwindow_forget has to take back
    // before x is freed.
    object_attr_setobj(x->view, refbarwindow_sym("owner"), &x->ob);
    if (x->ownerpatcherview) {
        x->holder = static_cast<t_object *>(
            object_method(x->ownerpatcherview, refbarwindow_sym("getholder")));
        object_method(x->ownerpatcherview, refbarwindow_sym("setdocwindowview"), x->view);
    } else {
        object_method(x->view, refbarwindow_sym("vis"));
    }
}

// The order matters: lists and rectangle first, then the patcher that uses the rectangle, then the
// page, the view on it and the layout. The owner view is watched last, so selection changes are
// followed only once everything is in place.
void *refbarwindow_new(t_symbol *name, void *, t_object *ownerview) {
    auto *x = static_cast<t_refbarwindow *>(object_alloc(g_refbarwindow_class));
    if (!x) return nullptr;
    x->app = static_cast<t_object *>(refbarwindow_sym("vek")->s_thing);
    x->showdetails = 1;
    x->back = linklist_new();
    x->forward = linklist_new();
    // The lists hold symbols, which are shared and must not be freed, so clearing or freeing a
    // list may only drop the references.
    linklist_flags(x->back, OBJ_FLAG_REF);
    linklist_flags(x->forward, OBJ_FLAG_REF);
    x->ownerpatcherview = ownerview;
    std::copy(std::begin(kRefbarwindowRect), std::end(kRefbarwindowRect), x->rect);
    // Without a patcher the object is still returned, but has no view, no boxes and nothing to
    // follow.
    if (!refbarwindow_makepatcher(x)) return x;
    if (name && name != refbarwindow_sym("")) refbarwindow_show(x, name);
    refbarwindow_makeview(x);
    refbarwindow_layout(x);
    refbarwindow_attach(x, x->app);
    if (x->ownerpatcherview) {
        x->watchedview = x->ownerpatcherview;
        refbarwindow_attach(x, x->watchedview);
    }
    return x;
}

void *refbarwindow_free(t_refbarwindow *x) {
    // Kept in a local because refbarwindow_forget clears the field. It is null when the patcher
    // was the first to go, and then isn't freed again.
    t_object *patcher = x->patcher;
    refbarwindow_forget(x);
    // By now x is detached, so freeing the patcher can't lead back into refbarwindow_notify.
    if (patcher) object_free(patcher);
    docpage_free(x->reference);
    object_free(x->back);
    object_free(x->forward);
    return nullptr;
}

} // namespace

// Every change of page passes through here: links, history, the followed selection and the
// creation. Callers run refbarwindow_layout afterwards, because the boxes made here have
// provisional places.
void refbarwindow_show(t_refbarwindow *x, t_symbol *name) {
    if (!x || !name || name == x->current) return;
    // Has to come before the name and the page are replaced, since it records the old ones.
    refbarwindow_pushhistory(x);
    x->current = name;
    docpage_free(x->reference);
    x->reference = docpage_find(object_refpage_getname(name));
    // Blanked for the case that the new name has no page; otherwise refbarwindow_fill writes the
    // title again.
    refbarwindow_settext(x->title, "");
    if (x->reference && x->patcher) refbarwindow_fill(x);
}

// Without a view rectangle the last one stored in x->rect is used. In the starting size of 250 by
// 600, the title takes about 164 of the top row and the filter field the right third, some 83
// wide.
void refbarwindow_layout(t_refbarwindow *x) {
    t_rect r{};
    if (x->view && object_attr_get_rect(x->view, refbarwindow_sym("rect"), &r) == 0)
        x->rect[0] = r.x, x->rect[1] = r.y, x->rect[2] = r.width, x->rect[3] = r.height;
    const double w = x->rect[2], h = x->rect[3];
    refbarwindow_setrect(x, x->title, 3, 0, 2 * w / 3 - 3, kRefbarwindowRow);
    refbarwindow_setrect(x, x->digest, 0, 26, w, kRefbarwindowRow);
    const double top = 26 + kRefbarwindowRow + 2;
    // At height 600 with details the list gets 600 - 50 - 120 = 430 and runs from 52 to 482,
    // exactly where the panel begins (600 - 118). Without details it gets 550.
    const double listh = h - (26 + kRefbarwindowRow) - (x->showdetails ? kRefbarwindowPanel : 0);
    refbarwindow_setrect(x, x->refbar, 0, top, w, listh);
    refbarwindow_setrect(x, x->search, 2 * w / 3, 1, w / 3, 22);
    for (t_object *box : {x->panel, x->description})
        if (box) object_attr_setlong(box, refbarwindow_sym("hidden"), x->showdetails ? 0 : 1);
    if (!x->showdetails) return;
    // The panel is one wider than the view, which puts its right border outside, and the
    // description starts one lower, which leaves the panel's top border visible.
    refbarwindow_setrect(x, x->panel, 0, h - 118, w + 1, kRefbarwindowPanel);
    refbarwindow_setrect(x, x->description, 0, h - 117, w, kRefbarwindowPanel - 1);
}

// The pairs may come in either order; a repeated key takes its last value, and a single atom left
// at the end is ignored. "type tutorial name intro" gives intro.vektut.xml.
t_symbol *refbarwindow_docfile(t_atom_long argc, t_atom *argv) {
    t_symbol *type = nullptr, *name = nullptr;
    for (t_atom_long i = 0; i + 1 < argc; i += 2) {
        t_symbol *key = atom_getsym(argv + i);
        if (key == refbarwindow_sym("type")) type = atom_getsym(argv + i + 1);
        if (key == refbarwindow_sym("name")) name = atom_getsym(argv + i + 1);
    }
    if (!type || !name || !name->s_name[0]) return nullptr;
    const char *ext = type == refbarwindow_sym("tutorial")   ? ".vektut.xml"
                      : type == refbarwindow_sym("vignette") ? ".vekvig.xml"
                                                             : nullptr;
    if (!ext) return nullptr;
    return refbarwindow_sym(
        (std::string(name->s_name).substr(0, kRefbarwindowNameRoom) + ext).c_str());
}

void refbarwindow_initclass() {
    if (g_refbarwindow_class) return;
    t_class *c =
        class_new("refbarwindow", as_method(refbarwindow_new), as_method(refbarwindow_free),
                  sizeof(t_refbarwindow), nullptr, ATOM_CCALL, 0);
    // Methods added with ATOM_CCALL get their arguments exactly as the caller passes them, while
    // "showdoc" gets a symbol, a count and atoms.
    class_addmethod(c, as_method(refbarwindow_notify), "notify", ATOM_CCALL, 0);
    class_addmethod(c, as_method(refbarwindow_updatecommand), "updatecommand", ATOM_CCALL, 0);
    class_addmethod(c, as_method(refbarwindow_linkaction), "linkaction", ATOM_CCALL, 0);
    class_addmethod(c, as_method(refbarwindow_showdoc), "showdoc", ATOM_LISTARGS, 0);
    // Every command gets the same two functions, which find their row again through the command's
    // symbol.
    for (const RefbarwindowCommand &cmd : kRefbarwindowCommands)
        class_addcommand(c, as_method(refbarwindow_docommand), as_method(refbarwindow_enabler),
                         nullptr, cmd.name);
    class_addattr(c, attr_offset_new("view", refbarwindow_sym("object"), 0, nullptr, nullptr,
                                     offsetof(t_refbarwindow, view)));
    class_addattr(c, attr_offset_new("showdetails", refbarwindow_sym("char"), 0, nullptr, nullptr,
                                     offsetof(t_refbarwindow, showdetails)));
    class_addattr(c, attr_offset_new("ownerpatcherview", refbarwindow_sym("object"), 0, nullptr,
                                     nullptr, offsetof(t_refbarwindow, ownerpatcherview)));
    class_register(refbarwindow_sym("nobox"), c);
    // Set last, so that a non-null value stands for a class that is fully registered.
    g_refbarwindow_class = c;
}
