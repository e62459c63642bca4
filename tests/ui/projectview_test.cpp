// projectview tests, on a virtual display: the tree shows the model's categories and rows (the
// demonstration model when the box has none), rows are painted by their flags, Backspace and
// Delete ask the model to delete the selected row without consuming the key, the selection
// follows "restoreselection" and "deselect", and rows hand out drag records the drop side trusts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/projects/project_internal.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/storage/project_test_support.h"
#include "ui/projectview/projectview.h"
#include "vek.h"

namespace {

// Drives a projectview box through its whole path: SetUp makes a patcher, show puts a box in it,
// and the test then acts on tree items or sends the box messages and reads the outcome back. The
// helper tree() walks the rows on screen but asks the model for their names, so it also checks
// that the category and index held by a row still resolve. Patcher and box are shared through the
// fixture, and show has to run first because the other helpers dereference the box.
// ProjectModelView reuses all this with a project on disk as the model.
class ProjectViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        projectview_initclass();
        patcher = new_patcher();
    }
    void TearDown() override {
        // The reset comes before the patcher is freed because its message goes through the box
        // inside that patcher. If show failed or was not called, box is null and there is nothing
        // to send to.
        if (box) setsize(22); // the row height is the program's, not the box's
        object_free(patcher);
    }

    void setsize(double height) {
        t_atom a;
        atom_setfloat(&a, height);
        object_method_typed(&box->b.b_ob, gensym("size"), 1, &a, nullptr);
    }

    // A box of the model named (none: the box makes its own) with a component of the size.
    ProjectViewComponent *show(const char *model, int width = 300, int height = 460) {
        // The object is left open so that a model key can follow; the closing brace is added in
        // the new_box call. The model name goes in unescaped, so it must not contain quotes or
        // backslashes.
        std::string json = R"({"vekclass": "projectview", "patching_rect": [0, 0, 300, 460])";
        if (model) json += std::string(", \"model\": \"") + model + "\"";
        box = reinterpret_cast<t_projectview *>(new_box(patcher, json + "}"));
        // ASSERT_NE would not compile here, since it returns without a value; hence the
        // expectation followed by an explicit null return.
        EXPECT_NE(box, nullptr);
        if (!box) return nullptr;
        object_method(&box->b.b_ob, gensym("newpatcherview"), nullptr);
        box->component->setSize(width, height);
        return box->component;
    }

    struct Header {
        std::string title;
        std::vector<std::string> rows;
    };
    std::vector<Header> tree() {
        std::vector<Header> out;
        ProjectCategoryHeaderItem &root = box->component->rootitem();
        // The casts below are unchecked and rely on a tree of exactly two levels: headers under
        // the hidden root, rows under headers.
        for (int i = 0; i < root.getNumSubItems(); ++i) {
            auto *h = static_cast<ProjectCategoryHeaderItem *>(root.getSubItem(i));
            Header header{h->title().toStdString(), {}};
            for (int j = 0; j < h->getNumSubItems(); ++j) {
                auto *item = static_cast<ProjectItem *>(h->getSubItem(j));
                t_symbol *name = nullptr, *kind = nullptr;
                t_atom_long flags = 0;
                object_method(box->model, gensym("getitemincategory"), item->category(),
                              item->index(), &name, &kind, &flags);
                header.rows.push_back(name->s_name);
            }
            out.push_back(header);
        }
        return out;
    }
    // Gives null when the header or row does not exist. Fetch the item anew after a refresh or a
    // deletion instead of keeping the pointer, because the tree is rebuilt.
    ProjectItem *item(int header, int row) {
        juce::TreeViewItem *h = box->component->rootitem().getSubItem(header);
        return h ? dynamic_cast<ProjectItem *>(h->getSubItem(row)) : nullptr;
    }
    bool press(int code) { return box->component->keyPressed(juce::KeyPress(code)); }

    t_jpatcher *patcher = nullptr;
    t_projectview *box = nullptr;
};

