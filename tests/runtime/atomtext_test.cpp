// atomtext tests: atom text, format-built atoms, plain-array converters and typed wrappers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_obex.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "runtime/core/nativecall_internal.h"
#include "tests/support/atoms.h"

namespace {

// The allocated text of the atoms; the block is freed here.
std::string text_of(const std::vector<t_atom> &atoms, t_atom_long flags = 0) {
    // A size of 0 with a null pointer asks atom_gettext to allocate the block.
    t_atom_long size = 0;
    char *text = nullptr;
    EXPECT_EQ(
        atom_gettext(static_cast<t_atom_long>(atoms.size()), atoms.data(), &size, &text, flags), 0);
    std::string out = text ? text : "(null)";
    // The reported size includes the terminator, so "$3" gives 3. An empty list reports 0 instead,
    // so this helper can't be used for one.
    EXPECT_EQ(size, static_cast<t_atom_long>(out.size() + 1));
    sysmem_freeptr(text);
    return out;
}

// One row of the table: the flags go to atom_gettext unchanged, and the name identifies the row
// when a check fails.
struct TextCase {
    const char *name;
    std::vector<t_atom> atoms;
    t_atom_long flags;
    const char *text;
};

TEST(AtomText, WritesEachKindOfAtom) {
    // A symbol with a space is quoted, and inside quotes only the quote and the backslash are
    // escaped; unquoted symbols also escape comma, semicolon and dollar. 0x6 combines 0x2 (raw)
    // and 0x4 (quoted), and quoting wins. A comma atom joins the text before it without a space,
    // so with the 0x8 separator "1, 2" gains its own comma and then the separator: "1, 2,, 3".
    const TextCase cases[] = {
        {"mixed with comma",
         {along(1), afloat(0.5), asym("a b"), amark(ATOM_COMMA)},
         0,
         "1 0.5 \"a b\","},
        {"float point kept", {afloat(2.0)}, 0, "2."},
        {"float zeros kept", {afloat(2.0)}, 0x10, "2.000000"},
        {"two decimals", {afloat(0.25)}, 0x40, "0.25"},
        {"two decimals trimmed", {afloat(1.5)}, 0x40, "1.5"},
        {"precise", {afloat(0.5)}, 0x20, "0.5"},
        {"escaped semicolon", {asym("c;d")}, 0, "c\\;d"},
        {"raw symbol", {asym("c;d")}, 0x2, "c;d"},
        {"escapes unquoted", {asym("a\"b\\c,d$e")}, 0, "a\\\"b\\\\c\\,d\\$e"},
        {"escapes quoted", {asym("a \"b\\")}, 0, "\"a \\\"b\\\\\""},
        {"always quoted", {asym("x;")}, 0x4, "\"x;\""},
        {"quote beats raw", {asym("x")}, 0x6, "\"x\""},
        {"raw keeps space", {asym("a b")}, 0x2, "a b"},
        {"comma separator", {along(1), along(2), amark(ATOM_COMMA), along(3)}, 0x8, "1, 2,, 3"},
        {"marks", {amark(ATOM_SEMI), amark(ATOM_COMMA)}, 0, ";,"},
        {"dollar",
         {[] {
             t_atom a;
             a.a_type = ATOM_DOLLAR;
             a.a_value.w_long = 3;
             return a;
         }()},
         0,
         "$3"},
        {"dollar symbol", {adollsym("name")}, 0, "$name"},
        {"dollar symbol quoted", {adollsym("a b")}, 0, "\"$a b\""},
        {"unknown types",
         {amark(ATOM_NONE), amark(ATOM_LISTARGS), asym(nullptr)},
         0,
         "<unknown> <unknown> <unknown>"},
        {"null object", {aobj(nullptr)}, 0, "<nogood_object>"},
    };
    for (const TextCase &c : cases) {
        // The rows share one check, so the trace is what tells them apart, including for failures
        // inside text_of.
        SCOPED_TRACE(c.name);
        std::vector<t_atom> atoms = c.atoms;
        // Sets the pointer to null directly, whatever asym made of its nullptr. The change is made
        // on a copy because the table is const.
        if (std::string(c.name) == "unknown types") atoms[2].a_value.w_sym = nullptr;
        EXPECT_EQ(text_of(atoms, c.flags), c.text);
    }
}

TEST(AtomText, ObjectsByLiveRegistryAndClassName) {
    static t_class *const c =
        class_new("atomtextprobe", nullptr, nullptr, sizeof(t_object), nullptr, 0, 0);
    ASSERT_NE(c, nullptr);
    auto *o = static_cast<t_object *>(object_alloc(c));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(text_of({aobj(o)}), "atomtextprobe");
    object_free(o);
    // The freed object is never read: the registry decides.
    EXPECT_EQ(text_of({aobj(o)}), "<nogood_object>");
    // This object was never allocated through object_alloc, so the registry does not know it and
    // it gets the same placeholder as a freed one.
    t_object fake{};
    EXPECT_EQ(text_of({aobj(&fake)}), "<nogood_object>");
}

TEST(AtomText, EmptyAndCallerBlocks) {
    t_atom_long size = 0;
    char *text = nullptr;
    // No atoms still yields a block to free: one byte holding just the terminator, with a size of
    // 0.
    ASSERT_EQ(atom_gettext(0, nullptr, &size, &text, 0), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(sysmem_ptrsize(text), 1);
    EXPECT_STREQ(text, "");
    sysmem_freeptr(text);

    char block[6] = "xxxxx";
    char *p = block;
    // With a non-null pointer, size is the room in the caller's block. It is not set again before
    // the second call, which relies on it still being 6.
    size = sizeof block;
    ASSERT_EQ(atom_gettext(0, nullptr, &size, &p, 0), 0);
    EXPECT_STREQ(block, "");
    const t_atom atoms[] = {asym("abcdef"), along(1)};
    ASSERT_EQ(atom_gettext(2, atoms, &size, &p, 0), 0);
    // The full text would be "abcdef 1"; six bytes hold five characters and the terminator.
    // Cutting is not an error, and p must still point to the caller's block.
    EXPECT_STREQ(block, "abcde");
    EXPECT_EQ(p, block);

    // A null atom array is an error only when the count is above zero; the empty calls above pass
    // null and succeed.
    EXPECT_EQ(atom_gettext(1, nullptr, &size, &text, 0), -1);
    EXPECT_EQ(atom_gettext(1, atoms, nullptr, &text, 0), -1);
}

TEST(AtomFormat, BuildsIntoNewOrCallerArray) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // The arguments are variadic, so nothing converts them: t_atom_long{3} is spelled out to give
    // "l" the width it reads. A count of 0 with a null array asks for a new one, which the caller
    // frees.
    ASSERT_EQ(atom_setformat(&ac, &av, "lsf", t_atom_long{3}, gensym("x"), 0.5), 0);
    ASSERT_EQ(ac, 3);
    EXPECT_EQ(atom_getlong(av), 3);
    EXPECT_EQ(atom_getsym(av + 1), gensym("x"));
    EXPECT_EQ(atom_getfloat(av + 2), 0.5f);
    sysmem_freeptr(av);

    t_atom room[3] = {along(-1), along(-1), along(-1)};
    av = room;
    // ac is the room on entry. Three values are offered for two slots, so the float is dropped
    // without an error and the third slot keeps its -1.
    ac = 2;
    ASSERT_EQ(atom_setformat(&ac, &av, "lsf", t_atom_long{3}, gensym("x"), 0.5), 0);
    EXPECT_EQ(ac, 2);
    EXPECT_EQ(atom_getlong(room + 2), -1);

    ac = 0;
    av = nullptr;
    // The cast makes the variadic argument a real char pointer. A null string becomes the symbol
    // <NULL> instead of failing.
    ASSERT_EQ(atom_setformat(&ac, &av, "z", static_cast<const char *>(nullptr)), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getsym(av), gensym("<NULL>"));
    sysmem_freeptr(av);
}

TEST(AtomFormat, ArraysAreCutAndNegativeCountsAreEmpty) {
    const t_atom_long longs[] = {1, 2, 3, 4};
    const char *texts[] = {"a", nullptr};
    t_atom room[4];
    t_atom *av = room;
    t_atom_long ac = 4;
    // "c" takes an int and does not cut 300 to a byte. "L" takes a count and then an array, so 1 +
    // 4 atoms compete for four slots and the last long is lost, leaving 3 in the final slot. "x"
    // adds no atom.
    ASSERT_EQ(atom_setformat(&ac, &av, "cLx", 300, t_atom_long{4}, longs), 0);
    ASSERT_EQ(ac, 4);
    EXPECT_EQ(atom_getlong(room), 300);
    EXPECT_EQ(atom_getlong(room + 3), 3);

    ac = 0;
    av = nullptr;
    // The count of -5 adds no atoms, but "L" must still consume both of its arguments, or "Z"
    // would read the wrong ones. "Z" then gives two symbols, and "a" with a null atom gives one
    // that reads as 0.
    ASSERT_EQ(atom_setformat(&ac, &av, "LZa", t_atom_long{-5}, longs, t_atom_long{2}, texts,
                             static_cast<t_atom *>(nullptr)),
              0);
    ASSERT_EQ(ac, 3);
    EXPECT_EQ(atom_getsym(av), gensym("a"));
    EXPECT_EQ(atom_getsym(av + 1), gensym("<NULL>"));
    EXPECT_EQ(atom_getlong(av + 2), 0);
    sysmem_freeptr(av);

    av = nullptr;
    ac = 0;
    // Letters that add no atom are not an error, and without atoms no array is allocated.
    ASSERT_EQ(atom_setformat(&ac, &av, "xy"), 0);
    EXPECT_EQ(ac, 0);
    EXPECT_EQ(av, nullptr);
}

TEST(AtomFormat, ReadsIntoVariables) {
    const t_atom one[] = {along(7)};
    t_atom_long a = 0, b = 99;
    // Two letters but only one atom: the call succeeds and b keeps the value it had.
    ASSERT_EQ(atom_getformat(1, one, "ll", &a, &b), 0);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 99);

