// windowplacement.h: where a desktop window opens and what rectangle it has: a saved rectangle
// brought inside the user area of a display, and the window's rectangle as the window system
// has it. Rectangles are the window's bounds (its content area); the frame lies around them.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

// Bounds that the window system can take: a coordinate or side beyond this is cut to it.
constexpr int kWindowPlacementLimit = 32768;

// The bounds of the rectangle x, y, width, height, each value truncated: non-finite values count
// as 0, coordinates are cut to the limit either way, sides to 0 .. the limit.
juce::Rectangle<int> windowplacement_fromdoubles(const double rect[4]);
// The bounds wanted, with the frame around them, fitted into one of the areas: the one the framed
// rectangle overlaps most, else the nearest. The framed rectangle is made no larger than that area
// and moved inside it. Without areas the bounds are answered unchanged.
juce::Rectangle<int> windowplacement_fit(juce::Rectangle<int> bounds, juce::BorderSize<int> frame,
                                         const std::vector<juce::Rectangle<int>> &areas);
// The user areas of the desktop's displays, the main display's first.
std::vector<juce::Rectangle<int>> windowplacement_userareas();
// The frame the window system puts around the window: none until it has told it.
juce::BorderSize<int> windowplacement_frame(const juce::Component &window);
// Sets the window's bounds to the wanted ones fitted into the displays with its frame, and puts
// it back in place when the window system, as it shows the window, puts the frame rather than the
// content at the bounds asked for (as X window managers do for a window's default gravity).
void windowplacement_open(juce::Component &window, juce::Rectangle<int> bounds);

// A window being put in place: the bounds wanted, the bounds last asked for, the corrections made.
struct WindowPlacing {
    juce::Rectangle<int> wanted;
    juce::Rectangle<int> requested;
    int corrections = 0;
    bool done = false;
};
// What the window is asked for next after it reported the bounds it has and the frame the window
// system put around it: nothing while no frame is known or no answer differs from the last
// request, and nothing more after a move made before the window was framed (the program's own).
// The first answer, where the window system showed the window, is corrected to the wanted bounds
// fitted with the frame; an answer to that shifted by the frame's corner asks once more, for the
// frame's place (a window system that puts frames where windows are asked to go). Then, or once
// the window lies where it belongs, it is settled.
std::optional<juce::Rectangle<int>>
windowplacement_settle(WindowPlacing &placing, juce::Rectangle<int> actual,
                       const std::optional<juce::BorderSize<int>> &frame,
                       const std::vector<juce::Rectangle<int>> &areas);

// The rectangle the window has on screen, as the window system last told it; while the window is
// minimised or has no native window, the bounds it keeps for when it shows.
juce::Rectangle<int> windowplacement_onscreen(const juce::Component &window);
// The same as x, y, width, height.
void windowplacement_getrect(const juce::Component &window, double rect[4]);
