// undo manager tests: commands and groups, the stacks undo and redo move entries between, serial
// numbers, the history written as JSON, and the element labels that name transactions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcher/elementlabels.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchercontroller.h"
#include "patcher/jundo.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/support/temp_folder.h"
#include "vek.h"

namespace {

// Drives the undo manager through a patcher and its controller. A title change made through the
// controller leaves an entry on the undo stack; undo and redo then move it, and the tests read the
// outcome from the title, the stack tops and the history as compact JSON. Further tests fill the
// label tables from JSON and check the names that transactions take from them. The label tables
// and the label function are shared beyond one patcher, so they have to be reset once a test has
// used them.
t_symbol *S(const char *s) {
    return gensym(s);
}

// The JSON text without the whitespace between tokens.
std::string compact(const std::string &json) {
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < json.size(); ++i) {
        char ch = json[i];
        // An escaped character is copied together with its backslash, so the quote in \" does not
        // end the string and spaces after it are still kept.
        if (quoted && ch == '\\' && i + 1 < json.size()) {
            out += ch;
            out += json[++i];
            continue;
        }
        if (ch == '"') quoted = !quoted;
        if (quoted || (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n')) out += ch;
    }
    return out;
}

// The text is taken out before the dictionary is freed, so the returned string does not depend on
// it.
std::string history(t_jundo *u) {
    t_dictionary *d = dictionary_new();
    EXPECT_EQ(jundo_appendtodictionary(d, u), 0);
    std::string json = compact(json_write(d));
    object_free(d);
    return json;
}

class Undo : public ::testing::Test {
  protected:
    // The controller and the undo manager are reached through the patcher, which is the one object
    // TearDown frees. If u is null, the fatal check keeps the test body from running.
    void SetUp() override {
        p = new_patcher();
        c = p->p_controller;
        u = jpatchercontroller_getundo(c);
        ASSERT_NE(u, nullptr);
    }
    void TearDown() override {
        // The label tables are not part of the patcher; left filled, they could rename the
        // transactions of a later test.
        elementlabels_clear();
        object_free(p);
    }
    void set_title(const char *title) {
        t_atom a;
        atom_setsym(&a, S(title));
        // A fatal check inside a helper leaves only the helper, so the calling test carries on
        // after a failed change.
        ASSERT_EQ(jpatchercontroller_setpatcherattr_values(c, S("title"), 1, &a), 0);
    }
    t_symbol *title() { return object_attr_getsym(&p->p_ob, S("title")); }

    t_jpatcher *p = nullptr;
    t_object *c = nullptr;
    t_jundo *u = nullptr;
};

TEST_F(Undo, AFreshManagerWritesTwoEmptyStacks) {
    EXPECT_EQ(history(u), R"({"undo":{"undostack":{"commandgroup":{"name":"undostack"},)"
                          R"("commands":[]},"redostack":{"commandgroup":{"name":"redostack"},)"
                          R"("commands":[]}}})");
    EXPECT_EQ(jundo_appendtodictionary(nullptr, u), -1);
    t_dictionary *d = dictionary_new();
    EXPECT_EQ(jundo_appendtodictionary(d, nullptr), -1);
    object_free(d);
}

// Two changes and one undo leave one entry on each stack. A command carries the value it will put
// back, as attribute name, count and value: the entry for "first" holds the title from before it,
// while the undone entry holds "second" for redo to apply. On the redo stack the command sits one
// group deeper, inside a nested group of the same name.
TEST_F(Undo, TheHistoryShowsEachEntryWithItsCommandsNewestFirst) {
    set_title("first");
    set_title("second");
    ASSERT_EQ(object_method(c, S("undo")), nullptr);
    EXPECT_EQ(history(u),
              R"({"undo":{"undostack":{"commandgroup":{"name":"undostack"},"commands":[)"
              R"({"commandgroup":{"name":"patcherattrchange"},"commands":[)"
              R"({"command":{"name":"","message":"setpatcherattr","argv":["title",1,""]}}]}]},)"
              R"("redostack":{"commandgroup":{"name":"redostack"},"commands":[)"
              R"({"commandgroup":{"name":"patcherattrchange"},"commands":[)"
              R"({"commandgroup":{"name":"patcherattrchange"},"commands":[)"
              R"({"command":{"name":"","message":"setpatcherattr","argv":["title",1,"second"]}})"
              R"(]}]}]}}})");
    EXPECT_EQ(title(), S("first"));
}

TEST_F(Undo, CommandsWriteCopiesOfTheObjectsTheyHold) {
    t_dictionary *reference = dictionary_new();
    dictionary_appendsym(reference, S("type"), S("jbox"));
    dictionary_appendsym(reference, S("id"), S("obj-7"));
    // Covers the kinds of argument written differently: a dictionary becomes a JSON object, a
    // string object becomes quoted text and a float stays a number. The command owns both objects
    // once it is made, so the test does not free them itself.
    t_atom av[3];
    atom_setobj(av, &reference->d_ob);
    atom_setobj(av + 1, reinterpret_cast<t_object *>(string_new("old text")));
    atom_setfloat(av + 2, 1.5);
    t_jundo_command *cmd = jundo_command_new("Connect", S("entertext"), 3, av);
    t_dictionary *d = dictionary_new();
    jundo_command_appendtodictionary(cmd, d);
    object_free(cmd); // frees the reference and the string: the written copies stay valid
    EXPECT_EQ(compact(json_write(d)),
              R"({"command":{"name":"Connect","message":"entertext","argv":[)"
              R"({"type":"jbox","id":"obj-7"},"old text",1.5]}})");
    object_free(d);
}

TEST_F(Undo, AnEntryKeepsItsNameAndSerialThroughUndoAndRedo) {
    set_title("a");
    set_title("b");
    t_jundo_commandgroup *top = jundo_topundo(u);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->g_serialnumber, 2);
    EXPECT_EQ(object_attr_getlong(&top->g_ob, S("serialnumber")), 2);
    // Several passes show that the entry does not drift: its serial stays 2 and its name is
    // unchanged on whichever stack it sits.
    for (int pass = 0; pass < 3; ++pass) {
        ASSERT_EQ(jundo_undo(u), 0);
        EXPECT_EQ(jundo_topredo(u)->g_serialnumber, 2);
        EXPECT_STREQ(jundo_topredo(u)->g_name, "patcherattrchange");
        EXPECT_EQ(title(), S("a"));
        ASSERT_EQ(jundo_redo(u), 0);
        EXPECT_EQ(jundo_topundo(u)->g_serialnumber, 2);
        EXPECT_EQ(title(), S("b"));
    }
    // Two title changes used serials 1 and 2. Had a redo drawn a fresh number, the counter would
    // be past 3 after three passes.
    EXPECT_EQ(u->u_nextserial, 3);
}

// Target 0 is the undo stack and 1 is the redo stack. The values just outside that range, 2 and
// -1, are refused and leave the undo stack empty.
TEST_F(Undo, PushingGoesToTheStackTheTargetNames) {
    t_jundo_commandgroup *to_redo = jundo_commandgroup_new("r");
    EXPECT_EQ(jundo_push(u, 1, to_redo), 0);
    EXPECT_EQ(jundo_topredo(u), to_redo);
    EXPECT_EQ(to_redo->g_serialnumber, 0); // only the undo stack numbers entries

    EXPECT_EQ(jundo_push(u, 2, jundo_commandgroup_new("bad")), -1);
    EXPECT_EQ(jundo_push(u, -1, jundo_commandgroup_new("bad")), -1);
    EXPECT_EQ(jundo_commandgroup_size(u->u_undostack), 0);

    t_jundo_commandgroup *to_undo = jundo_commandgroup_new("u");
    EXPECT_EQ(jundo_push(u, 0, to_undo), 0);
    EXPECT_EQ(jundo_topundo(u), to_undo);
    // The first number is still free here, because neither the push to the redo stack nor the
    // refused ones used it up.
    EXPECT_EQ(to_undo->g_serialnumber, 1);
    EXPECT_EQ(jundo_topredo(u), nullptr); // a new action empties the redo stack
}

TEST_F(Undo, GroupsPopTheirNewestItemFirst) {
    t_jundo_commandgroup *g = jundo_commandgroup_new(nullptr);
    t_object *item = nullptr;
    // Popping an empty group reports -1 rather than handing back an item.
    EXPECT_EQ(jundo_commandgroup_pop(&item, g), -1);
    t_jundo_command *older = jundo_command_new(nullptr, S("a"), 0, nullptr);
    t_jundo_command *newer = jundo_command_new(nullptr, S("b"), 0, nullptr);
    jundo_commandgroup_append(&older->c_ob, g);
    jundo_commandgroup_append(&newer->c_ob, g);
    ASSERT_EQ(jundo_commandgroup_pop(&item, g), 0);
    EXPECT_EQ(item, &newer->c_ob);
    // A popped item has left the group and belongs to the caller, so it is freed separately; the
    // older command is still in the group.
    object_free(item);
    EXPECT_EQ(jundo_getname(&g->g_ob), nullptr);
    object_free(g);
}

TEST_F(Undo, UndoIsRefusedWhileAReplayRuns) {
    set_title("a");
    // Sets the flag by hand to stand for a replay in progress. The refused calls must leave the
    // entry in place, since the same undo succeeds once the flag is cleared.
    u->u_undoing = 1;
    EXPECT_EQ(jundo_undo(u), -1);
    EXPECT_EQ(jundo_redo(u), -1);
    u->u_undoing = 0;
    EXPECT_EQ(jundo_undo(u), 0);
}

// Element labels.

struct LabelCase {
    const char *json;
    const char *cls;
    const char *id;
    // Result of the lookup: 0 when the class has the id, -1 when it does not. On a miss the label
    // is the id itself, so a caller still gets a usable name.
    t_errcode found;
    const char *label;
};

// An id is searched only within its own class: "box" exists under "things" but is a miss under
// "transactions". Array members that are not dictionaries, such as 3, "x" and 7, are skipped
// without losing the valid ones beside them, so "cut" is still found.
TEST_F(Undo, LabelFilesGiveEachElementClassItsTable) {
    const std::vector<LabelCase> cases = {
        {R"({"vekelements": [{"class": "transactions", "elements": [{"id": "move",
            "label": "Move"}, {"id": "size", "label": "Resize"}]}]})",
         "transactions", "size", 0, "Resize"},
        {R"({"vekelements": [{"class": "transactions", "elements": [{"id": "move",
            "label": "Move"}]}]})",
         "transactions", "typing", -1, "typing"},
        {R"({"vekelements": [{"class": "things", "elements": [{"id": "box", "label": "Box"}]}]})",
         "transactions", "box", -1, "box"},
        {R"({"vekelements": [{"class": "transactions", "elements": [{"id": 5, "label": "Five"}]}]})",
         "transactions", "", 0, "Five"},
        {R"({"vekelements": [3, "x", {"class": "transactions", "elements": [7,
            {"id": "cut", "label": "Cut"}]}]})",
         "transactions", "cut", 0, "Cut"},
        {R"({"other": []})", "transactions", "move", -1, "move"},
    };
    for (const LabelCase &k : cases) {
        // Clearing first makes each result depend on its own JSON alone, not on tables left by the
        // previous case.
        elementlabels_clear();
        t_dictionary *d = json_parse(k.json);
        ASSERT_NE(d, nullptr) << k.json;
        elementlabels_read(d);
        // The dictionary is gone before the lookup, so the label found must not point into it.
        object_free(d);
        const char *label = nullptr;
        EXPECT_EQ(elementlabel_lookup(S(k.cls), S(k.id), &label), k.found) << k.json;
        EXPECT_STREQ(label, k.label) << k.json;
    }
}

