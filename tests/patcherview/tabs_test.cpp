// patcher tabs in a window: the tab bar comes with the first tabbed subpatcher, shows each tab
// patcher in a view of its own (the window's own patcher in the window's view), keeps views
// across refreshes, switches content, and goes with the last tab.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/menus/jmenu_internal.h"
#include "patcherview/frame/patcherframecomponent.h"
#include "patcherview/tabs/patchertabbedcomponent.h"
#include "patcherview/tabs/tabactionmenu.h"
#include "runtime/host/nativecall.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcherview/canvas_test_support.h"
#include "vek_jbox.h"
#include "vek_jpatcher.h"
#include "vek_sysmem.h"

using namespace canvastest;

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

class TabsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        patcher = new_patcher();
        object_attr_setsym(patcher, S("title"), S("Main"));
    }
    void TearDown() override { object_free(patcher); }

    // An object box holding a subpatcher ("p <name>") at x, in the patcher or in the given one.
    t_object *subpatcher(const char *name, double x, t_object *in = nullptr) {
        return new_subpatcher(in ? in : patcher, name, x);
    }
    void show() {
        t_atom av[2];
        atom_setobj(av, patcher);
        atom_setsym(av + 1, S("jwind"));
        view = static_cast<t_object *>(object_new_typed(S("nobox"), S("patcherview"), 2, av));
        object_method(view, S("getframecomponent"), &frame);
        object_method(view, S("vis"));
        ASSERT_TRUE(run_loop_until([this] { return frame->isShowing(); }, 5000));
        frame->getTopLevelComponent()->setBounds(100, 100, 500, 400);
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        PatcherTabbedComponent *tabs = frame->getTabbedComponent();
        for (int i = 0; tabs && i < tabs->getNumTabs(); ++i)
            out.push_back(tabs->getTabNames()[i].toStdString());
        return out;
    }

    t_object *patcher = nullptr;
    t_object *view = nullptr;
    PatcherFrameComponent *frame = nullptr;
};

TEST_F(TabsTest, TheFirstTabbedSubpatcherBringsTheBarAndTheLastTakesItAway) {
    t_object *one = subpatcher("one", 10);
    t_object *two = subpatcher("two", 100);
    ASSERT_TRUE(one && two);
    show();
    EXPECT_EQ(frame->getTabbedComponent(), nullptr);
    EXPECT_EQ(&frame->getCentre(), frame->getPatcherComponent());
    object_attr_setlong(two, S("showontab"), 1);
    object_attr_setlong(one, S("showontab"), 1);
    PatcherTabbedComponent *tabs = frame->getTabbedComponent();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(&frame->getCentre(), tabs);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Main (root)", "one", "two"}));
    // The root tab shows the window's own view and its patcher component.
    EXPECT_EQ(tabs->getTabView(0), view);
    EXPECT_EQ(tabs->getTabContentComponent(0), frame->getPatcherComponent());
    t_object *oneview = tabs->getTabView(1);
    ASSERT_NE(oneview, nullptr);
    EXPECT_NE(oneview, view);
    EXPECT_EQ(object_attr_getobj(oneview, S("patcher")), one);
    // Switching shows the tab's patcher.
    tabs->setCurrentTabIndex(1);
    EXPECT_EQ(tabs->getCurrentTabView(), oneview);
    EXPECT_TRUE(tabs->getCurrentContentComponent()->isShowing());
    EXPECT_FALSE(frame->getPatcherComponent()->isShowing());
    // A renamed tab keeps its view and stays current.
    object_attr_setsym(one, S("title"), S("uno"));
    EXPECT_EQ(titles(), (std::vector<std::string>{"Main (root)", "uno", "two"}));
    EXPECT_EQ(tabs->getTabView(1), oneview);
    EXPECT_EQ(tabs->getCurrentTabIndex(), 1);
    // The current tab's object goes: the first tab is selected.
    object_attr_setlong(one, S("showontab"), 0);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Main (root)", "two"}));
    EXPECT_EQ(tabs->getCurrentTabIndex(), 0);
    EXPECT_TRUE(frame->getPatcherComponent()->isShowing());
    object_attr_setlong(two, S("showontab"), 0);
    EXPECT_EQ(frame->getTabbedComponent(), nullptr);
    EXPECT_EQ(&frame->getCentre(), frame->getPatcherComponent());
    EXPECT_TRUE(frame->getPatcherComponent()->isShowing());
}

