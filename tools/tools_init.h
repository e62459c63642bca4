// tools_init.h: what the start-up sequence asks of the tool windows.
#pragma once

// The clue window's remembered visibility: true when it is shown at start-up.
bool jclue_startupvisible();
// The class "workspace" (showing folders in the desktop's file manager), registered by the
// user-interface set-up.
void workspace_initclass();
// The console's and the watchpoints' classes, then the console window object, which takes the
// texts posted so far; registered by the user-interface set-up.
void tools_initclass();
