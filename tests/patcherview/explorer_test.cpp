// object explorer tests: the window the explorer builds (rectangle, boxes, layout), the view
// switch and zoom with their command states, the tabs with Shift, the search rule, the query
// menu after a held press on the scheduler's clock, the category menu, the count label, the
// details pane, the icon view's pictures read back from the screen, placing the window by the
// target point and creating the chosen object in the target patcher view. The small box classes
// the window uses are recorded by doubles when the program has none.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "patcher/servicehooks.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/sched.h"
#include "storage/paths/path_internal.h"
#include "storage/qlookup/qlookup.h"
#include "storage/storage_init.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcherview/canvas_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/xstacking_test_support.h"
#include "ui/docwindow/docwindow.h"
#include "ui/explorer/explorer_internal.h"
#include "ui/lookandfeel/fadeinoutproxycomponent.h"
#include "ui/markup/markup.h"
#include "ui/palette/iconpalette.h"
#include "ui/palette/iconpalette_internal.h"
#include "ui/palette/obc.h"
#include "vek.h"

using namespace canvastest;

namespace {

// Symbols are interned: equal texts give the same pointer. That is why the tests below can compare
// class names and texts with EXPECT_EQ on t_symbol pointers.
t_symbol *S(const char *s) {
    return gensym(s);
}

// Recording doubles of the window's small box classes: each message is kept as text by object.
std::map<t_object *, std::vector<std::string>> &recorded() {
    static std::map<t_object *, std::vector<std::string>> messages;
    return messages;
}

// The box must stay the first field, since a t_recordbox is handled through pointers to its t_jbox
// and t_object. The other fields are reached by the offsets given in register_double, so a field
// renamed or added here needs its row there.
struct t_recordbox {
    t_jbox b;
    t_symbol *text, *texton, *listenermessage;
    t_atom_long state;
    t_object *listener;
};

// atom_gettext allocates the text, so it is copied and freed here. An empty list skips the call
// and gives an empty string. A symbol holding a space comes out in quotes: the one atom 8 Items
// becomes "8 Items" with its quotes.
std::string atoms_text(t_atom_long ac, t_atom *av) {
    char *text = nullptr;
    t_atom_long size = 0;
    if (ac > 0) atom_gettext(ac, av, &size, &text, 0);
    std::string out = text ? text : "";
    if (text) sysmem_freeptr(text);
    return out;
}

// One handler serves all the recorded messages, as the selector arrives in s. The line kept is the
// selector, then a space and the arguments if there are some: set with one symbol gives set "8
// Items", and set alone gives just set.
void *recordbox_message(t_recordbox *x, t_symbol *s, t_atom_long ac, t_atom *av) {
    std::string line = s->s_name;
    if (ac > 0) line += " " + atoms_text(ac, av);
    recorded()[&x->b.b_ob].push_back(line);
    return nullptr;
}

void *recordbox_new(t_symbol *s, t_atom_long ac, t_atom *av);

void *recordbox_free(t_recordbox *x) {
    // The entry is keyed by the box's address, which a later box may get again. Erasing it here
    // keeps that box from starting with the messages of this one.
    recorded().erase(&x->b.b_ob);
    jbox_free(&x->b);
    return nullptr;
}

std::map<t_symbol *, t_class *> &double_classes() {
    static std::map<t_symbol *, t_class *> classes;
    return classes;
}

// One constructor serves all the doubles: s is the class name the box was made by, and it selects
// the class to allocate. The name must have gone through register_double before, which fills the
// map.
void *recordbox_new(t_symbol *s, t_atom_long ac, t_atom *av) {
    auto *x = static_cast<t_recordbox *>(object_alloc(double_classes()[s]));
    if (!x) return nullptr;
    // The symbols start as the empty symbol, so an attribute the dictionary does not set reads as
    // empty text and not as a null pointer. This has to come before attr_dictionary_process, or it
    // would wipe the values just read.
    x->text = x->texton = x->listenermessage = S("");
    jbox_new(&x->b, 0, ac, av);
    x->b.b_firstin = &x->b.b_ob;
    // The lookup alone creates an empty list, so messages_of can tell a double that has received
    // nothing, an empty list, from a box that is no double, a null pointer.
    recorded()[&x->b.b_ob];
    if (auto *d = reinterpret_cast<t_dictionary *>(object_dictionaryarg(ac, av)))
        attr_dictionary_process(&x->b, d);
    jbox_ready(&x->b);
    return x;
}

// A class already registered under the name is kept, be it the program's own or the double of an
// earlier test. So SetUp may call this for each test, and a test must be ready for messages_of to
// return null.
void register_double(const char *name) {
    if (class_findbyname(S("box"), S(name))) return;
    t_class *c = class_new(name, as_method(recordbox_new), as_method(recordbox_free),
                           sizeof(t_recordbox), nullptr, ATOM_LISTARGS, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    // Only these three selectors are recorded. A test that wants to see another message of a small
    // box has to add it here first.
    for (const char *m : {"set", "prepend2", "define_element"})
        class_addmethod(c, as_method(recordbox_message), m, ATOM_LISTARGS, 0);
    const struct {
        const char *name, *type;
        std::size_t offset;
    } attrs[] = {{"text", "symbol", offsetof(t_recordbox, text)},
                 {"texton", "symbol", offsetof(t_recordbox, texton)},
                 {"listenermessage", "symbol", offsetof(t_recordbox, listenermessage)},
                 {"state", "long", offsetof(t_recordbox, state)},
                 {"listener", "object", offsetof(t_recordbox, listener)}};
    for (const auto &a : attrs)
        class_addattr(c, attr_offset_new(a.name, S(a.type), 0, nullptr, nullptr,
                                         static_cast<t_ptr_int>(a.offset)));
    class_register(S("box"), c);
    // recordbox_new finds its class only through this map, so the entry must be there before the
    // first box of the name is made.
    double_classes()[S(name)] = c;
}

// The messages a double recorded, or null when the box is not a double.
const std::vector<std::string> *messages_of(t_object *box) {
    // A null box takes the same way out as an unknown one: both end at the map's end and give
    // null.
    auto found = box ? recorded().find(box) : recorded().end();
    return found == recorded().end() ? nullptr : &found->second;
}

// A stand-in window whose command target is the view.
struct t_fakewindow {
    // The object header comes first, as object_alloc and the message calls treat the struct as a
    // t_object.
    t_object ob;
    t_object *view;
};
t_class *g_fakewindow = nullptr;

void *fakewindow_getassoc(t_fakewindow *x) {
    return x->view;
}

// The class is made on the first call and kept in the global for the rest of the run, since a name
// is registered once; later calls only allocate. The view is borrowed, not owned, and the caller
// frees the window.
t_object *fakewindow_new(t_object *view) {
    if (!g_fakewindow) {
        g_fakewindow =
            class_new("explorertest_window", nullptr, nullptr, sizeof(t_fakewindow), nullptr, 0);
        class_addmethod(g_fakewindow, as_method(fakewindow_getassoc), "getassoc", ATOM_CCALL, 0);
        class_register(S("nobox"), g_fakewindow);
    }
    auto *x = static_cast<t_fakewindow *>(object_alloc(g_fakewindow));
    x->view = view;
    return &x->ob;
}

// A query object of the file browsers with a label and no results.
struct t_fakequery {
    t_object ob;
    t_symbol *label;
};
t_class *g_fakequery = nullptr;

// The label goes out through the pointer argument, not through the return value, which is always
// null.
void *fakequery_getlabel(t_fakequery *x, t_symbol **out) {
    if (out) *out = x->label;
    return nullptr;
}

// The query's results: the names set for it, each with the role "patcher".
std::vector<std::string> g_results;

// The count is written even when there are no results, while the two arrays are then left
// untouched. Otherwise both are allocated here with one entry for each name, at matching indices,
// and no pointer to them is kept on this side.
void *fakequery_execute(t_fakequery *, t_atom_long *count, t_symbol ***names, t_symbol ***roles) {
    if (count) *count = static_cast<t_atom_long>(g_results.size());
    if (g_results.empty() || !names || !roles) return nullptr;
    *names = static_cast<t_symbol **>(sysmem_newptr(sizeof(t_symbol *) * g_results.size()));
    *roles = static_cast<t_symbol **>(sysmem_newptr(sizeof(t_symbol *) * g_results.size()));
    for (std::size_t i = 0; i < g_results.size(); ++i) {
        (*names)[i] = gensym(g_results[i].c_str());
        (*roles)[i] = gensym("patcher");
    }
    return nullptr;
}

// Works like fakewindow_new: one class for the run, one object for each call. A test that appends
// the query to explorer_queries() must take it out again and free it, as TearDown knows nothing of
// it.
t_object *fakequery_new(const char *label) {
    if (!g_fakequery) {
        g_fakequery =
            class_new("explorertest_query", nullptr, nullptr, sizeof(t_fakequery), nullptr, 0);
        class_addmethod(g_fakequery, as_method(fakequery_getlabel), "getlabel", ATOM_CCALL, 0);
        class_addmethod(g_fakequery, as_method(fakequery_execute), "execute", ATOM_CCALL, 0);
        class_register(S("nobox"), g_fakequery);
    }
    auto *x = static_cast<t_fakequery *>(object_alloc(g_fakequery));
    x->label = S(label);
    return &x->ob;
}

// The fades of boxes taken from shown views (a palette switched, a box undone) end with the
// test: a fade whose view goes first would outlive it.
void collect_fades(juce::Component &c, std::vector<FadeInOutProxyComponent *> &found) {
    for (juce::Component *child : c.getChildren()) {
        if (auto *fade = dynamic_cast<FadeInOutProxyComponent *>(child)) found.push_back(fade);
        collect_fades(*child, found);
    }
}

// Fades are looked for both among the desktop's own windows and inside them. They are gathered
// first and deleted afterwards, because deleting a component takes it out of the very child list
// or desktop list that the search walks.
void end_fades() {
    std::vector<FadeInOutProxyComponent *> found;
    juce::Desktop &desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i) {
        juce::Component *c = desktop.getComponent(i);
        if (auto *fade = dynamic_cast<FadeInOutProxyComponent *>(c))
            found.push_back(fade);
        else if (c)
            collect_fades(*c, found);
    }
    for (FadeInOutProxyComponent *fade : found)
        delete fade;
}

// The menus shown: their item texts, and the id the chooser answers.
std::vector<std::vector<ExplorerMenuItem>> g_menus;
t_atom_long g_choice = 0;

// The chooser puts nothing on the screen: it records the items and answers at once, so a test sets
// g_choice before it causes the menu. SetUp installs it and clears what it recorded.
t_atom_long choose(const std::vector<ExplorerMenuItem> &items, t_pt) {
    g_menus.push_back(items);
    return g_choice;
}

bool g_shift = false;
// Takes the place of the keyboard query in the Shift hooks, so a test holds Shift by setting
// g_shift and does not depend on real keys.
t_atom_long shift_down() {
    return g_shift ? 1 : 0;
}

// The counts in the tests rest on this table. Its 7 entries make 8 rows, because mixed.thing is
// listed once under Xol and once under Vantel. Adding or removing an entry, or a name that begins
// with m, changes the numbers expected below.
constexpr const char *kTable = R"({
    "print": {"digest": "Shows messages in the console", "category": ["Basic"]},
    "newobj": {"digest": "An object box you type a class into", "category": ["Basic"]},
    "metro": {"digest": "Outputs bangs at intervals", "category": ["Timing"]},
    "xol.noise": {"category": ["Xol"]},
    "vantel.grab": {"category": ["Vantel"]},
    "mixed.thing": {"category": ["Xol", "Vantel"]},
    "slider": {"category": ["Ignored"], "palette": {"category": ["Interface"]}}
})";

