// patcher view message tests: each message of the view read back through what it changed (zoom,
// scroll, lock, presentation, images written and rendered, the screens and markers over the
// patcher, coordinates), and the window messages' rules for activation, temporary windows and
// the native window's re-creation.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

#include "patcherview/canvas/disablescreen.h"
#include "patcherview/canvas/patcherlayers.h"
#include "patcherview/canvas/patcherviewport.h"
#include "patcherview/canvas/tingecomponent.h"
#include "runtime/core/nativecall_internal.h"
#include "tests/patcherview/canvas_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_folder.h"
#include "vek.h"

using namespace canvastest;

namespace {

// Messages with double arguments are called through their own signatures: a call through the
// variable argument list passes words, which cannot carry a double.
template <typename... Args> void *call_typed(t_object *view, const char *name, Args... args) {
    method m = object_getmethod(view, gensym(name));
    return m ? method_as<void *(*)(t_object *, Args...)>(m)(view, args...) : nullptr;
}

} // namespace

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

std::string num(double v) {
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
        pc().setBounds(0, 0, 400, 300);
        pc().resized();
    }
    ~Shown() { object_free(patcher); }
    Shown(const Shown &) = delete;
    Shown &operator=(const Shown &) = delete;

    PatcherComponent &pc() const { return patchercomponent(view); }
    t_rect visible() const {
        t_rect r{};
        object_method(view, S("getvisiblecanvasrect"), &r);
        return r;
    }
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

t_atom long_atom(t_atom_long v) {
    t_atom a;
    atom_setlong(&a, v);
    return a;
}

t_atom float_atom(double v) {
    t_atom a;
    atom_setfloat(&a, v);
    return a;
}

std::string png_size(const std::string &file) {
    const juce::Image image = juce::ImageFileFormat::loadFrom(juce::File(file));
    if (!image.isValid()) return "unreadable";
    return std::to_string(image.getWidth()) + "x" + std::to_string(image.getHeight());
}

std::string surface_size(void *answer) {
    auto *s = static_cast<t_jsurface *>(answer);
    if (!s) return "none";
    const std::string size = std::to_string(jgraphics_image_surface_get_width(s)) + "x" +
                             std::to_string(jgraphics_image_surface_get_height(s));
    jgraphics_surface_destroy(s);
    return size;
}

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
    std::string text;
    for (juce::Component *c : v.pc().getLayer(PatcherComponent::Layer::overlay).getChildren())
        if (auto *t = dynamic_cast<TingeComponent *>(c)) {
            double x = 0, y = 0, w = 0, h = 0;
            t->getCanvasBounds(x, y, w, h);
            text += (text.empty() ? "" : ", ") + rect_text(x, y, w, h);
        }
    return text.empty() ? "none" : text;
}

void *send_tinge(const Shown &v, std::vector<t_atom> boxes, t_atom_long keep) {
    return object_method(v.view, S("tinge"), static_cast<t_atom_long>(boxes.size()), boxes.data(),
                         t_atom_long{0}, t_atom_long{0}, t_atom_long{0}, keep);
}

t_atom obj_atom(t_object *o) {
    t_atom a;
    atom_setobj(&a, o);
    return a;
}

struct MessageRow {
    const char *message;
    std::function<void(Shown &, const std::string &folder)> send;
    std::function<std::string(Shown &, const std::string &folder)> readBack;
    std::string expected;
};

