// The cell components of a data view on the X display, driven by mouse events through the
// window's peer and keys into the editors: what each kind shows, what it sends its client, the
// label cell's editing, units, value menu, button and number dragging, and the colour cell's
// panel and swatch in pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "runtime/host/nativecall.h"
#include "storage/dialogs/dialogchooser.h"
#include "tests/doubles/storage_dialogs.h"
#include "tests/graphics/windowed_support.h"
#include "tests/support/temp_folder.h"
#include "ui/bubble/modaleditorwindow.h"
#include "ui/colorpanel/colorpanel.h"
#include "ui/fontpanel/fontpanel.h"
#include "ui/fontpanel/fontpanelwindow.h"
#include "ui/dataview/datatablecomponent.h"
#include "ui/dataview/dataviewcomponent.h"
#include "ui/dataview/jdataview.h"
#include "ui/ui_init.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_fileformat.h"
#include "vek_path.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// What the client holds and hears: a value per column and row, the kind and options of each
// column's cells, the messages in order.
struct Cells {
    // Keyed by column name and row id. Looking up a pair that is not there creates an empty value,
    // so a cell without a value reads as no atoms.
    std::map<std::pair<std::string, t_rowid>, std::vector<t_atom>> values;
    std::map<std::string, std::pair<t_atom_long, t_atom_long>> kinds;
    // One line for each message, such as "set c 1 4" or "begin c 1", in the form the tests
    // compare.
    std::vector<std::string> heard;
    std::vector<t_symbol *> units;
    std::vector<std::string> menu;
    // Counted from 0. Below 0 the menu message leaves the caller's number as it was, which is how
    // the client ticks nothing.
    t_atom_long ticked = -1;
    t_atom_long clamp = 1000000; // the largest number the client keeps
    t_object *fonttarget = nullptr;
    std::vector<t_fourcc> filetypes;
};

// The client's methods are plain functions with no way to the fixture, so they reach its data
// through this pointer. It is set from SetUp to TearDown and null otherwise; a message to the
// client outside that span would go through null.
Cells *g_cells = nullptr;

// The object header is the first member, so a pointer to the client and a pointer to its header
// are the same address.
struct CellClient {
    t_object ob;
};

// Symbols come out in quotes, strings behind "string:", floats cut to four characters and the rest
// as whole numbers, so a wrong atom type shows as different text. A float is cut, not rounded,
// after its six decimals: 1.04 becomes "1.040000" and then "1.04". An object atom is taken to be a
// string without a check.
std::string text_of(t_atom_long argc, const t_atom *argv) {
    std::string out;
    for (t_atom_long i = 0; i < argc; ++i) {
        const t_atom *a = argv + i;
        out += i ? " " : "";
        if (atom_gettype(a) == ATOM_OBJ)
            out += std::string("string:") + string_getptr(static_cast<t_string *>(atom_getobj(a)));
        else if (atom_gettype(a) == ATOM_SYM)
            out += std::string("'") + atom_getsym(a)->s_name + "'";
        else if (atom_gettype(a) == ATOM_FLOAT)
            out += std::to_string(atom_getfloat(a)).substr(0, 4);
        else
            out += std::to_string(atom_getlong(a));
    }
    return out;
}

std::vector<t_atom> &value_of(t_symbol *col, t_rowid id) {
    return g_cells->values[{col->s_name, id}];
}

// The count goes both ways: on entry it is the room in the caller's array, on return the number of
// atoms copied. A value longer than the room is cut.
void cell_getvalue(CellClient *, t_symbol *col, t_rowid id, t_atom_long *count, t_atom *atoms) {
    const std::vector<t_atom> &v = value_of(col, id);
    t_atom_long n = std::min(*count, static_cast<t_atom_long>(v.size()));
    std::copy(v.begin(), v.begin() + n, atoms);
    *count = n;
}

// The text is made in memory that must be freed here, and is then copied into the caller's buffer,
// cut to its size with the terminator included. No text at all gives an empty string.
void cell_gettext(CellClient *, t_symbol *col, t_rowid id, char *text, t_atom_long size) {
    const std::vector<t_atom> &v = value_of(col, id);
    char *made = nullptr;
    t_atom_long length = 0;
    atom_gettext(static_cast<t_atom_long>(v.size()), v.data(), &length, &made,
                 ATOM_GETTEXT_SYM_RAW);
    snprintf(text, static_cast<size_t>(size), "%s", made ? made : "");
    if (made) sysmem_freeptr(made);
}

// Records what was sent before changing anything, so the log shows the sender's value and the
// store shows the client's. With a clamp of 4, a 5 is logged as "set c 1 5" but kept as 4, and the
// next read gives 4.
void cell_setvalue(CellClient *, t_symbol *col, t_rowid id, t_atom_long argc, t_atom *argv) {
    g_cells->heard.push_back("set " + std::string(col->s_name) + " " + std::to_string(id) + " " +
                             text_of(argc, argv));
    std::vector<t_atom> v(argv, argv + argc);
    if (argc == 1 && atom_gettype(argv) == ATOM_LONG && atom_getlong(argv) > g_cells->clamp)
        atom_setlong(v.data(), g_cells->clamp);
    // The string object is not kept, as nothing here takes ownership of it. The symbol "string" is
    // stored in its place, which is why the label test expects that word after a string edit.
    if (argc == 1 && atom_gettype(argv) == ATOM_OBJ) atom_setsym(v.data(), gensym("string"));
    value_of(col, id) = v;
}

void cell_begin(CellClient *, t_symbol *col, t_rowid id) {
    g_cells->heard.push_back("begin " + std::string(col->s_name) + " " + std::to_string(id));
}

void cell_end(CellClient *, t_symbol *col, t_rowid id) {
    g_cells->heard.push_back("end " + std::string(col->s_name) + " " + std::to_string(id));
}

void cell_selected(CellClient *, t_symbol *col, t_rowid id) {
    g_cells->heard.push_back("selected " + std::string(col->s_name) + " " + std::to_string(id));
}

void cell_contextual(CellClient *, t_symbol *col, t_rowid id) {
    g_cells->heard.push_back("contextualclick " + std::string(col->s_name) + " " +
                             std::to_string(id));
}

// Tells the data view which kind of cell to make and with which options. A column without an entry
// answers 0 and 0.
void cell_rowcomp(CellClient *, t_symbol *col, t_rowid, t_atom_long *kind, t_atom_long *options) {
    std::pair<t_atom_long, t_atom_long> k = g_cells->kinds[col->s_name];
    *kind = k.first;
    *options = k.second;
}

// Hands over a fresh array and keeps no pointer to it. The one extra slot keeps the size asked for
// above 0 when there are no units.
void cell_units(CellClient *, t_symbol *, t_rowid, t_atom_long *count, t_symbol ***syms) {
    *count = static_cast<t_atom_long>(g_cells->units.size());
    *syms = static_cast<t_symbol **>(
        sysmem_newptr(static_cast<t_ptr_size>(g_cells->units.size() + 1) * sizeof(t_symbol *)));
    std::copy(g_cells->units.begin(), g_cells->units.end(), *syms);
}

