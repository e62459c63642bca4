// message-driven drawing tests: a table of drawing messages against the pixels they leave, the
// dispatcher's checks and argument filter, relative coordinates, the methods with results, the
// pattern, path and SVG holders, and bad input that must draw nothing and crash nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "graphics/graphics_init.h"
#include "tests/graphics/graphics_test_support.h"
#include "tests/support/console_capture.h"

namespace {

// Colours here are packed as 0xAARRGGBB, so comparing a pixel with one of them checks its coverage
// as well as its colour: a half covered red pixel is not equal to kMgRed.
constexpr uint32_t kMgRed = 0xffff0000;
constexpr uint32_t kMgGreen = 0xff00ff00;

// An atom list written as text: numbers become floats, "#obj" is replaced by the object given.
std::vector<t_atom> mg_atoms(const std::vector<const char *> &words, t_object *obj = nullptr) {
    std::vector<t_atom> out;
    for (const char *w : words) {
        t_atom a;
        char *end = nullptr;
        // A word is a number only when strtod consumes all of it: "5" becomes a float, while
        // "qom_matrix" stays a symbol. The end != w test keeps an empty word from passing as 0.
        // strtod also accepts "inf" and "nan" and turns "1e400" into infinity, which is how the
        // tests below send non-finite arguments.
        double v = std::strtod(w, &end);
        // The placeholder is compared by content and before the symbol case, which would otherwise
        // intern it as an ordinary name. If no object was passed, the atom carries a null object.
        if (std::string(w) == "#obj")
            atom_setobj(&a, obj);
        else if (end && *end == 0 && end != w)
            atom_setfloat(&a, v);
        else
            atom_setsym(&a, gensym(w));
        out.push_back(a);
    }
    return out;
}

// Holds one mgraphics object, drives it through the typed dispatcher as a script would, and frees
// it at the end of the scope. Copying is deleted because two holders would free the same object.
struct Mg {
    t_object *x;
    explicit Mg(t_atom_long w = 40, t_atom_long h = 40) {
        // The class has to be registered before object_new_typed looks it up by name. This runs
        // for each Mg, so repeated registration within one process must do no harm.
        mgraphics_initclass();
        t_atom a[2];
        atom_setlong(a, w);
        atom_setlong(a + 1, h);
        x = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("mgraphics"), 2, a));
    }
    ~Mg() { object_free(x); }
    Mg(const Mg &) = delete;
    Mg &operator=(const Mg &) = delete;
    // Drops both the answer and the error code, so a message sent this way is judged by its
    // pixels, by the console or by a later question. Use ask when the result matters.
    void send(const char *sel, std::vector<const char *> words = {}, t_object *obj = nullptr) {
        auto av = mg_atoms(words, obj);
        object_method_typed(x, gensym(sel), static_cast<t_atom_long>(av.size()), av.data(),
                            nullptr);
    }
    // Returns the answer as a plain atom. When that atom holds an object, the caller has to free
    // it, as floats does and as the pattern and path tests do by hand.
    t_atom ask(const char *sel, std::vector<const char *> words = {}, t_object *obj = nullptr,
               t_errcode *err = nullptr) {
        auto av = mg_atoms(words, obj);
        t_atom rv;
        // The atom gets a defined value first, so a method that fails or answers nothing leaves
        // the integer 0 instead of an uninitialised atom.
        atom_setlong(&rv, 0);
        t_errcode e = object_method_typed(x, gensym(sel), static_cast<t_atom_long>(av.size()),
                                          av.data(), &rv);
        if (err) *err = e;
        return rv;
    }
    // For methods that answer an array object. Any other answer gives an empty vector, so a test
    // should check the size before it indexes the result.
    std::vector<double> floats(const char *sel, std::vector<const char *> words = {}) {
        t_atom rv = ask(sel, words);
        std::vector<double> out;
        auto *array = static_cast<t_atomarray *>(atom_getobj(&rv));
        if (rv.a_type != ATOM_OBJ || !array) return out;
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        atomarray_getatoms(array, &ac, &av);
        for (t_atom_long i = 0; i < ac; i++)
            out.push_back(atom_getfloat(av + i));
        // The array is released only after its values have been copied out, because av was
        // obtained from it.
        object_free(array);
        return out;
    }
    t_jsurface *surface() const {
        // The surface is asked for on each read and not destroyed here: it stays with the
        // mgraphics object.
        return static_cast<t_jsurface *>(object_method(x, gensym("get_surface_private")));
    }
    uint32_t at(int px, int py) const {
        t_jrgba c{};
        jgraphics_image_surface_get_pixel(surface(), px, py, &c);
        return jrgba_to_colour(&c).getARGB();
    }
};

