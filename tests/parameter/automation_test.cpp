// parameter automation tests: ramps set up and advanced in scheduler time, the five modulation
// modes against ranges, and the layouts of the automation event and output records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "transport/parameter_internal.h"

namespace {

// Quiet NaN and infinity stand for amounts, ramp times and sample rates that are not usable
// numbers. A comparison with NaN is false, so a range check that just compares can let it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A difference of 1.0 over 100 ms gives a rate of 0.01 per ms, so at 1010, ten ms in, the value is
// 0.1. Time 1150 lies past the end at 1100: that advance still returns true because it moves the
// value onto the target. The one at 1300 finds nothing left to do and returns false.
TEST(ParameterRamp, RampOfHundredMillisecondsFollowsTheTicksAndStops) {
    ParamRamp r{0, 0, 0, 0};
    param_ramp_setup(&r, 1.0, 1000, 100);
    EXPECT_DOUBLE_EQ(r.rate, 0.01);
    EXPECT_EQ(r.start, 1000);
    EXPECT_EQ(r.remaining, 100);
    struct Step {
        double at, value;
        bool ran;
    };
    const Step steps[] = {
        {1010, 0.1, true}, {1050, 0.5, true}, {1150, 1.0, true}, {1300, 1.0, false}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.at);
        EXPECT_EQ(param_ramp_advance(&r, s.at), s.ran);
        EXPECT_DOUBLE_EQ(r.value, s.value);
    }
    EXPECT_EQ(r.rate, 0);
    EXPECT_LE(r.remaining, 0);
}

// Downwards from 10 to 0 in 50 ms is -10 / 50 = -0.2 per ms. Without a usable ramp time the rate
// field holds the whole step, 7 - 2 = 5, and remaining is 0, which the next advance turns into a
// jump.
TEST(ParameterRamp, SetUpCases) {
    struct Case {
        const char *name;
        double from, target, ramp;
        double rate, remaining;
    };
    const Case cases[] = {
        {"no difference: no rate", 5, 5, 100, 0, 100},
        {"no ramp: the whole step", 2, 7, 0, 5, 0},
        {"downwards", 10, 0, 50, -0.2, 50},
        {"negative ramp is no ramp", 2, 7, -30, 5, 0},
        {"unreadable ramp is no ramp", 2, 7, kNaN, 5, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The 123 is a leftover that set-up must overwrite; rate, remaining and start are all
        // checked below.
        ParamRamp r{c.from, 123, 0, 0};
        param_ramp_setup(&r, c.target, 40, c.ramp);
        EXPECT_DOUBLE_EQ(r.rate, c.rate);
        EXPECT_EQ(r.remaining, c.remaining);
        EXPECT_EQ(r.start, 40);
        EXPECT_EQ(r.value, c.from); // set-up moves nothing
    }
}

// The jump does not depend on elapsed time: even at 39, one ms before the set-up time, the value
// goes from 0.25 to 0.75. These numbers are exact in binary, so the checks can ask for plain
// equality.
TEST(ParameterRamp, WholeStepLandsExactlyAtTheNextAdvance) {
    for (double at : {40.0, 39.0, 400.0}) { // at, before and after the set-up time
        SCOPED_TRACE(at);
        ParamRamp r{0.25, 0, 0, 0};
        param_ramp_setup(&r, 0.75, 40, 0);
        EXPECT_TRUE(param_ramp_advance(&r, at));
        EXPECT_EQ(r.value, 0.75);
        EXPECT_EQ(r.rate, 0);
        EXPECT_FALSE(param_ramp_advance(&r, at + 10));
        EXPECT_EQ(r.value, 0.75);
    }
}

// The second set-up measures from the current value, 50, not from the first ramp's start: (0 - 50)
// / 10 = -5. At 55 that gives 50 - 25 = 25, and 80 is past the end at 60, so the value rests on 0.
TEST(ParameterRamp, NewSetUpReplacesARunningRampFromWhereItIs) {
    ParamRamp r{0, 0, 0, 0};
    param_ramp_setup(&r, 100, 0, 100);
    param_ramp_advance(&r, 50);
    EXPECT_DOUBLE_EQ(r.value, 50);
    param_ramp_setup(&r, 0, 50, 10);
    EXPECT_DOUBLE_EQ(r.rate, -5);
    param_ramp_advance(&r, 55);
    EXPECT_DOUBLE_EQ(r.value, 25);
    param_ramp_advance(&r, 80);
    EXPECT_DOUBLE_EQ(r.value, 0);
    EXPECT_EQ(r.rate, 0);
}

TEST(ParameterModulation, ModesAgainstRanges) {
    struct Case {
        t_atom_long mode;
        double m, v, lo, hi, want;
    };
    const Case cases[] = {
        // None and unknown modes leave the value alone.
        {PARAM_MOD_NONE, 0.7, 30, 0, 127, 30},
        {7, 0.7, 30, 0, 127, 30},
        {-1, 0.7, 30, 0, 127, 30},
        // Unipolar: 1 is the neutral amount, 0 halves the way from lo, -1 gives lo.
        {PARAM_MOD_UNIPOLAR, 1, 100, 0, 127, 100},
        {PARAM_MOD_UNIPOLAR, 0, 100, 0, 127, 50},
        {PARAM_MOD_UNIPOLAR, -1, 100, 0, 127, 0},
        {PARAM_MOD_UNIPOLAR, 0, 10, -10, 10, 0},
        {PARAM_MOD_UNIPOLAR, 0.5, 1, 0, 1, 0.75},
        // Bipolar: towards the nearer end by the amount.
        {PARAM_MOD_BIPOLAR, 0.5, 100, 0, 127, 113.5},
        {PARAM_MOD_BIPOLAR, 0.5, 20, 0, 127, 30},
        {PARAM_MOD_BIPOLAR, -0.5, 20, 0, 127, 10},
        {PARAM_MOD_BIPOLAR, 1, 63.5, 0, 127, 127},
        {PARAM_MOD_BIPOLAR, 0, 42, 0, 127, 42},
        {PARAM_MOD_BIPOLAR, 0.5, -5, -10, 10, -2.5},
        // Additive: the amount times half the range.
        {PARAM_MOD_ADDITIVE, 0.5, 20, 0, 100, 45},
        {PARAM_MOD_ADDITIVE, -0.25, 50, 0, 100, 37.5},
        {PARAM_MOD_ADDITIVE, 1, 90, 0, 100, 100}, // past the top: the top
        {PARAM_MOD_ADDITIVE, -1, 10, 0, 100, 0},  // past the bottom: the bottom
        {PARAM_MOD_ADDITIVE, 0.5, 0.5, 0, 1, 0.75},
        // Absolute: the amount in the value's own units.
        {PARAM_MOD_ABSOLUTE, 3, 20, 0, 127, 23},
        {PARAM_MOD_ABSOLUTE, -30, 20, 0, 127, 0},
        {PARAM_MOD_ABSOLUTE, 300, 20, 0, 127, 127},
        {PARAM_MOD_ABSOLUTE, -0.5, -9, -10, 10, -9.5},
    };
    // Two rows traced: unipolar 0.5 on 1 in 0..1 keeps (0.5 + 1) / 2 of the distance from lo,
    // 0.75. Bipolar 0.5 on 100 in 0..127 has 27 to the nearer end and adds half of it, 113.5.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " m " << c.m << " v " << c.v
                                        << " in " << c.lo << ".." << c.hi);
        EXPECT_DOUBLE_EQ(param_modulate(c.mode, c.m, c.v, c.lo, c.hi), c.want);
    }
}

