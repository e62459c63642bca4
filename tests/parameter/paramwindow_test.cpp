// parameters window cell tests: what each cell of a parameter's row shows, which cells can be
// edited and in which colour, the menus with their enabled entries, edits turned back into the
// record's attributes, and the order of the "#" column.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/parameter/record_double.h"
#include "tests/support/atoms.h"
#include "ui/parameters/paramwindow.h"
#include "vek_dictionary.h"
#include "vek_object.h"

namespace {

using paramtest::new_record;
using paramtest::obj;
using paramtest::Record;
using paramtest::S;

// The fixture owns its records: the helpers create them through make, which lists them for
// TearDown to free. Tests hold plain pointers that are valid until the test ends and must not free
// them.
class ParamWindowCells : public ::testing::Test {
  protected:
    std::vector<Record *> records;
    Record *make(const char *name, t_atom_long type = PARAM_TYPE_FLOAT) {
        records.push_back(new_record(name, type));
        return records.back();
    }
    // A record in a sub-patcher saved in a file of its own.
    Record *make_filed(const char *name) {
        // Built through make so that the record is also freed. The flag is written to the field
        // directly, with no real patcher needed.
        Record *r = make(name);
        r->r.p_in_file_patcher = 1;
        return r;
    }
    // A record whose type may change as "parameter_type_enable" says.
    Record *make_typed(const char *name, char type_enable) {
        Record *r = make(name);
        r->r.p_type_enable = type_enable;
        return r;
    }
    // Runs even when a failed ASSERT has left the test body early, so the records are freed in
    // that case too.
    void TearDown() override {
        for (Record *r : records)
            object_free(obj(r));
    }
};

// The code is the label's position in its menu, counted from 0. Codes outside the menu, such as 11
// or -1 for the unit style, show an empty cell, not the nearest label.
TEST_F(ParamWindowCells, MenuColumnsShowTheirLabels) {
    struct Case {
        const char *column;
        t_atom_long value;
        const char *text;
    };
    const Case cases[] = {
        {"parameter_unitstyle", 0, "Integer"},
        {"parameter_unitstyle", 1, "Floating-point"},
        {"parameter_unitstyle", 2, "Milliseconds"},
        {"parameter_unitstyle", 3, "Frequency (Hertz)"},
        {"parameter_unitstyle", 4, "Loudness (Decibels)"},
        {"parameter_unitstyle", 5, "Percent"},
        {"parameter_unitstyle", 6, "Stereo Pan"},
        {"parameter_unitstyle", 7, "Semitones"},
        {"parameter_unitstyle", 8, "Midi Note Names"},
        {"parameter_unitstyle", 9, "Custom"},
        {"parameter_unitstyle", 10, "Native (Type-based)"},
        {"parameter_unitstyle", 11, ""},
        {"parameter_unitstyle", -1, ""},
        {"parameter_modmode", 0, "None"},
        {"parameter_modmode", 1, "Unipolar"},
        {"parameter_modmode", 2, "Bipolar"},
        {"parameter_modmode", 3, "Additive"},
        {"parameter_modmode", 4, "Absolute"},
        {"parameter_modmode", 5, ""},
        {"parameter_invisible", 0, "Automated and Stored"},
        {"parameter_invisible", 1, "Stored Only"},
        {"parameter_invisible", 2, "Hidden"},
        {"parameter_type", 0, "Float"},
        {"parameter_type", 1, "Int (0-255)"},
        {"parameter_type", 2, "Enum"},
        {"parameter_type", 3, "Blob"},
        {"parameter_type", 4, "File"},
        {"parameter_type", 9, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << " " << c.value);
        // A new record for each row keeps one row from affecting the next; a type left at Blob or
        // File would blank other columns.
        Record *r = make("p");
        object_attr_setlong(obj(r), S(c.column), c.value);
        EXPECT_EQ(paramwindow_celltext(obj(r), S(c.column)), c.text);
    }
}

// Both types show their type, order and value, and neither has a number range. They differ in two
// columns: a Blob shows its short name and visibility, while a File leaves these blank.
TEST_F(ParamWindowCells, BlobAndFileShowOnlyTheirColumns) {
    Record *blob = make("blob", PARAM_TYPE_BLOB);
    Record *file = make("file", PARAM_TYPE_FILE);
    blob->r.p_order = 4;
    file->r.p_order = 5;
    // The Blob is given a real range, so its blank range cell must come from the type and not from
    // a missing value.
    blob->range_count = 2;
    blob->range[0] = along(0);
    blob->range[1] = along(1);
    struct Case {
        Record *r;
        const char *column, *text;
    };
    const Case cases[] = {
        {blob, "parameter_type", "Blob"},     {file, "parameter_type", "File"},
        {blob, "parameter_longname", "blob"}, {blob, "parameter_shortname", "blob"},
        {file, "parameter_shortname", ""},    {blob, "parameter_order", "4"},
        {file, "parameter_order", "5"},       {blob, "parameter_mval", "empty"},
        {file, "parameter_mval", "empty"},    {blob, "parameter_range", ""},
        {blob, "parameter_steps", ""},        {blob, "parameter_unitstyle", ""},
        {blob, "parameter_modmode", ""},      {blob, "parameter_invisible", "Automated and Stored"},
        {file, "parameter_invisible", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.r->r.p_longname->s_name << " " << c.column);
        EXPECT_EQ(paramwindow_celltext(obj(c.r), S(c.column)), c.text);
    }
}

// A dictionary is shown by its number of entries, with the singular for exactly one. An empty
// dictionary reads "0 entries", which is not the same as a Blob without a value, shown as "empty".
TEST_F(ParamWindowCells, DictionaryValuesShowTheirEntryCount) {
    Record *blob = make("blob", PARAM_TYPE_BLOB);
    for (t_atom_long n : {0, 1, 2, 3}) {
        SCOPED_TRACE(n);
        t_dictionary *d = dictionary_new();
        // The keys k0, k1 and so on are distinct, so the dictionary ends up with exactly n
        // entries.
        for (t_atom_long i = 0; i < n; ++i)
            dictionary_appendlong(d, S(("k" + std::to_string(i)).c_str()), i);
        blob->mval_count = 1;
        blob->mval[0] = aobj(d);
        EXPECT_EQ(paramwindow_celltext(obj(blob), S("parameter_mval")),
                  n == 1 ? std::string("1 entry") : std::to_string(n) + " entries");
        object_free(d);
    }
    // The last dictionary has been freed but its atom is still in the record. A count of 0 keeps
    // the stale pointer from being read when TearDown frees the record.
    blob->mval_count = 0;
}

// Numbers appear as their atoms are written out, so whole floats keep the trailing point: 20 and
// 20000 give "20. 20000.". An initial value that was never set gives an empty cell.
TEST_F(ParamWindowCells, NumericColumnsShowTheAttributeText) {
    Record *r = make("cutoff");
    r->r.p_order = 12;
    r->r.p_steps = 5;
    r->r.p_exponent = 2.5;
    r->mval_count = 1;
    r->mval[0] = afloat(0.25);
    r->range_count = 2;
    r->range[0] = afloat(20);
    r->range[1] = afloat(20000);
    struct Case {
        const char *column, *text;
    };
    const Case cases[] = {{"parameter_order", "12"},         {"parameter_steps", "5"},
                          {"parameter_exponent", "2.5"},     {"parameter_mval", "0.25"},
                          {"parameter_range", "20. 20000."}, {"parameter_longname", "cutoff"},
                          {"parameter_initial", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(paramwindow_celltext(obj(r), S(c.column)), c.text);
    }
}

// Three things limit editing. A Blob or File locks the columns that do not fit it, a record from a
// sub-patcher with its own file leaves only its names and order open, and a type enable of 0 locks
// the type. A File's short name can be edited even though its cell is shown blank.
TEST_F(ParamWindowCells, EditableCellsAndTheirColours) {
    Record *fl = make("f");
    Record *in = make("i", PARAM_TYPE_INT);
    Record *blob = make("b", PARAM_TYPE_BLOB);
    Record *file = make("file", PARAM_TYPE_FILE);
    Record *filed = make_filed("inner");
    Record *fixed = make_typed("fixed", 0);
    struct Case {
        Record *r;
        const char *column;
        bool editable;
    };
    const Case cases[] = {
        {fl, "parameter_mval", true},        {fl, "parameter_range", true},
        {in, "parameter_modmode", true},     {blob, "parameter_mval", true},
        {blob, "parameter_invisible", true}, {blob, "parameter_range", false},
        {blob, "parameter_steps", false},    {file, "parameter_invisible", false},
        {file, "parameter_initial", true},   {file, "parameter_shortname", true},
        {filed, "parameter_longname", true}, {filed, "parameter_shortname", true},
        {filed, "parameter_order", true},    {filed, "parameter_mval", false},
        {filed, "parameter_type", false},    {filed, "parameter_initial", false},
        {fixed, "parameter_type", false},    {fl, "parameter_type", true},
    };
    const t_jrgba black = {0, 0, 0, 1}, grey = {0.5, 0.5, 0.5, 1.};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.r->r.p_longname->s_name << " " << c.column);
        EXPECT_EQ(paramwindow_celleditable(obj(c.r), S(c.column)), c.editable);
        // The last argument is the normal text colour, which editable cells return as it is;
        // locked cells turn grey.
        t_jrgba got = paramwindow_celltextcolor(obj(c.r), S(c.column), black);
        const t_jrgba &want = c.editable ? black : grey;
        // Red alone tells black from grey, as 0 against 0.5. Alpha is 1 in both and has to stay
        // so.
        EXPECT_EQ(got.red, want.red);
        EXPECT_EQ(got.alpha, want.alpha);
    }
    // Linked names colour just the long name, in a dark blue; the short name of the same record
    // stays black.
    fl->r.p_linknames = 1;
    t_jrgba linked = paramwindow_celltextcolor(obj(fl), S("parameter_longname"), black);
    EXPECT_EQ(linked.red, 0.2);
    EXPECT_EQ(linked.green, 0.2);
    EXPECT_EQ(linked.blue, 0.5);
    EXPECT_EQ(paramwindow_celltextcolor(obj(fl), S("parameter_shortname"), black).red, 0);
}

