// displays: the toolkit's display list as rectangles, whole or without reserved areas.
#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/framepump.h"
#include "vek_jmouse.h"

namespace {

t_rect rect_of(juce::Rectangle<int> r) {
    return t_rect{static_cast<double>(r.getX()), static_cast<double>(r.getY()),
                  static_cast<double>(r.getWidth()), static_cast<double>(r.getHeight())};
}

juce::Rectangle<int> area_of(const juce::Displays::Display &display, t_atom_long workarea) {
    return workarea ? display.userArea : display.totalArea;
}

// Callers may pass a null rect, in which case the result is dropped.
void store(t_rect *dest, t_rect value) {
    if (dest) *dest = value;
}

} // namespace

t_atom_long jmonitor_getnumdisplays() {
    return juce::Desktop::getInstance().getDisplays().displays.size();
}

void jmonitor_getdisplayrect(t_atom_long workarea, t_atom_long displayindex, t_rect *rect) {
    const auto &displays = juce::Desktop::getInstance().getDisplays().displays;
    // Indexes start at 0, so with two displays 0 and 1 are accepted. A negative or too large index
    // gives an all-zero rectangle instead of leaving the caller's old values in place.
    if (displayindex < 0 || displayindex >= displays.size()) {
        store(rect, t_rect{0, 0, 0, 0});
        return;
    }
    store(rect, rect_of(area_of(displays.getReference(displayindex), workarea)));
}

void jmonitor_getdisplayrect_foralldisplays(t_atom_long workarea, t_rect *rect) {
    juce::Rectangle<int> all;
    bool first = true;
    for (const auto &display : juce::Desktop::getInstance().getDisplays().displays) {
        // The first display seeds the union, so the empty starting rectangle is never joined in.
        // Displays at 0,0 sized 1920x1080 and at 1920,0 sized 1280x1024 give 0,0 sized 3200x1080,
        // which also covers a strip that neither shows. With no displays the result stays all
        // zero.
        all = first ? area_of(display, workarea) : all.getUnion(area_of(display, workarea));
        first = false;
    }
    store(rect, rect_of(all));
}

void jmonitor_getdisplayrect_forpoint(t_atom_long workarea, t_pt pt, t_rect *rect) {
    // The desktop hands out its display list as const, but refresh changes it, hence the cast.
    // Refreshing first makes the lookup below use the current layout.
    juce::Displays &displays =
        const_cast<juce::Displays &>(juce::Desktop::getInstance().getDisplays());
    displays.refresh();
    framepump_sweep(); // the list made anew gives windows no frame timer either
    // The casts drop the fraction towards zero, so 10.9 becomes 10 and -0.5 becomes 0.
    const juce::Point<int> point{static_cast<int>(pt.x), static_cast<int>(pt.y)};
    // A point outside every display gets the nearest one, so the zero rectangle below is for a
    // null result, as when the list is empty.
    const juce::Displays::Display *display = displays.getDisplayForPoint(point, false);
    store(rect, display ? rect_of(area_of(*display, workarea)) : t_rect{0, 0, 0, 0});
}