    const t_atom atoms[] = {afloat(1.5), asym("s"), along(4), along(5), along(6)};
    double d = 0;
    const char *z = nullptr;
    t_atom_long arr[4] = {0, 0, 0, -1};
    // The count before arr is its room. After "d" and "z" take one atom each, three are left for
    // four places.
    ASSERT_EQ(atom_getformat(5, atoms, "dzL", &d, &z, t_atom_long{4}, arr), 0);
    EXPECT_EQ(d, 1.5);
    EXPECT_STREQ(z, "s");
    EXPECT_EQ(arr[2], 6);
    EXPECT_EQ(arr[3], -1); // cut to the atoms left

    t_symbol *s = nullptr;
    // A null destination for "l" is allowed, and a count of -3 reads nothing, so s stays null.
    ASSERT_EQ(atom_getformat(2, atoms, "lS", nullptr, t_atom_long{-3}, &s), 0);
    EXPECT_EQ(s, nullptr);
}

TEST(AtomArrays, ConvertTheSmallerCount) {
    const t_atom_long vals[] = {1, 2, 3};
    t_atom room[3] = {along(-1), along(-1), along(-1)};
    // Two atoms and three values: two are converted, the third slot keeps -1, and the result -1
    // reports the unequal counts. Equal counts return 0 below.
    EXPECT_EQ(atom_setlong_array(2, room, 3, vals), -1);
    EXPECT_EQ(atom_getlong(room + 1), 2);
    EXPECT_EQ(atom_getlong(room + 2), -1);
    EXPECT_EQ(atom_setlong_array(3, room, 3, vals), 0);

    // An unsigned byte must stay 200 and not turn into the negative number a signed char would
    // give.
    const unsigned char bytes[] = {200};
    EXPECT_EQ(atom_setchar_array(1, room, 1, bytes), 0);
    EXPECT_EQ(atom_getlong(room), 200);

    const t_atom mixed[] = {asym("x"), along(2)};
    t_symbol *syms[2] = {};
    t_object *objs[2] = {};
    // An atom of the wrong type does not fail the call; the long still yields a symbol, not a null
    // pointer.
    EXPECT_EQ(atom_getsym_array(2, mixed, 2, syms), 0);
    EXPECT_EQ(syms[0], gensym("x"));
    EXPECT_EQ(syms[1], gensym(""));
    // The -1 comes from two atoms for one place, not from the symbol that can't be read as an
    // object, which just gives null.
    EXPECT_EQ(atom_getobj_array(2, mixed, 1, objs), -1);
    EXPECT_EQ(objs[0], nullptr);
    double dbl[2] = {-1, -1};
    // Zero atoms, or a null atom array, counts as nothing to do: the result is 0 despite the
    // unequal counts, and dbl keeps its -1 values.
    EXPECT_EQ(atom_getdouble_array(0, mixed, 2, dbl), 0);
    EXPECT_EQ(atom_getdouble_array(2, nullptr, 2, dbl), 0);
    EXPECT_EQ(dbl[0], -1);
}

