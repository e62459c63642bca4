// selection tests: what entering and leaving a view's selection does to the components, to the
// view's clients and to the change listeners, and reading and setting it as atoms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcherview/selectedcomponentset.h"
#include "runtime/host/nativecall.h"
#include "tests/patcherview/canvas_test_support.h"
#include "vek.h"

using namespace canvastest;

namespace {

// Exercises a view's separate box and cord selections on a canvas of two boxes, a and b, joined by
// one cord. Changes are observed in two ways: a small client object attached to the view records
// the names of modified attributes, and a JUCE change listener counts the broadcasts of one
// selection set. The tests then go through the atom form of a selection, reading and writing it,
// and through the view modes that limit what may stay selected. The fixture attaches the client
// before each test, and detaches it before freeing it.
t_symbol *S(const char *s) {
    return gensym(s);
}

// A client of the view that keeps the names of the attributes it is told changed.
struct Client {
    // The object header has to be the first member, so that a pointer to the client is also a
    // valid object pointer.
    t_object ob;
    // Borrowed from the fixture, which outlives the client; never freed here.
    std::vector<std::string> *heard;
};

void *client_notify(Client *c, t_symbol *, t_symbol *msg, void *, void *data) {
    // Other messages, and changes that carry no attribute, are ignored.
    if (msg == S("attr_modified") && data)
        c->heard->push_back(static_cast<t_attribute *>(data)->a_name->s_name);
    return nullptr;
}

Client *client_new(std::vector<std::string> *heard) {
    // The class is made on the first call and shared by later ones, so it is created once per
    // process, not once per test.
    static t_class *c = [] {
        t_class *k = class_new("seltest_client", nullptr, nullptr, sizeof(Client), nullptr, 0);
        class_addmethod(k, as_method(client_notify), "notify", ATOM_CCALL, 0);
        return k;
    }();
    auto *client = static_cast<Client *>(object_alloc(c));
    // Set before the caller attaches the client, so client_notify has a list to write to from its
    // first message.
    client->heard = heard;
    return client;
}

struct ChangeCounter : juce::ChangeListener {
    int count = 0;
    void changeListenerCallback(juce::ChangeBroadcaster *) override { ++count; }
};

class SelectionTest : public ::testing::Test, protected TwoBoxesView {
  protected:
    SelectionTest() : TwoBoxesView(100, 10) {}
    void SetUp() override {
        client = client_new(&heard);
        object_attach_byptr(client, view);
    }
    void TearDown() override {
        // Detached first, so the view is not left holding a client that has been freed.
        object_detach_byptr(client, view);
        object_free(client);
    }
    SelectableComponent *boxc(t_object *box) { return pc->getBoxComponent(box); }
    // Keeps the set's own order, which lets tests compare the order of selection and not just the
    // members.
    std::vector<t_object *> selectedBoxes() {
        std::vector<t_object *> out;
        for (SelectableComponent *c : pc->getBoxSelection())
            out.push_back(c->getObject());
        return out;
    }

