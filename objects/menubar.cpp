// custom menu bar: the "menubar" object keeps a script of menus and items and, switched on, shows
// them in place of the application's menu bar, reporting each chosen item as a number out of the
// outlet of its menu; "mbreceiver", bound to "menubar", hears the choices and tells every
// switched-on menubar.
#include "runtime/host/atom.h"
#include "objects/menubar.h"

#include <algorithm>
#include <map>
#include <memory>

#include "runtime/host/narrow.h"
#include "objects/oldclass.h"
#include "objects/builtinsymbols.h"
#include "objects/objects_init.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "vek_atom.h"
#include "vek_binbuf.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_qelem.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_sysmenu.h"
#include "vek_systhread.h"

namespace {

constexpr t_atom_long kMenusMin = 4;
constexpr t_atom_long kMenusMax = 64;
// Scripts count menus from 1 and records from 0, so menu k is record k - 1: menu 5, the first a
// script can title, is record 4.
constexpr t_atom_long kFirstOwnMenu = 5; // menus 1 to 4 are Help, File, Edit and Windows
constexpr int kHelp = 0, kFile = 1, kEdit = 2, kWindows = 3; // record indexes

struct MbItem {
    int menu; // record index
    // The number sent out of the menu's outlet when the item is chosen. It comes from the script
    // and is neither the item's position nor its command id.
    t_atom_long number;
    std::string text;
    char shortcut;
    bool enabled;
    // Set for items added by "append". record_show passes over them, so such an item is shown only
    // if it was appended while the menubar was on, and only until it is switched off.
    bool appended;
    bool checked;
};

struct MbRecord {
    // Held by pointer so that an item keeps its address while the vector grows: itemtable refers
    // to the same items by raw pointer. Whoever clears items must clear itemtable too.
    std::vector<std::unique_ptr<MbItem>> items;
    bool hasitems = false;
    t_symbol *command = nullptr;
    bool inuse = false;
    t_outlet *out = nullptr;
    std::vector<t_atom_long> commands; // ids of the items shown while active
    t_symbol *menuname = nullptr;
    t_symbol *title = nullptr;
};

struct MbContents {
    // All 64 records exist whatever the menubar's count is; those from m_count on get no outlet
    // and are never in use.
    MbRecord records[kMenusMax];
    // Finds an item from its command id. The items belong to the records; this table only points
    // at them.
    std::map<t_atom_long, MbItem *> itemtable;
};

struct t_menubar {
    // Must stay first, because menubar_scripttext and menubar_setscripttext cast a t_object
    // pointer to this type.
    t_object m_ob;
    t_symbol *m_about;
    // This number, m_new and m_saveas are sent from the File outlet for the matching command. Zero
    // means that none was set and the standard action is taken.
    t_atom_long m_open;
    t_atom_long m_new;
    t_atom_long m_saveas;
    t_atom_long m_close;
    MbContents *m_contents;
    t_atom_long m_count;
    t_atom_long m_options;
    t_atom_long m_active;
    // Nonzero between "about" and "end". Most script messages are refused outside that stretch,
    // but "append" is not.
    char m_reading;
};

t_class *g_menubar = nullptr;
t_object *g_receiver = nullptr;
// The bar shown now: built by the menubar switched on last, gone when any is switched off.
t_menubar *g_shown = nullptr;
t_atom_long g_aboutid = 0;
// Shared by all menubars and only ever counted up, so an id names one item of one menubar and is
// not given out again after a switch or a new script.
t_atom_long g_nextid = 1;
void (*g_changed)(void *) = nullptr;
void *g_changedarg = nullptr;

t_symbol *sym(const char *s) {
    return gensym(s);
}

// ---------------------------------------------------------------- item texts

// Words joined with spaces; the text grows as long as the words need.
std::string words_text(short argc, const t_atom *argv) {
    std::string text;
    for (short i = 0; i < argc; ++i) {
        if (i) text += ' ';
        text += atom_string(&argv[i]);
    }
    return text;
}

// A leading "(" disables the item; a final "/" and a printable character give its shortcut.
MbItem item_parse(int menu, t_atom_long number, std::string text) {
    MbItem item{menu, number, {}, 0, true, false, false};
    if (!text.empty() && text[0] == '(') {
        item.enabled = false;
        text.erase(0, 1);
    }
    size_t n = text.size();
    // At least one character must stand before the slash, so "/S" remains plain text. "(Save/S"
    // gives a disabled item "Save" with the shortcut S. The bounds leave out the space, control
    // characters and bytes outside ASCII.
    if (n >= 3 && text[n - 2] == '/' && text[n - 1] > ' ' && text[n - 1] < 127) {
        item.shortcut = text[n - 1];
        text.resize(n - 2);
    }
    item.text = text;
    return item;
}

std::string item_marked(const MbItem &item) {
    // Puts back the marks that item_parse took off, from the item's present state: an item
    // disabled by "enableitem" is saved with "(". The check mark is not part of the text and is
    // not saved.
    std::string text = item.enabled ? item.text : "(" + item.text;
    if (item.shortcut) text += std::string("/") + item.shortcut;
    return text;
}

// ---------------------------------------------------------------- contents

MbRecord &record(t_menubar *x, t_atom_long index) {
    return x->m_contents->records[index];
}

void record_reset(t_menubar *x, int i) {
    // The outlet and menuname are left alone: they are made once in menubar_new and outlive every
    // new script.
    MbRecord &r = record(x, i);
    r.items.clear();
    r.commands.clear();
    r.command = nullptr;
    r.title = nullptr;
    // The four standard menus are in use from the start; the others wait for a "menutitle"
    // message.
    r.inuse = i <= kWindows;
    r.hasitems = i == kFile || i == kEdit || (i > kWindows && i < x->m_count);
    if (i == kHelp) r.title = sym("Help");
    if (i == kWindows) r.title = sym("Windows");
    if (i == kFile) r.command = sym("customfile"), r.title = sym("File");
    if (i == kEdit) r.command = sym("customedit"), r.title = sym("Edit");
}

void menubar_reset(t_menubar *x) {
    x->m_about = sym("About Vek");
    x->m_open = x->m_new = x->m_saveas = 0;
    x->m_close = 1;
    x->m_reading = 0;
    // m_contents and m_count must be set by now, as record_reset reads both.
    for (int i = 0; i < kMenusMax; ++i)
        record_reset(x, i);
    x->m_contents->itemtable.clear();
}

// Takes every item out of the shown menus and empties the records (editing and freeing).
void menubar_disposeall(t_menubar *x) {
    for (int i = 0; i < kMenusMax; ++i) {
        MbRecord &r = record(x, i);
        r.commands.clear();
        r.items.clear();
        r.inuse = false;
    }
    x->m_contents->itemtable.clear();
}

// ---------------------------------------------------------------- switching on and off

// Tells the toolkit's menu bar when what x shows changed.
void shown_changed(const t_menubar *x) {
    // A menubar can be on without being the one shown, when another was switched on after it. Its
    // changes then need no redraw.
    if (x && x == g_shown && g_changed) g_changed(g_changedarg);
}

t_atom_long item_show(t_menubar *x, int index, MbItem *item) {
    // The id goes to two places: commands keeps the order for drawing, and itemtable leads
    // item_chosen back from a choice to its item.
    t_atom_long id = g_nextid++;
    record(x, index).commands.push_back(id);
    x->m_contents->itemtable[id] = item;
    return id;
}

void record_show(t_menubar *x, int index) {
    MbRecord &r = record(x, index);
    r.commands.clear();
    for (const auto &item : r.items)
        if (!item->appended) item_show(x, index, item.get());
}

void menubar_on(t_menubar *x) {
    // Drops the ids of the last time it was on; record_show then gives every shown item a new one.
    x->m_contents->itemtable.clear();
    // Help and Windows are left out, since no script message puts items in them. With a count of
    // 6, records 1 and 2 are shown, and 4 and 5 if they have titles.
    for (int i = 0; i < x->m_count; ++i)
        if (i == kFile || i == kEdit || (i >= kFirstOwnMenu - 1 && record(x, i).inuse))
            record_show(x, i);
    g_aboutid = g_nextid++;
    x->m_active = 1;
    g_shown = x;
    // Makes x a client of mbreceiver, whose notifications arrive in menubar_notify. menubar_switch
    // calls this only for a menubar that is off, so x is attached once.
    object_attach_byptr(x, g_receiver);
    shown_changed(x);
    sysmenu_refreshmenubars();
}

void menubar_off(t_menubar *x) {
    if (x->m_active) object_detach_byptr(x, g_receiver);
    x->m_active = 0;
    for (MbRecord &r : x->m_contents->records)
        r.commands.clear();
    // Switching off any menubar takes down the bar shown, even when it belongs to another one.
    // shown_changed cannot be used here, as g_shown is already null when the listener is called.
    bool wasshown = g_shown != nullptr;
    g_shown = nullptr;
    if (wasshown && g_changed) g_changed(g_changedarg);
    sysmenu_refreshmenubars();
}

void menubar_switch(t_menubar *x, t_symbol *, short, t_atom *argv) {
    // A missing argument counts as 0. Asking for the state it already has does nothing, which
    // keeps attach and detach in pairs.
    bool on = argv && atom_getlong(argv) != 0;
    if (on && !x->m_active)
        menubar_on(x);
    else if (!on && x->m_active)
        menubar_off(x);
}

// Switching runs on the main thread.
void menubar_int(t_menubar *x, t_atom_long n) {
    t_atom a;
    atom_setlong(&a, n);
    if (systhread_ismainthread())
        menubar_switch(x, nullptr, 1, &a);
    else
        defer_low(x, as_method(menubar_switch), nullptr, 1, &a);
}

void menubar_stop(t_menubar *x) {
    menubar_int(x, 0);
}

void menubar_backtovek(t_menubar *x) {
    // Always deferred, even on the main thread: the request comes from inside a notification of
    // mbreceiver, and switching off at once would detach x while that notification is still being
    // sent.
    t_atom a;
    atom_setlong(&a, 0);
    defer_low(x, as_method(menubar_switch), nullptr, 1, &a);
}

// ---------------------------------------------------------------- the script

bool reading(t_menubar *x, t_symbol *s) {
    if (!x->m_reading) object_error(&x->m_ob, "%s: not reading a script", s->s_name);
    return x->m_reading;
}

// A text that is empty could not be written back: it counts as missing.
bool has_text(t_ptr_int argc, t_atom *argv) {
    return !words_text(narrow_clamped<short>(argc), argv).empty();
}

bool bad_arguments(t_menubar *x, t_symbol *s) {
    object_error(&x->m_ob, "%s: bad or missing arguments", s->s_name);
    // Always false, so that a caller can report and refuse in one return statement.
    return false;
}

void item_append(t_menubar *x, int index, t_atom_long number, short argc, t_atom *argv,
                 bool appended) {
    auto item = std::make_unique<MbItem>(item_parse(index, number, words_text(argc, argv)));
    item->appended = appended;
    // The pointer is taken before the move. Moving the unique_ptr leaves the item where it is, so
    // the pointer stays good for itemtable.
    MbItem *kept = item.get();
    record(x, index).items.push_back(std::move(item));
    // Only an item from "append" can join a menu already on show. One from the script waits for
    // the next menubar_on.
    if (appended && x->m_active) {
        item_show(x, index, kept);
        shown_changed(x);
    }
}

void menubar_about(t_menubar *x, t_symbol *s, t_ptr_int argc, t_atom *argv) {
    // Opens the script, which is why "about" must come before the other lines. This happens even
    // when the text is missing, so the lines that follow are still read.
    x->m_reading = 1;
    std::string text = argv && argc > 0 ? words_text(narrow_clamped<short>(argc), argv) : "";
    if (text.empty()) {
        bad_arguments(x, s);
        return;
    }
    x->m_about = gensym(text.c_str());
}

// "file" and "edit": an item of menu 2 or 3.
void menubar_fileedit(t_menubar *x, t_symbol *s, t_ptr_int argc, t_atom *argv) {
    if (!reading(x, s)) return;
    // The first argument is the item's number and the rest is its text: "file 3 Print/P" adds
    // "Print" with number 3 and shortcut P to the File menu.
    if (argc < 2 || !argv || atom_gettype(argv) != ATOM_LONG || !has_text(argc - 1, argv + 1)) {
        bad_arguments(x, s);
        return;
    }
    int index = s == sym("file") ? kFile : kEdit;
    item_append(x, index, atom_getlong(argv), narrow_clamped<short>(argc - 1), argv + 1, false);
}

void menubar_menutitle(t_menubar *x, t_symbol *s, t_ptr_int argc, t_atom *argv) {
    if (!reading(x, s)) return;
    if (argc < 2 || !argv || atom_gettype(argv) != ATOM_LONG || !has_text(argc - 1, argv + 1)) {
        bad_arguments(x, s);
        return;
    }
    t_atom_long k = atom_getlong(argv);
    // With a count of 6, only menus 5 and 6 can be titled; 4 and 7 are refused, each with its own
    // error text.
    if (k < kFirstOwnMenu) {
        object_error(&x->m_ob, "menutitle: index must be >= 5 (was %ld)", static_cast<long>(k));
    } else if (k > x->m_count) {
        object_error(&x->m_ob, "menutitle: index must be <= %ld (was %ld)",
                     static_cast<long>(x->m_count), static_cast<long>(k));
    } else {
        MbRecord &r = record(x, k - 1);
        // From here on "item" and "append" accept this menu. A second "menutitle" for it changes
        // the title and keeps the items.
        r.inuse = true;
        r.title = r.command = gensym(words_text(narrow_clamped<short>(argc - 1), argv + 1).c_str());
    }
}

// The menu of "item" and "append": k from the first argument, refused as the Part's texts say.
bool item_target(t_menubar *x, t_symbol *s, t_ptr_int argc, t_atom *argv, t_atom_long *k) {
    if (argc < 3 || !argv ||
        (atom_gettype(argv) != ATOM_LONG && atom_gettype(argv + 1) != ATOM_LONG) ||
        !has_text(argc - 2, argv + 2))
        return bad_arguments(x, s);
    *k = atom_getlong(argv);
    bool append = s == sym("append");
    long shown = static_cast<long>(*k);
    if (*k < kFirstOwnMenu || *k > x->m_count) {
        object_error(&x->m_ob,
                     append ? "append: %ld illegal as item number"
                            : "item: %ld illegal as item number",
                     shown);
        return false;
    }
    // A menu must have its title before it can take items, so the order of the script lines
    // matters.
    if (!record(x, *k - 1).inuse) {
        object_error(&x->m_ob,
                     append ? "append: menu %ld not initialized"
                            : "item: menu %ld not initialized with menutitle message",
                     shown);
        return false;
    }
    return true;
}

void menubar_item(t_menubar *x, t_symbol *s, t_ptr_int argc, t_atom *argv) {
    t_atom_long k = 0;
    if (!reading(x, s) || !item_target(x, s, argc, argv, &k)) return;
    // "item 5 2 Play" adds "Play" with number 2 to record 4. Unlike "append", it is accepted only
    // while a script is being read.
    item_append(x, static_cast<int>(k - 1), atom_getlong(argv + 1), narrow_clamped<short>(argc - 2),
                argv + 2, false);
}

void menubar_appenditem(t_menubar *x, t_symbol *s, t_ptr_int argc, t_atom *argv) {
    t_atom_long k = 0;
    // There is no test for reading here, so items can be appended after "end", also while the
    // menus are shown.
    if (!item_target(x, s, argc, argv, &k)) return;
    item_append(x, static_cast<int>(k - 1), atom_getlong(argv + 1), narrow_clamped<short>(argc - 2),
                argv + 2, true);
}

void menubar_end(t_menubar *x) {
    // Unbinds "#X" only if it still points at this menubar, as another object may have taken it
    // since. menubar_free relies on this too, so that "#X" does not keep pointing at a freed
    // object.
    if (sym("#X")->s_thing == &x->m_ob) sym("#X")->s_thing = nullptr;
    x->m_reading = 0;
}

void menubar_open(t_menubar *x, t_atom_long n) {
    if (reading(x, sym("open"))) x->m_open = n;
}

void menubar_newitem(t_menubar *x, t_atom_long n) {
    if (reading(x, sym("newitem"))) x->m_new = n;
}

void menubar_saveas(t_menubar *x, t_atom_long n) {
    if (reading(x, sym("saveas"))) x->m_saveas = n;
}

void menubar_closeitem(t_menubar *x) {
    if (reading(x, sym("closeitem"))) x->m_close = 1;
}

// ---------------------------------------------------------------- items of the shown menus

// The items of menu m as "checkitem" and its kin number them: 1 File, 2 Edit, 5 up to the count.
MbRecord *menu_for(t_menubar *x, t_atom_long m) {
    if (m == 1) return &record(x, kFile);
    if (m == 2) return &record(x, kEdit);
    // From 5 on the numbers are those of "menutitle", but 1 and 2 mean File and Edit here, which
    // are 2 and 3 elsewhere. 3, 4 and untitled menus give null, and the message is then ignored
    // without an error.
    if (m >= kFirstOwnMenu && m <= x->m_count && record(x, m - 1).inuse) return &record(x, m - 1);
    return nullptr;
}

MbItem *item_at(t_menubar *x, t_atom_long m, t_atom_long position) {
    MbRecord *r = menu_for(x, m);
    // Positions start at 1 and follow the record's list, whatever numbers the items carry.
    // Appended items count even when they are not on show.
    if (!r || position < 1 || position > static_cast<t_atom_long>(r->items.size())) return nullptr;
    return r->items[static_cast<size_t>(position - 1)].get();
}

void menubar_checkitem(t_menubar *x, t_atom_long m, t_atom_long i, t_atom_long v) {
    if (MbItem *item = item_at(x, m, i)) {
        // The state is kept in the item, so it holds while the menubar is off and appears when the
        // menu is next shown.
        item->checked = v != 0;
        shown_changed(x);
    }
}

void menubar_enableitem(t_menubar *x, t_atom_long m, t_atom_long i, t_atom_long v) {
    if (MbItem *item = item_at(x, m, i)) {
        item->enabled = v != 0;
        shown_changed(x);
    }
}

void menubar_markitem(t_menubar *x, t_atom_long m, t_atom_long i, t_atom_long) {
    if (item_at(x, m, i)) error("sysmenu_setmark: not implemented on windows yet");
}

// ---------------------------------------------------------------- saving

void insert_line(t_binbuf *b, std::vector<t_atom> atoms) {
    binbuf_insert(b, nullptr, static_cast<t_atom_long>(atoms.size()), atoms.data());
}

// A text as the words it was read from.
void append_words(std::vector<t_atom> &atoms, const std::string &text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        // Skips the empty words that double spaces would give, so such spaces come back as one.
        // Every word is stored as a symbol, even one made of digits.
        if (end > start)
            atoms.push_back(atom_ofsym(gensym(text.substr(start, end - start).c_str())));
        start = end + 1;
    }
}

