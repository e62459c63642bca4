// system information: the system version queries, the program's names, the clock in ticks
// and milliseconds, dates as seconds since 1904 and dates written in the user's locale.
#include "runtime/system/sysinfo_internal.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/host/servicehooks.h"
#include "runtime/platform/sysinfo_os_internal.h"
#include "vek_application.h"
#include "vek_strings.h"

namespace {

using platform_sysinfo::CalendarTime;

// Converts between calendar fields, 100-ns units and seconds since 1904, and keeps the two program
// names. systime_datetoseconds goes through units_of, which checks the fields and gets the day
// number from days_from_civil; systime_secondstodate goes back through civil_from_days. Both
// measure from 1904-01-01, which is day -24107 counted from 1970. The formatter reads its record
// as UTC, while systime_datetime fills one in local time. The name getters return empty strings
// until sysinfo_acquire has run.
constexpr std::int64_t kUnitsPerSecond = 10000000; // dates are counted in 100-ns units
constexpr std::int64_t kUnitsPerMillisecond = 10000;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kTicksPerSecond = 60;
constexpr int kEpochYear = 1904;
constexpr int kFirstYear = 1601; // the calendar range that dates can be converted in
constexpr int kLastYear = 30827;
constexpr const char *kWordToday = "Today";
constexpr const char *kWordYesterday = "Yesterday";

// The string is made on the first call and not destroyed at exit, so a pointer from
// sysinfo_appfilename stays good while static destructors run.
std::string &app_filename() {
    static std::string &name = *new std::string;
    return name;
}

std::string &app_name() {
    static std::string &name = *new std::string;
    return name;
}

// Days from 1970-01-01 to the date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as the end of the year before, so a leap day falls last in its
    // year. 1904-01-01 becomes year 1903, era 4, yoe 303, doy 306 and doe 110973, which gives
    // 584388 + 110973 - 719468 = -24107.
    y -= m <= 2;
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    auto yoe = static_cast<unsigned>(y - era * 400);
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of days_from_civil, which leaves the time fields alone. Day 0 gives doe 135080, yoe
// 369, doy 306 and mp 10, which is January; the year started in March, so one is added back and
// the result is 1970-01-01.
void civil_from_days(std::int64_t z, t_datetime *d) {
    z += 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    auto doe = static_cast<unsigned>(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    unsigned month = mp < 10 ? mp + 3 : mp - 9;
    d->year = static_cast<t_atom_long>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
    d->month = static_cast<t_atom_long>(month);
    d->day = static_cast<t_atom_long>(doy - (153 * mp + 2) / 5 + 1);
}

bool leap_year(unsigned y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table; units_of checks it first.
unsigned days_in_month(unsigned m, unsigned y) {
    constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap_year(y) ? 29 : kDays[m - 1];
}

// The fields are read as 16-bit values, and must make a date the calendar range holds.
bool units_of(const t_datetime *d, std::int64_t *units) {
    // A negative field turns into a large number here, -1 into 65535, and then fails the range
    // checks below.
    unsigned y = static_cast<std::uint16_t>(d->year), m = static_cast<std::uint16_t>(d->month);
    unsigned day = static_cast<std::uint16_t>(d->day), h = static_cast<std::uint16_t>(d->hour);
    unsigned mi = static_cast<std::uint16_t>(d->minute), s = static_cast<std::uint16_t>(d->second);
    unsigned ms = static_cast<std::uint16_t>(d->millisecond);
    if (y < kFirstYear || y > kLastYear || m < 1 || m > 12) return false;
    if (day < 1 || day > days_in_month(m, y) || h > 23 || mi > 59 || s > 59 || ms > 999)
        return false;
    // Cannot overflow: the end of year 30827 is about 9.1e18 units from 1970, under the signed
    // 64-bit limit of about 9.2e18.
    std::int64_t seconds = days_from_civil(y, m, day) * kSecondsPerDay + h * 3600 + mi * 60 + s;
    *units = seconds * kUnitsPerSecond + ms * kUnitsPerMillisecond;
    return true;
}

std::int64_t epoch_units() {
    return days_from_civil(kEpochYear, 1, 1) * kSecondsPerDay * kUnitsPerSecond;
}

CalendarTime calendar_of(const t_datetime &d) {
    return CalendarTime{static_cast<int>(d.year),   static_cast<int>(d.month),
                        static_cast<int>(d.day),    static_cast<int>(d.hour),
                        static_cast<int>(d.minute), static_cast<int>(d.second)};
}

void store_calendar(const CalendarTime &c, t_datetime *d) {
    d->year = c.year;
    d->month = c.month;
    d->day = c.day;
    d->hour = c.hour;
    d->minute = c.minute;
    d->second = c.second;
}

bool same_day(const CalendarTime &a, const CalendarTime &b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

// The day before, with February of 29 days in every year divisible by 4.
CalendarTime day_before(CalendarTime t) {
    // The time of day is kept, as same_day does not look at it. 2024-03-01 drops to day 0, then
    // month 2, and gets day 29; January 1 rolls to December 31 of the year before.
    if (--t.day > 0) return t;
    if (--t.month == 0) {
        t.month = 12;
        --t.year;
    }
    auto month = static_cast<unsigned>(t.month);
    t.day = month == 2 ? (t.year % 4 == 0 ? 29 : 28)
                       : static_cast<int>(days_in_month(month, static_cast<unsigned>(t.year)));
    return t;
}

// "Today" or "Yesterday" for a UTC record whose local day is one of those, else null.
const char *relative_word(const t_datetime &d) {
    CalendarTime local;
    if (!platform_sysinfo::utc_to_local(calendar_of(d), &local)) return nullptr;
    CalendarTime today = platform_sysinfo::local_now();
    if (same_day(local, today)) return kWordToday;
    if (same_day(local, day_before(today))) return kWordYesterday;
    return nullptr;
}

// Counts from the steady clock's own zero and is not moved by changes to the wall clock, so only
// differences between two readings mean anything.
std::uint64_t milliseconds_since_start() {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

} // namespace

// Keeps what follows the last slash, or the whole path when it has none. Running it again assigns
// the strings anew, which can invalidate pointers the getters gave out earlier.
void sysinfo_acquire() {
    std::string path = program_hooks().main_get_appfilename();
    std::size_t slash = path.find_last_of('/');
    app_filename() = slash == std::string::npos ? path : path.substr(slash + 1);
    app_name() = program_hooks().main_get_appname();
}

const char *sysinfo_appfilename() {
    return app_filename().c_str();
}

const char *sysinfo_appname() {
    return app_name().c_str();
}

// Reports version 0 in the result and in both outputs; either pointer may be null.
t_atom_long sysinfo_get_osversion(t_atom_long *code, t_atom_long *second) {
    if (code) *code = 0;
    if (second) *second = 0;
    return 0;
}

t_atom_long sysinfo_iswinxp() {
    return 0;
}

t_atom_long sysinfo_iswin2k() {
    return 0;
}

t_atom_long sysinfo_is_supported_os() {
    return 0;
}

// Fails for every selector, but still clears the result so that the caller does not read an unset
// value.
t_errcode sysinfo_query(t_atom_long, t_atom_long *result) {
    if (result) *result = 0;
    return VEK_ERR_GENERIC;
}

t_atom_ulong systime_ticks() {
    // Multiplying before dividing keeps the fraction: 50 ms gives 3000 / 1000 = 3 ticks, where
    // dividing first would give 0.
    return static_cast<t_atom_ulong>(milliseconds_since_start() * kTicksPerSecond / 1000);
}

t_atom_ulong systime_ms() {
    return static_cast<t_atom_ulong>(milliseconds_since_start());
}

void systime_datetime(t_datetime *d) {
    if (!d) return;
    int millisecond = 0;
    store_calendar(platform_sysinfo::local_now(&millisecond), d);
    d->millisecond = millisecond;
}

// Taken from local time, so the count moves with the time zone and daylight saving.
t_atom_ulong systime_seconds() {
    t_datetime now;
    systime_datetime(&now);
    return systime_datetoseconds(&now);
}

// Splits the count into whole days and the rest of a day. 2082844800 is 24107 days with nothing
// left over, which gives 1970-01-01 00:00:00.
void systime_secondstodate(t_atom_ulong secs, t_datetime *d) {
    if (!d) return;
    std::int64_t days = static_cast<std::int64_t>(secs) / kSecondsPerDay;
    std::int64_t rest = static_cast<std::int64_t>(secs) % kSecondsPerDay;
    civil_from_days(days_from_civil(kEpochYear, 1, 1) + days, d);
    d->hour = static_cast<t_atom_long>(rest / 3600);
    d->minute = static_cast<t_atom_long>(rest / 60 % 60);
    d->second = static_cast<t_atom_long>(rest % 60);
    d->millisecond = 0;
}

// An impossible date (a 13th month, a 31st of April) counts as no date and gives 0.
t_atom_ulong systime_datetoseconds(const t_datetime *d) {
    std::int64_t units = 0;
    // 0 is also the value of 1904-01-01 itself, so a caller cannot tell that date from a rejected
    // or earlier one.
    if (!d || !units_of(d, &units) || units < epoch_units()) return 0;
    // Milliseconds are dropped, and later dates are capped at SYSTIME_SECONDS_OVERFLOW instead of
    // wrapping.
    std::int64_t secs = (units - epoch_units()) / kUnitsPerSecond;
    return secs > static_cast<std::int64_t>(SYSTIME_SECONDS_OVERFLOW)
               ? SYSTIME_SECONDS_OVERFLOW
               : static_cast<t_atom_ulong>(secs);
}

void sysdateformat_strftimetodatetime(const char *text, t_datetime *d) {
    if (!d) return;
    *d = t_datetime{};
    if (!text) return;
    int y = 0, m = 0, day = 0, h = 0, mi = 0, s = 0;
    // Fields that sscanf does not reach stay 0: "2024-05-17" gives midnight, and text without a
    // leading number gives an all-zero record, which systime_datetoseconds turns into 0. Ranges
    // are not checked here.
    std::sscanf(text, "%d-%d-%d %d:%d:%d", &y, &m, &day, &h, &mi, &s);
    *d = t_datetime{y, m, day, h, mi, s, 0};
}

void sysdateformat_formatdatetime(t_datetime *d, t_atom_long flags, t_atom_long, char *out,
                                  t_ptr_size size) {
    if (!d || !out || !size) return;
    // Must come before the record is overwritten with local time below, or relative_word would
    // apply the zone shift twice.
    const char *word = (flags & SYSDATEFORMAT_RELATIVE) ? relative_word(*d) : nullptr;
    CalendarTime local;
    // The caller's record is changed to local time in place, so formatting the same record again
    // would shift it again. If the conversion fails, the fields are shown as they came.
    if (platform_sysinfo::utc_to_local(calendar_of(*d), &local)) store_calendar(local, d);
    if (d->millisecond >= 1000) d->millisecond = 0;
    CalendarTime shown = calendar_of(*d);
    // The word replaces only the date; the time follows in either case.
    std::string text = word ? word : platform_sysinfo::locale_short_date(shown);
    text += " " + platform_sysinfo::locale_time_without_seconds(shown);
    strncpy_zero(out, text.c_str(),
                 static_cast<t_atom_long>(std::min<t_ptr_size>(size, INT32_MAX)));
}