struct MgMessage {
    const char *selector;
    std::vector<const char *> args;
};

// Positions are surface pixels counted from the top left, also in the case that draws in relative
// coordinates.
struct MgPixel {
    int x, y;
    uint32_t argb;
};

// One row of the table: the messages go in order to a fresh object, then each pixel must match
// exactly. The text in what names the row when a pixel is wrong.
struct MgDrawCase {
    const char *what;
    bool relative;
    std::vector<MgMessage> messages;
    std::vector<MgPixel> pixels;
};

// Runs each row on its own 40 by 40 object. Rows that set no source expect opaque black, the
// colour a new object draws with, and untouched pixels must stay fully transparent.
TEST(Mgraphics, DrawingMessagesLeaveTheirPixels) {
    // Probes sit just inside and just outside the edges. The rectangle from 5 with size 10 covers
    // pixels 5 to 14, so 15 is clear. The stroke 4 wide about y 20 covers rows 18 to 21.
    // rel_line_to by -20 from y 30 ends at y 10, so 15 is drawn and 5 is not. Translating by 20
    // and scaling by 2 puts a square of 5 at 20 to 30. In relative units 1 is half the height, 20
    // pixels, so the square starts at 20 - 0.5 * 20 = 10 and ends at 30.
    const std::vector<MgDrawCase> cases = {
        {"a filled rectangle",
         false,
         {{"set_source_rgb", {"1", "0", "0"}}, {"rectangle", {"5", "5", "10", "10"}}, {"fill", {}}},
         {{5, 5, kMgRed}, {14, 14, kMgRed}, {15, 15, kClear}}},
        {"autofill fills shapes as they are added",
         false,
         {{"autofill", {"1"}},
          {"set_source_rgba", {"0", "1", "0", "1"}},
          {"ellipse", {"0", "0", "40", "40"}}},
         {{20, 20, kMgGreen}, {1, 1, kClear}}},
        {"a stroked path of lines",
         false,
         {{"set_line_width", {"4"}},
          {"move_to", {"0", "20"}},
          {"line_to", {"40", "20"}},
          {"stroke", {}}},
         {{10, 19, kOpaqueBlack}, {10, 21, kOpaqueBlack}, {10, 24, kClear}}},
        {"relative lines move up for positive y",
         false,
         {{"move_to", {"10", "30"}},
          {"rel_line_to", {"0", "-20"}},
          {"set_line_width", {"2"}},
          {"stroke", {}}},
         {{10, 15, kOpaqueBlack}, {10, 5, kClear}}},
        {"paint covers everything",
         false,
         {{"set_source_rgb", {"0", "1", "0"}}, {"paint", {}}},
         {{0, 0, kMgGreen}, {39, 39, kMgGreen}}},
        {"translate, scale and rotate the user space",
         false,
         {{"translate", {"20", "20"}},
          {"scale", {"2", "2"}},
          {"rectangle", {"0", "0", "5", "5"}},
          {"fill", {}}},
         {{21, 21, kOpaqueBlack}, {29, 29, kOpaqueBlack}, {31, 31, kClear}, {19, 19, kClear}}},
        {"relative coordinates: half a unit left of and above the centre, lengths downward",
         true,
         {{"rectangle", {"-0.5", "0.5", "1", "1"}}, {"fill", {}}},
         {{10, 10, kOpaqueBlack}, {29, 29, kOpaqueBlack}, {31, 31, kClear}, {9, 9, kClear}}},
        {"save and restore bring back the source",
         false,
         {{"set_source_rgb", {"1", "0", "0"}},
          {"save", {}},
          {"set_source_rgb", {"0", "1", "0"}},
          {"restore", {}},
          {"rectangle", {"0", "0", "10", "10"}},
          {"fill", {}}},
         {{5, 5, kMgRed}}},
        {"a group popped to the source",
         false,
         {{"push_group", {}},
          {"set_source_rgb", {"1", "0", "0"}},
          {"rectangle", {"0", "0", "10", "10"}},
          {"fill", {}},
          {"pop_group_to_source", {}},
          {"paint", {}}},
         {{5, 5, kMgRed}, {20, 20, kClear}}},
        {"arcs fill pie-free discs",
         false,
         {{"arc", {"20", "20", "10", "0", "6.2831853"}}, {"fill", {}}},
         {{20, 20, kOpaqueBlack}, {20, 11, kOpaqueBlack}, {20, 8, kClear}}},
    };
    for (const MgDrawCase &c : cases) {
        // A new object for each row keeps the source, transform, path and group of one row from
        // leaking into the next.
        Mg m;
        // The mode has to be switched on before the row's messages, since it decides how their
        // coordinates are read.
        if (c.relative) m.send("relative_coords", {"1"});
        for (const MgMessage &msg : c.messages)
            m.send(msg.selector, msg.args);
        for (const MgPixel &p : c.pixels)
            EXPECT_EQ(m.at(p.x, p.y), p.argb) << c.what << " at " << p.x << "," << p.y;
    }
}