TEST_F(ProjectViewTest, ABoxWithoutAModelShowsTheDemonstrationModel) {
    show(nullptr);
    ASSERT_NE(box->model, nullptr);
    EXPECT_STREQ(object_classname(box->model)->s_name, "pv_fakedata");
    std::vector<Header> t = tree();
    // Asserted, not just expected, because the loop below indexes four entries.
    ASSERT_EQ(t.size(), 4u);
    const char *titles[] = {"PATCHERS", "MEDIA", "CODE", "SETTINGS"};
    const size_t rows[] = {3, 4, 5, 3};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(t[i].title, titles[i]);
        EXPECT_EQ(t[i].rows.size(), rows[i]) << titles[i];
    }
    EXPECT_EQ(t[0].rows[0], "toplevel.vekpat");
    EXPECT_EQ(t[3].rows[2], "Preview Image");
    juce::TreeView &view = box->component->tree();
    EXPECT_FALSE(view.isRootItemVisible());
    EXPECT_EQ(view.getIndentSize(), 25);
    EXPECT_TRUE(view.areItemsOpenByDefault());
}

// An unknown name falls back to the demonstration model, so the box still has something to show
// and model is not null.
TEST_F(ProjectViewTest, AModelIsTakenOnlyByTheNameOfARegisteredObject) {
    show("no such model");
    EXPECT_STREQ(object_classname(box->model)->s_name, "pv_fakedata");
}

TEST_F(ProjectViewTest, DeleteAndBackspaceAskTheModelAndAreNotConsumed) {
    show(nullptr);
    // The second argument clears any other selection first, so the key acts on this row alone. The
    // first of four media rows goes and the three named below remain.
    item(1, 0)->setSelected(true, true);
    EXPECT_FALSE(press(juce::KeyPress::backspaceKey));
    EXPECT_EQ(tree()[1].rows,
              (std::vector<std::string>{"dogbark.wav", "bball.mov", "sweater.png"}));
    // The CODE header starts with five rows, so index 4 is the last one and four are left. The key
    // 'a' must then leave the count at four.
    item(2, 4)->setSelected(true, true);
    EXPECT_FALSE(press(juce::KeyPress::deleteKey));
    EXPECT_EQ(tree()[2].rows.size(), 4u);
    EXPECT_FALSE(press('a')) << "other keys go on too";
    EXPECT_EQ(tree()[2].rows.size(), 4u);
    box->component->deselect();
    EXPECT_FALSE(press(juce::KeyPress::deleteKey));
    EXPECT_EQ(tree()[0].rows.size(), 3u) << "without a selected row nothing is deleted";
}

TEST_F(ProjectViewTest, SelectionFollowsRestoreAndDeselectAndSurvivesARefresh) {
    show(nullptr);
    // The arguments pass through a variable argument list, so they are cast to t_atom_long to give
    // the receiver the width it reads. Category 2 and index 3 mean the fourth row under the third
    // header.
    object_method(&box->b.b_ob, gensym("restoreselection"), static_cast<t_atom_long>(2),
                  static_cast<t_atom_long>(3));
    ASSERT_TRUE(item(2, 3)->isSelected());
    object_method(&box->b.b_ob, gensym("refresh"));
    EXPECT_TRUE(item(2, 3)->isSelected()) << "the rebuilt tree selects the same row";
    // One call has a category below zero, the other an index far beyond the rows of MEDIA; neither
    // may clear or move the selection made earlier.
    object_method(&box->b.b_ob, gensym("restoreselection"), static_cast<t_atom_long>(-1),
                  static_cast<t_atom_long>(0));
    object_method(&box->b.b_ob, gensym("restoreselection"), static_cast<t_atom_long>(1),
                  static_cast<t_atom_long>(40));
    EXPECT_TRUE(item(2, 3)->isSelected()) << "indices out of range change nothing";
    object_method(&box->b.b_ob, gensym("deselect"));
    EXPECT_EQ(box->component->tree().getNumSelectedItems(), 0);
    // Only the rows follow the new size: they go to 30 while the header stays at 22. TearDown puts
    // the row height back for the tests that follow.
    setsize(30);
    EXPECT_EQ(item(0, 0)->getItemHeight(), 30);
    EXPECT_EQ(box->component->rootitem().getSubItem(0)->getItemHeight(), 22)
        << "headers keep their height";
}

