// MIDI setup window: the "deviceviewer" client of the ports' data view with its rows and cells,
// and the "midisetup" object with the desktop window that shows it.
#include "ui/midisetup/midisetup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "runtime/host/servicehooks.h"
#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "ui/placement/windowplacement.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_oldstyle.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_preferences.h"
#include "vek_qelem.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

// Builds a table of the MIDI layer's ports and shows it in a desktop window that lives as long as
// its setup object. The data view drives the viewer by message name: it asks for text, values,
// menus and colours per row and hands edits back, which end up in the port behind the row. A row's
// id is the row object's own address, so the data view must let go of a row before it is freed.
// The layer is given two functions, one that makes or raises the window and one that brings the
// rows in line with the ports.
class MidiSetupWindow;

struct t_midisetup {
    t_object ob;
    t_deviceviewer *viewer;
    MidiSetupWindow *window; // owned
    DataViewPeer *peer;      // owned; the data view only lists it
};

namespace {

// Column kinds of the data view's row components.
constexpr t_atom_long kCheckBox = 1;
constexpr t_atom_long kMenu = 5;
constexpr t_atom_long kCheckBoxOptions = 0;
constexpr t_atom_long kMenuOptions = 9;
// Abbreviation values run from 0, no letter, to 26 for 'z', so the menu has 27 entries.
constexpr t_atom_long kLetters = 26;
// Offsets are stored in channels but picked in steps of 16: step 3 is 48, and the last of the 20
// steps, 19, is 304.
constexpr t_atom_long kOffsets = 20;
constexpr t_atom_long kChannels = 16;

constexpr t_jrgba kInstripe1{.96, .97, .835, 1.};
constexpr t_jrgba kInstripe2{0.99, 0.99, 0.878, 1.};
constexpr t_jrgba kOutstripe1{.90, .95, .937, 1.};
constexpr t_jrgba kOutstripe2{.933, 1., 1., 1.};
constexpr t_jrgba kSelect{0.65, 0.67, 0.75, 1.};

t_class *g_devdisplay = nullptr;
t_class *g_viewer = nullptr;
t_class *g_setup = nullptr;
// Not owned: viewer_new sets it, and viewer_free clears it if it still names the viewer being
// freed.
t_deviceviewer *g_lastviewer = nullptr;
// Set by show and cleared in setup_free, after which the next show makes a new object. A direct
// call to midisetup_new does not set it.
t_midisetup *g_current = nullptr;
// Outlives the windows: remember() writes it and the next midisetup_new opens its window there.
double g_rect[4] = {kMidiSetupRect[0], kMidiSetupRect[1], kMidiSetupRect[2], kMidiSetupRect[3]};

// The rowcomponent and value strings are message names and must match those viewer_initclass
// registers; a null one leaves the column without that message.
struct ColumnSpec {
    const char *name;
    const char *label;
    t_atom_long width, minwidth, maxwidth;
    bool hideable;
    const char *rowcomponent; // null: plain cell text
    const char *value;
    bool textstyle;
};

// The cell callbacks compare colname with these names, so renaming a column here means changing
// those tests too.
constexpr ColumnSpec kColumns[] = {
    {"kind", "Type", 50, 40, 80, false, nullptr, nullptr, true},
    {"enable", "On", 29, 21, 50, false, "enable_rowcomponent", "enable_setvalue", false},
    {"name", "Name", 180, 50, 280, true, nullptr, nullptr, true},
    {"abbrev", "Abbrev", 60, 30, 140, true, "abbrev_rowcomponent", "abbrev_setvalue", true},
    {"offset", "Offset", 60, 30, 100, false, "offset_rowcomponent", "offset_setvalue", true},
};

// The id is the address add_rows passed to the data view, so it holds just as long as the row
// object lives.
t_devdisplay *row_of(t_rowid id) {
    return reinterpret_cast<t_devdisplay *>(id);
}

const char *tr(const char *text) {
    t_symbol *s = translation_hooks().gensym_tr(text);
    return s ? s->s_name : text;
}

void copy_cell(const char *text, char *dest, t_atom_long size) {
    if (!dest || size <= 0) return;
    // Cuts the text to leave room for the final zero: "output" into a size of 4 copies min(6, 3)
    // bytes and gives "out". The test above keeps size - 1 from going negative before the cast.
    size_t n = std::min(std::strlen(text), static_cast<size_t>(size - 1));
    std::memcpy(dest, text, n);
    dest[n] = 0;
}

// "devdisplay"

void *devdisplay_notify(t_devdisplay *, t_symbol *, t_symbol *, void *, void *) {
    return nullptr;
}

// Returns null when the allocation fails, and add_rows then skips the port. The row only points to
// the port, which stays the layer's.
t_devdisplay *devdisplay_new(t_deviceviewer *viewer, t_midiport *port, char input) {
    auto *x = static_cast<t_devdisplay *>(object_alloc(g_devdisplay));
    if (!x) return nullptr;
    x->port = port;
    x->viewer = &viewer->ob;
    x->input = input;
    x->highlight = 0;
    object_register(gensym("nobox"), symbol_unique(), x);
    return x;
}

// "deviceviewer"

void viewer_getcelltext(t_deviceviewer *, t_symbol *colname, t_rowid id, char *dest,
                        t_atom_long size) {
    t_devdisplay *row = row_of(id);
    t_midiport *p = row->port;
    char text[32];
    if (colname == gensym("abbrev")) {
        // Letters are stored from 1, so 1 gives 'a' + 1 - 1 = 'a' and 26 gives 'z'; 0 shows as a
        // dash.
        if (p->m_abbrev)
            std::snprintf(text, sizeof text, "%c", static_cast<char>('a' + p->m_abbrev - 1));
        else
            std::snprintf(text, sizeof text, "-");
        copy_cell(text, dest, size);
    } else if (colname == gensym("offset")) {
        std::snprintf(text, sizeof text, "%d", static_cast<int>(p->m_channeloffset));
        copy_cell(text, dest, size);
    } else if (colname == gensym("name")) {
        copy_cell(p->m_name ? p->m_name->s_name : "", dest, size);
    } else if (colname == gensym("kind")) {
        copy_cell(tr(row->input ? "input" : "output"), dest, size);
    }
}

// Gives the menu columns their item index and the checkbox its state: a stored offset of 48 reads
// as 48 / 16 = 3, the index viewer_getcellmenu ticks. The count must be at least 1 on entry or no
// value is written; for a column without a value it is set to 0.
void viewer_getcellvalue(t_deviceviewer *, t_symbol *colname, t_rowid id, t_atom_long *count,
                         t_atom *value) {
    t_midiport *p = row_of(id)->port;
    t_atom_long v = 0;
    if (colname == gensym("offset"))
        v = p->m_channeloffset / kChannels;
    else if (colname == gensym("abbrev"))
        v = p->m_abbrev;
    else if (colname == gensym("enable"))
        v = p->m_enabled;
    else if (count)
        *count = 0;
    if (!count || *count < 1 || !value) return;
    if (colname != gensym("offset") && colname != gensym("abbrev") && colname != gensym("enable"))
        return;
    atom_setlong(value, v);
    *count = 1;
}

void viewer_getcellmenu(t_deviceviewer *, t_symbol *colname, t_rowid id, t_atom_long *count,
                        t_atom **atoms, char **enable, t_atom_long *ticked) {
    // The outputs are cleared first, so a column without a menu or a failed allocation leaves a
    // count of 0 and a null list. On success the list passes to the caller; nothing here keeps a
    // pointer to it.
    if (!count || !atoms) return;
    *count = 0;
    *atoms = nullptr;
    if (enable) *enable = nullptr;
    t_midiport *p = row_of(id)->port;
    bool abbrev = colname == gensym("abbrev");
    if (!abbrev && colname != gensym("offset")) return;
    t_atom_long n = abbrev ? kLetters + 1 : kOffsets;
    auto *list = static_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_size>(n) * sizeof(t_atom)));
    if (!list) return;
    for (t_atom_long i = 0; i < n; ++i) {
        if (!abbrev) {
            // viewer_offset_setvalue multiplies the chosen index by 16 again, so item i has to
            // read i * 16: item 3 shows 48.
            atom_setlong(list + i, i * kChannels);
        } else {
            // Item 0 stands for no letter and item 1 is 'a', the same numbering as m_abbrev, so
            // the ticked index needs no conversion.
            char letter[2] = {i ? static_cast<char>('a' + i - 1) : '_', 0};
            atom_setsym(list + i, gensym(letter));
        }
    }
    *atoms = list;
    *count = n;
    if (ticked) *ticked = abbrev ? p->m_abbrev : p->m_channeloffset / kChannels;
}

