// fontlist.h: the installed fonts, listed once. The toolkit lists them by opening every font file
// (hundreds of milliseconds), and makes no typeface before it has; its list is not safe to make
// from two threads at once. The windowed start lists them on a thread of its own while it goes on,
// and whatever needs them first waits for that listing to end.
#pragma once

#include <juce_graphics/juce_graphics.h>

// Starts listing the installed fonts on a thread of its own; nothing when a listing began
// already. Main thread. Until the listing ends, nothing may reach the toolkit's font list except
// after fontlist_wait: call it only while the program's look is the default, whose typefaces wait.
void fontlist_begin();
// Returns once the installed fonts are listed: waits for the listing begun, or lists them on the
// calling thread when none began. Any thread.
void fontlist_wait();
// True once the fonts are listed (never waits).
bool fontlist_ready();
// The installed font families, sorted (waits as fontlist_wait). Owned by the list, never changed
// once listed.
const juce::StringArray &fontlist_families();