TEST_F(TabsTest, TheTabBarLiesAboveThePatcherInTheWindow) {
    t_object *one = subpatcher("one", 10);
    ASSERT_NE(one, nullptr);
    show();
    const juce::Rectangle<int> before = frame->getPatcherComponent()->getScreenBounds();
    object_attr_setlong(one, S("showontab"), 1);
    ASSERT_NE(frame->getTabbedComponent(), nullptr);
    const juce::Rectangle<int> after = frame->getPatcherComponent()->getScreenBounds();
    EXPECT_EQ(after.getY(), before.getY() + PatcherTabbedComponent::kTabBarDepth);
    EXPECT_EQ(after.getBottom(), before.getBottom());
}

// The tab action menu's definition as a test gives it, and the calls that asked for it.
std::vector<TabMenuDefinitionItem> &test_definition() {
    static std::vector<TabMenuDefinitionItem> items;
    return items;
}
std::vector<std::string> &asked_menus() {
    static std::vector<std::string> asked;
    return asked;
}
std::vector<TabMenuDefinitionItem> test_lister(t_symbol *menu) {
    asked_menus().push_back(menu->s_name);
    return test_definition();
}

// Puts the test's lister in place for one test and the previous one back.
class ListerScope {
  public:
    ListerScope() : kept(tabactionmenu_setlister(test_lister)) {
        asked_menus().clear();
        test_definition().clear();
    }
    ~ListerScope() { tabactionmenu_setlister(kept); }
    ListerScope(const ListerScope &) = delete;
    ListerScope &operator=(const ListerScope &) = delete;

  private:
    TabMenuLister kept;
};

// A view that lists entries for the message "tmentries" (with a title) and "tmuntitled", and
// remembers the messages a choice sends it.
struct MenuView {
    t_object ob;
    std::vector<std::string> *heard;
};

void *menuview_entries(MenuView *, t_atom_long *count, t_tabmenuentry **entries, t_symbol **title) {
    const t_tabmenuentry given[] = {
        {S("metro"), S("object"), S("the beat")},     // " metro - the beat"
        {S("song.vekpat"), S("patcher"), S("Songs")}, // the detail alone
        {S("plain"), S("object"), S("")},             // the name
        {S("nodetail"), S("patcher"), nullptr},       // the name
    };
    *count = 4;
    *entries = static_cast<t_tabmenuentry *>(sysmem_newptr(sizeof given));
    for (int i = 0; i < 4; ++i)
        (*entries)[i] = given[i];
    *title = S("Recent");
    return nullptr;
}

void *menuview_untitled(MenuView *, t_atom_long *count, t_tabmenuentry **entries, t_symbol **) {
    *count = 1;
    *entries = static_cast<t_tabmenuentry *>(sysmem_newptr(sizeof(t_tabmenuentry)));
    (*entries)[0] = {S("only"), S("object"), nullptr};
    return nullptr;
}

void *menuview_heard(MenuView *x, t_symbol *s, t_atom_long ac, t_atom *av) {
    std::string text = s->s_name;
    for (t_atom_long i = 0; i < ac; ++i)
        text += std::string(" ") + atom_getsym(av + i)->s_name;
    x->heard->push_back(text);
    return nullptr;
}

