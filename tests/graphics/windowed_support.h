// windowed_support.h: what the tests that open windows share: the toolkit's message loop, and
// xdotool typing and moving the mouse on the X display the tests run on.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>

// Runs xdotool with the arguments (a shell word list) and waits for it; true when it succeeded.
bool xdotool(const std::string &args);
// Runs the message loop until the X server shows the component's native window, then moves and
// sizes that window from outside, as a window manager does, until the toolkit has heard of it;
// true when it has, false when it has not within the milliseconds.
bool xdotool_placewindow(juce::Component &window, juce::Rectangle<int> bounds,
                         int milliseconds = 30000);
// Paints the component's native window now (the toolkit moves a window to where it already is on
// its first paint, and the X server's answer to that closes any menu open over it), then runs the
// message loop until the X server shows the window viewable at the toolkit's bounds on two checks
// in a row, so that the toolkit has heard every move and resize it asked for; true when it has.
bool xdotool_windowsettled(juce::Component &window);
// Runs the message loop for the milliseconds, or until the condition holds (checked between
// messages); the condition's last answer.
bool run_loop_until(const std::function<bool()> &condition, int milliseconds);
// A press and release of the left button at the point (the window's coordinates), handed to the
// window's native peer as the system would; nothing without a peer.
void peer_click(juce::Component &window, juce::Point<int> at);
// Runs the action on the message loop after the milliseconds (a modal loop runs it too).
void after(int milliseconds, std::function<void()> action);
