// app_shell.h: what the application shell's stand-ins share with the tests' recording double of
// them (tests/doubles/app_shell.cpp): the tools' stand-ins telling what they were asked.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "vek_post.h"
#include "vek_types.h"

// A "singleinspector" was made.
void singleinspector_made();