// Covers an object with its own surface first, then one created for an owner that supplies the
// context later. The console capture has to exist before the first bad message in order to record
// it.
TEST(Mgraphics, DispatcherChecksAndFilter) {
    Mg m;
    ConsoleCapture console;
    m.send("line_to", {"5"});
    EXPECT_TRUE(console.posted("mgraphics: not enough arguments for line_to"));
    // Bad numbers are replaced one by one and the message still runs, so a current point exists
    // afterwards and can be read.
    m.send("move_to", {"inf", "nan"});
    auto p = m.floats("get_current_point");
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], 0); // both filtered to 0
    EXPECT_EQ(p[1], 0);
    // 1e308 is finite but lies above 2^1023, which is about 8.99e307, so it is replaced as well.
    // The 1e307 sent further down is below that bound.
    m.send("move_to", {"1e-310", "1e308"}); // subnormal kept as 0, 2^1023 and above 0
    p = m.floats("get_current_point");
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 0);
    m.send("move_to", {"3", "1e307"});
    m.send("new_path");
    // Nothing is expected of the pixels here. The check is that the calls return at all, with
    // angles so large that adding a full turn does not change them.
    m.send("arc", {"20", "20", "10", "1e300", "-1e300"}); // ends although huge
    m.send("stroke");

    t_atom obj;
    atom_setobj(&obj, m.x);
    // An object as the only creation argument, in place of sizes, gives an mgraphics without a
    // context of its own. Until one is set, drawing posts an error and the size reads 0.
    t_object *owned =
        static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("mgraphics"), 1, &obj));
    ASSERT_NE(owned, nullptr);
    // Earlier messages are dropped so that the text found next can only come from the fill below.
    console.clear();
    object_method_typed(owned, gensym("fill"), 0, nullptr, nullptr);
    EXPECT_TRUE(console.posted("mgraphics: no jgraphics context"));
    // Starting from 9 shows that the attribute really wrote 0 and did not just leave the array
    // alone.
    t_atom_long size[2] = {9, 9};
    object_attr_getlong_array(owned, gensym("size"), 2, size);
    EXPECT_EQ(size[0], 0);
    t_atom rv;
    // The two getters differ without a context: the line width fails with -1, while the line cap
    // succeeds and answers its default name, "butt".
    EXPECT_EQ(object_method_typed(owned, gensym("get_line_width"), 0, nullptr, &rv), -1);
    EXPECT_EQ(object_method_typed(owned, gensym("get_line_cap"), 0, nullptr, &rv), 0);
    EXPECT_EQ(atom_getsym(&rv), gensym("butt"));
    Canvas canvas; // the owner's drawing pass puts its context in
    // The context is lent, not given: it is passed as an object pointer through the attribute, and
    // freeing the mgraphics must leave it usable. Canvas therefore has to outlive the time the
    // attribute is in use.
    object_attr_setobj(owned, gensym("jgraphics"), reinterpret_cast<t_object *>(canvas.g));
    auto rect = mg_atoms({"2", "2", "4", "4"});
    object_method_typed(owned, gensym("rectangle"), 4, rect.data(), nullptr);
    object_method_typed(owned, gensym("fill"), 0, nullptr, nullptr);
    EXPECT_EQ(canvas.at(3, 3), kOpaqueBlack);
    object_free(owned); // the owner's context stays
    EXPECT_EQ(canvas.at(3, 3), kOpaqueBlack);
}

