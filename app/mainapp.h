// mainapp.h: the application's names of the program and its file.
#pragma once

// The application's display name (UTF-8): "Vek", as there is no name resource.
const char *main_get_appname();
// The application's own file path (UTF-8), or "" when the system does not say.
const char *main_get_appfilename();
// The program file the path system starts from: main_get_appfilename unless a test has set
// another.
const char *apppaths_programfile();
