/* vek_application.h: the application shell: the program's module, its windows and command line,
   the support folder, the standalone collective, and the debugging hooks.
   Threads: main thread only; the debugging hooks: any thread. */
#ifndef VEK_APPLICATION_H
#define VEK_APPLICATION_H

#include "vek_types.h"

VEK_BEGIN_C

/* The program's own module: the dynamic-library handle of the program, whose symbols (the
   interface among them) it finds. */
VEK_EXPORT void *main_get_instance(void);
/* The native handle of the active top-level window ("getsyswind" of its window object); null
   when that window is not a program window or there is none. */
VEK_EXPORT void *main_get_frame(void);
/* The same as main_get_frame. */
VEK_EXPORT void *main_get_client(void);
/* The process's command line (UTF-8): its words, the program first, joined by blanks, a word
   that is empty or holds white space in double quotes; made once; null when the system does
   not say. */
VEK_EXPORT const char *main_get_commandline(void);
/* The program's file path (UTF-8), found once; "" when the system does not say. */
VEK_EXPORT const char *main_get_appfilename(void);
/* The program's display name (UTF-8): "Vek", there being no name resource. */
VEK_EXPORT const char *main_get_appname(void);
/* The folder "support" beside the program file, found once. */
VEK_EXPORT const char *main_getsupportfolder(void);
/* Loads the patchers and libraries of the standalone collective opened at start; nothing
   without one. Start-up queues it for the first idle pass; the arguments, those of a deferred
   call, are not used. Null. */
VEK_EXPORT void *single_loadcollective(void *owner, t_symbol *s, short argc, t_atom *argv);

/* The option "noloadbangdisable": while nonzero, holding Ctrl and Shift does not keep loadbang
   objects quiet. The set call answers the value stored. */
VEK_EXPORT t_atom_long noloadbangdisable_get(void);
VEK_EXPORT t_atom_long noloadbangdisable_set(t_atom_long value);
/* Debugger hooks: they do nothing. */
VEK_EXPORT void debug_print(const char *text);
VEK_EXPORT void debug_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
VEK_EXPORT void debug_breakpoint(void);
/* Debug tracking of named values is off and nothing turns it on: nothing is stored; -1. */
VEK_EXPORT t_errcode vekdebug_set(t_symbol *name, t_atom_long argc, t_atom *argv);
/* The same for a value given as a format of atom types ("l" per long) and its arguments:
   nothing is stored; 0. */
VEK_EXPORT t_errcode vekdebug_setformat(t_symbol *name, const char *format, ...);

VEK_END_C

#endif