// Whatever amount a host sends, a value within the range stays within it.
TEST(ParameterModulation, NeverLeavesTheRange) {
    // The last range has no width, so its one legal result is 5, whatever the amount.
    const double ranges[][2] = {{0, 1}, {0, 127}, {-10, 10}, {20, 20000}, {-1, -0.5}, {5, 5}};
    const double amounts[] = {-kInf, -1e9, -2, -1, -0.5, 0, 0.25, 1, 2, 1e9, kInf, kNaN};
    // Counting from unipolar to absolute relies on the mode constants being consecutive, with
    // these two as the ends.
    for (t_atom_long mode = PARAM_MOD_UNIPOLAR; mode <= PARAM_MOD_ABSOLUTE; ++mode) {
        for (const auto &range : ranges) {
            double lo = range[0], hi = range[1];
            for (double f : {0.0, 0.1, 0.5, 0.9, 1.0}) {
                double v = lo + (hi - lo) * f;
                for (double m : amounts) {
                    double got = param_modulate(mode, m, v, lo, hi);
                    // Written as two comparisons joined by "and", the check also fails on a NaN
                    // result.
                    EXPECT_TRUE(got >= lo && got <= hi)
                        << "mode " << mode << " m " << m << " v " << v << " in " << lo << ".." << hi
                        << " gave " << got;
                }
            }
        }
    }
}

// The duration is 1000 / rate, and a rate of zero, below zero or NaN gives 0 instead of an
// infinite, negative or NaN duration.
TEST(ParameterAutomation, SampleDuration) {
    struct Case {
        double sr, ms;
    };
    const Case cases[] = {
        {44100, 1.0 / 44.1}, {48000, 1.0 / 48}, {1000, 1}, {0, 0}, {-1, 0}, {kNaN, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sr);
        EXPECT_DOUBLE_EQ(param_ms_per_sample(c.sr), c.ms);
    }
}

// Fixed offsets pin the binary layout: a field inserted, widened or reordered moves those behind
// it and fails here. Both records agree on time, index and value and differ from byte 16 on.
TEST(ParameterAutomation, RecordLayouts) {
    EXPECT_EQ(offsetof(ParamAutomationEvent, time), 0u);
    EXPECT_EQ(offsetof(ParamAutomationEvent, index), 8u);
    EXPECT_EQ(offsetof(ParamAutomationEvent, value), 12u);
    EXPECT_EQ(offsetof(ParamAutomationEvent, ramp), 16u);
    EXPECT_EQ(offsetof(ParamAutomationEvent, extra), 24u);
    EXPECT_EQ(offsetof(ParamAutomationOutput, time), 0u);
    EXPECT_EQ(offsetof(ParamAutomationOutput, index), 8u);
    EXPECT_EQ(offsetof(ParamAutomationOutput, value), 12u);
    EXPECT_EQ(offsetof(ParamAutomationOutput, zero), 16u);
}

} // namespace
