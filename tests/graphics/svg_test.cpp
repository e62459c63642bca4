// SVG drawing tests: sizes from bounds, drawings scaled by the context, what is refused, and uses
// and clip paths counted each time they repeat an element.
#include <gtest/gtest.h>

#include <map>

#include "tests/graphics/graphics_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr const char *kRect =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\">"
    "<rect x=\"10\" y=\"10\" width=\"100\" height=\"50\" fill=\"#ff0000\"/></svg>";

TEST(Jsvg, SizeIsTheRightAndBottomEdgeOfTheBounds) {
    t_jsvg *svg = jsvg_create_from_xmlstring(kRect);
    ASSERT_NE(svg, nullptr);
    double w = 0, h = 0;
    jsvg_get_size(svg, &w, &h);
    EXPECT_EQ(w, 110.0);
    EXPECT_EQ(h, 60.0);
    jsvg_get_size(svg, nullptr, nullptr);
    EXPECT_EQ(jsvg_destroy(svg), 0);
    EXPECT_EQ(jsvg_destroy(nullptr), 0);
}

TEST(Jsvg, RenderFollowsTheUserTransform) {
    t_jsvg *svg = jsvg_create_from_xmlstring(kRect);
    Canvas c(240, 130);
    jgraphics_scale(c.g, 2, 2);
    jsvg_render(svg, c.g);
    EXPECT_EQ(c.at(25, 25), 0xffff0000u);
    EXPECT_EQ(c.at(215, 115), 0xffff0000u);
    EXPECT_EQ(c.at(15, 15), kClear);
    EXPECT_EQ(c.at(225, 125), kClear);
    jsvg_destroy(svg);
}

TEST(Jsvg, RefusedAndEmptyDocuments) {
    EXPECT_EQ(jsvg_create_from_xmlstring("this is not xml"), nullptr);
    EXPECT_EQ(jsvg_create_from_xmlstring(nullptr), nullptr);
    t_jsvg *other = jsvg_create_from_xmlstring("<note><to>x</to></note>");
    ASSERT_NE(other, nullptr);
    double w = 5, h = 5;
    jsvg_get_size(other, &w, &h);
    EXPECT_EQ(w, 0.0);
    EXPECT_EQ(h, 0.0);
    Canvas c(10, 10);
    jsvg_render(other, c.g);
    EXPECT_EQ(c.at(5, 5), kClear);
    jsvg_destroy(other);
    std::string deep;
    for (int i = 0; i < 5000; i++)
        deep += "<g>";
    EXPECT_EQ(jsvg_create_from_xmlstring(("<svg>" + deep).c_str()), nullptr);
}

