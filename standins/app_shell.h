// app_shell.h: what the application shell's stand-ins share with the tests' recording double of
// them (tests/doubles/app_shell.cpp): the advise dialog's text, and the tools' stand-ins telling
// what they were asked.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "vek_post.h"
#include "vek_types.h"

// Shows the advise dialog's text of the format and its arguments, cut to the dialog's room: here
// on the console. Answers the text.
inline std::string ouch_show(const char *fmt, va_list ap) {
    constexpr size_t kOuchMax = 2048;
    char text[kOuchMax + 1];
    vsnprintf(text, sizeof text, fmt, ap);
    cpost("%s\n", text);
    return text;
}

// A "workspace" object received "revealinfinder" folder name; a "singleinspector" was made.
void workspace_revealed(t_ptr_int folder, const char *name);
void singleinspector_made();