// Works as the units do, with a fresh array and one spare slot, and fills it with one symbol atom
// per menu text.
void cell_menu(CellClient *, t_symbol *, t_rowid, t_atom_long *count, t_atom **atoms, char **,
               t_atom_long *ticked) {
    *count = static_cast<t_atom_long>(g_cells->menu.size());
    *atoms = static_cast<t_atom *>(
        sysmem_newptr(static_cast<t_ptr_size>(g_cells->menu.size() + 1) * sizeof(t_atom)));
    for (size_t i = 0; i < g_cells->menu.size(); ++i)
        atom_setsym(*atoms + i, gensym(g_cells->menu[i].c_str()));
    if (g_cells->ticked >= 0) *ticked = g_cells->ticked;
}

void cell_fonttarget(CellClient *, t_object **target, t_symbol **attribute, void **extra) {
    *target = g_cells->fonttarget;
    *attribute = gensym("fontname");
    *extra = sysmem_newptr(16); // the data view's to free
}

// Unlike the units and the menu, this lends the vector's own storage. The 0 in the last argument
// says so: the caller must not free it, and it holds only until the vector is changed.
void cell_filetypes(CellClient *, t_symbol *, t_rowid, t_atom_long *count, t_fourcc **types,
                    char *owned) {
    *count = static_cast<t_atom_long>(g_cells->filetypes.size());
    *types = g_cells->filetypes.data();
    *owned = 0;
}

// The 16 bytes hold the seven characters and their terminator.
void cell_description(CellClient *, t_symbol *, t_rowid, char **text) {
    *text = static_cast<char *>(sysmem_newptr(16));
    snprintf(*text, 16, "Say it:");
}

// Setting the attribute is only recorded, as "modal 1" or "modal 0". The edit button's test uses
// that to see that the state is entered and left again.
t_errcode cell_setmodal(CellClient *, void *, t_atom_long argc, t_atom *argv) {
    g_cells->heard.push_back("modal " + text_of(argc, argv));
    return VEK_ERR_NONE;
}

// The class is built once, on the first call, and serves each later client. The names are the
// messages the data view and its column send, so a method bound to a wrong name would show as
// silence in the log and not as an error here.
CellClient *cellclient_new() {
    static t_class *c = [] {
        t_class *k = class_new("datacells_testclient", nullptr, nullptr,
                               static_cast<t_atom_long>(sizeof(CellClient)), nullptr, 0, 0);
        const std::pair<method, const char *> methods[] = {
            {as_method(cell_getvalue), "getcellvalue"},
            {as_method(cell_gettext), "getcelltext"},
            {as_method(cell_setvalue), "setvalue"},
            {as_method(cell_begin), "beginvalue"},
            {as_method(cell_end), "endvalue"},
            {as_method(cell_selected), "selected"},
            {as_method(cell_contextual), "contextualclick"},
            {as_method(cell_rowcomp), "rowcomp"},
            {as_method(cell_units), "getcellunitsyms"},
            {as_method(cell_menu), "getcellmenu"},
            {as_method(cell_fonttarget), "getfonttarget"},
            {as_method(cell_filetypes), "getcellfiletypes"},
            {as_method(cell_description), "getcelldescription"}};
        for (const auto &m : methods)
            class_addmethod(k, m.first, m.second, ATOM_CCALL, 0);
        class_addattr(k,
                      attribute_new("modal", gensym("long"), 0, nullptr, as_method(cell_setmodal)));
        return k;
    }();
    return static_cast<CellClient *>(object_alloc(c));
}

// Parses the text as atoms and copies them, so the parser's memory can be freed at once. The
// spelling decides the type: "3" is a whole number and "1." a float, and the clamp in the client
// applies to whole numbers only.
std::vector<t_atom> atoms(const char *text) {
    t_atom_long count = 0;
    t_atom *parsed = nullptr;
    atom_setparse(&count, &parsed, text);
    std::vector<t_atom> out(parsed, parsed + count);
    if (parsed) sysmem_freeptr(parsed);
    return out;
}

DataViewComponent *g_view = nullptr;

// The data view calls this when it needs its component. The result is kept in g_view as well,
// since that is the only way show() gets at the component.
DataViewPeer *make_view(t_jdataview *x, t_object *pv, t_object *box) {
    g_view = static_cast<DataViewComponent *>(dataviewcomponent_make(x, pv, box));
    return g_view;
}

// Milliseconds that stand still until a test adds to them, so a time limit can be tested to the
// exact millisecond. It is separate from the times on the mouse events.
juce::uint32 g_now = 100000;
juce::uint32 test_clock() {
    return g_now;
}

// What the last menu showed ("!" before the ticked item, "~" before a disabled one, "-" for a
// separator, "=" before a section header), its items' results, and the text to choose in it.
std::vector<std::string> g_menushown;
// The item ids in menu order, without separators and section headers.
std::vector<int> g_menuresults;
std::string g_menuchoose;
int g_menuticked = 0;

// Takes the place of showing the menu: it writes down each item and returns at once with the id of
// the one whose text matches g_menuchoose. No match returns 0, as if the menu had been dismissed.
// If a text occurs twice the later item wins.
int answer_menu(juce::PopupMenu &menu, juce::Component &, int ticked) {
    g_menushown.clear();
    g_menuresults.clear();
    g_menuticked = ticked;
    int chosen = 0;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
        const juce::PopupMenu::Item &item = it.getItem();
        // One mark at most, the first that fits: an item both ticked and disabled shows only "!".
        std::string mark = item.isSeparator       ? "-"
                           : item.isSectionHeader ? "="
                           : item.isTicked        ? "!"
                           : !item.isEnabled      ? "~"
                                                  : "";
        g_menushown.push_back(mark + item.text.toStdString());
        // Separators and headers are shown but cannot be chosen and give no id.
        if (item.isSeparator || item.isSectionHeader) continue;
        g_menuresults.push_back(item.itemID);
        if (item.text.toStdString() == g_menuchoose) chosen = item.itemID;
    }
    return chosen;
}

// The font panel as the font menus see it: its lists and the target it was shown for.
struct FontPanelDouble {
    std::vector<t_symbol *> recent, favorites;
    t_object *shownfor = nullptr;
};
FontPanelDouble *g_fontpanel = nullptr;

