// docmarkup.h: documentation pages (reference pages, vignettes, tutorials) turned into the markup
// text a markup box shows: headings, paragraphs, lists, and links the documentation window
// follows ("object NAME" for a class's reference page, "page FILE" for another page).
#pragma once

#include <string>

#include "vek_types.h"

// Pages longer than this are refused as damaged rather than read.
constexpr size_t kDocmarkupMaxBytes = 1 << 20;
// The sizes of a page's title and of its section headings.
constexpr int kDocmarkupTitleSize = 20;
constexpr int kDocmarkupHeadingSize = 15;

// The markup of the page text (length bytes); false with the reason in *error (for instance the
// XML reader's line and text) when the text is no page the window can show.
bool docmarkup_frompage(const char *text, size_t length, std::string &markup, std::string &error);
// The markup of the page file (its full name); false with the reason when it cannot be read or
// is damaged.
bool docmarkup_fromfile(const std::string &path, std::string &markup, std::string &error);
// The text with "&", "<" and ">" written as character references.
std::string docmarkup_escaped(const std::string &text);
// A link of the markup: the target (a message of words the window understands) and its text.
std::string docmarkup_link(const std::string &target, const std::string &text);