const std::vector<MessageRow> &message_rows() {
    static const std::vector<MessageRow> rows = {
        {"zoomfactor 2", [](Shown &v, auto &) { v.typed("zoomfactor", {float_atom(2)}); },
         [](Shown &v, auto &) {
             return v.attr("zoomfactor") + " " + num(v.pc().getZoomContext().zoom);
         },
         "2 2"},
        {"scrollto 100 50 0",
         [](Shown &v, auto &) {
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
             return rect_text(r.x + r.width, r.y + r.height, r.width, r.height);
         },
         "960 722 385 285"},
        {"locked 0", [](Shown &v, auto &) { v.typed("locked", {long_atom(0)}); },
         [](Shown &v, auto &) {
             return v.attr("locked") + " " + std::to_string(v.pc().isLocked());
         },
         "0 0"},
        {"presentation 1", [](Shown &v, auto &) { v.typed("presentation", {long_atom(1)}); },
         [](Shown &v, auto &) {
             return v.attr("presentation") + " " + std::to_string(v.pc().isPresentation());
         },
         "1 1"},
        {"doexportimage file 0 (no rectangle)",
         [](Shown &v, const std::string &folder) {
             call_typed(v.view, "doexportimage", S((folder + "/whole.png").c_str()), t_atom_long{0},
                        0.0, 0.0, 0.0, 0.0);
         },
         [](Shown &v, const std::string &folder) {
             const t_rect r = v.visible();
             return png_size(folder + "/whole.png") + " of " + num(r.width) + "x" + num(r.height);
         },
         "385x285 of 385x285"},
        {"doexportimage file 72 20 20 60 22 at zoom 2",
         [](Shown &v, const std::string &folder) {
             v.typed("zoomfactor", {float_atom(2)});
             call_typed(v.view, "doexportimage", S((folder + "/part.png").c_str()), t_atom_long{72},
                        20.0, 20.0, 60.0, 22.0);
         },
         [](Shown &, const std::string &folder) { return png_size(folder + "/part.png"); },
         "120x44"},
        {"getimage (20 20 60 22) at zoom 2",
         [](Shown &v, auto &) { v.typed("zoomfactor", {float_atom(2)}); },
         [](Shown &v, auto &) {
             t_rect r{20, 20, 60, 22};
             return surface_size(object_method(v.view, S("getimage"), &r)) + " zoom " +
                    v.attr("zoomfactor");
         },
         "60x22 zoom 2"},
        {"getzoomedimage (20 20 60 22) 3", [](Shown &, auto &) {},
         [](Shown &v, auto &) {
             t_rect r{20, 20, 60, 22};
             return surface_size(call_typed(v.view, "getzoomedimage", &r, 3.0)) + " zoom " +
                    v.attr("zoomfactor");
         },
         "180x66 zoom 1"},
        {"getboximage near (0 0 60 22)", [](Shown &, auto &) {},
         [](Shown &v, auto &) {
             t_rect r{0, 0, 60, 22};
             return surface_size(object_method(v.view, S("getboximage"), v.near, &r)) + " zoom " +
                    v.attr("zoomfactor");
         },
         "240x88 zoom 1"},
        {"tinge far", [](Shown &v, auto &) { send_tinge(v, {obj_atom(v.far)}, 0); },
         [](Shown &v, auto &) { return tinges_text(v); }, "896 696 68 30"},
        {"tinge near far",
         [](Shown &v, auto &) {
             send_tinge(v, {obj_atom(v.near), obj_atom(v.far)}, 0);
         },
         [](Shown &v, auto &) { return tinges_text(v); }, "16 16 948 710"},
        {"tinge of no box", [](Shown &v, auto &) { send_tinge(v, {long_atom(3)}, 0); },
         [](Shown &v, auto &) { return tinges_text(v); }, "none"},
        {"dragactive 1",
         [](Shown &v, auto &) { object_method(v.view, S("dragactive"), t_atom_long{1}); },
         [](Shown &v, auto &) { return std::to_string(v.pc().isDragHighlighted()); }, "1"},
        {"disableui 1",
         [](Shown &v, auto &) { object_method(v.view, S("disableui"), t_atom_long{1}); },
         [](Shown &v, auto &) {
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
             object_method(v.view, S("showtarget"), t_atom_long{1}, t_atom_long{30},
                           t_atom_long{40});
             object_method(v.view, S("showtarget"), t_atom_long{0}, t_atom_long{0}, t_atom_long{0});
         },
         [](Shown &v, auto &) { return marker_text(v); }, "none"},
        {"canvastoscreen 100.5 50.5, then screentocanvas",
         [](Shown &v, auto &) { v.typed("zoomfactor", {float_atom(2)}); },
         [](Shown &v, auto &) {
             t_atom_long sx = 0, sy = 0;
             call_typed(v.view, "canvastoscreen", 100.5, 50.5, &sx, &sy);
             double cx = 0, cy = 0;
             call_typed(v.view, "screentocanvas", sx, sy, &cx, &cy);
             return num(cx) + " " + num(cy);
         },
         "100.5 50.5"},
        {"subpatcher 0 and 1", [](Shown &, auto &) {},
         [](Shown &v, auto &) {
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
             object_method(v.view, S("setcontainedcomponent"), v.near, new juce::Component);
         },
         [](Shown &v, auto &) {
             juce::Component *held = nullptr;
             object_method(v.view, S("getcontainedcomponent"), v.near, &held);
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
        TempFolder folder;
        Shown v;
        row.send(v, folder.root());
        EXPECT_EQ(row.readBack(v, folder.root()), row.expected);
    }
}

TEST(PatcherViewMessages, AOneShotTingeReplacesTheLastAndFadesAfterASecond) {
    Shown v;
    EXPECT_EQ(send_tinge(v, {obj_atom(v.near)}, 0), nullptr);
    EXPECT_EQ(send_tinge(v, {obj_atom(v.far)}, 0), nullptr);
    EXPECT_EQ(tinges_text(v), "896 696 68 30");
    TingeComponent *t = v.pc().getOneShotTinge();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getTimerInterval(), TingeComponent::kShowMs);
    t->timerCallback();
    EXPECT_TRUE(t->isFading());
    EXPECT_EQ(t->getTimerInterval(), TingeComponent::kFadeTickMs);
    int ticks = 0;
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
    auto *kept = static_cast<TingeComponent *>(send_tinge(v, {obj_atom(v.near)}, 1));
    ASSERT_NE(kept, nullptr);
    send_tinge(v, {obj_atom(v.far)}, 0);
    EXPECT_EQ(tinges_text(v), "16 16 68 30, 896 696 68 30");
    EXPECT_FALSE(kept->isTimerRunning());
    object_method(v.view, S("fadetinge"), kept);
    EXPECT_TRUE(kept->isFading());
    EXPECT_EQ(kept->getTimerInterval(), TingeComponent::kFadeTickMs);
    object_method(v.view, S("fadetinge"), reinterpret_cast<TingeComponent *>(&v)); // not a tinge
    for (int tick = 0; tick < 10; ++tick)
        kept->timerCallback();
    EXPECT_EQ(tinges_text(v), "896 696 68 30");
}

TEST(PatcherViewMessages, AnExportThatCannotBeWrittenWritesNothingAndSaysSo) {
    Shown v;
    TempFolder folder;
    const std::string missing = folder.full("missing/x.png");
    struct Row {
        t_symbol *file;
        std::string posted;
    };
    const Row rows[] = {
        {nullptr, "exportimage: no file name"},
        {S(""), "exportimage: no file name"},
        {S(missing.c_str()), "exportimage: could not write " + missing},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.posted);
        ConsoleCapture capture;
        call_typed(v.view, "doexportimage", row.file, t_atom_long{0}, 0.0, 0.0, 0.0, 0.0);
        EXPECT_TRUE(capture.posted(row.posted));
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.root()));
}

