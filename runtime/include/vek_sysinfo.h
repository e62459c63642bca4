/* vek_sysinfo.h: system information, the clock in ticks and milliseconds, calendar dates as
   seconds since 1904, and dates formatted in the user's locale.
   Threads: any thread. */
#ifndef VEK_SYSINFO_H
#define VEK_SYSINFO_H

#include "vek_types.h"

VEK_BEGIN_C

/* A calendar date and time. */
typedef struct datetime {
    t_atom_long year;
    t_atom_long month; /* 1-12 */
    t_atom_long day;   /* 1-31 */
    t_atom_long hour;
    t_atom_long minute;
    t_atom_long second;
    t_atom_long millisecond;
} t_datetime;

/* Flag of sysdateformat_formatdatetime: "Today" or "Yesterday" in place of those dates. */
#define SYSDATEFORMAT_RELATIVE 16

/* Seconds since 1904 that no date reaches: the answer for dates too late to count. */
#define SYSTIME_SECONDS_OVERFLOW 4294967295u

/* The Windows version code (0 for any other system, this one included), also in *code;
 *second receives 0. */
VEK_EXPORT t_atom_long sysinfo_get_osversion(t_atom_long *code, t_atom_long *second);
/* 1 on Windows XP / Windows 2000, else 0. */
VEK_EXPORT t_atom_long sysinfo_iswinxp(void);
VEK_EXPORT t_atom_long sysinfo_iswin2k(void);
/* 1 on Windows XP or 2000, else 0. */
VEK_EXPORT t_atom_long sysinfo_is_supported_os(void);
/* The media layer's system-information answer for the selector; -1 and 0 in *result, as that
   layer is never installed here. */
VEK_EXPORT t_errcode sysinfo_query(t_atom_long selector, t_atom_long *result);

/* Sixtieths of a second since the system started. */
VEK_EXPORT t_atom_ulong systime_ticks(void);
/* Milliseconds since the system started, wrapping at 32 bits. */
VEK_EXPORT t_atom_ulong systime_ms(void);
/* The current local date and time. */
VEK_EXPORT void systime_datetime(t_datetime *d);
/* The current local date and time as seconds since 1904. */
VEK_EXPORT t_atom_ulong systime_seconds(void);
/* The date of a count of seconds since 1904-01-01 00:00:00. */
VEK_EXPORT void systime_secondstodate(t_atom_ulong secs, t_datetime *d);
/* Seconds since 1904 of the date: 0 before 1904 or for a null or impossible date,
   SYSTIME_SECONDS_OVERFLOW when it does not fit in 32 bits. */
VEK_EXPORT t_atom_ulong systime_datetoseconds(const t_datetime *d);

/* Reads "year-month-day hour:minute:second"; fields the text does not give are 0. */
VEK_EXPORT void sysdateformat_strftimetodatetime(const char *text, t_datetime *d);
/* Formats a UTC date as the locale's short date (or "Today"/"Yesterday" with
   SYSDATEFORMAT_RELATIVE), a space and the locale's time without seconds, into size bytes.
   The record is converted to local time in place. */
VEK_EXPORT void sysdateformat_formatdatetime(t_datetime *d, t_atom_long flags, t_atom_long unused,
                                             char *out, t_ptr_size size);

VEK_END_C

#endif