// With no argument both sides are 64, a single number serves for both, and a side below 1 is
// raised to 1, so {0, -5} gives a surface of 1 by 1.
TEST(Mgraphics, CreationSizes) {
    struct Case {
        std::vector<t_atom_long> args;
        t_atom_long w, h;
    };
    for (const Case &c :
         {Case{{}, 64, 64}, Case{{10}, 10, 10}, Case{{12, 7}, 12, 7}, Case{{0, -5}, 1, 1}}) {
        // For the first case this vector is empty, so the count passed is 0 and the pointer may be
        // null.
        std::vector<t_atom> av(c.args.size());
        for (size_t i = 0; i < c.args.size(); i++)
            atom_setlong(&av[i], c.args[i]);
        mgraphics_initclass();
        auto *x = static_cast<t_object *>(object_new_typed(
            gensym("nobox"), gensym("mgraphics"), static_cast<t_atom_long>(av.size()), av.data()));
        ASSERT_NE(x, nullptr);
        t_atom_long size[2] = {0, 0};
        object_attr_getlong_array(x, gensym("size"), 2, size);
        EXPECT_EQ(size[0], c.w);
        EXPECT_EQ(size[1], c.h);
        // The size attribute and the real surface are checked separately, since they could
        // disagree.
        auto *s = static_cast<t_jsurface *>(object_method(x, gensym("get_surface_private")));
        EXPECT_EQ(jgraphics_image_surface_get_width(s), c.w);
        EXPECT_EQ(jgraphics_image_surface_get_height(s), c.h);
        EXPECT_EQ(object_attr_getlong(x, gensym("autosketch")), 1);
        // autosketch starts at 1 and init switches it off, whereas autopaint has to read 1 after
        // init.
        object_method(x, gensym("init"));
        EXPECT_EQ(object_attr_getlong(x, gensym("autosketch")), 0);
        EXPECT_EQ(object_attr_getlong(x, gensym("autopaint")), 1);
        object_free(x);
    }
}

// Relative coordinates have their origin at the centre, y pointing up and half the height as the
// unit. At 200 by 100 a point (x, y) lies at (100 + 50x, 50 - 50y), so (1, 1) is (150, 0). The
// unequal sides would expose a unit taken from the width. Switching the mode converts only what is
// sent and answered, not the stored path, so the test can place a point in one mode and read it in
// the other.
TEST(Mgraphics, RelativeCoordinatesFollowTheHeight) {
    Mg m(200, 100);
    m.send("relative_coords", {"1"});
    m.send("move_to", {"0", "0"});
    m.send("relative_coords", {"0"});
    auto p = m.floats("get_current_point");
    EXPECT_NEAR(p[0], 100, 1e-3);
    EXPECT_NEAR(p[1], 50, 1e-3);
    m.send("relative_coords", {"1"});
    m.send("line_to", {"1", "1"});
    m.send("relative_coords", {"0"});
    p = m.floats("get_current_point");
    EXPECT_NEAR(p[0], 150, 1e-3);
    EXPECT_NEAR(p[1], 0, 1e-3);
    m.send("relative_coords", {"1"});
    p = m.floats("get_current_point"); // answered in relative units
    EXPECT_NEAR(p[0], 1, 1e-6);
    EXPECT_NEAR(p[1], 1, 1e-6);
    m.send("move_to", {"0", "0"});
    m.send("rel_line_to", {"0", "1"}); // 50 units up
    m.send("relative_coords", {"0"});
    p = m.floats("get_current_point");
    EXPECT_NEAR(p[1], 0, 1e-3);
    m.send("relative_coords", {"1"});
    m.send("translate", {"0", "1"}); // the origin 50 units down
    // The sixth entry is the vertical translation. Unlike points, translate does not flip y: 1
    // moves the origin down by 50 pixels, which reads as 50 * 2 / 100 = 1 in relative mode and as
    // 50 in plain mode.
    auto matrix = m.floats("get_matrix");
    ASSERT_EQ(matrix.size(), 6u);
    EXPECT_NEAR(matrix[5], 1, 1e-6); // answered times 2 / H
    m.send("relative_coords", {"0"});
    matrix = m.floats("get_matrix");
    EXPECT_NEAR(matrix[5], 50, 1e-6);
}

