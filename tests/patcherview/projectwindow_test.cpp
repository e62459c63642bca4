// project window tests, on a virtual display: opening a project shows its window with the
// project view listing the items by category, the headers drawn; the details switch takes 120
// pixels off the view's bottom.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcherview/boxcomponent.h"
#include "tests/graphics/windowed_support.h"
#include "runtime/host/object.h"
#include "tests/storage/project_test_support.h"
#include "tests/support/free_watch.h"
#include "ui/inspector/singleinspector.h"
#include "ui/projectview/projectview.h"
#include "vek.h"
#include "vek_jpatcher.h"

namespace {

// Runs a real project against files in the fixture's tree and checks the window it opens. SetUp
// creates the project on a folder, adds two files and finds the tree component inside the box that
// shows them. The tests then read the outcome from the tree's items, from box and window
// attributes, and from the pixels of a snapshot. The list and the inspector are not expected to be
// ready at once, so those checks poll while the message loop runs.
class ProjectWindow : public ::testing::Test {
  protected:
    ProjectFixture fx;
    t_project *x = nullptr;
    ProjectViewComponent *list = nullptr;

    void SetUp() override {
        // The second argument names dep.vekpat. SetUp does not add that file itself, yet the first
        // test expects it in the list, after main.vekpat.
        fx.patcher("p/main.vekpat", {"dep.vekpat"});
        fx.patcher("p/dep.vekpat");
        fx.tree.file("p/a.wav", "RIFF");
        t_pathid folder = folder_id(fx.tree.folder("p"));
        x = static_cast<t_project *>(object_new(gensym("nobox"), gensym("project"), gensym("p"),
                                                folder, static_cast<t_atom_long>(0)));
        ASSERT_NE(x, nullptr);
        ASSERT_NE(x->window, nullptr);
        ASSERT_NE(x->view, nullptr);
        for (const char *f : {"p/main.vekpat", "p/a.wav"}) {
            char name[MAX_PATH_CHARS];
            t_pathid path = 0;
            ASSERT_EQ(path_frompathname(fx.tree.path(f).c_str(), &path, name), 0);
            ASSERT_TRUE(project_addfile(name, x, path, -1, nullptr));
        }
        project_refreshview(x);
        t_object *view = object_attr_getobj(x->window, gensym("firstview"));
        ASSERT_NE(view, nullptr);
        juce::Component *holder = patcherview_boxcomponent(view, x->view);
        ASSERT_NE(holder, nullptr);
        // The predicate assigns list as it searches, so a successful wait leaves the pointer set
        // for the tests.
        ASSERT_TRUE(run_loop_until([&] { return (list = find_list(holder)) != nullptr; }, 5000));
    }
    // x is null when SetUp stopped before creating the project or when a test freed it. The queue
    // runs after the free so that pending work does not carry over into the next test.
    void TearDown() override {
        if (x) object_free(x);
        ProjectFixture::runqueue();
    }

    // Searches depth first, testing the component before its children, and gives null when no
    // component matches.
    static ProjectViewComponent *find_list(juce::Component *c) {
        if (auto *d = dynamic_cast<ProjectViewComponent *>(c)) return d;
        for (juce::Component *child : c->getChildren())
            if (ProjectViewComponent *d = find_list(child)) return d;
        return nullptr;
    }

    // Gives one line per category, such as "Media: a.wav"; a category without items ends at its
    // colon, as in "Code:". The casts rely on a tree of two levels, headers under the root and
    // project items under the headers.
    std::vector<std::string> shown() {
        std::vector<std::string> out;
        ProjectCategoryHeaderItem &root = list->rootitem();
        for (int i = 0; i < root.getNumSubItems(); ++i) {
            auto *h = static_cast<ProjectCategoryHeaderItem *>(root.getSubItem(i));
            std::string line = h->title().toStdString() + ":";
            for (int j = 0; j < h->getNumSubItems(); ++j) {
                auto *item = static_cast<ProjectItem *>(h->getSubItem(j));
                t_symbol *name = nullptr, *kind = nullptr;
                t_atom_long flags = 0;
                // The tree item supplies only its category and index. The name comes from the
                // project, so the test also checks that the two agree.
                object_method(&x->ob, gensym("getitemincategory"), item->category(), item->index(),
                              &name, &kind, &flags);
                line += std::string(" ") + name->s_name;
            }
            out.push_back(line);
        }
        return out;
    }

