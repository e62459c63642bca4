// sysinfo tests: dates as seconds since 1904, date texts, locale formatting with relative
// days, the clock, and the answers for this system.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "runtime/platform/sysinfo_os_internal.h"
#include "runtime/system/sysinfo_internal.h"
#include "vek.h"

namespace {

// Checks the sysinfo runtime calls against fixed tables and against the system's own clock. Dates
// go through seconds since 1904 and back, and text_of turns each record into one string, so a
// mismatch shows the whole date at once. The formatting tests build a UTC record from a local
// time, because the formatter shifts the record it gets to local time, and they pin LC_ALL to "C"
// so the expected text is fixed. The last tests read the clock, processor time, the system queries
// and the program's names.
std::string text_of(const t_datetime &d) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year, d.month, d.day,
                  d.hour, d.minute, d.second, d.millisecond);
    return text;
}

// Sets a locale variable for the test's length and restores it afterwards.
class ScopedEnv {
  public:
    ScopedEnv(const char *name, const char *value) : name_(name) {
        const char *old = std::getenv(name);
        had_ = old != nullptr;
        // The text is copied because setenv may invalidate the pointer that getenv returned. had_
        // keeps a variable that was unset apart from one set to an empty text, so the destructor
        // knows whether to set or to unset.
        if (had_) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

  private:
    // Only the pointer is kept, so the name must outlive the object; the tests here pass literals.
    const char *name_;
    bool had_ = false;
    std::string old_;
};

// The UTC record of a local time days from today at the hour.
t_datetime utc_record_of_local(int daysfromtoday, int hour, int minute) {
    std::time_t now = std::time(nullptr);
    // The result is copied out at once, since localtime and gmtime may share one static buffer.
    std::tm local = *std::localtime(&now);
    // The day may fall to 0 or below, or past the month's end; mktime carries it into the right
    // month and year. On the 1st, -1 gives day 0, which becomes the last day of the month before.
    local.tm_mday += daysfromtoday;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = 30;
    // A negative value makes mktime work out whether summer time holds on the target day, which
    // may differ from today.
    local.tm_isdst = -1;
    std::time_t when = std::mktime(&local);
    std::tm utc = *std::gmtime(&when);
    return t_datetime{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                      utc.tm_min,         utc.tm_sec,     250};
}

// The record is taken by value because the formatter rewrites it; FormattingWithRelativeDays
// formats the same yesterday record twice.
std::string format(t_datetime d, t_atom_long flags) {
    char out[64];
    sysdateformat_formatdatetime(&d, flags, 0, out, sizeof out);
    return out;
}

} // namespace

TEST(Sysinfo, SecondsToDate) {
    struct Case {
        t_atom_ulong seconds;
        const char *date;
    };
    // Day 59 counted from January 1 as day 0 is February 29, as 1904 is a leap year: 31 days of
    // January, then 28 more. 2011 starts after 107 * 365 + 27 = 39082 days, times 86400 is
    // 3376684800. The last date lies 4294967295 seconds after the start, the most 32 bits hold.
    const Case cases[] = {
        {0, "1904-01-01 00:00:00.000"},
        {86400, "1904-01-02 00:00:00.000"},
        {86400 * 59, "1904-02-29 00:00:00.000"},
        {3376684800u, "2011-01-01 00:00:00.000"},
        {SYSTIME_SECONDS_OVERFLOW, "2040-02-06 06:28:15.000"},
    };
    for (const Case &c : cases) {
        t_datetime d;
        systime_secondstodate(c.seconds, &d);
        EXPECT_EQ(text_of(d), c.date) << c.seconds;
    }
}