TEST_F(Undo, AClassReadAgainReplacesItsTable) {
    t_dictionary *first = json_parse(R"({"vekelements": [{"class": "transactions",
        "elements": [{"id": "move", "label": "Move"}, {"id": "size", "label": "Size"}]}]})");
    t_dictionary *second = json_parse(R"({"vekelements": [{"class": "transactions",
        "elements": [{"id": "move", "label": "Shift"}]}]})");
    elementlabels_read(first);
    elementlabels_read(second);
    const char *label = nullptr;
    EXPECT_EQ(elementlabel_lookup(S("transactions"), S("move"), &label), 0);
    EXPECT_STREQ(label, "Shift");
    // The second reading replaces the whole table instead of merging: "size" was only in the first
    // one, so it is now a miss.
    EXPECT_EQ(elementlabel_lookup(S("transactions"), S("size"), &label), -1);
    object_free(first);
    object_free(second);
}

TEST_F(Undo, LabelsAreLoadedFromTheFolderWhenTheFileIsThere) {
    TempFolder folder;
    char name[1024];
    t_pathid path = 0;
    ASSERT_EQ(path_frompathname((folder.root() + "/").c_str(), &path, name), 0);
    // Without the file the load reports -1; the same folder loads once the file has been written.
    EXPECT_EQ(elementlabels_load(path), -1);
    folder.write("vekelements.json", R"({"vekelements": [{"class": "transactions",
        "elements": [{"id": "patcherattrchange", "label": "Change Patcher Attribute"}]}]})");
    EXPECT_EQ(elementlabels_load(path), 0);
    // The title change makes a group named "patcherattrchange", and that name is the id under
    // which the label is looked up.
    set_title("x");
    EXPECT_STREQ(static_cast<const char *>(object_method(c, S("topundoname"))),
                 "Change Patcher Attribute");
}