// Symbols are unique for their text, so comparing pointers is enough to find a duplicate. Empty
// names are dropped and new ones go to the end, which leaves the lists unsorted for the menu to
// deal with.
void add_name(std::vector<t_symbol *> &names, t_symbol *name) {
    if (name->s_name[0] && std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
}

// In order: keep a recent font, keep a favourite, list the recent ones, list the favourites, show
// the panel for a target. The lambdas capture nothing and work on g_fontpanel, which must be set
// before any of them is called.
const t_fontcell_panelhooks kFontPanelDouble = {
    [](t_symbol *name) { add_name(g_fontpanel->recent, name); },
    [](t_symbol *name) { add_name(g_fontpanel->favorites, name); },
    [] { return g_fontpanel->recent; }, [] { return g_fontpanel->favorites; },
    [](t_object *target) { g_fontpanel->shownfor = target; }};

// A data view of two rows and one column "c" whose cells are of the kind and options asked,
// shown on the desktop 300 wide with rows 24 high.
class DataCellsTest : public ::testing::Test {
  protected:
    // The view maker, the clock and the menu tracker are replaced before the data view is made, so
    // nothing it does can reach the real ones. The texts of the last menu are cleared because they
    // are globals and would carry over from another test.
    void SetUp() override {
        jdataview_initclass();
        g_cells = &cells;
        jdataview_setviewmaker(make_view);
        dataviewcomponent_setclock(test_clock);
        previous = menucell_settracker(answer_menu);
        g_menushown.clear();
        g_menuchoose.clear();
        client = cellclient_new();
        // A second client object, passed wherever the data view asks for the patcher view it is
        // shown in.
        pv = cellclient_new();
        x = jdataview_new();
        jdataview_setclient(x, &client->ob);
        jdataview_setheight(x, 24);
        col = jdataview_addcolumn(x, gensym("c"), nullptr);
        // The three messages a cell's change consists of; the logs of the tests show them as
        // begin, set and end.
        jcolumn_setvaluemsg(col, gensym("setvalue"), gensym("beginvalue"), gensym("endvalue"));
        jcolumn_setrowcomponentmsg(col, gensym("rowcomp"));
        jcolumn_setwidth(col, 200);
    }
    // Loops over cases call this and then SetUp to start each case with a fresh view, and the
    // framework calls it once more at the end. The check on the view lets it run when nothing was
    // shown or the test deleted the view itself. The cells member is not reset, so a menu, clamp
    // or file types set by a test last into its next case.
    void TearDown() override {
        if (view) {
            view->removeFromDesktop();
            jdataview_patcherinvis(x, &pv->ob);
            delete view;
            view = nullptr;
        }
        object_free(x);
        object_free(client);
        object_free(pv);
        menucell_settracker(previous);
        jdataview_setviewmaker(nullptr);
        dataviewcomponent_setclock(nullptr);
        // Cleared last, so that a message sent while the view and the objects go still finds the
        // client's data.
        g_cells = nullptr;
    }
    // Shows the rows with the cells of the kind and options; row 1's cell.
    template <typename Cell> Cell *show(t_atom_long kind, t_atom_long options, const char *value) {
        // Kind, options and values must be in place before the rows are shown, because the data
        // view asks the client for them when it makes the cells.
        cells.kinds["c"] = {kind, options};
        cells.values[{"c", 1}] = atoms(value);
        cells.values[{"c", 2}] = atoms(value);
        t_rowid ids[] = {1, 2};
        jdataview_addrows(x, 2, ids);
        jdataview_patchervis(x, &pv->ob, nullptr);
        // Showing the data view to the patcher view is what ran make_view, so only now is g_view
        // the component of this fixture.
        view = g_view;
        view->setBounds(100, 100, 300, 200);
        view->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        view->setVisible(true);
        view->table().updateContent();
        // Forgets what the setup itself sent, so a test starts from an empty log. Messages still
        // waiting in the queue come later, as with the slider. The cast gives null if the cell is
        // of another kind, which is why the tests check the result first.
        cells.heard.clear();
        return dynamic_cast<Cell *>(cell(0));
    }
    // The row is the position in the table, from 0, while messages carry the row's id: cell(0) is
    // the one heard as "c 1".
    DataTableComponent *cell(int row) {
        return view->getCellComponent(jdataview_getsection(x, 0), row, static_cast<int>(col->id));
    }
    // A mouse event through the window's peer at the point of the component, with the buttons
    // and modifiers (none: a release or a move), a second after the last one unless it follows
    // closely (the second press of a double click).
    void mouse(juce::Component &c, juce::Point<int> at, juce::ModifierKeys mods = {},
               bool closely = false) {
        // The peer wants the point in the view's coordinates, not the cell's. The real pointer is
        // moved along as well, so code that asks the desktop for the mouse position agrees with
        // the event.
        juce::Point<int> local = view->getLocalPoint(&c, at);
        juce::Desktop::setMousePosition(view->localPointToGlobal(local));
        // A gap of 1000 ms keeps two separate clicks from being joined into a double click, and 10
        // ms lets them join. The time lives as long as the fixture, so it goes on rising over the
        // cases of a loop.
        when += closely ? 10 : 1000;
        view->getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                                          local.toFloat(), mods,
                                          juce::MouseInputSource::defaultPressure,
                                          juce::MouseInputSource::defaultOrientation, when);
    }
    void click(juce::Component &c, juce::Point<int> at, juce::ModifierKeys mods = left()) {
        mouse(c, at, mods);
        mouse(c, at);
    }
    // Only the first press keeps its distance from what came before. The other three events follow
    // 10 ms apart, so the second press comes 20 ms after the first.
    void doubleClick(juce::Component &c, juce::Point<int> at) {
        mouse(c, at, left());
        mouse(c, at, {}, true);
        mouse(c, at, left(), true);
        mouse(c, at, {}, true);
    }
    static juce::ModifierKeys left() {
        return juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    }
    std::string value(t_rowid id = 1) {
        const std::vector<t_atom> &v = cells.values[{"c", id}];
        return text_of(static_cast<t_atom_long>(v.size()), v.data());
    }

    Cells cells;
    // The tracker that was in force before SetUp, put back by TearDown.
    t_menucell_tracker previous = nullptr;
    CellClient *client = nullptr;
    CellClient *pv = nullptr;
    t_jdataview *x = nullptr;
    t_jcolumn *col = nullptr;
    DataViewComponent *view = nullptr;
    juce::int64 when = juce::Time::currentTimeMillis();
};

TEST_F(DataCellsTest, ASliderShowsTheValueAndSendsEachChangeAsAFloat) {
    auto *slider = show<SliderCustomComponent>(kCellSlider, kSliderUnitRange, "0.25");
    ASSERT_NE(slider, nullptr);
    juce::Slider &s = slider->slider();
    EXPECT_EQ(s.getRange(), juce::Range<double>(0.0, 1.0));
    EXPECT_EQ(s.getInterval(), 0.0);
    EXPECT_DOUBLE_EQ(s.getValue(), 0.25);
    EXPECT_FALSE(s.getWantsKeyboardFocus());
    EXPECT_EQ(s.getBounds(), slider->getLocalBounds().reduced(2));
    // Showing the value moved each slider from 0: each sends it once, from the message queue.
    EXPECT_TRUE(run_loop_until([&] { return cells.heard.size() == 2; }, 30000));
    // Either row may report first, so only the value at the end of the line is compared.
    EXPECT_EQ(cells.heard[0].substr(cells.heard[0].size() - 4), "0.25");
    cells.heard.clear();

    // A press on the track moves the value there; the drag follows the mouse.
    const int midy = s.getHeight() / 2, at = s.getWidth() * 3 / 4;
    mouse(s, {at, midy}, left());
    // Kept before the drag, so the test can tell the jump made by the press from the further rise
    // made by dragging 20 pixels to the right.
    const double pressed = s.getValue();
    mouse(s, {at + 20, midy}, left());
    mouse(s, {at + 20, midy});
    ASSERT_FALSE(cells.heard.empty());
    for (const std::string &line : cells.heard)
        EXPECT_EQ(line.rfind("set c 1 ", 0), 0u) << "only values, no begin or end: " << line;
    // The last value sent is the one the slider shows, apart from rounding on the way through the
    // atom.
    EXPECT_NEAR(atom_getfloat(&cells.values[{"c", 1}][0]), s.getValue(), 1e-6);
    EXPECT_NE(pressed, 0.25);
    EXPECT_GT(s.getValue(), pressed);

    // A refresh that changes the value sends it once, from the message queue.
    cells.heard.clear();
    // Changes the client's value behind the cell's back; the cell learns of it only through
    // refresh().
    cells.values[{"c", 1}] = atoms("0.5");
    slider->refresh();
    EXPECT_TRUE(run_loop_until([&] { return !cells.heard.empty(); }, 30000));
    EXPECT_EQ(cells.heard, std::vector<std::string>{"set c 1 0.50"});
}