void save_line(t_binbuf *b, const char *selector, std::vector<t_atom> head,
               const std::string &text) {
    // Builds one script line: "#X", the selector, the leading numbers, then the words of the text.
    // Selector "item", head 5 and 2 and text "Play" give "#X item 5 2 Play".
    std::vector<t_atom> atoms = {atom_ofsym(sym("#X")), atom_ofsym(sym(selector))};
    atoms.insert(atoms.end(), head.begin(), head.end());
    append_words(atoms, text);
    insert_line(b, atoms);
}

void save_items(t_binbuf *b, const MbRecord &r, const char *selector, std::vector<t_atom> head) {
    for (const auto &item : r.items) {
        // Copied for each item, so that one item's number does not stay in front of the next.
        std::vector<t_atom> h = head;
        h.push_back(atom_oflong(item->number));
        save_line(b, selector, h, item_marked(*item));
    }
}

void save_script(t_menubar *x, t_binbuf *b) {
    // The order is what the reading side needs: "about" first, because it turns reading on, each
    // "menutitle" before its items, and "end" last.
    save_line(b, "about", {}, x->m_about->s_name);
    const std::pair<const char *, t_atom_long> numbers[] = {
        {"open", x->m_open}, {"newitem", x->m_new}, {"saveas", x->m_saveas}};
    for (const auto &[selector, n] : numbers)
        if (n) save_line(b, selector, {atom_oflong(n)}, "");
    if (x->m_close) save_line(b, "closeitem", {}, "");
    save_items(b, record(x, kFile), "file", {});
    save_items(b, record(x, kEdit), "edit", {});
    for (t_atom_long i = kFirstOwnMenu - 1; i < x->m_count; ++i) {
        const MbRecord &r = record(x, i);
        if (!r.inuse) continue;
        save_line(b, "menutitle", {atom_oflong(i + 1)}, r.title ? r.title->s_name : "");
        save_items(b, r, "item", {atom_oflong(i + 1)});
    }
    save_line(b, "end", {}, "");
}

