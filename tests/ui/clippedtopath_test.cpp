// A component shown cut to an outline: what it paints, which points hit it, and where the mouse
// events it hands on arrive, on a window of the X display.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

#include "ui/lookandfeel/clippedtopathcomponent.h"

namespace {

// Fills its area with one colour and counts presses and releases, so a test reads from pixels
// where it was painted and from the counters where the mouse went. The last press is kept in this
// component's own coordinates, whatever its place in the window.
struct ClipFill : juce::Component {
    explicit ClipFill(juce::Colour c) : colour(c) {}
    void paint(juce::Graphics &g) override { g.fillAll(colour); }
    void mouseDown(const juce::MouseEvent &e) override {
        ++downs;
        lastDown = e.getPosition();
    }
    void mouseUp(const juce::MouseEvent &) override { ++ups; }
    juce::Colour colour;
    int downs = 0;
    int ups = 0;
    juce::Point<int> lastDown;
};

// A white window with, below the clipped component, a blue component of the same place, and
// red content in the clipped component at (20, 30), 120 x 100.
class ClippedToPathTest : public ::testing::Test {
  protected:
    // The order of adding matters: the clipped component goes in after the blue one and so lies in
    // front of it at the same bounds. The blue one can get a click only where the hit test of the
    // clipped one refuses the point. The window goes on the desktop because click() needs its
    // peer.
    void SetUp() override {
        window.setBounds(100, 100, 200, 180);
        window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        window.setVisible(true);
        below.setBounds(20, 30, 120, 100);
        window.addAndMakeVisible(below);
        clipped.setBounds(20, 30, 120, 100);
        window.addAndMakeVisible(clipped);
        clipped.setContentComponent(&content);
    }
    void TearDown() override { window.removeFromDesktop(); }

    // Presses and releases the real mouse at p of the window, through the window's peer.
    void click(juce::Point<int> p) {
        // The point is relative to the window, which is also what its peer expects. Three events
        // with rising times are sent: a move that brings the mouse there with no button down, the
        // press, and the release. A missing peer ends this function but not the test that called
        // it.
        juce::ComponentPeer *peer = window.getPeer();
        ASSERT_NE(peer, nullptr);
        const auto type = juce::MouseInputSource::InputSourceType::mouse;
        const juce::int64 t = juce::Time::currentTimeMillis();
        const juce::Point<float> at = p.toFloat();
        const auto none = juce::ModifierKeys();
        const auto left = none.withFlags(juce::ModifierKeys::leftButtonModifier);
        peer->handleMouseEvent(type, at, none, 0.0f, 0.0f, t);
        peer->handleMouseEvent(type, at, left, 0.0f, 0.0f, t + 1);
        peer->handleMouseEvent(type, at, none, 0.0f, 0.0f, t + 2);
    }

    juce::Component window;
    ClipFill below{juce::Colours::blue};
    ClippedToPathComponent clipped;
    ClipFill content{juce::Colours::red};
};

struct WhiteBack : juce::Component {
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::white); }
};

// An image of a white background of the size with red content clipped to the path at the place.
juce::Image clippedtopath_snapshot(juce::Rectangle<int> size, juce::Rectangle<int> place,
                                   const juce::Path &path) {
    // Nothing here needs the desktop, since a snapshot paints the component and its children
    // straight into an image. At scale 1 one pixel is one unit. The path is in the coordinates of
    // the clipped component: with the place at (20, 30), its point (20, 15) shows at pixel (40,
    // 45).
    WhiteBack back;
    back.setBounds(size);
    ClippedToPathComponent clipped;
    ClipFill content(juce::Colours::red);
    clipped.setContentComponent(&content);
    clipped.setBounds(place);
    back.addAndMakeVisible(clipped);
    clipped.setClipPath(path);
    return back.createComponentSnapshot(back.getLocalBounds(), true, 1.0f);
}

juce::Path clippedtopath_rectangle() {
    juce::Path p;
    p.addRectangle(20.0f, 15.0f, 60.0f, 50.0f);
    return p;
}
juce::Path clippedtopath_ellipse() {
    juce::Path p;
    p.addEllipse(10.0f, 10.0f, 100.0f, 80.0f);
    return p;
}
juce::Path clippedtopath_triangle() {
    juce::Path p;
    p.addTriangle(10.0f, 90.0f, 60.0f, 10.0f, 110.0f, 90.0f);
    return p;
}
// Spans 5 to 115 and 5 to 95, so that a stroke reaching 2.5 past the outline still fits a
// component of 120 x 100.
juce::Path clippedtopath_rounded() {
    juce::Path p;
    p.addRoundedRectangle(5.0f, 5.0f, 110.0f, 90.0f, 5.0f);
    return p;
}

