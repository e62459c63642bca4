// uistartup.h: the toolkit's user interface for the whole program, started once with the class
// "patcherview" and taken down by a quit task.
#pragma once

class TrackingTooltipWindow;

// Starts the interface: the toolkit, the program's look and feel as the toolkit default with its
// typeface (lookandfeel_install), the system font name taken from it, the shared tooltip window and
// the event-context listener; installs the quit task that shuts it down. Once.
void uistartup_begin();
// The shared tooltip window, or null.
TrackingTooltipWindow *uistartup_tooltipwindow();
// Takes the interface down: the event-context listener first, then the tooltip window, the
// program's look and feel and the toolkit. The quit task runs it; a later uistartup_begin starts
// the interface again.
void uistartup_end();