TEST(PatcherViewMessages, DisableuiOffWithoutAScreenChangesNothingAndTheScreenFollowsTheSize) {
    Shown v;
    object_method(v.view, S("disableui"), t_atom_long{0});
    EXPECT_EQ(v.pc().getDisableScreen(), nullptr);
    object_method(v.view, S("disableui"), t_atom_long{1});
    v.pc().setSize(500, 350);
    ASSERT_NE(v.pc().getDisableScreen(), nullptr);
    EXPECT_EQ(v.pc().getDisableScreen()->getBounds(), juce::Rectangle<int>(0, 0, 500, 350));
    object_method(v.view, S("disableui"), t_atom_long{0});
    EXPECT_EQ(v.pc().getDisableScreen(), nullptr);
}

TEST(PatcherViewMessages, WhileTheScreenIsShownClicksOnTheBoxesReachTheScreen) {
    Shown v;
    v.pc().setVisible(true);
    juce::Component *box = patcherview_boxcomponent(v.view, v.near);
    const juce::Point<int> onBox = v.pc().getLocalPoint(box, box->getLocalBounds().getCentre());
    EXPECT_EQ(v.pc().getComponentAt(onBox), box);
    object_method(v.view, S("disableui"), t_atom_long{1});
    EXPECT_EQ(v.pc().getComponentAt(onBox), v.pc().getDisableScreen());
    EXPECT_EQ(v.pc().getComponentAt(10, 290), v.pc().getDisableScreen());
}

