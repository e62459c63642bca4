// patcher holders: a patcher view in the holder's rounded window, played through its owner's
// answers; and a patcher view as a popup dropped under a toolbar item of its owner's window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcherview/holder/jpatcherholder.h"
#include "runtime/host/nativecall.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcherview/canvas_test_support.h"
#include "tests/ui/xstacking_test_support.h"
#include "ui/holder/jpopupholder.h"
#include "ui/ui_init.h"
#include "vek_dictionary.h"

using namespace canvastest;

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// The bounds are loose, so that pixels blended at the edge of an outline still count.
bool is_blue(juce::Colour c) {
    return c.getBlue() > 150 && c.getRed() < 120;
}

bool is_white(juce::Colour c) {
    return c.getAlpha() > 200 && c.getBrightness() > 0.9f;
}

bool is_dark(juce::Colour c) {
    return c.getAlpha() > 150 && c.getBrightness() < 0.2f;
}

// Counts even the faintest paint, which lets a test show that an area was left empty.
bool is_opaque(juce::Colour c) {
    return c.getAlpha() > 0;
}

// What the test owner answers and what the owner and the target heard, in order.
struct HolderScript {
    // The answer to a press: 0 ignores it, -1 passes it on to the box, and 1 takes the choice and
    // closes the holder.
    t_atom_long click = 0;
    // The answer to a key: 0 leaves it unused, 1 takes the choice, and a box object moves the
    // highlight to that box.
    t_atom key{};
    t_symbol *track = nullptr;
    t_atom_long count = 0;
    std::vector<std::string> heard;
};

// The methods of the scripted objects are plain functions that cannot see the fixture, so the
// answers and the log are shared through this one static object. SetUp resets it.
HolderScript &script() {
    static HolderScript s;
    return s;
}

// Keeps the two failures apart in the log: "none" for no box, "?" for a box without a label.
std::string label_of(const t_atom *av) {
    auto *box = static_cast<t_object *>(atom_getobj(av));
    if (!box) return "none";
    t_symbol *l = object_attr_getsym(box, S("label"));
    return l ? l->s_name : "?";
}

// One function serves both click messages, and the logged name s tells which one came. The box is
// the third argument. The answer goes out through rv, not through the returned pointer.
void *owner_click(t_object *, t_symbol *s, t_atom_long ac, t_atom *av, t_atom *rv) {
    script().heard.push_back(std::string(s->s_name) + " " + (ac >= 3 ? label_of(av + 2) : ""));
    atom_setlong(rv, script().click);
    return nullptr;
}

// Without a caption rv is left untouched, which counts as no answer.
void *owner_track(t_object *, t_symbol *, t_atom_long, t_atom *, t_atom *rv) {
    if (script().track) atom_setsym(rv, script().track);
    return nullptr;
}

void *owner_key(t_object *, t_symbol *, t_atom_long ac, t_atom *av, t_atom *rv) {
    // The fourth argument is logged as a number. The tests check just the front of this entry, so
    // its value does not matter to them.
    script().heard.push_back("keyaction " + (ac >= 4 ? std::to_string(atom_getlong(av + 3)) : ""));
    *rv = script().key;
    return nullptr;
}

// The text differs from the "pick me" that the tests let trackaction answer, so a caption shows
// which of the two messages it came from.
void *owner_caption(t_object *, t_symbol *, t_atom_long, t_atom *, t_atom *rv) {
    atom_setsym(rv, S("picked"));
    return nullptr;
}

void *owner_count(t_object *, t_symbol *, t_atom_long, t_atom *, t_atom *rv) {
    atom_setlong(rv, script().count);
    return nullptr;
}

void *owner_invis(t_object *) {
    script().heard.push_back("invisaction");
    return nullptr;
}

void *target_show(t_object *, t_ptr_int on) {
    script().heard.push_back("showtarget " + std::to_string(on));
    return nullptr;
}

