// webchild.h: the browser's child process and the messages it exchanges with the program. The
// child is the program started again with the toolkit's child option; it shows one web view in
// a window of its own and first sends that window's id (an unsigned long in the machine's
// layout). Every later message, both ways, is a length (a size_t in the machine's layout) and
// that many bytes of a JSON object {"cmd": name, "params": object}. The program never waits for
// the child without a limit: messages are read when they arrive, and an ending child is given
// kWebChildGraceMs to quit before it is killed.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The option that makes the program a browser child.
constexpr const char *kWebChildOption = "--juce-gtkwebkitfork-child";
// How long an ending child may take to quit by itself.
constexpr int kWebChildGraceMs = 2000;
// The longest message taken from a child; a longer one ends it.
constexpr size_t kWebChildMaxMessage = size_t{1} << 24;

// Whether the command line makes the program a browser child.
bool webchild_isoption(int argc, char **argv);
// Runs the program as a browser child (the toolkit's entry for it) and ends the process when
// the child's main loop ends, without the program's exit handlers: the child keeps nothing of the
// program's to save. Never returns.
[[noreturn]] void webchild_main(int argc, char **argv);

// Splits what a child sends into its window id and its messages' JSON texts.
class WebChildReader {
  public:
    // Adds bytes and appends the texts of the messages they complete; false once the stream is
    // damaged (a length over kWebChildMaxMessage), after which it takes nothing more.
    bool add(const std::string &bytes, std::vector<std::string> *messages);
    // The child's window id: 0 until it has come (a child that cannot show pages sends 0).
    unsigned long window() const { return window_; }
    bool hasWindow() const { return hasWindow_; }

  private:
    bool takeWindow();
    bool takeMessage(std::vector<std::string> *messages);

    std::string pending;
    unsigned long window_ = 0;
    bool hasWindow_ = false;
    bool damaged = false;
};

// A message as it goes over the channel: the length, then the JSON text of {"cmd", "params"}
// (no "params" when it is void).
std::string webchild_frame(const std::string &cmd, const juce::var &params);
// The command and parameters of a message's JSON text; false when it is not an object with a
// "cmd" text.
bool webchild_parse(const std::string &json, std::string *cmd, juce::var *params);

// One running child, on the main thread.
class WebChild {
  public:
    class Listener {
      public:
        virtual ~Listener() = default;
        // The child's window came: the id of a window to embed.
        virtual void webChildWindow(unsigned long window) = 0;
        // A message from the child.
        virtual void webChildMessage(const std::string &cmd, const juce::var &params) = 0;
    };

    // Starts the child; a failure is posted to the console once and the child stays absent.
    explicit WebChild(Listener &listener);
    // Asks the child to quit, waits at most kWebChildGraceMs, then kills it; always reaps it.
    ~WebChild();
    WebChild(const WebChild &) = delete;
    WebChild &operator=(const WebChild &) = delete;

    // Sends a message; false when the child is absent or gone.
    bool send(const std::string &cmd, const juce::var &params = {});
    // Whether the child runs and its messages are read.
    bool isConnected() const { return fromChild >= 0; }

  private:
    void readable();
    void disconnect(const char *why);
    void deliver(const std::vector<std::string> &messages);

    Listener &listener;
    WebChildReader reader;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    int pid = 0;
    int toChild = -1;
    int fromChild = -1;
    bool windowSent = false;
};
