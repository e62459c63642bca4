// patcher view message tests: each message of the view read back through what it changed (zoom,
// scroll, lock, presentation, images written and rendered, the screens and markers over the
// patcher, coordinates), and the window messages' rules for activation, temporary windows and
// the native window's re-creation.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "patcherview/canvas/disablescreen.h"
#include "patcherview/canvas/patcherlayers.h"
#include "patcherview/canvas/patcherviewport.h"
#include "patcherview/canvas/tingecomponent.h"
#include "runtime/core/nativecall_internal.h"
#include "storage/dialogs/dialogchooser.h"
#include "tests/doubles/storage_dialogs.h"
#include "tests/graphics/windowed_support.h"
#include "ui/menus/jmenu_internal.h"
#include "patcherview/frame/patcherframecomponent.h"
#include "tests/patcherview/canvas_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_folder.h"
#include "vek.h"
#include "tests/support/atoms.h"

using namespace canvastest;

namespace {

// Messages with double arguments are called through their own signatures: a call through the
// variable argument list passes words, which cannot carry a double.
template <typename... Args> void *call_typed(t_object *view, const char *name, Args... args) {
    // Args is deduced from the arguments at the call and becomes the signature used, so each
    // argument must have the handler's exact type: 0.0 for a double, t_atom_long{0} for a word. A
    // view without the message gives null, just like a handler that answers null.
    method m = object_getmethod(view, gensym(name));
    return m ? method_as<void *(*)(t_object *, Args...)>(m)(view, args...) : nullptr;
}

} // namespace

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

std::string num(double v) {
    // Two decimals are written, then the zeros and the dot are trimmed in that order. 100.00
    // becomes "100." and then "100", since the dot stops the first trim; 100.50 becomes "100.5"
    // and 0.00 becomes "0".
    return juce::String(v, 2).trimCharactersAtEnd("0").trimCharactersAtEnd(".").toStdString();
}

std::string rect_text(double x, double y, double w, double h) {
    return num(x) + " " + num(y) + " " + num(w) + " " + num(h);
}

// A patcher of a box near the top left and one far beyond the visible area, shown by a view of
// 400 x 300 without a window.
struct Shown {
    Shown() {
        patcher = new_patcher();
        near = new_box(patcher, "near", 20, 20, 60, 22);
        far = new_box(patcher, "far", 900, 700, 60, 22);
        view = new_view(patcher);
        // JUCE calls resized() from setBounds just when the size changes, so the explicit call
        // below lays the view out in any case.
        pc().setBounds(0, 0, 400, 300);
        pc().resized();
    }
    // The patcher belongs to this struct, so a test must not free it itself.
    ~Shown() { object_free(patcher); }
    // A copy would free the same patcher a second time.
    Shown(const Shown &) = delete;
    Shown &operator=(const Shown &) = delete;

    PatcherComponent &pc() const { return patchercomponent(view); }
    // The rectangle is in canvas units, so it changes with both scroll position and zoom. It
    // starts zeroed, and a message that filled in nothing would read as "0 0 0 0".
    t_rect visible() const {
        t_rect r{};
        object_method(view, S("getvisiblecanvasrect"), &r);
        return r;
    }
    // Reads through float whatever the attribute's type, so a flag such as "locked" comes back as
    // "0" or "1" and a zoom of 2 as "2".
    std::string attr(const char *name) const { return num(object_attr_getfloat(view, S(name))); }
    // Sends the view a message as typed atoms ("zoomfactor 2", "locked 0").
    void typed(const char *selector, std::vector<t_atom> atoms) const {
        object_method_typed(view, S(selector), static_cast<t_atom_long>(atoms.size()), atoms.data(),
                            nullptr);
    }

    t_object *patcher = nullptr;
    t_object *near = nullptr;
    t_object *far = nullptr;
    t_object *view = nullptr;
};

// A missing or broken file becomes the text "unreadable", so a failed export shows up as a plain
// mismatch in the row's expected text.
std::string png_size(const std::string &file) {
    const juce::Image image = juce::ImageFileFormat::loadFrom(juce::File(file));
    if (!image.isValid()) return "unreadable";
    return std::to_string(image.getWidth()) + "x" + std::to_string(image.getHeight());
}

// Takes over the surface it is given and destroys it after reading its size, so an answer may be
// passed in once and not used afterwards.
std::string surface_size(void *answer) {
    auto *s = static_cast<t_jsurface *>(answer);
    if (!s) return "none";
    const std::string size = std::to_string(jgraphics_image_surface_get_width(s)) + "x" +
                             std::to_string(jgraphics_image_surface_get_height(s));
    jgraphics_surface_destroy(s);
    return size;
}

// Gives the marker's canvas rectangle and whether it sits directly on the overlay layer, so a
// marker put on another layer fails the comparison even at the right place.
std::string marker_text(const Shown &v) {
    PaletteTargetComponent *marker = v.pc().getTarget();
    if (!marker) return "none";
    double x = 0, y = 0, w = 0, h = 0;
    marker->getCanvasBounds(x, y, w, h);
    const bool onOverlay =
        marker->getParentComponent() == &v.pc().getLayer(PatcherComponent::Layer::overlay);
    return rect_text(x, y, w, h) + (onOverlay ? " overlay" : " elsewhere");
}

// The canvas rectangles of the tinges on the overlay layer.
std::string tinges_text(const Shown &v) {
    // JUCE keeps children in back-to-front order, so with several tinges the text lists the
    // rearmost first. Other components on the layer are skipped by the cast.
    std::string text;
    for (juce::Component *c : v.pc().getLayer(PatcherComponent::Layer::overlay).getChildren())
        if (auto *t = dynamic_cast<TingeComponent *>(c)) {
            double x = 0, y = 0, w = 0, h = 0;
            t->getCanvasBounds(x, y, w, h);
            text += (text.empty() ? "" : ", ") + rect_text(x, y, w, h);
        }
    return text.empty() ? "none" : text;
}

// With keep 0 the tinge is a one-shot and the answer is null. With keep 1 the answer is the tinge
// itself, which a test needs later for "fadetinge".
void *send_tinge(const Shown &v, std::vector<t_atom> boxes, t_atom_long keep) {
    return object_method(v.view, S("tinge"), static_cast<t_atom_long>(boxes.size()), boxes.data(),
                         t_atom_long{0}, t_atom_long{0}, t_atom_long{0}, keep);
}

// One line of the table: send acts on a fresh view, readBack turns the result into text, and that
// text must equal expected. For messages that answer with a value, readBack is where the message
// itself is sent.
struct MessageRow {
    const char *message;
    std::function<void(Shown &, const std::string &folder)> send;
    std::function<std::string(Shown &, const std::string &folder)> readBack;
    std::string expected;
};