void menubar_save(t_menubar *x, t_binbuf *b) {
    // The "#N" line makes a new menubar with the same count and options. menubar_new binds "#X" to
    // it, and so the "#X" lines after it reach the new object.
    insert_line(b, {atom_ofsym(sym("#N")), atom_ofsym(sym("menubar")), atom_oflong(x->m_count),
                    atom_oflong(x->m_options)});
    save_script(x, b);
}

// The editor's text window waits for the dialogs of the program shell.
void menubar_dblclick(t_menubar *x) {
    object_error(&x->m_ob, "dblclick: no text editor to edit the script in");
}

// ---------------------------------------------------------------- notifications

void send_app(const char *selector) {
    t_object *app = sym("vek")->s_thing;
    // With no valid object bound to "vek", the command is dropped without an error.
    if (app && object_valid(app)) object_method_typed(app, sym(selector), 0, nullptr, nullptr);
}

void item_chosen(t_menubar *x, t_atom_long id) {
    // Every menubar that is on hears each choice and looks the id up in its own table. Ids are not
    // shared, so only the owner of the item answers.
    auto found = x->m_contents->itemtable.find(id);
    if (found == x->m_contents->itemtable.end()) return;
    const MbItem *item = found->second;
    if (item->menu < 0 || item->menu >= kMenusMax) return;
    const MbRecord &r = record(x, item->menu);
    // Sends the number from the script: choosing the item of "item 5 2 Play" sends 2 from the
    // fifth outlet.
    if (r.inuse && r.out) outlet_int(r.out, item->number);
}

