// preferences_switch.h: the preferences folder and char preferences as tests set them.
#pragma once

#include <string>

// Puts the preferences folder at the full name (empty: the one found by name again).
void app_setpreferencesfolder(const std::string &fullname);
// Sets a char preference of the application object.
void app_setpreference(const char *name, char value);