const std::vector<MessageRow> &message_rows() {
    // The table is shared, but its functions capture nothing and work on the view and folder
    // passed in, so rows may be added or reordered freely.
    static const std::vector<MessageRow> rows = {
        {"zoomfactor 2", [](Shown &v, auto &) { v.typed("zoomfactor", {afloat(2)}); },
         [](Shown &v, auto &) {
             // Both the attribute and the component's own zoom must move, hence "2 2".
             return v.attr("zoomfactor") + " " + num(v.pc().getZoomContext().zoom);
         },
         "2 2"},
        {"scrollto 100 50 0",
         [](Shown &v, auto &) {
             // The numbers are wrapped as t_atom_long because the call passes its arguments as
             // words; a bare int may be narrower.
             object_method(v.view, S("scrollto"), t_atom_long{100}, t_atom_long{50},
                           t_atom_long{0});
         },
         [](Shown &v, auto &) {
             const t_rect r = v.visible();
             return num(r.x) + " " + num(r.y);
         },
         "100 50"},
        {"scrollviewtoshow (900 700 60 22) 0",
         [](Shown &v, auto &) {
             t_rect r{900, 700, 60, 22};
             object_method(v.view, S("scrollviewtoshow"), &r, t_atom_long{0});
         },
         [](Shown &v, auto &) {
             const t_rect r = v.visible();
             // Reports the visible area's bottom right corner. 900 + 60 = 960 and 700 + 22 = 722,
             // so the view scrolled just far enough for the far box's corner to meet it. The
             // visible size is 385 x 285, 15 less each way than the component.
             return rect_text(r.x + r.width, r.y + r.height, r.width, r.height);
         },
         "960 722 385 285"},
        {"locked 0", [](Shown &v, auto &) { v.typed("locked", {along(0)}); },
         [](Shown &v, auto &) {
             return v.attr("locked") + " " + std::to_string(v.pc().isLocked());
         },
         "0 0"},
        {"presentation 1", [](Shown &v, auto &) { v.typed("presentation", {along(1)}); },
         [](Shown &v, auto &) {
             return v.attr("presentation") + " " + std::to_string(v.pc().isPresentation());
         },
         "1 1"},
        {"doexportimage file 0 (no rectangle)",
         [](Shown &v, const std::string &folder) {
             // An all-zero rectangle asks for the whole visible area. The zeros are written 0.0 so
             // that call_typed deduces doubles.
             call_typed(v.view, "doexportimage", S((folder + "/whole.png").c_str()), t_atom_long{0},
                        0.0, 0.0, 0.0, 0.0);
         },
         [](Shown &v, const std::string &folder) {
             // The visible size is read back along with the image's, so the row shows that the two
             // agree at zoom 1.
             const t_rect r = v.visible();
             return png_size(folder + "/whole.png") + " of " + num(r.width) + "x" + num(r.height);
         },
         "385x285 of 385x285"},
        {"doexportimage file 72 20 20 60 22 at zoom 2",
         [](Shown &v, const std::string &folder) {
             // The zoom has to be set first because this export follows it: 60 x 22 canvas units
             // at zoom 2 give 120 x 44 pixels.
             v.typed("zoomfactor", {afloat(2)});
             call_typed(v.view, "doexportimage", S((folder + "/part.png").c_str()), t_atom_long{72},
                        20.0, 20.0, 60.0, 22.0);
         },
         [](Shown &, const std::string &folder) { return png_size(folder + "/part.png"); },
         "120x44"},
        {"getimage (20 20 60 22) at zoom 2",
         [](Shown &v, auto &) { v.typed("zoomfactor", {afloat(2)}); },
         [](Shown &v, auto &) {
             // Unlike the export above, "getimage" draws one pixel per canvas unit: 60 x 22 even
             // at zoom 2. The zoom is read after the image, to show that drawing left it at 2.
             t_rect r{20, 20, 60, 22};
             return surface_size(object_method(v.view, S("getimage"), &r)) + " zoom " +
                    v.attr("zoomfactor");
         },
         "60x22 zoom 2"},
        {"getzoomedimage (20 20 60 22) 3", [](Shown &, auto &) {},
         [](Shown &v, auto &) {
             t_rect r{20, 20, 60, 22};
             // The zoom argument is a double, so the message goes through call_typed. 60 x 22 at 3
             // gives 180 x 66, while the view's own zoom stays 1.
             return surface_size(call_typed(v.view, "getzoomedimage", &r, 3.0)) + " zoom " +
                    v.attr("zoomfactor");
         },
         "180x66 zoom 1"},
        {"getboximage near (0 0 60 22)", [](Shown &, auto &) {},
         [](Shown &v, auto &) {
             // The rectangle starts at 0 0 although the box lies at 20 20 on the canvas. The image
             // comes out four times as large, 240 x 88, and the view's zoom is unchanged.
             t_rect r{0, 0, 60, 22};
             return surface_size(object_method(v.view, S("getboximage"), v.near, &r)) + " zoom " +
                    v.attr("zoomfactor");
         },
         "240x88 zoom 1"},
        {"tinge far", [](Shown &v, auto &) { send_tinge(v, {aobj(v.far)}, 0); },
         [](Shown &v, auto &) { return tinges_text(v); }, "896 696 68 30"},
        {"tinge near far",
         [](Shown &v, auto &) {
             // Two boxes share one tinge around both, 4 units out on each side. The boxes span 20
             // to 960 and 20 to 722, so it runs from 16 to 964 and from 16 to 726, which is 948 x
             // 710.
             send_tinge(v, {aobj(v.near), aobj(v.far)}, 0);
         },
         [](Shown &v, auto &) { return tinges_text(v); }, "16 16 948 710"},
        {"tinge of no box", [](Shown &v, auto &) { send_tinge(v, {along(3)}, 0); },
         [](Shown &v, auto &) { return tinges_text(v); }, "none"},
        {"dragactive 1",
         [](Shown &v, auto &) { object_method(v.view, S("dragactive"), t_atom_long{1}); },
         [](Shown &v, auto &) { return std::to_string(v.pc().isDragHighlighted()); }, "1"},
        {"disableui 1",
         [](Shown &v, auto &) { object_method(v.view, S("disableui"), t_atom_long{1}); },
         [](Shown &v, auto &) {
             // The screen must cover the whole 400 x 300 component, not just the 385 x 285 of
             // visible canvas.
             juce::Component *screen = v.pc().getDisableScreen();
             if (!screen) return std::string("none");
             const auto b = screen->getBounds();
             return rect_text(b.getX(), b.getY(), b.getWidth(), b.getHeight());
         },
         "0 0 400 300"},
        {"showtarget 1 30 40",
         [](Shown &v, auto &) {
             object_method(v.view, S("showtarget"), t_atom_long{1}, t_atom_long{30},
                           t_atom_long{40});
         },
         [](Shown &v, auto &) { return marker_text(v); }, "30 40 20 20 overlay"},
        {"showtarget 1 30 40, then showtarget 0",
         [](Shown &v, auto &) {
             // A marker is put up first so that the second message has one to take away.
             object_method(v.view, S("showtarget"), t_atom_long{1}, t_atom_long{30},
                           t_atom_long{40});
             object_method(v.view, S("showtarget"), t_atom_long{0}, t_atom_long{0}, t_atom_long{0});
         },
         [](Shown &v, auto &) { return marker_text(v); }, "none"},
        {"canvastoscreen 100.5 50.5, then screentocanvas",
         [](Shown &v, auto &) { v.typed("zoomfactor", {afloat(2)}); },
         [](Shown &v, auto &) {
             t_atom_long sx = 0, sy = 0;
             call_typed(v.view, "canvastoscreen", 100.5, 50.5, &sx, &sy);
             double cx = 0, cy = 0;
             // The first conversion's results go straight back in, so the row holds wherever the
             // component lies on the screen.
             call_typed(v.view, "screentocanvas", sx, sy, &cx, &cy);
             return num(cx) + " " + num(cy);
         },
         "100.5 50.5"},
        {"subpatcher 0 and 1", [](Shown &, auto &) {},
         [](Shown &v, auto &) {
             // Index 0 names the view's own patcher and index 1 has nothing to name, so it answers
             // null.
             const bool first = object_method(v.view, S("subpatcher"), t_atom_long{0}) == v.patcher;
             const bool other = object_method(v.view, S("subpatcher"), t_atom_long{1}) == nullptr;
             return std::to_string(first) + " " + std::to_string(other);
         },
         "1 1"},
        {"getwind without a window", [](Shown &, auto &) {},
         [](Shown &v, auto &) {
             t_object *wind = nullptr;
             object_method(v.view, S("getwind"), &wind);
             return std::string(wind == v.view ? "the view" : "another");
         },
         "the view"},
        {"setcontainedcomponent near, then getcontainedcomponent",
         [](Shown &v, auto &) {
             // The new component is handed over with the message; nothing in this test deletes it.
             object_method(v.view, S("setcontainedcomponent"), v.near, new juce::Component);
         },
         [](Shown &v, auto &) {
             juce::Component *held = nullptr;
             object_method(v.view, S("getcontainedcomponent"), v.near, &held);
             // Being returned is not enough: the held component must also be a direct child of the
             // box's component.
             juce::Component *box = patcherview_boxcomponent(v.view, v.near);
             return std::string(held && held->getParentComponent() == box ? "inside the box"
                                                                          : "missing");
         },
         "inside the box"},
    };
    return rows;
}

