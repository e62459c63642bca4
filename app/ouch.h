// ouch.h: the alert dialog: one message, an optional explanation and up to three buttons, shown
// modally; the formatting entry points and the seam that answers in place of the dialog.
#pragma once

#include <string>

// Shows the formatted text (at most 255 bytes) with the single button "OK". From another thread
// the text waits for the main thread; a second one before the first was shown is dropped.
void ouchstring(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// The formatted text (at most 255 bytes) with "Yes", "No" and "Cancel"; 1, 2 or 3.
short advise(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// The formatted text (at most 2051 bytes) with "Save", "Don't Save" and "Cancel"; 1, 2 or 3.
short wind_advise(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// The alert with these texts (null or empty hides the explanation or a button); 1, 2 or 3 for
// the button pressed, or the last result of any alert when it was closed from its frame (-1
// before the first press). The texts are shown as they are, never read as formats.
short advise_explain(const char *message, const char *explanation, const char *first,
                     const char *second, const char *third);
// The next alert shows no third button.
void wind_nocancel();

// What one alert shows, cut to its room: the message and explanation (511 bytes each) and the
// three button texts (127 bytes each; empty for a hidden button).
struct AlertTexts {
    std::string message;
    std::string explanation;
    std::string buttons[3];
};
// Answers an alert in place of the dialog: 1, 2 or 3 for a button, 0 for a close from the frame.
using t_alertanswer = short (*)(const AlertTexts &texts);
// Sets the function that answers every alert from now on; null restores the dialog (or, without
// a display, the console line and the answer of the last button shown).
void alert_setanswer(t_alertanswer answer);
