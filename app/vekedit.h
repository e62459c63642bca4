// vekedit.h: the object the Edit and View commands and Save and Save As of the interface
// definition go to (bound to "vekedit"): it hands each command to the front window or its patcher
// and answers the commands' enable and check states for it.
#pragma once

// Makes the object (once) and binds it to "vekedit".
void vekedit_init();