// Reads the viewer's fields and not the constants, so a colour changed through its attribute is
// used from the next call on.
void viewer_getrowcolor(t_deviceviewer *x, t_rowid id, t_atom_long odd, t_jrgba *color) {
    if (!color) return;
    if (row_of(id)->input)
        *color = odd ? x->instripe1 : x->instripe2;
    else
        *color = odd ? x->outstripe1 : x->outstripe2;
}

void viewer_checkbox(t_deviceviewer *, t_symbol *, t_rowid, t_atom_long *kind,
                     t_atom_long *options) {
    if (kind) *kind = kCheckBox;
    if (options) *options = kCheckBoxOptions;
}

void viewer_menu(t_deviceviewer *, t_symbol *, t_rowid, t_atom_long *kind, t_atom_long *options) {
    if (kind) *kind = kMenu;
    if (options) *options = kMenuOptions;
}

// An empty list counts as 0, which the three setters take as off, no letter and offset 0.
t_atom_long first_long(t_atom_long count, t_atom *atoms) {
    return count > 0 && atoms ? atom_getlong(atoms) : 0;
}

// Switches the port through the layer's function, while the other two setters write the port
// record themselves.
void viewer_enable_setvalue(t_deviceviewer *x, t_symbol *, t_rowid id, t_atom_long count,
                            t_atom *atoms) {
    sysmidi_setportenable(row_of(id)->port, first_long(count, atoms) != 0);
    jdataview_redrawrow(x->dv, id);
}