// Each test gets a new explorer that is not shown yet, the table above and the two hooks for menus
// and Shift. Most state the explorer uses is global to the process, so whatever SetUp changes has
// to be put back in TearDown.
class ExplorerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        markup_initclass(); // the details pane is the real markup box
        // The small box classes must exist before a test calls show(), which builds the window out
        // of them.
        for (const char *name : {"comment", "textbutton", "searchentry", "rova.line"})
            register_double(name);
        // The copy is taken before the two settings below are changed. It covers the whole struct,
        // so a test may change other settings too and needs no clean-up for them.
        saved = explorer_settings();
        // Noted before the test's table is read, since afterwards there is a table in either case
        // and TearDown could no longer tell whether one was there before.
        hadtable = qlookup_table() != nullptr;
        obc_forgetopenstates();
        iconpalette_forgetopenstates();
        explorer_settings().movebelowtarget = 0;
        explorer_settings().tab = kExplorerListView;
        folder.write("obj-qlookup.json", kTable);
        t_pathid path = path_idfromfoldername(folder.root().c_str());
        ASSERT_EQ(qlookup_readfile("obj-qlookup.json", path), 0);
        explorer_setmenuchooser(choose);
        // The whole set of hooks is kept, though only one is replaced, so that TearDown can
        // restore it with a single assignment.
        hooks = shiftkey_hooks();
        shiftkey_hooks().shiftkeydown = shift_down;
        g_menus.clear();
        g_choice = 0;
        g_shift = false;
        x = static_cast<t_explorer *>(object_new(S("box"), S("explorer")));
        ASSERT_NE(x, nullptr);
    }
    // The order matters: fades go before the views they belong to, and the explorer goes before
    // the target patcher whose view it may point to. A test that frees the explorer itself must
    // set x to null, or it would be freed twice here.
    void TearDown() override {
        end_fades();
        if (x) object_free(x);
        if (window) {
            // The application must let go of the window before it is freed, or its attribute would
            // keep pointing at freed memory for the next test.
            object_attr_setobj(S("vek")->s_thing, S("activenonfloatingwindow"), nullptr);
            object_free(window);
        }
        if (target) object_free(target);
        explorer_setmenuchooser(nullptr);
        shiftkey_hooks() = hooks;
        // The settings are restored only after the explorer is gone, because closing its window
        // writes the window's rectangle into them. Done earlier, that write would overwrite the
        // saved rectangle.
        explorer_settings() = saved;
        qlookup_free();
        if (hadtable) obc_readqlookup();
    }

    // The argument 0 asks for the floating window; 1 gives an embedded view, as the embedding test
    // does. The boxes, palette and view read by the tests are there only after this call.
    t_object *show() { return static_cast<t_object *>(object_method(x, S("show"), 0)); }
    // A patcher with an unlocked view that the application takes for the patcher being edited.
    t_object *make_target() {
        target = new_patcher();
        t_object *view = show_view(target);
        set_locked(view, false);
        window = fakewindow_new(view);
        // The application is told that this window is the active one, and the window answers
        // getassoc with the view. Clearing the attribute later is how a test takes the target
        // away.
        object_attr_setobj(S("vek")->s_thing, S("activenonfloatingwindow"), window);
        return view;
    }
    // The method takes two doubles by value, so it is looked up and called through a pointer of
    // its exact signature rather than through object_method. A change of the method's parameters
    // must be repeated in this type, as the compiler cannot check it.
    void settarget(t_object *view, double px, double py) {
        using fn = void *(*)(t_explorer *, t_object *, double, double);
        method_as<fn>(zgetfn(&x->ob, S("settarget")))(x, view, px, py);
    }
    // The command's state: 1 enabled, plus 2 ticked.
    t_atom_long state(const char *command) {
        // Starting from 0 means that a command the explorer does not answer reads as neither
        // enabled nor ticked.
        t_atom_long out = 0;
        object_method(x, S("updatecommand"), S(command), &out);
        // The runtime's own question (the object and the command only) agrees on enabled.
        EXPECT_EQ(object_commandenabled(&x->ob, S(command)) != 0, (out & 1) != 0) << command;
        return out;
    }
    void command(const char *name) {
        t_atom rv;
        object_method_typed(x, S(name), 0, nullptr, &rv);
    }
    // Calls the explorer's notify directly with the given box as the sender, so a test needs no
    // real mouse. What data holds depends on the message: the typed text for searchtext, an
    // attribute object for attr_modified, a command name for action.
    void notify(t_object *from, const char *msg, void *data = nullptr) {
        object_method(x, S("notify"), S("nobox"), S(msg), from, data);
    }
    // The count comes back in the pointer-sized return value, so it is read as an integer and
    // never followed as a pointer.
    t_atom_long count() {
        return static_cast<t_atom_long>(
            reinterpret_cast<t_ptr_int>(object_method(x->palette, S("count"))));
    }
    // A box that holds an object is named by that object's class, and a box without one by its own
    // class. So print made in an object box reads as print and not as the box's class.
    std::vector<std::string> boxes(t_object *patcher) {
        std::vector<std::string> texts;
        for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b)) {
            t_object *o = jbox_get_object(b);
            texts.push_back(o ? object_classname(o)->s_name : object_classname(b)->s_name);
        }
        return texts;
    }
    // A copy of the flags as a vector, so one EXPECT_EQ compares all the tabs and prints both
    // sides when they differ.
    std::vector<int> tabs() {
        return std::vector<int>(x->tabenabled, x->tabenabled + kExplorerTabs);
    }

    TempFolder folder;
    ExplorerSettings saved{};
    ShiftKeyHooks hooks{};
    bool hadtable = false;
    t_explorer *x = nullptr;
    t_object *target = nullptr;
    t_object *window = nullptr;
};

