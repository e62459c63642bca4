// file drop tests: files from the desktop dropped on a patcher view through the toolkit's file
// drag entry points: the view's interest and highlight, the box or message box each kind of file
// makes at the drop point with the action a user picks, each one undoable step, and what a
// locked view, an owner of the view and files of no kind make of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "patcher/jdrag.h"
#include "patcher/jdrag_files.h"
#include "patcherview/patchercomponent.h"
#include "runtime/host/nativecall.h"
#include "tests/patcherview/canvas_test_support.h"
#include "tests/support/temp_folder.h"
#include "vek.h"

using namespace canvastest;

namespace {

// What the drop asks of the user: the modifier keys held and the item chosen from the menu of
// more than two actions (-1 dismisses it); the menus shown.
t_atom_long g_filedrop_modifiers = 0;
// An index into the labels handed to the choose hook, counted from zero: for sub.vekpat 0 is the
// abstraction, 1 the subpatcher and 3 the bpatcher.
t_atom_long g_filedrop_choice = 0;
std::vector<std::vector<std::string>> g_filedrop_menus;

constexpr t_atom_long kFiledropAlt = 8;

// A RIFF WAVE header of two channels of 16-bit samples at 44100 Hz with four frames of silence.
std::string filedrop_wave() {
    // Writes the low bytes of v lowest first, as RIFF wants its numbers: le(44100, 4) is 0xAC44
    // and gives the bytes 44 AC 00 00.
    auto le = [](uint32_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i)
            s += static_cast<char>((v >> (8 * i)) & 0xff);
        return s;
    };
    // Four frames of two channels at two bytes a sample: 4 * 2 * 2 = 16 bytes.
    const std::string data(16, '\0');
    // The RIFF size counts what follows its own first 8 bytes: 4 for "WAVE", 24 for the format
    // chunk with its header, 8 for the data chunk's header, together 36, and then the 16 bytes of
    // samples. One frame is 2 * 2 = 4 bytes, which gives the byte rate 44100 * 4 and the block
    // size 4. Changing the length of data means changing both sizes with it.
    return "RIFF" + le(36 + 16, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(2, 2) + le(44100, 4) +
           le(44100 * 4, 4) + le(4, 2) + le(16, 2) + "data" + le(16, 4) + data;
}

// "filedroptest_owner": a view owner that takes dropped files itself.
std::vector<std::string> g_filedrop_owner;
// Filled in by the first filedrop_owner_new and kept for the rest of the run.
t_class *g_filedrop_owner_class = nullptr;

// Records the call as one line of text, so that a test can compare position and files together: a
// drop of one file at (100, 20) becomes "dropfiles 100 20 <path>". The position is cut to whole
// numbers.
void *filedrop_owner_drop(t_object *, t_object *, double x, double y, t_atom_long count,
                          t_atom *files) {
    std::string text = "dropfiles " + std::to_string(static_cast<int>(x)) + " " +
                       std::to_string(static_cast<int>(y));
    for (t_atom_long i = 0; i < count; ++i)
        text += std::string(" ") + atom_getsym(files + i)->s_name;
    g_filedrop_owner.push_back(text);
    return nullptr;
}

t_object *filedrop_owner_new() {
    // The class is made and registered on the first call only; later calls reuse it, so the same
    // name is not registered twice.
    if (!g_filedrop_owner_class) {
        g_filedrop_owner_class =
            class_new("filedroptest_owner", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(g_filedrop_owner_class, as_method(filedrop_owner_drop), "dropfiles",
                        ATOM_CCALL, 0);
        class_register(gensym("nobox"), g_filedrop_owner_class);
    }
    return static_cast<t_object *>(object_alloc(g_filedrop_owner_class));
}

// Gives each test an empty patcher with an unlocked 400 by 300 view and a folder holding a file of
// each kind. The two drag hooks that would ask the user answer from the globals above instead, so
// a drop runs to its end inside filesDropped without anyone at the machine.
class FileDropTest : public ::testing::Test {
  protected:
    void SetUp() override {
        patcher = new_patcher();
        view = new_view(patcher);
        patchercomponent(view).setSize(400, 300);
        set_locked(view, false);
        // The hooks are shared by the whole program, so the full set is copied before two of them
        // are replaced and TearDown puts it back. Taking the copy later would save the test's own
        // lambdas.
        saved = jdrag_hooks();
        // Both lambdas read the globals when they are called, so a test can change the answer
        // between two drops without installing the hooks again.
        jdrag_hooks().modifiers = [] { return g_filedrop_modifiers; };
        // Stores the labels before it answers, so a dismissed menu is recorded as well.
        jdrag_hooks().choose = [](const std::vector<std::string> &labels, t_atom_long,
                                  t_atom_long) {
            g_filedrop_menus.push_back(labels);
            return g_filedrop_choice;
        };
        // The globals outlive a test, so what the last one left in them is cleared here.
        g_filedrop_modifiers = 0;
        g_filedrop_choice = 0;
        g_filedrop_menus.clear();
        folder.write("tune.wav", filedrop_wave());
        // Begins like a sound file but has no format chunk, so no channel count can be read from
        // it. The buffer~ text expected for it stops at -1, where that of tune.wav goes on to 2.
        folder.write("broken.wav", "RIFF....");
        folder.write("picture.png", "\x89PNG\r\n\x1a\n");
        folder.write("notes.txt", "some words\n");
        folder.write("with space.txt", "more words\n");
        folder.write("sub.vekpat", R"({"patcher": {"boxes": [], "lines": []}})");
        // The file inside is there to bring the folder "media" into being, which is what the tests
        // drop.
        folder.write("media/readme.txt", "x");
        folder.write("data.bin", std::string("\x01\x02\x03", 3));
    }
    void TearDown() override {
        jdrag_hooks() = saved;
        object_free(patcher);
    }

    // Collects the boxes in the patcher's own list order. The pointers hold only as long as the
    // boxes do, so the list is fetched again after an undo.
    std::vector<t_object *> boxes() const {
        std::vector<t_object *> all;
        for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
            all.push_back(b);
        return all;
    }
    // "<vekclass>: <text>" of the box as it saves.
    static std::string summary(t_object *box) {
        // Goes through the dictionary a box saves itself into, so a test sees what would land in
        // the file. A box that saves no text gives just its class, such as "bpatcher: ", and one
        // without a class gives "?". The text is copied into out before the dictionary is freed.
        t_dictionary *d = dictionary_new();
        jbox_appendtodictionary(reinterpret_cast<t_jbox *>(box), d);
        t_symbol *cls = nullptr;
        const char *text = nullptr;
        dictionary_getsym(d, gensym("vekclass"), &cls);
        dictionary_getstring(d, gensym("text"), &text);
        std::string out = std::string(cls ? cls->s_name : "?") + ": " + (text ? text : "");
        object_free(d);
        return out;
    }
    // Turns names inside the test folder into the full paths that the toolkit's drag calls carry.
    juce::StringArray files(std::initializer_list<const char *> names) const {
        juce::StringArray out;
        for (const char *n : names)
            out.add(folder.full(n));
        return out;
    }
    void undo() {
        object_method(object_attr_getobj(patcher, gensym("controller")), gensym("undo"));
    }

    TempFolder folder;
    t_object *patcher = nullptr;
    t_object *view = nullptr;
    JdragHooks saved{};
};

// Runs one whole drag per row: enter, move, drop, compare, undo. The undo leaves the patcher empty
// again, which is why the next row can expect exactly one box.
TEST_F(FileDropTest, EachKindOfFileMakesItsBoxAtTheDropPointInOneUndoableStep) {
    const std::string dir = folder.root();
    // The text in made is a beginning to match, not the whole summary.
    struct Case {
        const char *file;
        t_atom_long modifiers;
        t_atom_long choice;
        std::string made;
        size_t menu; // items of the menu shown, 0 for none
    };
    // The kinds with three or more actions show a menu and take choice from it; the others show
    // none and go by the modifier. The path of "with space.txt" is quoted so that it stays one
    // argument of the text box. The 2 after sfplay~ and at the end of the buffer~ text is the
    // channel count in the header that filedrop_wave writes.
    const Case cases[] = {
        {"sub.vekpat", 0, 0, "newobj: " + dir + "/sub.vekpat", 5},
        {"sub.vekpat", 0, 1, "newobj: p " + dir + "/sub.vekpat", 5},
        {"sub.vekpat", 0, 3, "bpatcher: ", 5},
        {"tune.wav", 0, 0, "newobj: sfplay~ 2", 3},
        {"tune.wav", 0, 1, "newobj: buffer~ " + dir + "/tune.wav " + dir + "/tune.wav -1 2", 3},
        {"broken.wav", 0, 1, "newobj: buffer~ " + dir + "/broken.wav " + dir + "/broken.wav -1", 3},
        {"tune.wav", 0, 2, "message: open " + dir + "/tune.wav", 3},
        {"picture.png", 0, 0, "fpic: ", 3},
        {"picture.png", 0, 2, "message: read " + dir + "/picture.png", 3},
        {"notes.txt", 0, 0, "newobj: text " + dir + "/notes.txt", 0},
        {"notes.txt", kFiledropAlt, 0, "message: read " + dir + "/notes.txt", 0},
        {"with space.txt", 0, 0, "newobj: text \"" + dir + "/with space.txt\"", 0},
        {"media", 0, 0, "umenu: ", 0},
        {"media", kFiledropAlt, 0, "newobj: folder " + dir + "/media", 0},
        {"data.bin", 0, 0, "message: read " + dir + "/data.bin", 0},
    };
    PatcherComponent &pc = patchercomponent(view);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.choice));
        g_filedrop_modifiers = c.modifiers;
        g_filedrop_choice = c.choice;
        g_filedrop_menus.clear();
        const juce::StringArray dropped = files({c.file});
        ASSERT_TRUE(pc.isInterestedInFileDrag(dropped));
        // The drag enters at a different point from the one it is dropped at, so a box placed
        // where the drag came in would fail the position check below.
        pc.fileDragEnter(dropped, 130, 70);
        EXPECT_TRUE(pc.isDragHighlighted());
        pc.fileDragMove(dropped, 140, 75);
        pc.filesDropped(dropped, 140, 75);
        // No exit call is sent here, so filesDropped has to clear the highlight itself.
        EXPECT_FALSE(pc.isDragHighlighted()) << "the exit follows the drop";
        // An ASSERT, because the first menu is indexed next.
        ASSERT_EQ(g_filedrop_menus.size(), c.menu ? 1u : 0u);
        if (c.menu) {
            EXPECT_EQ(g_filedrop_menus[0].size(), c.menu);
        }
        std::vector<t_object *> made = boxes();
        ASSERT_EQ(made.size(), 1u);
        // Comparing only as many characters as made has lets a row check the class alone:
        // "bpatcher: " looks at the first 10 characters and ignores what follows.
        EXPECT_EQ(summary(made[0]).substr(0, c.made.size()), c.made);
        t_rect r{};
        jbox_get_patching_rect(made[0], &r);
        EXPECT_EQ(r.x, 140);
        EXPECT_EQ(r.y, 75);
        undo();
        // A single undo must take away the box and all that was set on it; anything left would
        // also upset the next row.
        EXPECT_TRUE(boxes().empty());
    }
}

