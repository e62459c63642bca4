// colour, matrix and rectangle tests: conversions, rounding, attribute setters and matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>

#include "runtime/core/nativecall_internal.h"
#include "tests/graphics/graphics_test_support.h"
#include "tests/support/unique_name.h"

namespace {

// Each channel is clamped to 0..1 and then scaled to a byte, so -0.2 gives 0 and 1.7 gives 255
// instead of wrapping round.
TEST(JgraphicsColor, RgbaToColourClampsAndRoundsEachChannel) {
    // The arguments run red, green, blue, alpha, but getARGB packs alpha first: FF, then 80, 00,
    // FF. Red is 0.5 x 255 = 127.5, which goes up to 128 = 0x80.
    EXPECT_EQ(rgba_to_colour(0.5, 0, 1, 1).getARGB(), 0xFF8000FFu);
    const juce::Colour c = rgba_to_colour(-0.2, 1.7, 0.5, 0.25);
    EXPECT_EQ(c.getRed(), 0);
    EXPECT_EQ(c.getGreen(), 255);
    EXPECT_EQ(c.getBlue(), 128);
    EXPECT_EQ(c.getAlpha(), 64);
    // The way back divides by 255, so byte 128 returns as about 0.50196 and not as the 0.5 that
    // would have produced it.
    t_jrgba back{};
    jrgba_from_colour(juce::Colour(0x80ff0000), &back);
    EXPECT_DOUBLE_EQ(back.alpha, 128 / 255.0);
    EXPECT_DOUBLE_EQ(back.red, 1.0);
}

// The first two cases fence in the bias: a little over 1e-8 lifts 2.49999999 past the half, while
// 2.4999999 stays below it. Half-to-even alone would turn 2.5 into 2 and 0.5 into 0; the bias
// moves them to 3 and 1, and moves -2.5 up to -2.
TEST(JgraphicsColor, RoundingAddsTheBiasAndRoundsHalvesToEven) {
    const struct {
        double in;
        t_atom_long out;
    } cases[] = {{2.49999999, 3}, {2.4999999, 2}, {-2.5, -2}, {2.5, 3}, {0.5, 1}, {-0.6, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(jgraphics_round(c.in), c.out) << c.in;
}

TEST(JgraphicsColor, RoundingStopsAtTheIntegersEnds) {
    // As a double, kMax becomes 2^63, one more than the integer holds, so even that value must be
    // caught before the cast: converting an out-of-range double is undefined in C++. kMin is a
    // power of two and converts exactly.
    constexpr t_atom_long kMax = std::numeric_limits<t_atom_long>::max();
    constexpr t_atom_long kMin = std::numeric_limits<t_atom_long>::min();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // 9.3e18 lies just past 2^63, about 9.22e18. NaN compares false with every bound, so range
    // checks alone would let it through; it has to come out as 0.
    const struct {
        double in;
        t_atom_long out;
    } cases[] = {{1.6e32, kMax},
                 {kInf, kMax},
                 {9.3e18, kMax},
                 {-1e300, kMin},
                 {-kInf, kMin},
                 {std::nan(""), 0},
                 {static_cast<double>(kMax), kMax},
                 {static_cast<double>(kMin), kMin}};
    for (const auto &c : cases)
        EXPECT_EQ(jgraphics_round(c.in), c.out) << c.in;
}

TEST(JgraphicsColor, RecordHelpers) {
    t_jrgba a{}, b{};
    // The setter's out-of-range values go through the clip, which brings 1.5 down to 1 and -1 up
    // to 0.
    jrgba_set(&a, 1.5, -1, 0.25, 1);
    jgraphics_clip_rgba(&a);
    EXPECT_EQ(a.red, 1.0);
    EXPECT_EQ(a.green, 0.0);
    jrgba_copy(&b, &a);
    EXPECT_EQ(jrgba_compare(&a, &b), 1);
    // Comparison answers 1 for equal and 0 otherwise, with a null record counting as unequal.
    // Copying from null only has to return; what b holds afterwards is not checked.
    EXPECT_EQ(jrgba_compare(&a, nullptr), 0);
    jrgba_copy(&b, nullptr);
    t_atom av[3];
    atom_setfloat(av, 0.1);
    atom_setfloat(av + 1, 0.2);
    atom_setlong(av + 2, 1);
    // The nines mark a record nobody has written: two atoms are too few, so the call returns -1
    // and must leave them in place.
    t_jrgba untouched = {9, 9, 9, 9};
    EXPECT_EQ(atoms_to_jrgba(2, av, &untouched), -1);
    EXPECT_EQ(untouched.red, 9.0);
    // Three atoms are enough. Alpha then becomes 1, and the integer atom is read as 1.0 beside the
    // two float ones.
    EXPECT_EQ(atoms_to_jrgba(3, av, &untouched), 0);
    EXPECT_EQ(untouched.alpha, 1.0);
    EXPECT_EQ(untouched.blue, 1.0);
}

TEST(JgraphicsColor, MatricesCombineInvertAndMap) {
    t_jmatrix t, s, m;
    jgraphics_matrix_init_translate(&t, 10, 0);
    jgraphics_matrix_init_scale(&s, 2, 2);
    // The second operand is applied last: the origin moves to 10 and is then doubled to 20. With
    // the operands swapped it would end at 10.
    jgraphics_matrix_multiply(&m, &t, &s);
    double x = 0, y = 0;
    jgraphics_matrix_transform_point(&m, &x, &y);
    EXPECT_EQ(x, 20.0);
    EXPECT_EQ(y, 0.0);

    // A scale of 0 has no inverse, so the matrix is left as it was: yy stays 3 and does not become
    // 1/3.
    t_jmatrix zero;
    jgraphics_matrix_init_scale(&zero, 0, 3);
    jgraphics_matrix_invert(&zero);
    EXPECT_EQ(zero.xx, 0.0);
    EXPECT_EQ(zero.yy, 3.0);

    // The inverse undoes the steps backwards: 20 / 2 - 10 = 0.
    jgraphics_matrix_invert(&m);
    x = 20, y = 0;
    jgraphics_matrix_transform_point(&m, &x, &y);
    EXPECT_NEAR(x, 0.0, 1e-6);

    // A positive quarter turn carries the x axis onto the y axis, so (1, 0) lands on (0, 1).
    t_jmatrix r;
    jgraphics_matrix_init_rotate(&r, juce::MathConstants<double>::halfPi);
    x = 1, y = 0;
    jgraphics_matrix_transform_point(&r, &x, &y);
    EXPECT_NEAR(x, 0.0, 1e-6);
    EXPECT_NEAR(y, 1.0, 1e-6);
    jgraphics_matrix_init_identity(&r);
    jgraphics_matrix_translate(&r, 1, 2);
    jgraphics_matrix_scale(&r, 2, 2);
    x = 0, y = 0;
    jgraphics_matrix_transform_point(&r, &x, &y);
    EXPECT_EQ(x, 2.0); // m, then the scale: the translation is scaled too
    EXPECT_EQ(y, 4.0);
}

TEST(JgraphicsColor, RectangleTests) {
    // Rectangles are x, y, width, height. True is reported as -1, so callers must test for
    // non-zero, not for 1.
    const t_rect a{0, 0, 10, 10}, edge{10, 0, 5, 5}, inside{2, 2, 3, 3}, flat{0, 0, 0, 10};
    EXPECT_EQ(jgraphics_rectintersectsrect(&a, &inside), -1);
    // The edge rectangle starts at x = 10, exactly where a ends: touching is not intersecting. A
    // rectangle of zero width intersects nothing either, even lying on a.
    EXPECT_EQ(jgraphics_rectintersectsrect(&a, &edge), 0);
    EXPECT_EQ(jgraphics_rectintersectsrect(&flat, &a), 0);
    // Containment includes the borders, so a rectangle contains itself; the first argument is the
    // container.
    EXPECT_EQ(jgraphics_rectcontainsrect(&a, &a), -1);
    EXPECT_EQ(jgraphics_rectcontainsrect(&a, &inside), -1);
    EXPECT_EQ(jgraphics_rectcontainsrect(&inside, &a), 0);
}

// The object header comes first, so a pointer to the record also serves as a pointer to the
// object. The class below reaches the other fields by their offsets, and each field must match the
// type and count declared there.
struct Colored {
    t_object ob;
    t_jrgba bgcolor;
    // Storage declared for the brgb attribute; the values set through brgb are expected in
    // bgcolor.
    t_jrgba alias;
    t_jrgba plain;
    // Two doubles, too few for a colour, to make the colour reader refuse.
    double pair[2];
};

t_class *colored_class() {
    // The static's initialiser runs once, so every test shares one registered class, and the
    // unique name keeps it apart from other classes.
    static t_class *c = [] {
        t_class *k = class_new(unique_name("jgraphics_colored").c_str(), nullptr, nullptr,
                               sizeof(Colored), nullptr, 0);
        class_addattr(k, attr_offset_array_new("bgcolor", gensym("float64"), 4, 0, nullptr, nullptr,
                                               0, offsetof(Colored, bgcolor)));
        t_object *alias = attr_offset_array_new("brgb", gensym("char"), 3, 0, nullptr,
                                                as_method(jgraphics_attr_setrgb_alias), 0,
                                                offsetof(Colored, alias));
        // The attribute object carries an attribute of its own, "alias", naming the attribute its
        // setter writes to. It is added before the class takes the attribute.
        t_atom name;
        atom_setsym(&name, gensym("bgcolor"));
        object_addattr_atoms(alias, "alias", gensym("symbol"), 0, 1, &name);
        class_addattr(k, alias);
        class_addattr(k, attr_offset_array_new("plain", gensym("float64"), 4, 0, nullptr,
                                               as_method(jgraphics_attr_setrgba), 0,
                                               offsetof(Colored, plain)));
        class_addattr(k, attr_offset_array_new("pair", gensym("float64"), 2, 0, nullptr, nullptr, 0,
                                               offsetof(Colored, pair)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

TEST(JgraphicsColor, AttributeSettersWriteTheColour) {
    auto *x = static_cast<Colored *>(object_alloc(colored_class()));
    t_atom av[3];
    // brgb takes bytes: 128 / 255 = 0.50196. Three values carry no alpha, so the setter makes the
    // target opaque.
    atom_setlong(av, 255);
    atom_setlong(av + 1, 128);
    atom_setlong(av + 2, 0);
    EXPECT_EQ(object_attr_setvalueof(&x->ob, gensym("brgb"), 3, av), 0);
    EXPECT_NEAR(x->bgcolor.red, 1.0, 1e-6);
    EXPECT_NEAR(x->bgcolor.green, 0.50196, 1e-5);
    EXPECT_EQ(x->bgcolor.blue, 0.0);
    EXPECT_EQ(x->bgcolor.alpha, 1.0);

    // With only two values given, blue falls to 0 and alpha to 1.
    t_atom two[2];
    atom_setfloat(two, 2.0);
    atom_setfloat(two + 1, 0.5);
    EXPECT_EQ(object_attr_setvalueof(&x->ob, gensym("plain"), 2, two), 0);
    EXPECT_EQ(x->plain.red, 2.0); // no clamping
    EXPECT_EQ(x->plain.green, 0.5);
    EXPECT_EQ(x->plain.blue, 0.0);
    EXPECT_EQ(x->plain.alpha, 1.0);

    t_jrgba got = {7, 7, 7, 7};
    const t_jrgba set = {0.25, 0.5, 0.75, 0.5};
    EXPECT_EQ(object_attr_setjrgba(&x->ob, gensym("bgcolor"), &set), 0);
    EXPECT_EQ(object_attr_getjrgba(&x->ob, gensym("bgcolor"), &got), 0);
    EXPECT_EQ(got.blue, 0.75);
    EXPECT_EQ(got.alpha, 0.5);
    EXPECT_EQ(object_attr_getjrgba(&x->ob, gensym("missing"), &got), 1);
    juce::Colour colour;
    EXPECT_EQ(object_attr_getcolour("bgcolor", colour, &x->ob), 0);
    // 0.25 x 255 = 63.75 gives 0x40, 0.5 gives 0x80 and 0.75 x 255 = 191.25 gives 0xbf, with the
    // alpha of 0.5 in front as 0x80.
    EXPECT_EQ(colour.getARGB(), 0x804080bfu);
    object_free(x);
}

TEST(JgraphicsColor, AColourIsReadOnlyFromFourValues) {
    auto *x = static_cast<Colored *>(object_alloc(colored_class()));
    // Four different values, so that two swapped channels would show.
    x->bgcolor = {0.25, 0.5, 0.75, 0.125};
    t_jrgba got = {7, 7, 7, 7};
    EXPECT_EQ(object_attr_getcolor(&x->ob, gensym("bgcolor"), &got), 0);
    EXPECT_EQ(got.red, 0.25);
    EXPECT_EQ(got.green, 0.5);
    EXPECT_EQ(got.blue, 0.75);
    EXPECT_EQ(got.alpha, 0.125);

    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    // The error for an unknown attribute is taken from the general getter, since the colour getter
    // must pass that same code on. The assertion rules out 0, which would make the later
    // comparison accept a success.
    const t_errcode missing = object_attr_getvalueof(&x->ob, gensym("missing"), &argc, &argv);
    ASSERT_NE(missing, 0);
    t_jrgba kept = {7, 7, 7, 7};
    // An attribute that exists but holds two values gives -1, and neither failure may touch the
    // sevens in the output.
    EXPECT_EQ(object_attr_getcolor(&x->ob, gensym("pair"), &kept), -1);
    EXPECT_EQ(object_attr_getcolor(&x->ob, gensym("missing"), &kept), missing);
    EXPECT_EQ(kept.red, 7.0);
    EXPECT_EQ(kept.alpha, 7.0);
    EXPECT_EQ(object_attr_getcolor(&x->ob, gensym("bgcolor"), nullptr), -1);
    object_free(x);
}

} // namespace