// The class is registered on the first call for a name and found again afterwards, since classes
// outlast a single test. The target flag counts only on that first call, so a name must always be
// used with the same flag.
t_object *new_scripted(const char *name, bool target) {
    if (!class_findbyname(S("nobox"), S(name))) {
        t_class *c = class_new(name, nullptr, nullptr, sizeof(t_object), nullptr, 0, 0);
        if (target) {
            class_addmethod(c, as_method(target_show), "showtarget", ATOM_CCALL, 0);
        } else {
            // Methods that answer through rv are added with ATOM_LISTRESULT and take an atom list;
            // invisaction and showtarget are plain calls with ATOM_CCALL.
            for (const char *m : {"clickaction", "doubleclickaction"})
                class_addmethod(c, as_method(owner_click), m, ATOM_LISTRESULT, 0);
            class_addmethod(c, as_method(owner_track), "trackaction", ATOM_LISTRESULT, 0);
            class_addmethod(c, as_method(owner_key), "keyaction", ATOM_LISTRESULT, 0);
            class_addmethod(c, as_method(owner_caption), "caption", ATOM_LISTRESULT, 0);
            class_addmethod(c, as_method(owner_count), "specialcount", ATOM_LISTRESULT, 0);
            class_addmethod(c, as_method(owner_invis), "invisaction", ATOM_CCALL, 0);
        }
        class_register(S("nobox"), c);
    }
    return static_cast<t_object *>(object_alloc(class_findbyname(S("nobox"), S(name))));
}

// The order of the arguments is view, target, owner. A null entry is passed on as a null object,
// which the refusal test uses to leave out the target.
t_object *new_holder(std::vector<t_object *> args) {
    std::vector<t_atom> av(args.size());
    for (size_t i = 0; i < args.size(); ++i)
        atom_setobj(&av[i], args[i]);
    return static_cast<t_object *>(object_new_typed(
        S("nobox"), S("jpatcherholder"), static_cast<t_atom_long>(av.size()), av.data()));
}

// A locked view of a patcher with box "a" at (10, 10, 40, 20) and box "b" at (100, 60, 40, 20),
// held in a holder at (200, 200, 300, 200) whose owner and target are the scripted objects.
class PatcherHolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The script and the message log are static, so answers and entries of an earlier test
        // would otherwise leak into this one.
        script() = HolderScript{};
        messages().clear();
        patcher = new_patcher();
        a = new_box(patcher, "a", 10, 10, 40, 20);
        b = new_box(patcher, "b", 100, 60, 40, 20);
        view = new_view(patcher);
        set_locked(view, true);
        owner = new_scripted("hldtest_owner", false);
        target = new_scripted("hldtest_target", true);
        holder = new_holder({view, target, owner});
        ASSERT_NE(holder, nullptr);
        window = jpatcherholder_window(holder);
        ASSERT_NE(window, nullptr);
        t_rect r{200, 200, 300, 200};
        object_method(holder, S("setrect"), &r);
        screen = window->getClickScreen();
        ASSERT_NE(screen, nullptr);
    }
    void TearDown() override {
        // The holder shows the view's component and calls the owner and the target, so it goes
        // first, while all three still exist.
        object_free(holder);
        object_free(view);
        object_free(patcher);
        object_free(owner);
        object_free(target);
    }
    // The screen's point over the middle of the box.
    juce::Point<int> over(t_object *box) {
        // The point is taken through the box's component, so it stays right wherever the screen
        // lies. For b, at (100, 60, 40, 20), it is (120, 70).
        BoxComponent *c = patchercomponent(view).getBoxComponent(box);
        return screen->getLocalPoint(c, c->getLocalBounds().getCentre());
    }

    t_object *patcher = nullptr, *a = nullptr, *b = nullptr, *view = nullptr;
    t_object *owner = nullptr, *target = nullptr, *holder = nullptr;
    // Both are taken from the holder and must not be used once the holder is freed.
    JPatcherHolderComponent *window = nullptr;
    PatcherClickScreen *screen = nullptr;
};

TEST(PatcherHolder, NeedsAViewATargetAndAnOwner) {
    t_object *patcher = new_patcher();
    t_object *view = new_view(patcher);
    t_object *other = new_scripted("hldtest_target", true);
    // Two arguments leave out the owner, and the next line has a null target. In both cases no
    // object is made, so there is nothing to free.
    EXPECT_EQ(new_holder({view, other}), nullptr);
    EXPECT_EQ(new_holder({view, nullptr, other}), nullptr);
    object_free(other);
    object_free(view);
    object_free(patcher);
}

