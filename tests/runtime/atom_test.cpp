// atom tests: accessors, output arrays, text forms, comparison and placeholder substitution.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "runtime/core/atom_internal.h"
#include "runtime/core/liveobjects_internal.h"
#include "tests/support/atoms.h"
#include "tests/support/console_capture.h"

namespace {

// An instance of a plain class named "dictionary", for the class-name checks; free it with
// object_free. The class lives as long as the process.
t_object *new_dictionary_standin() {
    static t_class *const c =
        class_new("dictionary", nullptr, nullptr, sizeof(t_object), nullptr, 0, 0);
    // Gives null when the class could not be made, which is why callers assert on the result.
    return c ? static_cast<t_object *>(object_alloc(c)) : nullptr;
}

// A long or a float takes only four of the eight value bytes, while a pointer needs them all. Code
// that reads the value must therefore pick the member that matches a_type.
TEST(Atom, LayoutIsTypeAndEightByteValue) {
    EXPECT_EQ(sizeof(t_atom), 16u);
    EXPECT_EQ(offsetof(t_atom, a_value), 8u);
    EXPECT_EQ(sizeof(t_atom_long), 4u);
    EXPECT_EQ(sizeof(t_atom_float), 4u);
}

TEST(Atom, SettersSetTypeAndValueAndRefuseNull) {
    t_atom a;
    EXPECT_EQ(atom_setlong(&a, -7), 0);
    EXPECT_EQ(a.a_type, ATOM_LONG);
    EXPECT_EQ(a.a_value.w_long, -7);
    EXPECT_EQ(atom_setfloat(&a, 0.1), 0);
    EXPECT_EQ(a.a_type, ATOM_FLOAT);
    // The double 0.1 is narrowed when it is stored, so it equals 0.1f and not 0.1.
    EXPECT_EQ(a.a_value.w_float, 0.1f);
    EXPECT_EQ(atom_setsym(&a, gensym("x")), 0);
    EXPECT_EQ(a.a_value.w_sym, gensym("x"));
    // The object setter takes a plain pointer and stores it as it is, here the address of the atom
    // itself.
    EXPECT_EQ(atom_setobj(&a, &a), 0);
    EXPECT_EQ(a.a_type, ATOM_OBJ);
    EXPECT_EQ(atom_getobj(&a), &a);
    EXPECT_EQ(atom_setlong(nullptr, 1), -2);
    EXPECT_EQ(atom_setfloat(nullptr, 1), -2);
    EXPECT_EQ(atom_setsym(nullptr, nullptr), -2);
    EXPECT_EQ(atom_setobj(nullptr, nullptr), -2);
}

TEST(Atom, GetLongConverts) {
    struct Case {
        t_atom atom;
        t_atom_long value;
    };
    // Floats are cut towards zero, so -2.7 gives -2 and 2.9 gives 2. Symbols are read as a number
    // up to the first character that does not fit, after leading blanks. A float that no 32-bit
    // long can hold, and NaN too, gives the smallest long.
    const Case cases[] = {
        {along(42), 42},
        {afloat(-2.7), -2},
        {afloat(2.9), 2},
        {asym("12abc"), 12},
        {asym("  -8"), -8},
        {aobj(nullptr), 0},
        {amark(ATOM_SEMI), 0},
        {afloat(1e20), std::numeric_limits<t_atom_long>::min()},
        {afloat(std::nan("")), std::numeric_limits<t_atom_long>::min()},
    };
    // Shows that none of these conversions posts a warning, not even for the text left over in
    // "12abc".
    ConsoleCapture capture;
    for (const Case &c : cases)
        EXPECT_EQ(atom_getlong(&c.atom), c.value);
    EXPECT_EQ(atom_getlong(nullptr), 0);
    EXPECT_TRUE(capture.lines().empty());
}

TEST(Atom, BadNumberWarns) {
    ConsoleCapture capture;
    t_atom a = asym("abc");
    EXPECT_EQ(atom_getlong(&a), 0);
    EXPECT_EQ(atom_getfloat(&a), 0.0f);
    std::vector<PostedLine> lines = capture.lines();
    // One line from each getter: the warning is posted on each conversion and not once per symbol.
    ASSERT_EQ(lines.size(), 2u);
    for (const PostedLine &line : lines) {
        EXPECT_EQ(line.kind, 2);
        EXPECT_EQ(line.text, "abc: bad number");
    }
}

TEST(Atom, GetFloatConverts) {
    // A symbol gives its leading number, so "1.5x" is 1.5, and a marker atom gives 0 even when it
    // carries a value.
    t_atom cases[] = {along(3), afloat(1.25), asym("1.5x"), amark(ATOM_DOLLAR, 1)};
    const float expected[] = {3.0f, 1.25f, 1.5f, 0.0f};
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(atom_getfloat(&cases[i]), expected[i]);
    EXPECT_EQ(atom_getfloat(nullptr), 0.0f);
}

// gensym gives the same pointer for the same name, so symbols are compared by address here. An
// atom of another type, or a null atom, yields a fallback symbol rather than null from
// atom_getsym, but null from atom_getobj.
TEST(Atom, GetSymAndGetObjGiveNeutralValues) {
    t_atom l = along(1);
    t_atom s = asym("foo");
    EXPECT_EQ(atom_getsym(&s), gensym("foo"));
    EXPECT_EQ(atom_getsym(&l), gensym(""));
    EXPECT_EQ(atom_getsym(nullptr), gensym(""));
    EXPECT_EQ(atom_getobj(&l), nullptr);
    EXPECT_EQ(atom_getobj(nullptr), nullptr);
    EXPECT_EQ(atom_gettype(&s), ATOM_SYM);
    EXPECT_EQ(atom_gettype(nullptr), ATOM_NONE);
}

TEST(Atom, GetCharfixClamps) {
    struct Case {
        t_atom atom;
        t_atom_long value;
    };
    // A float counts as a fraction of 255 and is cut: 0.5 gives 127.5 and so 127, and 2.0 gives
    // 510, which is held at 255. A long is taken as it is and held between 0 and 255, so 300 gives
    // 255 and 17 stays 17. Symbols and NaN give 0.
    const Case cases[] = {
        {afloat(0.5), 127}, {along(300), 255},  {along(-4), 0},
        {along(17), 17},    {afloat(2.0), 255}, {afloat(-0.5), 0},
        {afloat(1.0), 255}, {asym("9"), 0},     {afloat(std::nan("")), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(atom_getcharfix(&c.atom), c.value);
    EXPECT_EQ(atom_getcharfix(nullptr), 0);
}

TEST(Atom, ArgGettersCheckIndexAndLeaveResultOnFailure) {
    const t_atom av[] = {along(5), afloat(2.5), asym("s")};
    t_atom_long l = -1;
    float f = -1;
    double d = -1;
    t_symbol *s = nullptr;
    // The arguments after the output are the index, the count and the array. The atom is converted
    // as by the plain getters, so 2.5 is read as 2.
    EXPECT_EQ(atom_arg_getlong(&l, 1, 3, av), 0);
    EXPECT_EQ(l, 2);
    EXPECT_EQ(atom_arg_getfloat(&f, 0, 3, av), 0);
    EXPECT_EQ(f, 5.0f);
    EXPECT_EQ(atom_arg_getdouble(&d, 1, 3, av), 0);
    EXPECT_EQ(d, 2.5);
    // An atom of the wrong type is not a failure: the call returns 0 and writes the fallback
    // symbol. Only the index, the count and the pointers decide on failure.
    EXPECT_EQ(atom_arg_getsym(&s, 0, 3, av), 0);
    EXPECT_EQ(s, gensym(""));
    EXPECT_EQ(atom_arg_getsym(&s, 2, 3, av), 0);
    EXPECT_EQ(s, gensym("s"));

    // A value that no atom in the array has, to show that the failing calls below leave the output
    // alone. Index 3 is the first one past three atoms.
    l = 99;
    EXPECT_EQ(atom_arg_getlong(&l, 3, 3, av), -1);
    EXPECT_EQ(atom_arg_getlong(&l, -1, 3, av), -1);
    EXPECT_EQ(atom_arg_getlong(&l, 0, 0, av), -1);
    EXPECT_EQ(atom_arg_getlong(&l, 0, 3, nullptr), -1);
    EXPECT_EQ(atom_arg_getlong(nullptr, 0, 3, av), -1);
    EXPECT_EQ(l, 99);
}

TEST(Atom, ObjectKindChecks) {
    t_string *str = string_new("text");
    ASSERT_NE(str, nullptr);
    t_object *dict = new_dictionary_standin();
    ASSERT_NE(dict, nullptr);
    t_atom s = aobj(str);
    t_atom d = aobj(dict);
    t_atom l = along(1);
    EXPECT_EQ(atomisstring(&s), 1);
    EXPECT_EQ(atomisdictionary(&s), 0);
    EXPECT_EQ(atomisdictionary(&d), 1);
    EXPECT_EQ(atomisstring(&d), 0);
    EXPECT_EQ(atomisatomarray(&d), 0);
    EXPECT_EQ(atomisstring(&l), 0);
    EXPECT_EQ(atomisstring(nullptr), 0);
    object_free(dict);
    object_free(str);
    // A freed string is no longer taken for one, and its memory is not read.
    EXPECT_EQ(atomisstring(&s), 0);
}

TEST(AtomAlloc, AllocatesOnlyWithoutACallerArray) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // Neither 0 nor 1, so that the check below shows the flag was written.
    char alloc = -1;
    ASSERT_EQ(atom_alloc(&ac, &av, &alloc), 0);
    // No array and a count of 0 ask for room for a single atom. The flag of 1 tells the caller
    // that it has to free the block.
    EXPECT_EQ(ac, 1);
    EXPECT_EQ(alloc, 1);
    ASSERT_NE(av, nullptr);
    sysmem_freeptr(av);

    t_atom mine[2];
    ac = 2;
    av = mine;
    ASSERT_EQ(atom_alloc(&ac, &av, &alloc), 0);
    // With an array of the caller's own, the flag is 0 and both array and count stay as they were;
    // freeing that array would be an error.
    EXPECT_EQ(alloc, 0);
    EXPECT_EQ(ac, 2);
    EXPECT_EQ(av, mine);
    EXPECT_EQ(atom_alloc(nullptr, &av, nullptr), -2);
}

TEST(AtomAlloc, ArrayWithCallersArrayBelowMinimumFails) {
    t_atom mine[3];
    t_atom_long ac = 3;
    t_atom *av = mine;
    char alloc = -1;
    // Three atoms are fewer than the five needed. The call fails instead of allocating behind the
    // caller's back, and leaves both array and count unchanged.
    EXPECT_EQ(atom_alloc_array(5, &ac, &av, &alloc), -1);
    EXPECT_EQ(alloc, 0);
    EXPECT_EQ(av, mine);
    EXPECT_EQ(ac, 3);

    ac = 3;
    EXPECT_EQ(atom_alloc_array(2, &ac, &av, &alloc), 0);
    // On success the count becomes the number asked for, 2, and not the 3 that the array could
    // hold.
    EXPECT_EQ(ac, 2);
    EXPECT_EQ(av, mine);
}

TEST(AtomAlloc, ArrayWithoutCallersArrayAllocatesTheMinimum) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    char alloc = 0;
    ASSERT_EQ(atom_alloc_array(5, &ac, &av, &alloc), 0);
    EXPECT_EQ(ac, 5);
    EXPECT_EQ(alloc, 1);
    ASSERT_NE(av, nullptr);
    EXPECT_GE(sysmem_ptrsize(av), 5 * sizeof(t_atom));
    sysmem_freeptr(av);
    // A negative minimum is a bad argument and gives -2, unlike the -1 for a caller's array that
    // is too small.
    EXPECT_EQ(atom_alloc_array(-1, &ac, &av, &alloc), -2);
}

TEST(AtomCopyout, FillsCallersArrayWithinItsCountOrAllocates) {
    const t_atom src[] = {along(1), along(2), along(3)};
    t_atom mine[2] = {amark(ATOM_NONE), amark(ATOM_NONE)};
    t_atom_long ac = 2;
    t_atom *av = mine;
    // Three atoms into room for two: the copy is cut to two and still succeeds, so a caller that
    // needs them all must compare the count.
    ASSERT_EQ(atom_copyout_array(&ac, &av, 3, src), 0);
    EXPECT_EQ(ac, 2);
    EXPECT_EQ(mine[1].a_value.w_long, 2);

    // A count of 0 with a null array asks for a new block, which then holds all three atoms and is
    // the caller's to free.
    ac = 0;
    av = nullptr;
    ASSERT_EQ(atom_copyout_array(&ac, &av, 3, src), 0);
    ASSERT_EQ(ac, 3);
    EXPECT_EQ(av[2].a_value.w_long, 3);
    sysmem_freeptr(av);

    EXPECT_EQ(atom_copyout_array(nullptr, &av, 3, src), -1);
    EXPECT_EQ(atom_copyout_array(&ac, &av, 3, nullptr), -1);
}

TEST(AtomDynamic, FixedArrayWhenItFitsElseANewOne) {
    t_atom fixed[4] = {};
    // A count that equals the size of the fixed array still fits, and counts of 0 or below also
    // give the fixed array. Five is the first count that needs a block of its own.
    EXPECT_EQ(atom_dynamic_start(fixed, 4, 4), fixed);
    EXPECT_EQ(atom_dynamic_start(fixed, 4, 0), fixed);
    EXPECT_EQ(atom_dynamic_start(fixed, 4, -3), fixed);
    t_atom *big = atom_dynamic_start(fixed, 4, 5);
    ASSERT_NE(big, nullptr);
    EXPECT_NE(big, fixed);
    big[4] = along(1); // the whole count is usable
    // Each start is paired with an end that gets both pointers. The block is freed only when it
    // differs from the fixed array, which lies on the stack here; the two calls after this one
    // must therefore do nothing.
    atom_dynamic_end(fixed, big);
    atom_dynamic_end(fixed, fixed);
    atom_dynamic_end(fixed, nullptr);
}

TEST(AtomText, AtomStringAndEvaluationText) {
    t_object *dict = new_dictionary_standin();
    ASSERT_NE(dict, nullptr);
    struct Case {
        t_atom atom;
        const char *shown;
        const char *evaluated;
    };
    // The two text forms differ only for floats: atom_string prints two decimals and atom_evaltext
    // gives "?". An object is shown by the name of its class, and a type that neither function
    // knows also becomes "?".
    const Case cases[] = {
        {amark(ATOM_NONE), "(end)", "(end)"},
        {along(-12), "-12", "-12"},
        {afloat(2.5), "2.50", "?"},
        {asym("foo"), "foo", "foo"},
        {aobj(dict), "dictionary", "dictionary"},
        {aobj(nullptr), "NULL", "NULL"},
        {amark(ATOM_SEMI), ";", ";"},
        {amark(ATOM_COMMA), ",", ","},
        {amark(ATOM_DOLLAR, 3), "$3", "$3"},
        {adollsym("1foo"), "$1foo", "$1foo"},
        {amark(99), "?", "?"},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(atom_string(&c.atom), c.shown);
        EXPECT_STREQ(atom_evaltext(&c.atom), c.evaluated);
    }
    object_free(dict);
}

TEST(AtomText, AtomStringKeepsAVeryLongNameWithinItsBuffer) {
    std::string name(40000, 'z');
    t_atom a = asym(name.c_str());
    // 32767 characters and the terminator make 32768 bytes; a longer name is cut, not refused.
    EXPECT_EQ(std::string(atom_string(&a)), name.substr(0, 32767));
}

TEST(AtomText, AtomsToText) {
    struct Case {
        std::vector<t_atom> atoms;
        const char *text;
    };
    // Atoms are joined by one blank, and floats have six decimals here against two in atom_string.
    // A semicolon atom adds no text but keeps its blanks, which leaves two between "a" and "b".
    const Case cases[] = {
        {{along(1), afloat(2), asym("foo")}, "1 2.000000 foo"},
        {{adollsym("1x"), asym("y")}, "$1x y"},
        {{amark(ATOM_DOLLAR, 2)}, "$2"},
        {{asym("a"), amark(ATOM_SEMI), asym("b")}, "a  b"},
        {{}, ""},
    };
    char text[256];
    for (const Case &c : cases) {
        // Makes sure that the terminator for an empty list comes from the call and not from an
        // earlier case.
        text[0] = 'X';
        atoms_totext(text, static_cast<short>(c.atoms.size()), c.atoms.data());
        EXPECT_STREQ(text, c.text);
    }
}

TEST(AtomText, AtomsToTextCutsEachAtomAsAtomStringDoes) {
    std::string name(40000, 'z');
    t_atom atoms[] = {asym(name.c_str()), along(7)};
    // Room for two atoms of at most 32767 characters, each followed by a blank or the terminator.
    std::vector<char> text(2 * 32768);
    atoms_totext(text.data(), 2, atoms);
    EXPECT_EQ(std::string(text.data()), name.substr(0, 32767) + " 7");
}

// Heap buffers of the exact size, so that a byte written past the end is reported.
TEST(AtomText, AtomsToTextBoundedStaysWithinItsBuffer) {
    struct Case {
        size_t size;
        const char *text;
    };
    // One byte always goes to the terminator, so a size of 8 leaves seven characters, "1 2.000". A
    // size of 3 would leave "1 ", but a blank at the cut is dropped. The full text has 14
    // characters, so 15 is the smallest size that holds it.
    const Case cases[] = {
        {1, ""},
        {2, "1"},
        {3, "1"},
        {4, "1 2"},
        {8, "1 2.000"},
        {16, "1 2.000000 foo"},
        {15, "1 2.000000 foo"},
    };
    std::vector<t_atom> atoms = {along(1), afloat(2), asym("foo")};
    for (const Case &c : cases) {
        std::vector<char> text(c.size, 'X');
        size_t n = atoms_totext_bounded(text.data(), c.size, 3, atoms.data());
        EXPECT_STREQ(text.data(), c.text) << c.size;
        // The result is the length that was written, without the terminator, and not the length
        // the full text would need.
        EXPECT_EQ(n, std::string(c.text).size()) << c.size;
    }
    // With a size of 0 there is no room even for a terminator, so the byte must stay as it is.
    char untouched = 'X';
    EXPECT_EQ(atoms_totext_bounded(&untouched, 0, 3, atoms.data()), 0u);
    EXPECT_EQ(untouched, 'X');
}

TEST(AtomText, ToBuffer) {
    struct Case {
        t_atom atom;
        const char *text;
    };
    // The empty type gives "None" here, where atom_string gives "(end)". A semicolon atom writes
    // nothing at all, so the buffer keeps its old text; a caller must fill it beforehand if it
    // means to read it in any case.
    const Case cases[] = {
        {amark(ATOM_NONE), "None"},      {along(7), "7"},
        {afloat(0.5), "0.500000"},       {asym("sym"), "sym"},
        {amark(ATOM_SEMI), "untouched"},
    };
    for (const Case &c : cases) {
        char buffer[32] = "untouched";
        atom_tobuffer(&c.atom, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.text);
    }
    // Four bytes hold three characters and the terminator.
    char small[4];
    t_atom a = asym("longer than four");
    atom_tobuffer(&a, small, sizeof small);
    EXPECT_STREQ(small, "lon");
}

TEST(AtomText, FromText) {
    t_atom av[16];
    short ac = -1;
    ASSERT_EQ(atoms_fromtext("foo 12 -2.5 ; bar,baz\t+3 1.2.3 -", av, &ac, 16), 0);
    // The comma counts as an atom of its own and also splits "bar,baz" without any blanks, which
    // makes ten atoms of the text.
    ASSERT_EQ(ac, 10);
    EXPECT_EQ(av[0].a_value.w_sym, gensym("foo"));
    EXPECT_EQ(av[1].a_type, ATOM_LONG);
    EXPECT_EQ(av[1].a_value.w_long, 12);
    EXPECT_EQ(av[2].a_type, ATOM_FLOAT);
    EXPECT_EQ(av[2].a_value.w_float, -2.5f);
    EXPECT_EQ(av[3].a_type, ATOM_SEMI);
    EXPECT_EQ(av[4].a_value.w_sym, gensym("bar"));
    EXPECT_EQ(av[5].a_type, ATOM_COMMA);
    EXPECT_EQ(av[6].a_value.w_sym, gensym("baz"));
    // A leading plus does not make a number, although a leading minus does in "-2.5". Text that is
    // only partly a number, such as "1.2.3" or a lone minus, stays a symbol.
    EXPECT_EQ(av[7].a_value.w_sym, gensym("+3"));
    EXPECT_EQ(av[8].a_value.w_sym, gensym("1.2.3"));
    EXPECT_EQ(av[9].a_value.w_sym, gensym("-"));

    // Blank text is a success with no atoms, and the count is overwritten with 0.
    ASSERT_EQ(atoms_fromtext("   ", av, &ac, 16), 0);
    EXPECT_EQ(ac, 0);
}

TEST(AtomText, FromTextNeverWritesBeyondCapacity) {
    t_atom av[3];
    // A guard just past the capacity of 2 given below; it must keep its type.
    av[2] = amark(ATOM_NONE);
    short ac = 0;
    EXPECT_EQ(atoms_fromtext("a b c d", av, &ac, 2), -1);
    // The two atoms that fit are kept and counted although the call reports failure.
    EXPECT_EQ(ac, 2);
    EXPECT_EQ(av[2].a_type, ATOM_NONE);
}

TEST(AtomEqual, Pairs) {
    int dummy1 = 0, dummy2 = 0;
    struct Case {
        t_atom a, b;
        t_atom_long equal;
    };
    // A long and a float are equal when they lie close together: a gap of 0.0005 passes and one of
    // 0.9995 does not, though cutting 2.9995 would give 2. Two floats get no such tolerance. A
    // symbol is not read as a number, and objects and markers are not equal even to themselves.
    const Case cases[] = {
        {along(2), afloat(2.0005), 1},     {afloat(2.0005), along(2), 1},
        {along(2), afloat(2.9995), 0},     {along(-2), afloat(-2.0005), 1},
        {along(2), along(2), 1},           {along(2), along(3), 0},
        {afloat(1.5), afloat(1.5), 1},     {afloat(1.5), afloat(1.50001), 0},
        {asym("x"), asym("x"), 1},         {asym("x"), asym("y"), 0},
        {asym("2"), along(2), 0},          {aobj(&dummy1), aobj(&dummy2), 0},
        {aobj(&dummy1), aobj(&dummy1), 0}, {amark(ATOM_SEMI), amark(ATOM_SEMI), 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(atom_equal(&cases[i].a, &cases[i].b), cases[i].equal) << "case " << i;
}

TEST(AtomReplaceArg, Placeholders) {
    const t_atom args[] = {along(7), asym("x")};
    struct Case {
        t_atom atom;
        char marker;
        bool keep;
        t_atom_long replaced;
        t_atom result;
    };
    // Indexes count from 0, so "#0" is the 7 and "#1" the x. A placeholder that is the whole
    // symbol takes the argument with its type, while one with a tail gives a symbol: "#0z" becomes
    // "7z". An index without an argument gives 0, or keeps its text when keep is set, and counts
    // as replaced either way. With the marker '$' the dollar atoms are handled instead, and a kept
    // one is written with '#'.
    const Case cases[] = {
        {asym("#3ab"), '#', false, 1, asym("0ab")},
        {asym("#3ab"), '#', true, 1, asym("#3ab")},
        {asym("#1"), '#', false, 1, asym("x")},
        {asym("#0"), '#', false, 1, along(7)},
        {asym("#1z"), '#', false, 1, asym("xz")},
        {asym("#0z"), '#', false, 1, asym("7z")},
        {asym("#5"), '#', false, 1, along(0)},
        {asym("#5"), '#', true, 1, asym("#5")},
        {asym("#x"), '#', false, 0, asym("#x")},
        {asym("ab"), '#', false, 0, asym("ab")},
        {along(4), '#', false, 0, along(4)},
        {amark(ATOM_DOLLAR, 1), '#', false, 0, amark(ATOM_DOLLAR, 1)},
        {amark(ATOM_DOLLAR, 1), '$', false, 1, asym("x")},
        {amark(ATOM_DOLLAR, 4), '$', false, 1, along(0)},
        {amark(ATOM_DOLLAR, 4), '$', true, 1, asym("#4")},
        {amark(ATOM_DOLLAR, -1), '$', false, 1, along(0)},
        {adollsym("1tail"), '$', false, 1, asym("xtail")},
        {adollsym("9tail"), '$', true, 1, asym("#9tail")},
        {adollsym("9tail"), '$', false, 1, asym("0tail")},
        {adollsym("tail"), '$', false, 0, adollsym("tail")},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        // The atom is changed in place, so each case works on a copy of its entry.
        t_atom a = c.atom;
        EXPECT_EQ(atom_replacearg(2, &a, args, c.marker, c.keep, false), c.replaced) << i;
        EXPECT_EQ(a.a_type, c.result.a_type) << i;
        // A long fills only half of the value, so it is compared through its own member and not as
        // a pointer.
        if (a.a_type == ATOM_LONG)
            EXPECT_EQ(a.a_value.w_long, c.result.a_value.w_long) << i;
        else
            EXPECT_EQ(a.a_value.w_sym, c.result.a_value.w_sym) << i;
    }
}

TEST(AtomReplaceArg, StringObjectBecomesANewStringAndTheOldIsFreedUnlessAsked) {
    const t_atom args[] = {along(7)};
    // Runs once with the old string freed by the call and once with it left to the caller.
    for (bool nofree : {false, true}) {
        t_string *old = string_new("#0abc");
        ASSERT_NE(old, nullptr);
        t_atom a = aobj(old);
        EXPECT_EQ(atom_replacearg(1, &a, args, '#', false, nofree), 1);
        ASSERT_EQ(atomisstring(&a), 1);
        auto *fresh = reinterpret_cast<t_string *>(a.a_value.w_obj);
        EXPECT_NE(fresh, old);
        EXPECT_STREQ(string_getptr(fresh), "7abc");
        EXPECT_EQ(liveobject_contains(old), nofree);
        // The old string is the test's to free only when nofree was set; otherwise this would free
        // it a second time.
        if (nofree) object_free(old);
        object_free(fresh);
    }
}

TEST(AtomReplaceArg, WholeStringPlaceholderBecomesTheArgument) {
    const t_atom args[] = {asym("arg")};
    t_string *old = string_new("#0");
    t_atom a = aobj(old);
    EXPECT_EQ(atom_replacearg(1, &a, args, '#', false, false), 1);
    // The argument replaces the string object altogether, so no new string is made and the atom
    // holds nothing to free afterwards.
    EXPECT_EQ(a.a_type, ATOM_SYM);
    EXPECT_EQ(a.a_value.w_sym, gensym("arg"));
    EXPECT_FALSE(liveobject_contains(old));
}

TEST(AtomReplaceArg, NullArgumentsCountAsNone) {
    t_atom a = asym("#0x");
    // The count of 3 is ignored because there is no array to read from, so index 0 is missing and
    // becomes "0" before the tail.
    EXPECT_EQ(atom_replacearg(3, &a, nullptr, '#', false, false), 1);
    EXPECT_EQ(a.a_value.w_sym, gensym("0x"));
    EXPECT_EQ(atom_replacearg(1, nullptr, nullptr, '#', false, false), 0);
}

} // namespace