using Menu = std::vector<std::pair<std::string, bool>>;

// Each entry is a label with its enabled flag. Entries that do not apply stay in the menu but
// disabled, so positions do not shift between records. An empty menu means that the cell has none,
// as for a long name or a type that is fixed.
TEST_F(ParamWindowCells, MenusOfferWhatTheRecordAllows) {
    Record *fl = make("f");
    Record *in = make("i", PARAM_TYPE_INT);
    Record *blob = make("b", PARAM_TYPE_BLOB);
    Record *filed = make_filed("inner");
    t_atom one = along(3);
    // With an initial value present, "Set to Initial Value" becomes enabled for this record.
    // "Update Initial Value" is disabled because the record belongs to a sub-patcher with its own
    // file.
    object_attr_setvalueof(obj(filed), S("parameter_initial"), 1, &one);
    // A type enable of 2 also opens "Blob", which a plain record shows disabled. "File" stays
    // disabled for both.
    Record *typed2 = make_typed("t2", 2);
    Record *fixed = make_typed("fixed", 0);
    struct Case {
        Record *r;
        const char *column;
        Menu menu;
    };
    const Case cases[] = {
        {fl,
         "parameter_modmode",
         {{"None", true},
          {"Unipolar", true},
          {"Bipolar", true},
          {"Additive", true},
          {"Absolute", true}}},
        {in,
         "parameter_modmode",
         {{"None", true},
          {"Unipolar", false},
          {"Bipolar", false},
          {"Additive", false},
          {"Absolute", true}}},
        {fl,
         "parameter_type",
         {{"Float", true},
          {"Int (0-255)", true},
          {"Enum", true},
          {"Blob", false},
          {"File", false}}},
        {typed2,
         "parameter_type",
         {{"Float", true}, {"Int (0-255)", true}, {"Enum", true}, {"Blob", true}, {"File", false}}},
        {fixed, "parameter_type", {}},
        {fl,
         "parameter_invisible",
         {{"Automated and Stored", true}, {"Stored Only", true}, {"Hidden", true}}},
        {blob,
         "parameter_invisible",
         {{"Automated and Stored", false}, {"Stored Only", true}, {"Hidden", true}}},
        {fl,
         "tool",
         {{"Reveal in Patcher", true},
          {"-", false},
          {"Set to Initial Value", false},
          {"Update Initial Value", true}}},
        {filed,
         "tool",
         {{"Reveal in Patcher", true},
          {"-", false},
          {"Set to Initial Value", true},
          {"Update Initial Value", false}}},
        {fl, "parameter_longname", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.r->r.p_longname->s_name << " " << c.column);
        EXPECT_EQ(paramwindow_cellmenu(obj(c.r), S(c.column)), c.menu);
    }
    Menu units = paramwindow_cellmenu(obj(fl), S("parameter_unitstyle"));
    // An ASSERT, because front and back on an empty menu would be undefined. The eleven entries
    // match the unit style codes 0 to 10.
    ASSERT_EQ(units.size(), 11u);
    EXPECT_EQ(units.front().first, "Integer");
    EXPECT_EQ(units.back().first, "Native (Type-based)");
}

