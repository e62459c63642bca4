// font and text layout tests: fonts by family, slant and weight, face metrics, layouts wrapped,
// cut and justified, and text drawn into surfaces.
#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/fontlist.h"
#include "graphics/jgraphics_internal.h"
#include "tests/graphics/graphics_test_support.h"
#include "tests/support/unique_name.h"

namespace {

constexpr const char *kDefaultName = "Arial"; // the font table's answer for unknown numbers

// Owns one font reference and drops it at the end of the scope, also when a failed ASSERT leaves
// the test early. Copying is forbidden because two holders would destroy the same reference twice.
struct FontHolder {
    t_jfont *f;
    explicit FontHolder(t_jfont *font) : f(font) {}
    ~FontHolder() { jfont_destroy(f); }
    FontHolder(const FontHolder &) = delete;
    FontHolder &operator=(const FontHolder &) = delete;
};

// Creates a layout and destroys it with the scope. A test sets the same layout again and again,
// and each set replaces the text, box and flags of the one before.
struct LayoutHolder {
    t_jtextlayout *tl = jtextlayout_create();
    ~LayoutHolder() { jtextlayout_destroy(tl); }
    // Declaring the copy constructor, even as deleted, suppresses the implicit default one, so it
    // has to be asked for.
    LayoutHolder() = default;
    LayoutHolder(const LayoutHolder &) = delete;
    LayoutHolder &operator=(const LayoutHolder &) = delete;
};

TEST(Jfont, CreateMakesBoldItalicOfTheSize) {
    FontHolder font(jfont_create(kDefaultName, 1, 1, 12));
    ASSERT_NE(font.f, nullptr);
    EXPECT_TRUE(font.f->font.isBold());
    EXPECT_TRUE(font.f->font.isItalic());
    EXPECT_FLOAT_EQ(font.f->font.getHeight(), 12.0f);
    // The metric alias gives the name an installed face with real glyphs.
    EXPECT_NE(font.f->font.getTypefaceName(), "");
    EXPECT_GT(font.f->font.getStringWidthFloat("Hello"), 10.0f);
    t_jgraphics_font_extents e{};
    // Ascent and descent share out the whole height of 12. The largest advance is reported as 0,
    // so it is no use as a glyph width.
    jfont_extents(font.f, &e);
    EXPECT_DOUBLE_EQ(e.height, 12.0);
    EXPECT_NEAR(e.ascent + e.descent, 12.0, 1e-3);
    EXPECT_EQ(e.max_x_advance, 0.0);
    // The -1 values show which outputs get written: without a text the width is left alone, but
    // the height still comes from the font.
    double w = -1, h = -1;
    jfont_text_measure(font.f, nullptr, &w, &h);
    EXPECT_EQ(w, -1.0); // untouched without a text
    EXPECT_EQ(h, 12.0);
    // Size and underline change the font in place, so whoever shares this pointer sees the change.
    jfont_set_font_size(font.f, 20);
    jfont_set_underline(font.f, 1);
    EXPECT_TRUE(font.f->font.isUnderlined());
    EXPECT_FLOAT_EQ(font.f->font.getHeight(), 20.0f);
    jfont_set_font_size(nullptr, 3);
    // The added reference is paid back by the destroy that follows; the holder drops the original
    // one.
    EXPECT_EQ(jfont_reference(font.f), font.f);
    jfont_destroy(font.f);
}

TEST(Jfont, OldFontNumbersAndNames) {
    // An unknown number still yields a usable font: plain, and of the size asked for.
    FontHolder font(jfont_create_from_vekfont(12345, 10));
    EXPECT_FALSE(font.f->font.isBold());
    EXPECT_FLOAT_EQ(font.f->font.getHeight(), 10.0f);
    EXPECT_EQ(jfont_name_is_arial("Arial"), 1);
    // The name must match in case, and null counts as no match.
    EXPECT_EQ(jfont_name_is_arial("arial"), 0);
    EXPECT_EQ(jfont_name_is_arial(nullptr), 0);
    const char *mono = jfont_getdefaultmonospacedname();
    EXPECT_STRNE(mono, "");
    // This compares pointers, not text: repeated calls must return the same stored string.
    EXPECT_EQ(mono, jfont_getdefaultmonospacedname());
    EXPECT_EQ(jfont_isfixedwidth(mono), 1);
    EXPECT_EQ(jfont_isfixedwidth(kDefaultName), 0);
    jfont_initsystemfontname();
    EXPECT_STRNE(jfont_getsystemfontname(), "");
    EXPECT_EQ(jgraphics_getfontscale(), 1.0);
    EXPECT_EQ(jgraphics_system_canantialiastexttotransparentbg(), 1);
    // The switch is global, so it is set back to 0 below; left on, it would carry over into later
    // tests.
    jgraphics_set_nativetextrendering(1);
    EXPECT_EQ(jgraphics_system_canantialiastexttotransparentbg(), 0);
    jgraphics_set_nativetextrendering(0);
}

TEST(Jfont, HeightRatioFromTheFaceMetrics) {
    FontHolder font(jfont_create(kDefaultName, 0, 0, 12));
    const double ratio = jfont_get_heighttocharheightratio(font.f);
    // A range, not a number, as the ratio depends on the installed face. It is above 1 because the
    // height includes more than the characters' own size.
    EXPECT_GT(ratio, 1.05);
    EXPECT_LT(ratio, 1.3);
    // Without a font the ratio is the neutral 1.
    EXPECT_EQ(jfont_get_heighttocharheightratio(nullptr), 1.0);
}

TEST(Jfont, FontListHoldsTheInstalledFamilies) {
    t_atom_long count = 0;
    // The call allocates the array and the caller frees it with sysmem_freeptr; the symbols it
    // points to are not freed.
    t_symbol **list = nullptr;
    ASSERT_EQ(jfont_getfontlist(&count, &list), 0);
    EXPECT_GT(count, 0);
    bool liberation = false;
    // The search accepts only names that begin with the prefix, so the machine running the tests
    // needs a Liberation family installed.
    for (t_atom_long i = 0; i < count; i++)
        liberation |= std::string(list[i]->s_name).rfind("Liberation", 0) == 0;
    EXPECT_TRUE(liberation);
    sysmem_freeptr(list);
}

// The installed families are listed once, by the toolkit, on a thread of their own when asked
// to begin (unless listed already); whoever needs them waits for that listing.
TEST(FontList, TheFamiliesAreTheToolkitsListedOnce) {
    fontlist_begin();
    // Asking for the families waits for the listing to end, so ready must be true right after it.
    const juce::StringArray &families = fontlist_families();
    EXPECT_TRUE(fontlist_ready());
    EXPECT_EQ(families, juce::Font::findAllTypefaceNames());
    EXPECT_TRUE(families.contains("Liberation Sans"));
    // A second begin must not list again: the address compared below shows that the same array is
    // still served, so the reference taken earlier stays good.
    fontlist_begin();
    fontlist_wait();
    EXPECT_EQ(&fontlist_families(), &families);
}

// Stands in for a box: the font helpers find face, name and size through the class's attributes,
// so the attribute names matter, not the order of the fields.
struct Boxish {
    t_object ob;
    // Bit 1 is bold and bit 2 is italic.
    char fontface;
    t_symbol *fontname;
    float fontsize;
};

t_class *boxish_class() {
    static t_class *c = [] {
        t_class *k = class_new(unique_name("jfont_boxish").c_str(), nullptr, nullptr,
                               sizeof(Boxish), nullptr, 0);
        // Each declared type has to match its field in size, char for char and float32 for float,
        // because values are read and written straight at the offset.
        class_addattr(k, attr_offset_new("fontface", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(Boxish, fontface)));
        class_addattr(k, attr_offset_new("fontname", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(Boxish, fontname)));
        class_addattr(k, attr_offset_new("fontsize", gensym("float32"), 0, nullptr, nullptr,
                                         offsetof(Boxish, fontsize)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

TEST(Jfont, BoxFontFaces) {
    auto *box = static_cast<Boxish *>(object_alloc(boxish_class()));
    // All four faces: 3 = 1 + 2 is both bold and italic.
    const struct {
        char face;
        t_atom_long weight, slant;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}};
    for (const auto &c : cases) {
        box->fontface = c.face;
        // Neither answer can be -1, so a value the helper failed to write would show.
        t_atom_long weight = -1, slant = -1;
        jbox_fontface_to_weight_slant(&box->ob, &weight, &slant);
        EXPECT_EQ(weight, c.weight) << int(c.face);
        EXPECT_EQ(slant, c.slant) << int(c.face);
        EXPECT_EQ(jbox_get_font_weight(&box->ob), c.weight);
        EXPECT_EQ(jbox_get_font_slant(&box->ob), c.slant);
    }
    // The face is still 3 from the loop's last pass, which is why the font comes out bold.
    box->fontname = gensym(kDefaultName);
    box->fontsize = 9;
    FontHolder font(jbox_createfont(&box->ob));
    EXPECT_TRUE(font.f->font.isBold());
    EXPECT_FLOAT_EQ(font.f->font.getHeight(), 9.0f);
    EXPECT_EQ(jbox_createfont(nullptr), nullptr);
    object_free(box);
}

TEST(Jtextlayout, EmptyWrappedCutAndJustified) {
    FontHolder font(jfont_create(kDefaultName, 0, 0, 12));
    LayoutHolder layout;
    t_jtextlayout *tl = layout.tl;
    // A box of zero width lays out nothing: no characters and no lines, even though there is a
    // text.
    jtextlayout_set(tl, "hello", font.f, 0, 0, 0, 20, 1, 0);
    EXPECT_EQ(jtextlayout_getnumchars(tl), 0);
    t_atom_long lines = -1;
    jtextlayout_measuretext(tl, 0, -1, 0, nullptr, nullptr, &lines);
    EXPECT_EQ(lines, 0);

    jtextlayout_set(tl, "hello", font.f, 10, 20, 200, 50, 1, 0);
    EXPECT_EQ(jtextlayout_getnumchars(tl), 5);
    jtextlayout_measuretext(tl, 0, -1, 0, nullptr, nullptr, &lines);
    EXPECT_EQ(lines, 1);
    t_rect box{};
    ASSERT_EQ(jtextlayout_getcharbox(tl, 0, &box), 0);
    EXPECT_EQ(box.x, 10.0);
    // The baseline is rounded to a whole pixel, so the top of the box may sit up to half a pixel
    // away from 20.
    EXPECT_NEAR(box.y + font.f->font.getAscent(), jgraphics_round(20 + font.f->font.getAscent()),
                1e-3); // baseline at y + ascent
    EXPECT_NEAR(box.height, 12.0, 1e-3);
    t_atom_long ch = 0;
    ASSERT_EQ(jtextlayout_getchar(tl, 1, &ch), 0);
    EXPECT_EQ(ch, 'e');
    // Five characters have indexes 0 to 4, so 5 is the first one refused; negative indexes and a
    // null layout get -1 as well.
    EXPECT_EQ(jtextlayout_getchar(tl, 5, &ch), -1);
    EXPECT_EQ(jtextlayout_getcharbox(tl, -1, &box), -1);
    EXPECT_EQ(jtextlayout_getchar(nullptr, 0, &ch), -1);

    double whole = 0;
    jfont_text_measure(font.f, "hello world", &whole, nullptr);
    // Three quarters of the one-line width holds either word but not both, so the text breaks
    // once, at the space.
    jtextlayout_set(tl, "hello world", font.f, 0, 0, whole * 0.75, 100, 1, 0);
    jtextlayout_measuretext(tl, 0, -1, 0, nullptr, nullptr, &lines);
    EXPECT_EQ(lines, 2);
    double w = 0, h = 0;
    jfont_text_measuretext_wrapped(font.f, "one two three four five six", 80, 0, &w, &h, &lines);
    EXPECT_LE(w, 80.0);
    EXPECT_GE(lines, 2);
    // A width of 0 gives no lines and no width here too, as in the layout above.
    jfont_text_measuretext_wrapped(font.f, "one", 0, 0, &w, &h, &lines);
    EXPECT_EQ(lines, 0);
    EXPECT_EQ(w, 0.0);

    const char *longtext = "a long line of text that does not fit";
    // With these flags, text too long for the 60 wide box is cut, and the dots themselves must fit
    // within the width. They count as characters, so the last three are read back.
    jtextlayout_set(tl, longtext, font.f, 0, 0, 60, 20, 1, 3);
    const t_atom_long n = jtextlayout_getnumchars(tl);
    ASSERT_GT(n, 0);
    for (t_atom_long i = n - 3; i < n; i++) { // the toolkit's ellipsis is three dots
        ASSERT_EQ(jtextlayout_getchar(tl, i, &ch), 0);
        EXPECT_EQ(ch, '.');
    }
    jtextlayout_measuretext(tl, 0, -1, 1, &w, nullptr, nullptr);
    EXPECT_LE(w, 60.0);

    // A justification of 36 centres both ways: the 12 high line in a 40 high box starts at (40 -
    // 12) / 2 = 14, give or take a pixel of rounding.
    jtextlayout_set(tl, "mid", font.f, 0, 0, 100, 40, 36, 0);
    double iw = 0, ih = 0;
    jtextlayout_measuretext(tl, 0, -1, 0, &iw, &ih, nullptr);
    ASSERT_EQ(jtextlayout_getcharbox(tl, 0, &box), 0);
    EXPECT_NEAR(box.x, (100 - iw) / 2, 1.0);
    EXPECT_NEAR(box.y, (40 - 12) / 2.0, 1.0);
}

// The wrapped measure breaks lines by its own walk over the glyphs: it must give what a layout of
// the text at that width gives, to the bit, for every kind of break, in every font and width.
TEST(Jfont, WrappedMeasureIsTheLayoutsMeasure) {
    // Each text tries one rule: no text, runs of spaces, \r\n as a single break beside \n and \r,
    // a break at the start or end, tabs, spaces that must not break, a word wider than the line,
    // multi-byte characters and an invalid byte.
    const char *texts[] = {
        "",
        "bench_pass",
        "one two three four five six",
        "  leading and trailing spaces  ",
        "a\nb\r\nc\rd\n\n",
        "\nstarts with a break",
        "tab\tseparated\twords",
        "nonbreaking\xc2\xa0space and\xe2\x80\xafnarrow",
        "averyveryverylongwordthatmustbreakinside and more",
        "\xc3\xa9t\xc3\xa9 \xe2\x82\xac 100 \xe6\x97\xa5\xe6\x9c\xac",
        "bad \xff utf8",
        "x",
    };
    // From narrower than a glyph to wider than any of the texts, plus a negative width. The two
    // sides must agree on these odd widths as well.
    const double widths[] = {0.5, 1, 7, 20, 33.3, 60, 62, 64, 66, 150, 1200, -5};
    FontHolder plain(jfont_create(kDefaultName, 0, 0, 12));
    FontHolder bold(jfont_create(kDefaultName, 0, 1, 10.5));
    FontHolder other(jfont_create("Courier", 1, 0, 17));
    LayoutHolder layout;
    // Each text in every font in turn: the glyphs kept from one font must not serve another.
    for (const char *text : texts) {
        // With 3 fonts, 16 widths and both whitespace modes, each text is compared 96 times.
        for (t_jfont *font : {plain.f, bold.f, other.f}) {
            double whole = 0; // widths at the last glyph's right edge try the rule's tolerance
            jfont_text_measure(font, text, &whole, nullptr);
            std::vector<double> tried(std::begin(widths), std::end(widths));
            // Widths 5e-5 to either side of the text's own width show whether both sides draw the
            // line between fitting and breaking at the same point.
            tried.insert(tried.end(), {whole, whole - 5e-5, whole + 5e-5, whole / 2});
            for (double width : tried) {
                for (t_atom_long whitespace : {0, 1}) {
                    jtextlayout_set(layout.tl, text, font, 0, 0, width, 100,
                                    JGRAPHICS_TEXT_JUSTIFICATION_LEFT, 0);
                    // The two sides start from different values, so the comparison fails if
                    // neither call writes its results.
                    double lw = -1, lh = -1, mw = -2, mh = -2;
                    t_atom_long ll = -1, ml = -2;
                    jtextlayout_measuretext(layout.tl, 0, -1, whitespace, &lw, &lh, &ll);
                    jfont_text_measuretext_wrapped(font, text, width, whitespace, &mw, &mh, &ml);
                    const std::string what = std::string("\"") + text + "\" at " +
                                             std::to_string(width) + " in " +
                                             font->font.toString().toStdString() +
                                             (whitespace ? " with whitespace" : "");
                    // Exact equality is meant: a tolerance would hide a sum of glyph widths taken
                    // in another order.
                    EXPECT_EQ(mw, lw) << what;
                    EXPECT_EQ(mh, lh) << what;
                    EXPECT_EQ(ml, ll) << what;
                }
            }
        }
    }
}

// The measure keeps the glyphs of the text it last measured: a font changed in place after a
// measure, or an equal font made afresh, must be measured by what it is now.
TEST(Jfont, WrappedMeasureFollowsTheFontNotTheCache) {
    const char *text = "one two three four five six";
    FontHolder font(jfont_create(kDefaultName, 0, 0, 12));
    LayoutHolder layout;
    // Measures the text both ways with the font as it is now. A width of 70 makes it wrap, so
    // stale glyph widths could change the number of lines as well as the size.
    auto expect_layouts = [&](t_jfont *f, const char *what) {
        jtextlayout_set(layout.tl, text, f, 0, 0, 70, 200, JGRAPHICS_TEXT_JUSTIFICATION_LEFT, 0);
        double lw = -1, lh = -1, mw = -2, mh = -2;
        t_atom_long ll = -1, ml = -2;
        jtextlayout_measuretext(layout.tl, 0, -1, 0, &lw, &lh, &ll);
        jfont_text_measuretext_wrapped(f, text, 70, 0, &mw, &mh, &ml);
        EXPECT_EQ(mw, lw) << what;
        EXPECT_EQ(mh, lh) << what;
        EXPECT_EQ(ml, ll) << what;
    };
    expect_layouts(font.f, "at 12");
    // The pointer and the text stay the same and only the size changes, so glyphs remembered by
    // pointer would still give the measure at 12.
    jfont_set_font_size(font.f, 20);
    expect_layouts(font.f, "changed to 20");
    // The opposite case: another pointer, but a font equal to the one just measured.
    FontHolder again(jfont_create(kDefaultName, 0, 0, 20));
    expect_layouts(again.f, "made afresh at 20");
    jfont_set_font_size(again.f, 9);
    expect_layouts(again.f, "made afresh, then changed to 9");
    // The last measure was at 9, so the first font must get its glyphs at 20 again.
    expect_layouts(font.f, "the first again at 20");
}

// Outside text reaches the toolkit as valid UTF-8: every byte that starts no valid sequence
// becomes '?', and valid sequences pass whole.
TEST(JgraphicsString, MendsInvalidUtf8AndKeepsValidText) {
    struct Case {
        const char *in;
        const char *out;
    };
    // One '?' replaces each bad byte, so the length in bytes never changes: a three-byte character
    // cut after two bytes gives two marks, and the x that follows is kept. The overlong pair and
    // the lead byte beyond the Unicode range are refused byte by byte, including their
    // continuation bytes.
    const Case cases[] = {
        {"", ""},
        {"plain ascii", "plain ascii"},
        {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5",
         "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"},
        {"bad \xff byte", "bad ? byte"},
        {"\x80lone continuation", "?lone continuation"},
        {"overlong \xc0\xaf", "overlong ??"},
        {"lead past the range \xf5\x80\x80\x80", "lead past the range ????"},
        {"cut at the end \xe2\x82", "cut at the end ??"},
        {"cut inside \xe2\x82x", "cut inside ??x"},
        {"four cut \xf0\x9f\x8e", "four cut ???"},
        {"\xc3", "?"},
        {"\xff\x80\x80 high lead", "??? high lead"},
    };
    for (const Case &c : cases) {
        // Both the toolkit string and the plain one are checked, so the two conversions must mend
        // alike.
        EXPECT_EQ(jgraphics_string(c.in), juce::String::fromUTF8(c.out)) << c.in;
        EXPECT_EQ(jgraphics_valid_utf8(c.in), c.out) << c.in;
    }
    EXPECT_TRUE(jgraphics_string(nullptr).isEmpty());
}

TEST(Jtextlayout, DrawsInItsColourThroughTheContextsScales) {
    FontHolder font(jfont_create(kDefaultName, 1, 0, 20));
    LayoutHolder layout;
    jtextlayout_set(layout.tl, "WWW", font.f, 0, 0, 60, 30, 1, 1);
    const t_jrgba red = {1, 0, 0, 1};
    jtextlayout_settextcolor(layout.tl, &red);
    Canvas c(60, 30);
    jtextlayout_draw(layout.tl, c.g);
    // Only pure red counts, as the glyphs' edges blend into the background; more than 20 such
    // pixels shows solid strokes in the text's colour.
    int reds = 0;
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 60; x++)
            reds += c.at(x, y) == 0xffff0000u;
    EXPECT_GT(reds, 20);
    Canvas d(60, 30);
    // The layout still holds red, but the context's scale takes every colour channel to 0 when it
    // is drawn and leaves alpha alone, so the same layout comes out black.
    jgraphics_scale_source_rgba(d.g, 0, 0, 0, 1);
    jtextlayout_draw(layout.tl, d.g);
    int blacks = 0;
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 60; x++)
            blacks += d.at(x, y) == kOpaqueBlack;
    EXPECT_GT(blacks, 20);
    jtextlayout_draw(nullptr, d.g);
    jtextlayout_destroy(nullptr);
    // The call returns a new, empty layout that the caller must destroy.
    t_jtextlayout *other = jtextlayout_withbgcolor(d.g, &red);
    EXPECT_EQ(jtextlayout_getnumchars(other), 0);
    jtextlayout_destroy(other);
}

TEST(JgraphicsText, ShowTextMovesTheCurrentPointPastTheText) {
    Canvas c(100, 40);
    jgraphics_select_font_face(c.g, kDefaultName, 0, 1);
    jgraphics_set_font_size(c.g, 16);
    double w = 0, h = 0;
    jgraphics_text_measure(c.g, "Hi there", &w, &h);
    EXPECT_EQ(h, 16.0);
    // The current point is the left end of the baseline, so the ink is looked for in the rows from
    // 10 to 25, mostly above it.
    jgraphics_move_to(c.g, 5, 25);
    jgraphics_show_text(c.g, "Hi there");
    double x = 0, y = 0;
    jgraphics_get_current_point(c.g, &x, &y);
    // The point moves on by the measured width and stays on the baseline, so a second text would
    // continue the first.
    EXPECT_NEAR(x, 5 + w, 0.5);
    EXPECT_EQ(y, 25.0);
    int inked = 0;
    for (int px = 5; px < 5 + static_cast<int>(w); px++)
        for (int py = 10; py < 26; py++)
            inked += c.alpha(px, py) > 0;
    EXPECT_GT(inked, 30);
    jgraphics_new_path(c.g);
    jgraphics_move_to(c.g, 0, 20);
    jgraphics_text_path(c.g, "Hi");
    // The extents come as left, top, right, bottom, with y growing downwards: a top below 20 means
    // the outlines rise above their baseline.
    double e[4];
    jgraphics_fill_extents(c.g, &e[0], &e[1], &e[2], &e[3]);
    EXPECT_LT(e[1], 20.0);
    t_jgraphics_font_extents fe{};
    jgraphics_font_extents(c.g, &fe);
    EXPECT_EQ(fe.height, 16.0);
    t_atom_long lines = 0;
    jgraphics_text_measuretext_wrapped(c.g, "a b c d e f g h i j k", 30, 0, &w, &h, &lines);
    EXPECT_GE(lines, 2);
    FontHolder font(jfont_create(kDefaultName, 0, 0, 30));
    // Selecting a font object replaces the face and the size of 16 set before. Underlining
    // afterwards leaves the height at 30.
    jgraphics_select_jfont(c.g, font.f);
    jgraphics_set_underline(c.g, 1);
    jgraphics_font_extents(c.g, &fe);
    EXPECT_EQ(fe.height, 30.0);
}

} // namespace
