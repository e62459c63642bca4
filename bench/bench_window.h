// bench window: what the benchmarks that open windows share: whether they can, and painting and
// settling what the windows did.
#pragma once

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "bench/bench_windowed.h"

// The interface of a windowed start, with a display; without, the benchmark says what it needs.
inline bool bench_hasinterface(benchmark::State &state) {
    if (bench_windowed() && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return true;
    state.SkipWithError("needs VEK_BENCH_WINDOWED=1 and a display (scripts/with-xvfb.sh)");
    return false;
}

// Paints what every window has pending now, as its repaint timer would at its next tick.
inline void bench_paintpending() {
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        juce::ComponentPeer::getPeer(i)->performAnyPendingRepaintsNow();
}

// Lets the toolkit take the display's answers to what the last window did (its mapping, its
// closing), so that they do not pile up from one iteration to the next.
inline void bench_settle() {
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
}