// Menu columns take the exact label and write its code. Any other input falls back to a default,
// 10 for the unit style and 0 for the other menus: "Decibels" is only part of a label, "absolute"
// differs in case, and the number 3 is not taken as a code. Number columns take the atom itself,
// cutting 3.9 steps to 3, and an order without atoms becomes 0. "File" is accepted here although
// the menus show it disabled.
TEST_F(ParamWindowCells, EditsSetTheRecordsAttributes) {
    struct Case {
        const char *column;
        std::vector<t_atom> atoms;
        const char *read; // the attribute read back
        double want;
    };
    const Case cases[] = {
        {"parameter_unitstyle", {asym("Integer")}, "parameter_unitstyle", 0},
        {"parameter_unitstyle", {asym("Percent")}, "parameter_unitstyle", 5},
        {"parameter_unitstyle", {asym("Decibels")}, "parameter_unitstyle", 10},
        {"parameter_unitstyle", {}, "parameter_unitstyle", 10},
        {"parameter_unitstyle", {along(3)}, "parameter_unitstyle", 10},
        {"parameter_type", {asym("Enum")}, "parameter_type", 2},
        {"parameter_type", {asym("File")}, "parameter_type", 4},
        {"parameter_type", {asym("Double")}, "parameter_type", 0},
        {"parameter_modmode", {asym("Absolute")}, "parameter_modmode", 4},
        {"parameter_modmode", {asym("absolute")}, "parameter_modmode", 0},
        {"parameter_invisible", {asym("Hidden")}, "parameter_invisible", 2},
        {"parameter_invisible", {asym("Stored Only")}, "parameter_invisible", 1},
        {"parameter_invisible", {}, "parameter_invisible", 0},
        {"parameter_order", {along(7)}, "parameter_order", 7},
        {"parameter_order", {}, "parameter_order", 0},
        {"parameter_steps", {afloat(3.9)}, "parameter_steps", 3},
        {"parameter_defer", {along(1)}, "parameter_defer", 1},
        {"parameter_exponent", {afloat(1.5)}, "parameter_exponent", 1.5},
        {"parameter_speedlim", {along(20)}, "parameter_speedlim", 20},
        {"parameter_lval", {afloat(0.125)}, "parameter_lval", 0.125},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << " with " << c.atoms.size() << " atoms");
        Record *r = make("p");
        // These starting values differ from the fallbacks 10 and 0, so a row expecting a fallback
        // fails if the edit leaves the attribute untouched.
        r->r.p_unitstyle = 2;
        r->r.p_type = 1;
        r->r.p_modmode = 3;
        r->r.p_visibility = 1;
        r->r.p_order = 9;
        // The table is const, and paramwindow_setvalue gets a pointer to atoms it could change, so
        // each row passes a copy.
        std::vector<t_atom> atoms = c.atoms;
        paramwindow_setvalue(obj(r), S(c.column), static_cast<t_atom_long>(atoms.size()),
                             atoms.empty() ? nullptr : atoms.data());
        // Reading as a float lets one field serve both whole and fractional attributes. The
        // fractions used, such as 0.125 and 1.5, are exact in binary, so plain equality works.
        EXPECT_EQ(object_attr_getfloat(obj(r), S(c.read)), c.want);
    }
}