MenuView *new_menuview(std::vector<std::string> *heard) {
    static t_class *c = [] {
        t_class *k = class_new("tabstest_menuview", nullptr, nullptr, sizeof(MenuView), nullptr, 0);
        class_addmethod(k, as_method(menuview_entries), "tmentries", ATOM_CCALL, 0);
        class_addmethod(k, as_method(menuview_untitled), "tmuntitled", ATOM_CCALL, 0);
        for (const char *name : {"tmopen", "tmplain", "tmother"})
            class_addmethod(k, as_method(menuview_heard), name, ATOM_LISTARGS, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    auto *x = static_cast<MenuView *>(object_alloc(c));
    x->heard = heard;
    return x;
}

TEST(TabActionMenuTest, ItemsFollowTheDefinitionWithTheEntriesTheViewLists) {
    ListerScope lister;
    test_definition() = {
        {false, S("tmplain"), S("Plain"), S("")},
        {true, nullptr, nullptr, nullptr},
        {false, S("tmopen"), S("Open"), S("tmentries")},
        {false, S("tmother"), S("Other"), S("tmuntitled")},
        {false, S("tmnone"), S("None"), S("tmnosuchlist")}, // the view lists nothing
    };
    std::vector<std::string> heard;
    MenuView *view = new_menuview(&heard);
    {
        const TabActionMenu menu(&view->ob);
        EXPECT_EQ(asked_menus(), std::vector<std::string>{"tab_actionmenu"});
        EXPECT_EQ(menu.getHeaders(), std::vector<std::string>{"Recent"});
        struct Row {
            std::string text;
            std::string sent; // what choosing the item sends the view
        };
        const std::vector<Row> rows = {
            {"Plain", "tmplain"},
            {" metro - the beat", "tmopen metro object"},
            {"Songs", "tmopen song.vekpat patcher"},
            {"plain", "tmopen plain object"},
            {"nodetail", "tmopen nodetail patcher"},
            {"only", "tmother only object"},
        };
        ASSERT_EQ(menu.getChoices().size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const TabActionMenu::Choice &c = menu.getChoices()[i];
            SCOPED_TRACE(rows[i].text);
            EXPECT_EQ(c.text, rows[i].text);
            heard.clear();
            menu.choose(c.id);
            EXPECT_EQ(heard, std::vector<std::string>{rows[i].sent});
        }
        heard.clear();
        menu.choose(0); // dismissed
        menu.choose(static_cast<t_atom_long>(rows.size()) + 1);
        EXPECT_TRUE(heard.empty());
    }
    object_free(&view->ob);
}

// The "?" tab asks for the menu (here empty, so nothing pops up) without becoming the shown tab.
TEST_F(TabsTest, TheQuestionTabAsksForTheActionMenuAndKeepsTheShownTab) {
    ListerScope lister;
    t_object *one = subpatcher("one", 10);
    t_object *menu = subpatcher("?", 100);
    ASSERT_TRUE(one && menu);
    show();
    object_attr_setlong(one, S("showontab"), 1);
    object_attr_setlong(menu, S("showontab"), 1);
    PatcherTabbedComponent *tabs = frame->getTabbedComponent();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(titles(), (std::vector<std::string>{"Main (root)", "one", "?"}));
    tabs->setCurrentTabIndex(1);
    juce::Component *shown = tabs->getCurrentContentComponent();
    juce::TabBarButton *question = tabs->getTabbedButtonBar().getTabButton(2);
    ASSERT_NE(question, nullptr);
    question->triggerClick();
    ASSERT_TRUE(run_loop_until([] { return !asked_menus().empty(); }, 5000));
    EXPECT_EQ(asked_menus(), std::vector<std::string>{"tab_actionmenu"});
    EXPECT_EQ(tabs->getCurrentTabIndex(), 1);
    EXPECT_EQ(tabs->getCurrentContentComponent(), shown);
    EXPECT_TRUE(tabs->getTabbedButtonBar().getTabButton(1)->getToggleState());
    EXPECT_FALSE(question->getToggleState());
    // A right click on an ordinary tab opens no menu either.
    asked_menus().clear();
    tabs->popupMenuClickOnTab(1, "one");
    EXPECT_TRUE(asked_menus().empty());
}

// The parents menu lists the patchers above the view's, the top-level one first, without the
// brackets of subpatcher titles, then an empty separating entry.
TEST_F(TabsTest, ListparentsFillsTheMenuWithTheParentChain) {
    const MenuTablesScope tables;
    t_object *one = subpatcher("[one]", 10);
    ASSERT_NE(one, nullptr);
    t_object *two = subpatcher("[[two]]", 10, one);
    ASSERT_NE(two, nullptr);
    t_object *three = subpatcher("three", 10, two);
    ASSERT_NE(three, nullptr);
    struct Case {
        t_object *shown;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {patcher, {""}},
        {one, {"Main", ""}},
        {three, {"Main", "one", "two", ""}},
    };
    t_jcommand *cmd = jcommand_new(S("tabstest_openparents"), S("Parents"), S("window"), nullptr,
                                   S("listparents"), nullptr, nullptr, "", 0, 0, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, 0, nullptr);
    for (const Case &c : cases) {
        t_object *v = new_view(c.shown);
        ASSERT_NE(v, nullptr);
        t_jmenu *menu = jmenu_new(S("tabstest_parents"), S("Parents"), nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, 0, 0, nullptr);
        object_method(v, S("listparents"), menu, cmd);
        std::vector<std::string> texts;
        for (const t_jmenuitem *item : *menu->items)
            texts.push_back(item->kind == JMENUITEM_SEPARATOR ? "-" : item->text);
        EXPECT_EQ(texts, c.texts);
        object_free(&menu->ob);
        object_free(v);
    }
}

} // namespace
