// sequencer test support: a fixture at a fresh logical time with a folder of its own as the
// default path, alerts caught, and helpers that record bytes at given times.
#pragma once

#include <string>
#include <vector>

#include "runtime/host/servicehooks.h"
#include "tests/objects/objects_test_support.h"
#include "tests/runtime/sched_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_folder.h"
#include "vek.h"

// What a creator that takes the whole argument list makes of the atoms.
inline void *made(void *(*creator)(t_symbol *, t_ptr_int, t_atom *), const char *name,
                  std::vector<t_atom> args = {}) {
    return creator(gensym(name), static_cast<t_ptr_int>(args.size()), args.data());
}

class SeqFixture : public schedtest::SchedFixture {
  public:
    // Moves the logical time to ms after the start, firing the clocks due until then.
    static void at(double ms) { schedtest::poll_at(schedtest::START + ms); }

    struct TimedByte {
        double ms;
        t_atom_long byte;
    };

    // Sends each byte as "int" at its time after the start; the time first goes back to the start.
    static void record_bytes(Probe &p, const std::vector<TimedByte> &bytes) {
        reset();
        p.send(0, "record");
        for (const TimedByte &b : bytes) {
            at(b.ms);
            p.sendint(0, b.byte);
        }
        p.send(0, "stop");
    }

  protected:
    void SetUp() override {
        SchedFixture::SetUp();
        oldalert_ = advise_hooks().ouchstring;
        advise_hooks().ouchstring = [](const char *text) { alerts().push_back(text); };
        alerts().clear();
        olddefault_ = path_getdefault();
        char name[MAX_PATH_CHARS];
        path_frompathname((folder_.root() + "/").c_str(), &path_, name);
        path_setdefault(path_, 0);
    }
    void TearDown() override {
        path_setdefault(olddefault_, 0);
        advise_hooks().ouchstring = oldalert_;
        SchedFixture::TearDown();
    }

    static std::vector<std::string> &alerts() {
        static std::vector<std::string> texts;
        return texts;
    }

    // What "print" posts (no other capture may be open).
    static std::vector<std::string> printed(Probe &p) {
        ConsoleCapture capture;
        p.send(0, "print");
        return capture.texts();
    }

    TempFolder folder_;
    t_pathid path_ = 0;

  private:
    void (*oldalert_)(const char *) = nullptr;
    t_pathid olddefault_ = 0;
};