// Holds a function and not a path, so each path is built when its case runs. A lambda without
// captures converts to the same pointer type, which the empty case uses.
struct ClipPathCase {
    const char *name;
    juce::Path (*make)();
};

TEST(ClippedToPathPaint, OnlyTheInsideOfThePathShowsTheContentAndTheRestIsLeftAlone) {
    const ClipPathCase cases[] = {
        {"rectangle", clippedtopath_rectangle}, {"ellipse", clippedtopath_ellipse},
        {"triangle", clippedtopath_triangle},   {"rounded rectangle", clippedtopath_rounded},
        {"empty", [] { return juce::Path(); }},
    };
    for (const ClipPathCase &c : cases) {
        SCOPED_TRACE(c.name);
        const juce::Path path = c.make();
        // The background is larger than the component on all four sides, so paint that strays over
        // the component's edge counts as wrong too.
        const juce::Image shot = clippedtopath_snapshot({0, 0, 160, 140}, {20, 30, 120, 100}, path);
        // The outline is stroked 5 wide along the path: pixels nearer than 4 to it are the
        // stroke's, every other one is the content's (inside) or the background's (outside).
        juce::Path near;
        // A band of 8 covers 4 on each side of the outline. The stroke itself covers 2.5, which
        // leaves 1.5 for blended edge pixels that are neither pure red nor pure white. An empty
        // path gives an empty band, so then no pixel is skipped.
        juce::PathStrokeType(8.0f).createStrokedPath(near, path);
        int inside = 0, wrongInside = 0, wrongOutside = 0;
        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = 0; x < shot.getWidth(); ++x) {
                // The centre of the pixel in the component's coordinates: pixel (20, 30) of the
                // image is the point (0.5, 0.5) of the component.
                const juce::Point<float> local(static_cast<float>(x - 20) + 0.5f,
                                               static_cast<float>(y - 30) + 0.5f);
                if (near.contains(local)) continue;
                const juce::Colour pixel = shot.getPixelAt(x, y);
                if (path.contains(local)) {
                    ++inside;
                    wrongInside += pixel != juce::Colours::red ? 1 : 0;
                } else {
                    wrongOutside += pixel != juce::Colours::white ? 1 : 0;
                }
            }
        EXPECT_EQ(wrongInside, 0);
        EXPECT_EQ(wrongOutside, 0);
        // Guards against a hollow pass: if no pixel counted as inside, both error counts would be
        // 0 without any content having been seen. Only the empty path may have none.
        EXPECT_EQ(inside > 0, !path.isEmpty());
    }
}

TEST(ClippedToPathPaint, TheOutlineIsAFiveWideGreyStroke) {
    // The rectangle spans x from 20 to 80 and y from 15 to 65.
    const juce::Image shot =
        clippedtopath_snapshot({0, 0, 120, 100}, {0, 0, 120, 100}, clippedtopath_rectangle());
    const juce::Colour grey(128, 128, 128);
    // Across the left edge at y 40: background, 5 grey pixels centred on x = 20, content.
    EXPECT_EQ(shot.getPixelAt(16, 40), juce::Colours::white);
    // The stroke covers x from 17.5 to 22.5. Pixels 18 to 21 lie wholly in it, while 17 and 22 are
    // half covered and blended, so those two are not compared.
    for (int x = 18; x <= 21; ++x)
        EXPECT_EQ(shot.getPixelAt(x, 40), grey) << x;
    EXPECT_EQ(shot.getPixelAt(23, 40), juce::Colours::red);
}

TEST(ClippedToPathPaint, AZeroSizedComponentPaintsNothing) {
    // It gets no bounds and so stays 0 x 0. paint() is called by hand below, as JUCE would not
    // paint a component without area.
    ClippedToPathComponent clipped;
    ClipFill content(juce::Colours::red);
    clipped.setContentComponent(&content);
    clipped.setClipPath(clippedtopath_rectangle());
    juce::Image image(juce::Image::ARGB, 100, 80, true);
    {
        // The scope ends the drawing before the pixels are read. The image was created cleared, so
        // an ARGB of 0 means untouched.
        juce::Graphics g(image);
        clipped.paint(g);
    }
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ(image.getPixelAt(x, y).getARGB(), 0u) << x << "," << y;
}