void viewer_abbrev_setvalue(t_deviceviewer *x, t_symbol *, t_rowid id, t_atom_long count,
                            t_atom *atoms) {
    t_atom_long v = first_long(count, atoms);
    // Outside 0 to 26 the old letter stays, and the redraw shows the stored value again.
    if (v >= 0 && v <= kLetters) row_of(id)->port->m_abbrev = narrow_clamped<short>(v);
    jdataview_redrawrow(x->dv, id);
}

void viewer_offset_setvalue(t_deviceviewer *x, t_symbol *, t_rowid id, t_atom_long count,
                            t_atom *atoms) {
    t_atom_long v = first_long(count, atoms);
    // Index 19 stores 19 * 16 = 304; 20 is refused and the old offset stays. The test also keeps
    // the product far inside the range of a short.
    if (v >= 0 && v < kOffsets)
        row_of(id)->port->m_channeloffset = narrow_clamped<short>(v * kChannels);
    jdataview_redrawrow(x->dv, id);
}

// Leaves both out-values as they came. Columns with textstyle set in kColumns name this message.
void viewer_textstyle(t_deviceviewer *, t_symbol *, t_rowid, t_atom_long *, t_atom_long *) {}

void add_columns(t_jdataview *dv) {
    for (const ColumnSpec &spec : kColumns) {
        t_jcolumn *col = jdataview_addcolumn(dv, gensym(spec.name), nullptr);
        // A column that cannot be made is skipped and the others are still added.
        if (!col) continue;
        jcolumn_setlabel(col, gensym(tr(spec.label)));
        jcolumn_setwidth(col, spec.width);
        jcolumn_setminwidth(col, spec.minwidth);
        jcolumn_setmaxwidth(col, spec.maxwidth);
        jcolumn_sethideable(col, spec.hideable);
        if (spec.rowcomponent) jcolumn_setrowcomponentmsg(col, gensym(spec.rowcomponent));
        if (spec.value) jcolumn_setvaluemsg(col, gensym(spec.value), nullptr, nullptr);
        if (spec.textstyle) jcolumn_setcelltextstylemsg(col, gensym("textstyle"));
    }
}