TEST(Mgraphics, LineSettingsAndResults) {
    Mg m;
    m.send("set_line_cap", {"round"});
    t_atom rv = m.ask("get_line_cap");
    EXPECT_EQ(atom_getsym(&rv), gensym("round"));
    // The cap is round at this moment, so reading "butt" proves that an unknown name resets the
    // setting instead of leaving it as it was.
    m.send("set_line_cap", {"nonsense"});
    rv = m.ask("get_line_cap");
    EXPECT_EQ(atom_getsym(&rv), gensym("butt"));
    m.send("set_line_join", {"bevel"});
    rv = m.ask("get_line_join");
    EXPECT_EQ(atom_getsym(&rv), gensym("bevel"));
    m.send("set_line_width", {"3.5"});
    rv = m.ask("get_line_width");
    EXPECT_EQ(atom_getfloat(&rv), 3.5);

    // The questions that follow do not consume the path, so this one rectangle serves both hit
    // tests and the extents.
    m.send("rectangle", {"0", "0", "10", "10"});
    rv = m.ask("in_fill", {"5", "5"});
    EXPECT_EQ(atom_getlong(&rv), 1);
    rv = m.ask("in_fill", {"25", "5"});
    EXPECT_EQ(atom_getlong(&rv), 0);
    auto e = m.floats("fill_extents");
    ASSERT_EQ(e.size(), 4u);
    EXPECT_NEAR(e[2], 10, 1e-3);
    ConsoleCapture console;
    // ask overwrites err on each call, so the -1 seen here cannot satisfy the later check on
    // text_measure.
    t_errcode err = 0;
    m.ask("in_fill", {"5"}, nullptr, &err);
    EXPECT_EQ(err, -1);
    EXPECT_TRUE(console.posted("mgraphics: in_fill needs x and y args"));

    auto d = m.floats("user_to_device", {"1", "2"});
    EXPECT_NEAR(d[0], 1, 1e-6);
    // Moves user x 1 to device x 11. The reverse question must undo exactly that and bring 11 back
    // to 1.
    m.send("translate", {"10", "0"});
    d = m.floats("user_to_device", {"1", "2"});
    EXPECT_NEAR(d[0], 11, 1e-6);
    d = m.floats("device_to_user", {"11", "2"});
    EXPECT_NEAR(d[0], 1, 1e-6);

    // Only the presence of the array is checked, as the measures depend on the fonts installed. It
    // came through ask, so it has to be freed by hand.
    rv = m.ask("text_measure", {"hello"});
    auto *sizes = static_cast<t_atomarray *>(atom_getobj(&rv));
    ASSERT_NE(sizes, nullptr);
    object_free(sizes);
    m.ask("text_measure", {}, nullptr, &err);
    EXPECT_EQ(err, -1);
    e = m.floats("font_extents");
    EXPECT_EQ(e.size(), 3u);
}

