// drop tests: items of the object palettes and of the query list dragged onto a patcher view
// through the view's drag target: the view's interest, the drop highlight, the clue, and the box
// made at the drop point as one undoable step, told to the drag's source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcher/jdrag.h"
#include "patcherview/patchercomponent.h"
#include "tests/patcherview/canvas_test_support.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/palette_test_support.h"
#include "tools/clue.h"
#include "ui/palette/iconpalette.h"
#include "ui/palette/obc.h"
#include "ui/querylist/querylist.h"
#include "vek.h"

using namespace canvastest;

namespace {

// An unlocked view of 400 x 300 (no window) and, in a patcher of their own, the drag sources:
// an "obc" filtered by the test table, an "iconpalette" and a "querylist".
class DropTest : public ::testing::Test {
  protected:
    void SetUp() override {
        obc_initclass();
        iconpalette_initclass();
        querylist_initclass();
        ASSERT_EQ(palette_readtable(folder, fixture_table()), 0);
        patcher = new_patcher();
        view = new_view(patcher);
        patchercomponent(view).setSize(400, 300);
        set_locked(view, false);
        sources = new_patcher();
        client = listener_new(&heard);
    }
    void TearDown() override {
        for (t_object *b : attached)
            object_detach_byptr(client, b);
        object_free(client);
        object_free(sources);
        object_free(patcher);
        qlookup_free();
    }

    t_object *source(const char *classname) {
        t_object *b = new_classbox(sources, classname, 300);
        EXPECT_NE(b, nullptr) << classname;
        object_attach_byptr_register(client, b, S("box"));
        attached.push_back(b);
        return b;
    }
    // The description of the obc's item of the section.
    juce::String obcdrag(const char *section, int item) {
        auto *x = reinterpret_cast<t_obc *>(source("obc"));
        lastobc = x;
        object_method(x, S("newpatcherview"), nullptr);
        palette_filter(x, {});
        juce::SparseSet<int> items;
        items.addRange({item, item + 1});
        t_palettesection *s = palettesection_find(x->sections, x->count, S(section));
        return x->component->model().getDragSourceDescription(s, items).toString();
    }
    // The description the icon palette gives while the named icon is selected.
    juce::String icondrag(const char *action) {
        auto *x = reinterpret_cast<t_iconpalette *>(source("iconpalette"));
        object_attr_setsym(&x->b.b_ob, S("selectedname"), S(action));
        return listfamily_dragdescription(listfamily_newdrag(x->drag, &x->b.b_ob, false));
    }
    // The description of a query list row of the name and role.
    juce::String querydrag(const char *name, const char *role) {
        auto *x = reinterpret_cast<t_querylist *>(source("querylist"));
        t_listsection &s = x->sections->front();
        s.items.push_back({S(name), S(role), "", true});
        s.filtered = 1;
        object_method(x, S("newpatcherview"), nullptr);
        QueryList model(x);
        juce::SparseSet<int> items;
        const int last = static_cast<int>(s.items.size()) - 1;
        items.addRange({last, last + 1});
        return model.getDragSourceDescription(&s, items).toString();
    }

    std::vector<t_object *> boxes() const {
        std::vector<t_object *> all;
        for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
            all.push_back(b);
        return all;
    }
    static std::string text(t_object *box) {
        t_object *field = object_attr_getobj(box, S("textfield"));
        const auto *t =
            field ? static_cast<const char *>(object_method(field, S("getptr"))) : nullptr;
        return t ? t : "";
    }
    static juce::DragAndDropTarget::SourceDetails details(const juce::String &text, int x, int y) {
        return {juce::var(text), nullptr, {x, y}};
    }
    void undo() { object_method(object_attr_getobj(patcher, S("controller")), S("undo")); }

