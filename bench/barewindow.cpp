// bare window: a toolkit program that opens one window with a line of text in the toolkit's own
// look, tells on its standard error the processor time it took until the window painted whole (in
// the words the program's debugger output uses), and runs until it is ended; the start-up
// benchmarks' floor.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <memory>

#include "runtime/host/platform_sysinfo_os.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

class BareWindow : public juce::DocumentWindow {
  public:
    BareWindow() : DocumentWindow("Untitled", juce::Colours::white, allButtons) {
        label.setText("a bare window", juce::dontSendNotification);
        setContentNonOwned(&label, false);
        setSize(kWidth, kHeight);
        setVisible(true);
    }

    void paintOverChildren(juce::Graphics &) override {
        if (told) return;
        told = true;
        std::fprintf(stderr, "startup: first window painted after %.0f ms of processor time\n",
                     platform_sysinfo::process_cpu_ms());
        std::fflush(stderr);
    }

    void closeButtonPressed() override { juce::JUCEApplicationBase::quit(); }

  private:
    juce::Label label;
    bool told = false;
};

class BareApplication : public juce::JUCEApplication {
  public:
    const juce::String getApplicationName() override { return "barewindow"; }
    const juce::String getApplicationVersion() override { return "1"; }
    void initialise(const juce::String &) override { window = std::make_unique<BareWindow>(); }
    void shutdown() override { window.reset(); }

  private:
    std::unique_ptr<BareWindow> window;
};

juce::JUCEApplicationBase *create_application() {
    return new BareApplication;
}

} // namespace

int main(int argc, char **argv) {
    juce::JUCEApplicationBase::createInstance = create_application;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char **>(argv));
}
