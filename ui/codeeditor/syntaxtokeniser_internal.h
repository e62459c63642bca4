// syntaxtokeniser_internal.h: the reading steps the program's tokenisers share.
#pragma once

#include "ui/codeeditor/syntaxtokeniser.h"

// True for an ASCII letter, the underscore or the at sign (the start of a word).
bool syntax_iswordstart(juce::juce_wchar c);
// True for an ASCII digit.
bool syntax_isdigit(juce::juce_wchar c);
// Reads a number (float, hexadecimal, octal or decimal integer) at the iterator: its kind, or -1
// with the iterator where it started when none is there.
int syntax_readnumber(juce::CodeDocument::Iterator &source);
// Reads a number after the character at the iterator (a sign; skipfirst false: starting at it),
// on a copy: its kind, or -1 with the iterator unmoved when none follows.
int syntax_readnumberafter(juce::CodeDocument::Iterator &source, bool skipfirst);
// Reads a quoted string from its opening quote to the same quote or the end of the text.
int syntax_readstring(juce::CodeDocument::Iterator &source);
// Skips the rest of the line, stopping before its line break.
void syntax_skiptolineend(juce::CodeDocument::Iterator &source);
// Skips the character at the iterator when it is c; true when it did.
bool syntax_skipif(juce::CodeDocument::Iterator &source, juce::juce_wchar c);