// An atom that is not a symbol clears the column: the number 4 neither becomes the text "4" nor
// leaves "Hz" in place. No atoms at all, with a null pointer, also gives the empty symbol.
TEST_F(ParamWindowCells, SymbolColumnsTakeASymbolOrNothing) {
    Record *r = make("p");
    r->r.p_units = S("Hz");
    t_atom number = along(4);
    paramwindow_setvalue(obj(r), S("parameter_units"), 1, &number);
    EXPECT_EQ(r->r.p_units, S(""));
    t_atom text = asym("ms");
    paramwindow_setvalue(obj(r), S("parameter_units"), 1, &text);
    EXPECT_EQ(r->r.p_units, S("ms"));
    paramwindow_setvalue(obj(r), S("parameter_info"), 0, nullptr);
    EXPECT_EQ(r->r.p_info, S(""));
}

// The order number decides first, and the long name only breaks a tie. Names compare by unsigned
// bytes: "B" (0x42) comes before "a" (0x61), and a name starting with the byte 0xC3 comes after
// "z" (0x7A). With signed bytes, that last case would turn round. Negative orders simply come
// first.
TEST_F(ParamWindowCells, OrderThenLongNameByteWise) {
    struct Case {
        t_atom_long oa;
        const char *na;
        t_atom_long ob;
        const char *nb;
        t_atom_long want;
    };
    const Case cases[] = {
        {1, "z", 2, "a", -1}, {3, "a", 2, "z", 1},        {0, "B", 0, "a", -1},
        {0, "a", 0, "a", 0},  {0, "\xc3\xa9", 0, "z", 1}, {-1, "x", 0, "x", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.na << " " << c.nb);
        Record *a = make(c.na);
        Record *b = make(c.nb);
        a->r.p_order = c.oa;
        b->r.p_order = c.ob;
        EXPECT_EQ(paramwindow_ordercompare(obj(a), obj(b)), c.want);
        // Swapping the records must flip the sign, and equal ones must give 0 both ways; a sort
        // needs this to reach a consistent order.
        EXPECT_EQ(paramwindow_ordercompare(obj(b), obj(a)), -c.want);
    }
}