TEST_F(ClippedToPathTest, OnlyPointsInsideThePathHitTheComponent) {
    clipped.setClipPath(clippedtopath_ellipse()); // centre (60, 50), radii 50 and 40
    struct Point {
        int x, y;
        bool hits;
    };
    // In the component's coordinates. (15, 50) is 45 left of the centre, within the radius of 50,
    // and (60, 12) is 38 above it, within 40. (60, 95) is 45 below and misses although it is still
    // in the component's rectangle. The last two lie outside the rectangle altogether.
    const Point points[] = {
        {60, 50, true},   {15, 50, true},  {60, 12, true},  {2, 2, false},
        {115, 95, false}, {60, 95, false}, {-5, 50, false}, {200, 50, false},
    };
    for (const Point &p : points)
        EXPECT_EQ(clipped.hitTest(p.x, p.y), p.hits) << p.x << "," << p.y;

    // An empty path means that nothing is hit, not that the whole rectangle is.
    clipped.setClipPath(juce::Path());
    for (const Point &p : points)
        EXPECT_FALSE(clipped.hitTest(p.x, p.y)) << p.x << "," << p.y;
}

TEST_F(ClippedToPathTest, TheContentFillsTheHolderAndTheHolderPeerStandsInTheComponentsPlace) {
    EXPECT_EQ(content.getBounds(), juce::Rectangle<int>(0, 0, 120, 100));
    EXPECT_EQ(content.getParentComponent(), &clipped.getHolder());
    // The new size must reach the holder and the content without the content being set again.
    clipped.setSize(90, 70);
    EXPECT_EQ(clipped.getHolder().getBounds().withZeroOrigin(), juce::Rectangle<int>(90, 70));
    EXPECT_EQ(content.getBounds(), juce::Rectangle<int>(0, 0, 90, 70));

    juce::ComponentPeer *peer = clipped.getHolderPeer();
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(clipped.getHolder().getPeer(), peer);
    EXPECT_EQ(peer->getNativeHandle(), nullptr);
    EXPECT_EQ(peer->getBounds(), clipped.getScreenBounds());
    EXPECT_EQ(peer->localToGlobal(juce::Point<float>(3.0f, 4.0f)),
              clipped.localPointToGlobal(juce::Point<float>(3.0f, 4.0f)));
    // The frame size is optional, so its presence is asserted before it is read.
    const auto frame = peer->getFrameSizeIfPresent();
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, juce::BorderSize<int>());
    EXPECT_FALSE(peer->isMinimised());
    EXPECT_FALSE(peer->isFullScreen());
    peer->setBounds({0, 0, 10, 10}, false); // ignored
    EXPECT_EQ(peer->getBounds(), clipped.getScreenBounds());
}

TEST_F(ClippedToPathTest, AClickInsideThePathReachesTheContentAndOutsideItWhatLiesBelow) {
    clipped.setClipPath(clippedtopath_ellipse());
    // The component's origin plus a point of the path: (80, 80) in the window must arrive at the
    // content as (60, 50).
    click({20 + 60, 30 + 50});
    EXPECT_EQ(content.downs, 1);
    EXPECT_EQ(content.ups, 1);
    EXPECT_EQ(content.lastDown, juce::Point<int>(60, 50));
    EXPECT_EQ(below.downs, 0);

    click({20 + 2, 30 + 2}); // in the component's rectangle, outside the ellipse
    EXPECT_EQ(content.downs, 1);
    EXPECT_EQ(below.downs, 1);
    EXPECT_EQ(below.lastDown, juce::Point<int>(2, 2));
}

TEST(ClippedToPathLifetime, DeletingTheComponentLeavesTheContentAliveAndLoose) {
    ClipFill content(juce::Colours::red);
    const int desktopCount = juce::Desktop::getInstance().getNumComponents();
    {
        ClippedToPathComponent clipped;
        // The component puts one more on the desktop as soon as it is made, before it has any
        // content, and must take it off again when it goes.
        EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), desktopCount + 1);
        clipped.setContentComponent(&content);
        ClipFill other(juce::Colours::green);
        clipped.setContentComponent(&other); // the first content is taken out, not deleted
        EXPECT_EQ(content.getParentComponent(), nullptr);
        // Puts the first content back, so that the component is destroyed while it holds it.
        // Otherwise the check after the scope would only repeat the one above.
        clipped.setContentComponent(&content);
    }
    EXPECT_EQ(content.getParentComponent(), nullptr);
    EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), desktopCount);
}

} // namespace