TEST_F(PatcherHolderTest, ItShowsThePatcherComponentInItsRoundedWindow) {
    EXPECT_EQ(window->getName(), "PatcherHolder");
    EXPECT_EQ(window->getContentComponent(), &patchercomponent(view));
    // The click screen is a child of the patcher component and covers it completely, so it
    // receives the mouse before the boxes do.
    EXPECT_EQ(screen->getParentComponent(), &patchercomponent(view));
    EXPECT_EQ(screen->getBounds(), patchercomponent(view).getLocalBounds());
    EXPECT_TRUE(window->isAlwaysOnTop());
    t_rect r{};
    object_method(holder, S("getrect"), &r);
    EXPECT_EQ(juce::Rectangle<double>(r.x, r.y, r.width, r.height),
              juce::Rectangle<double>(200, 200, 300, 200));
    object_method(holder, S("vis"));
    EXPECT_TRUE(window->isOnDesktop());
    EXPECT_TRUE(window->isCurrentlyModal());
    // The look of a box in the holder is that of the view: the blue outline of the test box.
    const juce::Image shot = window->createComponentSnapshot(window->getLocalBounds(), true);
    // (100, 70) is the middle of b's left edge on the canvas. It is converted because the window's
    // frame shifts the content, and a few pixels around it are searched for the outline.
    const juce::Point<int> edge =
        window->getLocalPoint(&patchercomponent(view), juce::Point<int>(100, 70));
    EXPECT_GT(count_pixels(shot, juce::Rectangle<int>(edge.x - 2, edge.y - 5, 5, 10), is_blue), 0);
    object_method(holder, S("invis"));
    EXPECT_FALSE(window->isOnDesktop());
}

TEST_F(PatcherHolderTest, APressTheOwnerIgnoresDoesNothingToTheBoxButAnEmptySpotDragsTheWindow) {
    script().click = 0;
    const juce::Point<int> p = over(b);
    screen->mouseDown(event_at(*screen, p));
    screen->mouseUp(event_at(*screen, p));
    // The owner is asked once, on the press. With the answer 0 the box hears nothing, neither the
    // press nor the release.
    EXPECT_EQ(script().heard, (std::vector<std::string>{"clickaction b"}));
    EXPECT_TRUE(messages().empty());
    const juce::Point<int> before = window->getPosition();
    // (250, 150) lies on neither box. The owner is not asked at all, so its log keeps one entry,
    // and the drag by (20, 10) moves the window by the same amount.
    screen->mouseDown(event_at(*screen, {250, 150}));
    screen->mouseDrag(drag_event(*screen, {270, 160}, {250, 150}, {}));
    EXPECT_EQ(script().heard.size(), 1u);
    EXPECT_EQ(window->getPosition() - before, juce::Point<int>(20, 10));
}

TEST_F(PatcherHolderTest, AnOwnerThatLetsTheBoxHandleThePressForwardsIt) {
    script().click = -1;
    const juce::Point<int> p = over(a);
    screen->mouseDown(event_at(*screen, p));
    screen->mouseUp(event_at(*screen, p));
    ASSERT_GE(messages().size(), 2u);
    // rfind with position 0 tests for a prefix, so the rest of the message may vary. The press has
    // to be the first message and the release the last; others may come between.
    EXPECT_EQ(messages()[0].rfind("a mousedown", 0), 0u) << messages()[0];
    EXPECT_EQ(messages().back().rfind("a mouseup", 0), 0u) << messages().back();
}

TEST_F(PatcherHolderTest, AClickAnsweredOneTellsTheOwnerHidesTheViewAndTellsTheTarget) {
    script().click = 1;
    // The view is marked visible first, so that the 0 checked at the end is a change made by the
    // click.
    object_attr_setchar(view, S("visible"), 1);
    screen->mouseDown(event_at(*screen, over(a)));
    // The order matters: the owner hears of the hiding before the target is told to hide. All this
    // happens on the press, without waiting for the release.
    EXPECT_EQ(script().heard,
              (std::vector<std::string>{"clickaction a", "invisaction", "showtarget 0"}));
    EXPECT_EQ(object_attr_getchar(view, S("visible")), 0);
}

