// ui clock: the millisecond counter of fades and self-hiding scroll bars.
#include "ui/lookandfeel/uiclock.h"

namespace {

juce::uint32 toolkitCounter() {
    return juce::Time::getMillisecondCounter();
}

UiClockSource g_source = toolkitCounter;

} // namespace

juce::uint32 uiclock_now() {
    return g_source();
}

UiClockSource uiclock_setsource(UiClockSource source) {
    const UiClockSource previous = g_source;
    g_source = source ? source : toolkitCounter;
    return previous;
}