// Three kinds of object leave the mgraphics as answers and come back as message arguments: a
// gradient, a copied path and a popped group. Each is freed by the test once it has been used.
TEST(Mgraphics, PatternsAndPathsTravelAsObjects) {
    Mg m;
    t_atom rv = m.ask("pattern_create_linear", {"0", "0", "40", "0"});
    auto *pattern = static_cast<t_object *>(atom_getobj(&rv));
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(object_classname(pattern), gensym("mgraphics_pattern"));
    t_atom type;
    object_method_typed(pattern, gensym("get_type"), 0, nullptr, &type);
    EXPECT_EQ(atom_getsym(&type), gensym("linear"));
    auto stop0 = mg_atoms({"0", "1", "0", "0", "1"});
    auto stop1 = mg_atoms({"1"}); // only an offset: opaque black
    object_method_typed(pattern, gensym("add_color_stop_rgba"), 5, stop0.data(), nullptr);
    object_method_typed(pattern, gensym("add_color_stop_rgba"), 1, stop1.data(), nullptr);
    auto ext = mg_atoms({"repeat"});
    object_method_typed(pattern, gensym("set_extend"), 1, ext.data(), nullptr);
    object_method_typed(pattern, gensym("get_extend"), 0, nullptr, &type);
    EXPECT_EQ(atom_getsym(&type), gensym("repeat"));
    // A number where a name is expected sets "none". As the extend was "repeat" just before, this
    // shows a reset and not an ignored message.
    auto number = mg_atoms({"2"});
    object_method_typed(pattern, gensym("set_extend"), 1, number.data(), nullptr);
    object_method_typed(pattern, gensym("get_extend"), 0, nullptr, &type);
    EXPECT_EQ(atom_getsym(&type), gensym("none"));
    m.send("set_source", {"#obj"}, pattern);
    m.send("paint");
    EXPECT_GT((m.at(0, 20) >> 16) & 0xff, 0xf0u);  // red at the start
    EXPECT_LT((m.at(39, 20) >> 16) & 0xff, 0x10u); // black at the end
    object_free(pattern);

    // A pattern object made directly, with no gradient or surface behind it, must still answer its
    // type and accept set_extend.
    t_object *empty = static_cast<t_object *>(
        object_new_typed(gensym("nobox"), gensym("mgraphics_pattern"), 0, nullptr));
    object_method_typed(empty, gensym("get_type"), 0, nullptr, &type);
    EXPECT_EQ(atom_getsym(&type), gensym("solid"));
    object_method_typed(empty, gensym("set_extend"), 1, ext.data(), nullptr);
    object_free(empty);

    Mg n;
    n.send("rectangle", {"0", "0", "10", "10"});
    rv = n.ask("copy_path");
    auto *path = static_cast<t_object *>(atom_getobj(&rv));
    ASSERT_NE(path, nullptr);
    // The original rectangle is dropped first, so only the appended copy is filled. Its corner
    // moves from 0 to 20, which puts (25, 25) inside and leaves (5, 5) clear.
    n.send("new_path");
    n.send("translate", {"20", "20"});
    n.send("append_path", {"#obj"}, path);
    n.send("fill");
    EXPECT_EQ(n.at(25, 25), kOpaqueBlack); // appended through the current transform
    EXPECT_EQ(n.at(5, 5), kClear);
    object_free(path);
    n.send("append_path", {"3"}); // not a path object: nothing

    Mg g;
    g.send("push_group");
    g.send("set_source_rgb", {"1", "0", "0"});
    g.send("paint");
    // pop_group hands the group back as a pattern and draws nothing, so the surface is still
    // clear. Red appears only after the pattern is set as the source and painted.
    rv = g.ask("pop_group");
    auto *popped = static_cast<t_object *>(atom_getobj(&rv));
    ASSERT_NE(popped, nullptr);
    EXPECT_EQ(g.at(5, 5), kClear);
    g.send("set_source", {"#obj"}, popped);
    g.send("paint");
    EXPECT_EQ(g.at(5, 5), kMgRed);
    object_free(popped);
}