// Samples halfway down the row, so the caller picks an x clear of the text to get the background.
juce::Colour pixel(const juce::Image &image, juce::Rectangle<int> row, int x) {
    return image.getPixelAt(x, row.getCentreY());
}

// The rectangle must lie inside the painted part of the image: a point outside it reads as
// transparent black, has brightness 0 and would count as dark.
int dark_pixels(const juce::Image &image, juce::Rectangle<int> r) {
    int n = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            if (image.getPixelAt(x, y).getBrightness() < 0.4f) ++n;
    return n;
}

TEST_F(ProjectViewTest, HeadersAndRowsArePaintedByTheirFlags) {
    ProjectViewComponent *c = show(nullptr);
    // Selected before the snapshot, so that one image shows both the selected and the plain
    // background.
    item(0, 1)->setSelected(true, true);
    juce::Image image;
    // The tree lays its rows out on the message loop.
    ASSERT_TRUE(run_loop_until(
        [&] {
            image = c->createComponentSnapshot(c->getLocalBounds(), true);
            // The point lies near the right edge, halfway down the 22-pixel bar of the first
            // header. Until that bar is painted it is not opaque, and the snapshot is taken again;
            // the image that passes is the one examined below.
            return image.getPixelAt(290, 11).getAlpha() == 255;
        },
        30000));
    juce::TreeViewItem *header = c->rootitem().getSubItem(0);
    // The header's position spans its open rows too; its own bar is the first 22 pixels.
    juce::Rectangle<int> bar = header->getItemPosition(false).withHeight(header->getItemHeight());
    EXPECT_EQ(header->getItemHeight(), 22);
    // Counting dark pixels shows that text is there without depending on the font's exact shapes.
    EXPECT_GT(dark_pixels(image, bar.withWidth(100)), 20) << "the header's title is drawn";
    EXPECT_NE(pixel(image, bar, 280), juce::Colours::white) << "the header bar is drawn";
    const juce::Colour even(243, 246, 249), selected(70, 136, 197);
    struct Case {
        int row;
        juce::Colour background;
    } cases[] = {{0, even}, {1, selected}, {2, even}};
    // Rows 0 and 2 get the even shade, while row 1 shows the selection colour in place of its own.
    // The odd background therefore has to be read from another header, below.
    for (const Case &k : cases) {
        juce::Rectangle<int> r = item(0, k.row)->getItemPosition(false);
        EXPECT_EQ(pixel(image, r, 290), k.background) << "row " << k.row;
    }
    juce::Rectangle<int> odd = item(1, 1)->getItemPosition(false);
    EXPECT_EQ(pixel(image, odd, 290), juce::Colours::white);
    juce::Rectangle<int> first = item(0, 0)->getItemPosition(false);
    EXPECT_GT(dark_pixels(image, first.withX(first.getX() + 32).withWidth(90)), 20)
        << "the name is drawn from x 32";
}

TEST_F(ProjectViewTest, RowsHandOutDragRecordsOfTheBoxAndTheirRole) {
    show(nullptr);
    // The description travels as text, and projectview_dragfromstring turns that text back into
    // the drag object. Asking for it also leaves its mark on the box, which then reports the role
    // and name of the dragged row.
    juce::var description = item(0, 2)->getDragSourceDescription();
    t_object *drag = projectview_dragfromstring(description.toString());
    ASSERT_NE(drag, nullptr);
    EXPECT_STREQ(object_attr_getsym(&box->b.b_ob, gensym("dragrole"))->s_name, "patcher");
    auto *name = static_cast<t_symbol *>(object_method(&box->b.b_ob, gensym("getname")));
    EXPECT_STREQ(name->s_name, "utility.vekpat");
    t_symbol *item_string = nullptr;
    object_method(drag, gensym("getitemstring"), &item_string);
    // Comparing pointers is enough, because equal names share one symbol.
    EXPECT_EQ(item_string, name);
    EXPECT_TRUE(item(0, 0)->isInterestedInDragSource({description, nullptr, {}}));
    EXPECT_FALSE(item(1, 0)->isInterestedInDragSource({description, nullptr, {}}))
        << "media rows take audio files only";
    // Dropping the third row on the first moves it to the front, and the other two keep their
    // order.
    item(0, 0)->itemDropped({description, nullptr, {}}, 0);
    EXPECT_EQ(tree()[0].rows, (std::vector<std::string>{"utility.vekpat", "toplevel.vekpat",
                                                        "subpatcher1.vekpat"}));
    EXPECT_TRUE(item(3, 0)->getDragSourceDescription().isVoid())
        << "settings rows cannot be dragged";
    // Text that is not a record handed out by a row must give null, even when it reads as a
    // hexadecimal number, as "1" and "deadbeef" do.
    for (const char *text : {"", "zz", "1", "deadbeef"})
        EXPECT_EQ(projectview_dragfromstring(text), nullptr) << text;
}

