// uiclock.h: the millisecond counter that fades and self-hiding scroll bars read. It is the
// toolkit's counter unless a test sets a source of its own and steps it.
#pragma once

#include <juce_core/juce_core.h>

using UiClockSource = juce::uint32 (*)();

// Milliseconds from the current source.
juce::uint32 uiclock_now();
// Sets the source (nullptr: the toolkit's counter again); answers the previous one.
UiClockSource uiclock_setsource(UiClockSource source);