    // The order is left, top, width, height, so index 3 is the height that the details switch
    // changes.
    std::vector<double> viewbox_rect() {
        double r[4] = {0, 0, 0, 0};
        object_attr_getdouble_array(x->view, gensym("patching_rect"), 4, r);
        return {r[0], r[1], r[2], r[3]};
    }
};

TEST_F(ProjectWindow, OpeningAProjectShowsItsItemsByCategory) {
    const std::vector<std::string> expected = {"Patchers: main.vekpat dep.vekpat", "Media: a.wav",
                                               "Code:", "Data:", "Other:"};
    EXPECT_TRUE(run_loop_until(
        [&] {
            // The loop alone is not relied on to run the project's queued work, so each pass
            // drains that queue before comparing.
            ProjectFixture::runqueue();
            return shown() == expected;
        },
        5000))
        << ::testing::PrintToString(shown());
    EXPECT_EQ(object_attr_getsym(x->window, gensym("title")), gensym("Project (p)"));
    EXPECT_EQ(object_attr_getlong(x->window, gensym("locked")), 1);

    // Index 1 is the second header, "Media" in the expected order above.
    juce::TreeViewItem *media = list->rootitem().getSubItem(1);
    // The position of an open item also spans its sub-items. Cutting it to the item's own height
    // keeps the "a.wav" row out of the pixel counts below.
    juce::Rectangle<int> bar = media->getItemPosition(false).withHeight(media->getItemHeight());
    juce::Image image;
    // Takes snapshots until the bar lies inside the image and a pixel near its right end is
    // opaque, so the checks below do not read an unpainted tree.
    ASSERT_TRUE(run_loop_until(
        [&] {
            image = list->createComponentSnapshot(list->getLocalBounds(), true);
            return bar.getBottom() <= image.getHeight() &&
                   image.getPixelAt(bar.getRight() - 4, bar.getCentreY()).getAlpha() == 255;
        },
        5000));
    // Counts dark pixels in the first 100 columns of the bar, where the title is expected.
    // Requiring more than 20 keeps a few stray pixels from passing as text.
    int dark = 0;
    for (int y = bar.getY(); y < bar.getBottom(); ++y)
        for (int px = bar.getX(); px < bar.getX() + 100; ++px)
            if (image.getPixelAt(px, y).getBrightness() < 0.4f) ++dark;
    EXPECT_GT(dark, 20) << "the \"Media\" header's title is drawn";
    EXPECT_NE(image.getPixelAt(bar.getRight() - 4, bar.getCentreY()), juce::Colours::white)
        << "the header bar is drawn";
}

TEST_F(ProjectWindow, TheDetailsSwitchTakesTheirHeightOffTheView) {
    project_layoutwindow(x);
    std::vector<double> full = viewbox_rect();
    EXPECT_EQ(full[0], 0);
    EXPECT_EQ(full[1], 0);
    EXPECT_EQ(full[2], x->viewrect[2]);
    EXPECT_EQ(full[3], x->viewrect[3]);
    // Setting the field is not enough, since the box is resized by the layout call that follows.
    // With a view height of 400 the box would go to 280, then back to 400 after the switch is
    // cleared.
    x->detailsvisible = 1;
    project_layoutwindow(x);
    EXPECT_EQ(viewbox_rect()[3], x->viewrect[3] - 120);
    x->detailsvisible = 0;
    project_layoutwindow(x);
    EXPECT_EQ(viewbox_rect()[3], x->viewrect[3]);
}

// The project's inspector command opens one single-object inspector on the project, sized and
// titled by the project's answers, which goes when the project goes.
TEST_F(ProjectWindow, TheInspectorCommandOpensTheProjectsOwnInspector) {
    object_handlecommand(&x->ob, gensym("showprojectinspector"), nullptr, nullptr, nullptr);
    t_object *inspector = singleinspector_for(&x->ob);
    ASSERT_NE(inspector, nullptr);
    // A repeated command must find the inspector already open: the lookup has to return the same
    // pointer as before.
    object_handlecommand(&x->ob, gensym("showprojectinspector"), nullptr, nullptr, nullptr);
    EXPECT_EQ(singleinspector_for(&x->ob), inspector);
    t_object *window = singleinspector_window(inspector);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(object_attr_getsym(window, gensym("title")), gensym("Project Inspector"));
    // r lives outside the predicate so that the failure message can print the last size read.
    double r[4] = {0, 0, 0, 0};
    ASSERT_TRUE(run_loop_until(
        [&] {
            t_object *view = singleinspector_view(inspector);
            return view && object_attr_getdouble_array(view, gensym("rect"), 4, r) == 4 &&
                   r[2] == 400 && r[3] == 280;
        },
        5000))
        << r[2] << " x " << r[3];
    EXPECT_EQ(object_attr_getfloat(singleinspector_inspectorbox(inspector), gensym("name_width")),
              260);
    // The address is kept for the lookup after the free, because x is cleared by then.
    t_object *project = &x->ob;
    FreeWatch watch;
    // The watch has to be in place before the project is freed, or the window's end would go
    // unseen.
    watch.watch(window);
    object_free(project);
    // Without this TearDown would free the project a second time.
    x = nullptr;
    EXPECT_EQ(singleinspector_for(project), nullptr);
    EXPECT_TRUE(watch.freed(window));
}

} // namespace