    std::vector<std::string> heard;
    Client *client = nullptr;
};

TEST_F(SelectionTest, AnItemEntersOnceIsMarkedSelectedAndEachChangeIsToldOnce) {
    ChangeCounter changes;
    SelectedComponentSet &boxes = pc->getBoxSelection();
    boxes.addChangeListener(&changes);
    boxes.addToSelection(boxc(a));
    // The second add must change nothing: one item, one broadcast and one attribute message
    // follow.
    boxes.addToSelection(boxc(a));
    EXPECT_EQ(boxes.getNumSelected(), 1);
    EXPECT_TRUE(isComponentSelected(*boxc(a)));
    // JUCE delivers change messages later, from the message loop; this delivers a pending one now,
    // so the count can be read at once.
    boxes.dispatchPendingMessages();
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(heard, std::vector<std::string>{"selectedboxes"});

    pc->getPatchlineSelection().addToSelection(pc->getPatchlineComponent(cord));
    boxes.deselect(boxc(a));
    boxes.deselect(boxc(a));
    EXPECT_FALSE(isComponentSelected(*boxc(a)));
    boxes.dispatchPendingMessages();
    // Two and not three: the listener is on the box set alone, so the cord added above reaches the
    // view's client but not this counter.
    EXPECT_EQ(changes.count, 2);
    EXPECT_EQ(heard, (std::vector<std::string>{"selectedboxes", "selectedlines", "selectedboxes"}));
    // The counter is local to the test while the set belongs to the view, so it must be removed
    // before it goes out of scope.
    boxes.removeChangeListener(&changes);
}

TEST_F(SelectionTest, AsAtomsTheSelectionIsItsObjectsInTheOrderAdded) {
    SelectedComponentSet &boxes = pc->getBoxSelection();
    boxes.addToSelection(boxc(b));
    boxes.addToSelection(boxc(a));
    t_atom_long n = 0;
    // With a null pointer and a count of 0 the call allocates the array itself, and the caller
    // frees it.
    t_atom *made = nullptr;
    ASSERT_EQ(boxes.getAsAtoms(&n, &made), VEK_ERR_NONE);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(atom_getobj(made), b);
    EXPECT_EQ(atom_getobj(made + 1), a);
    sysmem_freeptr(made);

    t_atom given[2];
    t_atom *into = given;
    // With an array passed in, the count states its capacity: room for 1 with 2 selected is an
    // error, and room for 2 succeeds.
    n = 1;
    EXPECT_EQ(boxes.getAsAtoms(&n, &into), VEK_ERR_GENERIC);
    n = 2;
    EXPECT_EQ(boxes.getAsAtoms(&n, &into), VEK_ERR_NONE);
    EXPECT_EQ(atom_getobj(given + 1), a);
}

TEST_F(SelectionTest, TheViewsAttributesSetTheSelectionFromNamesBoxesAndCords) {
    object_attr_setsym(b, S("varname"), S("second"));
    t_atom atoms[3];
    // One list mixes a scripting name, a box and a cord. Each attribute takes the kinds it can
    // hold and skips the rest, so "selectedboxes" yields b, a and leaves the cords alone.
    atom_setsym(atoms, S("second"));
    atom_setobj(atoms + 1, a);
    atom_setobj(atoms + 2, cord);
    object_attr_setvalueof(view, S("selectedboxes"), 3, atoms);
    EXPECT_EQ(selectedBoxes(), (std::vector<t_object *>{b, a}));
    EXPECT_EQ(pc->getPatchlineSelection().getNumSelected(), 0);
    object_attr_setvalueof(view, S("selectedlines"), 3, atoms);
    // Setting the cords from the same atoms leaves the two selected boxes as they were.
    EXPECT_EQ(pc->getBoxSelection().getNumSelected(), 2);

    t_atom_long n = 0;
    t_atom *got = nullptr;
    object_attr_getvalueof(view, S("selectedlines"), &n, &got);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(atom_getobj(got), cord);
    sysmem_freeptr(got);

    // A name that matches nothing still replaces the old selection, which ends up empty.
    atom_setsym(atoms, S("nosuchname"));
    object_attr_setvalueof(view, S("selectedboxes"), 1, atoms);
    EXPECT_TRUE(selectedBoxes().empty());
}

TEST_F(SelectionTest, APresentationSelectsOnlyItsOwnBoxes) {
    object_attr_setlong(a, S("presentation"), 1);
    object_attr_setlong(view, S("presentation"), 1);
    t_atom atoms[2];
    // b comes first and is not in the presentation, so it must be skipped without stopping the
    // rest of the list.
    atom_setobj(atoms, b);
    atom_setobj(atoms + 1, a);
    pc->getBoxSelection().selectFromAtoms(2, atoms);
    EXPECT_EQ(selectedBoxes(), std::vector<t_object *>{a});
}

TEST_F(SelectionTest, LeavingPatchingModeDropsWhatTheNewModeCannotShow) {
    // Locking clears everything; presentation keeps one box, a, which is marked for it below, and
    // drops b and the cord.
    const struct {
        const char *attribute;
        size_t boxesLeft, cordsLeft;
    } cases[] = {{"locked", 0, 0}, {"presentation", 1, 0}};
    object_attr_setlong(a, S("presentation"), 1);
    for (const auto &c : cases) {
        pc->getBoxSelection().addToSelection(boxc(a));
        pc->getBoxSelection().addToSelection(boxc(b));
        pc->getPatchlineSelection().addToSelection(pc->getPatchlineComponent(cord));
        object_attr_setlong(view, S(c.attribute), 1);
        EXPECT_EQ(static_cast<size_t>(pc->getBoxSelection().getNumSelected()), c.boxesLeft)
            << c.attribute;
        EXPECT_EQ(static_cast<size_t>(pc->getPatchlineSelection().getNumSelected()), c.cordsLeft)
            << c.attribute;
        // The component's own selected mark must go too, not just its entry in the set.
        EXPECT_FALSE(isComponentSelected(*boxc(b))) << c.attribute;
        // Back to patching mode, so the next case can select all three items again.
        object_attr_setlong(view, S(c.attribute), 0);
    }
}

} // namespace
