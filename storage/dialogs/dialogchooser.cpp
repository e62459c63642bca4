// The choosers that answer the dialogs: the one a test or the program installed, the lines of
// the file VEK_TEST_CHOOSER names, or the toolkit's modal file chooser.
#include "storage/dialogs/dialogchooser.h"

#include <cstdlib>
#include <fstream>
#include <mutex>

#include <juce_gui_basics/juce_gui_basics.h>

#include "runtime/host/servicehooks.h"

namespace {

// Answers a DialogRequest from the first source available: an installed chooser, then the script
// file, then the toolkit's window. The installed chooser is guarded by a lock, while the script
// position is plain state that moves on by one line per dialog. The answers carry a full name that
// the calling dialog still has to check and split.
std::mutex g_chooserlock;
std::string g_script;      // the file VEK_TEST_CHOOSER named at the last dialog
size_t g_scriptedline = 0; // the line of it the next dialog reads

// Local, so that a chooser installed while other files are initialised stays.
DialogChooser &installed_chooser() {
    static DialogChooser chooser;
    return chooser;
}

const char *default_title(DialogKind kind) {
    const char *text = kind == DialogKind::open   ? "Open"
                       : kind == DialogKind::save ? "Save As"
                                                  : "Choose a Folder";
    return translation_hooks().gensym_tr(text)->s_name;
}

// Both the message thread and a display are needed for a modal window; otherwise
// dialog_toolkitchoose reports a failure and not a cancelled dialog.
bool windows_shown() {
    return juce::MessageManager::existsAndIsCurrentThread() &&
           juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

juce::File start_file(const DialogRequest &r) {
    juce::File folder = r.folder.empty() ? juce::File() : juce::File(juce::String(r.folder));
    if (r.kind != DialogKind::save || r.name.empty()) return folder;
    if (!folder.isDirectory()) folder = juce::File::getCurrentWorkingDirectory();
    // A slash would make the proposed name reach into a subfolder, so "a/b" is proposed as "a_b".
    return folder.getChildFile(juce::String(r.name).replaceCharacter('/', '_'));
}

bool run_chooser(juce::FileChooser &chooser, DialogKind kind) {
    if (kind == DialogKind::open) return chooser.browseForFileToOpen();
    // The argument true makes the toolkit warn before an existing file is overwritten.
    if (kind == DialogKind::save) return chooser.browseForFileToSave(true);
    return chooser.browseForDirectory();
}

} // namespace

// An empty chooser removes the installed one, and dialogs go to the script or the toolkit again.
void dialog_setchooser(DialogChooser chooser) {
    std::lock_guard<std::mutex> guard(g_chooserlock);
    installed_chooser() = std::move(chooser);
}

DialogAnswer dialog_choose(const DialogRequest &request) {
    DialogChooser chooser;
    {
        std::lock_guard<std::mutex> guard(g_chooserlock);
        // Copied under the lock and called outside it, so a chooser may itself call
        // dialog_setchooser without a deadlock.
        chooser = installed_chooser();
    }
    if (chooser) return chooser(request);
    const char *script = std::getenv("VEK_TEST_CHOOSER");
    if (script && *script) {
        if (g_script != script) g_scriptedline = 0; // another file answers from its first line
        g_script = script;
        return dialog_scriptedchoose(script, g_scriptedline++);
    }
    return dialog_toolkitchoose(request);
}

DialogAnswer dialog_toolkitchoose(const DialogRequest &r) {
    if (!windows_shown()) return {DialogAnswer::Outcome::failed, {}, -1};
    const juce::String title =
        juce::String::fromUTF8(r.title.empty() ? default_title(r.kind) : r.title.c_str());
    const juce::String patterns =
        r.selected < r.filters.size() ? juce::String(r.filters[r.selected].pattern) : "*";
    juce::FileChooser chooser(title, start_file(r), patterns, false);
    const juce::File current = juce::File::getCurrentWorkingDirectory();
    const bool chosen = run_chooser(chooser, r.kind);
    // Put back before the result is looked at, so a cancelled dialog leaves the working directory
    // unchanged too.
    current.setAsCurrentWorkingDirectory();
    if (!chosen) return {};
    // The -1 says that no filter is reported, so saved_name does not rename for a changed type.
    return {DialogAnswer::Outcome::chosen, chooser.getResult().getFullPathName().toStdString(), -1};
}

DialogAnswer dialog_scriptedchoose(const std::string &file, size_t index) {
    std::ifstream in(file);
    std::string line;
    // Reads from the top each time: index 2 takes three lines and keeps the third. A script that
    // is too short or cannot be opened gives the default answer.
    for (size_t i = 0; i <= index; ++i)
        if (!std::getline(in, line)) return {};
    // A script with Windows line ends would otherwise leave the carriage return in the file name.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) return {};
    return {DialogAnswer::Outcome::chosen, line, -1};
}
