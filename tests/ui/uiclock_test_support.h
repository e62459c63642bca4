// uiclock_test_support.h: a millisecond clock that only the test moves, set as the source of
// fades and self-hiding scroll bars for the test's lifetime.
#pragma once

#include "ui/lookandfeel/uiclock.h"

class SteppedClock {
  public:
    SteppedClock() : previous(uiclock_setsource(&read)) { now() = 1000; }
    ~SteppedClock() { uiclock_setsource(previous); }
    SteppedClock(const SteppedClock &) = delete;
    SteppedClock &operator=(const SteppedClock &) = delete;

    void step(juce::uint32 ms) { now() += ms; }

  private:
    static juce::uint32 &now() {
        static juce::uint32 value = 0;
        return value;
    }
    static juce::uint32 read() { return now(); }
    UiClockSource previous;
};
