// debugger window: shown by "showdebugger" when the message debugger pauses at a break
// watchpoint (or at each step). It reads the paused message from the calling thread's message
// stack through the stack's own attributes; Step ends this pause only, Continue runs on.
#include "app/debuggerwindow.h"

#include <memory>

#include "app/vekapp.h"
#include "runtime/host/atom.h"
#include "runtime/host/msgstack.h"
#include "runtime/host/nativecall.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_symbol.h"

namespace {

constexpr int debugger_width = 420;
constexpr int debugger_height = 150;
constexpr int debugger_margin = 8;
constexpr int debugger_buttonheight = 26;

using DebuggerStackGetter = t_object *(*)();

// The symbol's s_thing holds a function here, not an object, so it is cast back before the call.
// Null when no getter is set or there is no stack.
t_object *debugger_topnode() {
    auto getter = reinterpret_cast<DebuggerStackGetter>(gensym("__MSG_STACK_CURRENT__")->s_thing);
    t_object *stack = getter ? getter() : nullptr;
    return stack ? static_cast<t_object *>(object_method(stack, gensym("getstacktop"))) : nullptr;
}

std::string debugger_attrtext(t_object *node, const char *name) {
    return atom_attrtext(node, gensym(name));
}

class DebuggerPanel : public juce::Component {
  public:
    DebuggerPanel() {
        step.setComponentID("step");
        cont.setComponentID("continue");
        text.setComponentID("message");
        text.setJustificationType(juce::Justification::topLeft);
        // Step and Continue only signal the message stack; the text and the buttons' state change
        // at the next refresh.
        step.onClick = [] { msg_stack_exitdebugloop(); };
        cont.onClick = [] { msg_stack_continue(); };
        addAndMakeVisible(text);
        addAndMakeVisible(step);
        addAndMakeVisible(cont);
        // Must come after the children are added: setting the size calls resized, which lays them
        // out.
        setSize(debugger_width, debugger_height);
    }
    void resized() override {
        juce::Rectangle<int> r = getLocalBounds().reduced(debugger_margin);
        juce::Rectangle<int> buttons = r.removeFromBottom(debugger_buttonheight);
        // At 420 by 150 the margins leave 404 by 134. Each button gets 404 / 4 = 101, and the text
        // the 108 rows above them. Step takes its width from Continue because the row has become
        // narrower by then.
        cont.setBounds(buttons.removeFromRight(buttons.getWidth() / 4));
        buttons.removeFromRight(debugger_margin);
        step.setBounds(buttons.removeFromRight(cont.getWidth()));
        text.setBounds(r);
    }
    void refresh() {
        text.setText(juce::String::fromUTF8(debuggerwindow_text().c_str()),
                     juce::dontSendNotification);
        const bool paused = msg_stack_inloop();
        // The buttons act on a pause, so they are enabled only while the message stack is in its
        // loop.
        step.setEnabled(paused);
        cont.setEnabled(paused);
    }

    juce::Label text;
    juce::TextButton step{"Step"};
    juce::TextButton cont{"Continue"};
};

class DebuggerWindow : public juce::DocumentWindow {
  public:
    DebuggerWindow()
        : juce::DocumentWindow("Debugger", juce::Colours::white,
                               juce::DocumentWindow::closeButton) {
        setUsingNativeTitleBar(true);
        // The panel is a member of the window, so the window must not delete it; true makes the
        // window take the panel's size.
        setContentNonOwned(&panel, true);
    }
    // Closing only hides the window and leaves the pause as it is; the next pause shows the same
    // window again.
    void closeButtonPressed() override { setVisible(false); }

    DebuggerPanel panel;
};

bool g_installed = false;
t_atom_long g_pauses = 0;
std::unique_ptr<DebuggerWindow> g_window;

// The window goes at quit, while the toolkit still runs.
void debugger_quittask(void *) {
    debuggerwindow_shutdown();
}

} // namespace

void app_showdebugger(t_atom_long, t_atom_long) {
    // Toolkit windows may be touched only from the message thread, so a pause on another thread
    // shows no window and is not counted.
    if (!g_installed || !juce::MessageManager::existsAndIsCurrentThread()) return;
    if (!g_window) {
        g_window = std::make_unique<DebuggerWindow>();
        g_window->centreWithSize(g_window->getWidth(), g_window->getHeight());
    }
    ++g_pauses;
    debuggerwindow_refresh();
    g_window->setVisible(true);
    // false brings the window up without taking the keyboard focus.
    g_window->toFront(false);
    // The pause finds the watchpoint's number after showing the window: read it once more.
    juce::MessageManager::callAsync([] { debuggerwindow_refresh(); });
}

void debuggerwindow_install() {
    // The flag keeps a second call from installing the quit task twice.
    if (!g_installed) quittask_install(as_method(debugger_quittask), nullptr);
    g_installed = true;
}

juce::DocumentWindow *debuggerwindow_window() {
    return g_window.get();
}

// A held message gives up to three lines, for example "Watchpoint 3", "button -> print in main"
// and "set 5". An empty watchpoint, patcher or arguments drops its own part with the words around
// it.
std::string debuggerwindow_text() {
    t_object *node = msg_stack_inloop() ? debugger_topnode() : nullptr;
    if (!node) return "Running";
    std::string out;
    const std::string watchpoint = debugger_attrtext(node, "breakpoint");
    if (!watchpoint.empty()) out += "Watchpoint " + watchpoint + "\n";
    out += debugger_attrtext(node, "senderclasssym") + " -> " + debugger_attrtext(node, "classsym");
    const std::string patcher = debugger_attrtext(node, "patchersym");
    if (!patcher.empty()) out += " in " + patcher;
    std::string message = debugger_attrtext(node, "messagesym");
    const std::string arguments = debugger_attrtext(node, "arguments");
    if (!arguments.empty()) message += " " + arguments;
    return out + "\n" + message;
}

t_atom_long debuggerwindow_pausecount() {
    return g_pauses;
}

void debuggerwindow_refresh() {
    // The test is needed for the refresh posted by app_showdebugger, which may run after the
    // window was freed.
    if (g_window) g_window->panel.refresh();
}

// Clearing the flag makes a second call skip the removal, and makes app_showdebugger return before
// it would build a new window.
void debuggerwindow_shutdown() {
    if (g_installed) quittask_remove(as_method(debugger_quittask));
    g_installed = false;
    g_window.reset();
}