TEST_F(ExplorerTest, ARememberedRectangleOfWidthZeroOpensAt200And200With600By400) {
    // Only the width is cleared: a remembered width of 0 is enough for the other three values to
    // be ignored as well and the default rectangle to be used.
    explorer_settings().rect[2] = 0;
    ASSERT_NE(show(), nullptr);
    t_rect r{};
    object_attr_get_rect(x->patcher, S("defrect"), &r);
    EXPECT_EQ(r.x, 200);
    EXPECT_EQ(r.y, 200);
    EXPECT_EQ(r.width, 600);
    EXPECT_EQ(r.height, 400);
    EXPECT_EQ(object_classname(x->palette), S("obc"));
    EXPECT_EQ(x->view, jpatcher_get_firstview(x->patcher));
    EXPECT_EQ(object_attr_getobj(x->view, S("owner")), &x->ob);
}

TEST_F(ExplorerTest, TheLayoutStacksTabsBarsPaletteAndDetailsInTheView) {
    ASSERT_NE(show(), nullptr);
    t_rect view{}, palette{}, details{}, search{};
    patcherview_get_rect(x->view, &view);
    jbox_get_patching_rect(x->palette, &palette);
    jbox_get_patching_rect(x->details, &details);
    jbox_get_patching_rect(x->search, &search);
    EXPECT_EQ(palette.x, 0);
    EXPECT_EQ(palette.width, view.width);
    EXPECT_EQ(details.y, palette.y + palette.height);
    EXPECT_EQ(details.height, 90);
    EXPECT_EQ(search.x + search.width, view.width);
    EXPECT_EQ(search.y + 22, palette.y); // the bar of the category and search, 24 below the tabs
    // The details pane is shown at first, so this one command hides it. The palette then takes
    // over its 90 units and reaches the view's bottom edge.
    command("showdetails");
    jbox_get_patching_rect(x->palette, &palette);
    EXPECT_EQ(palette.y + palette.height, view.height);
    EXPECT_EQ(object_attr_getlong(x->details, S("hidden")), 1);
    // Exactly 1: the command stays enabled while the pane is hidden but has lost its tick, which
    // would add 2.
    EXPECT_EQ(state("showdetails"), EXPLORER_COMMAND_ENABLED);
}

TEST_F(ExplorerTest, SwitchingToTheViewShownChangesNothing) {
    ASSERT_NE(show(), nullptr);
    command("viewbyicon");
    t_object *icons = x->palette;
    ASSERT_EQ(object_classname(icons), S("iconpalette"));
    EXPECT_EQ(explorer_settings().tab, kExplorerIconView);
    EXPECT_EQ(state("viewbyicon"), EXPLORER_COMMAND_ENABLED | EXPLORER_COMMAND_TICKED);
    // The scroll position serves as a mark on this palette. It would be lost if the second
    // viewbyicon built a new palette or reset the old one.
    object_attr_setfloat(icons, S("scrollpos"), 12);
    command("viewbyicon");
    EXPECT_EQ(x->palette, icons);
    EXPECT_EQ(object_attr_getfloat(icons, S("scrollpos")), 12) << "no new palette, no reset";
    command("viewbyname");
    EXPECT_EQ(object_classname(x->palette), S("obc"));
    EXPECT_EQ(state("viewbyname"), EXPLORER_COMMAND_ENABLED | EXPLORER_COMMAND_TICKED);
}