// Save and Save As without item numbers save the front patcher, which the window list of the
// program shell will name.
void save_front(t_menubar *x, t_symbol *msg) {
    object_error(&x->m_ob, "%s: no front patcher to save", msg->s_name);
}

void file_command(t_menubar *x, t_symbol *msg) {
    // For each command, a number set by the script goes out of the File outlet and replaces the
    // standard action.
    t_outlet *out = record(x, kFile).out;
    if (msg == sym("customnew")) {
        if (x->m_new)
            outlet_int(out, x->m_new);
        else
            send_app("newjpatcher");
    } else if (msg == sym("customopen")) {
        if (x->m_open)
            outlet_int(out, x->m_open);
        else
            send_app("jopen");
    } else if (msg == sym("customsaveas")) {
        if (x->m_saveas)
            outlet_int(out, x->m_saveas);
        else
            save_front(x, msg);
    } else if (msg == sym("customsave")) {
        // Save has no number of its own and uses the one before Save As: after "saveas 5", Save As
        // sends 5 and Save sends 4.
        if (x->m_saveas)
            outlet_int(out, x->m_saveas - 1);
        else
            save_front(x, msg);
    }
}

void menubar_notify(t_menubar *x, t_symbol *, t_symbol *msg, void *, void *data) {
    // The data pointer carries a plain number, put there by receiver_tell; it must not be followed
    // as an address.
    t_atom_long value = static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(data));
    if (msg == sym("itemchosen"))
        item_chosen(x, value);
    else if (msg == sym("customabout"))
        outlet_int(record(x, kHelp).out, 1);
    else if (msg == sym("backtovek"))
        menubar_backtovek(x);
    else if (msg == sym("windowmenuindex"))
        outlet_int(record(x, kWindows).out, value);
    else
        file_command(x, msg);
}

