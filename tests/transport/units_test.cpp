// time unit tests: conversions at a tempo, the parser over every unit and form with its failures,
// the formatter back to atoms, and round trips through both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/transport/transport_test_support.h"
#include "vek_attr.h"
#include "vek_sysmem.h"

namespace {

using transporttest::atoms_of;
using transporttest::text_of;
using transporttest::TransportFixture;

// Runs the transport's time unit functions against tables of texts and expected values. A text
// becomes atoms, parse turns them into ticks or milliseconds with a unit name, and format turns
// such values back into text, so the round trip test chains the two. The fixture gives each test
// its own transport at resolution 480, and the tables count on a new transport running at tempo
// 120 with four beats a bar, where 480 ticks last 500 ms and a bar has 1920 ticks.
class TimeUnits : public TransportFixture {
  protected:
    struct Result {
        t_atom_long err = 0;
        double ticks = 0;
        double ms = 0;
        std::string unit;
        char isbbu = 0;
        t_itm_bbu bbu{};
    };

    Result parse(const std::string &text, t_atom_long flags) {
        std::vector<t_atom> av = atoms_of(text);
        Result r;
        // A marker unit: a parse that fails must leave it in place, which the failure test checks
        // by this name.
        t_symbol *unit = gensym("untouched");
        r.err = itm_parse(x, static_cast<t_atom_long>(av.size()), av.data(), flags, &r.ticks, &r.ms,
                          &unit, &r.bbu, &r.isbbu);
        r.unit = unit->s_name;
        return r;
    }