TEST(PatcherViewMessages, TheDropMarkerPulsesBetweenItsBoundsAndASecondReplacesTheFirst) {
    Shown v;
    object_method(v.view, S("showtarget"), t_atom_long{1}, t_atom_long{30}, t_atom_long{40});
    PaletteTargetComponent *first = v.pc().getTarget();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isTimerRunning());
    EXPECT_EQ(first->getTimerInterval(), 200);
    std::vector<std::string> alphas = {num(first->getAlpha())};
    for (int tick = 0; tick < 12; ++tick) {
        first->timerCallback();
        alphas.push_back(num(first->getAlpha()));
    }
    EXPECT_EQ(alphas, (std::vector<std::string>{"0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8",
                                                "0.7", "0.6", "0.5", "0.4", "0.3", "0.2"}));
    juce::Component::SafePointer<juce::Component> gone(first);
    object_method(v.view, S("showtarget"), t_atom_long{1}, t_atom_long{5}, t_atom_long{6});
    EXPECT_EQ(gone.getComponent(), nullptr);
    EXPECT_EQ(marker_text(v), "5 6 20 20 overlay");
}

TEST(PatcherViewMessages, TheDropMarkerIsTwentyCanvasUnitsAtAnyZoom) {
    Shown v;
    v.typed("zoomfactor", {float_atom(2)});
    object_method(v.view, S("showtarget"), t_atom_long{1}, t_atom_long{30}, t_atom_long{40});
    ASSERT_NE(v.pc().getTarget(), nullptr);
    EXPECT_EQ(v.pc().getTarget()->getWidth(), 40);
    EXPECT_EQ(v.pc().getTarget()->getHeight(), 40);
}

// A test box class named as the objects that hear a view's activation; each logs its "int".
struct ActiveBox {
    t_jbox b;
};

std::vector<t_atom_long> &heard() {
    static std::vector<t_atom_long> log;
    return log;
}

void *activebox_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    static t_class *c = class_findbyname(S("box"), S("active"));
    auto *x = static_cast<ActiveBox *>(object_alloc(c));
    if (!x) return nullptr;
    jbox_new(&x->b, 0, static_cast<t_atom_long>(argc), argv);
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

std::vector<std::string> &wind_log();

void *activebox_closebang(ActiveBox *) {
    wind_log().push_back("closebang");
    return nullptr;
}