void menubar_assist(t_menubar *x, void *, t_atom_long msg, t_atom_long arg, char *dst) {
    if (msg == 1) {
        oldclass_assistf(dst, "1 Enables Menus, 0 Disables Menus");
        return;
    }
    // For an outlet, arg is its index from 0 and also the record's index. The range test comes
    // before the lookup, and an untitled menu is named by number: arg 4 gives "Menu 5".
    t_symbol *title = arg >= 0 && arg < x->m_count ? record(x, arg).title : nullptr;
    if (title)
        oldclass_assistf(dst, "%s Menu Item Index Chosen", title->s_name);
    else
        oldclass_assistf(dst, "Menu %ld Item Index Chosen", static_cast<long>(arg + 1));
}

// ---------------------------------------------------------------- the object

void *menubar_new(t_atom_long count, t_atom_long options) {
    auto *x = static_cast<t_menubar *>(object_alloc(g_menubar));
    if (!x) return nullptr;
    // Allocated with new because object_alloc gives plain object memory, in which the vectors and
    // the map would not be constructed. menubar_free deletes it.
    x->m_contents = new MbContents;
    // Counts out of range are moved to the nearest limit: 2, or none given, becomes 4, and 100
    // becomes 64.
    x->m_count = std::clamp(count, kMenusMin, kMenusMax);
    // Made from the last record to the first, so that the outlets stand in record order from the
    // left, as menubar_assist expects.
    for (t_atom_long i = x->m_count - 1; i >= 0; --i) {
        record(x, i).out = outlet_construct(&x->m_ob, builtin_symbols().int_);
        record(x, i).menuname = i == kFile   ? sym("customfilemenu")
                                : i == kEdit ? sym("customeditmenu")
                                             : symbol_unique();
    }
    menubar_reset(x);
    x->m_options = options;
    // Directs the "#X" script lines that follow the creation to this object, until "end" unbinds
    // it.
    sym("#X")->s_thing = &x->m_ob;
    return x;
}