TEST(PatcherViewMessages, EachMessageChangesWhatItNames) {
    for (const MessageRow &row : message_rows()) {
        SCOPED_TRACE(row.message);
        // A new folder and a new view for each row keep zoom, scroll position, markers and written
        // files from reaching the next one.
        TempFolder folder;
        Shown v;
        row.send(v, folder.root());
        EXPECT_EQ(row.readBack(v, folder.root()), row.expected);
    }
}

TEST(PatcherViewMessages, AOneShotTingeReplacesTheLastAndFadesAfterASecond) {
    Shown v;
    // Two one-shots in a row leave a single tinge, the second. Around the far box at 900 700, 60 x
    // 22, four units out on each side give 896 696 68 30.
    EXPECT_EQ(send_tinge(v, {aobj(v.near)}, 0), nullptr);
    EXPECT_EQ(send_tinge(v, {aobj(v.far)}, 0), nullptr);
    EXPECT_EQ(tinges_text(v), "896 696 68 30");
    TingeComponent *t = v.pc().getOneShotTinge();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getTimerInterval(), TingeComponent::kShowMs);
    // The timer callbacks are called by hand, so the test need not wait. The first one ends the
    // showing phase and switches the timer to the shorter fade steps.
    t->timerCallback();
    EXPECT_TRUE(t->isFading());
    EXPECT_EQ(t->getTimerInterval(), TingeComponent::kFadeTickMs);
    int ticks = 0;
    // The component is asked whether it still holds the tinge before each call, because the last
    // tick removes it and the pointer must not be used after that. The limit of 100 keeps a tinge
    // that stays from hanging the test.
    while (v.pc().holdsTinge(t) && ticks < 100) {
        t->timerCallback();
        ++ticks;
    }
    EXPECT_EQ(ticks, 10);
    EXPECT_EQ(tinges_text(v), "none");
    EXPECT_EQ(v.pc().getOneShotTinge(), nullptr);
}

TEST(PatcherViewMessages, AKeptTingeStaysUntilFadetingeThenFades) {
    Shown v;
    // A kept tinge is returned to the sender, who is the one to end it with "fadetinge".
    auto *kept = static_cast<TingeComponent *>(send_tinge(v, {aobj(v.near)}, 1));
    ASSERT_NE(kept, nullptr);
    // The later one-shot joins the kept tinge instead of replacing it, so both rectangles are
    // listed, the older first.
    send_tinge(v, {aobj(v.far)}, 0);
    EXPECT_EQ(tinges_text(v), "16 16 68 30, 896 696 68 30");
    // No timer runs for a kept tinge, so it cannot start to fade by itself.
    EXPECT_FALSE(kept->isTimerRunning());
    object_method(v.view, S("fadetinge"), kept);
    EXPECT_TRUE(kept->isFading());
    EXPECT_EQ(kept->getTimerInterval(), TingeComponent::kFadeTickMs);
    // The pointer is the address of the local v. The view has to recognise that it holds no such
    // tinge and ignore the message.
    object_method(v.view, S("fadetinge"), reinterpret_cast<TingeComponent *>(&v)); // not a tinge
    // Ten ticks take a fading tinge away, as counted in the one-shot test. The kept pointer must
    // not be used after this loop; the one-shot stays, as nobody ticks its timer.
    for (int tick = 0; tick < 10; ++tick)
        kept->timerCallback();
    EXPECT_EQ(tinges_text(v), "896 696 68 30");
}

TEST(PatcherViewMessages, AnExportThatCannotBeWrittenWritesNothingAndSaysSo) {
    Shown v;
    TempFolder folder;
    // The subfolder "missing" is not created, so writing the file there must fail.
    const std::string missing = folder.full("missing/x.png");
    struct Row {
        t_symbol *file;
        std::string posted;
    };
    // A null symbol and an empty one count alike as no file name, with their own message; a path
    // that cannot be written is named in its message.
    const Row rows[] = {
        {nullptr, "exportimage: no file name"},
        {S(""), "exportimage: no file name"},
        {S(missing.c_str()), "exportimage: could not write " + missing},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.posted);
        ConsoleCapture capture;
        // The null file name comes from a field of type t_symbol *, so call_typed still deduces
        // the right argument type; a bare nullptr would not give it.
        call_typed(v.view, "doexportimage", row.file, t_atom_long{0}, 0.0, 0.0, 0.0, 0.0);
        EXPECT_TRUE(capture.posted(row.posted));
    }
    // The folder must still be empty: a failed export neither creates the missing subfolder nor
    // leaves a partial file.
    EXPECT_TRUE(std::filesystem::is_empty(folder.root()));
}

