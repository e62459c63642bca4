// reference window tests: a class's reference filling the title, digest and reference list, the
// back and forward history, a link to another class, the description of a chosen entry, the
// details pane hidden at the next layout, and the document a "link" names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "ui/docwindow/refbarwindow.h"
#include "ui/markup/markup.h"
#include "ui/querylist/querylist.h"
#include "vek.h"

namespace {

// Opens a reference window on small pages written to a temporary folder and reads its state back
// from its fields and boxes. SetUp registers the classes, writes the pages and adds the folder to
// the search path before it creates the window, because the window shows its first page as soon as
// it exists. The tests then drive it by direct calls, by named messages and by attributes. The
// last test needs no window and checks only how link words become a file name.
t_symbol *rw_sym(const char *s) {
    return gensym(s);
}

class RefbarwindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        markup_initclass();
        refbar_initclass();
        refbarwindow_initclass();
        // The pages differ only in their names, so the expected texts follow from the name: refa
        // has "About refa" as its description. Each has one message and one see-also entry, which
        // give the list its two sections.
        for (const char *name : {"refa", "refb", "refc", "refd"})
            tree.write(std::string("docs/refpages/vek-ref/") + name + ".vekref.xml",
                       std::string("<kvoobject name=\"") + name + "\"><digest>Digest of " + name +
                           "</digest><description>About " + name +
                           "</description><messages><message name=\"bang\"><description>Bangs "
                           "it.</description></message></messages><seealsolist><seealso "
                           "name=\"refd\"/></seealsolist></kvoobject>");
        char name[MAX_PATH_CHARS];
        ASSERT_EQ(path_frompathname(tree.root().c_str(), &root, name), 0);
        ASSERT_EQ(path_addpath(root, 1, 0), 0);
        x = static_cast<t_refbarwindow *>(
            object_new(rw_sym("nobox"), rw_sym("refbarwindow"), rw_sym("refa"), nullptr, nullptr));
        ASSERT_NE(x, nullptr);
    }
    // x is null if SetUp failed early or if a test let the patcher free the window. The search
    // path entry goes after the window, while the folder object still exists.
    void TearDown() override {
        if (x) object_free(x);
        path_removepath(root);
    }
    void command(const char *name) {
        t_atom rv;
        object_method_typed(x, rw_sym(name), 0, nullptr, &rv);
    }
    // A null box or a box without text reads as an empty string, so a comparison fails instead of
    // crashing.
    static std::string text(t_object *markupbox) {
        auto *m = reinterpret_cast<t_markup *>(markupbox);
        return m && m->text ? m->text : "";
    }

    TempFolder tree;
    t_pathid root = 0;
    t_refbarwindow *x = nullptr;
};

TEST_F(RefbarwindowTest, AClassReferenceFillsTheTitleDigestListAndDescription) {
    EXPECT_EQ(x->current, rw_sym("refa"));
    ASSERT_NE(x->reference, nullptr);
    EXPECT_EQ(text(x->title), "refa ") << "the markup box ends a text it is given with a blank";
    EXPECT_EQ(text(x->description), "About refa ");
    ASSERT_NE(x->refbar, nullptr);
    // x->refbar is the box in the patcher; the list with the sections is the object that box
    // holds.
    auto *list = reinterpret_cast<t_refbar *>(jbox_get_object(x->refbar));
    ASSERT_EQ(list->l.sections->size(), 2u);
    EXPECT_EQ((*list->l.sections)[0].name, rw_sym("messages"));
    // The see-also entry has the role "object", the same word that begins an object link in a
    // later test.
    EXPECT_EQ((*list->l.sections)[1].items[0].role, rw_sym("object"));
    // A selection is a pair, the section and then the entry. Setting it on the list must reach the
    // window, whose description changes to the entry's name in bold and its text.
    t_atom item[2];
    atom_setsym(item, rw_sym("messages"));
    atom_setsym(item + 1, rw_sym("bang"));
    object_attr_setvalueof(&list->l.b.b_ob, rw_sym("selecteditem"), 2, item);
    EXPECT_EQ(text(x->description), "<b>bang</b><br />Bangs it. ");
}

