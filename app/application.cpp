// toolkit application: VekApplication runs the start-up sequence, creates the "vekapplication"
// object with its event timer, opens the command line's files and shuts down in order. A second
// start hands its command line over through a socket in the user's private runtime folder.
#include "app/application_internal.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/idle_internal.h"
#include "app/keys_internal.h"
#include "app/startup_internal.h"
#include "graphics/framepump.h"
#include "graphics/graphics_init.h"
#include "graphics/messageloop.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/platform_folders.h"
#include "runtime/host/platform_handover.h"
#include "runtime/host/platform_signals.h"
#include "runtime/host/platform_toolkitqueue.h"
#include "runtime/host/wakeup.h"
#include "ui/window/jwind.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_qelem.h"
#include "vek_symbol.h"

namespace {

std::vector<std::string> *g_words = nullptr; // the command line given to the entry point
std::string *g_kept = nullptr;

std::string handover_socket() {
    std::string folder = platform_folders::private_folder("vek");
    return folder.empty() ? std::string() : folder + "/handover";
}

// The event message: one instance, posted again each time (at most one is pending). A pass
// that opened a window or asked the server anything may have left the display's events in
// Xlib's queue: they are handled before the loop waits again.
struct EventMessage : juce::CallbackMessage {
    void messageCallback() override {
        eventtimer_handle();
        platform_toolkitqueue::dispatch();
    }
};

juce::ReferenceCountedObjectPtr<EventMessage> &event_message() {
    static auto *message = new juce::ReferenceCountedObjectPtr<EventMessage>(new EventMessage);
    return *message;
}

void post_event() {
    event_message()->post();
}

// One message of a nested run loop, waited for: the loop checks its end after each.
bool dispatch_slice() {
    return messageloop_dispatchnext();
}

void quit_application() {
    juce::JUCEApplicationBase::quit();
}

// The keys and buttons as the toolkit followed them from its events. Its "realtime" query would
// refresh only the buttons, at the price of a round trip to the server on every scheduler pass.
KeyState toolkit_keys() {
    const juce::ModifierKeys m = juce::ModifierKeys::currentModifiers;
    KeyState k{};
    k.ctrl = m.isCtrlDown();
    k.shift = m.isShiftDown();
    k.alt = m.isAltDown();
    k.rightbutton = m.isRightButtonDown();
    k.period = juce::KeyPress::isKeyCurrentlyDown('.');
    k.any = k.ctrl || k.shift || k.alt || k.period;
    return k;
}

// Ctrl+C, SIGTERM and SIGHUP (the terminal or the session closing) ask the application to quit,
// as the system's quit request does.
void watch_signals(platform_signals::Watch &watch) {
    watch.start([](int) {
        juce::MessageManager::callAsync([] {
            if (auto *app = juce::JUCEApplicationBase::getInstance()) app->systemRequestedQuit();
        });
    });
}

std::vector<std::string> words_of(const juce::StringArray &args) {
    std::vector<std::string> words;
    for (const juce::String &a : args)
        words.push_back(a.toStdString());
    return words;
}

t_atom_long has_menu(t_object *, void *, t_object *jwind) {
    return object_attr_getlong(jwind, gensym("reallyhasmenu")) != 0;
}

// Once the start has opened its files: without a window that shows the menus (none of the files
// opened), the console comes forward with what went wrong.
void app_showconsoleifnomenu(t_object *, t_symbol *, short, t_atom *) {
    if (jwind_iterate(nullptr, has_menu, nullptr) == 0) vekwindow_show();
}

class VekApplication : public juce::JUCEApplication, private juce::FocusChangeListener {
  public:
    const juce::String getApplicationName() override { return "vek"; }
    const juce::String getApplicationVersion() override { return kAppVersion; }
    bool moreThanOneInstanceAllowed() override { return true; } // the hand-over is our own

    void initialise(const juce::String &) override {
        juce::Desktop::getInstance().addFocusChangeListener(this);
        std::string socket = handover_socket();
        if (!socket.empty() && platform_handover::send(socket, *g_words)) {
            quit();
            return;
        }
        started_ = true;
        if (!wakeup_alwaystick()) framepump_install(); // else the toolkit's frame timers, as before
        lookandfeel_startup();
        main_startup(StartupMode::Program);
        keys_setstatefn(toolkit_keys);
        vekapplication_setdispatch(dispatch_slice);
        vekapplication_setquit(quit_application);
        vekapplication_init();
        eventtimer_setposter(post_event);
        eventtimer_start();
        platform_toolkitqueue::dispatch(); // watches the display's requests once it is open
        watch_signals(signals_);
        if (!socket.empty())
            listener_.start(socket, [](std::vector<std::string> words) {
                juce::MessageManager::callAsync([words] { app_opencommandline(words); });
            });
        app_openstart(*g_words); // without files, a new patcher, whose menus lead everywhere
        defer_low(nullptr, as_method(app_showconsoleifnomenu), nullptr, 0, nullptr);
    }

    void shutdown() override {
        juce::Desktop::getInstance().removeFocusChangeListener(this);
        listener_.stop();
        platform_toolkitqueue::stop();
        eventtimer_stop();
        eventtimer_setposter(nullptr);
        if (started_) main_shutdown();
        framepump_uninstall();
        signals_.stop(); // a signal during the shutdown steps finds them running already
    }

    void anotherInstanceStarted(const juce::String &commandLine) override {
        app_opencommandline(words_of(juce::StringArray::fromTokens(commandLine, true)));
    }

    void systemRequestedQuit() override {
        if (t_object *vek = gensym("vek")->s_thing) object_method(vek, gensym("quit"));
    }

  private:
    void globalFocusChanged(juce::Component *) override {
        app_processactive(juce::Process::isForegroundProcess());
    }

    bool started_ = false;
    platform_signals::Watch signals_;
    platform_handover::Listener listener_;
};

juce::JUCEApplicationBase *create_application() {
    return new VekApplication;
}

} // namespace

const std::string &app_keptcommandline() {
    return g_kept ? *g_kept : *new std::string;
}

int app_runapplication(const std::vector<std::string> &words) {
    g_words = new std::vector<std::string>(words);
    std::string joined;
    for (const std::string &w : words)
        joined += (joined.empty() ? "" : " ") + w;
    if (!joined.empty()) g_kept = new std::string(joined);
    juce::JUCEApplicationBase::createInstance = create_application;
    char name[] = "vek";
    char *argv[] = {name, nullptr};
    return juce::JUCEApplicationBase::main(1, const_cast<const char **>(argv));
}
