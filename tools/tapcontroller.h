// tapcontroller.h: the watchpoint list's window.
#pragma once

// Schedules the refresh of the watchpoint list when the window shows it.
void tapcontroller_scheduleupdate();