// From refa the two calls lead to refc. Going back twice leaves refb and refc ahead, and going
// forward once leaves only refc, which showing refd must drop.
TEST_F(RefbarwindowTest, TheHistoryGoesBackAndForwardAndANewNameEmptiesTheForwardList) {
    refbarwindow_show(x, rw_sym("refb"));
    refbarwindow_show(x, rw_sym("refc"));
    command("refbar_back");
    EXPECT_EQ(x->current, rw_sym("refb"));
    command("refbar_back");
    EXPECT_EQ(x->current, rw_sym("refa"));
    command("refbar_fwd");
    EXPECT_EQ(x->current, rw_sym("refb"));
    refbarwindow_show(x, rw_sym("refd"));
    EXPECT_EQ(linklist_getsize(x->forward), 0);
    // Starts at 1 so that the 0 expected below can only come from the window's answer.
    t_atom_long enabled = 1;
    object_method(x, rw_sym("updatecommand"), rw_sym("refbar_fwd"), &enabled);
    EXPECT_EQ(enabled, 0);
    // The runtime's own question (the object and the command only) gives the same answers.
    auto *self = reinterpret_cast<t_object *>(x);
    EXPECT_EQ(object_commandenabled(self, rw_sym("refbar_fwd")), 0);
    EXPECT_NE(object_commandenabled(self, rw_sym("refbar_back")), 0);
}

// The link arrives as two atoms, the kind and then the name, and must update both the current
// class and the title.
TEST_F(RefbarwindowTest, AnObjectLinkShowsThatClass) {
    t_atom atoms[2];
    atom_setsym(atoms, rw_sym("object"));
    atom_setsym(atoms + 1, rw_sym("refc"));
    object_method(x, rw_sym("linkaction"), static_cast<t_atom_long>(2), atoms);
    EXPECT_EQ(x->current, rw_sym("refc"));
    EXPECT_EQ(text(x->title), "refc ");
}

TEST_F(RefbarwindowTest, HidingTheDetailsWaitsForTheNextLayout) {
    ASSERT_NE(x->description, nullptr);
    // The attribute only records the wish; the description box stays visible until
    // refbarwindow_layout applies it.
    object_attr_setlong(&x->ob, rw_sym("showdetails"), 0);
    EXPECT_EQ(object_attr_getlong(x->description, rw_sym("hidden")), 0)
        << "nothing changes at once";
    refbarwindow_layout(x);
    EXPECT_EQ(object_attr_getlong(x->description, rw_sym("hidden")), 1);
    t_rect r{};
    object_attr_get_rect(x->refbar, rw_sym("patching_rect"), &r);
    // The list's bottom edge must lie 2 below the window's height: at a height of 500 it would be
    // 502.
    EXPECT_EQ(r.y + r.height, x->rect[3] + 2) << "the list takes the full height";
}

// Freeing the window's patcher (its window closed) frees the reference window first; the view the
// patcher frees after it must not ask the freed window for anything.
TEST_F(RefbarwindowTest, FreeingThePatcherFreesTheWindowAndLeavesTheViewNoOwner) {
    ASSERT_NE(x->view, nullptr);
    // The patcher is read before x is cleared, and x is cleared so that TearDown does not free the
    // window again. Nothing is checked afterwards: the test passes when the free returns without a
    // crash.
    t_object *patcher = x->patcher;
    x = nullptr; // the patcher's "free" frees it
    object_free(patcher);
}

// The words are pairs of a key and a value, in either order. A missing name or an unknown type
// gives null.
TEST(RefbarwindowDocs, ALinkNamesATutorialOrVignetteFile) {
    const std::vector<std::pair<std::vector<const char *>, const char *>> cases = {
        {{"type", "tutorial", "name", "basics"}, "basics.vektut.xml"},
        {{"name", "keys", "type", "vignette"}, "keys.vekvig.xml"},
        {{"type", "tutorial"}, nullptr},
        {{"type", "movie", "name", "x"}, nullptr},
    };
    for (const auto &[words, file] : cases) {
        std::vector<t_atom> atoms(words.size());
        for (size_t i = 0; i < words.size(); ++i)
            atom_setsym(&atoms[i], rw_sym(words[i]));
        t_symbol *got = refbarwindow_docfile(static_cast<t_atom_long>(atoms.size()), atoms.data());
        // Equal strings give the same symbol, so comparing pointers compares the names.
        EXPECT_EQ(got, file ? rw_sym(file) : nullptr);
    }
}

} // namespace
