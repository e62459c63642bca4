// eventcontextlistener.h: listeners called at the start and end of a toolkit event. The toolkit
// has no such hook around its own dispatch, so the components and windows of the program open a
// ScopedToolkitEvent where an event reaches them; every registered listener hears it.
#pragma once

#include "vek_types.h"

// The kinds of toolkit event.
enum class ToolkitEvent { mouse = 0, keyboard = 1, command = 2, paint = 3, window = 4 };

class EventContextListener {
  public:
    virtual ~EventContextListener() = default;
    virtual void eventBegins(int type, t_object *object) = 0;
    virtual void eventEnds() = 0;

    // Registration; main thread only. A listener is unregistered before it is deleted.
    static void add(EventContextListener *listener);
    static void remove(EventContextListener *listener);
};

// Brackets one event: the listeners hear its start now and its end when the scope closes, the
// last registered listener ending first.
class ScopedToolkitEvent {
  public:
    ScopedToolkitEvent(ToolkitEvent type, t_object *object);
    ~ScopedToolkitEvent();
    ScopedToolkitEvent(const ScopedToolkitEvent &) = delete;
    ScopedToolkitEvent &operator=(const ScopedToolkitEvent &) = delete;
};

// Turns each event into an event context of class "ui" for the thread.
class PatcherviewEventContextListener : public EventContextListener {
  public:
    void eventBegins(int type, t_object *object) override;
    void eventEnds() override;
};