TEST_F(PatcherHolderTest, AClickOutsideTheModalWindowClosesItWithoutTellingTheOwner) {
    object_method(holder, S("vis"));
    // The toolkit calls this when a click lands outside a modal window; calling it directly needs
    // no real click. Unlike a choice or a loss of the keyboard, it sends no invisaction.
    window->inputAttemptWhenModal();
    EXPECT_EQ(script().heard, (std::vector<std::string>{"showtarget 0"}));
    EXPECT_FALSE(window->isOnDesktop());
    EXPECT_FALSE(window->isCurrentlyModal());
}

// The X server gives the keyboard to another program's window, as a click into it does.
TEST_F(PatcherHolderTest, TheKeyboardGoingToAnotherProgramClosesItAndTellsTheOwner) {
    object_attr_setchar(view, S("visible"), 1);
    object_method(holder, S("vis"));
    // The window manager gives a window the keyboard once it shows; here the test does.
    const auto own = reinterpret_cast<std::uintptr_t>(window->getPeer()->getNativeHandle());
    // The request is repeated while the message loop runs, because a window can take the keyboard
    // only once the server has really shown it.
    ASSERT_TRUE(run_loop_until([own] { return xstacking_focus(own); }, 10000));
    // The server reports in order: once the toolkit has heard of a move made now, it has heard
    // that the window has the keyboard, which it must know before it can hear of the loss.
    ASSERT_TRUE(xdotool_placewindow(*window, window->getBounds().translated(10, 10)));
    // Proves that the holder is still open and silent, so the closing that follows comes from the
    // loss of the keyboard and not from the steps before it.
    EXPECT_TRUE(window->isOnDesktop());
    EXPECT_TRUE(script().heard.empty());
    // The foreign window lies at (600, 600), clear of the holder, which ends near (510, 410).
    const std::uintptr_t elsewhere = xstacking_openwindow(600, 600, 100, 100);
    ASSERT_TRUE(xstacking_focus(elsewhere));
    EXPECT_TRUE(run_loop_until([this] { return !window->isOnDesktop(); }, 10000));
    xstacking_closewindow(elsewhere);
    EXPECT_EQ(script().heard, (std::vector<std::string>{"invisaction", "showtarget 0"}));
    EXPECT_FALSE(window->isCurrentlyModal());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(object_attr_getchar(view, S("visible")), 0);
}

TEST_F(PatcherHolderTest, HoveringABoxHighlightsItWithTheOwnersCaptionAndCountBadge) {
    script().track = S("pick me");
    script().count = 7;
    screen->mouseMove(event_at(*screen, over(b)));
    EXPECT_EQ(screen->getHighlightedBox(), b);
    EXPECT_EQ(screen->getCaption(), S("pick me"));
    ASSERT_NE(screen->getBadge(), nullptr);
    EXPECT_EQ(screen->getBadge()->getCount(), 7);
    // The badge sits centred on the top edge of the box.
    const juce::Rectangle<int> badge = screen->getBadge()->getBounds();
    // b is at (100, 60, 40, 20): its middle is x 120 and its top edge y 60. One pixel of rounding
    // is allowed.
    EXPECT_NEAR(badge.getCentreX(), 120, 1);
    EXPECT_NEAR(badge.getCentreY(), 60, 1);
    // The white outline 4 pixels around the box (96, 56, 48, 28), and the caption's dark
    // ground 6 pixels below the box; nothing above the outline.
    const juce::Image shot = screen->createComponentSnapshot(screen->getLocalBounds(), false);
    // The strip reaches from y 54 to 58 and so contains the top of the outline at 56. A line
    // across the box's width of 40 gives at least 40 white pixels.
    EXPECT_GE(count_pixels(shot, {100, 54, 40, 4}, is_white), 40);
    // The box ends at y 80, so the caption's ground begins at 86; the area starts at 88 to be
    // safely inside it.
    EXPECT_GT(count_pixels(shot, {90, 88, 60, 14}, is_dark), 100);
    EXPECT_EQ(count_pixels(shot, {90, 30, 60, 20}, is_opaque), 0);
    // This point is on no box, so both the highlight and its badge must go.
    screen->mouseMove(event_at(*screen, {300, 190}));
    EXPECT_EQ(screen->getHighlightedBox(), nullptr);
    EXPECT_EQ(screen->getBadge(), nullptr);
}