void menubar_free(t_menubar *x) {
    // Must come first: switching off detaches x, clears g_shown and still uses m_contents, which
    // is deleted last.
    if (x->m_active) menubar_off(x);
    menubar_end(x);
    delete x->m_contents;
}

void menubar_addmethods(t_class *c) {
    class_addmethod(c, as_method(menubar_int), "int", ATOM_LONG, 0);
    class_addmethod(c, as_method(menubar_save), "save", ATOM_CCALL, 0);
    class_addmethod(c, as_method(menubar_dblclick), "dblclick", 0);
    class_addmethod(c, as_method(menubar_stop), "stop", ATOM_CCALL, 0);
    class_addmethod(c, as_method(menubar_menutitle), "menutitle", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(menubar_item), "item", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(menubar_appenditem), "append", ATOM_LISTARGS, 0);
    for (const char *s : {"checkitem", "markitem", "enableitem"}) {
        // The first letter is enough to tell the three names apart; a fourth name in the list
        // would need a test of its own.
        method m = s[0] == 'c'   ? as_method(menubar_checkitem)
                   : s[0] == 'm' ? as_method(menubar_markitem)
                                 : as_method(menubar_enableitem);
        class_addmethod(c, m, s, ATOM_LONG, ATOM_LONG, ATOM_LONG, 0);
    }
    class_addmethod(c, as_method(menubar_end), "end", 0);
    class_addmethod(c, as_method(menubar_about), "apple", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(menubar_about), "about", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(menubar_saveas), "saveas", ATOM_LONG, 0);
    class_addmethod(c, as_method(menubar_newitem), "newitem", ATOM_LONG, 0);
    class_addmethod(c, as_method(menubar_closeitem), "closeitem", 0);
    class_addmethod(c, as_method(menubar_open), "open", ATOM_LONG, 0);
    class_addmethod(c, as_method(menubar_fileedit), "file", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(menubar_fileedit), "edit", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(menubar_assist), "assist", ATOM_CCALL, 0);
    class_addmethod(c, as_method(menubar_notify), "notify", ATOM_CCALL, 0);
}

