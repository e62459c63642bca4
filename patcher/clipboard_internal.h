// clipboard_internal.h: the class "clipboard", the program's one way to the system clipboard,
// and the readers of the texts other programs may have put there.
#pragma once

#include <optional>
#include <string>

#include "vek_binbuf.h"
#include "vek_dictionary.h"
#include "vek_jgraphics.h"
#include "vek_types.h"

// Data kinds, as bits.
enum : t_atom_long {
    kClipboardText = 1,       // any text
    kClipboardOldText = 2,    // old-format patcher text
    kClipboardPatcher = 4,    // a patcher dictionary: JSON text or compressed patcher text
    kClipboardImage = 8,      // a device-independent bitmap
    kClipboardAttributes = 16 // an attribute dictionary as JSON text
};

// The frame the clipboard puts around old-format lines that have no header of their own.
inline constexpr const char *kClipboardHeader = "vek v2;\r#N vpatcher %d %d %d %d;\r";
inline constexpr const char *kClipboardFooter = "#P pop;\r";
// What starts the header.
inline constexpr const char *kClipboardVersionLine = "vek v2;";

// Registers the class "clipboard" in "nobox".
void clipboard_initclass();
// Sets what names a window "newfrom" makes: the next untitled name, or null to leave the name
// alone (the default); null restores the default.
void clipboard_setnextuntitled(t_symbol *(*next)());

// Readers of clipboard text (UTF-8, any content).
bool clipboardtext_isold(const std::string &text);
bool clipboardtext_ispatcher(const std::string &text);
bool clipboardtext_isattributes(const std::string &text);
// The boxes the text holds: 0, 1 or 2 (two or more).
t_atom_long clipboardtext_objectcount(const std::string &text);
// The text that a "window clipboard copytext" message of old-format text carries, if any.
std::optional<std::string> clipboardtext_copytext(const std::string &text);
// The JSON of a text that may hold marked compressed patcher text; false when the compressed
// form cannot be read.
bool clipboardtext_expand(const std::string &text, std::string *json);
// The old-format text with the frame put around it when it has no header.
std::string clipboardtext_framed(const std::string &text);

// The methods, shared by the class's files. Text is read as UTF-8; false when the clipboard
// cannot be opened.
bool clipboard_readtext(std::string *text);
void *clipboard_newfrom(t_object *x);
t_atom_long clipboard_getimage(t_object *x, t_jsurface **out);
t_atom_long clipboard_tobinbuf(t_object *x, t_binbuf *b, short *flag);
t_atom_long clipboard_todictionary(t_object *x, t_dictionary **out);