TEST_F(PatcherHolderTest, AMouseMoveRightAfterAKeyLeavesTheHighlight) {
    script().track = S("pick me");
    script().key = {};
    atom_setlong(&script().key, 0);
    EXPECT_FALSE(screen->keyPressed(juce::KeyPress('x')));
    // The move is over b and the owner has a caption ready, yet nothing lights up: a key just
    // pressed holds off the mouse moves that follow it, so that the pointer does not undo a choice
    // made by keys. Nothing may delay the test between these two calls.
    screen->mouseMove(event_at(*screen, over(b)));
    EXPECT_EQ(screen->getHighlightedBox(), nullptr);
}

TEST_F(PatcherHolderTest, TabThatTheOwnerLeavesClearsTheHighlightAndIsNotConsumed) {
    script().track = S("pick me");
    script().count = 2;
    screen->mouseMove(event_at(*screen, over(b)));
    ASSERT_EQ(screen->getHighlightedBox(), b);
    // The answer is set after the highlight exists, so the test shows that the tab takes away
    // something that was there.
    atom_setlong(&script().key, 0);
    // False tells the toolkit that the key is still unused, so it can go on to others.
    EXPECT_FALSE(screen->keyPressed(juce::KeyPress(juce::KeyPress::tabKey)));
    EXPECT_EQ(screen->getHighlightedBox(), nullptr);
    EXPECT_EQ(screen->getBadge(), nullptr);
    EXPECT_EQ(script().heard.back().rfind("keyaction", 0), 0u);
}

TEST_F(PatcherHolderTest, AKeyAnsweredWithABoxMovesTheHighlightAndTakesTheOwnersCaption) {
    atom_setobj(&script().key, b);
    EXPECT_TRUE(screen->keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_EQ(screen->getHighlightedBox(), b);
    // A highlight set by a key gets its text from the caption message; the text of trackaction
    // belongs to the mouse.
    EXPECT_EQ(screen->getCaption(), S("picked"));
    // The answer 1 takes the highlighted box as the choice: the key is consumed and the holder
    // closes, telling the target last.
    atom_setlong(&script().key, 1);
    EXPECT_TRUE(screen->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_EQ(script().heard.back(), "showtarget 0");
}

// A popup holder's owner view: its toolbar item lies at (100, 10, 30, 20) on the screen, and
// its component is a window on the desktop.
struct PopupOwner {
    t_object ob;
};

// Returns a reference, so that the fixture can set the pointer which the getcomponent method below
// hands out.
juce::Component *&owner_window() {
    static juce::Component *w = nullptr;
    return w;
}

// Writes x, y, width and height into the caller's array, which must have room for four values.
void *popupowner_itembounds(t_object *, t_symbol *, double *r) {
    r[0] = 100, r[1] = 10, r[2] = 30, r[3] = 20;
    return nullptr;
}

void *popupowner_getcomponent(t_object *, juce::Component **out) {
    *out = owner_window();
    return nullptr;
}

t_object *new_popupowner() {
    if (!class_findbyname(S("nobox"), S("hldtest_popupowner"))) {
        t_class *c =
            class_new("hldtest_popupowner", nullptr, nullptr, sizeof(PopupOwner), nullptr, 0, 0);
        class_addmethod(c, as_method(popupowner_itembounds), "gettoolbaritemscreenbounds",
                        ATOM_CCALL, 0);
        class_addmethod(c, as_method(popupowner_getcomponent), "getcomponent", ATOM_CCALL, 0);
        class_register(S("nobox"), c);
    }
    return static_cast<t_object *>(
        object_alloc(class_findbyname(S("nobox"), S("hldtest_popupowner"))));
}

// A view of a patcher with box "a" shown in a popup holder made with the attributes.
class PopupHolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The holder class must be registered before make asks for it by name.
        jpopupholder_initclass();
        patcher = new_patcher();
        a = new_box(patcher, "a", 10, 10, 40, 20);
        owner = new_popupowner();
        ownerWindow = std::make_unique<juce::Component>();
        ownerWindow->setBounds(300, 300, 200, 100);
        ownerWindow->addToDesktop(0);
        ownerWindow->setVisible(true);
        owner_window() = ownerWindow.get();
    }
    void TearDown() override {
        // The view goes first, while the owner and the window that its popup follows still exist.
        // It is null if a test has already freed it or never made one.
        if (view) object_free(view);
        object_free(patcher);
        object_free(owner);
        // The static pointer outlives the fixture, whose ownerWindow is destroyed with it, so it
        // must not be left pointing there.
        owner_window() = nullptr;
    }
    // Builds the view with its popup holder and takes over the dictionary, which is freed here; a
    // caller must add its own options before the call.
    void make(t_dictionary *dict) {
        t_atom av[3];
        atom_setobj(av, patcher);
        atom_setsym(av + 1, S("jpopupholder"));
        atom_setobj(av + 2, dict);
        view = static_cast<t_object *>(object_new_typed(S("nobox"), S("patcherview"), 3, av));
        dictionary_chuckentry(dict, S("ownerview")); // the dictionary would free the owner
        object_free(dict);
        ASSERT_NE(view, nullptr);
        t_object *window = nullptr;
        // The holder is created along with the view, so it is asked for rather than made. Its
        // object and its component are both kept, as some attributes belong to the holder and not
        // to the view.
        object_method(view, S("getholder"), &window);
        popup = jpopupholder_component(window);
        holderObject = window;
        ASSERT_NE(popup, nullptr);
    }
    // The caller gets a new dictionary and passes it on to make. While the owner is an entry in
    // it, freeing the dictionary would free the owner too.
    t_dictionary *options(bool dismiss = false) {
        t_dictionary *d = dictionary_new();
        dictionary_appendobject(d, S("ownerview"), owner);
        dictionary_appendsym(d, S("toolbarcmd"), S("tool"));
        dictionary_appendlong(d, S("autodismiss"), dismiss ? 1 : 0);
        dictionary_appendlong(d, S("followownerview"), 1);
        return d;
    }
    // Sets the rectangle of the content; the popup around it is 3 pixels larger on each side.
    void set_rect(double x, double y, double w, double h) {
        double r[4] = {x, y, w, h};
        object_attr_setdouble_array(view, S("rect"), 4, r);
    }

    t_object *patcher = nullptr, *a = nullptr, *owner = nullptr, *view = nullptr;
    t_object *holderObject = nullptr;
    std::unique_ptr<juce::Component> ownerWindow;
    JPopupHolderComponent *popup = nullptr;
};