// The labels come in the order of the choice numbers, so this list also explains the choices 0, 1
// and 3 used in the table above.
TEST_F(FileDropTest, TheMenuOfAPatcherFileNamesEveryActionAndDismissingItMakesNothing) {
    g_filedrop_choice = -1;
    const std::string path = folder.full("sub.vekpat");
    patchercomponent(view).filesDropped(files({"sub.vekpat"}), 20, 20);
    ASSERT_EQ(g_filedrop_menus.size(), 1u);
    EXPECT_EQ(g_filedrop_menus[0],
              (std::vector<std::string>{"Create an instance of " + path + " as an abstraction",
                                        "Create a subpatcher with the contents of " + path,
                                        "Insert the contents of " + path + " into the patcher",
                                        "Create a bpatcher with the contents of " + path,
                                        "Open " + path + " in a new window"}));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(FileDropTest, SeveralFilesMakeABoxEachOneBelowTheOther) {
    patchercomponent(view).filesDropped(files({"notes.txt", "with space.txt"}), 50, 40);
    std::vector<t_object *> made = boxes();
    ASSERT_EQ(made.size(), 2u);
    std::vector<std::string> texts{summary(made[0]), summary(made[1])};
    // Sorted so that the order of the patcher's list does not matter. The quoted path comes first
    // because a quote mark sorts before the slash that begins the other path.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts,
              (std::vector<std::string>{"newobj: text \"" + folder.full("with space.txt") + "\"",
                                        "newobj: text " + folder.full("notes.txt")}));
}

