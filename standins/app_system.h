// app_system.h: stand-ins for the application core's names of the program.
#pragma once

// The application's display name (UTF-8): "Vek", as there is no name resource.
const char *main_get_appname();
// The application's own file path (UTF-8), or "" when the system does not say.
const char *main_get_appfilename();
