// event-context listeners: the registry, the scope that brackets one toolkit event, and the
// listener that makes each event an event context of class "ui".
#include "patcherview/frame/eventcontextlistener.h"

#include <algorithm>
#include <vector>

#include "vek_eventcontext.h"

namespace {

std::vector<EventContextListener *> &listeners() {
    static std::vector<EventContextListener *> registered;
    return registered;
}

t_atom_long variant_of(int type) {
    switch (type) {
    case static_cast<int>(ToolkitEvent::mouse): return EVENTCONTEXT_VARIANT_MOUSE;
    case static_cast<int>(ToolkitEvent::keyboard): return EVENTCONTEXT_VARIANT_KEYBOARD;
    case static_cast<int>(ToolkitEvent::command): return EVENTCONTEXT_VARIANT_COMMAND;
    case static_cast<int>(ToolkitEvent::paint): return EVENTCONTEXT_VARIANT_PAINT;
    case static_cast<int>(ToolkitEvent::window): return EVENTCONTEXT_VARIANT_WINDOW;
    default: return EVENTCONTEXT_VARIANT_NONE;
    }
}

// Whether each open event of the thread pushed a context: an event whose record could not be
// made must not end the context around it.
std::vector<bool> &pushed() {
    thread_local std::vector<bool> open;
    return open;
}

} // namespace

void EventContextListener::add(EventContextListener *listener) {
    listeners().push_back(listener);
}

void EventContextListener::remove(EventContextListener *listener) {
    auto &all = listeners();
    all.erase(std::remove(all.begin(), all.end(), listener), all.end());
}

ScopedToolkitEvent::ScopedToolkitEvent(ToolkitEvent type, t_object *object) {
    for (EventContextListener *l : listeners())
        l->eventBegins(static_cast<int>(type), object);
}

ScopedToolkitEvent::~ScopedToolkitEvent() {
    const auto &all = listeners();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        (*it)->eventEnds();
}

void PatcherviewEventContextListener::eventBegins(int type, t_object *object) {
    t_eventcontext *record = eventcontext_new(EVENTCONTEXT_UI, variant_of(type), object);
    if (record) record->previous = eventcontext_push(record);
    pushed().push_back(record != nullptr);
}

void PatcherviewEventContextListener::eventEnds() {
    if (pushed().empty()) return;
    const bool mine = pushed().back();
    pushed().pop_back();
    if (mine) eventcontext_pop();
}
