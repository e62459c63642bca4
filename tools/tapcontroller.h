// tapcontroller.h: the watchpoint list's window.
#pragma once

// Schedules the refresh of the watchpoint list when the window shows it.
void tapcontroller_scheduleupdate();

// Resets every watchpoint (its message count and history) when a continued debugging run ends.
void wiretap_resetall();