TEST_F(FileDropTest, ALockedViewTakesNoFileAndNoFilesAreNoDrag) {
    PatcherComponent &pc = patchercomponent(view);
    set_locked(view, true);
    EXPECT_FALSE(pc.isInterestedInFileDrag(files({"notes.txt"})));
    // The drop is sent although the view has just declined the drag, so filesDropped must look at
    // the lock itself and not count on being asked first.
    pc.filesDropped(files({"notes.txt"}), 10, 10);
    EXPECT_TRUE(boxes().empty());
    EXPECT_FALSE(pc.isInterestedInFileDrag({}));
}

// At zoom 2 the owner must still be given 100 and 20, the component's pixels, and not 50 and 10,
// the point in the patcher. The view makes no box of its own when the owner takes the files.
TEST_F(FileDropTest, AnOwnerThatTakesFilesGetsThemAtTheComponentsPixels) {
    t_object *owner = filedrop_owner_new();
    object_attr_setobj(view, gensym("owner"), owner);
    PatcherComponent &pc = patchercomponent(view);
    pc.setZoom(2);
    g_filedrop_owner.clear();
    EXPECT_TRUE(pc.isInterestedInFileDrag(files({"notes.txt"})));
    pc.filesDropped(files({"notes.txt"}), 100, 20);
    EXPECT_EQ(g_filedrop_owner,
              (std::vector<std::string>{"dropfiles 100 20 " + folder.full("notes.txt")}));
    EXPECT_TRUE(boxes().empty());
    // The owner is taken off the view before it is freed, so that the view, which lives until
    // TearDown, is not left with a pointer to a freed object.
    object_attr_setobj(view, gensym("owner"), nullptr);
    object_free(owner);
}

// The role is compared as a symbol: gensym returns the same pointer for the same name, so
// EXPECT_EQ needs no string comparison. A file of no known kind, such as data.bin, falls back to
// "file".
TEST_F(FileDropTest, FilesTakeTheRoleOfTheirKind) {
    const struct {
        const char *name;
        const char *role;
    } cases[] = {
        {"sub.vekpat", "patcher"}, {"tune.wav", "audiofile"}, {"picture.png", "imagefile"},
        {"notes.txt", "textfile"}, {"media", "folder"},       {"data.bin", "file"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(jdrag_filerole(folder.full(c.name).c_str()), gensym(c.role)) << c.name;
    EXPECT_EQ(jdrag_filerole(""), gensym("file"));
}

} // namespace