TEST(PatcherViewMessages, DisableuiOffWithoutAScreenChangesNothingAndTheScreenFollowsTheSize) {
    Shown v;
    object_method(v.view, S("disableui"), t_atom_long{0});
    EXPECT_EQ(v.pc().getDisableScreen(), nullptr);
    object_method(v.view, S("disableui"), t_atom_long{1});
    // The resize happens while the screen is up: it has to follow from 400 x 300 to 500 x 350
    // without another message.
    v.pc().setSize(500, 350);
    ASSERT_NE(v.pc().getDisableScreen(), nullptr);
    EXPECT_EQ(v.pc().getDisableScreen()->getBounds(), juce::Rectangle<int>(0, 0, 500, 350));
    object_method(v.view, S("disableui"), t_atom_long{0});
    EXPECT_EQ(v.pc().getDisableScreen(), nullptr);
}

TEST(PatcherViewMessages, WhileTheScreenIsShownClicksOnTheBoxesReachTheScreen) {
    Shown v;
    // JUCE's getComponentAt finds nothing in a component that is not visible, so the view is shown
    // before points are looked up.
    v.pc().setVisible(true);
    juce::Component *box = patcherview_boxcomponent(v.view, v.near);
    // The box's centre is converted to the patcher component's coordinates, as getComponentAt
    // expects.
    const juce::Point<int> onBox = v.pc().getLocalPoint(box, box->getLocalBounds().getCentre());
    EXPECT_EQ(v.pc().getComponentAt(onBox), box);
    object_method(v.view, S("disableui"), t_atom_long{1});
    EXPECT_EQ(v.pc().getComponentAt(onBox), v.pc().getDisableScreen());
    // A second point away from the box shows that the screen takes clicks over the whole view, not
    // just over the boxes.
    EXPECT_EQ(v.pc().getComponentAt(10, 290), v.pc().getDisableScreen());
}

TEST(PatcherViewMessages, TheDropMarkerPulsesBetweenItsBoundsAndASecondReplacesTheFirst) {
    Shown v;
    object_method(v.view, S("showtarget"), t_atom_long{1}, t_atom_long{30}, t_atom_long{40});
    PaletteTargetComponent *first = v.pc().getTarget();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isTimerRunning());
    EXPECT_EQ(first->getTimerInterval(), 200);
    // The list holds the starting alpha and one more after each of the 12 ticks: six steps of 0.1
    // up from 0.2 to 0.8 and six back down.
    std::vector<std::string> alphas = {num(first->getAlpha())};
    for (int tick = 0; tick < 12; ++tick) {
        first->timerCallback();
        alphas.push_back(num(first->getAlpha()));
    }
    EXPECT_EQ(alphas, (std::vector<std::string>{"0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8",
                                                "0.7", "0.6", "0.5", "0.4", "0.3", "0.2"}));
    // The safe pointer turns null once its component is deleted, which proves that the first
    // marker is destroyed and not merely hidden.
    juce::Component::SafePointer<juce::Component> gone(first);
    object_method(v.view, S("showtarget"), t_atom_long{1}, t_atom_long{5}, t_atom_long{6});
    EXPECT_EQ(gone.getComponent(), nullptr);
    EXPECT_EQ(marker_text(v), "5 6 20 20 overlay");
}

TEST(PatcherViewMessages, TheDropMarkerIsTwentyCanvasUnitsAtAnyZoom) {
    Shown v;
    v.typed("zoomfactor", {afloat(2)});
    object_method(v.view, S("showtarget"), t_atom_long{1}, t_atom_long{30}, t_atom_long{40});
    ASSERT_NE(v.pc().getTarget(), nullptr);
    // The component's size is in pixels, so 20 canvas units at zoom 2 make 40.
    EXPECT_EQ(v.pc().getTarget()->getWidth(), 40);
    EXPECT_EQ(v.pc().getTarget()->getHeight(), 40);
}

// A test box class named as the objects that hear a view's activation; each logs its "int".
struct ActiveBox {
    // The box must be the first member, since the object's pointer is also used as a pointer to
    // its t_jbox and its t_object.
    t_jbox b;
};

std::vector<t_atom_long> &heard() {
    // The log is shared by all boxes of this class and lasts for the whole process, so a test
    // clears it just before the messages it wants to see.
    static std::vector<t_atom_long> log;
    return log;
}

void *activebox_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    // The class is looked up once, on the first box made, so it has to be registered by then;
    // new_activebox sees to that.
    static t_class *c = class_findbyname(S("box"), S("active"));
    auto *x = static_cast<ActiveBox *>(object_alloc(c));
    if (!x) return nullptr;
    jbox_new(&x->b, 0, static_cast<t_atom_long>(argc), argv);
    // The box itself receives what arrives at its inlet. This is set before jbox_ready, which
    // comes last because it announces a finished box.
    x->b.b_firstin = &x->b.b_ob;
    jbox_ready(&x->b);
    return x;
}

void *activebox_free(ActiveBox *x) {
    jbox_free(&x->b);
    return nullptr;
}

void *activebox_int(ActiveBox *, t_atom_long state) {
    heard().push_back(state);
    return nullptr;
}

// Declared ahead because the box below writes to the log, while the log is defined further down
// with the window class.
std::vector<std::string> &wind_log();

void *activebox_closebang(ActiveBox *) {
    // Goes to the window's log and not to heard(), so a "closebang" sent while the window is
    // re-created would stand beside the "window" entry and break that test's expected list.
    wind_log().push_back("closebang");
    return nullptr;
}

t_object *new_activebox(t_object *patcher) {
    // Several tests use the class within one process, so it is defined and registered just the
    // first time.
    if (!class_findbyname(S("box"), S("active"))) {
        t_class *c = class_new("active", as_method(activebox_new), as_method(activebox_free),
                               sizeof(ActiveBox), nullptr, ATOM_LISTARGS, 0);
        jbox_initclass(c, 0);
        class_addmethod(c, as_method(activebox_int), "int", ATOM_CCALL, 0);
        class_addmethod(c, as_method(activebox_closebang), "closebang", ATOM_CCALL, 0);
        class_register(S("box"), c);
    }
    return new_classbox(patcher, "active", 20);
}

TEST(PatcherViewMessages, ActivationBroadcastsEachChangeOnceToTheActiveObjects) {
    Shown v;
    ASSERT_NE(new_activebox(v.patcher), nullptr);
    heard().clear();
    // Five messages hold three changes. The repeated 1 and the repeated 0 change nothing and are
    // not broadcast, which leaves 1, 0, 1.
    for (t_atom_long state : {1, 1, 0, 0, 1})
        object_method(v.view, S("activate"), state);
    EXPECT_EQ(heard(), (std::vector<t_atom_long>{1, 0, 1}));
    EXPECT_EQ(object_attr_getlong(v.view, S("active")), 1);
}