t_object *new_activebox(t_object *patcher) {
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

t_object *g_logged_view = nullptr;

void *logwind_new(t_symbol *, t_atom_long, t_atom *) {
    static t_class *c = class_findbyname(S("nobox"), S("pvmsgtest_wind"));
    return object_alloc(c);
}

void *logwind_window(LogWind *, t_symbol *, t_atom_long argc, t_atom *argv) {
    // Re-creating the native window hides and shows the view.
    object_method(g_logged_view, S("invis"));
    object_method(g_logged_view, S("vis"));
    wind_log().push_back(std::string("window ") + (argc ? atom_getsym(argv)->s_name : ""));
    return nullptr;
}

void *logwind_plain(LogWind *) {
    return nullptr;
}

void define_logwind() {
    if (class_findbyname(S("nobox"), S("pvmsgtest_wind"))) return;
    t_class *c = class_new("pvmsgtest_wind", as_method(logwind_new), nullptr, sizeof(LogWind),
                           nullptr, ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(logwind_window), "window", ATOM_LISTARGS, 0);
    for (const char *sel : {"vis", "invis"})
        class_addmethod(c, as_method(logwind_plain), sel, ATOM_CCALL, 0);
    class_register(S("nobox"), c);
}

TEST(PatcherViewMessages, WindowExecOnAVisibleViewSkipsTheActivationBroadcastOnce) {
    define_logwind();
    t_object *patcher = new_patcher();
    ASSERT_NE(new_activebox(patcher), nullptr);
    t_atom av[2];
    atom_setobj(av, patcher);
    atom_setsym(av + 1, S("pvmsgtest_wind"));
    auto *view = static_cast<t_object *>(object_new_typed(S("nobox"), S("patcherview"), 2, av));
    ASSERT_NE(view, nullptr);
    g_logged_view = view;
    object_method(view, S("vis"));
    heard().clear();
    wind_log().clear();
    t_atom exec;
    atom_setsym(&exec, S("exec"));
    object_method_typed(view, S("window"), 1, &exec, nullptr);
    object_method(view, S("activate"), t_atom_long{1});
    object_method(view, S("activate"), t_atom_long{0});
    object_method(view, S("activate"), t_atom_long{1});
    EXPECT_EQ(wind_log(), (std::vector<std::string>{"window exec"}));
    EXPECT_EQ(heard(), (std::vector<t_atom_long>{0, 1}));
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
    temp_log().push_back(Selector);
    return nullptr;
}

constexpr char kVis[] = "vis";
constexpr char kInvis[] = "invis";

t_object *new_tempwind() {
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
    object_method(v.view, S("processactive"), t_atom_long{0});
    object_method(v.view, S("removetempwindow"), first);
    object_method(v.view, S("processactive"), t_atom_long{1});
    EXPECT_EQ(temp_log(), (std::vector<std::string>{"invis", "invis", "vis"}));
    object_free(first);
    object_free(second);
}

std::string fourcc_text(t_fourcc code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += static_cast<char>((code >> shift) & 0xFF);
    return text;
}

TEST(PatcherViewMessages, WithoutAnOwnerTheSaveDialogGetsThePatchersSaveType) {
    Shown v;
    t_fourcc *types = nullptr;
    short count = 0;
    object_method(v.view, S("gettypelist"), &types, &count);
    ASSERT_EQ(count, 1);
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(fourcc_text(types[0]), "JSON");
    sysmem_freeptr(types);
    t_fourcc type = 0;
    object_method(v.view, S("getdeftype"), &type);
    EXPECT_EQ(fourcc_text(type), "JSON");
    char ext[64] = "unchanged";
    object_method(v.view, S("getdefext"), ext);
    EXPECT_STREQ(ext, ".vekpat");
    t_atom_long handled = 0;
    EXPECT_EQ(object_method(v.view, S("rawsave"), &handled), reinterpret_cast<void *>(-1));
    EXPECT_EQ(handled, 0);
}

TEST(PatcherViewMessages, TheViewAtAScreenPointIsFoundThroughItsComponents) {
    Shown v;
    v.pc().setBounds(100, 100, 400, 300);
    v.pc().addToDesktop(0);
    v.pc().setVisible(true);
    juce::Component *box = patcherview_boxcomponent(v.view, v.near);
    const juce::Point<int> onBox = box->localPointToGlobal(box->getLocalBounds().getCentre());
    const juce::Point<int> onCanvas = v.pc().localPointToGlobal(juce::Point<int>(300, 200));
    EXPECT_EQ(patcherview_findpatcherview(onBox.x, onBox.y), v.view);
    EXPECT_EQ(patcherview_findpatcherview(onCanvas.x, onCanvas.y), v.view);
    EXPECT_EQ(patcherview_findpatcherview(1200, 1000), nullptr);
    v.pc().removeFromDesktop();
}

TEST(PatcherViewMessages, TheAcceptedAndIgnoredMessagesChangeNothing) {
    Shown v;
    const t_rect before = v.visible();
    for (const char *sel :
         {"saveboxprototype", "listprototypes", "listboxprototype", "applyboxprototype", "saveto",
          "listboxcontextitems", "boxcontextitems", "atbclick", "findresults1clicked"}) {
        SCOPED_TRACE(sel);
        EXPECT_NE(zgetfn(v.view, S(sel)), nullptr);
        EXPECT_EQ(object_method(v.view, S(sel)), nullptr);
    }
    const t_rect after = v.visible();
    EXPECT_EQ(rect_text(after.x, after.y, after.width, after.height),
              rect_text(before.x, before.y, before.width, before.height));
    EXPECT_EQ(v.attr("locked"), "1");
}

} // namespace