// The program's own table and pictures, its interfaces folder on the search path: every icon
// finds its picture (an entry's own or the default one), and the floating explorer's icon view
// shows it on the X screen: the first icon's square holds the picture's dark strokes, not only
// the grid's grey.
TEST_F(ExplorerTest, TheIconViewDrawsEachIconsPictureOnTheScreen) {
    const std::string shipped =
        std::filesystem::canonical(std::string(VEK_FIXTURES_DIR) + "/../../resources/interfaces")
            .string();
    const t_pathid interfaces = path_idfromfoldername(shipped.c_str());
    ASSERT_NE(interfaces, 0);
    // The table read in SetUp goes first, so the icons checked below come from the program's
    // table.
    qlookup_free();
    ASSERT_EQ(qlookup_readfile("obj-qlookup.json", interfaces), 0);
    ASSERT_EQ(path_addnamed(PATH_LIST_SEARCH, shipped.c_str(), 0), 0);
    // The folder is taken off the search path by a destructor because a failed ASSERT returns from
    // the test at once; a plain call at the end would then be skipped and the path would leak into
    // later tests.
    struct SearchPathUndo {
        t_pathid folder;
        ~SearchPathUndo() { path_removepath(folder); }
    } undo{interfaces};

    ASSERT_NE(show(), nullptr);
    command("viewbyicon");
    auto *icons = reinterpret_cast<t_iconpalette *>(x->palette);
    ASSERT_EQ(object_classname(x->palette), S("iconpalette"));
    int named = 0;
    std::set<std::string> missing;
    // Missing pictures are collected by name instead of failing one by one, so the comparison with
    // an empty set prints the whole list. The counter named guards the check itself: without it, a
    // table in which each entry fell back to the default picture would pass.
    for (t_atom_long i = 0; i < icons->count; ++i)
        for (t_atom_long j = 0; j < icons->sections[i].count; ++j) {
            auto *info = reinterpret_cast<t_iconpalette_objectinfo *>(icons->sections[i].items[j]);
            t_symbol *pic = info->pic ? info->pic : S(kIconPaletteDefaultPic);
            named += info->pic != nullptr;
            if (!iconpalette_picture(pic)) missing.insert(pic->s_name);
        }
    EXPECT_GT(named, 0) << "the table names pictures of its own";
    EXPECT_EQ(missing, std::set<std::string>{});

    ASSERT_NE(icons->component, nullptr);
    // The tree is nested as root, category, grid: the category's first child is the one item that
    // draws all of its icons. The cast gives null if that structure changes, and the test then
    // stops before using it.
    juce::TreeViewItem *category = icons->component->root().getSubItem(0);
    ASSERT_NE(category, nullptr);
    auto *grid = dynamic_cast<IconGridItem *>(category->getSubItem(0));
    ASSERT_NE(grid, nullptr);
    ASSERT_GT(grid->size(), 0);
    juce::Component *shown = icons->component->getTopLevelComponent();
    // The window has to stand still first, because the square below is computed in screen
    // coordinates and would be wrong if the window moved afterwards.
    ASSERT_TRUE(xdotool_windowsettled(*shown));
    juce::TreeView &tree = icons->component->tree();
    const juce::Point<int> cell =
        tree.localPointToGlobal(grid->getItemPosition(true).getPosition());
    const juce::Rectangle<int> square =
        iconpalette_cell(static_cast<int>(icons->xsize), static_cast<int>(icons->ysize),
                         juce::String::fromUTF8(grid->icon(0)->caption->s_name), false)
            .icon.getSmallestIntegerContainer()
            .translated(cell.x, cell.y);
    // The pixels are read from the screen, not from the component, so a square reaching outside
    // the window would count whatever lies beside it.
    ASSERT_TRUE(shown->getScreenBounds().contains(square)) << square.toString();
    // The tree lays its items out after the message that filled it: the square is read until the
    // grid has been painted there.
    const size_t area = static_cast<size_t>(square.getWidth() * square.getHeight());
    size_t dark = 0, grey = 0;
    const bool painted = run_loop_until(
        [&] {
            const std::vector<std::uint32_t> pixels = xstacking_pixels(
                square.getX(), square.getY(), square.getWidth(), square.getHeight());
            // A read that did not deliver the full square counts as not painted yet, and the loop
            // tries again.
            if (pixels.size() != area) return false;
            // The counts start again at each poll, so in the end they describe the last picture
            // read and not a sum of several.
            dark = grey = 0;
            for (std::uint32_t c : pixels) {
                const int r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
                dark += r < 128 && g < 128 && b < 128;
                grey += r == 232 && g == 232 && b == 232;
            }
            // No grey at all means that the grid is not painted yet, and nothing but grey means
            // that the picture is not drawn on it yet. Only a mixture of both ends the wait.
            return grey > 0 && grey < area;
        },
        5000);
    EXPECT_TRUE(painted) << "the square holds only the grid's grey or is not painted: " << grey
                         << " grey of " << area;
    // More than a twentieth of the square must be dark: of a square of 20 by 20, 400 pixels, at
    // least 21.
    EXPECT_GT(dark, area / 20) << "the picture's strokes in " << square.toString();
}

// The shipped interfaces folder with its subfolders on the search path for one test.
struct ShippedInterfaces {
    ShippedInterfaces() {
        const std::string shipped = std::filesystem::canonical(std::string(VEK_FIXTURES_DIR) +
                                                               "/../../resources/interfaces")
                                        .string();
        folder = path_idfromfoldername(shipped.c_str());
        // A folder that was not found is not added, and added stays false, so the destructor
        // leaves the search path alone. A test has to check added before it relies on the folder.
        added = folder != 0 && path_addnamed(PATH_LIST_SEARCH, shipped.c_str(), 1) == 0;
    }
    ~ShippedInterfaces() {
        if (added) path_removepath(folder);
    }
    t_pathid folder = 0;
    bool added = false;
};

// The kinds the registry maps suffixes to, as its dump lists them (" suffix/type -> kind").
std::set<std::string> mapped_kinds() {
    fileformat_init();
    // The capture must be in place before the dump, which writes its lines to the console.
    ConsoleCapture capture;
    filekind_dump();
    std::set<std::string> kinds;
    for (const std::string &line : capture.texts()) {
        // The last arrow in the line is taken, and 4 is the length of the arrow with its two
        // spaces: in "a -> b" it is found at 1, and the text from 5 on is b. Lines without an
        // arrow are passed over.
        const size_t arrow = line.rfind(" -> ");
        if (arrow != std::string::npos) kinds.insert(line.substr(arrow + 4));
    }
    return kinds;
}

// Every kind a file can be given, the kinds of files of no mapping ("file", "folder") and the
// picture of no kind at all find a picture of the list rows' size in the shipped folder.
TEST_F(ExplorerTest, EveryFileKindFindsItsShippedIcon) {
    ShippedInterfaces interfaces;
    ASSERT_TRUE(interfaces.added);
    std::set<std::string> kinds = mapped_kinds();
    // These two kinds show that the dump was really understood. If its format changed, the set
    // would be empty and the loop below would pass after trying only the three kinds added by
    // hand.
    ASSERT_TRUE(kinds.count("patcher") && kinds.count("object")) << kinds.size();
    kinds.insert({"file", "folder", ""});
    std::set<std::string> missing;
    for (const std::string &kind : kinds) {
        auto *icon = static_cast<t_jsurface *>(filekind_nametoicon(S(kind.c_str())));
        // A kind without an icon and one with an icon of another size than 16 by 16 are both
        // reported as missing.
        const bool sized = icon && jgraphics_image_surface_get_width(icon) == 16 &&
                           jgraphics_image_surface_get_height(icon) == 16;
        if (!sized) missing.insert(kind.empty() ? "(no kind)" : kind);
    }
    EXPECT_EQ(missing, std::set<std::string>{});
}

// The floating explorer's list view draws the object kind's icon at the head of an item row: the
// icon's square on the X screen holds the icon's dark outline, not only the row's background.
TEST_F(ExplorerTest, TheListViewDrawsTheObjectIconInItsFirstItemRow) {
    ShippedInterfaces interfaces;
    ASSERT_TRUE(interfaces.added);
    ASSERT_NE(show(), nullptr);
    ASSERT_EQ(object_classname(x->palette), S("obc"));
    auto *obc = reinterpret_cast<t_obc *>(x->palette);
    ASSERT_NE(obc->component, nullptr);
    HierarchicalListBox &list = obc->component->list();
    // The rows mix section headings with items, and only items carry the icon, so the headings are
    // skipped. The bound is tested before the row is asked for, and the ASSERT after the loop
    // catches a list without items.
    int row = 0;
    while (row < list.getNumRows() && !list.rowToSectionItem(row).isItem())
        ++row;
    ASSERT_LT(row, list.getNumRows()) << "an item row is shown";
    juce::Component *shown = obc->component->getTopLevelComponent();
    ASSERT_TRUE(xdotool_windowsettled(*shown));
    const juce::Point<int> at =
        list.localPointToGlobal(list.getRowPosition(row, true).getPosition());
    // The icon sits 12 right of the row's corner and 4 below it, 16 by 16: for a row at (100, 200)
    // the square runs from (112, 204) to (128, 220). These offsets must follow the row's drawing
    // code.
    const juce::Rectangle<int> square(at.x + 12, at.y + 4, 16, 16);
    ASSERT_TRUE(shown->getScreenBounds().contains(square)) << square.toString();
    const size_t area = static_cast<size_t>(square.getWidth() * square.getHeight());
    size_t ink = 0;
    const bool painted = run_loop_until(
        [&] {
            const std::vector<std::uint32_t> pixels = xstacking_pixels(
                square.getX(), square.getY(), square.getWidth(), square.getHeight());
            if (pixels.size() != area) return false;
            ink = 0;
            for (std::uint32_t c : pixels) {
                const int r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
                ink += r < 128 && g < 128 && b < 128;
            }
            // An eighth of the square's 256 pixels is 32, so at least 33 must be dark. A blank row
            // stays below that and the wait runs out.
            return ink > area / 8;
        },
        5000);
    EXPECT_TRUE(painted) << "dark pixels in the icon's square: " << ink << " of " << area;
}