// Rows follow the order of the layer's list, and a null list counts as empty. Each row enters
// x->rows, its owner, before the data view learns its address.
void add_rows(t_deviceviewer *x, t_linklist *ports, char input) {
    for (t_atom_long i = 0, n = ports ? linklist_getsize(ports) : 0; i < n; ++i) {
        auto *p = static_cast<t_midiport *>(linklist_getindex(ports, i));
        t_devdisplay *row = p ? devdisplay_new(x, p, input) : nullptr;
        if (!row) continue;
        linklist_append(x->rows, row);
        jdataview_addrow(x->dv, reinterpret_cast<t_rowid>(row));
    }
}

void viewer_free(t_deviceviewer *x) {
    // The data view goes first because its row ids are addresses of the objects the list frees
    // next. Both fields are tested, so viewer_new can also free a viewer that got just one of
    // them.
    if (x->dv) object_free(x->dv);
    if (x->rows) object_free(x->rows); // frees the rows
    if (g_lastviewer == x) g_lastviewer = nullptr;
}

t_deviceviewer *viewer_new(t_symbol *fontname, double fontsize, double rowheight) {
    auto *x = static_cast<t_deviceviewer *>(object_alloc(g_viewer));
    if (!x) return nullptr;
    x->instripe1 = kInstripe1;
    x->instripe2 = kInstripe2;
    x->outstripe1 = kOutstripe1;
    x->outstripe2 = kOutstripe2;
    x->frgba2 = kSelect;
    x->rowheight = rowheight;
    x->fontname = fontname;
    x->fontsize = fontsize;
    x->midisystem = sysmidi_layer();
    x->rows = linklist_new();
    x->dv = jdataview_new();
    if (!x->rows || !x->dv) {
        object_free(x);
        return nullptr;
    }
    jdataview_setclient(x->dv, &x->ob);
    jdataview_setautosizeright(x->dv, 1);
    jdataview_setautosizebottom(x->dv, 1);
    jdataview_setheight(x->dv, static_cast<t_atom_long>(x->rowheight));
    jdataview_setfontname(x->dv, fontname);
    jdataview_setfontsize(x->dv, fontsize);
    jdataview_setrowcolor1(x->dv, &x->instripe1);
    jdataview_setrowcolor2(x->dv, &x->instripe2);
    jdataview_setselectcolor(x->dv, &x->frgba2);
    add_columns(x->dv);
    if (x->midisystem) {
        x->inports = static_cast<t_linklist *>(object_method(x->midisystem, gensym("getinports")));
        x->outports =
            static_cast<t_linklist *>(object_method(x->midisystem, gensym("getoutports")));
    }
    // The 1 or 0 becomes the row's input flag, which picks its colours and label and tells
    // changed() which list to look the port up in.
    add_rows(x, x->inports, 1);
    add_rows(x, x->outports, 0);
    g_lastviewer = x;
    return x;
}

// Exposes one colour as an array of four float64 values starting at the offset, with red, green,
// blue and alpha edited together.
void add_colour_attr(t_class *c, const char *name, t_ptr_size offset) {
    class_addattr(c, attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           static_cast<t_ptr_int>(offset)));
    class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, "rgba");
    class_attr_addattr_parse(c, name, "paint", gensym("long"), 0, "1");
}

