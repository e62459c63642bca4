// jclipboard.h: the system clipboard as the program reaches it: text through the toolkit's
// clipboard, and a device-independent bitmap that the program keeps for its own copies (the
// toolkit has no image clipboard on this platform). A process that is not the toolkit's program
// on a display (the headless tests and tools) keeps the text in the process as well. The
// clipboard belongs to the main thread: on any other thread it cannot be opened, and every call
// answers false and changes nothing.
#pragma once

#include <string>
#include <vector>

// Empties the clipboard: text and bitmap.
bool jclipboard_empty();
// The clipboard's text in UTF-8, empty when it holds none.
bool jclipboard_gettext(std::string *utf8);
// Empties the clipboard and puts the text (UTF-8) on it.
bool jclipboard_settext(const std::string &utf8);
// The bytes of the clipboard's bitmap (its header, then the pixels), empty when it holds none.
bool jclipboard_getbitmap(std::vector<unsigned char> *bytes);
// Empties the clipboard and puts the bitmap's bytes on it.
bool jclipboard_setbitmap(std::vector<unsigned char> bytes);