// ---------------------------------------------------------------- mbreceiver

void receiver_tell(t_object *x, t_symbol *msg, t_atom_long value) {
    // The number itself travels in the data pointer, so nothing has to be allocated or freed.
    object_notify(x, msg, reinterpret_cast<void *>(static_cast<t_ptr_int>(value)));
}

void receiver_anything(t_object *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    // Takes every message without a method of its own. "itemchosen" from menubar_choose arrives
    // here, with the command id as its first argument.
    if (argc >= 1 && argv) receiver_tell(x, sym("itemchosen"), atom_getlong(argv));
}

void receiver_command(t_object *x, t_symbol *s, t_ptr_int argc, t_atom *argv) {
    // The argument must be there, but its value is not used: the clients get 0.
    if (argc >= 1 && argv) receiver_tell(x, s, 0);
}

void receiver_windowmenuindex(t_object *x, t_symbol *s, t_ptr_int argc, t_atom *argv) {
    if (argc >= 1 && argv) receiver_tell(x, s, atom_getlong(argv));
}

void receiver_make() {
    t_class *c = class_new("mbreceiver", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    if (!c) return;
    class_addmethod(c, as_method(receiver_anything), "anything", ATOM_LISTARGS, 0);
    for (const char *s : {"customabout", "customnew", "customopen", "customclose", "customsaveas",
                          "customsave", "backtovek"})
        class_addmethod(c, as_method(receiver_command), s, ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(receiver_windowmenuindex), "windowmenuindex", ATOM_LISTARGS, 0);
    class_register(sym("nobox"), c);
    auto *x = static_cast<t_object *>(object_alloc(c));
    if (!x) return;
    // Registered under a unique name so that menubars can attach to it and receive what
    // object_notify sends.
    g_receiver = static_cast<t_object *>(object_register(sym("nobox"), symbol_unique(), x));
    sym("menubar")->s_thing = g_receiver;
}

// ---------------------------------------------------------------- the shown bar

MenubarShownMenu shown_menu(t_menubar *x, int index) {
    const MbRecord &r = record(x, index);
    MenubarShownMenu menu{r.title ? r.title->s_name : "", {}};
    for (t_atom_long id : r.commands) {
        // Every id in commands must also be in itemtable: the [] operator would add a null item
        // for an unknown id, and the next line reads through that pointer.
        const MbItem *item = x->m_contents->itemtable[id];
        menu.items.push_back(
            {id, nullptr, item->text, item->shortcut, item->enabled, item->checked});
    }
    return menu;
}

} // namespace