// A window class whose "window" hides and shows its view, as re-creating the native window does.
struct LogWind {
    t_object ob;
};

std::vector<std::string> &wind_log() {
    static std::vector<std::string> log;
    return log;
}

// The window's handler is not given the view, so the test stores it here, and must do so before it
// sends "window".
t_object *g_logged_view = nullptr;

void *logwind_new(t_symbol *, t_atom_long, t_atom *) {
    // The class is found once and kept, so define_logwind has to run before the first window is
    // made.
    static t_class *c = class_findbyname(S("nobox"), S("pvmsgtest_wind"));
    return object_alloc(c);
}

void *logwind_window(LogWind *, t_symbol *, t_atom_long argc, t_atom *argv) {
    // Re-creating the native window hides and shows the view.
    object_method(g_logged_view, S("invis"));
    object_method(g_logged_view, S("vis"));
    // The entry is written after the view was hidden and shown, with the first argument's name:
    // "window exec", or "window " when there are no arguments.
    wind_log().push_back(std::string("window ") + (argc ? atom_getsym(argv)->s_name : ""));
    return nullptr;
}

// The view may send its window "vis" and "invis"; they are accepted here and not logged.
void *logwind_plain(LogWind *) {
    return nullptr;
}

void define_logwind() {
    // Keeps the class from being registered twice in one process.
    if (class_findbyname(S("nobox"), S("pvmsgtest_wind"))) return;
    t_class *c = class_new("pvmsgtest_wind", as_method(logwind_new), nullptr, sizeof(LogWind),
                           nullptr, ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(logwind_window), "window", ATOM_LISTARGS, 0);
    for (const char *sel : {"vis", "invis"})
        class_addmethod(c, as_method(logwind_plain), sel, ATOM_CCALL, 0);
    class_register(S("nobox"), c);
}

TEST(PatcherViewMessages, WindowExecOnAVisibleViewSkipsTheActivationBroadcastOnce) {
    // The window class must exist before the view is made, because the view is given the class
    // just by name.
    define_logwind();
    t_object *patcher = new_patcher();
    ASSERT_NE(new_activebox(patcher), nullptr);
    // The view's arguments are the patcher and the name of the class for its window.
    t_atom av[2];
    atom_setobj(av, patcher);
    atom_setsym(av + 1, S("pvmsgtest_wind"));
    auto *view = static_cast<t_object *>(object_new_typed(S("nobox"), S("patcherview"), 2, av));
    ASSERT_NE(view, nullptr);
    g_logged_view = view;
    // The view is shown before the logs are cleared, so they hold just what follows from "window
    // exec".
    object_method(view, S("vis"));
    heard().clear();
    wind_log().clear();
    t_atom exec;
    atom_setsym(&exec, S("exec"));
    object_method_typed(view, S("window"), 1, &exec, nullptr);
    // The first activation after the re-creation is swallowed and the next two are heard, hence 0,
    // 1 instead of 1, 0, 1. The log also shows no "closebang", although the view was hidden for a
    // moment.
    object_method(view, S("activate"), t_atom_long{1});
    object_method(view, S("activate"), t_atom_long{0});
    object_method(view, S("activate"), t_atom_long{1});
    EXPECT_EQ(wind_log(), (std::vector<std::string>{"window exec"}));
    EXPECT_EQ(heard(), (std::vector<t_atom_long>{0, 1}));
    // The hide and show during the re-creation must leave the view marked visible.
    EXPECT_EQ(object_attr_getlong(view, S("visible")), 1);
    object_free(patcher);
}

// An object that logs the messages a view's temporary windows receive.
struct TempWind {
    t_object ob;
};

std::vector<std::string> &temp_log() {
    static std::vector<std::string> log;
    return log;
}

template <const char *Selector> void *tempwind_log(TempWind *, t_object *) {
    // Each selector gets its own handler from this template, with the name built in, because a
    // handler is not told which message called it.
    temp_log().push_back(Selector);
    return nullptr;
}

// Named arrays are needed here: a string literal cannot be a template argument.
constexpr char kVis[] = "vis";
constexpr char kInvis[] = "invis";