    TempFolder folder;
    t_object *patcher = nullptr;
    t_object *view = nullptr;
    t_object *sources = nullptr;
    t_object *client = nullptr;
    t_obc *lastobc = nullptr;
    std::vector<t_object *> attached;
    std::vector<std::string> heard;
};

TEST_F(DropTest, EachSourcesItemBecomesABoxAtTheDropPointInOneUndoableStep) {
    struct Case {
        const char *what;
        juce::String description;
        const char *text;
    };
    const Case cases[] = {
        {"obc", obcdrag("Lists", 1), "unpack"},
        {"iconpalette", icondrag("toggle @size 20"), "toggle @size 20"},
        {"querylist", querydrag("metro", "object"), "metro"},
    };
    PatcherComponent &pc = patchercomponent(view);
    for (const Case &c : cases) {
        heard.clear();
        juce::DragAndDropTarget::SourceDetails d = details(c.description, 140, 75);
        ASSERT_TRUE(pc.isInterestedInDragSource(d)) << c.what;
        pc.itemDragEnter(d);
        EXPECT_TRUE(pc.isDragHighlighted()) << c.what;
        pc.itemDragMove(d);
        pc.itemDropped(d);
        EXPECT_FALSE(pc.isDragHighlighted()) << c.what;
        std::vector<t_object *> made = boxes();
        ASSERT_EQ(made.size(), 1u) << c.what;
        EXPECT_EQ(object_classname(made[0]), S("newobj")) << c.what;
        EXPECT_EQ(text(made[0]), c.text) << c.what;
        t_rect r{};
        jbox_get_patching_rect(made[0], &r);
        EXPECT_EQ(r.x, 140) << c.what;
        EXPECT_EQ(r.y, 75) << c.what;
        EXPECT_EQ(std::count(heard.begin(), heard.end(), "dragobjectcreated"), 1) << c.what;
        undo();
        EXPECT_TRUE(boxes().empty()) << c.what;
    }
}

TEST_F(DropTest, TheClueTellsWhatTheDropWouldMake) {
    PatcherComponent &pc = patchercomponent(view);
    juce::DragAndDropTarget::SourceDetails d = details(obcdrag("Lists", 0), 10, 10);
    ASSERT_TRUE(pc.isInterestedInDragSource(d));
    t_jdrag *drag = jdrag_fromstring(d.description.toString().toRawUTF8());
    EXPECT_EQ(DragRecipient::clueHeadline(drag, patcher), "Drag object to patcher");
    EXPECT_EQ(DragRecipient::clueText(drag, false), "Create a new instance of pack");
    EXPECT_EQ(DragRecipient::clueText(drag, true), "Create a new instance of pack");
}

TEST_F(DropTest, ALockedViewOrAStaleDescriptionTakesNoDrop) {
    PatcherComponent &pc = patchercomponent(view);
    juce::String live = obcdrag("Lists", 0);
    set_locked(view, true);
    EXPECT_FALSE(pc.isInterestedInDragSource(details(live, 10, 10)));
    set_locked(view, false);
    juce::String stale = live;
    palette_filter(lastobc, {}); // new items: the drag of the old ones goes
    for (const juce::String &text : {stale, juce::String("deadbeef"), juce::String("")}) {
        EXPECT_FALSE(pc.isInterestedInDragSource(details(text, 10, 10))) << text;
        pc.itemDropped(details(text, 10, 10));
    }
    EXPECT_TRUE(boxes().empty());
}

} // namespace

namespace {

// A query list's double click hands its clients a drag of the row ("fakedrag"); the object
// explorer passes it to the view it aims at as "dragincenter", which drops it in the middle of
// the visible canvas. Only a live drag counts, and a locked view takes none.
TEST_F(DropTest, ADragInTheCentreMakesItsBoxInTheMiddleOfTheVisibleCanvas) {
    juce::String description = querydrag("metro", "object");
    t_jdrag *drag = jdrag_fromstring(description.toRawUTF8());
    ASSERT_NE(drag, nullptr);
    set_locked(view, true);
    object_method(view, S("dragincenter"), drag);
    EXPECT_TRUE(boxes().empty());
    set_locked(view, false);
    object_method(view, S("dragincenter"), view); // not a drag
    EXPECT_TRUE(boxes().empty());
    object_method(view, S("dragincenter"), drag);
    std::vector<t_object *> made = boxes();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(text(made[0]), "metro");
    const juce::Rectangle<double> visible = patchercomponent(view).getVisibleCanvasRect();
    t_rect r{};
    jbox_get_patching_rect(made[0], &r);
    EXPECT_EQ(r.x, static_cast<long>(visible.getCentreX()));
    EXPECT_EQ(r.y, static_cast<long>(visible.getCentreY()));
    undo();
    EXPECT_TRUE(boxes().empty());
}

} // namespace
