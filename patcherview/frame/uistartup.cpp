// interface start-up: the toolkit's user interface for the program, its default typeface and
// look and feel, the shared tooltip window and the event-context listener, and the quit task
// that takes them down.
#include "patcherview/frame/uistartup.h"

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/veklookandfeel.h"
#include "patcherview/frame/eventcontextlistener.h"
#include "patcherview/view/patcherview_internal.h"
#include "runtime/core/apphooks.h"
#include "runtime/host/nativecall.h"
#include "vek_jfont.h"
#include "vek_oldstyle.h"
#include "vek_symbol.h"

namespace {

constexpr const char *kDefaultTypeface = "Tahoma";

struct Interface {
    bool started = false;
    bool ownsToolkit = false; // the toolkit was not running before: the shutdown ends it
    std::unique_ptr<VekLookAndFeel> look; // kept for the program's life: components may hold it
    std::unique_ptr<juce::TooltipWindow> tooltip;
    std::unique_ptr<PatcherviewEventContextListener> listener;
};

Interface &interface() {
    static auto *ui = new Interface;
    return *ui;
}

// The mapped name, when the system has that family; else empty, and the toolkit's own default
// stays (a typeface the system lacks would draw no text).
juce::String default_typeface() {
    long mapped = 0;
    t_symbol *name = apphooks().fontmap_getmapping(gensym(kDefaultTypeface), &mapped);
    const juce::String family(name ? name->s_name : kDefaultTypeface);
    return juce::Font::findAllTypefaceNames().contains(family) ? family : juce::String();
}

void set_typeface(juce::LookAndFeel &look, const juce::String &typeface) {
    if (typeface.isNotEmpty()) look.setDefaultSansSerifTypefaceName(typeface);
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
    const juce::String typeface = default_typeface();
    set_typeface(juce::LookAndFeel::getDefaultLookAndFeel(), typeface);
    jfont_initsystemfontname();
    if (!ui.look) ui.look = std::make_unique<VekLookAndFeel>();
    set_typeface(*ui.look, typeface);
    juce::LookAndFeel::setDefaultLookAndFeel(ui.look.get());
    ui.tooltip = std::make_unique<juce::TooltipWindow>();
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
    if (ui.ownsToolkit) juce::shutdownJuce_GUI();
    ui.ownsToolkit = false;
    ui.started = false;
}

VekLookAndFeel *uistartup_lookandfeel() {
    return interface().look.get();
}

juce::TooltipWindow *uistartup_tooltipwindow() {
    return interface().tooltip.get();
}
