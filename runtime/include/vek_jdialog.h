/* vek_jdialog.h: small modal dialogs that ask the user for text.
   Threads: main thread only; each runs a nested modal loop and returns when the user closes it. */
#ifndef VEK_JDIALOG_H
#define VEK_JDIALOG_H

#include "vek_types.h"

VEK_BEGIN_C

/* An alert titled with the prompt holding one text field with the text and the buttons "OK"
   (Return) and "Cancel" (Escape). Returns 1 for "OK" with *result the typed text (UTF-8, kept by
   the dialog until its next call: copy it before calling again), 0 for "Cancel" with *result
   null. The third argument is not used. */
VEK_EXPORT t_atom_long jdialog_showtext(const char *prompt, const char *text, void *unused,
                                        char **result);
/* The modal multi-line editor over the box in its patcher's first view, holding the text.
   Returns 0 when confirmed, with *result a copy of the edited text from sysmem_newptr that the
   caller frees; -1 when cancelled (*result untouched) or when the box is not shown in a view. */
VEK_EXPORT t_atom_long jdialog_showtexteditor(t_object *box, const char *text, char **result);

VEK_END_C

#endif
