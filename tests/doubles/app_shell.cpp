// application shell double: the stand-ins of standins/app_shell.cpp, recording what they receive
// for tests, and the alerts, answered with their last button.
#include "tests/doubles/app_shell.h"

#include <atomic>
#include <mutex>

#include "app/vekobject_internal.h"
#include "vek_post.h"

namespace {

// Guards g_record and g_calls, which tests read as whole copies; the two atomic counters are used
// without it.
std::mutex g_lock;
AppRecord g_record{};
std::atomic<int> g_killjargon{0};
std::atomic<int> g_newfilebrowser{0};
std::vector<std::string> g_calls;
t_object g_server{};

// Puts a space before each atom so the result can follow a selector directly: symbol foo and long
// 3 give " foo 3", float 0.5 gives " 0.500000". A symbol atom with a null w_sym falls through to
// '?', and with ac 0 av is not read.
std::string atoms_text(short ac, const t_atom *av) {
    std::string text;
    for (short i = 0; i < ac; ++i) {
        text += ' ';
        if (av[i].a_type == ATOM_SYM && av[i].a_value.w_sym)
            text += av[i].a_value.w_sym->s_name;
        else if (av[i].a_type == ATOM_LONG)
            text += std::to_string(av[i].a_value.w_long);
        else if (av[i].a_type == ATOM_FLOAT)
            text += std::to_string(av[i].a_value.w_float);
        else
            text += '?';
    }
    return text;
}

void record_call(const std::string &call) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_calls.push_back(call);
}

const char *name_of(t_symbol *s) {
    return s ? s->s_name : "";
}

} // namespace

short app_alertrecorder(const AlertTexts &texts) {
    // Posted before the lock is taken, so g_lock is not held during cpost.
    cpost("%s\n", texts.message.c_str());
    std::lock_guard<std::mutex> guard(g_lock);
    ++g_record.ouchcount;
    g_record.lastouch = texts.message;
    short last = 1;
    // Answers count from 1 while buttons is indexed from 0. Texts {"OK", "Cancel", ""} answer 2,
    // and a lone first button, even an empty one, answers 1.
    for (short i = 2; i <= 3; ++i)
        if (!texts.buttons[i - 1].empty()) last = i;
    return last;
}

// Every test process answers alerts with the recorder unless a test sets its own answer.
[[maybe_unused]] const bool g_recording = (alert_setanswer(app_alertrecorder), true);

void app_jargonkilled() {
    g_killjargon++;
}

void app_newfilebrowser() {
    g_newfilebrowser++;
}

void app_latermessage(t_symbol *selector, short ac, t_atom *av) {
    record_call(name_of(selector) + atoms_text(ac, av));
}

t_object *vekserver_start(t_symbol *selector, t_atom *first) {
    // A null first becomes a count of 0, so atoms_text does not dereference it.
    record_call(std::string("vekserver_start ") + name_of(selector) +
                atoms_text(first ? 1 : 0, first));
    // The same static object each time; vekserver_free therefore only records and releases
    // nothing.
    return &g_server;
}

void vekserver_free(t_object *) {
    record_call("vekserver_free");
}

AppRecord app_record() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_record;
}

int app_killjargoncount() {
    return g_killjargon;
}

int app_newfilebrowsercount() {
    return g_newfilebrowser;
}

std::vector<std::string> app_standincalls() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_calls;
}

// Empties the call list only: the alert record and both counters keep growing, so tests on those
// compare against an earlier reading.
void app_clearstandincalls() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_calls.clear();
}