TEST_F(DataCellsTest, SliderOptionsSetTheRangeAndTheTextBox) {
    struct Case {
        t_atom_long options;
        double top;
        bool textbox;
    };
    const Case cases[] = {{0, 10.0, true},
                          {kSliderNoTextBox, 10.0, false},
                          {kSliderUnitRange | kSliderNoTextBox, 1.0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        // The sliders are built directly on a view that is never shown, since only what the
        // constructor makes of the options is looked at.
        DataViewComponent owner(x, nullptr);
        SliderCustomComponent slider(owner, static_cast<int>(c.options));
        EXPECT_EQ(slider.slider().getMaximum(), c.top);
        EXPECT_EQ(slider.slider().getTextBoxPosition() != juce::Slider::NoTextBox, c.textbox);
        EXPECT_EQ(slider.slider().getSliderStyle(), juce::Slider::LinearHorizontal);
    }
}

// The colour panel a test plays: what the cell asked of it.
std::vector<std::string> g_panel;

// Answers true, which the cell takes as the panel being open. It records the red part from 0 to
// 255, while panel_show records the green part, so "open 255" stands for red and "show 255" for
// green.
bool panel_open(ColorCustomComponent &, const t_jrgba &c) {
    g_panel.push_back("open " + std::to_string(static_cast<int>(c.red * 255)));
    return true;
}
void panel_show(ColorCustomComponent &, const t_jrgba &c) {
    g_panel.push_back("show " + std::to_string(static_cast<int>(c.green * 255)));
}
void panel_close(ColorCustomComponent &) {
    g_panel.push_back("close");
}

TEST_F(DataCellsTest, AColourCellReadsThreeOrFourFloatsAndIgnoresFewer) {
    auto *swatch = show<ColorCustomComponent>(kCellColor, 0, "1. 0. 0.");
    ASSERT_NE(swatch, nullptr);
    struct Case {
        const char *value;
        juce::Colour shown;
    };
    // One swatch goes through all cases in turn, so each starts from the colour the last one left.
    // That is how the final two can expect the half transparent blue of the second: too few atoms
    // change nothing. Three atoms give an opaque colour.
    const Case cases[] = {
        {"1. 0. 0.", juce::Colours::red},
        {"0. 0. 1. 0.5", juce::Colour::fromFloatRGBA(0, 0, 1, 0.5f)},
        {"0. 1.", juce::Colour::fromFloatRGBA(0, 0, 1, 0.5f)}, // two atoms: unchanged
        {"", juce::Colour::fromFloatRGBA(0, 0, 1, 0.5f)},
    };
    for (const Case &c : cases) {
        cells.values[{"c", 1}] = atoms(c.value);
        swatch->refresh();
        EXPECT_EQ(swatch->colour(), c.shown) << c.value;
    }
    EXPECT_TRUE(cells.heard.empty()) << "reading sends nothing";

    // The swatch over the checkerboard, the frame around it, the fill behind.
    cells.values[{"c", 1}] = atoms("1. 0. 0.");
    swatch->refresh();
    // A fixed size makes the pixel places below hold. Opaque red hides the checkerboard at (10,
    // 10), and the tolerance of 2 for the fill leaves room for rounding in its shading.
    swatch->setSize(40, 24);
    juce::Image shown = swatch->createComponentSnapshot(swatch->getLocalBounds());
    EXPECT_EQ(shown.getPixelAt(10, 10), juce::Colours::red);
    EXPECT_EQ(shown.getPixelAt(4, 10), juce::Colour(128, 128, 128)) << "the frame";
    EXPECT_NEAR(shown.getPixelAt(2, 1).getRed(), 216, 2) << "the fill's top";
}

TEST_F(DataCellsTest, TheColourPanelChangesTheValueInOneChange) {
    const t_colorcell_panelhooks hooks = {panel_open, panel_show, panel_close};
    // The hooks are a local of this test, so they are taken out again before it ends.
    colorcell_setpanelhooks(&hooks);
    g_panel.clear();
    auto *swatch = show<ColorCustomComponent>(kCellColor, 0, "1. 0. 0. 1.");
    ASSERT_NE(swatch, nullptr);
    click(*swatch, {20, 12});
    EXPECT_EQ(g_panel, std::vector<std::string>{"open 255"});
    EXPECT_TRUE(swatch->pickerOpen());
    juce::Image open = swatch->createComponentSnapshot(swatch->getLocalBounds());
    EXPECT_NEAR(open.getPixelAt(2, 1).getRed(), 136, 2) << "darker while open";

    const t_jrgba green = {0, 1, 0, 1}, blue = {0, 0, 1, 1};
    // A gesture as the panel would report it. The whole sequence may give one begin, one set for
    // each new colour and one end; blue arrives again with the last two calls without being sent
    // again.
    swatch->pickerChanged(kColorFirstChange, green);
    swatch->pickerChanged(kColorChange, blue);
    swatch->pickerChanged(kColorChangeDone, blue);
    // The client's value changes while the panel is open. The refresh must pass the green on to
    // the panel, seen as "show 255", and must not send it back to the client as a change.
    cells.values[{"c", 1}] = atoms("0. 1. 0. 1.");
    swatch->refresh();
    swatch->pickerChanged(kColorPanelGone, blue);
    EXPECT_EQ(cells.heard,
              (std::vector<std::string>{"selected c 1", "begin c 1", "set c 1 0.00 1.00 0.00 1.00",
                                        "set c 1 0.00 0.00 1.00 1.00", "end c 1"}));
    EXPECT_EQ(g_panel, (std::vector<std::string>{"open 255", "show 255"}))
        << "an open panel shows a new value";
    EXPECT_FALSE(swatch->pickerOpen());

    colorcell_setpanelhooks(nullptr);
    // Activating still reports true without hooks, although no picker opens, so the result alone
    // does not tell whether a panel is there.
    EXPECT_TRUE(swatch->activate());
    EXPECT_FALSE(swatch->pickerOpen()) << "without a panel nothing opens";
}

// The program's own colour panel: a click opens it on the cell's colour, a gesture in it is one
// change of the value, and the panel is let go when the cell goes.
TEST_F(DataCellsTest, TheProgramsColourPanelOpensForTheCellAndChangesItsValue) {
    colorpanel_initclass();
    colorcell_linkpanel(); // again, after tests that played the panel
    auto *swatch = show<ColorCustomComponent>(kCellColor, 0, "1. 0. 0. 1.");
    ASSERT_NE(swatch, nullptr);
    click(*swatch, {20, 12});
    ASSERT_TRUE(swatch->pickerOpen());
    t_object *link = colorpanel_client();
    ASSERT_NE(link, nullptr) << "the cell's link is attached";
    EXPECT_EQ(colorpanel_color().red, 1.0);
    EXPECT_EQ(colorpanel_color().green, 0.0);

    t_jrgba green = {0, 1, 0, 1};
    // The tests speak for the panel here: its notifications reach the cell through the attached
    // link. The colour comes with "colorchanged", and "colormouseup" ends the gesture and with it
    // the change.
    object_notify(colorpanel_get(), gensym("colorchanged"), &green);
    object_notify(colorpanel_get(), gensym("colormouseup"), nullptr);
    EXPECT_EQ(cells.heard, (std::vector<std::string>{"selected c 1", "begin c 1",
                                                     "set c 1 0.00 1.00 0.00 1.00", "end c 1"}));

    // A second gesture is a second change; the panel letting go closes the cell's picker.
    cells.heard.clear();
    t_jrgba blue = {0, 0, 1, 1};
    object_notify(colorpanel_get(), gensym("colorchanged"), &blue);
    // No mouse-up came after the blue, so the change is still open. Letting the link go must close
    // it, or the client would have a begin without an end.
    colorpanel_attach(link, nullptr);
    EXPECT_EQ(cells.heard,
              (std::vector<std::string>{"begin c 1", "set c 1 0.00 0.00 1.00 1.00", "end c 1"}));
    EXPECT_FALSE(swatch->pickerOpen());
    EXPECT_EQ(colorpanel_client(), nullptr);

    // Opened again, and the cell freed while open: the panel lets the link go.
    click(*swatch, {20, 12});
    ASSERT_TRUE(swatch->pickerOpen());
    EXPECT_EQ(colorpanel_client(), link) << "one link serves every opening";
    // The same steps as in TearDown, done early so that the cell goes while its picker is open.
    // Setting the view to null keeps TearDown from deleting it again.
    view->removeFromDesktop();
    jdataview_patcherinvis(x, &pv->ob);
    delete view;
    view = nullptr;
    EXPECT_EQ(colorpanel_client(), nullptr);
    colorcell_setpanelhooks(nullptr);
    // The panel outlives the cell, so its window is freed here and the next test does not meet it.
    if (t_object *panel = colorpanel_patcher()) object_free(panel);
}

// Types the text into the label's editor and ends it with the key.
void type_and_end(juce::TextEditor &editor, const char *text, int key) {
    // Selecting everything first makes the text replace the old one; an empty text then clears the
    // editor. The key goes to the editor directly, so keyboard focus plays no part.
    editor.selectAll();
    editor.insertTextAtCaret(text);
    editor.keyPressed(juce::KeyPress(key));
}

TEST_F(DataCellsTest, ALabelSendsItsEditAsItsOptionsSayAndEscapeRestores) {
    struct Case {
        const char *what;
        t_atom_long options;
        const char *before;
        const char *typed;
        int key;
        std::vector<std::string> heard;
        const char *shown;
    };
    // With the unit option the editor holds only what stands before the last atom. From "5 ms",
    // typing "12 34" sends 12, 34 and the old 'ms', and the label shows "12 34". Typing nothing,
    // leaving the text as it was and pressing escape send no message, not even a begin.
    const Case cases[] = {
        {"atoms",
         0,
         "1",
         "a 2",
         juce::KeyPress::returnKey,
         {"begin c 1", "set c 1 'a' 2", "end c 1"},
         "a 2"},
        {"one symbol",
         kLabelSymbol,
         "1",
         "a 2",
         juce::KeyPress::returnKey,
         {"begin c 1", "set c 1 'a 2'", "end c 1"},
         "a 2"},
        {"one string",
         kLabelString,
         "1",
         "a 2",
         juce::KeyPress::returnKey,
         {"begin c 1", "set c 1 string:a 2", "end c 1"},
         "string"},
        {"unit kept",
         kLabelUnit,
         "5 ms",
         "12 34",
         juce::KeyPress::returnKey,
         {"begin c 1", "set c 1 12 34 'ms'", "end c 1"},
         "12 34"},
        {"unit: nothing typed sends nothing",
         kLabelUnit,
         "5 ms",
         "",
         juce::KeyPress::returnKey,
         {},
         "5"},
        {"escape", 0, "1", "a 2", juce::KeyPress::escapeKey, {}, "1"},
        {"unchanged", 0, "1", "1", juce::KeyPress::returnKey, {}, "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto *label = show<LabelCustomComponent>(kCellLabel, c.options, c.before);
        ASSERT_NE(label, nullptr);
        doubleClick(label->label(), {5, 5});
        juce::TextEditor *editor = view->getCellEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(label->isEditing());
        type_and_end(*editor, c.typed, c.key);
        // The edit may end through the message queue, so the loop has to run before the result is
        // looked at.
        EXPECT_TRUE(run_loop_until([&] { return !label->isEditing(); }, 30000));
        // The cell is looked up again instead of relying on the pointer from before the edit, and
        // refreshed so that its text comes from what the client kept.
        label = dynamic_cast<LabelCustomComponent *>(cell(0));
        ASSERT_NE(label, nullptr);
        label->refresh();
        // The clicks that open the editor select the cell first. Those messages are left out, as
        // this test is about the edit only.
        std::vector<std::string> heard;
        for (const std::string &line : cells.heard)
            if (line.rfind("selected", 0) != 0) heard.push_back(line);
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(label->text(), c.shown);
        // A fresh view for the next case. SetUp must follow, since the framework's own TearDown
        // expects a fixture that is set up.
        TearDown();
        SetUp();
    }
}

TEST_F(DataCellsTest, ALabelWithoutDoubleClickEditingOpensOnlyOnReturn) {
    auto *label = show<LabelCustomComponent>(kCellLabel, kLabelNoDoubleClick, "7");
    ASSERT_NE(label, nullptr);
    doubleClick(label->label(), {5, 5});
    EXPECT_FALSE(label->isEditing());
    // The table passes return on to the cell of its selected row, so a row has to be selected
    // first.
    view->table().selectRow(0);
    view->table().keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(label->isEditing());
    EXPECT_FALSE(label->activate()) << "already editing";
}

TEST_F(DataCellsTest, DraggingANumberSendsOneStepPerPixelFromTheValueReadBack) {
    struct Case {
        const char *what;
        t_atom_long options;
        const char *start;
        t_atom_long clamp;
        std::vector<int> ys; // the mouse's y after the press at 10
        std::vector<std::string> heard;
    };
    // Each move adds the pixels since the last one to the value read back from the client. From 3,
    // a single move from 10 to 7 sends 6, and moving down to 12 sends 1. With a clamp of 4, the
    // move to 8 sends 5 and 4 is kept, so one pixel more sends 5 again. Floats go by hundredths:
    // 1.00, then 1.01, then 3 pixels more for 1.04.
    const Case cases[] = {
        {"integer up in single pixels",
         kLabelDragInt,
         "3",
         1000000,
         {9, 8, 7, 6, 5},
         {"begin c 1", "set c 1 4", "set c 1 5", "set c 1 6", "set c 1 7", "set c 1 8", "end c 1"}},
        {"integer wins over float",
         kLabelDragInt | kLabelDragFloat,
         "3",
         1000000,
         {7},
         {"begin c 1", "set c 1 6", "end c 1"}},
        {"down is less", kLabelDragInt, "3", 1000000, {12}, {"begin c 1", "set c 1 1", "end c 1"}},
        {"the client clamps",
         kLabelDragInt,
         "3",
         4,
         {8, 7},
         {"begin c 1", "set c 1 5", "set c 1 5", "end c 1"}},
        {"float in hundredths",
         kLabelDragFloat,
         "1.",
         1000000,
         {9, 6},
         {"begin c 1", "set c 1 1.01", "set c 1 1.04", "end c 1"}},
        {"still: nothing sent", kLabelDragInt, "3", 1000000, {10}, {"begin c 1", "end c 1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The clamp outlives TearDown, so each case sets its own.
        cells.clamp = c.clamp;
        auto *label = show<LabelCustomComponent>(kCellLabel, c.options, c.start);
        ASSERT_NE(label, nullptr);
        BoxyLabel &l = label->label();
        mouse(l, {20, 10}, left());
        EXPECT_TRUE(l.isDragging());
        for (int y : c.ys)
            mouse(l, {20, y}, left());
        // Released where the last move ended, so the release adds no step of its own.
        mouse(l, {20, c.ys.back()});
        EXPECT_FALSE(l.isDragging());
        // The helper moved the real pointer along with the drag, so finding it at (20, 10) again
        // means that the label put it back.
        EXPECT_EQ(juce::Desktop::getMousePosition(), l.localPointToGlobal(juce::Point<int>(20, 10)))
            << "the pointer returns to the press";
        // The press selects the cell before the change begins. That first message is checked by
        // itself and the rest against the case.
        std::vector<std::string> heard(cells.heard.begin() + 1, cells.heard.end());
        EXPECT_EQ(cells.heard.front(), "selected c 1");
        EXPECT_EQ(heard, c.heard);
        TearDown();
        SetUp();
    }
}

TEST_F(DataCellsTest, TheRightButtonAlsoSelectsForThePopup) {
    auto *label = show<LabelCustomComponent>(kCellLabel, kLabelDragInt, "3");
    ASSERT_NE(label, nullptr);
    const juce::ModifierKeys right(juce::ModifierKeys::rightButtonModifier);
    mouse(label->label(), {20, 10}, right);
    mouse(label->label(), {20, 10});
    // With the drag option a press begins a change whichever button it is, so the contextual click
    // falls between a begin and an end with no value set.
    EXPECT_EQ(cells.heard, (std::vector<std::string>{"selected c 1", "begin c 1",
                                                     "contextualclick c 1", "end c 1"}));
}

TEST_F(DataCellsTest, ALongPressOpensTheValueMenuAndAnEarlyReleaseDoesNot) {
    // Set once before the loop, as the client's data is kept when the view is made anew.
    cells.menu = {"lo", "mid", "hi"};
    struct Case {
        const char *what;
        bool released;
        bool opens;
    };
    for (const Case &c : {Case{"held", false, true}, Case{"released first", true, false}}) {
        SCOPED_TRACE(c.what);
        auto *label = show<LabelCustomComponent>(kCellLabel, kLabelValueMenu | kLabelDragInt, "3");
        ASSERT_NE(label, nullptr);
        g_menushown.clear();
        mouse(label->label(), {20, 10}, left());
        if (c.released) mouse(label->label(), {20, 10});
        // The timer's callback is called by hand, so the test does not wait. After an early
        // release it must do nothing even though it is called, so the label has to know by itself
        // that the press is over.
        label->label().timerCallback(); // the 200 ms one-shot firing
        EXPECT_EQ(!g_menushown.empty(), c.opens);
        // The case that held the button lets it go now, so the next one does not start with the
        // button still down.
        if (!c.released) mouse(label->label(), {20, 10});
        TearDown();
        SetUp();
    }
}

TEST_F(DataCellsTest, TheValueMenuSetsTheChosenItemOrOpensTheEditorForOther) {
    cells.menu = {"lo", "mid", "hi"};
    auto *label = show<LabelCustomComponent>(kCellLabel, kLabelValueMenu, "mid");
    ASSERT_NE(label, nullptr);
    // The client counts from 0 and the menu tracker from 1, so 1 ticks "mid" and arrives as 2.
    cells.ticked = 1;
    g_menuchoose = "hi";
    // At 190 of 200, well to the right of the label, which ends at 72 with this option. The click
    // must land on the cell itself to open the menu.
    click(*label, {label->getWidth() - 10, 12});
    EXPECT_EQ(g_menushown, (std::vector<std::string>{"lo", "!mid", "hi", "Other..."}));
    EXPECT_EQ(g_menuticked, 2);
    EXPECT_EQ(cells.heard,
              (std::vector<std::string>{"selected c 1", "begin c 1", "set c 1 'hi'", "end c 1"}));
    EXPECT_EQ(label->text(), "hi");

    cells.heard.clear();
    cells.ticked = -1;
    // Choosing "Other..." only opens the editor. No change has begun at that point, so the log
    // holds the selection alone.
    g_menuchoose = "Other...";
    click(*label, {label->getWidth() - 10, 12});
    EXPECT_EQ(g_menushown.back(), "!Other...") << "ticked when the client ticks nothing";
    EXPECT_TRUE(label->isEditing());
    EXPECT_EQ(cells.heard, std::vector<std::string>{"selected c 1"});

    // The click that closes the editor and a press within 50 ms after it open no menu.
    g_menushown.clear();
    // JUCE calls this when a click falls outside a modal component; here it stands for the click
    // that closes the editor.
    label->label().inputAttemptWhenModal();
    EXPECT_FALSE(label->isEditing());
    // The limit is tested from both sides: 49 ms after the editor closed the click opens nothing,
    // and at exactly 50 ms it opens the menu.
    g_now += 49;
    click(*label, {label->getWidth() - 10, 12});
    EXPECT_TRUE(g_menushown.empty());
    g_now += 1;
    click(*label, {label->getWidth() - 10, 12});
    EXPECT_FALSE(g_menushown.empty());
}

TEST_F(DataCellsTest, TheUnitMenuReplacesTheLastAtom) {
    cells.units = {gensym("ms"), gensym("hz"), gensym("ticks")};
    auto *label = show<LabelCustomComponent>(kCellLabel, kLabelUnit, "5 hz");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "5");
    // The label ends at 62, so the clicks at 150 fall beside it, where they open the unit menu and
    // not the editor.
    EXPECT_EQ(label->label().getBounds(), juce::Rectangle<int>(2, 2, 60, 20));
    g_menuchoose = "ticks";
    // Only the last atom is exchanged: "5 hz" becomes 5 and 'ticks'. The tick in the menu comes
    // from the unit the value has now.
    click(*label, {150, 12});
    EXPECT_EQ(g_menushown, (std::vector<std::string>{"ms", "!hz", "ticks"}));
    EXPECT_EQ(cells.heard, (std::vector<std::string>{"selected c 1", "begin c 1",
                                                     "set c 1 5 'ticks'", "end c 1"}));
    cells.units.clear();
    g_menushown.clear();
    click(*label, {150, 12});
    EXPECT_TRUE(g_menushown.empty()) << "no units, no menu";
}

TEST_F(DataCellsTest, TheLabelsPlaceFollowsItsOptions) {
    struct Case {
        t_atom_long options;
        juce::Rectangle<int> label;
        int button;
        const char *text;
    };
    // In a cell of 200 x 24 the label keeps 2 free on each side, giving 196 x 20. What stands to
    // its left takes from its width: the icon moves it by 20, a button by its own width, so
    // "choose" with 60 leaves 200 - 62 - 2 = 136. The unit and value menu options fix the width at
    // 60 instead.
    const Case cases[] = {
        {0, {2, 2, 196, 20}, 0, ""},
        {kLabelIcon, {22, 2, 176, 20}, 0, ""},
        {kLabelButton | kLabelChoose, {62, 2, 136, 20}, 60, "choose"},
        {kLabelButton | kLabelView, {37, 2, 161, 20}, 35, "view"},
        {kLabelButton, {37, 2, 161, 20}, 35, "edit"},
        {kLabelUnit, {2, 2, 60, 20}, 0, ""},
        {kLabelValueMenu, {12, 2, 60, 20}, 0, ""},
    };
    DataViewComponent owner(x, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        LabelCustomComponent label(owner, static_cast<int>(c.options));
        label.setSize(200, 24);
        EXPECT_EQ(label.label().getBounds(), c.label);
        // A label without the button option has no button object at all, so it is compared as
        // width 0 and no text.
        EXPECT_EQ(label.button() ? label.button()->getWidth() : 0, c.button);
        EXPECT_EQ(label.button() ? label.button()->getButtonText().toStdString() : "",
                  std::string(c.text));
        if (label.button()) {
            EXPECT_EQ(label.button()->getFont().getHeight(), 12.0f);
        }
    }
}

// Ends the modal editor the next button click runs, once it is modal: with the text and OK, or
// with Cancel. Looks again on the next messages until it is there.
void answer_editor(const juce::String &text, bool ok) {
    // The text and the flag are copied into the task, because it runs after the caller has
    // returned.
    after(5, [text, ok] {
        auto *editor =
            dynamic_cast<ModalEditorWindow *>(juce::Component::getCurrentlyModalComponent());
        // Tries again without a limit, so it should be called only when an editor is going to
        // open. Otherwise it would go on into later tests and answer an editor there.
        if (!editor) return answer_editor(text, ok);
        ModalEditorComponent &c = editor->getEditorComponent();
        // The text is put in for Cancel too, so that case shows that a changed text is thrown
        // away.
        c.getEditor().setText(text);
        (ok ? c.getOkButton() : c.getCancelButton()).triggerClick();
    });
}

TEST_F(DataCellsTest, TheEditButtonEditsInTheModalEditorOnlyWithItsOption) {
    struct Case {
        const char *what;
        t_atom_long options;
        bool opens, ok;
        std::vector<std::string> heard;
    };
    // The client hears the modal state end before the change begins, so the value is set after the
    // editor has closed. The view button stays without an editor even when the edit option is
    // given.
    const Case cases[] = {
        {"OK",
         kLabelButton | kLabelModalEdit,
         true,
         true,
         {"modal 1", "modal 0", "begin c 1", "set c 1 'new' 'words'", "end c 1"}},
        {"Cancel", kLabelButton | kLabelModalEdit, true, false, {"modal 1", "modal 0"}},
        {"edit without the option", kLabelButton, false, false, {}},
        {"view", kLabelButton | kLabelView | kLabelModalEdit, false, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto *label = show<LabelCustomComponent>(kCellLabel, c.options, "old");
        ASSERT_NE(label, nullptr);
        ASSERT_NE(label->button(), nullptr);
        // The answer is queued before the click, since the editor would wait for it once it is
        // open.
        if (c.opens) answer_editor("new words", c.ok);
        label->button()->triggerClick();
        run_loop_until([&] { return !cells.heard.empty() || !c.opens; }, 30000);
        EXPECT_EQ(cells.heard, c.heard);
        EXPECT_EQ(label->text().toStdString(), c.opens && c.ok ? "new words" : "old");
        EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
        TearDown();
        SetUp();
    }
}

TEST_F(DataCellsTest, TheChooseButtonEntersTheChosenFileOrFolder) {
    TempFolder tmp;
    tmp.write("notes.txt", "x");
    char leaf[MAX_PATH_CHARS] = "";
    t_pathid folder = 0;
    // The expected names are built with the runtime's own path functions, not taken from the
    // temporary folder's text, so they have the form the cell enters.
    ASSERT_EQ(path_frompathname(tmp.root().c_str(), &folder, leaf), 0);
    char foldername[MAX_PATH_CHARS] = "", filename[MAX_PATH_CHARS] = "";
    path_topathname(folder, "", foldername);
    path_topathname(folder, "notes.txt", filename);
    const t_fourcc text = VEK_FOURCC('T', 'E', 'X', 'T');
    const t_fourcc fold = VEK_FOURCC('f', 'o', 'l', 'd');
    struct Case {
        const char *what;
        std::vector<t_fourcc> types;
        std::string answer; // empty: cancelled
        bool searched;      // the folder is in the search path
        DialogKind kind;
        std::string entered;
    };
    // What is entered depends on the search path: a file found there by its name is entered as
    // "notes.txt", any other with its full path. The type 'fold' makes the cell ask for a folder
    // instead of a file.
    const Case cases[] = {
        {"a folder", {fold}, tmp.root(), false, DialogKind::folder, foldername},
        {"a file the search path lacks",
         {text},
         tmp.full("notes.txt"),
         false,
         DialogKind::open,
         filename},
        {"a file the search path finds",
         {text},
         tmp.full("notes.txt"),
         true,
         DialogKind::open,
         "notes.txt"},
        {"cancelled", {text}, "", false, DialogKind::open, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cells.filetypes = c.types;
        if (c.searched) path_addpath(folder, 0, 0);
        std::vector<DialogKind> asked;
        // The chooser stands in for the dialog and refers to locals of this loop, so it has to be
        // replaced before they go out of scope.
        dialog_setchooser([&](const DialogRequest &r) {
            asked.push_back(r.kind);
            DialogAnswer a;
            a.outcome =
                c.answer.empty() ? DialogAnswer::Outcome::cancelled : DialogAnswer::Outcome::chosen;
            a.fullname = c.answer;
            return a;
        });
        auto *label = show<LabelCustomComponent>(kCellLabel, kLabelButton | kLabelChoose, "old");
        ASSERT_NE(label, nullptr);
        label->button()->triggerClick();
        // JUCE delivers a triggered click through the message queue, so the loop must run until
        // the chooser has been asked.
        run_loop_until([&] { return !asked.empty(); }, 30000);
        dialog_setchooser(storage_dialoguser);
        // Taken out again at once, so the folder does not help the cases and tests that follow.
        if (c.searched) path_removepath(folder);
        EXPECT_EQ(asked, std::vector<DialogKind>{c.kind});
        if (c.entered.empty()) {
            EXPECT_TRUE(cells.heard.empty());
            EXPECT_EQ(label->text(), "old");
        } else {
            EXPECT_EQ(cells.heard, (std::vector<std::string>{
                                       "begin c 1", "set c 1 '" + c.entered + "'", "end c 1"}));
            EXPECT_EQ(label->text().toStdString(), c.entered);
        }
        TearDown();
        SetUp();
    }
}

// A font menu cell over the font panel's lists, given as they are kept (unsorted).
class FontMenuTest : public DataCellsTest {
  protected:
    // The lists are emptied each time because the cases of a loop share one fixture. The pointer
    // to them is set before the hooks that use it are installed, and TearDown undoes the two in
    // the opposite order.
    void SetUp() override {
        DataCellsTest::SetUp();
        panel = {};
        g_fontpanel = &panel;
        fontcell_setpanelhooks(&kFontPanelDouble);
    }
    void TearDown() override {
        fontcell_setpanelhooks(nullptr);
        g_fontpanel = nullptr;
        DataCellsTest::TearDown();
    }
    static std::vector<t_symbol *> names(std::initializer_list<const char *> texts) {
        std::vector<t_symbol *> out;
        for (const char *t : texts)
            out.push_back(gensym(t));
        return out;
    }

    FontPanelDouble panel;
};

TEST_F(FontMenuTest, TheMenuListsRecentFontsFavouritesAndTheOfferToKeepTheCurrentOne) {
    struct Case {
        const char *what;
        t_atom_long options;
        const char *value;
        std::vector<t_symbol *> recent, favorites;
        std::vector<std::string> shown;
        std::vector<int> results;
        int ticked; // the row over the cell, from 1
    };
    // Opening the menu first keeps the current font as a recent one, so "Courier" is listed
    // although the case does not give it. Ids run from 1 through the commands and the sorted
    // recent fonts, from 1000 through the favourites, and 2000 offers to keep the font. The ticked
    // row counts separators and headers too: in the first case "Courier" has id 4 but stands in
    // row 6.
    const Case cases[] = {
        {"clear and three recent fonts",
         kMenuFonts | kMenuClear,
         "Courier",
         names({"Times", "Arial"}),
         {},
         {"Show Fonts", "Clear", "-", "=Recently Used:", "Arial", "!Courier", "Times",
          "Add Courier to Favorites"},
         {1, 2, 3, 4, 5, 2000},
         6},
        {"a favourite current font, Show Fonts disabled",
         kMenuFonts | kMenuNoShowFonts,
         "Arial",
         names({"Arial"}),
         names({"Zapf", "Arial"}),
         {"~Show Fonts", "-", "=Recently Used:", "!Arial", "-", "=Favorites:", "Arial", "Zapf"},
         {1, 2, 1000, 1001},
         4},
        {"a current font that is no favourite",
         kMenuFonts,
         "Times",
         {},
         names({"Arial"}),
         {"Show Fonts", "-", "=Recently Used:", "!Times", "-", "=Favorites:", "Arial", "-",
          "Add Times to Favorites"},
         {1, 2, 1000, 2000},
         4},
        {"no value: no current font", kMenuFonts, "", {}, {}, {"Show Fonts"}, {1}, 0},
        {"a number: the empty font, kept nowhere",
         kMenuFonts,
         "5",
         {},
         names({"Arial"}),
         {"Show Fonts", "-", "=Favorites:", "Arial", "-"},
         {1, 1000},
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Filled after SetUp, which empties the lists.
        panel.recent = c.recent;
        panel.favorites = c.favorites;
        auto *cell = show<MenuCustomComponent>(kCellMenu, c.options, c.value);
        ASSERT_NE(cell, nullptr);
        click(*cell, {20, 12});
        EXPECT_EQ(g_menushown, c.shown);
        EXPECT_EQ(g_menuresults, c.results);
        EXPECT_EQ(g_menuticked, c.ticked);
        EXPECT_TRUE(cells.heard.empty()) << "nothing chosen, nothing sent";
        TearDown();
        SetUp();
    }
}

TEST_F(FontMenuTest, AChoiceSetsAFontOrActsWithoutSettingOne) {
    struct Case {
        const char *what;
        t_atom_long options;
        const char *choose;
        std::vector<std::string> heard;
        const char *favorites; // the favourites afterwards, joined
        bool panelshown;
    };
    // Each choice is wrapped in a begin and an end, even when it sets no font. The index counts
    // the items that can be chosen, from 0: Show Fonts 0, Clear 1, Courier 2 and Times 3, with
    // Courier there because it is the current font.
    const Case cases[] = {
        {"a recent font",
         kMenuFonts,
         "Times",
         {"begin c 1", "set c 1 'Times'", "end c 1"},
         "Zapf",
         false},
        {"a favourite",
         kMenuFonts,
         "Zapf",
         {"begin c 1", "set c 1 'Zapf'", "end c 1"},
         "Zapf",
         false},
        {"clear",
         kMenuFonts | kMenuClear,
         "Clear",
         {"begin c 1", "set c 1 ''", "end c 1"},
         "Zapf",
         false},
        {"show fonts", kMenuFonts, "Show Fonts", {"begin c 1", "end c 1"}, "Zapf", true},
        {"keep as favourite",
         kMenuFonts,
         "Add Courier to Favorites",
         {"begin c 1", "end c 1"},
         "Zapf Courier",
         false},
        {"the index of the choice",
         kMenuFonts | kMenuIndexValue | kMenuClear,
         "Times",
         {"begin c 1", "set c 1 3", "end c 1"},
         "Zapf",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        panel.recent = names({"Times"});
        panel.favorites = names({"Zapf"});
        // The client answers with this object when the cell asks whom the panel is to be shown
        // for.
        cells.fonttarget = &client->ob;
        auto *cell = show<MenuCustomComponent>(kCellMenu, c.options, "Courier");
        ASSERT_NE(cell, nullptr);
        g_menuchoose = c.choose;
        // Activating opens the menu without the mouse, so no selection is heard before the begin.
        EXPECT_TRUE(cell->activate());
        EXPECT_EQ(cells.heard, c.heard);
        // Joined in the order they are kept, which shows that a new favourite goes to the end.
        std::string favorites;
        for (t_symbol *f : panel.favorites)
            favorites += (favorites.empty() ? "" : " ") + std::string(f->s_name);
        EXPECT_EQ(favorites, c.favorites);
        EXPECT_EQ(panel.shownfor, c.panelshown ? &client->ob : nullptr);
        TearDown();
        SetUp();
    }
}

TEST_F(DataCellsTest, TheProgramsFontPanelGivesItsListsAndShowsForTheTarget) {
    // Replaces the hooks with those of the program's own font panel, so this test works on its
    // real lists and window.
    fontpanel_linkcells();
    fontpanel_addfavorite(gensym("Cellmenu Favourite"));
    cells.fonttarget = &client->ob;
    auto *cell = show<MenuCustomComponent>(kCellMenu, kMenuFonts, "CellmenuRecent");
    ASSERT_NE(cell, nullptr);
    g_menuchoose = "Show Fonts";
    cell->activate();
    EXPECT_NE(std::find(g_menushown.begin(), g_menushown.end(), "!CellmenuRecent"),
              g_menushown.end())
        << "the current font became a recent one";
    EXPECT_NE(std::find(g_menushown.begin(), g_menushown.end(), "Cellmenu Favourite"),
              g_menushown.end());
    EXPECT_TRUE(dictionary_hasentry(fontpanel_recentfonts(), gensym("CellmenuRecent")));
    EXPECT_NE(fontpanel_window(), nullptr);
    EXPECT_EQ(fontpanel_client(), &client->ob);
    fontpanel_hide();
    fontcell_setpanelhooks(nullptr);
    // The lists belong to the program and not to the fixture, so both names are taken out again
    // and later tests do not find them.
    dictionary_deleteentry(fontpanel_recentfonts(), gensym("CellmenuRecent"));
    dictionary_deleteentry(fontpanel_favoritefonts(), gensym("Cellmenu Favourite"));
}

TEST_F(FontMenuTest, ADisabledFontMenuOpensNothing) {
    auto *cell = show<MenuCustomComponent>(kCellMenu, kMenuFonts | kCellStartsDisabled, "Arial");
    ASSERT_NE(cell, nullptr);
    // A real click and not activate(), so the way from the mouse to the menu is what has to be
    // closed.
    click(*cell, {20, 12});
    EXPECT_TRUE(g_menushown.empty());
    EXPECT_TRUE(panel.recent.empty()) << "the current font is kept only when the menu opens";
}

} // namespace
