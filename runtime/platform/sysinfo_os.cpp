// platform sysinfo: the program's file name from /proc, local time through the C library's
// time zone, locale formats through per-call locale objects, and the process's processor clock.
#include "runtime/platform/sysinfo_os_internal.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <vector>

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

namespace platform_sysinfo {

namespace {

// Reads the program's path, its command words, the clock and its processor time from the system,
// and writes dates and times in the format of the user's locale. The functions tm_of and
// calendar_of translate between CalendarTime and the C library's struct tm. The two locale
// functions open a TimeLocale, take a format from it and pass both to format_with; the one for
// times first expands the format and strips the seconds. No state is kept between calls.
constexpr std::size_t kFormatRoom = 256;
constexpr double kMsPerS = 1000.0;
constexpr double kNsPerMs = 1e6;

// The C library counts years from 1900 and months from 0, so 2024 and 3 become 124 and 2. The
// negative tm_isdst leaves daylight saving for the library to work out.
struct tm tm_of(const CalendarTime &t) {
    struct tm out = {};
    out.tm_year = t.year - 1900;
    out.tm_mon = t.month - 1;
    out.tm_mday = t.day;
    out.tm_hour = t.hour;
    out.tm_min = t.minute;
    out.tm_sec = t.second;
    out.tm_isdst = -1;
    return out;
}

CalendarTime calendar_of(const struct tm &t) {
    return CalendarTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

// The user's time locale, released when the holder goes.
class TimeLocale {
  public:
    TimeLocale() : loc_(newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0))) {
        // The C locale steps in when the first one cannot be loaded. The process-wide locale is
        // not touched.
        if (!loc_) loc_ = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    }
    ~TimeLocale() {
        if (loc_) freelocale(loc_);
    }
    TimeLocale(const TimeLocale &) = delete;
    TimeLocale &operator=(const TimeLocale &) = delete;
    locale_t get() const { return loc_; }
    // The text is copied because the library's pointer may not outlive the locale object.
    std::string item(nl_item what) const { return loc_ ? nl_langinfo_l(what, loc_) : ""; }

  private:
    locale_t loc_;
};

std::string format_with(const TimeLocale &loc, const std::string &format, const CalendarTime &t) {
    if (!loc.get() || format.empty()) return std::string();
    struct tm fields = tm_of(t);
    char text[kFormatRoom];
    // strftime_l returns 0 when the text and its terminator do not fit, so an overlong result
    // comes back empty, not cut.
    std::size_t n = strftime_l(text, sizeof text, format.c_str(), &fields, loc.get());
    return std::string(text, n);
}

// Spells out the conversions that stand for whole times, so that the seconds can be found.
std::string expand_time_format(const TimeLocale &loc, const std::string &format) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            out.push_back(format[i]);
            continue;
        }
        // Both characters are consumed together: in "%%T" the pair "%%" is copied and the T stays
        // plain text.
        char c = format[++i];
        if (c == 'T')
            out += "%H:%M:%S";
        else if (c == 'r')
            out += loc.item(T_FMT_AMPM).empty() ? "%I:%M:%S %p" : loc.item(T_FMT_AMPM);
        else
            out += std::string("%") + c;
    }
    return out;
}

// Drops "%S" together with the separator before it ("%H:%M:%S" gives "%H:%M").
std::string without_seconds(std::string format) {
    for (std::size_t at = format.find("%S"); at != std::string::npos; at = format.find("%S")) {
        // The character before "%S" goes too, unless it belongs to another conversion. In
        // "%I:%M:%S %p" the match is at 6 and the colon at 5 goes with it, giving "%I:%M %p"; in
        // "%M%S" the M is kept.
        bool separated = at >= 1 && format[at - 1] != '%' && !(at >= 2 && format[at - 2] == '%');
        std::size_t from = separated ? at - 1 : at;
        format.erase(from, at + 2 - from);
    }
    return format;
}

} // namespace

std::string executable_path() {
    std::vector<char> name(PATH_MAX);
    ssize_t n = readlink("/proc/self/exe", name.data(), name.size());
    // readlink adds no terminator and cuts silently, so a completely filled buffer counts as a
    // failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= name.size()) return std::string();
    return std::string(name.data(), static_cast<std::size_t>(n));
}

bool command_words(std::vector<std::string> *words) {
    std::FILE *f = std::fopen("/proc/self/cmdline", "rb");
    if (!f) return false;
    std::string all;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        all.append(chunk, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok || all.empty()) return false;
    // Cleared only after a good read, so a failure leaves the caller's words as they were.
    words->clear();
    for (std::size_t at = 0; at < all.size();) {
        // Words end in a zero byte, and empty ones are kept: "a\0\0b\0" gives "a", "" and "b".
        std::size_t end = all.find('\0', at);
        if (end == std::string::npos) end = all.size();
        words->push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return true;
}

CalendarTime local_now(int *millisecond) {
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm fields = {};
    localtime_r(&now.tv_sec, &fields);
    if (millisecond) *millisecond = static_cast<int>(now.tv_nsec / 1000000);
    return calendar_of(fields);
}

bool utc_to_local(const CalendarTime &utc, CalendarTime *local) {
    struct tm fields = tm_of(utc);
    fields.tm_isdst = 0;
    // -1 is also the valid time one second before 1970, so errno, cleared first, tells an error
    // from that date.
    errno = 0;
    time_t when = timegm(&fields);
    if (when == static_cast<time_t>(-1) && errno) return false;
    struct tm out = {};
    if (!localtime_r(&when, &out)) return false;
    *local = calendar_of(out);
    return true;
}

std::string locale_short_date(const CalendarTime &t) {
    TimeLocale loc;
    return format_with(loc, loc.item(D_FMT), t);
}

std::string locale_time_without_seconds(const CalendarTime &t) {
    TimeLocale loc;
    std::string format = loc.item(T_FMT);
    if (format == "%X" || format.empty()) format = "%H:%M:%S";
    // Expansion must come first: "%T" holds no "%S" to find until it is spelled out.
    return format_with(loc, without_seconds(expand_time_format(loc, format)), t);
}

double process_cpu_ms() {
    timespec t{};
    // Time used by all the process's threads together; 2 s and 500000000 ns give 2500. A failed
    // reading gives 0.
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0;
    return static_cast<double>(t.tv_sec) * kMsPerS + static_cast<double>(t.tv_nsec) / kNsPerMs;
}

} // namespace platform_sysinfo
