// platform_toolkitqueue.h: the events of the toolkit's display connection that Xlib has read but
// the toolkit has not handled. Any request that waits for the server's reply (a pointer query, a
// property read, a sync) reads the events that came before the reply into Xlib's queue; the
// toolkit's loop waits on the connection's socket alone, so, read outside its handler, they would
// wait there until the next event arrives: a key pressed at that moment would do nothing.
#pragma once

namespace platform_toolkitqueue {

// Main thread only. Hands the events waiting in Xlib's queue to the toolkit's handler for the
// connection; true when there were any. Nothing happens before the toolkit opens its display.
// The first call after the display opens also watches its requests: from then on, a request
// from any code that leaves events in Xlib's queue posts a message that hands them over, so
// they wait for nothing and no timer looks for them.
bool dispatch();

// Main thread only, before the toolkit closes its display: the requests are no longer watched.
void stop();

} // namespace platform_toolkitqueue