TEST_F(PopupHolderTest, TheFirstShowingDropsThePopupCentredUnderTheToolbarItem) {
    make(options());
    set_rect(500, 500, 194, 94); // 200 x 100 with the border of 3
    EXPECT_EQ(popup->getWidth(), 200);
    object_method(view, S("vis"));
    // The item at (100, 10, 30, 20) has its middle at x 115 and its bottom at y 30, so a popup 200
    // wide starts at 115 - 100 = 15. The position (500, 500) given before gives way to this on the
    // first showing.
    EXPECT_EQ(popup->getPosition(), juce::Point<int>(15, 30));
    EXPECT_TRUE(popup->isOnDesktop());
    EXPECT_EQ(popup->getContent(), &patchercomponent(view));
    EXPECT_EQ(popup->getFollowedWindow(), ownerWindow.get());
    // A popup dragged away keeps its place on the next showing.
    object_method(view, S("invis"));
    EXPECT_FALSE(popup->isOnDesktop());
    popup->setTopLeftPosition(400, 400);
    object_method(view, S("vis"));
    EXPECT_EQ(popup->getPosition(), juce::Point<int>(400, 400));
}

TEST_F(PopupHolderTest, APopupOffTheWorkAreaComesBackBesideTheItem) {
    make(options());
    set_rect(0, 0, 194, 94);
    object_method(view, S("vis"));
    // One showing and hiding use up the drop under the item; after that the popup returns to its
    // own place, which is then moved off the screen.
    object_method(view, S("invis"));
    popup->setTopLeftPosition(-1000, -1000);
    object_method(view, S("vis"));
    const juce::Rectangle<int> area =
        juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // Pulled in at the top left of the area, it would cover the item: it goes right of it.
    ASSERT_EQ(area.getPosition(), juce::Point<int>(0, 0));
    // At (0, 0) the popup of 200 x 100 would cover the item. The item ends at x 130, and a gap of
    // 5 gives 135.
    EXPECT_EQ(popup->getPosition(), juce::Point<int>(135, 0));
}

