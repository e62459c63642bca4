// app_preferences.h: the test switches of the preferences stand-ins.
#pragma once

#include <string>

#include "app/preferences.h"

// Puts the preferences folder at the full name (empty: the user's own again).
void app_setpreferencesfolder(const std::string &fullname);
// Sets a char preference.
void app_setpreference(const char *name, char value);
// How often the application object received "newfilebrowser".
int app_newfilebrowsercount();
