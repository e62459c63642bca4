// transport test support: a fixture with a fresh transport of its own on the main scheduler at
// a fresh logical time, events that record what ran at which tick and time, and atom texts.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "runtime/host/nativecall.h"
#include "tests/runtime/sched_test_support.h"
#include "tests/support/atoms.h"
#include "tests/support/unique_name.h"
#include "transport/itm_internal.h"
#include "vek_itm.h"

namespace transporttest {

// One event: when it runs it records its name, the transport's position and the logical time.
struct Rec {
    std::vector<std::string> *names;
    std::vector<double> *ticks;
    std::vector<double> *times;
    std::string name;
    t_itm *itm;
    t_itmclock *event;
};

inline void rec_run(Rec *r) {
    r->names->push_back(r->name);
    r->ticks->push_back(itm_getticks(r->itm));
    r->times->push_back(clock_fgettime());
}

// Atoms from a text: a word strtod reads whole is a number (a long when it has no point), any
// other word a symbol.
inline std::vector<t_atom> atoms_of(const std::string &text) {
    std::vector<t_atom> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        char *stop = nullptr;
        double v = std::strtod(word.c_str(), &stop);
        if (*stop != 0)
            out.push_back(asym(word.c_str()));
        else if (word.find('.') == std::string::npos)
            out.push_back(along(static_cast<t_atom_long>(v)));
        else
            out.push_back(afloat(v));
    }
    return out;
}

// Atoms as text: longs as digits, floats with a point ("2."), symbols as they are.
inline std::string text_of(t_atom_long ac, const t_atom *av) {
    std::string out;
    for (t_atom_long i = 0; i < ac; ++i) {
        if (i) out += ' ';
        const t_atom &a = av[i];
        if (a.a_type == ATOM_LONG) {
            out += std::to_string(a.a_value.w_long);
        } else if (a.a_type == ATOM_FLOAT) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%g", static_cast<double>(a.a_value.w_float));
            out += buf;
            if (std::string(buf).find_first_of(".e") == std::string::npos) out += '.';
        } else if (a.a_type == ATOM_SYM) {
            out += a.a_value.w_sym->s_name;
        } else {
            out += "?";
        }
    }
    return out;
}

class TransportFixture : public schedtest::SchedFixture {
  protected:
    void SetUp() override {
        SchedFixture::SetUp();
        itm_setresolution(480);
        x = itm_reference(itm_new(gensym(unique_name("tr").c_str()), nullptr, nullptr));
    }
    void TearDown() override {
        recs.clear(); // frees the events, which unsets them
        itm_dereference(x);
        SchedFixture::TearDown();
    }

    // A new event of this transport (regular unless permanent is set).
    Rec *event(const std::string &name, bool permanent = false) {
        auto r = std::make_unique<Rec>(Rec{&names, &ticks, &times, name, x, nullptr});
        r->event = itmclock_new(reinterpret_cast<t_object *>(r.get()), nullptr, as_method(rec_run),
                                0, permanent ? 1 : 0);
        recs.push_back(Owned(r.release()));
        return recs.back().get();
    }

    struct RecFree {
        void operator()(Rec *r) const {
            object_free(r->event);
            delete r;
        }
    };
    using Owned = std::unique_ptr<Rec, RecFree>;

    t_itm *x = nullptr;
    std::vector<std::string> names;
    std::vector<double> ticks;
    std::vector<double> times;
    std::vector<Owned> recs;
};

} // namespace transporttest