// A choice is the position in the tool menu with the separator counted, so 3 is "Update Initial
// Value" and 1 is the separator.
TEST_F(ParamWindowCells, ToolChoicesOnTheInitialValue) {
    Record *r = make("p");
    r->mval_count = 1;
    r->mval[0] = afloat(0.75);
    // Update Initial Value without an initial value switches it on.
    paramwindow_toolchoice(obj(r), 3);
    EXPECT_EQ(r->r.p_initial_enable, 1);
    // With it on, the current value is copied.
    paramwindow_toolchoice(obj(r), 3);
    // Checked with an ASSERT so that the atom is read only once the copy is known to have filled
    // it.
    ASSERT_EQ(r->initial_count, 1);
    EXPECT_EQ(atom_getfloat(r->initial), 0.75);
    // A sub-patcher with its own file keeps its initial value.
    Record *filed = make_filed("inner");
    // The initial value is already switched on and a current value is present, so the
    // sub-patcher's own file is the one thing left that can stop the copy.
    filed->r.p_initial_enable = 1;
    filed->mval_count = 1;
    filed->mval[0] = afloat(0.5);
    paramwindow_toolchoice(obj(filed), 3);
    EXPECT_EQ(filed->initial_count, 0);
    // Choices out of the menu and records without an object do nothing.
    for (t_atom_long choice : {-1, 1, 2, 4, 99})
        paramwindow_toolchoice(obj(r), choice);
    paramwindow_toolchoice(nullptr, 0);
    // The stored initial value must have come through all the choices above unchanged.
    EXPECT_EQ(atom_getfloat(r->initial), 0.75);
}

} // namespace
