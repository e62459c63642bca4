// preferences switches for tests: the folder through the preferences' own override, values
// through the accessors.
#include "tests/support/preferences_switch.h"

#include "storage/prefs/preferences.h"
#include "vek_preferences.h"

void app_setpreferencesfolder(const std::string &fullname) {
    preferences_setfolder(fullname.c_str());
}

void app_setpreference(const char *name, char value) {
    preferences_setchar(name, value);
}