void menubar_initclass() {
    // The early return also keeps mbreceiver single, as it is made together with the class.
    if (g_menubar) return;
    t_class *c = class_new("menubar", as_method(menubar_new), as_method(menubar_free),
                           sizeof(t_menubar), nullptr, ATOM_LONG_OPT, ATOM_LONG_OPT, 0);
    if (!c) return;
    menubar_addmethods(c);
    class_addmethod(c, as_method(menubar_assist), "assist", ATOM_CCALL, 0);
    class_register(sym("box"), c);
    g_menubar = c;
    receiver_make();
}

std::vector<MenubarShownMenu> menubar_shown() {
    std::vector<MenubarShownMenu> menus;
    t_menubar *x = g_shown;
    if (!x) return menus;
    // The bar's order differs from the records': File, Edit, the script's own menus, Windows and
    // then Help, which is record 0.
    menus.push_back(shown_menu(x, kFile));
    menus.push_back(shown_menu(x, kEdit));
    for (t_atom_long i = kFirstOwnMenu - 1; i < x->m_count; ++i)
        if (record(x, i).inuse) menus.push_back(shown_menu(x, static_cast<int>(i)));
    menus.push_back(shown_menu(x, kWindows));
    MenubarShownMenu help = shown_menu(x, kHelp);
    // The About item has no MbItem and is in no itemtable. It is built here with the id menubar_on
    // reserved, which menubar_choose recognizes.
    help.items.push_back({g_aboutid, sym("customabout"), x->m_about->s_name, 0, true, false});
    menus.push_back(help);
    return menus;
}

void menubar_choose(t_atom_long id) {
    if (!g_shown || !g_receiver) return;
    t_atom a;
    atom_setlong(&a, id);
    t_symbol *selector = id == g_aboutid ? sym("customabout") : sym("itemchosen");
    // The choice goes through mbreceiver instead of straight to g_shown, so every menubar that is
    // on hears it. For About, each of them sends 1 from its Help outlet.
    typedmess(g_receiver, selector, 1, &a);
}

void menubar_setlistener(void (*changed)(void *), void *arg) {
    // There is room for one listener: a new one replaces the old, and null turns the calls off.
    g_changed = changed;
    g_changedarg = arg;
}

std::string menubar_scripttext(t_object *menubar) {
    auto *x = reinterpret_cast<t_menubar *>(menubar);
    t_binbuf *b = binbuf_new();
    if (!b) return {};
    // Holds the "#X" lines alone, without the "#N" line of menubar_save, which is the form
    // menubar_setscripttext reads. A failure gives an empty text.
    save_script(x, b);
    t_handle *h = sysmem_newhandle(0);
    t_ptr_size length = 0;
    std::string out;
    if (h && binbuf_totext(b, h, &length) == 0) out.assign(h->h_data, length);
    if (h) sysmem_freehandle(h);
    object_free(b);
    return out;
}

void menubar_setscripttext(t_object *menubar, const std::string &text) {
    auto *x = reinterpret_cast<t_menubar *>(menubar);
    t_binbuf *b = binbuf_new();
    if (!b) return;
    // binbuf_text takes a pointer to writable characters and may move it, so it gets a copy and
    // not the caller's string.
    std::string copy = text;
    char *p = copy.data();
    binbuf_text(b, &p, copy.size());
    bool wasactive = x->m_active != 0;
    // Switched off before the items are deleted, so that no shown menu or command id refers to
    // them.
    if (wasactive) menubar_off(x);
    // Evaluation sends the "#X" lines to whatever "#X" is bound to, so x takes its place for now.
    // The earlier binding is put back afterwards, unless it was x itself, whose script has now
    // been read.
    t_object *outer = sym("#X")->s_thing;
    sym("#X")->s_thing = &x->m_ob;
    menubar_disposeall(x);
    menubar_reset(x);
    binbuf_eval(b, 0, nullptr, nullptr);
    sym("#X")->s_thing = outer == &x->m_ob ? nullptr : outer;
    // Gives the new items their ids and shows them. The second test keeps x from being attached
    // twice, should it have been switched on during the evaluation.
    if (wasactive && !x->m_active) menubar_on(x);
    object_free(b);
}
