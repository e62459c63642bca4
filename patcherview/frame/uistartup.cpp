// interface start-up: the toolkit's user interface for the program, the program's look and feel
// with its default typeface, the shared tooltip window and the event-context listener, and the quit
// task that takes them down.
#include "patcherview/frame/uistartup.h"

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/veklookandfeel.h"
#include "patcherview/frame/eventcontextlistener.h"
#include "patcherview/view/patcherview_internal.h"
#include "runtime/host/nativecall.h"
#include "ui/tooltip/trackingtooltipwindow.h"
#include "vek_jfont.h"
#include "vek_oldstyle.h"

namespace {

struct Interface {
    bool started = false;
    bool ownsToolkit = false; // the toolkit was not running before: the shutdown ends it
    std::unique_ptr<TrackingTooltipWindow> tooltip;
    std::unique_ptr<PatcherviewEventContextListener> listener;
};

Interface &interface() {
    static auto *ui = new Interface;
    return *ui;
}

void *quit_task(void *) {
    patcherview_freeall();
    uistartup_end();
    return nullptr;
}

} // namespace

void uistartup_begin() {
    Interface &ui = interface();
    if (ui.started) return;
    ui.started = true;
    ui.ownsToolkit = juce::MessageManager::getInstanceWithoutCreating() == nullptr;
    if (ui.ownsToolkit) juce::initialiseJuce_GUI();
    lookandfeel_install();
    jfont_initsystemfontname();
    ui.tooltip = std::make_unique<TrackingTooltipWindow>();
    tooltip_setwindow(ui.tooltip.get());
    static bool installed = false;
    if (!installed) quittask_install(as_method(quit_task), nullptr);
    installed = true;
    ui.listener = std::make_unique<PatcherviewEventContextListener>();
    EventContextListener::add(ui.listener.get());
}

void uistartup_end() {
    Interface &ui = interface();
    if (ui.listener) EventContextListener::remove(ui.listener.get());
    ui.listener.reset();
    ui.tooltip.reset();
    lookandfeel_uninstall();
    if (ui.ownsToolkit) juce::shutdownJuce_GUI();
    ui.ownsToolkit = false;
    ui.started = false;
}

TrackingTooltipWindow *uistartup_tooltipwindow() {
    return interface().tooltip.get();
}
