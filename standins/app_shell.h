// app_shell.h: what the application shell's stand-ins share with the tests' recording double of
// them (tests/doubles/app_shell.cpp): the tools' stand-ins telling what they were asked.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "vek_post.h"
#include "vek_types.h"

// A "workspace" object received "revealinfinder" folder name; a "singleinspector" was made.
void workspace_revealed(t_ptr_int folder, const char *name);
void singleinspector_made();