// Written by record_call and read by the test after each wrapper call. The count starts at -1,
// which no real call in the test produces.
t_atom_long g_last_count = -1;
t_atom_long g_last_first = 0;

// Returns the atom count as a pointer, so a wrapper's result shows both that the call happened and
// how many atoms arrived. av is read only when there is at least one.
void *record_call(void *, t_symbol *, t_atom_long ac, t_atom *av, t_atom *) {
    g_last_count = ac;
    g_last_first = ac > 0 ? atom_getlong(av) : 0;
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(ac));
}

TEST(TypedWrappers, CallTheFunctionWithConvertedAtoms) {
    // The cast drops the parameter list, so the compiler won't notice if record_call stops
    // matching what the wrappers pass.
    auto fn = reinterpret_cast<method>(record_call);
    // The result is the number of atoms, one here; 255 must arrive unchanged and not as -1.
    EXPECT_EQ(call_method_char(fn, nullptr, gensym("x"), 255, nullptr), 1);
    EXPECT_EQ(g_last_first, 255);
    std::vector<t_atom_long> many(5000, 9);
    EXPECT_EQ(call_method_long_array(fn, nullptr, gensym("x"), 5000, many.data(), nullptr), 5000);
    EXPECT_EQ(g_last_first, 9);
    // A negative count still makes the call, with no atoms: the recorded count drops from 5000 to
    // 0.
    EXPECT_EQ(call_method_long_array(fn, nullptr, gensym("x"), -4, many.data(), nullptr), 0);
    EXPECT_EQ(g_last_count, 0);
    EXPECT_EQ(
        call_method_format(fn, nullptr, gensym("x"), nullptr, "ll", t_atom_long{4}, t_atom_long{5}),
        2);
    EXPECT_EQ(g_last_first, 4);
    // A null function is reported as -2 instead of being called.
    EXPECT_EQ(call_method_long(nullptr, nullptr, gensym("x"), 1, nullptr), -2);
    EXPECT_EQ(call_method_typed(nullptr, nullptr, gensym("x"), 0, nullptr, nullptr), -2);
}

} // namespace