t_object *new_tempwind() {
    // The class is built and registered on the first call; later windows reuse it.
    static t_class *c = [] {
        t_class *k = class_new("pvmsgtest_temp", nullptr, nullptr, sizeof(TempWind), nullptr, 0);
        class_addmethod(k, as_method(tempwind_log<kVis>), kVis, ATOM_CCALL, 0);
        class_addmethod(k, as_method(tempwind_log<kInvis>), kInvis, ATOM_CCALL, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

TEST(PatcherViewMessages, TemporaryWindowsFollowTheProgramsActivityUntilRemoved) {
    Shown v;
    t_object *first = new_tempwind();
    t_object *second = new_tempwind();
    temp_log().clear();
    object_method(v.view, S("processactive"), t_atom_long{1}); // none yet: nothing
    object_method(v.view, S("addtempwindow"), first);
    object_method(v.view, S("addtempwindow"), second);
    // Inactivity hides both windows. After the first is removed, activity shows just the second,
    // so the log reads invis, invis, vis.
    object_method(v.view, S("processactive"), t_atom_long{0});
    object_method(v.view, S("removetempwindow"), first);
    object_method(v.view, S("processactive"), t_atom_long{1});
    EXPECT_EQ(temp_log(), (std::vector<std::string>{"invis", "invis", "vis"}));
    object_free(first);
    object_free(second);
}

std::string fourcc_text(t_fourcc code) {
    std::string text;
    // Takes the code's bytes from the highest to the lowest, with shifts of 24, 16, 8 and 0, so
    // the text reads in the order in which the code is written.
    for (int shift = 24; shift >= 0; shift -= 8)
        text += static_cast<char>((code >> shift) & 0xFF);
    return text;
}

TEST(PatcherViewMessages, WithoutAnOwnerTheSaveDialogGetsThePatchersSaveType) {
    Shown v;
    t_fourcc *types = nullptr;
    // The view writes the count through a pointer to short, so the variable must have that type.
    short count = 0;
    object_method(v.view, S("gettypelist"), &count, &types);
    ASSERT_EQ(count, 1);
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(fourcc_text(types[0]), "JSON");
    // The view allocates the list of types and the caller frees it.
    sysmem_freeptr(types);
    t_fourcc type = 0;
    object_method(v.view, S("getdeftype"), &type);
    EXPECT_EQ(fourcc_text(type), "JSON");
    // The buffer starts with other text, so an answer that wrote nothing would fail the
    // comparison.
    char ext[64] = "unchanged";
    object_method(v.view, S("getdefext"), ext);
    EXPECT_STREQ(ext, ".vekpat");
    t_atom_long handled = 0;
    // With no owner to write the file, "rawsave" answers -1 and leaves handled at 0. The cast is
    // there because object_method returns a pointer.
    EXPECT_EQ(object_method(v.view, S("rawsave"), &handled), reinterpret_cast<void *>(-1));
    EXPECT_EQ(handled, 0);
}

TEST(PatcherViewMessages, TheViewAtAScreenPointIsFoundThroughItsComponents) {
    Shown v;
    v.pc().setBounds(100, 100, 400, 300);
    // Gives the component a native window of its own, so that a point on the screen can lead to it
    // without a patcher window.
    v.pc().addToDesktop(0);
    v.pc().setVisible(true);
    juce::Component *box = patcherview_boxcomponent(v.view, v.near);
    const juce::Point<int> onBox = box->localPointToGlobal(box->getLocalBounds().getCentre());
    // The point 300, 200 is clear of both boxes, so it tests the empty canvas as well as a box.
    const juce::Point<int> onCanvas = v.pc().localPointToGlobal(juce::Point<int>(300, 200));
    EXPECT_EQ(patcherview_findpatcherview(onBox.x, onBox.y), v.view);
    EXPECT_EQ(patcherview_findpatcherview(onCanvas.x, onCanvas.y), v.view);
    // The view covers 100 to 500 across and 100 to 400 down, so this point lies outside it.
    EXPECT_EQ(patcherview_findpatcherview(1200, 1000), nullptr);
    // The native window is taken away before Shown frees the patcher.
    v.pc().removeFromDesktop();
}

TEST(PatcherViewMessages, TheAcceptedAndIgnoredMessagesChangeNothing) {
    Shown v;
    const t_rect before = v.visible();
    for (const char *sel :
         {"saveboxprototype", "listprototypes", "listboxprototype", "applyboxprototype",
          "listboxcontextitems", "boxcontextitems", "atbclick", "findresults1clicked"}) {
        SCOPED_TRACE(sel);
        // The handler is looked up first because a null answer by itself does not show that the
        // view knows the message.
        EXPECT_NE(zgetfn(v.view, S(sel)), nullptr);
        EXPECT_EQ(object_method(v.view, S(sel)), nullptr);
    }
    const t_rect after = v.visible();
    EXPECT_EQ(rect_text(after.x, after.y, after.width, after.height),
              rect_text(before.x, before.y, before.width, before.height));
    // A view starts locked, and none of these messages may unlock it.
    EXPECT_EQ(v.attr("locked"), "1");
}

// A view of the patcher in a window of its own, with the window's frame.
t_object *window_view(t_object *patcher) {
    // The second argument names the window class, which is what sets this view apart from the
    // windowless ones of Shown.
    t_atom av[2];
    atom_setobj(av, patcher);
    atom_setsym(av + 1, S("jwind"));
    return static_cast<t_object *>(object_new_typed(S("nobox"), S("patcherview"), 2, av));
}

// An untitled patcher made from the old text of a help file is saved as a help file.
TEST(PatcherViewMessages, TheDefaultSuffixOfAPatcherFromAnOldHelpFileIsTheHelpSuffix) {
    struct Case {
        char untitled;
        const char *origin;
        const char *suffix;
    };
    // The help suffix needs both an untitled patcher and an origin name that ends in ".help".
    // "old.help.txt" has it in the middle and "help" has no dot, so both get the ordinary suffix,
    // as does an empty name.
    const Case cases[] = {
        {1, "old.help", ".vekhelp"}, {1, "old.help.txt", ".vekpat"},
        {1, "help", ".vekpat"},      {0, "old.help", ".vekpat"},
        {1, "", ".vekpat"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.origin);
        Shown v;
        // The two fields are set directly in the patcher's struct, so no old file has to be read.
        auto *p = reinterpret_cast<t_jpatcher *>(v.patcher);
        p->p_untitled = c.untitled;
        p->p_originname = S(c.origin);
        char ext[64] = "";
        object_method(v.view, S("getdefext"), ext);
        EXPECT_STREQ(ext, c.suffix);
    }
}

// A dialog user who answers every save dialog with the file and counts the dialogs.
class SavingUser {
  public:
    explicit SavingUser(const std::string &file) {
        // The chooser keeps its own copy of the file name but points back to this object for the
        // count, so the object has to stay in place while the chooser is installed.
        dialog_setchooser([this, file](const DialogRequest &) {
            ++asked;
            return DialogAnswer{DialogAnswer::Outcome::chosen, file, -1};
        });
    }
    // Puts the tests' usual dialog user back, so that no later dialog calls into a destroyed
    // object.
    ~SavingUser() { dialog_setchooser(storage_dialoguser); }
    // A copy's destructor would take the chooser away while the first object still counts on it.
    SavingUser(const SavingUser &) = delete;
    SavingUser &operator=(const SavingUser &) = delete;
    int asked = 0;
};

// The window of an untitled patcher saves through the save dialog and the view, its owner: the
// patcher is written, and a write that fails is a failure of the save, never a success.
TEST(PatcherViewMessages, AWindowSaveWritesThePatcherThroughTheViewOrFails) {
    struct Case {
        const char *what;
        bool folderKept;
        bool saved;
    };
    const Case cases[] = {
        {"into a folder", true, true},
        {"into a folder that went away", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder tmp;
        const std::string folder = tmp.full("docs");
        std::filesystem::create_directories(folder);
        t_object *patcher = new_patcher();
        new_box(patcher, "kept", 20, 20, 60, 22);
        t_object *view = window_view(patcher);
        ASSERT_NE(view, nullptr);
        t_object *window = nullptr;
        // "save" goes to the window that holds the view, not to the view, so the test covers the
        // way from window to dialog to view.
        object_method(view, S("getholder"), &window);
        ASSERT_NE(window, nullptr);
        SavingUser user(folder + "/doc.vekpat");
        // The folder goes away just before the save, so the dialog still answers with a path that
        // can no longer be written.
        if (!c.folderKept) std::filesystem::remove_all(folder);
        // An answer of 0 means saved. The same expectation is checked against the file on disk, so
        // the answer and the result cannot disagree.
        const auto answer = reinterpret_cast<t_ptr_int>(object_method(window, S("save")));
        EXPECT_EQ(user.asked, 1);
        EXPECT_EQ(answer == 0, c.saved);
        EXPECT_EQ(std::filesystem::exists(folder + "/doc.vekpat"), c.saved);
        object_free(patcher);
    }
}

// The toolbar of a test: one item, "tbitem", 10 pixels in from the bar's left, 20 x 20; its
// refreshes counted; the items passed to "toolbarclick" are command names.
struct TestToolbar {
    // The counter is static because the toolbar calls are plain functions with no object to keep
    // it in.
    static int &refreshes() {
        static int n = 0;
        return n;
    }
    static std::unique_ptr<juce::Component> make(t_object *) {
        auto bar = std::make_unique<juce::Component>();
        bar->setSize(1000, 26);
        return bar;
    }
    // Gives the rectangle in screen coordinates by adding the bar's position. For an unknown item
    // it answers false and leaves out as it was.
    static bool bounds(juce::Component &bar, t_symbol *item, juce::Rectangle<int> &out) {
        if (item != gensym("tbitem")) return false;
        out = juce::Rectangle<int>(10, 3, 20, 20) + bar.getScreenPosition();
        return true;
    }
    static void refresh(juce::Component &) { ++refreshes(); }
    // The item pointer is itself the command's symbol here, so a test can click by passing a name.
    static t_symbol *command(void *item) { return static_cast<t_symbol *>(item); }
};

class ToolbarScope {
  public:
    ToolbarScope()
        : keptMaker(patcherframe_settoolbarmaker(TestToolbar::make)),
          keptCalls(patcherframe_toolbarcalls()) {
        // The maker and the calls are shared by the whole process. The previous ones are kept in
        // the initialisers above before being replaced here, and the destructor puts them back.
        patcherframe_toolbarcalls() = {TestToolbar::bounds, TestToolbar::refresh,
                                       TestToolbar::command};
        TestToolbar::refreshes() = 0;
    }
    ~ToolbarScope() {
        patcherframe_settoolbarmaker(keptMaker);
        patcherframe_toolbarcalls() = keptCalls;
    }
    // A copy would restore the kept functions a second time, possibly while another scope is in
    // force.
    ToolbarScope(const ToolbarScope &) = delete;
    ToolbarScope &operator=(const ToolbarScope &) = delete;

  private:
    PatcherToolbarMaker keptMaker;
    PatcherToolbarCalls keptCalls;
};

// Expects four doubles in the order x, y, width, height, as the toolbar messages fill them in.
std::string doubles_text(const double *r) {
    return rect_text(r[0], r[1], r[2], r[3]);
}

TEST(PatcherViewMessages, ToolbarItemBoundsAndRefreshesGoThroughTheFramesToolbar) {
    // The scope comes first because the frame gets its toolbar from the maker in force when the
    // window is made.
    ToolbarScope scope;
    t_object *patcher = new_patcher();
    object_attr_setchar(patcher, S("toolbarvisible"), 1);
    t_object *view = window_view(patcher);
    ASSERT_NE(view, nullptr);
    PatcherFrameComponent *frame = nullptr;
    object_method(view, S("getframecomponent"), &frame);
    ASSERT_TRUE(frame && frame->getToolbar());
    object_method(view, S("vis"));
    // The window appears through the message loop, so the test runs the loop until the frame
    // shows; screen positions mean nothing before that.
    ASSERT_TRUE(run_loop_until([frame] { return frame->isShowing(); }, 5000));
    ASSERT_TRUE(frame->getToolbar()->isVisible());
    const juce::Point<int> bar = frame->getToolbar()->getScreenPosition();
    struct Case {
        const char *item;
        double zoom;
        std::string screen;
        std::string canvasSize;
    };
    // On the screen the item keeps its 20 x 20 at any zoom. In canvas units it shrinks as the view
    // zooms in: 20 pixels at zoom 2 are 10 units. An unknown item gives zeros.
    const Case cases[] = {
        {"tbitem", 1, rect_text(bar.x + 10, bar.y + 3, 20, 20), "20 20"},
        {"tbitem", 2, rect_text(bar.x + 10, bar.y + 3, 20, 20), "10 10"},
        {"nosuchitem", 1, "0 0 0 0", "0 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.item) + " at zoom " + num(c.zoom));
        t_atom z;
        atom_setfloat(&z, c.zoom);
        object_method_typed(view, S("zoomfactor"), 1, &z, nullptr);
        // The values start at -1, so the zeros expected for an unknown item must have been written
        // by the view.
        double screen[4] = {-1, -1, -1, -1};
        object_method(view, S("gettoolbaritemscreenbounds"), S(c.item), screen);
        EXPECT_EQ(doubles_text(screen), c.screen);
        double canvas[4] = {-1, -1, -1, -1};
        object_method(view, S("gettoolbaritemcanvasbounds"), S(c.item), canvas);
        // Just the size is compared; where the item lies on the canvas also depends on the frame's
        // layout.
        EXPECT_EQ(num(canvas[2]) + " " + num(canvas[3]), c.canvasSize);
    }
    // A transaction's start and end and "invalidatetoolbar" each refresh the items.
    object_method(view, S("invalidatetoolbar"));
    object_method(view, S("notify"), S("nobox"), S("begintransaction"), patcher, nullptr);
    object_method(view, S("notify"), S("nobox"), S("endtransaction"), patcher, nullptr);
    // An unrelated notification must not refresh, so the count stays at three.
    object_method(view, S("notify"), S("nobox"), S("otherthing"), patcher, nullptr);
    EXPECT_EQ(TestToolbar::refreshes(), 3);
    // A hidden toolbar has no item bounds.
    object_attr_setchar(view, S("toolbarvisible"), 0);
    // The toolbar is hidden by way of the message loop, so the test waits for it before asking
    // again.
    ASSERT_TRUE(run_loop_until([frame] { return !frame->getToolbar()->isVisible(); }, 5000));
    double screen[4] = {-1, -1, -1, -1};
    object_method(view, S("gettoolbaritemscreenbounds"), S("tbitem"), screen);
    EXPECT_EQ(doubles_text(screen), "0 0 0 0");
    object_free(patcher);
}

// A click on a navigation item of the toolbar rebuilds the parents menu for this view.
TEST(PatcherViewMessages, AClickOnTheNavigationItemRebuildsTheParentsMenuForTheView) {
    // Declared ahead of everything else, so it is the last to be destroyed, after the menu and
    // patchers made below.
    const MenuTablesScope tables;
    ToolbarScope scope;
    t_object *top = new_patcher();
    object_attr_setsym(top, S("title"), S("Top"));
    t_object *inner = new_subpatcher(top, "inner", 10);
    ASSERT_NE(inner, nullptr);
    t_object *view = new_view(inner);
    t_jcommand *cmd = jcommand_new(S("openparents"), S("Parents"), S("window"), S("owner"),
                                   S("listparents"), nullptr, nullptr, "", 0, 0, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, 0, nullptr);
    t_jmenu *menu = jmenu_new(S("pvmsgtest_nav"), S("Nav"), nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, 0, 0, nullptr);
    jmenu_addcommand(menu, cmd);
    // Reads the menu's items anew at each call, so the same function shows it before and after a
    // click.
    auto texts = [menu] {
        std::vector<std::string> out;
        for (const t_jmenuitem *item : *menu->items)
            out.push_back(item->kind == JMENUITEM_SEPARATOR ? "-" : item->text);
        return out;
    };
    const std::vector<std::string> before = texts();
    // A click on an item with some other command must leave the menu as it was; this separates the
    // navigation item from clicks in general.
    object_method(view, S("toolbarclick"), S("someothercommand"));
    EXPECT_EQ(texts(), before);
    object_method(view, S("toolbarclick"), S("patchernavmenu"));
    // The list built for the inner patcher's view starts with the title of the patcher around it.
    EXPECT_EQ(texts(), (std::vector<std::string>{"Top", ""}));
    object_free(&menu->ob);
    // Frees the outer patcher last; the inner one lives inside it and is not freed separately.
    object_free(top);
}

// A drawer controller that shows "activeview" and "activeviewname" and writes down what it is
// told.
struct Drawer {
    // The object header must be the first member, because the drawer is passed around as a
    // t_object.
    t_object ob;
    t_object *activeview;
    t_symbol *activeviewname;
    // Points to a vector of the test, which is not owned and has to outlive the drawer.
    std::vector<std::string> *heard;
};

// The explorer and the reference are asked with a typed list (it holds doubles).
void *drawer_typed(Drawer *x, t_symbol *s, t_atom_long ac, t_atom *av) {
    std::string text = s->s_name;
    // Each argument is read as a double and formatted by num, so 1, 0 and 0 give "objectexplorer 1
    // 0 0".
    for (t_atom_long i = 0; i < ac; ++i)
        text += " " + num(atom_getfloat(av + i));
    x->heard->push_back(text);
    return nullptr;
}

template <const char *Name> void *drawer_flag(Drawer *x, t_atom_long open) {
    // The flag says whether the drawer is open; the template builds the message's name into the
    // entry.
    x->heard->push_back(std::string(Name) + " " + std::to_string(open));
    return nullptr;
}

constexpr char kVekwindow[] = "vekwindow";
constexpr char kOpenreference[] = "openreferenceindrawer";

void *drawer_setdocwindowview(Drawer *x, t_object *view) {
    // Notes just whether a view was given, since an address could not stand in an expected text.
    x->heard->push_back(view ? "setdocwindowview a view" : "setdocwindowview none");
    return nullptr;
}

Drawer *new_drawer(std::vector<std::string> *heard) {
    static t_class *c = [] {
        t_class *k = class_new("pvmsgtest_drawer", nullptr, nullptr, sizeof(Drawer), nullptr, 0);
        for (const char *name : {"objectexplorer", "reference"})
            class_addmethod(k, as_method(drawer_typed), name, ATOM_LISTARGS, 0);
        class_addmethod(k, as_method(drawer_flag<kVekwindow>), kVekwindow, ATOM_CCALL, 0);
        class_addmethod(k, as_method(drawer_flag<kOpenreference>), kOpenreference, ATOM_CCALL, 0);
        class_addmethod(k, as_method(drawer_setdocwindowview), "setdocwindowview", ATOM_CCALL, 0);
        // The attributes read and write the struct's fields directly, so a view that sets
        // "activeview" is seen by the test in drawer->activeview.
        class_addattr(k, attr_offset_new("activeview", gensym("object"), 0, nullptr, nullptr,
                                         offsetof(Drawer, activeview)));
        class_addattr(k, attr_offset_new("activeviewname", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(Drawer, activeviewname)));
        class_register(S("nobox"), k);
        return k;
    }();
    auto *x = static_cast<Drawer *>(object_alloc(c));
    // Set for each instance, as the class is shared but each test brings its own vector.
    x->heard = heard;
    x->activeviewname = S("Explorer");
    return x;
}

TEST(PatcherViewMessages, TheDrawerShowsAViewAndTheControllerHearsTheDrawersState) {
    std::vector<std::string> heard;
    Drawer *drawer = new_drawer(&heard);
    t_object *patcher = new_patcher();
    t_object *view = window_view(patcher);
    ASSERT_NE(view, nullptr);
    // The controller is attached before the frame is fetched and the window shown, so it is there
    // for all that follows.
    object_attr_setobj(view, S("drawercontroller"), &drawer->ob);
    PatcherFrameComponent *frame = nullptr;
    object_method(view, S("getframecomponent"), &frame);
    ASSERT_NE(frame, nullptr);
    object_method(view, S("vis"));
    ASSERT_TRUE(run_loop_until([frame] { return frame->isShowing(); }, 5000));

    // Messages that only tell the controller.
    struct Row {
        const char *message;
        std::string heard;
    };
    const Row rows[] = {
        {"vekwindow", "vekwindow 0"},
        {"docwindowindrawer", "openreferenceindrawer 0"},
        {"setdocwindowview", "setdocwindowview a view"},
        {"opendrawerwithpatcherview", "objectexplorer 1 0 0"}, // nothing shown in it yet
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.message);
        heard.clear();
        // "setdocwindowview" gets the view and the others get null, so "opendrawerwithpatcherview"
        // asks for the drawer without a view and ends at the explorer.
        object_method(view, S(r.message),
                      r.message == std::string("setdocwindowview") ? view : nullptr);
        EXPECT_EQ(heard, std::vector<std::string>{r.heard});
    }
    EXPECT_FALSE(frame->isDrawerOpen());

    // A view of another patcher goes into the drawer.
    t_object *other = new_patcher();
    t_object *shown = new_view(other);
    object_method(view, S("opendrawerwithpatcherview"), shown);
    // The view reports what it shows through the controller's attribute, and the drawer takes its
    // name from the controller's "activeviewname".
    EXPECT_EQ(drawer->activeview, shown);
    EXPECT_TRUE(frame->isDrawerOpen());
    ASSERT_NE(frame->getDrawer(), nullptr);
    EXPECT_EQ(frame->getDrawer()->getName(), "Explorer");
    EXPECT_TRUE(object_attr_getchar(shown, S("visible")));
    juce::Component *content = nullptr;
    object_method(shown, S("getcomponent"), &content);
    ASSERT_NE(content, nullptr);
    // The shown view's own component must be inside the drawer, at whatever depth.
    EXPECT_TRUE(frame->getDrawer()->isParentOf(content));
    heard.clear();
    // The same message gave 0 while the drawer was closed; it gives 1 now that the drawer is open.
    object_method(view, S("vekwindow"));
    EXPECT_EQ(heard, std::vector<std::string>{"vekwindow 1"});

    // Taking it out of activity hides it.
    object_method(shown, S("activate"), t_atom_long{1});
    object_method(view, S("deactivatedrawerview"));
    EXPECT_FALSE(object_attr_getchar(shown, S("visible")));
    EXPECT_FALSE(object_attr_getchar(shown, S("active")));
    // The view lets go of the controller before the drawer object is freed at the end.
    object_attr_setobj(view, S("drawercontroller"), nullptr);
    // The drawer's view borrows the window: it goes first.
    object_free(other);
    object_free(patcher);
    object_free(&drawer->ob);
}

} // namespace
