// platform_sysinfo_os.h: what the system-information family asks of the operating system: the
// program's own file name and command line, the local date and time, UTC to local conversion,
// dates and times written in the user's locale (taken from the environment at each call), and the
// processor time the process has taken.
#pragma once

#include <string>
#include <vector>

namespace platform_sysinfo {

// A calendar date and time; month 1-12, day 1-31.
struct CalendarTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The running program's full file name, or an empty text when the system does not say.
std::string executable_path();
// The words the program was started with (argv[0] first) into *words; false when the system does
// not say.
bool command_words(std::vector<std::string> *words);
// The current local date and time; *millisecond (optional) receives the milliseconds.
CalendarTime local_now(int *millisecond = nullptr);
// The local date and time of a UTC calendar time (fields out of range are carried over);
// false when the system cannot convert it.
bool utc_to_local(const CalendarTime &utc, CalendarTime *local);
// The locale's short date ("%x") of the calendar time.
std::string locale_short_date(const CalendarTime &t);
// The locale's time of day without its seconds.
std::string locale_time_without_seconds(const CalendarTime &t);
// The processor time the process has taken so far, in ms: all its threads, ended ones included.
double process_cpu_ms();

} // namespace platform_sysinfo
