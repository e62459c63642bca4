// Port argument tests: the creation-argument parser of the MIDI objects and the item list of
// their object-specific menu, over the loopback driver's ports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/midi.h"
#include "tests/objects/sysmidi_test_support.h"
#include "tests/support/console_capture.h"
#include "vek_atom.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Checks how a creation-argument list turns into a typed constructor call, and how a port menu's
// items are listed and mapped back to ports. record_ctor takes the place of an object's
// constructor and leaves what it was given in g_call, which the parser test compares with the
// expected CtorCall. The menu tests call the list and choice functions directly, without making an
// object. The tests that use ports keep a LoopLayer alive meanwhile, as the port pointers and ids
// come from it.
struct CtorCall {
    short id;
    t_atom_long first, second;
    short count, abbrev, found;
    bool operator==(const CtorCall &) const = default;
};

CtorCall g_call;
int g_made = 0;

// The address returned only has to be non-null, so that the parser's result tells whether the
// constructor was reached.
void *record_ctor(short id, t_atom_long first, t_atom_long second, short count, short abbrev,
                  short found) {
    g_call = {id, first, second, count, abbrev, found};
    return &g_made;
}

// A dot anywhere makes a float, a leading digit or minus a long, anything else a symbol: "2.5" is
// a float, "7" a long, "#1" a symbol.
t_atom parse_atom(const std::string &text) {
    t_atom a;
    if (text.find('.') != std::string::npos)
        atom_setfloat(&a, std::stod(text));
    else if (!text.empty() && (isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-'))
        atom_setlong(&a, std::stoi(text));
    else
        atom_setsym(&a, gensym(text.c_str()));
    return a;
}

TEST(MidiPortArgs, ArgumentsGiveThePortAndTwoIntegersOrAnError) {
    LoopLayer loop;
    typedmess(sysmidi_layer(), gensym("autosetup"), 0, nullptr);
    const short a = loop.in(0)->m_id, b = loop.in(1)->m_id;
    struct Case {
        std::vector<std::string> args;
        bool made;
        CtorCall call;
    };
    // Calls read id, first, second, count, abbrev, found. An unknown name such as "x" falls back
    // to the first port with found 0, and count covers surplus integers too: four after "a" give
    // 4, though two are passed on.
    const Case cases[] = {
        {{}, true, {0, 0, 0, 0, 0, 0}},
        {{"b", "2"}, true, {b, 2, 0, 1, 2, 1}},
        {{"from loop 1", "7", "3"}, true, {a, 7, 3, 2, 1, 1}},
        {{"x", "2"}, true, {a, 2, 0, 1, 0, 0}},
        {{"7", "9"}, true, {0, 7, 9, 2, 0, 0}},
        {{"#1", "#2"}, true, {0, 1, 1, 2, 0, 0}},
        {{"#1", "#2", "#3"}, true, {1, 1, 1, 2, 0, 0}},
        {{"a", "1", "2", "3", "4"}, true, {a, 1, 2, 4, 1, 1}},
        {{"7", "2.5"}, false, {}},
        {{"a", "b"}, false, {}},
    };
    for (const Case &c : cases) {
        std::vector<t_atom> atoms;
        for (const std::string &s : c.args)
            atoms.push_back(parse_atom(s));
        // Cleared so that a case cannot pass on the call of the one before.
        g_call = {};
        ConsoleCapture capture;
        void *x = midi_parseportargs(atoms.data(), static_cast<short>(atoms.size()), record_ctor, 1,
                                     gensym("ctlin"));
        std::string label = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(x != nullptr, c.made) << label;
        if (c.made) {
            EXPECT_EQ(g_call, c.call) << label;
        } else {
            EXPECT_EQ(capture.texts(), std::vector<std::string>{"ctlin: bad argument"}) << label;
        }
    }
}

TEST(MidiPortArgs, TheObjectSpecificMenuListsThePortsWithTheCurrentOneMarked) {
    LoopLayer loop;
    struct Case {
        t_atom_long options;
        t_midiport *current;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {0, nullptr, {"-", "!All Devices by Channel", "-", "from loop 1", "from loop 2"}},
        {0, loop.in(1), {"-", "All Devices by Channel", "-", "from loop 1", "!from loop 2"}},
        {MIDIPORTMENU_NOALL, loop.in(0), {"-", "!from loop 1", "from loop 2"}},
    };
    for (const Case &c : cases) {
        t_atom_long count = -1;
        t_symbol **items = nullptr;
        sysmidi_portlist(c.options, c.current, 1, &count, &items);
        ASSERT_NE(items, nullptr);
        std::vector<std::string> names;
        for (t_atom_long i = 0; i < count; ++i)
            names.push_back(items[i]->s_name);
        // The caller frees the array, but not the symbols in it.
        sysmem_freeptr(items);
        EXPECT_EQ(names, c.items);
    }
    // Indices count the separators: with the "All Devices" item the ports start at 3, without it
    // at 1. Separators and indices past the end give null, as "All Devices" does.
    const std::tuple<t_atom_long, t_atom_long, t_midiport *> choices[] = {
        {0, 1, nullptr},
        {0, 3, loop.in(0)},
        {0, 4, loop.in(1)},
        {0, 5, nullptr},
        {MIDIPORTMENU_NOALL, 1, loop.in(0)},
        {MIDIPORTMENU_NOALL, 2, loop.in(1)},
        {MIDIPORTMENU_NOALL, 0, nullptr}};
    for (auto [options, index, port] : choices)
        EXPECT_EQ(sysmidi_portlistchoice(options, index, 1), port) << options << " " << index;
}

TEST(MidiPortArgs, WithoutPortsTheMenuListIsLeftUntouched) {
    looplayer_make(nullptr);
    // Values the function would not produce itself, so that any write to them shows.
    t_atom_long count = -1;
    t_symbol **items = nullptr;
    sysmidi_portlist(0, nullptr, 1, &count, &items);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(items, nullptr);
    t_midiport *current = nullptr;
    EXPECT_EQ(sysmidi_portmenu(0, &current, 1), 0);
}

} // namespace
