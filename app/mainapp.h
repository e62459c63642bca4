// mainapp.h: the program file the application's paths start from.
#pragma once

// The program file the path system starts from: main_get_appfilename unless a test has set
// another.
const char *apppaths_programfile();
