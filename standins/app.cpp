// application core stand-ins: the advise dialog as a record and the object defaults as a
// counter.
#include "standins/app.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "vek_post.h"

namespace {

// Room of the advise dialog's text.
constexpr size_t kOuchMax = 2048;

std::mutex g_recordlock;
AppRecord g_record{};

} // namespace

void ouchstring(const char *fmt, ...) {
    char text[kOuchMax + 1];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    cpost("%s\n", text);
    std::lock_guard<std::mutex> guard(g_recordlock);
    ++g_record.ouchcount;
    g_record.lastouch = text;
}

void defaults_registerclassattr(t_class *) {
    std::lock_guard<std::mutex> guard(g_recordlock);
    ++g_record.defaultsregistrations;
}

t_object *defaults_getobject() {
    return nullptr;
}

t_errcode defaults_getattrvalue(t_symbol *, t_symbol *, t_atom *, t_object *) {
    return VEK_ERR_GENERIC;
}

AppRecord app_record() {
    std::lock_guard<std::mutex> guard(g_recordlock);
    return g_record;
}