// The limits are 25 and 100: at either end only the command leading back is enabled, and one step
// inside, at 26 or 99, both are. The widths are set straight into the fields, as only the command
// states are asked for in the loop.
TEST_F(ExplorerTest, ZoomIsEnabledOnlyInTheIconViewWithinItsLimits) {
    ASSERT_NE(show(), nullptr);
    command("viewbyicon");
    const struct {
        t_atom_long width;
        t_atom_long zoomin, zoomout;
    } cases[] = {{25, 1, 0}, {26, 1, 1}, {56, 1, 1}, {99, 1, 1}, {100, 0, 1}};
    for (const auto &c : cases) {
        x->iconwidth = x->iconheight = c.width;
        EXPECT_EQ(state("iconzoomin"), c.zoomin) << c.width;
        EXPECT_EQ(state("iconzoomout"), c.zoomout) << c.width;
    }
    x->iconwidth = x->iconheight = 25;
    command("iconzoomout");
    EXPECT_EQ(x->iconwidth, 25) << "a disabled command does nothing";
    // One step adds 1, from 25 to 26. The three checks follow the new size to each place it must
    // reach: the size last applied, the palette's own attribute and the settings kept for the next
    // window.
    command("iconzoomin");
    EXPECT_EQ(x->appliedwidth, 26);
    EXPECT_EQ(object_attr_getlong(x->palette, S("xsize")), 26);
    EXPECT_EQ(explorer_settings().iconheight, 26);
    command("viewbyname");
    EXPECT_EQ(state("iconzoomin"), 0);
    EXPECT_EQ(state("iconzoomout"), 0);
}