namespace {

// The atoms stored in an attribute object (its "get" with a null object).
std::vector<t_atom_long> stored_longs(t_object *attr) {
    // A zero count and a null array make "get" allocate the result, which is freed here once its
    // values are copied out.
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    object_method(attr, gensym("get"), nullptr, &ac, &av);
    std::vector<t_atom_long> out;
    for (t_atom_long i = 0; i < ac && av; ++i)
        out.push_back(atom_getlong(av + i));
    sysmem_freeptr(av);
    return out;
}

// ob has to stay first: the pointer from object_alloc is cast to Made, so both must share one
// address.
struct Made {
    t_object ob;
    t_atom_long number;
    t_symbol *name;
};

// The class is built and registered by the first call, so it can't be found by name before that.
// The parameters must keep the order and types given to class_new, long and then symbol, because
// objects created by name get their arguments through that list.
void *made_new(t_atom_long number, t_symbol *name) {
    static t_class *const c = [] {
        t_class *k = class_new("atomtext_made", as_method(made_new), nullptr, sizeof(Made), nullptr,
                               ATOM_LONG, ATOM_SYM, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<Made *>(object_alloc(c));
    if (x) {
        x->number = number;
        x->name = name;
    }
    return x;
}

TEST(ValueForms, AttributesAndObjectsFromFormatsAndValues) {
    // "l" supplies 1, and "L" takes the count 2 and the array {2, 3}, giving 1 2 3. The temporary
    // vector lives until the end of this statement, which covers the call.
    t_object *attr = attribute_new_format("n", gensym("long"), 0, "lL", t_atom_long{1},
                                          t_atom_long{2}, std::vector<t_atom_long>{2, 3}.data());
    ASSERT_NE(attr, nullptr);
    EXPECT_EQ(stored_longs(attr), (std::vector<t_atom_long>{1, 2, 3}));

    const t_atom held[] = {along(7), along(8)};
    auto *array = reinterpret_cast<t_object *>(atomarray_new(2, held));
    ASSERT_NE(array, nullptr);
    // The values come from the atoms held by the array object. The array is not handed over, as it
    // is used again below and freed separately.
    t_object *copy = attribute_new_objval("m", gensym("long"), 0, array);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(stored_longs(copy), (std::vector<t_atom_long>{7, 8}));

    object_free(&static_cast<Made *>(made_new(0, gensym("")))->ob); // registers the class
    // The format makes the atoms 4 and q, which reach made_new as its number and name.
    auto *made = static_cast<Made *>(object_new_format(gensym("nobox"), gensym("atomtext_made"),
                                                       "ls", t_atom_long{4}, gensym("q")));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->number, 4);
    EXPECT_EQ(made->name, gensym("q"));
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(atom_setobjval(&ac, &av, array), 0);
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(atom_getlong(av + 1), 8);
    sysmem_freeptr(av);
    t_atom_long none = 0;
    // With no place to put the atom array the call returns -2.
    EXPECT_EQ(atom_setobjval(&none, nullptr, array), -2);

    object_free(&made->ob);
    object_free(copy);
    object_free(array);
    object_free(attr);
}

} // namespace

namespace {

// Makes a bare object that has no data of its own. The class is created once, on the first call,
// and each object is freed by the caller.
t_object *plain_new() {
    static t_class *const c = [] {
        t_class *k = class_new("atomtext_plain", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

TEST(ValueForms, ReplaceArgsTakesThePatchersArguments) {
    t_object *patcher = plain_new();
    t_object *x = plain_new();
    // The values that the dollar atoms will pick up: index 0 is 10 and index 1 is foo.
    ASSERT_EQ(object_addattr_format(patcher, "arguments", gensym("atom"), 0, "ls", t_atom_long{10},
                                    gensym("foo")),
              0);
    t_atom argv[3];
    argv[0].a_type = ATOM_DOLLAR;
    argv[0].a_value.w_long = 1; // numbered from 0
    argv[1].a_type = ATOM_DOLLAR;
    argv[1].a_value.w_long = 0;
    argv[2] = along(7);
    // Without a patcher the call returns -1 and leaves the atoms as they were, so the same argv
    // can be used again below.
    EXPECT_EQ(object_replaceargs(x, 3, argv, '$', 0), -1); // no patcher yet
    EXPECT_EQ(argv[0].a_type, ATOM_DOLLAR);
    // object_replaceargs finds the patcher through the "#P" entry of x, so it has to be stored
    // before the next call.
    ASSERT_EQ(object_obex_store(x, gensym("#P"), patcher), 0);
    EXPECT_EQ(object_replaceargs(x, 3, argv, '$', 0), 0);
    EXPECT_EQ(atom_getsym(argv), gensym("foo"));
    EXPECT_EQ(atom_getlong(argv + 1), 10);
    EXPECT_EQ(atom_getlong(argv + 2), 7);
    // The patcher has just two arguments, so #5 matches none. The symbol stays as it is and the
    // call still succeeds.
    argv[0] = asym("#5");
    EXPECT_EQ(object_replaceargs(x, 1, argv, '#', 1), 0);
    EXPECT_EQ(atom_getsym(argv), gensym("#5"));
    // x goes first because it still refers to the patcher.
    object_free(x);
    object_free(patcher);
}

} // namespace

namespace {

TEST(AtomParse, ReadsTheTextIntoNewOrCallerArrays) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // Empty and null text both succeed without allocating, so there is nothing to free here.
    ASSERT_EQ(atom_setparse(&ac, &av, ""), 0);
    EXPECT_EQ(ac, 0);
    EXPECT_EQ(av, nullptr);
    ASSERT_EQ(atom_setparse(&ac, &av, nullptr), 0);
    EXPECT_EQ(av, nullptr);
    EXPECT_EQ(atom_setparse(nullptr, &av, "1"), 0);

    ASSERT_EQ(atom_setparse(&ac, &av, "1 2.5 foo, \"a b\""), 0);
    // The comma is an atom of its own and the quoted "a b" a single symbol, which makes five.
    // Writing them out again must give the same text.
    ASSERT_EQ(ac, 5);
    EXPECT_EQ(text_of(std::vector<t_atom>(av, av + ac)), "1 2.5 foo, \"a b\"");
    sysmem_freeptr(av);

    t_atom room[3] = {along(-1), along(-1), along(-1)};
    av = room;
    // As with atom_setformat, ac is the room of the caller's array: the 9 is dropped and the last
    // slot keeps its -1.
    ac = 2;
    ASSERT_EQ(atom_setparse(&ac, &av, "7 8 9"), 0);
    EXPECT_EQ(ac, 2);
    EXPECT_EQ(atom_getlong(room + 1), 8);
    EXPECT_EQ(atom_getlong(room + 2), -1);

    ac = 0;
    av = nullptr;
    // "p" parses its string in place, so one letter can add several atoms: 1 from "l" and 2 from
    // "2 3".
    ASSERT_EQ(atom_setformat(&ac, &av, "lp", t_atom_long{1}, "2 3"), 0);
    EXPECT_EQ(ac, 3);
    sysmem_freeptr(av);
}

TEST(AtomParse, StopsAtTheAtomLimit) {
    // 0x100000 is 1048576. The text holds two atoms more, and these are dropped while the call
    // still returns 0.
    constexpr t_atom_long kLimit = 0x100000;
    std::string text;
    // Two characters for each atom, so the string is allocated once.
    text.reserve(2 * (kLimit + 2));
    for (t_atom_long i = 0; i < kLimit + 2; ++i)
        text += "1 ";
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(atom_setparse(&ac, &av, text.c_str()), 0);
    EXPECT_EQ(ac, kLimit);
    // The block must fit the atoms exactly, with no spare room left from parsing.
    EXPECT_EQ(sysmem_ptrsize(av), kLimit * static_cast<t_atom_long>(sizeof(t_atom)));
    sysmem_freeptr(av);
}

TEST(ValueForms, AttributesFromText) {
    t_object *attr = attribute_new_parse("p", gensym("long"), 0, "4 5 6");
    ASSERT_NE(attr, nullptr);
    EXPECT_EQ(stored_longs(attr), (std::vector<t_atom_long>{4, 5, 6}));
    object_free(attr);
    t_object *x = plain_new();
    ASSERT_EQ(object_addattr_parse(x, "q", gensym("long"), 0, "1"), 0);
    // Replaces the stored 1 with two values; object_attr_getlong then reads the first of them.
    ASSERT_EQ(object_attr_setparse(x, gensym("q"), "9 8"), 0);
    EXPECT_EQ(object_attr_getlong(x, gensym("q")), 9);
    object_free(x);
}

} // namespace