TEST_F(Undo, TransactionsAreNamedFromLabelsMenusAndCommands) {
    t_dictionary *d = json_parse(R"({"vekelements": [{"class": "transactions",
        "elements": [{"id": "move", "label": "Move"}]}]})");
    elementlabels_read(d);
    object_free(d);
    // The function stays installed until it is replaced, and TearDown does not reset it, so the
    // test has to set it back to null itself.
    jpatchercontroller_setlabelfunction([](t_symbol *kind, t_symbol *name) -> const char * {
        if (kind == gensym("menu") && name == gensym("alignmenu")) return "Align";
        if (kind == gensym("command") && name == gensym("align_left")) return "Left Edges";
        return nullptr;
    });
    // The begin call runs as the argument, so the transaction is already open when its name is
    // read. The name is copied into a string before the transaction ends, because the group may
    // not outlive it.
    auto opened = [this](t_errcode err) {
        EXPECT_EQ(err, 0);
        std::string name = jundo_getname(jpatchercontroller_currenttransaction(c));
        jpatchercontroller_endtransaction(c);
        return name;
    };
    EXPECT_EQ(opened(jpatchercontroller_begintransaction_label(S("move"), c)), "Move");
    // No table entry has this id, so the transaction takes the id as its name.
    EXPECT_EQ(opened(jpatchercontroller_begintransaction_label(S("removesegment"), c)),
              "removesegment");
    EXPECT_EQ(opened(jpatchercontroller_begintransaction_command(S("align_left"), c)),
              "Left Edges");
    EXPECT_EQ(opened(jpatchercontroller_begintransaction_command(S("nosuch"), c)), "");
    // A menu transaction joins two labels with a space: "Align" for the menu and "Left Edges" for
    // the command chosen in it.
    EXPECT_EQ(opened(jpatchercontroller_begintransaction_menu(S("alignmenu"), c, S("align_left"))),
              "Align Left Edges");
    jpatchercontroller_setlabelfunction(nullptr);
    // The same command gave "Left Edges" above; with the function removed, that label is no longer
    // found.
    EXPECT_EQ(opened(jpatchercontroller_begintransaction_command(S("align_left"), c)), "");
}

} // namespace
