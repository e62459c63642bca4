// The clipboard object on a real X display: its text is the toolkit's system clipboard, which
// another X program (a Tk interpreter) reads and fills, and another program's copy replaces the
// bitmap the program kept.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

#include "patcher/clipboard_internal.h"
#include "tests/graphics/windowed_support.h"
#include "vek.h"

namespace {

// The upper limit for each wait, one minute. It stays below the 180 seconds for which the writer
// script keeps itself alive.
constexpr int kPatienceMs = 60000;

template <typename... Args> t_atom_long call(const char *selector, Args... args) {
    auto *x = static_cast<t_object *>(object_new(gensym("nobox"), gensym("clipboard")));
    // No assertion is made here, so a failed creation shows only as -99, which no test in these
    // cases expects.
    if (!x) return -99;
    auto r = reinterpret_cast<t_ptr_int>(object_method(x, gensym(selector), args...));
    object_free(x);
    return static_cast<t_atom_long>(r);
}

t_ptr_int arg(t_atom_long v) {
    return v;
}

// A refused read and an empty clipboard both give "", so the result can be polled until some text
// arrives.
std::string text_on_clipboard() {
    t_handle *h = sysmem_newhandle(0);
    std::string out;
    if (call("getdata", h, arg(kClipboardText)) == 0) out = h->h_data;
    sysmem_freehandle(h);
    return out;
}

bool have_tk() {
    // The shell's exit status is 0 only when the import worked, so a missing python3 and a missing
    // tkinter are treated alike.
    return std::system("python3 -c 'import tkinter' >/dev/null 2>&1") == 0;
}

// A Tk interpreter on the display running the script; its output read once it ends.
class TkProgram {
  public:
    explicit TkProgram(const std::string &script) {
        // The script is appended to lines that already import sys and make the hidden root window
        // r, so it can use both.
        started_ = process_.start(juce::StringArray{"python3", "-c",
                                                    "import sys, tkinter\n"
                                                    "r = tkinter.Tk()\n"
                                                    "r.withdraw()\n" +
                                                        script});
    }
    ~TkProgram() {
        // The writer sits in its main loop for minutes; without this it would outlive the test.
        if (process_.isRunning()) process_.kill();
    }
    bool started() const { return started_; }
    bool ended() { return !process_.isRunning(); }
    // This blocks until the program has finished, so it is called after ended() is true; earlier
    // it would stall the message loop the reader depends on.
    std::string output() { return process_.readAllProcessOutput().toStdString(); }

  private:
    juce::ChildProcess process_;
    bool started_ = false;
};

class ClipboardOnDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping leaves SetUp and the test body does not run, but TearDown still does.
        if (!have_tk()) GTEST_SKIP() << "python3 with tkinter is needed to play another program";
        ASSERT_EQ(call("clear"), 0);
    }
    void TearDown() override { call("clear"); }
};

TEST_F(ClipboardOnDisplay, OurTextIsTheSystemClipboardsText) {
    // The accented character takes two bytes in UTF-8, so a wrong encoding on either side would
    // change the text.
    const std::string text = "#P newex 1 1 1 1 print \xc3\xa9;\r";
    ASSERT_EQ(call("setdata", arg(kClipboardOldText), arg(static_cast<t_atom_long>(text.size())),
                   text.c_str()),
              0);
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard().toStdString(), text);
    // Writing bytes to the buffer avoids Python's own text encoding of the output, so the
    // comparison is byte for byte.
    TkProgram reader("sys.stdout.buffer.write(r.clipboard_get(type='UTF8_STRING').encode())\n");
    ASSERT_TRUE(reader.started());
    // The reader's request is served by our message loop.
    ASSERT_TRUE(run_loop_until([&] { return reader.ended(); }, kPatienceMs));
    EXPECT_EQ(reader.output(), text);
}

TEST_F(ClipboardOnDisplay, AnotherProgramsCopyIsReadAndReplacesOurBitmap) {
    ASSERT_EQ(call("setdata", arg(kClipboardImage), arg(4), "\1\2\3\4"), 0);
    ASSERT_EQ(call("hasdatatype", arg(kClipboardImage)), 1);
    // An X selection is served by the program that owns it, so the writer must stay in its main
    // loop while the text is read; the timer ends it if nothing else does.
    TkProgram writer("r.clipboard_clear()\n"
                     "r.clipboard_append('{\"boxes\" : [ {\"box\" : {}} ]}')\n"
                     "r.after(180000, r.destroy)\n"
                     "r.mainloop()\n");
    ASSERT_TRUE(writer.started());
    // SetUp emptied the clipboard and only a bitmap was put since, so the first text to appear is
    // the writer's.
    ASSERT_TRUE(run_loop_until([] { return !text_on_clipboard().empty(); }, kPatienceMs));
    EXPECT_EQ(text_on_clipboard(), "{\"boxes\" : [ {\"box\" : {}} ]}");
    EXPECT_EQ(call("hasdatatype", arg(kClipboardPatcher)), 1);
    EXPECT_EQ(call("objectcount"), 1);
    // Nothing here cleared the bitmap; the other program's copy alone makes it go.
    EXPECT_EQ(call("hasdatatype", arg(kClipboardImage)), 0);
}

} // namespace
