// app_debugger.h: the quitting switch tests set.
#pragma once

// Sets the application's quitting flag.
void app_setquitting(bool on);