class ProjectModelView : public ProjectViewTest {
  protected:
    // The box goes before the project, which then refreshes no view.
    void TearDown() override {
        if (x) x->view = nullptr;
        ProjectViewTest::TearDown();
    }
    // As a member, it is destroyed after TearDown has freed the patcher, so what it owns outlasts
    // the box.
    ProjectFixture fx;
    t_project *x = nullptr;
};

TEST_F(ProjectModelView, AProjectShowsItsItemsByCategoryAndDeleteChangesTheFile) {
    // Only main.vekpat and a.wav are added to the project below. dep.vekpat comes in as a
    // dependency of main.vekpat, which makes it an implicit item.
    fx.patcher("p/main.vekpat", {"dep.vekpat"});
    fx.patcher("p/dep.vekpat");
    fx.tree.file("p/a.wav", "RIFF");
    x = fx.make("p", "p");
    ASSERT_NE(x, nullptr);
    for (const char *f : {"p/main.vekpat", "p/a.wav"}) {
        char name[MAX_PATH_CHARS];
        t_pathid path = 0;
        ASSERT_EQ(path_frompathname(fx.tree.path(f).c_str(), &path, name), 0);
        ASSERT_TRUE(project_addfile(name, x, path, -1, nullptr));
    }
    t_symbol *ns = nullptr, *name = nullptr;
    // A box finds its model by registered name, so the project's name is looked up from its
    // pointer before show.
    ASSERT_EQ(object_findregisteredbyptr(&ns, &name, x), 0);
    show(name->s_name);
    // Links the project back to the box so that its changes refresh this view; TearDown cuts the
    // link again.
    x->view = &box->b.b_ob;
    ASSERT_EQ(box->model, &x->ob);
    std::vector<Header> t = tree();
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].title, "Patchers");
    EXPECT_EQ(t[0].rows, (std::vector<std::string>{"main.vekpat", "dep.vekpat"}));
    EXPECT_EQ(t[1].title, "Media");
    EXPECT_EQ(t[1].rows, std::vector<std::string>{"a.wav"});
    // Categories without files keep their headers.
    for (size_t i = 2; i < 5; ++i)
        EXPECT_TRUE(t[i].rows.empty());
    EXPECT_EQ(item(0, 1)->getTooltip(), juce::String(fx.tree.path("p/dep.vekpat")));

    item(0, 1)->setSelected(true, true);
    EXPECT_FALSE(press(juce::KeyPress::deleteKey));
    // Deferred work runs before the count is checked, so a deletion that was merely queued would
    // show up here.
    ProjectFixture::runqueue();
    EXPECT_EQ(tree()[0].rows.size(), 2u) << "an implicit item stays";
    item(1, 0)->setSelected(true, true);
    EXPECT_FALSE(press(juce::KeyPress::backspaceKey));
    // Removing an added item may take several turns of the loop, so the queue is run and the tree
    // read again on each pass.
    ASSERT_TRUE(run_loop_until(
        [&] {
            ProjectFixture::runqueue();
            return tree()[1].rows.empty();
        },
        30000));
    // The row's disappearance is not enough: the saved project file must have lost the entry too.
    EXPECT_EQ(read_text(fx.tree.path("p/p.vekproj")).find("a.wav"), std::string::npos);
}

} // namespace
