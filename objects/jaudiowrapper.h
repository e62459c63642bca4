// audio device wrapper, for the library's own code: the toolkit callback a wrapper runs its
// device with.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include "vek_types.h"

// The callback object of a "jaudiowrapper" (owned by it), or null for another object.
juce::AudioIODeviceCallback *jaudiowrapper_devicecallback(t_object *x);
// The rate "getdefaultsamplerate" answers for a device offering these: 44100 when they hold it,
// else the first; 0 for none.
double jaudiowrapper_defaultsamplerate(const juce::Array<double> &rates);