void viewer_initclass() {
    t_class *c = class_new("deviceviewer", nullptr, as_method(viewer_free), sizeof(t_deviceviewer),
                           nullptr, 0);
    if (!c) return;
    // The abbrev and offset columns share viewer_menu, as they differ only in the list
    // viewer_getcellmenu builds for them.
    const struct {
        method fn;
        const char *name;
    } methods[] = {
        {as_method(viewer_getcelltext), "getcelltext"},
        {as_method(viewer_getcellvalue), "getcellvalue"},
        {as_method(viewer_getcellmenu), "getcellmenu"},
        {as_method(viewer_getrowcolor), "getrowcolor"},
        {as_method(viewer_checkbox), "enable_rowcomponent"},
        {as_method(viewer_menu), "abbrev_rowcomponent"},
        {as_method(viewer_menu), "offset_rowcomponent"},
        {as_method(viewer_enable_setvalue), "enable_setvalue"},
        {as_method(viewer_abbrev_setvalue), "abbrev_setvalue"},
        {as_method(viewer_offset_setvalue), "offset_setvalue"},
        {as_method(viewer_textstyle), "textstyle"},
    };
    for (const auto &m : methods)
        class_addmethod(c, m.fn, m.name, ATOM_CCALL, 0);
    const struct {
        const char *name;
        t_ptr_size offset;
    } colours[] = {
        {"instripe1", offsetof(t_deviceviewer, instripe1)},
        {"instripe2", offsetof(t_deviceviewer, instripe2)},
        {"outstripe1", offsetof(t_deviceviewer, outstripe1)},
        {"outstripe2", offsetof(t_deviceviewer, outstripe2)},
        {"frgba2", offsetof(t_deviceviewer, frgba2)},
    };
    for (const auto &colour : colours)
        add_colour_attr(c, colour.name, colour.offset);
    class_addattr(c, attr_offset_new("rowheight", gensym("float64"), 0, nullptr, nullptr,
                                     offsetof(t_deviceviewer, rowheight)));
    class_addattr(c, attr_offset_new("dv", gensym("object"), 514, nullptr, nullptr,
                                     offsetof(t_deviceviewer, dv)));
    class_register(gensym("nobox"), c);
    g_viewer = c;
}

} // namespace

// The setup window: the data view's component as content, closed by freeing the setup object.
class MidiSetupWindow : public juce::DocumentWindow {
  public:
    explicit MidiSetupWindow(t_midisetup *owner)
        : juce::DocumentWindow(tr("MIDI Setup"), juce::Colours::white,
                               juce::DocumentWindow::closeButton),
          owner_(owner) {
        setUsingNativeTitleBar(true);
        setResizable(true, false);
    }
    void closeButtonPressed() override {
        remember();
        // The window goes with its owner, after this call has returned.
        t_midisetup *owner = owner_;
        // The object may be gone when this runs, for instance through setup_quittask, and
        // setup_free has then cleared g_current. The comparison reads nothing through the owner
        // pointer.
        juce::MessageManager::callAsync([owner] {
            if (owner == g_current) midisetup_close(owner);
        });
    }
    void remember() { windowplacement_getrect(*this, g_rect); }

  private:
    t_midisetup *owner_;
};

namespace {

void setup_free(t_midisetup *x) {
    // The window shows the peer's component without owning it, so the content is detached before
    // the window is deleted, and the peer goes only after that.
    if (x->window) {
        x->window->clearContentComponent();
        delete x->window;
        x->window = nullptr;
    }
    if (x->viewer) {
        // Pairs with jdataview_patchervis in midisetup_new and needs the data view alive, so it
        // comes before the viewer is freed.
        jdataview_patcherinvis(x->viewer->dv, &x->ob);
        delete x->peer;
        x->peer = nullptr;
        object_free(x->viewer);
        x->viewer = nullptr;
    }
    if (g_current == x) g_current = nullptr;
}

t_symbol *system_font() {
    t_symbol *s = preferences_getsym("system_fontname");
    // An empty font name counts as missing, just like a null symbol.
    return s && *s->s_name ? s : gensym("Arial");
}

void show() {
    // JUCE windows belong to the message thread, so a call from another thread posts itself there
    // and returns before the window is up.
    if (!juce::MessageManager::existsAndIsCurrentThread()) {
        juce::MessageManager::callAsync([] { show(); });
        return;
    }
    if (!g_current) g_current = midisetup_new();
    if (!g_current || !g_current->window) return;
    g_current->window->setVisible(true);
    g_current->window->toFront(true);
}

// Compares addresses and reads nothing through p, which may belong to a port already deleted.
bool listed(t_linklist *ports, t_midiport *p) {
    for (t_atom_long i = 0, n = ports ? linklist_getsize(ports) : 0; i < n; ++i)
        if (linklist_getindex(ports, i) == p) return true;
    return false;
}

// Settings changed behind the window (the layer's "autosetup", a deleted port, the layer going):
// rows of ports that are no longer the layer's go, the others are read again.
void changed() {
    if (!g_current || !g_current->viewer) return;
    t_deviceviewer *v = g_current->viewer;
    v->midisystem = sysmidi_layer();
    // Reset before the layer is asked: with no layer left both lists stay null, listed() finds
    // nothing and all rows go.
    v->inports = v->outports = nullptr;
    if (v->midisystem) {
        v->inports = static_cast<t_linklist *>(object_method(v->midisystem, gensym("getinports")));
        v->outports =
            static_cast<t_linklist *>(object_method(v->midisystem, gensym("getoutports")));
    }
    // Runs backwards because taking out an entry moves the later ones down: removing 2 puts the
    // old 3 in its place, and that one has been handled already.
    for (t_atom_long i = linklist_getsize(v->rows) - 1; i >= 0; --i) {
        auto *row = static_cast<t_devdisplay *>(linklist_getindex(v->rows, i));
        auto id = reinterpret_cast<t_rowid>(row);
        if (listed(row->input ? v->inports : v->outports, row->port)) {
            jdataview_redrawrow(v->dv, id);
            continue;
        }
        // The id leaves the data view first, then the list gives up the row, and only then is the
        // row freed, so neither is left holding a dead address.
        jdataview_deleterow(v->dv, id);
        linklist_chuckindex(v->rows, i);
        object_free(row);
    }
}

// At quit the window goes while the toolkit still runs.
void setup_quittask(void *) {
    if (g_current) midisetup_close(g_current);
}

} // namespace

