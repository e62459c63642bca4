// ouch.h: the advise dialog.
#pragma once

// Shows the formatted text in the advise dialog.
void ouchstring(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