TEST_F(PopupHolderTest, ItsRectangleIsTheContentsWithinTheBorder) {
    make(options());
    t_rect r{40, 50, 120, 80};
    object_method(holderObject, S("setrect"), &r);
    // 3 pixels of border on each side turn (40, 50, 120, 80) into x 37, y 47, width 126 and height
    // 86. getrect takes them off again, so the caller gets back what it set.
    EXPECT_EQ(popup->getBounds(), juce::Rectangle<int>(37, 47, 126, 86));
    t_rect back{};
    object_method(holderObject, S("getrect"), &back);
    EXPECT_EQ(juce::Rectangle<double>(back.x, back.y, back.width, back.height),
              juce::Rectangle<double>(40, 50, 120, 80));
    EXPECT_EQ(patchercomponent(view).getBounds(), juce::Rectangle<int>(3, 3, 120, 80));
}

TEST_F(PopupHolderTest, TheBlockingCoverTakesThePressesOnlyWhileItIsOn) {
    make(options());
    set_rect(100, 100, 194, 94);
    object_method(view, S("vis"));
    // In the popup's own coordinates, and well inside the content, so the border cannot be what is
    // hit.
    const juce::Point<int> inside(60, 50);
    object_attr_setlong(holderObject, S("clickscreenshouldblockmouse"), 1);
    EXPECT_EQ(popup->getComponentAt(inside), popup->getClickBlocker());
    object_attr_setlong(holderObject, S("clickscreenshouldblockmouse"), 0);
    juce::Component *hit = popup->getComponentAt(inside);
    EXPECT_NE(hit, popup->getClickBlocker());
    // The hit may be the patcher component itself or one of its children; either means that the
    // press gets past the cover.
    EXPECT_TRUE(patchercomponent(view).isParentOf(hit) || hit == &patchercomponent(view));
}

TEST_F(PopupHolderTest, OnlyAnAutoDismissingPopupClosesOnAClickOutside) {
    // Both passes use the same owner, which works because make takes it out of the dictionary
    // before freeing that.
    for (const bool dismiss : {false, true}) {
        make(options(dismiss));
        set_rect(100, 100, 194, 94);
        object_method(view, S("vis"));
        EXPECT_EQ(popup->isCurrentlyModal(), dismiss);
        if (dismiss) popup->inputAttemptWhenModal();
        EXPECT_EQ(popup->isOnDesktop(), !dismiss) << dismiss;
        EXPECT_EQ(object_attr_getchar(view, S("visible")), dismiss ? 0 : 1);
        // Freed within the loop, so that the next pass starts without a popup, and set to null so
        // that TearDown does not free it again.
        object_free(view);
        view = nullptr;
    }
}

TEST_F(PopupHolderTest, ThePopupFollowsTheLeftAndBottomEdgesOfItsOwnersWindow) {
    make(options());
    set_rect(100, 100, 194, 94);
    object_method(view, S("vis"));
    const juce::Point<int> before = popup->getPosition();
    // The four edges move by different amounts: left +20, top -10, right -30, bottom from 400 to
    // 420. The offset (20, 20) therefore fits just the left and bottom edges.
    ownerWindow->setBounds(320, 290, 150, 130); // left +20, bottom +20
    EXPECT_EQ(popup->getPosition() - before, juce::Point<int>(20, 20));
    ownerWindow->setVisible(false);
    EXPECT_FALSE(popup->isVisible());
}

TEST_F(PopupHolderTest, ClippingMakesAnEllipseThatPressesOutsidePassThrough) {
    t_dictionary *d = options();
    // Added before make, which reads the options and then frees the dictionary.
    dictionary_appendlong(d, S("cliptopath"), 1);
    make(d);
    set_rect(100, 100, 194, 94);
    object_method(view, S("vis"));
    ASSERT_TRUE(popup->isClipped());
    ASSERT_NE(popup->getClipComponent(), nullptr);
    // In the 200 x 100 popup, (5, 5) is outside the ellipse: 0.95 squared plus 0.9 squared is
    // about 1.71, more than 1. A false answer makes the toolkit pass the press to what lies
    // behind; the centre at (100, 50) takes it.
    EXPECT_FALSE(popup->hitTest(5, 5));
    EXPECT_TRUE(popup->hitTest(100, 50));
}

} // namespace