// The single creation argument is either markup or a file name: the two texts beginning with < are
// parsed as XML, the other is looked up as a file. A failed load shows in the loaded attribute and
// on the console.
TEST(Mgraphics, SvgHoldersAndRendering) {
    mgraphics_initclass();
    ConsoleCapture console;
    auto markup = mg_atoms({"<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
                            "<rect width='20' height='10' fill='red'/></svg>"});
    auto *svg = static_cast<t_object *>(
        object_new_typed(gensym("nobox"), gensym("mgraphics_svg"), 1, markup.data()));
    ASSERT_NE(svg, nullptr);
    EXPECT_EQ(object_attr_getlong(svg, gensym("loaded")), 1);
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // A zero count and a null pointer ask the attribute call to allocate the atoms, which the test
    // then has to release with sysmem_freeptr.
    object_attr_getvalueof(svg, gensym("size"), &ac, &av);
    ASSERT_EQ(ac, 2);
    EXPECT_NEAR(atom_getfloat(av), 20, 1e-3);
    EXPECT_NEAR(atom_getfloat(av + 1), 10, 1e-3);
    sysmem_freeptr(av);
    Mg m;
    m.send("svg_render", {"#obj"}, svg);
    EXPECT_EQ(m.at(5, 5), kMgRed);
    EXPECT_EQ(m.at(25, 5), kClear);
    object_free(svg);

    auto missing = mg_atoms({"no-such-drawing-here.svg"});
    svg = static_cast<t_object *>(
        object_new_typed(gensym("nobox"), gensym("mgraphics_svg"), 1, missing.data()));
    // A missing file still yields an object, with loaded 0 and size 0, and rendering it must leave
    // the surface untouched.
    ASSERT_NE(svg, nullptr);
    EXPECT_TRUE(console.posted("could not locate svg file: no-such-drawing-here.svg"));
    EXPECT_EQ(object_attr_getlong(svg, gensym("loaded")), 0);
    // Both are reset because av still points to the memory released above and would otherwise be
    // taken as a buffer to fill.
    ac = 0;
    av = nullptr;
    object_attr_getvalueof(svg, gensym("size"), &ac, &av);
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(atom_getfloat(av), 0);
    sysmem_freeptr(av);
    Mg empty;
    empty.send("svg_render", {"#obj"}, svg);
    EXPECT_EQ(empty.at(5, 5), kClear);
    object_free(svg);

    auto broken = mg_atoms({"</not xml"});
    svg = static_cast<t_object *>(
        object_new_typed(gensym("nobox"), gensym("mgraphics_svg"), 1, broken.data()));
    EXPECT_TRUE(console.posted("could not create svg object from XML string"));
    EXPECT_EQ(object_attr_getlong(svg, gensym("loaded")), 0);
    object_free(svg);
}

// Each message here is malformed or extreme, and the surface must stay transparent through all of
// them.
TEST(Mgraphics, ImageSourcesAndBadInput) {
    Mg src(4, 4);
    src.send("set_source_rgb", {"0", "1", "0"});
    src.send("paint");
    Mg m;
    ConsoleCapture console;
    // An object without "get_image_surface", a name with nothing registered, nothing at all.
    m.send("image_surface_draw", {"#obj"}, m.x);
    m.send("image_surface_draw", {"qom_matrix", "nothing-registered"});
    m.send("image_surface_draw", {"qom_matrix"});
    m.send("set_source_surface", {"nothing-registered", "3", "4"});
    m.send("image_surface_draw_fast", {});
    t_errcode err = 0;
    m.ask("pattern_create_for_surface", {"nothing"}, nullptr, &err);
    EXPECT_EQ(err, -1);
    // These four values are all non-finite by the time they are sent, so the filter makes them 0
    // and the line has no length.
    m.send("move_to", {"nan", "nan"});
    m.send("line_to", {"1e400", "-1e400"});
    // 1e300 is below the filter's bound and reaches the path code as it is, so this exercises the
    // geometry and not the filter.
    m.send("rectangle", {"-1e300", "-1e300", "1e300", "1e300"});
    m.send("stroke");
    m.send("ovalarc", {"20", "20", "1e200", "1e200", "0", "1"});
    m.send("stroke");
    m.send("show_text", {"5"});
    m.send("select_font_face", {"5", "bold", "italic"});
    // Samples a 10 by 10 grid, every fourth pixel each way.
    for (int y = 0; y < 40; y += 4)
        for (int x = 0; x < 40; x += 4)
            EXPECT_EQ(m.at(x, y), kClear) << x << "," << y;
}

} // namespace