TEST(Jsvg, NoDtdEntityOrLinkedFileIsLoaded) {
    TempFolder temp;
    temp.write("secret.txt", "50");
    const std::string withEntity = "<!DOCTYPE svg [<!ENTITY x SYSTEM \"file://" +
                                   temp.full("secret.txt") +
                                   "\">]><svg xmlns=\"http://www.w3.org/2000/svg\">"
                                   "<rect width=\"4\" height=\"3\"/><text>&x;</text></svg>";
    t_jsvg *svg = jsvg_create_from_xmlstring(withEntity.c_str());
    ASSERT_NE(svg, nullptr);
    double w = 0, h = 0;
    jsvg_get_size(svg, &w, &h);
    EXPECT_EQ(w, 4.0);
    jsvg_destroy(svg);
    const std::string linked = "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                               "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><image "
                               "xlink:href=\"/dev/zero\" width=\"5\" height=\"5\"/></svg>";
    svg = jsvg_create_from_xmlstring(linked.c_str());
    ASSERT_NE(svg, nullptr);
    jsvg_destroy(svg);
    std::string laughs = "<!DOCTYPE svg [<!ENTITY a \"aaaaaaaaaa\">";
    for (char c = 'b'; c <= 'j'; c++) {
        laughs += std::string("<!ENTITY ") + c + " \"";
        for (int i = 0; i < 10; i++)
            laughs += std::string("&") + static_cast<char>(c - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><svg xmlns=\"http://www.w3.org/2000/svg\"><text>&j;</text></svg>";
    jsvg_destroy(jsvg_create_from_xmlstring(laughs.c_str())); // nothing is expanded
}

TEST(Jsvg, FilesAndResources) {
    TempFolder temp;
    temp.write("icon.svg", kRect);
    t_pathid path = 0;
    char name[MAX_PATH_CHARS] = {};
    path_frompathname(temp.full("icon.svg").c_str(), &path, name);
    t_jsvg *svg = jsvg_create_from_file("icon.svg", path);
    ASSERT_NE(svg, nullptr);
    jsvg_destroy(svg);
    EXPECT_EQ(jsvg_create_from_file("none.svg", path), nullptr);
    EXPECT_EQ(jsvg_create_from_resource(nullptr, "icon.svg"), nullptr);
}

} // namespace

namespace {

TEST(Jsvg, TextThatIsNotUtf8IsReadSafely) {
    const char *cases[] = {"\xff\xfe<svg/>", "<svg>\xe2\x82", "<svg><rect width=\"\xc3\"/></svg>",
                           "<\xf4\x90\x80\x80",
                           "<svg xmlns=\"http://www.w3.org/2000/svg\">"
                           "<text>\xed\xa0\x80</text></svg>"};
    for (const char *text : cases)
        jsvg_destroy(jsvg_create_from_xmlstring(text));
    t_jfont *font = jfont_create("Ar\xc3", 0, 0, 12);
    t_jtextlayout *tl = jtextlayout_create();
    jtextlayout_set(tl, "ab\xe2\x82", font, 0, 0, 100, 20, 1, 0);
    EXPECT_EQ(jtextlayout_getnumchars(tl), 4); // "a", "b" and a "?" for each stray byte
    jtextlayout_destroy(tl);
    jfont_destroy(font);
}

} // namespace

namespace {

// The text parses into a drawing of that size.
void expect_drawing_size(const std::string &text, double width, double height,
                         const std::string &label) {
    t_jsvg *svg = jsvg_create_from_xmlstring(text.c_str());
    ASSERT_NE(svg, nullptr) << label;
    double w = -1, h = -1;
    jsvg_get_size(svg, &w, &h);
    EXPECT_EQ(w, width) << label;
    EXPECT_EQ(h, height) << label;
    jsvg_destroy(svg);
}

// An embedded image is drawn at the size its element asks for; one whose size, own or asked
// for, is beyond what image bytes may declare is left out with an error before it is decoded or
// rescaled.
TEST(Jsvg, EmbeddedImagesOfAnUnreadableSizeAreLeftOut) {
    const std::string onePixelPng =
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5Erk"
        "Jggg==";
    struct Case {
        const char *size;
        double width, height; // of the drawing; 0 when the image is left out
        const char *error;
    };
    const Case cases[] = {
        {"width=\"2\" height=\"3\"", 2, 3, nullptr},
        {"", 1, 1, nullptr},
        {"width=\"100000\" height=\"100000\"", 0, 0,
         "jgraphics: image of 100000 by 100000 pixels is too large to read"},
        {"width=\"1e30\" height=\"2\"", 0, 0,
         "jgraphics: image of 2147483647 by 2 pixels is too large to read"},
        {"width=\"-9000\" height=\"9000\"", 0, 0,
         "jgraphics: image of 9000 by 9000 pixels is too large to read"},
    };
    for (const Case &c : cases) {
        ConsoleCapture console;
        const std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                 "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><image " +
                                 std::string(c.size) + " xlink:href=\"data:image/png;base64," +
                                 onePixelPng + "\"/></svg>";
        expect_drawing_size(text, c.width, c.height, c.size);
        if (c.error)
            EXPECT_TRUE(console.posted(c.error))
                << c.size << ::testing::PrintToString(console.texts());
        else
            EXPECT_TRUE(console.texts().empty()) << ::testing::PrintToString(console.texts());
    }
}

} // namespace

namespace {

bool anything_drawn(const Canvas &c, int width, int height) {
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            if (c.alpha(x, y) != 0) return true;
    return false;
}

// Text whose glyphs come out under three device pixels tall is not drawn, at whatever mix of
// font size, drawing transform and context scale; larger text is, and a drawing whose text was
// too small for one context draws it in the next that is large enough.
TEST(Jsvg, TextTooSmallToReadIsNotDrawn) {
    struct Case {
        const char *svg;
        double scale; // of the context
        bool drawn;
    };
    const char *tinyAtTheEdge = "<svg><text x=\"14\" y=\"5\" font-size=\"1\">"
                                "HSSSSSSSSSSSSSSSSSSS//www</text></svg>";
    const char *small = "<svg><text x=\"1\" y=\"2\" font-size=\"1\">HWHW</text></svg>";
    const char *squeezed = "<svg><g transform=\"matrix(1 0 0 0.2 0 0)\"><text x=\"1\" y=\"60\" "
                           "font-size=\"12\">HWHW</text></g></svg>";
    const char *normal = "<svg><text x=\"1\" y=\"12\" font-size=\"12\">HWHW</text></svg>";
    const Case cases[] = {
        {tinyAtTheEdge, 1, false}, {small, 1, false},   {small, 4, true},     {small, 1, false},
        {squeezed, 1, false},      {squeezed, 3, true}, {normal, 0.2, false}, {normal, 1, true},
    };
    std::map<const char *, t_jsvg *> drawings;
    for (const Case &c : cases) {
        t_jsvg *&svg = drawings[c.svg];
        if (!svg) svg = jsvg_create_from_xmlstring(c.svg);
        ASSERT_NE(svg, nullptr) << c.svg;
        Canvas canvas(40, 40);
        jgraphics_scale(canvas.g, c.scale, c.scale);
        jsvg_render(svg, canvas.g);
        EXPECT_EQ(anything_drawn(canvas, 40, 40), c.drawn) << c.svg << " at " << c.scale;
    }
    for (auto &[text, svg] : drawings)
        jsvg_destroy(svg);
}

} // namespace

namespace {

// Path data ending in a horizontal or vertical line command without its coordinate, or in
// separators after one, reads as the path before it (the reader stays inside the text: an
// address-checked build catches a read past it).
TEST(Jsvg, PathDataEndingInABareLineCommandReadsAsThePathBeforeIt) {
    const char *endings[] = {"", " h", "h ,", " V\t", " h v , ", "H5 V", " h x ,"};
    for (const char *ending : endings) {
        const std::string text = std::string("<svg><path d=\"M0 0 H10 V8") + ending +
                                 "\" stroke=\"black\" fill=\"none\"/></svg>";
        t_jsvg *svg = jsvg_create_from_xmlstring(text.c_str());
        ASSERT_NE(svg, nullptr) << ending;
        double w = 0, h = 0;
        jsvg_get_size(svg, &w, &h);
        EXPECT_GE(w, 10.0) << ending;
        EXPECT_GE(h, 8.0) << ending;
        EXPECT_LE(w, 12.0) << ending;
        EXPECT_LE(h, 10.0) << ending;
        jsvg_destroy(svg);
    }
}

} // namespace

namespace {

constexpr const char *kSvgOpen = "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                 "xmlns:xlink=\"http://www.w3.org/1999/xlink\">";
constexpr const char *kOnePixelPng =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQ"
    "IAX8jx0gAAAABJRU5ErkJggg==";
constexpr const char *kUsesTooLarge = "jsvg: uses that would make the drawing too large left out";
constexpr const char *kUsesOfThemselves = "jsvg: uses of an element within itself left out";

// Groups g1 to g<levels>, each holding ten uses of the one before, over a group of one rect.
std::string nested_groups_of_uses(int levels) {
    std::string text = "<defs><g id=\"g0\"><rect width=\"1\" height=\"1\"/></g>";
    for (int level = 1; level <= levels; level++) {
        text += "<g id=\"g" + std::to_string(level) + "\">";
        for (int i = 0; i < 10; i++)
            text += "<use xlink:href=\"#g" + std::to_string(level - 1) + "\"/>";
        text += "</g>";
    }
    return text + "</defs><use xlink:href=\"#g" + std::to_string(levels) +
           "\"/><rect width=\"1\" height=\"1\"/>";
}

// A path of many empty segments used again and again, the last use moved far to the right.
std::string long_path_used(int uses) {
    std::string d = "M0 0";
    for (int i = 0; i < 20000; i++)
        d += " h0";
    std::string text = "<defs><path id=\"p\" d=\"" + d + " V1 H2\"/></defs>";
    for (int i = 1; i < uses; i++)
        text += "<use xlink:href=\"#p\"/>";
    return text + "<use xlink:href=\"#p\" transform=\"translate(1000 0)\"/>";
}

// Each use names the one before it, down to a rect, all of them inside nested groups.
std::string chain_of_uses(int length, int groups) {
    std::string text = "<rect id=\"u0\" width=\"3\" height=\"2\"/>";
    for (int i = 1; i <= length; i++)
        text += "<use id=\"u" + std::to_string(i) + "\" xlink:href=\"#u" + std::to_string(i - 1) +
                "\"/>";
    for (int i = 0; i < groups; i++)
        text = "<g>" + text + "</g>";
    return text;
}

// Uses of a rect placed after many empty groups, the last use moved far to the right.
std::string uses_far_down(int groups, int uses) {
    std::string text;
    for (int i = 0; i < groups; i++)
        text += "<g/>";
    text += "<rect id=\"r\" width=\"3\" height=\"2\"/>";
    for (int i = 1; i < uses; i++)
        text += "<use xlink:href=\"#r\"/>";
    return text + "<use xlink:href=\"#r\" transform=\"translate(1000 0)\"/>";
}

std::string image(const char *attributes) {
    return std::string("<image ") + attributes + " xlink:href=\"" + kOnePixelPng + "\"/>";
}

// What a use of another element makes is counted each time the toolkit would make it again:
// embedded-image pixels against the budget of one image, and the elements, attribute text and
// id searches the uses add against caps far above real drawings; uses that would go over, that
// name an element within themselves or nest too deep are left out with one error, and the rest
// of the drawing stays.
TEST(Jsvg, UsesAreCountedEachTimeTheyRepeatAnElement) {
    struct Case {
        const char *name;
        std::string body;
        double width, height; // of the drawing that is left
        const char *error;    // posted once, or nothing posted when null
    };
    const Case cases[] = {
        {"uses of a small image",
         image("id=\"i\" width=\"2\" height=\"3\"") +
             "<use xlink:href=\"#i\" x=\"10\"/>"
             "<use href=\"#i\" x=\"20\"/><use xlink:href=\"#none\"/>",
         12, 3, nullptr},
        {"an image in the definitions used beyond the pixels of one image",
         "<defs>" + image("id=\"i\" width=\"4096\" height=\"8193\"") +
             "</defs><use xlink:href=\"#i\"/><use xlink:href=\"#i\" x=\"5000\"/>",
         4096, 8193, kUsesTooLarge},
        {"a long path used beyond the text the uses may repeat", long_path_used(200), 2, 1,
         kUsesTooLarge},
        {"groups of uses nested beyond the element cap", nested_groups_of_uses(6), 1, 1,
         kUsesTooLarge},
        {"a chain of uses deeper than the toolkit recurses", chain_of_uses(3000, 0), 3, 2,
         kUsesTooLarge},
        {"a chain of uses inside nested groups", chain_of_uses(1000, 200), 3, 2, kUsesTooLarge},
        {"uses searching far down a long document", uses_far_down(20000, 300), 3, 2, kUsesTooLarge},
        {"a use of itself", "<use id=\"a\" xlink:href=\"#a\"/><rect width=\"3\" height=\"2\"/>", 3,
         2, kUsesOfThemselves},
        {"a use of itself by plain link",
         "<use id=\"a\" href=\"#a\"/><rect width=\"3\" height=\"2\"/>", 3, 2, kUsesOfThemselves},
        {"two uses of each other",
         "<use id=\"a\" xlink:href=\"#b\"/><use id=\"b\" xlink:href=\"#a\"/>"
         "<rect width=\"3\" height=\"2\"/>",
         3, 2, kUsesOfThemselves},
        {"a use within the group it names",
         "<g id=\"a\"><rect width=\"3\" height=\"2\"/><use xlink:href=\"#a\"/></g>", 3, 2,
         kUsesOfThemselves},
    };
    for (const Case &c : cases) {
        ConsoleCapture console;
        const std::string text = kSvgOpen + c.body + "</svg>";
        expect_drawing_size(text, c.width, c.height, c.name);
        const std::vector<std::string> expected =
            c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{};
        EXPECT_EQ(console.texts(), expected) << c.name;
    }
}

// An icon made of uses of a shape in its definitions, filled by the use or by a gradient named
// by id, draws every use where its transform puts it.
TEST(Jsvg, AnIconMadeOfUsesDrawsEveryUse) {
    const std::string text =
        std::string(kSvgOpen) +
        "<defs><path id=\"sq\" d=\"M0 0 h4 v4 h-4 z\"/><linearGradient id=\"green\">"
        "<stop offset=\"0\" stop-color=\"#00ff00\"/><stop offset=\"1\" stop-color=\"#00ff00\"/>"
        "</linearGradient></defs>"
        "<use xlink:href=\"#sq\" fill=\"#ff0000\"/>"
        "<use xlink:href=\"#sq\" transform=\"translate(6 0)\" fill=\"#0000ff\"/>"
        "<use xlink:href=\"#sq\" transform=\"translate(12 0)\" fill=\"url(#green)\"/></svg>";
    ConsoleCapture console;
    t_jsvg *svg = jsvg_create_from_xmlstring(text.c_str());
    ASSERT_NE(svg, nullptr);
    Canvas c(20, 8);
    jsvg_render(svg, c.g);
    EXPECT_EQ(c.at(2, 2), 0xffff0000u);
    EXPECT_EQ(c.at(8, 2), 0xff0000ffu);
    EXPECT_EQ(c.at(14, 2), 0xff00ff00u);
    EXPECT_EQ(c.at(5, 2), kClear);
    EXPECT_EQ(c.at(2, 6), kClear);
    EXPECT_TRUE(console.texts().empty()) << ::testing::PrintToString(console.texts());
    jsvg_destroy(svg);
}

} // namespace

namespace {

constexpr const char *kClipsTooLarge =
    "jsvg: clip paths that would make the drawing too large left out";

// Many squares clipped by a clip path of a long path, the last one outside the clip path.
std::string long_clip_path_clipping(int squares) {
    std::string d = "M0 0";
    for (int i = 0; i < 20000; i++)
        d += " h0";
    std::string text =
        "<defs><clipPath id=\"c\"><path d=\"" + d + " H20 V10 H0 Z\"/></clipPath></defs>";
    for (int i = 1; i < squares; i++)
        text += "<rect width=\"4\" height=\"4\" clip-path=\"url(#c)\"/>";
    return text + "<rect x=\"30\" width=\"4\" height=\"4\" clip-path=\"url(#c)\"/>";
}

// A clip path clips what names it, however it is named, without clipping by itself again inside
// its own content; what clip paths make again for each element they clip is counted with what
// uses make, and clip paths that would go over are left out with one error.
TEST(Jsvg, ClipPathsAreCountedEachTimeTheyClip) {
    const std::string square = "<clipPath id=\"c\"><rect width=\"5\" height=\"5\"/></clipPath>";
    struct Case {
        const char *name;
        std::string body;
        int drawnX, drawnY, clearX, clearY; // a point drawn, and one the clip path keeps clear
        const char *error;                  // posted once, or nothing posted when null
    };
    const Case cases[] = {
        {"a square clipping a rect",
         square + "<rect width=\"8\" height=\"8\" clip-path=\"url(#c)\"/>", 2, 2, 6, 6, nullptr},
        {"a square clipping a group by style",
         square + "<g style=\"clip-path: url(#c)\"><rect width=\"8\" height=\"8\"/></g>", 2, 2, 6,
         6, nullptr},
        {"a clip path clipping its own content",
         "<defs><clipPath id=\"c\"><g><rect width=\"5\" height=\"5\" clip-path=\"url(#c)\"/></g>"
         "</clipPath></defs><rect width=\"8\" height=\"8\" clip-path=\"url(#c)\"/>",
         2, 2, 6, 6, nullptr},
        {"a clip path whose content inherits it from the root",
         "<svg clip-path=\"url(#c)\"><defs><clipPath id=\"c\"><g><rect width=\"5\" height=\"5\"/>"
         "</g></clipPath></defs><rect width=\"8\" height=\"8\"/></svg>",
         2, 2, 6, 6, nullptr},
        {"a clip path named again by a style sheet's class inside it",
         "<style>.k{clip-path:url(#c)}</style><defs><clipPath id=\"c\"><g><rect class=\"k\" "
         "width=\"5\" height=\"5\"/></g></clipPath></defs><rect class=\"k\" width=\"8\" "
         "height=\"8\"/>",
         2, 2, 6, 6, nullptr},
        {"a long clip path clipping beyond the text it may repeat", long_clip_path_clipping(200),
         32, 2, 2, 6, kClipsTooLarge},
    };
    for (const Case &c : cases) {
        ConsoleCapture console;
        const std::string text = kSvgOpen + c.body + "</svg>";
        t_jsvg *svg = jsvg_create_from_xmlstring(text.c_str());
        ASSERT_NE(svg, nullptr) << c.name;
        Canvas canvas(40, 10);
        jsvg_render(svg, canvas.g);
        EXPECT_EQ(canvas.at(c.drawnX, c.drawnY), kOpaqueBlack) << c.name;
        EXPECT_EQ(canvas.at(c.clearX, c.clearY), kClear) << c.name;
        const std::vector<std::string> expected =
            c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{};
        EXPECT_EQ(console.texts(), expected) << c.name;
        jsvg_destroy(svg);
    }
}

// A shape whose gradient comes out longer than any drawing reaches draws the colours near the
// gradient's start, again at the next draw; an ordinary gradient draws its whole ramp.
TEST(Jsvg, GradientsFarLongerThanAnyDrawingDrawTheirNearColours) {
    auto ramp_to = [](const char *x2) {
        return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\"><defs><linearGradient "
                           "id=\"g\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" "
                           "x2=\"") +
               x2 +
               "\" y2=\"0\"><stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" "
               "stop-color=\"blue\"/></linearGradient></defs><rect x=\"0\" y=\"0\" "
               "width=\"100\" height=\"10\" fill=\"url(#g)\" stroke=\"url(#g)\"/></svg>";
    };
    const std::string huge = ramp_to("1e9"), plain = ramp_to("100");
    const std::string circle = "<svg xmlns=\"http://www.w3.org/2000/svg\"><defs><linearGradient "
                               "id=\"g\"><stop offset=\"0\" stop-color=\"red\"/><stop "
                               "offset=\"1\" stop-color=\"blue\"/></linearGradient></defs>"
                               "<circle cx=\"50\" cy=\"50\" r=\"400000000\" "
                               "fill=\"url(#g)\"/></svg>";
    auto red = [](const Canvas &c, int x, int y) { return (c.at(x, y) >> 16) & 0xff; };
    auto blue = [](const Canvas &c, int x, int y) { return c.at(x, y) & 0xff; };

    t_jsvg *svg = jsvg_create_from_xmlstring(huge.c_str());
    ASSERT_NE(svg, nullptr);
    for (int draw = 0; draw < 2; draw++) {
        Canvas far(100, 10);
        jsvg_render(svg, far.g);
        for (int x : {1, 50, 98}) {
            EXPECT_EQ(far.alpha(x, 5), 255) << draw << " at " << x;
            EXPECT_GT(red(far, x, 5), 250u) << draw << " at " << x;
        }
    }
    jsvg_destroy(svg);

    svg = jsvg_create_from_xmlstring(circle.c_str());
    ASSERT_NE(svg, nullptr);
    Canvas big(100, 100);
    jsvg_render(svg, big.g);
    EXPECT_EQ(big.alpha(50, 50), 255);
    jsvg_destroy(svg);

    svg = jsvg_create_from_xmlstring(plain.c_str());
    ASSERT_NE(svg, nullptr);
    Canvas ramp(100, 10);
    jsvg_render(svg, ramp.g);
    EXPECT_GT(red(ramp, 1, 5), 240u);
    EXPECT_GT(blue(ramp, 98, 5), 240u);
    jsvg_destroy(svg);
}

} // namespace