TEST(Sysinfo, DateToSeconds) {
    struct Case {
        t_datetime date;
        t_atom_ulong seconds;
    };
    // Dates before 1904 and impossible ones (month 13, April 31, February 29 in a common year,
    // hour 24) give 0, milliseconds are dropped rather than rounded, and dates past the last
    // second stay at SYSTIME_SECONDS_OVERFLOW.
    const Case cases[] = {
        {{1903, 12, 31, 0, 0, 0, 0}, 0},
        {{1904, 1, 1, 0, 0, 1, 0}, 1},
        {{1904, 1, 1, 0, 0, 1, 999}, 1},
        {{2011, 1, 1, 0, 0, 0, 0}, 3376684800u},
        {{2040, 2, 6, 6, 28, 15, 0}, SYSTIME_SECONDS_OVERFLOW},
        {{2040, 2, 6, 6, 28, 16, 0}, SYSTIME_SECONDS_OVERFLOW},
        {{2100, 1, 1, 0, 0, 0, 0}, SYSTIME_SECONDS_OVERFLOW},
        {{2011, 13, 1, 0, 0, 0, 0}, 0},
        {{2011, 4, 31, 0, 0, 0, 0}, 0},
        {{2011, 2, 29, 0, 0, 0, 0}, 0},
        {{2011, 1, 1, 24, 0, 0, 0}, 0},
        {{-5, 1, 1, 0, 0, 0, 0}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(systime_datetoseconds(&c.date), c.seconds) << text_of(c.date);
    EXPECT_EQ(systime_datetoseconds(nullptr), 0u);
}

TEST(Sysinfo, RoundTripsKeepWholeSeconds) {
    // The values sit at edges: the last second of a minute and of a day, 126230400 = 1461 days,
    // which is 1908-01-01 after one full leap cycle, and the last value below the limit.
    for (t_atom_ulong s : {0u, 1u, 59u, 86399u, 126230400u, 3376684807u, 4294967294u}) {
        t_datetime d;
        systime_secondstodate(s, &d);
        EXPECT_EQ(systime_datetoseconds(&d), s);
    }
}

TEST(Sysinfo, DateTextParses) {
    t_datetime d;
    sysdateformat_strftimetodatetime("2011-03-04 05:06:07", &d);
    EXPECT_EQ(text_of(d), "2011-03-04 05:06:07.000");
    // The record still holds the day and time of the first parse, so the zeros show that a parse
    // overwrites all fields.
    sysdateformat_strftimetodatetime("2011-03", &d);
    EXPECT_EQ(text_of(d), "2011-03-00 00:00:00.000") << "fields the text lacks are 0";
    sysdateformat_strftimetodatetime(nullptr, &d);
    EXPECT_EQ(text_of(d), "0000-00-00 00:00:00.000");
}

TEST(Sysinfo, FormattingWithRelativeDays) {
    ScopedEnv locale("LC_ALL", "C");
    t_datetime yesterday = utc_record_of_local(-1, 20, 15);
    EXPECT_EQ(format(yesterday, SYSDATEFORMAT_RELATIVE), "Yesterday 20:15");
    EXPECT_EQ(format(utc_record_of_local(0, 8, 5), SYSDATEFORMAT_RELATIVE), "Today 08:05");

    std::time_t now = std::time(nullptr);
    std::tm local = *std::localtime(&now);
    local.tm_mday -= 1;
    // Called for its side effect: it normalises the fields after the subtraction, so the month and
    // year printed below are right on the first of a month too.
    std::mktime(&local);
    char date[40];
    snprintf(date, sizeof date, "%02d/%02d/%02d", local.tm_mon + 1, local.tm_mday,
             local.tm_year % 100);
    EXPECT_EQ(format(yesterday, 0), std::string(date) + " 20:15");

    t_datetime old = utc_record_of_local(-3, 12, 0);
    std::string shown = format(old, SYSDATEFORMAT_RELATIVE);
    // Three days back has no relative word, so the text must be a plain date. Only its length and
    // its time are checked, which spares working out the date again.
    EXPECT_EQ(shown.size(), std::string("01/01/01 12:00").size());
    EXPECT_EQ(shown.substr(shown.size() - 6), " 12:00");
}

TEST(Sysinfo, FormattingChangesTheRecordAndCutsTheText) {
    ScopedEnv locale("LC_ALL", "C");
    t_datetime d = utc_record_of_local(0, 9, 30);
    d.millisecond = 1500;
    // Room for the five letters of "Today" and the terminator, so the time after it must be cut
    // off and the text still ended.
    char out[6];
    sysdateformat_formatdatetime(&d, SYSDATEFORMAT_RELATIVE, 0, out, sizeof out);
    EXPECT_STREQ(out, "Today");
    EXPECT_EQ(d.hour, 9) << "the record now holds local time";
    EXPECT_EQ(d.minute, 30);
    EXPECT_EQ(d.millisecond, 0);
}

TEST(Sysinfo, ClockTicksAndMilliseconds) {
    t_atom_ulong ms0 = systime_ms();
    t_atom_ulong ticks0 = systime_ticks();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    t_atom_ulong ms1 = systime_ms();
    t_atom_ulong ticks1 = systime_ticks();
    EXPECT_GE(ms1 - ms0, 100u);
    // A tick is a sixtieth of a second: 100 ms make 6 ticks. The measured time is used instead of
    // the requested sleep, which may run over, and the tolerance covers rounding and the gap
    // between the two readings.
    double expected = (ms1 - ms0) * 60.0 / 1000.0;
    EXPECT_NEAR(static_cast<double>(ticks1 - ticks0), expected, 2.0);
}

// Processor time of the calling thread alone, in ms.
static double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The process's processor time holds every thread's, those that ended included: a thread that
// spun for 30 ms of its own time and ended has added at least that.
TEST(Sysinfo, ProcessorTimeHoldsThreadsThatEnded) {
    constexpr double kSpinMs = 30.0;
    const double before = platform_sysinfo::process_cpu_ms();
    std::thread([] {
        const double start = thread_cpu_ms();
        // Spins because a sleeping thread uses up no processor time.
        while (thread_cpu_ms() - start < kSpinMs) {
        }
    }).join();
    EXPECT_GE(platform_sysinfo::process_cpu_ms() - before, kSpinMs);
}

TEST(Sysinfo, NowIsALocalDateAfter2020) {
    t_datetime d;
    systime_datetime(&d);
    EXPECT_GE(d.year, 2020);
    EXPECT_LT(d.millisecond, 1000);
    t_datetime start2020 = {2020, 1, 1, 0, 0, 0, 0};
    EXPECT_GT(systime_seconds(), systime_datetoseconds(&start2020));
}

TEST(Sysinfo, WindowsQueriesAnswerForAnotherSystem) {
    // Starting from -1 shows that the call writes 0 itself and does not just leave the variables
    // alone.
    t_atom_long code = -1;
    t_atom_long second = -1;
    EXPECT_EQ(sysinfo_get_osversion(&code, &second), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(sysinfo_iswinxp(), 0);
    EXPECT_EQ(sysinfo_iswin2k(), 0);
    EXPECT_EQ(sysinfo_is_supported_os(), 0);
    t_atom_long answer = -1;
    EXPECT_EQ(sysinfo_query(0x63707520, &answer), -1);
    EXPECT_EQ(answer, 0);
}

TEST(Sysinfo, AcquireKeepsTheProgramNames) {
    sysinfo_acquire();
    EXPECT_STREQ(sysinfo_appfilename(), "vek_runtime_tests");
    EXPECT_STREQ(sysinfo_appname(), "Vek");
}
