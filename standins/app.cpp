// application core stand-ins: the object-creator made at start, the advise dialog as a record,
// and the object defaults as a counter.
#include "app/app_init.h"
#include "app/defaults.h"
#include "app/ouch.h"
#include "standins/app.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "runtime/core/object_internal.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// Room of the advise dialog's text.
constexpr size_t kOuchMax = 2048;

std::mutex g_recordlock;
AppRecord g_record{};

} // namespace

void objectcreator_init() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new("objectcreator", nullptr, nullptr, (t_atom_long)VEK_TINY_HEADER_SIZE,
                               nullptr, 0);
        if (!c) return;
        c->c_tiny = 1;
        auto *creator = static_cast<t_object *>(object_alloc(c));
        objectcreator_set(creator);
        gensym("#N")->s_thing = creator;
        gensym("g_vek_newest")->s_thing = reinterpret_cast<t_object *>(objectcreator_newestslot());
    });
}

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

AppRecord app_record() {
    std::lock_guard<std::mutex> guard(g_recordlock);
    return g_record;
}