// Each row gives the tabs before, the tab clicked and the tabs after. In the third row tabs 3 and
// 4 are on, and Shift with tab 0 leaves tab 0 alone: the first tab replaces the others even with
// Shift and is not added to them.
TEST_F(ExplorerTest, TabClicksSelectOneTabAndShiftAddsTabsButNeverToAll) {
    ASSERT_NE(show(), nullptr);
    const struct {
        std::vector<int> before;
        int clicked;
        bool shift;
        std::vector<int> after;
    } cases[] = {
        {{1, 0, 0, 0, 0, 0}, 3, false, {0, 0, 0, 1, 0, 0}},
        {{0, 0, 0, 1, 0, 0}, 4, true, {0, 0, 0, 1, 1, 0}},
        {{0, 0, 0, 1, 1, 0}, 0, true, {1, 0, 0, 0, 0, 0}},
        {{0, 0, 0, 1, 1, 0}, 3, false, {0, 0, 0, 1, 0, 0}},
        {{0, 0, 0, 1, 1, 0}, 3, true, {0, 0, 0, 1, 1, 0}}, // a click never disables its tab
        {{0, 1, 0, 0, 0, 0}, 2, false, {0, 0, 1, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        // The starting tabs are written into the explorer directly, so a row does not depend on
        // the result of the row before it.
        std::copy(c.before.begin(), c.before.end(), x->tabenabled);
        g_shift = c.shift;
        notify(x->tabs[c.clicked], "mouseup");
        EXPECT_EQ(tabs(), c.after) << "tab " << c.clicked << (c.shift ? " with Shift" : "");
        // The buttons must show the same as the flags, including those that the click has switched
        // off.
        for (int i = 0; i < kExplorerTabs; ++i)
            EXPECT_EQ(object_attr_getlong(x->tabs[i], S("state")), c.after[i]);
    }
}

// The flags are bits: 24 is 16 + 8, which passes when tabs 3 and 4 are both on. Tab 2 takes the
// entry with no flags and refuses 24 and 2, tab 1 takes 1 but not 8, and the last tab refuses an
// ordinary object. The first tab lets 16 through.
TEST_F(ExplorerTest, TabsTestTheEntryFlags) {
    const struct {
        std::vector<int> enabled;
        t_atom_long flags;
        bool passes;
    } cases[] = {
        {{0, 0, 0, 1, 1, 0}, 24, true}, {{0, 0, 1, 0, 0, 0}, 24, false},
        {{0, 0, 1, 0, 0, 0}, 0, true},  {{0, 1, 0, 0, 0, 0}, 1, true},
        {{0, 1, 0, 0, 0, 0}, 8, false}, {{1, 0, 0, 0, 0, 0}, 16, true},
        {{0, 0, 0, 0, 0, 1}, 0, false}, {{0, 0, 1, 0, 0, 0}, 2, false},
    };
    for (const auto &c : cases) {
        std::copy(c.enabled.begin(), c.enabled.end(), x->tabenabled);
        EXPECT_EQ(explorer_accepts(x, S("thing"), nullptr, c.flags, S("object")) != 0, c.passes)
            << "flags " << c.flags;
    }
}

// A single letter matches the start of the text in either case, or the letter right after the
// first dot, there with its case: n finds xol.noise but N does not, and c does not find a.b.c,
// where it follows the second dot. Longer filters match anywhere and ignore case. Without allowone
// a single letter matches nothing.
TEST_F(ExplorerTest, TheSearchRuleMatchesOneLetterByStartOrAfterTheFirstDot) {
    const struct {
        const char *text, *filter;
        bool allowone, matches;
    } cases[] = {
        {"metro", "m", true, true},      {"Metro", "m", true, true},
        {"metro", "M", true, true},      {"xol.noise", "n", true, true},
        {"xol.noise", "N", true, false}, {"xol.", "x", true, true},
        {"a.b.c", "c", true, false},     {"metro", "m", false, false},
        {"metro", "etr", false, true},   {"METRO", "etr", true, true},
        {"metro", "tem", true, false},   {"Outputs bangs", "BANG", false, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(explorer_searchmatch(c.text, c.filter, c.allowone), c.matches)
            << c.text << " / " << c.filter;
    // The same rule seen from outside: a digest is searched without allowone. So b fails for metro
    // although the digest has a b in it, while bang is long enough to be found there.
    x->searchtext = S("b");
    EXPECT_FALSE(explorer_accepts(x, S("metro"), S("Outputs bangs"), 0, nullptr))
        << "one letter never matches a digest";
    x->searchtext = S("bang");
    EXPECT_TRUE(explorer_accepts(x, S("metro"), S("Outputs bangs"), 0, nullptr));
}

TEST_F(ExplorerTest, TheSearchFieldAndTheCountFollowTheFilter) {
    ASSERT_NE(show(), nullptr);
    // The full count is kept to show at the end that an empty search text brings each row back.
    const t_atom_long all = count();
    EXPECT_EQ(all, 8) << "mixed.thing is in two categories";
    notify(x->search, "searchtext", S("metro"));
    EXPECT_EQ(count(), 1);
    notify(x->search, "searchtext", S("m"));
    EXPECT_EQ(count(), 3) << "metro and mixed.thing twice";
    notify(x->search, "searchtext", S("interval"));
    EXPECT_EQ(count(), 1) << "metro by its digest";
    notify(x->search, "searchtext", S(""));
    EXPECT_EQ(count(), all);
    // The label is the test's recording double, or the program's own "comment" when another
    // test registered that first: either way it got the count.
    if (const auto *m = messages_of(x->countlabel)) {
        ASSERT_FALSE(m->empty());
        EXPECT_EQ(m->back(), "set \"8 Items\"");
    } else {
        EXPECT_EQ(object_attr_getsym(x->countlabel, S("text")), S("8 Items"));
    }
}

// Only 1 takes the singular; 0 goes with the plural.
TEST_F(ExplorerTest, TheCountSaysItemForOneAndItemsOtherwise) {
    const struct {
        t_atom_long count;
        const char *text;
    } cases[] = {{0, "0 Items"}, {1, "1 Item"}, {2, "2 Items"}, {9999, "9999 Items"}};
    for (const auto &c : cases)
        EXPECT_EQ(explorer_counttext(c.count), c.text);
}

TEST_F(ExplorerTest, AHeldPressOnThePatchersTabOpensTheQueryMenuAQuickClickSelectsTheTab) {
    t_object *q1 = fakequery_new("Recent Patchers");
    t_object *q2 = fakequery_new("Examples");
    linklist_append(explorer_queries(), q1);
    linklist_append(explorer_queries(), q2);
    // The first query is chosen before the window is built, which is why it is the ticked one when
    // the menu opens.
    x->query = q1;
    ASSERT_NE(show(), nullptr);
    t_object *tab = x->tabs[kExplorerPatchersTab];
    const double start = sched_gettime();

    notify(tab, "mousedown");
    notify(tab, "mouseup");
    // The scheduler is driven by hand: sched_poll is given the time to act on, so the 400 ms pass
    // without waiting. The time only goes forward in this test, always counted from start.
    double t = start + 400;
    sched_poll(1, &t);
    EXPECT_TRUE(g_menus.empty()) << "the release cancels the menu";
    EXPECT_EQ(tabs(), (std::vector<int>{0, 0, 0, 0, 0, 1}));

    // The answer 2 picks the second query, so the ids count from 1. It has to be set before the
    // poll that opens the menu.
    g_choice = 2;
    notify(tab, "mousedown");
    // The second press falls at start + 400, where the last poll left the clock. Its menu is due
    // 400 ms later, at start + 800: the poll at 799 must still find nothing, and the next one must
    // open it.
    t = start + 799;
    sched_poll(1, &t);
    EXPECT_TRUE(g_menus.empty()) << "not yet after 399 ms";
    t = start + 800;
    sched_poll(1, &t);
    ASSERT_EQ(g_menus.size(), 1u);
    ASSERT_EQ(g_menus[0].size(), 2u);
    EXPECT_EQ(g_menus[0][0].text, "Recent Patchers");
    EXPECT_TRUE(g_menus[0][0].ticked);
    EXPECT_FALSE(g_menus[0][1].ticked);
    EXPECT_EQ(x->query, q2);
    // The bytes after the name are the UTF-8 form of the small black triangle pointing down. Both
    // the text for the tab switched off and the one for the tab switched on must follow the chosen
    // query.
    EXPECT_EQ(object_attr_getsym(tab, S("text")), S("Examples \xE2\x96\xBC"));
    EXPECT_EQ(object_attr_getsym(tab, S("texton")), S("Examples \xE2\x96\xBC"));

    // The explorer goes first, as it still points to the chosen query. Then the queries leave the
    // shared list before they are freed, so neither the list nor the explorer is left with a
    // pointer to a freed object.
    object_free(x);
    x = nullptr;
    linklist_chuckobject(explorer_queries(), q1);
    linklist_chuckobject(explorer_queries(), q2);
    object_free(q1);
    object_free(q2);
}

TEST_F(ExplorerTest, ThePatchersTabListsTheChosenQuerysResultsAlone) {
    t_object *q = fakequery_new("Recent Patchers");
    linklist_append(explorer_queries(), q);
    x->query = q;
    g_results = {"nowhere-one.vekpat", "nowhere-two.vekpat"};
    // The results are cached apart from the query, so the cache is dropped after g_results is set.
    // Otherwise a list gathered by an earlier test could be shown here.
    explorer_forgetpatchercache();
    ASSERT_NE(show(), nullptr);
    EXPECT_EQ(count(), 8) << "the table alone while the patchers tab is off";
    notify(x->tabs[kExplorerPatchersTab], "mouseup");
    EXPECT_EQ(count(), 2) << "files that cannot be located are listed";
    g_shift = true;
    notify(x->tabs[3], "mouseup");
    // The sum is 2 files and 3 rows of the table: xol.noise once and mixed.thing twice.
    EXPECT_EQ(count(), 5) << "with the Xol entries, mixed.thing in both its categories";
    // The results are global, so they are cleared for the tests that follow.
    g_results.clear();
    object_free(x);
    x = nullptr;
    linklist_chuckobject(explorer_queries(), q);
    object_free(q);
}

TEST_F(ExplorerTest,
       AnEmbeddedExplorerHasAViewWithoutAWindowAndClosingTheFloatingOneKeepsItsPlace) {
    t_object *view = static_cast<t_object *>(object_method(x, S("show"), 1));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(object_classname(view), S("patcherview"));
    EXPECT_EQ(object_attr_getobj(view, S("owner")), &x->ob);
    EXPECT_EQ(object_method(view, S("viewownswindow")), nullptr);
    // The embedded explorer is done with, and x takes a new one for the floating part, so TearDown
    // frees only the second.
    object_free(x);

    x = static_cast<t_explorer *>(object_new(S("box"), S("explorer")));
    const double kept[4] = {100, 100, 450, 450};
    std::copy(kept, kept + 4, explorer_settings().rect);
    ASSERT_NE(show(), nullptr);
    // The remembered width is spoiled while the window is open. Finding 450 again after the close
    // proves that closing wrote the rectangle, and not that the old values were merely left in
    // place.
    explorer_settings().rect[2] = 0;
    // Freeing the patcher is how the window is closed here. The explorer outlives it and must
    // notice, which the null pointer below shows.
    object_free(x->patcher);
    EXPECT_EQ(x->patcher, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(explorer_settings().rect[i], kept[i]) << "the window opens where it closed";
    EXPECT_EQ(x->searchtext, S(""));
}

TEST_F(ExplorerTest, TheCategoryMenuOpensTheChosenSection) {
    ASSERT_NE(show(), nullptr);
    // The ids count from 1 with Show All included: 1 is Show All, 2 the first category and 3 the
    // second.
    g_choice = 3; // the second category
    notify(x->categorybutton, "mousedown");
    ASSERT_EQ(g_menus.size(), 1u);
    const std::vector<ExplorerMenuItem> &items = g_menus[0];
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[0].text, "Show All");
    EXPECT_TRUE(items[1].separatorbefore);
    EXPECT_EQ(items[1].text, "Basic");
    t_atom_long n = 0;
    t_symbol **names = nullptr;
    using fn = void *(*)(t_object *, t_atom_long *, t_symbol ***);
    method_as<fn>(zgetfn(x->palette, S("getcategories")))(x->palette, &n, &names);
    ASSERT_GE(n, 2);
    // The menu is one entry ahead of the palette's list because of Show All, so item 2 goes with
    // name 1.
    EXPECT_EQ(items[2].text, names[1]->s_name);
    // The array of names was made for the caller and is freed here; the symbols in it are not.
    sysmem_freeptr(names);
}

TEST_F(ExplorerTest, TheDetailsPaneDescribesTheSelection) {
    ASSERT_NE(show(), nullptr);
    // The name in bold and two breaks are always there, and the digest follows if the table has
    // one. An unknown name and an empty one therefore leave just this head and cause no error.
    EXPECT_EQ(explorer_detailstext(S("newobj"), S("object")),
              "<b>newobj</b><br /><br />An object box you type a class into");
    EXPECT_EQ(explorer_detailstext(S("nosuchfile"), S("object")), "<b>nosuchfile</b><br /><br />");
    EXPECT_EQ(explorer_detailstext(S(""), S("object")), "<b></b><br /><br />");
    object_attr_setsym(x->palette, S("selectedname"), S("newobj"));
    // The explorer learns which attribute changed from the attribute object sent with the message,
    // so one with the right name is made by hand. It is needed only during the call and freed
    // right after it.
    t_object *attr = attribute_new("selectedname", S("symbol"), 0, nullptr, nullptr);
    notify(x->palette, "attr_modified", attr);
    object_free(attr);
    ASSERT_EQ(object_classname(x->details), S("markup"));
    t_atom_long length = 0;
    const char *text = nullptr;
    object_method(x->details, S("getattrtext"), S("text"), &length, &text);
    ASSERT_NE(text, nullptr);
    // "set" leaves the empty text, which the prepended text keeps after a space.
    EXPECT_STREQ(text, "<b>newobj</b><br /><br />An object box you type a class into ");
    EXPECT_EQ(object_attr_getobj(x->details, S("listener")), &x->ob);
    EXPECT_EQ(object_attr_getsym(x->details, S("listenermessage")), S("linkaction"));
}

TEST_F(ExplorerTest, TheDetailsPaneAddsTheReferencePagesDescriptionEscaped) {
    TempFolder docs;
    // Made here: this binary has a second TempFolder whose write makes no folders.
    std::filesystem::create_directories(docs.root() + "/docs/refpages/vek-ref");
    docs.write("docs/refpages/vek-ref/newobj.vekref.xml",
               "<kvoobject name=\"newobj\"><description>Holds any object &amp; its "
               "&lt;text&gt;</description></kvoobject>");
    // The folder named "docs" itself goes on the search list: the test's folder is there already.
    t_pathid root = path_idfromfoldername((docs.root() + "/docs").c_str());
    ASSERT_EQ(path_addpath(root, 0, 0), 0);
    // The description is decoded from the XML first and then escaped again for the pane, with
    // numbers of four digits: the page's &amp; is read as & and shown as &#0038;. Without the
    // second step the < of the text would be read as markup.
    EXPECT_EQ(explorer_detailstext(S("newobj"), S("object")),
              "<b>newobj</b><br /><br />An object box you type a class into<br /><br />Holds any "
              "object &#0038; its &#0060;text&#0062;");
    path_removepath(root);
}

// The pane's link clicks go to the reference window's class method "showdoc"; any other message
// of the pane is ignored. The clicks go through the real pane, which calls its listener with the
// count and the atoms of the link.
std::vector<std::string> g_showdocs;

// Called as a class method, so the first argument is the class and no object, and it is not used.
// The atoms are kept as text in the order of the calls.
void *fake_showdoc(void *, t_symbol *, t_atom_long ac, t_atom *av) {
    g_showdocs.push_back(atoms_text(ac, av));
    return nullptr;
}

// A class is registered for the whole run, so the fake may already be there from an earlier test,
// or the program may have its own. The method's address tells the two apart, and with the
// program's own the test is skipped.
TEST_F(ExplorerTest, ALinkClickOfTheDetailsPaneShowsTheDocument) {
    if (!class_findbyname(S("nobox"), S("refbarwindow"))) {
        t_class *c = class_new("refbarwindow", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(c, as_method(fake_showdoc), "showdoc", ATOM_LISTARGS, 0);
        class_register(S("nobox"), c);
    }
    if (class_method(class_findbyname(S("nobox"), S("refbarwindow")), S("showdoc")) !=
        as_method(fake_showdoc))
        GTEST_SKIP() << "the program has its own reference window";
    g_showdocs.clear();
    ASSERT_NE(show(), nullptr);
    object_attr_setsym(x->palette, S("selectedname"), S("newobj"));
    t_object *attr = attribute_new("selectedname", S("symbol"), 0, nullptr, nullptr);
    notify(x->palette, "attr_modified", attr);
    object_free(attr);
    ASSERT_EQ(object_attr_getobj(x->details, S("listener")), &x->ob);
    const struct {
        const char *message;
        const char *shown;
    } cases[] = {{"link type tutorial name basics", "type tutorial name basics"},
                 {"object metro", nullptr},
                 {"link", ""}};
    // The word link is taken off and the rest is passed on, so a bare link gives an empty text,
    // while object must call nothing. Removing the last entry and then finding the list empty
    // shows that each link made exactly one call.
    for (const auto &c : cases) {
        object_method(x->details, S("action"), c.message);
        if (c.shown) {
            ASSERT_FALSE(g_showdocs.empty()) << c.message;
            EXPECT_EQ(g_showdocs.back(), c.shown);
            g_showdocs.pop_back();
        }
        EXPECT_TRUE(g_showdocs.empty()) << c.message;
    }
}

// With the program's own reference window, a tutorial link clicked in the details pane ends in
// the documentation window showing that tutorial.
TEST_F(ExplorerTest, ATutorialLinkOfTheDetailsPaneOpensInTheDocumentationWindow) {
    t_class *refbar = class_findbyname(S("nobox"), S("refbarwindow"));
    // The fake class of the test above stays registered once that test has run, so finding the
    // class is not enough: its method must not be the fake one either.
    if (!refbar || class_method(refbar, S("showdoc")) == as_method(fake_showdoc))
        GTEST_SKIP() << "no reference window of the program's own";
    TempFolder docs;
    docs.write("docs/tutorials/vek-tut/explbasics.vektut.xml",
               "<chapter name=\"Explorer basics\"><p>Placing boxes.</p></chapter>");
    t_pathid root = 0;
    char name[MAX_PATH_CHARS];
    ASSERT_EQ(path_frompathname(docs.root().c_str(), &root, name), 0);
    ASSERT_EQ(path_addpath(root, 1, 0), 0);
    ASSERT_NE(show(), nullptr);
    object_attr_setsym(x->palette, S("selectedname"), S("newobj"));
    t_object *attr = attribute_new("selectedname", S("symbol"), 0, nullptr, nullptr);
    notify(x->palette, "attr_modified", attr);
    object_free(attr);
    object_method(x->details, S("action"), "link type tutorial name explbasics");
    t_docwindow *shown = docwindow_shared();
    ASSERT_NE(shown, nullptr) << "the documentation window opened";
    // The address holds the path of the temporary folder, which differs from run to run, so only
    // the file's name is looked for.
    EXPECT_NE(std::string(shown->url->s_name).find("explbasics.vektut.xml"), std::string::npos)
        << shown->url->s_name;
    // The documentation window is shared, so it is freed here; a later test would otherwise meet
    // it with this test's page, whose folder is gone by then.
    object_free(shown);
    path_removepath(root);
}

TEST_F(ExplorerTest, ADoubleClickedEntryBecomesABoxAtTheTargetPointAndTheWindowCloses) {
    t_object *view = make_target();
    settarget(view, 120, 80);
    ASSERT_NE(show(), nullptr);
    EXPECT_EQ(state("makeone"), 0) << "nothing selected";
    object_attr_setsym(x->palette, S("selectedname"), S("print"));
    EXPECT_EQ(state("makeone"), EXPLORER_COMMAND_ENABLED);
    explorer_settings().hideaftercreate = 1;
    // This is the message a double click in the palette sends, with the command's name as its
    // data.
    notify(x->palette, "action", S("makeone"));
    ASSERT_EQ(boxes(target), std::vector<std::string>{"print"});
    t_rect r{};
    jbox_get_patching_rect(jpatcher_get_firstobject(target), &r);
    EXPECT_EQ(r.x, 120);
    EXPECT_EQ(r.y, 80);
    EXPECT_NE(x->patcher, nullptr) << "closed later, not at once";
    // The close is deferred, so the queue has to be served inside the loop. Without sched_dequeue
    // the window might still be open when the time runs out.
    EXPECT_TRUE(run_loop_until(
        [&] {
            sched_dequeue();
            return x->patcher == nullptr;
        },
        5000));
    // Closing also forgets the target view and its point, so the next opening does not place a box
    // by old coordinates.
    EXPECT_EQ(x->target, nullptr);
    EXPECT_EQ(x->targetpoint.x, 0);
}

TEST_F(ExplorerTest, InASidebarMakeoneNeverClosesTheWindow) {
    t_object *view = make_target();
    ASSERT_NE(show(), nullptr);
    // Having an owner view is what makes this explorer a sidebar. The option to close after
    // creating keeps its tick but is no longer enabled, so its state is exactly 2.
    x->ownerpatcherview = view;
    explorer_settings().hideaftercreate = 1;
    EXPECT_EQ(state("explorer_option_hideaftercreate"), EXPLORER_COMMAND_TICKED);
    object_attr_setsym(x->palette, S("selectedname"), S("print"));
    command("makeone");
    EXPECT_EQ(boxes(target), std::vector<std::string>{"print"});
    sched_dequeue(); // where a deferred close would run
    EXPECT_NE(x->patcher, nullptr);
    // Cleared before TearDown, so the explorer is freed without the borrowed view.
    x->ownerpatcherview = nullptr;
}

// Two ways to have no target are tried in turn: the view is locked, then no window is active. In
// each, the command is sent although its state is 0, since it must check for itself and not rely
// on the menu being greyed out.
TEST_F(ExplorerTest, ALockedOrMissingTargetMakesNothing) {
    t_object *view = make_target();
    ASSERT_NE(show(), nullptr);
    object_attr_setsym(x->palette, S("selectedname"), S("print"));
    set_locked(view, true);
    EXPECT_EQ(state("makeone"), 0);
    command("makeone");
    object_attr_setobj(S("vek")->s_thing, S("activenonfloatingwindow"), nullptr);
    EXPECT_EQ(state("makeone"), 0);
    command("makeone");
    EXPECT_TRUE(boxes(target).empty());
}

// The window placed by the target point: below it, above it when only there is room, else
// below and shortened to the display; never nearer the display's left edge than 10.
TEST_F(ExplorerTest, TheFloatingWindowIsPlacedBelowAboveOrShortenedByTheTargetPoint) {
    // Below means 40 under the point and centred on it: (600, 200) with a width of 400 gives x
    // 400, y 240. At y 659 the window ends at 999 and fits; at 660 it would end at 1000 and goes
    // above, to 660 - 300 - 50 = 310. A height of 700 at y 500 fits on neither side: it starts at
    // 540 and is cut to 450, ending at 990.
    const t_rect display{0, 0, 1280, 1000};
    const struct {
        t_rect window;
        t_pt at;
        t_rect placed;
    } cases[] = {
        {{100, 100, 400, 300}, {600, 200}, {400, 240, 400, 300}}, // below
        {{100, 100, 400, 300}, {600, 659}, {400, 699, 400, 300}}, // just fits below
        {{100, 100, 400, 300}, {600, 660}, {400, 310, 400, 300}}, // above
        {{100, 100, 400, 300}, {100, 900}, {10, 550, 400, 300}},  // above, at the left edge
        {{100, 100, 400, 700}, {600, 500}, {400, 540, 400, 450}}, // shortened
        {{100, 100, 400, 300}, {600, 349}, {400, 389, 400, 300}}, // below before above
    };
    for (const auto &c : cases) {
        const t_rect r = explorer_placebelow(c.window, c.at, display);
        EXPECT_EQ(r.x, c.placed.x) << c.at.x << " " << c.at.y;
        EXPECT_EQ(r.y, c.placed.y) << c.at.x << " " << c.at.y;
        EXPECT_EQ(r.width, c.placed.width) << c.at.x << " " << c.at.y;
        EXPECT_EQ(r.height, c.placed.height) << c.at.x << " " << c.at.y;
    }
}

TEST_F(ExplorerTest, ATargetPointOfZeroLeavesTheWindowWhereItWas) {
    t_object *view = make_target();
    explorer_settings().movebelowtarget = 1;
    // Only x is 0 here, and y is 120: one coordinate of zero is enough for the point to count as
    // not set, even with movebelowtarget on.
    settarget(view, 0, 120);
    ASSERT_NE(show(), nullptr);
    t_rect r{};
    object_attr_get_rect(x->patcher, S("defrect"), &r);
    EXPECT_EQ(r.x, explorer_settings().rect[0]);
    EXPECT_EQ(r.y, explorer_settings().rect[1]);
}

TEST_F(ExplorerTest, AViewsExplorerMessageOpensTheFloatingExplorerWithItsPalette) {
    t_object *view = make_target();
    t_atom point[2];
    atom_setfloat(point, 30);
    atom_setfloat(point + 1, 45);
    object_method_typed(view, S("explorer"), 2, point, nullptr);
    // The shared floating explorer is found through the symbol's s_thing and is another object
    // than the fixture's x, which stays unshown in this test.
    auto *floating = reinterpret_cast<t_explorer *>(S("##explorer##")->s_thing);
    ASSERT_NE(floating, nullptr);
    EXPECT_EQ(object_classname(&floating->ob), S("explorer"));
    EXPECT_EQ(floating->target, view);
    EXPECT_EQ(floating->targetpoint.x, 30);
    ASSERT_NE(floating->patcher, nullptr);
    ASSERT_NE(floating->palette, nullptr);
    EXPECT_TRUE(run_loop_until(
        [&] {
            t_object *w = nullptr;
            object_method(floating->view, S("getwind"), &w);
            // The view may have no window yet on the first polls, so w is tested before it is
            // asked whether it is visible.
            return w && object_attr_getchar(w, S("visible"));
        },
        5000));
    // Only the window is closed. The floating explorer itself lives on, which is why its fields
    // can still be read below.
    object_free(floating->patcher);
    EXPECT_EQ(floating->patcher, nullptr);
    EXPECT_EQ(floating->target, nullptr);
}

TEST_F(ExplorerTest, InsertincenterPlacesTheBoxInTheMiddleOfTheVisibleCanvasAsOneStep) {
    t_object *view = make_target();
    t_atom args[2];
    atom_setsym(args, S("print"));
    atom_setlong(args + 1, 1);
    object_method_typed(view, S("insertincenter"), 2, args, nullptr);
    ASSERT_EQ(boxes(target), std::vector<std::string>{"print"});
    t_rect visible{}, r{};
    object_method(view, S("getvisiblecanvasrect"), &visible);
    jbox_get_patching_rect(jpatcher_get_firstobject(target), &r);
    // The box's top left corner, not its middle, lands on the centre: a visible canvas from 0 with
    // a width of 400 gives x 200.
    EXPECT_EQ(r.x, visible.x + visible.width / 2);
    EXPECT_EQ(r.y, visible.y + visible.height / 2);
    // A single undo must take the whole insertion back; had it been recorded in several steps, the
    // box would still be there.
    undo_last(target);
    EXPECT_TRUE(boxes(target).empty());
}

} // namespace