void midisetup_initclass() {
    if (g_setup) return;
    g_devdisplay = class_new("devdisplay", nullptr, nullptr, sizeof(t_devdisplay), nullptr, 0);
    class_addmethod(g_devdisplay, as_method(devdisplay_notify), "notify", ATOM_CCALL, 0);
    class_register(gensym("nobox"), g_devdisplay);
    viewer_initclass();
    t_class *c =
        class_new("midisetup", nullptr, as_method(setup_free), sizeof(t_midisetup), nullptr, 0);
    class_register(gensym("nobox"), c);
    g_setup = c;
}

t_midisetup *midisetup_new() {
    midisetup_initclass();
    auto *x = static_cast<t_midisetup *>(object_alloc(g_setup));
    if (!x) return nullptr;
    x->viewer = viewer_new(system_font(), 14., 21.);
    if (!x->viewer) {
        error("could not make deviceviewer");
        // setup_free tests its fields, so it can run on an object that got no viewer.
        object_free(x);
        return nullptr;
    }
    jdataview_patchervis(x->viewer->dv, &x->ob, nullptr);
    x->peer = jdataview_getview(x->viewer->dv, nullptr);
    x->window = new MidiSetupWindow(x);
    // Non-owned because setup_free deletes the peer itself. The false stops the window from
    // resizing to its content, so the remembered rectangle decides its size. Without a component
    // the window opens empty.
    if (x->peer && x->peer->component())
        x->window->setContentNonOwned(static_cast<juce::Component *>(x->peer->component()), false);
    windowplacement_open(*x->window, windowplacement_fromdoubles(g_rect));
    return x;
}

void midisetup_install() {
    midisetup_initclass();
    sysmidi_setsetupwindow(show, changed);
    static bool installed = false;
    // A repeated install hands the two callbacks over again but adds the quit task just once.
    if (!installed) quittask_install(as_method(setup_quittask), nullptr);
    installed = true;
}

t_midisetup *midisetup_get() {
    return g_current;
}

t_deviceviewer *midisetup_viewer(t_midisetup *x) {
    return x ? x->viewer : nullptr;
}

juce::DocumentWindow *midisetup_window(t_midisetup *x) {
    return x ? x->window : nullptr;
}

void midisetup_close(t_midisetup *x) {
    if (!x) return;
    // Read while the window still exists, since object_free runs setup_free, which deletes it. The
    // caller must not use x afterwards.
    if (x->window) x->window->remember();
    object_free(x);
}

const double *midisetup_rect() {
    return g_rect;
}

t_deviceviewer *deviceviewer_last() {
    return g_lastviewer;
}
