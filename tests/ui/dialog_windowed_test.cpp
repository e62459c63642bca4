// The toolkit's file chooser behind the open and save dialogs, on the virtual display: it opens as
// a modal window with the dialog's title, Escape dismisses it as a cancel, and a name typed into
// it and confirmed with Return is the file the save dialog gives.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

#include "storage/dialogs/dialog.h"
#include "storage/dialogs/dialogchooser.h"
#include "tests/doubles/storage_dialogs.h"
#include "tests/graphics/windowed_support.h"
#include "tests/support/temp_folder.h"
#include "vek_fileformat.h"

namespace {

// What the user saw of the chooser, and whether the dialog has ended.
struct Seen {
    std::vector<std::string> titles;
    bool ended = false;
    int pending = 0; // the retries scheduled and not yet run
};

// Runs the action on the message loop soon, counted as pending until it has run.
void soon(const std::shared_ptr<Seen> &seen, std::function<void()> action) {
    ++seen->pending;
    after(10, [seen, action] {
        --seen->pending;
        if (!seen->ended) action();
    });
}

juce::TextEditor *find_editor(juce::Component *c) {
    if (auto *editor = dynamic_cast<juce::TextEditor *>(c); editor && editor->isShowing())
        return editor;
    for (juce::Component *child : c->getChildren())
        if (juce::TextEditor *found = find_editor(child)) return found;
    return nullptr;
}

// Presses the key on the display until the dialog has ended: a press can come before the window
// has the keyboard.
void press_until_ended(std::shared_ptr<Seen> seen, std::string key) {
    soon(seen, [seen, key] {
        xdotool("key " + key);
        press_until_ended(seen, key);
    });
}

// Once the chooser's window is modal and showing, types the text into its file-name field as key
// events through the window, then presses the key; until then it looks again on the next message.
void type_when_shown(std::shared_ptr<Seen> seen, juce::String text, std::string key) {
    soon(seen, [seen, text, key] {
        juce::Component *modal = juce::Component::getCurrentlyModalComponent();
        juce::ComponentPeer *peer = modal && modal->isShowing() ? modal->getPeer() : nullptr;
        if (!peer) return type_when_shown(seen, text, key);
        seen->titles.push_back(modal->getName().toStdString());
        if (juce::TextEditor *field = text.isEmpty() ? nullptr : find_editor(modal)) {
            field->grabKeyboardFocus();
            field->selectAll();
            for (juce::juce_wchar c : text)
                peer->handleKeyPress(juce::KeyPress(0, juce::ModifierKeys(), c));
        }
        press_until_ended(seen, key);
    });
}

class ChooserWindowTest : public ::testing::Test {
  protected:
    void SetUp() override { dialog_setchooser(dialog_toolkitchoose); }
    void TearDown() override { dialog_setchooser(storage_dialoguser); }

    DialogAnswer choose(const DialogRequest &r, const juce::String &typed, const std::string &key) {
        seen = std::make_shared<Seen>();
        type_when_shown(seen, typed, key);
        DialogAnswer answer = dialog_choose(r);
        end();
        return answer;
    }
    // Ends the retries: they run out on the message loop.
    void end() {
        seen->ended = true;
        EXPECT_TRUE(run_loop_until([this] { return seen->pending == 0; }, 30000));
    }

    TempFolder tmp;
    std::shared_ptr<Seen> seen;
};

} // namespace

TEST_F(ChooserWindowTest, EscapeDismissesTheChooserAsACancel) {
    const DialogKind kinds[] = {DialogKind::open, DialogKind::save, DialogKind::folder};
    for (DialogKind kind : kinds) {
        DialogRequest r;
        r.kind = kind;
        r.title = "Pick One";
        r.folder = tmp.root();
        r.name = "proposed.txt";
        r.filters = {{"All Files (*.*)", "*.*", 0}};
        const DialogAnswer answer = choose(r, "", "Escape");
        EXPECT_EQ(answer.outcome, DialogAnswer::Outcome::cancelled);
        ASSERT_EQ(seen->titles.size(), 1u);
        EXPECT_EQ(seen->titles[0], "Pick One");
        EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
    }
}

TEST_F(ChooserWindowTest, ANameTypedIntoTheSaveChooserIsTheFileSaved) {
    char name[MAX_PATH_CHARS] = "proposed.txt";
    t_pathid folder = 0;
    t_fourcc type = 0;
    t_fourcc text = VEK_FOURCC('T', 'E', 'X', 'T');
    char leaf[MAX_PATH_CHARS];
    t_pathid start = 0;
    ASSERT_EQ(path_frompathname(tmp.root().c_str(), &start, leaf), 0);
    saveasdialog_pathset(start, 1);
    seen = std::make_shared<Seen>();
    type_when_shown(seen, "typed", "Return");
    const t_atom_long result = saveasdialog_extended(name, &folder, &type, &text, 1);
    end();
    ASSERT_EQ(result, 0);
    EXPECT_STREQ(name, "typed.txt"); // the default extension of the proposed name
    EXPECT_EQ(folder, start);
    EXPECT_EQ(type, text);
    ASSERT_EQ(seen->titles.size(), 1u);
    EXPECT_EQ(seen->titles[0], "Save As");
}