    std::string format(double ms, double t, t_atom_long flags, const char *unit) {
        // Starting from a zero count and a null pointer makes itm_format supply the atom array,
        // which the caller then has to free.
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        itm_format(x, ms, t, flags, gensym(unit), &ac, &av);
        std::string text = text_of(ac, av);
        // The text is a copy by now, so the atoms can go.
        sysmem_freeptr(av);
        return text;
    }
};

TEST_F(TimeUnits, ConversionsFollowTheTempo) {
    struct Case {
        double tempo, ticks, ms;
    };
    // A quarter of 480 ticks lasts 60000 / tempo ms. At 90, 1920 ticks are four quarters of 666.67
    // ms, or 8000 / 3; at 100, -960 ticks are two quarters of 600 ms with the sign kept.
    for (const Case &c : {Case{120, 480, 500}, Case{60, 480, 1000}, Case{90, 1920, 8000 / 3.0},
                          Case{240, 30, 15.625}, Case{120, 0, 0}, Case{100, -960, -1200}}) {
        itm_settempo(x, c.tempo);
        EXPECT_DOUBLE_EQ(itm_tickstoms(x, c.ticks), c.ms) << c.tempo << " " << c.ticks;
        EXPECT_NEAR(itm_mstoticks(x, c.ms), c.ticks, 1e-9) << c.tempo << " " << c.ms;
    }
    // Samples depend on the sample rate of 44100 and not on the tempo, which is still 100 from the
    // last case.
    EXPECT_DOUBLE_EQ(itm_mstosamps(x, 1000), 44100);
    EXPECT_DOUBLE_EQ(itm_sampstoms(x, 22050), 500);
}

TEST_F(TimeUnits, ConversionsCountFourHundredEightyTicksAQuarterAtAnyResolution) {
    itm_setresolution(960);
    EXPECT_DOUBLE_EQ(itm_tickstoms(x, 480), 500);
    Result r = parse("4n", 0);
    EXPECT_DOUBLE_EQ(r.ticks, 960); // the note table scales with the resolution
    // The call names no transport, so the setting is shared and goes back to the fixture's value.
    itm_setresolution(480);
}

TEST_F(TimeUnits, ParsesEveryUnitAndForm) {
    struct Case {
        const char *text;
        t_atom_long flags;
        double ticks, ms;
        const char *unit;
        char isbbu;
    };
    // Flag 2 asks for ticks and 4 for milliseconds; with 0 the unit decides. Flag 1 reads bars and
    // beats as a position counted from 1: "1.2.240" is 0 * 1920 + 1 * 480 + 240 = 720 ticks, but
    // as a length 1920 + 960 + 240 = 3120. A dotted 128th is 22.5 ticks, cut to 22. The part after
    // the point in "0:0:1.5" counts milliseconds, giving 1005. Flag 0x4000 raises negative times
    // to 0.
    const Case cases[] = {
        {"4n", 0, 480, 0, "notevalues", 0},
        {"4nx", 0, 0, 0, "notevalues", 0},
        {"1nd", 0, 2880, 0, "notevalues", 0},
        {"128nd", 0, 22, 0, "notevalues", 0},
        {"2n", 4, 0, 1000, "ms", 0},
        {"4n ms", 0, 0, 500, "ms", 0},
        {"4n ticks", 0, 480, 0, "ticks", 0},
        {"90", 2, 90, 0, "ticks", 0},
        {"90", 0, 0, 90, "ms", 0},
        {"2.5", 0, 0, 2.5, "ms", 0},
        {"500 ms", 2, 480, 0, "ticks", 0},
        {"500 ms", 0, 0, 500, "ms", 0},
        {"2 hz", 0, 0, 500, "hz", 0},
        {"2 hz", 2, 480, 0, "ticks", 0},
        {"0 hz", 0, 0, 0, "hz", 0},
        {"480 ticks", 0, 480, 0, "ticks", 0},
        {"480 ticks", 4, 0, 500, "ms", 0},
        {"44100 samples", 0, 0, 1000, "samples", 0},
        {"44100 samples", 2, 960, 0, "ticks", 0},
        {"3 notevalues", 0, 0, 0, "notevalues", 0},
        {"3 notevalues", 2, 3, 0, "notevalues", 0},
        {"1:30", 0, 5184000, 5400000, "hh:mm:ss", 0},
        {"0:0:1.5", 4, 0, 1005, "hh:mm:ss", 0},
        {"0:1:0", 2, 57600, 0, "ticks", 0},
        {"1:0 ms", 0, 0, 3600000, "ms", 0},
        {"1.2.240", 1, 720, 0, "bbu", 1},
        {"1.2.240", 0, 3120, 0, "bbu", 1},
        {"2.1.0", 1, 1920, 0, "bbu", 1},
        {"1.0.0 ms", 0, 0, 2000, "ms", 1},
        {"1 2 240", 0, 3120, 0, "bars.beats.units", 1},
        {"2 1 0", 1, 1920, 0, "bars.beats.units", 1},
        {"240", 2, 240, 0, "ticks", 0},
        {"1 240", 0, 720, 0, "bars.beats.units", 1},
        {"1 2 240 9", 0, 3120, 0, "bars.beats.units", 1},
        {"1 2 240 ticks", 0, 3120, 0, "ticks", 1},
        {"1 30 hh:mm:ss", 0, 0, 90000, "hh:mm:ss", 0},
        {"1 2 3 4 hh:mm:ss", 0, 0, 3723004, "hh:mm:ss", 0},
        {"5 2", 4, 0, 302000, "hh:mm:ss", 0},
        {"7 ms", 0x4000, 0, 7, "ms", 0},
        {"-5 ms", 0x4000, 0, 0, "ms", 0},
        {"-5 ticks", 0x4000, 0, 0, "ticks", 0},
    };
    for (const Case &c : cases) {
        Result r = parse(c.text, c.flags);
        EXPECT_EQ(r.err, 0) << c.text;
        // Both results are compared in each row, so the one not asked for has to stay 0; "1:30" is
        // the row that fills both.
        EXPECT_NEAR(r.ticks, c.ticks, 1e-9) << c.text << " flags " << c.flags;
        EXPECT_NEAR(r.ms, c.ms, 1e-9) << c.text << " flags " << c.flags;
        EXPECT_EQ(r.unit, c.unit) << c.text << " flags " << c.flags;
        EXPECT_EQ(r.isbbu, c.isbbu) << c.text;
    }
}

TEST_F(TimeUnits, BarsBeatsUnitsAsTypedAreKept) {
    // Flag 1 takes one bar and one beat off for the ticks, but the bbu fields still hold the
    // numbers as written.
    Result r = parse("3.2.100", 1);
    EXPECT_EQ(r.bbu.b_bars, 3);
    EXPECT_EQ(r.bbu.b_beats, 2);
    EXPECT_EQ(r.bbu.b_units, 100);
    r = parse("4 1 7", 0);
    EXPECT_EQ(r.bbu.b_bars, 4);
    EXPECT_EQ(r.bbu.b_units, 7);
}

TEST_F(TimeUnits, TextThatIsNoTimeFailsAndReturnsZeros) {
    // The failures are unknown words, no atoms at all, and a unit name anywhere but at the end
    // after numbers.
    for (const char *text :
         {"abc", "", "5 furlongs", "1 furlongs 2", "4 bbu x", "x 4", "ms hz x"}) {
        Result r = parse(text, 0);
        EXPECT_EQ(r.err, -1) << '"' << text << '"';
        EXPECT_EQ(r.ticks, 0) << text;
        EXPECT_EQ(r.ms, 0) << text;
        EXPECT_EQ(r.unit, "untouched") << text;
    }
    t_atom a = asym("4n");
    // Null atoms with a count of 1 and a count of 0 with a real atom both fail, and null result
    // pointers are accepted on that path.
    EXPECT_EQ(itm_parse(x, 1, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(itm_parse(x, 0, &a, 0, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
}

TEST_F(TimeUnits, FieldsTooLongForALongSaturate) {
    Result r = parse("99999999999999:0:0", 0);
    EXPECT_EQ(r.err, 0);
    // The hours stop at the largest 32-bit value before they are multiplied, in double, by 3600000
    // ms.
    EXPECT_DOUBLE_EQ(r.ms, 2147483647.0 * 3600000.0);
    r = parse("99999999999.1.1", 0);
    EXPECT_EQ(r.err, 0);
    EXPECT_EQ(r.bbu.b_bars, 2147483647);
    // 4.479 is the last tick of a four-beat bar, while 9 beats and 9999 units run on into later
    // bars; the formatted bar must still stop at 2147483647.
    for (const char *text : {"99999999999.4.479", "2147483647 9 9999"}) {
        r = parse(text, 1); // the position form counts past the largest bar without overflow
        EXPECT_EQ(r.err, 0) << text;
        EXPECT_NE(format(0, r.ticks, 0x1000, "bbu").find("2147483647"), std::string::npos) << text;
    }
}

TEST_F(TimeUnits, FormatsEveryUnit) {
    struct Case {
        const char *unit;
        double ms, ticks;
        t_atom_long flags;
        const char *text;
    };
    // Bars and beats come out as a position from 1: 2000 ticks are one bar and 80 units, so "2 1
    // 80". A note value needs an exact match, so 1000 ticks give 0. Flag 0x1000 leaves the unit
    // name off, and an unknown unit yields its name alone.
    const Case cases[] = {
        {"hh:mm:ss", 3723004, 0, 0, "1 2 3 4 hh:mm:ss"},
        {"hh:mm:ss", 3723004, 0, 0x1000, "1 2 3 4"},
        {"notevalues", 0, 1920, 0, "1n notevalues"},
        {"notevalues", 0, 22, 0, "128nd notevalues"},
        {"notevalues", 0, 1000, 0, "0. notevalues"},
        {"hz", 500, 0, 0, "2. hz"},
        {"bars.beats.units", 0, 2000, 0, "2 1 80 bars.beats.units"},
        {"bbu", 0, 3120, 0, "2 3 240 bbu"},
        {"ms", 250, 0, 0, "250. ms"},
        {"ms", 250, 0, 0x1000, "250."},
        {"ticks", 0, 480, 0, "480. ticks"},
        {"samples", 1000, 0, 0, "44100. samples"},
        {"furlongs", 1, 1, 0, "furlongs"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(format(c.ms, c.ticks, c.flags, c.unit), c.text) << c.unit;
}

TEST_F(TimeUnits, ParseThenFormatGivesTheTextBack) {
    struct Case {
        const char *text;
        t_atom_long flags;
        const char *back;
    };
    // The bars and beats rows parse with flag 1 because format writes positions: "3 2 120" becomes
    // 3840 + 480 + 120 = 4440 ticks and comes back unchanged.
    const Case cases[] = {
        {"8n", 0, "8n notevalues"},
        {"2 hz", 0, "2. hz"},
        {"1 2 3 4 hh:mm:ss", 0, "1 2 3 4 hh:mm:ss"},
        {"3 2 120 bars.beats.units", 1, "3 2 120 bars.beats.units"},
        {"3.2.120", 1, "3 2 120 bbu"},
        {"750 ms", 0, "750. ms"},
        {"960 ticks", 0, "960. ticks"},
        {"22050 samples", 0, "22050. samples"},
    };
    for (const Case &c : cases) {
        Result r = parse(c.text, c.flags);
        ASSERT_EQ(r.err, 0) << c.text;
        EXPECT_EQ(format(r.ms, r.ticks, 0, r.unit.c_str()), c.back) << c.text;
    }
}

TEST_F(TimeUnits, UnitNames) {
    // These units have a length that no tempo changes.
    for (const char *u : {"ms", "hz", "hh:mm:ss", "samples"}) {
        EXPECT_EQ(itm_isunitfixed(gensym(u)), 1) << u;
        EXPECT_EQ(itm_ismaybeunit(gensym(u)), 1) << u;
    }
    // These are real units too, but their length follows the tempo.
    for (const char *u : {"ticks", "bars.beats.units", "bbu", "notevalues"}) {
        EXPECT_EQ(itm_isunitfixed(gensym(u)), 0) << u;
        EXPECT_EQ(itm_ismaybeunit(gensym(u)), 1) << u;
    }
    // Case counts, and a note value such as 4n is a time in itself, not the name of a unit.
    for (const char *u : {"", "4n", "MS", "bars"})
        EXPECT_EQ(itm_ismaybeunit(gensym(u)), 0) << u;
}

} // namespace
