// text editor tests: files opened, edited, saved and reverted byte for byte with their line
// endings, a file changed on disk while open, files that cannot be read or are not text, the
// syntax a file name selects, the code view's keys, indentation, words and find, the status line
// and the gutter, the font preferences, and the empty window of New Text.
#include <gtest/gtest.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/host/nativecall.h"
#include "tests/doubles/storage_dialogs.h"
#include "tests/graphics/windowed_support.h"
#include "tests/storage/paths_test_support.h"
#include "tests/support/console_capture.h"
#include "ui/codeeditor/jed.h"
#include "ui/codeeditor/jedframecomponent.h"
#include "ui/codeeditor/syntaxtokeniser.h"
#include "ui/fontpanel/fontpanel.h"
#include "vek_jfont.h"
#include "vek.h"
#include "vek_textforms.h"

namespace {

// Binary mode keeps the bytes as they are on disk; in text mode Windows would turn "\r\n" into
// "\n" and the line ending checks would prove nothing. A file that can't be opened gives an empty
// string, just as an empty file does, so a test that expects "" can't tell the two apart.
std::string read_file(const std::string &full) {
    std::ifstream in(full, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The gettext method hands back a block that the caller owns, so it is copied and then freed with
// sysmem_freeptr. The size starts at -1 so that a call which leaves it alone fails the check. The
// size counts UTF-8 bytes, not characters, and text holding a null character would fail too,
// because the copy ends there.
std::string text_of(t_jed *x) {
    char *text = nullptr;
    t_atom_long size = -1;
    object_method(x, gensym("gettext"), &size, &text);
    std::string s = text ? text : "";
    EXPECT_EQ(size, static_cast<t_atom_long>(s.size()));
    if (text) sysmem_freeptr(text);
    return s;
}

// Looked up afresh on each call. A save under a name with another syntax makes a new code view, so
// a reference taken before such a save must not be used after it.
JedCodeEditorComponent &view_of(t_jed *x) {
    return *jed_texteditor(x).editor;
}

// The position counts characters from the start of the document, not UTF-8 bytes. The false drops
// a selection left from before, so the text is inserted and replaces nothing. It goes through the
// view, not through settext, so it counts as an edit: it sets dirty and can be undone.
void type_at(t_jed *x, int position, const char *text) {
    view_of(x).moveCaretTo(juce::CodeDocument::Position(jed_texteditor(x).document, position),
                           false);
    view_of(x).insertTextAtCaret(juce::String::fromUTF8(text));
}

// The editor of a file given by its full name, opened as the file loader opens it.
t_jed *open_full(const std::string &full) {
    char name[MAX_PATH_CHARS] = "";
    t_pathid path = 0;
    // A full name that doesn't resolve gives null instead of an editor, which is why the tests
    // assert on the result before they use it.
    if (path_frompathname(full.c_str(), &path, name) != 0) return nullptr;
    return jed_openfile_editor(name, path);
}

// Saves as the window does, to a file (new or not) given by its full name.
void save_full(t_jed *x, const std::string &full) {
    const juce::File file(full);
    const t_pathid path = folder_id(file.getParentDirectory().getFullPathName().toStdString());
    // A fatal assertion in a helper leaves only the helper. If the folder has no id the test is
    // marked as failed but carries on after this call, with nothing saved.
    ASSERT_NE(path, 0) << full;
    // The name is a temporary String whose bytes live until the end of this statement. Keeping the
    // raw pointer in a variable and calling in a later statement would pass freed memory.
    object_method(x, gensym("saveto"), file.getFileName().toRawUTF8(),
                  static_cast<t_atom_long>(path), static_cast<t_atom_long>(0));
}

// Frees the editor (and its window) at the end of a test.
struct EditorScope {
    // Declared as a local, the scope also frees the editor when an ASSERT leaves the test early.
    // In loops it frees one editor before the next case writes and opens its file. Give an editor
    // one scope only, since a second would free it twice.
    t_jed *x;
    explicit EditorScope(t_jed *editor) : x(editor) {}
    ~EditorScope() {
        if (x) object_free(x);
    }
};

class JedTest : public testing::Test {
  protected:
    // Google Test makes a new fixture for each test, so each one starts with its own tree. As a
    // member it outlives the locals of the test body, so the editors opened on its files are freed
    // before it goes.
    TempTree tree;
};

// The content is a C string and ends at its first null character, so a file with a null byte can't
// be a case here; the test for binary files builds its bytes with an explicit length.
struct RoundTripCase {
    const char *name;
    const char *content;
};

class JedRoundTrip : public JedTest, public testing::WithParamInterface<RoundTripCase> {};

// The steps build on each other: the first save proves that opening changed nothing, the second
// makes the edited text the content on disk, and revert must then return to that text and not to
// the one first opened. For lf.txt the file goes from "one\ntwo\n" to "é!one\ntwo\n", and the
// later "lost" is dropped.
TEST_P(JedRoundTrip, OpensEditsSavesAndRevertsByteForByte) {
    const std::string content = GetParam().content;
    const std::string full = tree.file(GetParam().name, content);
    EditorScope e(open_full(full));
    ASSERT_NE(e.x, nullptr);
    EXPECT_EQ(text_of(e.x), content);
    EXPECT_EQ(object_attr_getchar(&e.x->ob, gensym("dirty")), 0);

    save_full(e.x, full);
    EXPECT_EQ(read_file(full), content); // unchanged text saves the same bytes

    // A two-byte character followed by a plain one shows that the insertion is written as UTF-8.
    // In bom.txt the byte order mark counts as part of the text, so the new characters land before
    // it and the mark moves to the fourth byte of the file.
    type_at(e.x, 0, "\xc3\xa9!");
    EXPECT_EQ(object_attr_getchar(&e.x->ob, gensym("dirty")), 1);
    save_full(e.x, full);
    EXPECT_EQ(read_file(full), "\xc3\xa9!" + content);
    EXPECT_EQ(object_attr_getchar(&e.x->ob, gensym("dirty")), 0);

    type_at(e.x, 0, "lost");
    object_method(e.x, gensym("revert"));
    EXPECT_EQ(text_of(e.x), "\xc3\xa9!" + content);
    EXPECT_EQ(object_attr_getchar(&e.x->ob, gensym("dirty")), 0);
}

// Besides the three line endings and a mixture of them, the cases cover a last line without a
// break, an empty file, and characters of two, three and four UTF-8 bytes. The four-byte one lies
// outside the 16-bit range, so it would show a conversion that splits or drops surrogate pairs.
const RoundTripCase kRoundTrips[] = {
    {"lf.txt", "one\ntwo\n"},
    {"crlf.txt", "one\r\ntwo\r\n"},
    {"cr.txt", "one\rtwo\r"},
    {"mixed.txt", "one\r\ntwo\nthree\rfour"},
    {"noend.txt", "no line break at the end"},
    {"empty.txt", ""},
    {"utf8.txt", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5\n"},
    {"bom.txt", "\xef\xbb\xbftext\n"},
    {"tabs.js", "\tfunction f() {\n\t\treturn 1;\n\t}\n"},
};

INSTANTIATE_TEST_SUITE_P(Files, JedRoundTrip, testing::ValuesIn(kRoundTrips));

// Return must add the break the file already uses, or one key press would leave it with mixed
// endings. With "a\r\nb" and the caret after the a, a second "\r\n" goes in and gives
// "a\r\n\r\nb". A text with no break to copy gets "\n".
TEST_F(JedTest, ReturnInsertsTheFilesOwnLineBreak) {
    const struct {
        const char *content, *expected;
    } cases[] = {{"a\r\nb", "a\r\n\r\nb"}, {"a\nb", "a\n\nb"}, {"a", "a\n"}};
    for (const auto &c : cases) {
        const std::string full = tree.file("breaks.txt", c.content);
        EditorScope e(open_full(full));
        ASSERT_NE(e.x, nullptr);
        view_of(e.x).moveCaretTo(juce::CodeDocument::Position(jed_texteditor(e.x).document, 1),
                                 false);
        view_of(e.x).keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        EXPECT_EQ(text_of(e.x), c.expected) << c.content;
    }
}

// The editor must notice that someone else wrote the file. The first save is refused and leaves
// both the file and the dirty flag alone; the refusal holds for that one save, so the second goes
// through and puts "edited mine\n" over "theirs\n".
TEST_F(JedTest, AFileChangedOnDiskIsNotReplacedByTheNextSave) {
    const std::string full = tree.file("changing.txt", "mine\n");
    EditorScope e(open_full(full));
    ASSERT_NE(e.x, nullptr);
    // The stream is a temporary, so it is flushed and closed at the end of this statement. That
    // has to come before the next line, because a write on closing would change the modification
    // time set there.
    std::ofstream(full, std::ios::binary) << "theirs\n";
    // The test runs so fast that the rewrite could get the same timestamp as the file that was
    // read. A time one minute ahead makes the change visible whatever the resolution of the file
    // system's clock.
    juce::File(full).setLastModificationTime(juce::Time::getCurrentTime() + juce::RelativeTime(60));
    type_at(e.x, 0, "edited ");
    {
        // The capture covers the first save only, the one that must post the message.
        ConsoleCapture console;
        save_full(e.x, full);
        EXPECT_TRUE(console.posted(
            "changing.txt: changed on disk since it was read; not saved (save again to replace "
            "it)"));
    }
    EXPECT_EQ(read_file(full), "theirs\n");
    EXPECT_EQ(object_attr_getchar(&e.x->ob, gensym("dirty")), 1);
    save_full(e.x, full);
    EXPECT_EQ(read_file(full), "edited mine\n");
    // Shows that the forced save became the new base: revert reads the file again and finds the
    // editor's own text, with no trace of "theirs".
    object_method(e.x, gensym("revert"));
    EXPECT_EQ(text_of(e.x), "edited mine\n");
}

TEST_F(JedTest, UnreadableAndBinaryFilesOpenNothingAndWriteNothing) {
    // The length is needed to keep the null byte: four letters, the null and four more make nine.
    // Without it the string would end at "text" and the file would open as ordinary text.
    const std::string binary = std::string("text\0more", 9);
    const std::string full = tree.file("sub/data.bin", binary);
    tree.folder("sub/afolder");
    // The id is asked for after the file and the folder are made, since "sub" has to exist by
    // then.
    const t_pathid sub = folder_id(tree.path("sub"));
    ASSERT_NE(sub, 0);
    ConsoleCapture console;
    EXPECT_EQ(jed_openfile_editor("data.bin", sub), nullptr);
    EXPECT_TRUE(console.posted("data.bin: can't open, not a text file"));
    EXPECT_EQ(read_file(full), binary);
    for (const char *name : {"missing.txt", "afolder"}) {
        // Cleared in each round so that a message from the file before can't satisfy the check.
        // The match stops before the error number, which the test leaves open.
        console.clear();
        EXPECT_EQ(jed_openfile_editor(name, sub), nullptr);
        EXPECT_TRUE(console.postedContaining(std::string(name) + ": can't open, error ")) << name;
    }
    // The attempt to open a missing name must not create the file as a side effect.
    EXPECT_FALSE(juce::File(tree.path("sub/missing.txt")).exists());
}

TEST_F(JedTest, AFailedSaveKeepsTheTextDirtyAndSaysSo) {
    // No owner is passed, and the flag 1 keeps the window from being shown, as in the other tests
    // that make an editor without a file.
    EditorScope e(jed_new(nullptr, 1));
    ASSERT_NE(e.x, nullptr);
    type_at(e.x, 0, "text");
    const std::string name = tree.path("no/such/folder/x.txt");
    ConsoleCapture console;
    // Path 0 goes with a full name: the name itself says where the file should go. Its folders
    // don't exist, so the write has to fail and the text must stay marked as unsaved, or it could
    // be lost without a question.
    object_method(e.x, gensym("saveto"), name.c_str(), static_cast<t_atom_long>(0),
                  static_cast<t_atom_long>(0));
    EXPECT_TRUE(console.postedContaining(name + ": error ")) << console.texts().size();
    EXPECT_EQ(object_attr_getchar(&e.x->ob, gensym("dirty")), 1);
    EXPECT_FALSE(juce::File(name).exists());
}

// Save As from the window asks the save dialog with the editor's one text type and writes the
// chosen file.
TEST_F(JedTest, SaveAsFromTheWindowWritesTheFileTheDialogGives) {
    EditorScope e(jed_new(nullptr, 1));
    ASSERT_NE(e.x, nullptr);
    t_object *wind = nullptr;
    object_method(e.x, gensym("getwind"), &wind);
    ASSERT_NE(wind, nullptr);
    type_at(e.x, 0, "saved as\n");
    const t_pathid folder = folder_id(tree.folder("chosen"));
    ASSERT_NE(folder, 0);
    // The answer must be in place before the message is sent, because the dialog is asked within
    // the windsaveas call and no user is there to reply.
    storage_dialogchoose({"saved.txt", folder, VEK_FOURCC('T', 'E', 'X', 'T')});
    object_method(e.x, gensym("windsaveas"), gensym("windsaveas"));
    // Takes the prepared answer away again, so that a dialog asked for in a later test doesn't
    // receive this file.
    storage_dialogchoose({"", 0, 0});
    EXPECT_EQ(storage_dialoglastcount(), 1);
    EXPECT_EQ(read_file(tree.path("chosen/saved.txt")), "saved as\n");
    EXPECT_EQ(object_attr_getchar(&e.x->ob, gensym("dirty")), 0);
}

TEST_F(JedTest, TextThatIsNotUtf8IsReadAsMacRoman) {
    // Byte 0x8e can't begin a UTF-8 character, so the file fails as UTF-8. In Mac Roman it is é,
    // which gettext then returns as the two bytes c3 a9.
    const std::string full = tree.file("roman.txt", "caf\x8e\n");
    EditorScope e(open_full(full));
    ASSERT_NE(e.x, nullptr);
    EXPECT_EQ(text_of(e.x), "caf\xc3\xa9\n");
}

// The syntax is a normalised extension, so "a.cp" gives ".cpp" as "a.cpp" does. An extension
// without a syntax gives an empty name and no tokeniser, and the two must agree in each case.
TEST_F(JedTest, TheFileNameChoosesTheSyntax) {
    const struct {
        const char *name, *syntax;
    } cases[] = {{"a.cp", ".cpp"},  {"a.cpp", ".cpp"},         {"a.js", ".js"},
                 {"a.lua", ".lua"}, {"a.zifexpr", ".zifexpr"}, {"a.txt", ""}};
    for (const auto &c : cases) {
        const std::string full = tree.file(c.name, "x\n");
        EditorScope e(open_full(full));
        ASSERT_NE(e.x, nullptr);
        EXPECT_STREQ(object_attr_getsym(&e.x->ob, gensym("syntax"))->s_name, c.syntax) << c.name;
        EXPECT_EQ(jed_texteditor(e.x).tokeniser != nullptr, c.syntax[0] != 0) << c.name;
    }
    const std::string plain = tree.file("plain.txt", "x\n");
    EditorScope e(open_full(plain));
    ASSERT_NE(e.x, nullptr);
    // Saving under another name chooses the syntax again. Going from .txt to .js replaces a view
    // without a tokeniser by one with it, and the text has to survive the change.
    const std::string js = tree.path("saved.js");
    save_full(e.x, js);
    EXPECT_STREQ(object_attr_getsym(&e.x->ob, gensym("syntax"))->s_name, ".js");
    EXPECT_NE(dynamic_cast<JSCodeTokeniser *>(jed_texteditor(e.x).tokeniser.get()), nullptr);
    EXPECT_EQ(text_of(e.x), "x\n");
}

TEST_F(JedTest, SelectLineAndScrollSelectTheirRanges) {
    EditorScope e(jed_new(nullptr, 1));
    ASSERT_NE(e.x, nullptr);
    const std::string longline(1200, 'a');
    object_method(e.x, gensym("settext"), ("first\nsecond\n" + longline + "\n").c_str(),
                  gensym("utf-8"));
    // Reads the selection as character offsets from the start of the document, and finds the view
    // again each time it is called.
    const auto selection = [&] {
        return juce::Range<int>(view_of(e.x).getSelectionStart().getPosition(),
                                view_of(e.x).getSelectionEnd().getPosition());
    };
    const struct {
        t_atom_long line;
        int start, end;
    } lines[] = {{0, 0, 5}, {1, 0, 5}, {2, 6, 12}, {3, 13, 1013}};
    for (const auto &c : lines) {
        object_method(e.x, gensym("selectline"), c.line);
        EXPECT_EQ(selection(), juce::Range<int>(c.start, c.end)) << c.line;
    }
    const struct {
        t_atom_long a, b;
        int start, end;
    } scrolls[] = {{10, 4, 10, 10}, {2, 10, 2, 8}};
    // A second argument below the first gives an empty selection at the first, as 10 and 4 do.
    // With 2 and 10 the selection ends at 8, so the second argument must not be read as the end
    // position.
    for (const auto &c : scrolls) {
        object_method(e.x, gensym("scroll"), c.a, c.b);
        EXPECT_EQ(selection(), juce::Range<int>(c.start, c.end)) << c.a << " " << c.b;
    }
}

// Text put in with settext counts as unchanged, so it is the point that dirty is measured from.
// Typing "d" at 3, the end of "abc", leaves that point and one undo returns to it, so the flag
// follows the place in the undo history and not merely whether something was typed.
TEST_F(JedTest, UndoingBackToTheSavePointClearsDirty) {
    EditorScope e(jed_new(nullptr, 1));
    ASSERT_NE(e.x, nullptr);
    object_method(e.x, gensym("settext"), "abc", gensym("utf-8"));
    EXPECT_EQ(object_attr_getchar(&e.x->ob, gensym("dirty")), 0);
    type_at(e.x, 3, "d");
    EXPECT_EQ(object_attr_getchar(&e.x->ob, gensym("dirty")), 1);
    object_method(e.x, gensym("undo"));
    EXPECT_EQ(text_of(e.x), "abc");
    EXPECT_EQ(object_attr_getchar(&e.x->ob, gensym("dirty")), 0);
}

// The new line gets the leading tabs of the old one plus one for each opening brace in it. "\t\tif
// (a) {" gives two plus one, so three tabs; "\t} {}" gives one plus one, so two. Caret 11 lies
// past the ten characters of the line and lands at its end.
TEST_F(JedTest, ReturnIndentsAtTheEndOfALineWithATokeniser) {
    const struct {
        const char *file;
        int caret;
        const char *expected;
    } cases[] = {
        {"indent.js", 11, "\t\tif (a) {\n\t\t\t"}, // at the end: two tabs and one brace
        {"middle.js", 5, "\t\tif \n(a) {"},        // in the middle: the line break only
        {"plain.txt", 11, "\t\tif (a) {\n"},       // no tokeniser: never indents
        {"close.js", 6, "\t} {}\n\t\t"},           // closing braces take nothing away
    };
    for (const auto &c : cases) {
        // One case needs a line of its own; the other three share the same text, so that only the
        // caret or the file type differs between them.
        const bool closing = std::string(c.file) == "close.js";
        const std::string full = tree.file(c.file, closing ? "\t} {}" : "\t\tif (a) {");
        EditorScope e(open_full(full));
        ASSERT_NE(e.x, nullptr);
        view_of(e.x).moveCaretTo(
            juce::CodeDocument::Position(jed_texteditor(e.x).document, c.caret), false);
        view_of(e.x).keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        EXPECT_EQ(text_of(e.x), c.expected) << c.file;
    }
}

TEST_F(JedTest, CtrlReturnInsertsNothingAndTellsTheListenersLastFirst) {
    // Each listener adds its own letter to one shared string, which records both who was told and
    // in what order.
    struct Listener : JedCodeEditorComponent::JedListener {
        std::string *heard;
        char name;
        Listener(std::string *h, char n) : heard(h), name(n) {}
        void commandReturnPressed() override { *heard += name; }
    };
    EditorScope e(jed_new(nullptr, 1));
    ASSERT_NE(e.x, nullptr);
    object_method(e.x, gensym("settext"), "ab", gensym("utf-8"));
    std::string heard;
    Listener a(&heard, 'a'), b(&heard, 'b');
    view_of(e.x).addJedListener(&a);
    view_of(e.x).addJedListener(&b);
    // Adding a listener a second time must change nothing. If it were stored twice the result
    // would be "aba", and if it moved to the end it would be "ab"; "ba" shows one entry each, told
    // from the last to the first.
    view_of(e.x).addJedListener(&a);
    EXPECT_TRUE(view_of(e.x).keyPressed(
        juce::KeyPress(juce::KeyPress::returnKey, juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ(heard, "ba");
    EXPECT_EQ(text_of(e.x), "ab");
    // The listeners are declared after the editor's scope and so are destroyed before the editor.
    // Taking them out first leaves the view with no pointers to dead objects.
    view_of(e.x).removeJedListener(&a);
    view_of(e.x).removeJedListener(&b);
}

// A dot joins digits but separates names: index 5 is the dot of 3.14 and gives the whole number, 4
// to 8, while "ab" ends at its dot, 11 to 13, and "cd" starts after it at 14. Underscores and
// digits belong to a name, so my_var2 is one word, 19 to 26, without the semicolon.
TEST_F(JedTest, WordsAroundAnIndex) {
    EditorScope e(jed_new(nullptr, 1));
    ASSERT_NE(e.x, nullptr);
    object_method(e.x, gensym("settext"), "x = 3.14 + ab.cd + my_var2;", gensym("utf-8"));
    const struct {
        int index, start, end;
    } cases[] = {{5, 4, 8}, {12, 11, 13}, {14, 14, 16}, {20, 19, 26}, {0, 0, 1}};
    for (const auto &c : cases)
        EXPECT_EQ(view_of(e.x).wordAround(c.index), juce::Range<int>(c.start, c.end)) << c.index;
}

// The two matches start at 0 and 9. Each search goes on from the selection the last one left:
// forwards 0, 9 and round to 0, then backwards from 0 round to 9. A search that finds nothing
// returns false and leaves the selection at 9.
TEST_F(JedTest, FindIgnoresCaseAndWrapsRound) {
    EditorScope e(jed_new(nullptr, 1));
    ASSERT_NE(e.x, nullptr);
    object_method(e.x, gensym("settext"), "word one word two", gensym("utf-8"));
    JedCodeEditorComponent &v = view_of(e.x);
    const auto selected = [&] { return v.getSelectionStart().getPosition(); };
    EXPECT_TRUE(v.findNext("WORD"));
    EXPECT_EQ(selected(), 0);
    EXPECT_TRUE(v.findNext("WORD"));
    EXPECT_EQ(selected(), 9);
    EXPECT_TRUE(v.findNext("WORD"));
    EXPECT_EQ(selected(), 0);
    EXPECT_TRUE(v.findPrevious("word"));
    EXPECT_EQ(selected(), 9);
    EXPECT_FALSE(v.findNext("absent"));
    EXPECT_EQ(selected(), 9);
}

} // namespace

namespace {

struct ReportCase {
    const char *name;
    t_atom_long line; // 0: no "line" key
    const char *msg, *description;
    int shownline; // 0: never shown
    const char *shown;
};

// A null text or a line of 0 leaves its key out altogether, so the editor has to deal with a
// missing key and not with an empty value. The caller owns the dictionary and frees it.
t_dictionary *report_dictionary(const ReportCase &c) {
    t_dictionary *d = dictionary_new();
    if (c.line) dictionary_appendlong(d, gensym("line"), c.line);
    if (c.msg) dictionary_appendstring(d, gensym("msg"), c.msg);
    if (c.description) dictionary_appendstring(d, gensym("description"), c.description);
    dictionary_appendsym(d, gensym("type"), gensym("error"));
    return d;
}

t_atom_long send_seterror(t_jed *x, t_atom_long argc, t_atom *argv) {
    // The reply starts at -1, so a call that sets no result can't pass for the 0 that means
    // success.
    t_atom rv;
    atom_setlong(&rv, -1);
    object_method_typed(x, gensym("seterror"), argc, argv, &rv);
    return atom_getlong(&rv);
}

TEST_F(JedTest, ReportedErrorsShowAtTheirLinesAndGoAtTheNextEdit) {
    const ReportCase cases[] = {
        {"at line 2", 2, "bad token", nullptr, 2, "bad token"},
        {"no line key", 0, "first", nullptr, 1, "first"},
        {"description wins", 3, "short", "the long story", 3, "the long story"},
        {"past the end", 40, "gone", nullptr, 0, "gone"},
    };
    EditorScope e(jed_new(nullptr, 1));
    ASSERT_NE(e.x, nullptr);
    object_method(e.x, gensym("settext"), "one\ntwo\nthree\n", gensym("utf-8"));
    JedTextEditor &text = jed_texteditor(e.x);
    for (const ReportCase &c : cases) {
        t_dictionary *d = report_dictionary(c);
        t_atom a;
        atom_setobj(&a, d);
        EXPECT_EQ(send_seterror(e.x, 1, &a), 0) << c.name;
        object_free(d); // the editor keeps what it read
    }
    // Fatal because the loop below indexes the annotations by case number. It also relies on their
    // being kept in the order they were sent.
    ASSERT_EQ(text.annotations.size(), std::size(cases));
    const int height = text.editor->getLineHeight();
    for (size_t i = 0; i < std::size(cases); i++) {
        const JedCodeAnnotation &a = *text.annotations[i];
        EXPECT_EQ(a.shownText(), cases[i].shown) << cases[i].name;
        EXPECT_EQ(a.marker.isVisible(), cases[i].shownline != 0) << cases[i].name;
        if (cases[i].shownline == 0) continue;
        EXPECT_EQ(a.strip.getY(), (cases[i].shownline - 1) * height) << cases[i].name;
    }
    type_at(e.x, 0, "x");
    EXPECT_TRUE(text.annotations.empty());
}

// Four malformed calls must leave nothing behind: two atoms, a symbol, an object that is no
// dictionary, and no atoms at all. The last call then sends the very same dictionary alone and is
// accepted, so it was the form of the calls that was refused and not the content.
TEST_F(JedTest, SetErrorTakesOneDictionaryOnly) {
    EditorScope e(jed_new(nullptr, 1));
    ASSERT_NE(e.x, nullptr);
    object_method(e.x, gensym("settext"), "one\n", gensym("utf-8"));
    t_dictionary *d = report_dictionary({"", 1, "m", nullptr, 1, "m"});
    t_atom two[2];
    atom_setobj(two, d);
    atom_setobj(two + 1, d);
    t_atom sym;
    atom_setsym(&sym, gensym("line"));
    t_atom notdict;
    atom_setobj(&notdict, e.x);
    send_seterror(e.x, 2, two);
    send_seterror(e.x, 1, &sym);
    send_seterror(e.x, 1, &notdict);
    send_seterror(e.x, 0, nullptr);
    EXPECT_TRUE(jed_texteditor(e.x).annotations.empty());
    send_seterror(e.x, 1, two);
    EXPECT_EQ(jed_texteditor(e.x).annotations.size(), 1u);
    t_atom rv;
    object_method_typed(e.x, gensym("clearerrors"), 0, nullptr, &rv);
    EXPECT_TRUE(jed_texteditor(e.x).annotations.empty());
    // Both atoms point to this one dictionary, so it is freed once, after the last call that uses
    // them.
    object_free(d);
}

TEST_F(JedTest, AnnotationsFollowScrollingAndSurviveASyntaxChange) {
    EditorScope e(jed_new(nullptr, 1));
    ASSERT_NE(e.x, nullptr);
    std::string many;
    // Enough lines that the view can scroll well past the annotated one.
    for (int i = 0; i < 200; i++)
        many += "line\n";
    object_method(e.x, gensym("settext"), many.c_str(), gensym("utf-8"));
    t_dictionary *d = report_dictionary({"", 5, "here", nullptr, 5, "here"});
    t_atom a;
    atom_setobj(&a, d);
    send_seterror(e.x, 1, &a);
    object_free(d);
    JedTextEditor *text = &jed_texteditor(e.x);
    const int height = text->editor->getLineHeight();
    text->editor->scrollToLine(10);
    EXPECT_FALSE(text->annotations[0]->marker.isVisible());
    text->editor->scrollToLine(2);
    EXPECT_TRUE(text->annotations[0]->marker.isVisible());
    EXPECT_EQ(text->annotations[0]->marker.getY(), 2 * height);

    // A click folds the marker. The reference ends its use before the save below, which builds new
    // markers along with the new view.
    JedCodeAnnotationButtonComponent &marker = text->annotations[0]->marker;
    marker.mouseUp(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f,
                                    0.0f, 0.0f, 0.0f, 0.0f, &marker, &marker, juce::Time(), {},
                                    juce::Time(), 1, false));
    EXPECT_FALSE(text->annotations[0]->marker.expanded);

    const std::string js = tree.path("code.js");
    save_full(e.x, js);
    // Fetched again because the save gave the editor a syntax and its parts were made anew. The
    // reports are carried over but the folded state isn't, so the marker is expanded again.
    text = &jed_texteditor(e.x);
    ASSERT_EQ(text->annotations.size(), 1u); // made again for the new syntax's editor
    EXPECT_EQ(text->annotations[0]->report.line, 5);
    EXPECT_TRUE(text->annotations[0]->marker.expanded);
}

} // namespace

namespace {

TEST_F(JedTest, OtherObjectsMakeEditorsByClassName) {
    auto *x = static_cast<t_jed *>(
        object_new(gensym("nobox"), gensym("jed"), nullptr, static_cast<t_atom_long>(1)));
    ASSERT_NE(x, nullptr);
    EditorScope e(x);
    // Symbols are unique for each text, so comparing the pointers compares the names.
    EXPECT_EQ(object_classname(x), gensym("jed"));
    EXPECT_EQ(x->visible, 0); // flags bit 0: not shown
    object_method(x, gensym("settext"), "from an owner", gensym("utf-8"));
    EXPECT_EQ(text_of(x), "from an owner");
}

} // namespace

namespace {

// An owner whose error status is a text the test sets.
struct StatusOwner {
    // The object header must be the first member: the runtime handles the owner through a t_object
    // pointer, and that has to be the address of the whole struct.
    t_object ob;
    const char *status;
};

// The text goes back through the out parameter, which may be null, and the return value isn't
// used. What is handed out is the owner's own pointer and not a copy, so it has to outlive its
// reader; the tests set string literals.
void *statusowner_geterrorstatus(StatusOwner *x, const char **text) {
    if (text) *text = x->status;
    return nullptr;
}

StatusOwner *statusowner_new() {
    // The static makes the lambda run on the first call only, so the class is registered once
    // however many owners are made.
    static t_class *c = [] {
        t_class *k =
            class_new("jedtest_statusowner", nullptr, nullptr, sizeof(StatusOwner), nullptr, 0);
        class_addmethod(k, as_method(statusowner_geterrorstatus), "geterrorstatus", ATOM_CCALL, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<StatusOwner *>(object_alloc(c));
    // Set before the object is handed out, so that a query made before the first case finds an
    // empty text and not an unset pointer.
    x->status = "";
    return x;
}

// A mouse event at the point of the component (its own coordinates).
juce::MouseEvent jedtest_mouse(juce::Component &c, juce::Point<float> at) {
    // The point is given both as the position and as the place where the button went down, with
    // one click and no dragging, so a handler that tells clicks from drags sees a plain click.
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f,
                            0.0f, 0.0f, 0.0f, &c, &c, juce::Time(), at, juce::Time(), 1, false);
}

// The status line reads the line under the mouse and the caret's line, 1-based.
TEST_F(JedTest, TheStatusLineShowsTheMouseAndCaretLines) {
    EditorScope e(jed_new(nullptr, 1));
    ASSERT_NE(e.x, nullptr);
    object_method(e.x, gensym("settext"), "1\n2\n3\n4\n5\n6\n7\n8\n", gensym("utf-8"));
    JedLineComponent &status = *e.x->frame->statusLine;
    EXPECT_EQ(status.getHeight(), 20);
    EXPECT_EQ(status.getBottom(), e.x->frame->getHeight());
    EXPECT_EQ(status.leftText(), "Insertion Point Line: 1");
    JedCodeEditorComponent &view = view_of(e.x);
    // Line index 6 is the seventh line. The status keeps the index, so getCaretLine gives 6, while
    // the text it shows says 7.
    view.moveCaretTo(juce::CodeDocument::Position(jed_texteditor(e.x).document, 6, 0), false);
    view.caretMoved.sendChangeMessage();
    // Change messages are delivered later by the message loop, so the loop has to run before the
    // status can know the new caret line.
    EXPECT_TRUE(run_loop_until([&] { return status.getCaretLine() == 6; }, 30000));
    // Two and a half line heights down is the middle of the third row, well away from the borders
    // between rows. The event carries the view as its component, so the point is in the view's
    // coordinates although the status line receives it.
    const float y = static_cast<float>(view.getLineHeight()) * 2.5f;
    status.mouseMove(jedtest_mouse(view, {30.0f, y}));
    EXPECT_EQ(status.leftText(), "Cursor Line: 3   Insertion Point Line: 7");
    status.mouseExit(jedtest_mouse(status, {5.0f, 5.0f}));
    EXPECT_EQ(status.getMouseLine(), -1);
}

// An error status that names a line is clickable at its right end and selects that line.
TEST_F(JedTest, AnErrorStatusNamingALineSelectsIt) {
    StatusOwner *owner = statusowner_new();
    EditorScope e(jed_new(&owner->ob, 1));
    ASSERT_NE(e.x, nullptr);
    std::string lines;
    for (int i = 1; i <= 20; i++)
        lines += "line " + std::to_string(i) + "\n";
    object_method(e.x, gensym("settext"), lines.c_str(), gensym("utf-8"));
    JedLineComponent &status = *e.x->frame->statusLine;
    std::vector<int> selected; // the caret's line after each click, 1-based
    const struct {
        const char *text;
        int line; // the line it names; 0: not clickable
    } cases[] = {{"error at line 12", 12}, {"line 3: missing ;", 3}, {"compiled", 0}, {"", 0}};
    for (const auto &c : cases) {
        owner->status = c.text;
        EXPECT_EQ(status.errorStatus(), c.text);
        EXPECT_EQ(JedLineComponent::statusLine(c.text), c.line) << c.text;
        // The status text stands at the right end, so a point 20 pixels in from there falls on it;
        // 10 is half the height of the line.
        const juce::Point<float> end(static_cast<float>(status.getWidth() - 20), 10.0f);
        status.mouseMove(jedtest_mouse(status, end));
        EXPECT_EQ(status.isHovering(), c.line != 0) << c.text;
        // Back to the first line for each case. Otherwise a status that isn't clickable would
        // leave the caret on the line of the case before, and the expected 1 for "compiled" and ""
        // would be wrong.
        view_of(e.x).moveCaretTo(juce::CodeDocument::Position(jed_texteditor(e.x).document, 0),
                                 false);
        status.mouseUp(jedtest_mouse(status, {2.0f, 10.0f})); // left of the status: nothing
        status.mouseUp(jedtest_mouse(status, end));
        selected.push_back(view_of(e.x).getCaretPos().getLineNumber() + 1);
    }
    EXPECT_EQ(selected, (std::vector<int>{12, 3, 1, 1}));
    // The editor is freed only when its scope ends, after the owner is gone. With the pointer
    // cleared it can't send anything to the freed object on the way.
    e.x->owner = nullptr; // the owner goes first
    object_free(owner);
}

// The gutter is four digits wide until the lines on screen need more; it numbers the lines.
TEST_F(JedTest, TheGutterNumbersTheLinesOnScreen) {
    EditorScope e(jed_new(nullptr, 1));
    ASSERT_NE(e.x, nullptr);
    JedTextEditor &text = jed_texteditor(e.x);
    std::string many;
    for (int i = 0; i < 12000; i++)
        many += "x\n";
    object_method(e.x, gensym("settext"), many.c_str(), gensym("utf-8"));
    JedLineNumberComponent &gutter = text.area->gutter;
    const float charwidth = text.editor->getCharWidth();
    // The document has 12000 lines, yet four digits are enough, since the width follows the lines
    // in view and not the length of the text. At index 10000 the first line shown is number 10001
    // and needs five.
    EXPECT_EQ(gutter.digits(), 4);
    EXPECT_EQ(gutter.getWidth(), static_cast<int>(charwidth * 4) + 8);
    EXPECT_EQ(text.editor->getX(), gutter.getWidth());
    text.editor->scrollToLine(10000);
    EXPECT_EQ(gutter.digits(), 5);
    EXPECT_EQ(gutter.getWidth(), static_cast<int>(charwidth * 5) + 8);
    text.editor->scrollToLine(0);
    const juce::Image shot = gutter.createComponentSnapshot(gutter.getLocalBounds());
    EXPECT_EQ(shot.getPixelAt(1, 1), juce::Colour(241, 241, 241));
    EXPECT_EQ(shot.getPixelAt(gutter.getWidth() - 1, 5), juce::Colour(83, 83, 83));
    // The background, 241 of 255, has a brightness of about 0.95, so pixels under 0.8 can only
    // come from the digits. The last column is left out because the dark separator there would be
    // counted too.
    int digits = 0; // grey pixels of the numbers in the first line's row, right of the inset
    for (int x = 4; x < gutter.getWidth() - 1; ++x)
        for (int y = 0; y < text.editor->getLineHeight(); ++y)
            digits += shot.getPixelAt(x, y).getBrightness() < 0.8f;
    EXPECT_GT(digits, 3);
}

// The text editor font preferences: a proportional family gives way to the monospaced default,
// the size is kept as a whole number, and a new editor starts with them.
TEST_F(JedTest, TheFontPreferencesSetTheNextEditorsFont) {
    jed_initclass();
    // The preferences belong to the whole program and not to one editor, so the values found here
    // are put back at the end for the tests that follow.
    t_symbol *oldname = jed_defaultfontname();
    const double oldsize = jed_defaultfontsize();
    t_atom a;
    atom_setsym(&a, gensym("jedtest no such fixed font"));
    preferences_setatoms("jed_fontname", 1, &a);
    EXPECT_EQ(jed_defaultfontname(), gensym(jfont_getdefaultmonospacedname()));
    // The fraction is cut off and not rounded: 15.7 becomes 15, where rounding would give 16.
    atom_setfloat(&a, 15.7);
    preferences_setatoms("jed_fontsize", 1, &a);
    EXPECT_EQ(jed_defaultfontsize(), 15.0);
    {
        EditorScope e(jed_new(nullptr, 1));
        ASSERT_NE(e.x, nullptr);
        EXPECT_EQ(e.x->fontsize, 15.0);
        EXPECT_FLOAT_EQ(view_of(e.x).getFont().getHeight(),
                        static_cast<float>(15.0 * jgraphics_getfontscale()));
        // Sets bold and size 20 on the editor as the font panel would; the message after it makes
        // the editor take the new values into its view.
        fontpanel_settargetfont(1, 20, jed_defaultfontname(), &e.x->ob);
        object_method(e.x, gensym("fontinfochanged"));
        EXPECT_TRUE(view_of(e.x).getFont().isBold());
        EXPECT_EQ(jed_defaultfontsize(), 20.0); // the last font applied is the next default
    }
    atom_setsym(&a, oldname);
    preferences_setatoms("jed_fontname", 1, &a);
    atom_setfloat(&a, oldsize);
    preferences_setatoms("jed_fontsize", 1, &a);
}

// Ctrl+V pastes the program clipboard's text over the selection; a compressed patcher on it,
// with words around its marker lines, is pasted as its JSON text, and one whose body does not
// decode is pasted as it stands.
struct PasteCase {
    const char *label;
    std::string clip;
    std::string pasted;
};

// The handle starts empty and is resized by the compression, so h_data is read only after that
// call. The result is copied as a C string before the handle is freed.
std::string marked_form(const std::string &text) {
    t_handle *h = sysmem_newhandle(0);
    compression_compressjson_marked(text.c_str(), static_cast<t_ptr_int>(text.size()), h);
    std::string out = h->h_data;
    sysmem_freehandle(h);
    return out;
}

void put_on_clipboard(const std::string &text) {
    auto *board = static_cast<t_object *>(object_new(gensym("nobox"), gensym("clipboard")));
    ASSERT_NE(board, nullptr);
    // The message takes its arguments untyped, so the numbers are widened to pointer size to
    // arrive whole. The text must stay on the clipboard after this object is freed, since the
    // paste comes later.
    object_method(board, gensym("setdata"), reinterpret_cast<void *>(1),
                  reinterpret_cast<void *>(static_cast<t_ptr_int>(text.size())), text.c_str());
    object_free(board);
}

TEST_F(JedTest, PasteDecompressesACompressedPatcher) {
    const std::string json = "{\n\t\"patcher\" : {\n\t\t\"boxes\" : [ ]\n\t}\n}\n";
    const std::string broken = "----------begin_vek5_patcher----------\r\n999999.abc\r\n"
                               "-----------end_vek5_patcher-----------\r\n";
    const PasteCase cases[] = {
        {"plain text", "plain words", "plain words"},
        {"compressed patcher", "copied: " + marked_form(json) + " end", json},
        {"undecodable body", broken, broken},
    };
    for (const PasteCase &c : cases) {
        SCOPED_TRACE(c.label);
        EditorScope e(jed_new(nullptr, 1));
        ASSERT_NE(e.x, nullptr);
        object_method(e.x, gensym("settext"), "<XX>", gensym("utf-8"));
        JedCodeEditorComponent &view = view_of(e.x);
        // Selects the two X characters between the angle brackets. The brackets that remain show
        // that the paste replaced the selection and nothing beside it. For the compressed case the
        // words "copied: " and " end" are dropped as well, and only the JSON stands between them.
        view.selectRegion(juce::CodeDocument::Position(jed_texteditor(e.x).document, 1),
                          juce::CodeDocument::Position(jed_texteditor(e.x).document, 3));
        put_on_clipboard(c.clip);
        ConsoleCapture console;
        EXPECT_TRUE(view.keyPressed(juce::KeyPress('v', juce::ModifierKeys::commandModifier, 0)));
        EXPECT_EQ(text_of(e.x), "<" + c.pasted + ">");
    }
}

// File > New Text: an empty editor with the untitled name and no file, so that saving asks.
TEST_F(JedTest, NewTextIsAnEmptyUntitledEditor) {
    EditorScope e(jed_newtext_editor(gensym("Untitled77")));
    ASSERT_NE(e.x, nullptr);
    EXPECT_EQ(object_attr_getsym(&e.x->ob, gensym("title")), gensym("Untitled77"));
    EXPECT_EQ(object_attr_getsym(&e.x->ob, gensym("filename")), gensym(""));
    // text_of turns a null text into an empty string, so this holds whether the editor returns no
    // block or an empty one.
    EXPECT_EQ(text_of(e.x), "");
    EXPECT_EQ(object_attr_getchar(&e.x->ob, gensym("dirty")), 0);
}

} // namespace
