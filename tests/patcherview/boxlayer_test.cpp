// box layer tests: a box class that keeps part of its drawing in a layer; the layer is drawn
// only when invalid or resized, follows the view's zoom (up to a bounded scale), is reached in
// one view or every view of the patcher, and shows on screen in the box's drawing order.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "patcherview/canvas/boxlayer.h"
#include "runtime/core/nativecall_internal.h"
#include "tests/patcherview/canvas_test_support.h"
#include "vek.h"

using namespace canvastest;

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// A box that paints its layer "#stripe" (a red band 30 units wide, drawn only when the layer
// asks for it) and then a green band from x 20 to 40 over it.
struct LayerBox {
    // Has to stay the first member, because the tests cast the box's t_object pointer straight to
    // LayerBox to read the count.
    t_jbox b;
    t_atom_long drawn; // times the layer was drawn
};

t_class *g_layerbox = nullptr;

void *layerbox_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    auto *x = static_cast<LayerBox *>(object_alloc(g_layerbox));
    if (!x) return nullptr;
    jbox_new(&x->b, JBOX_DRAWFIRSTIN | JBOX_VIEWFLAGB, static_cast<t_atom_long>(argc), argv);
    x->b.b_firstin = &x->b.b_ob;
    jbox_ready(&x->b);
    return x;
}

void *layerbox_free(LayerBox *x) {
    jbox_free(&x->b);
    return nullptr;
}

// Fills a band from the top edge, y 0, of whichever context it is given, so the same helper serves
// the layer's own context and the view's.
void fill(t_jgraphics *g, double x, double w, double h, t_jrgba colour) {
    jgraphics_rectangle(g, x, 0, w, h);
    jgraphics_set_source_jrgba(g, &colour);
    jgraphics_fill(g);
}

// Runs in two parts: the layer's content is redrawn only on demand, while the layer's picture and
// the green band are painted on every call. Counting only the first part lets a test tell a
// repaint from a redraw of the layer.
void *layerbox_paint(LayerBox *x, t_object *view) {
    t_rect r{};
    jbox_get_rect_for_view(&x->b.b_ob, view, &r);
    // A null answer means the picture is still valid, or that no layer could be opened; either way
    // there is nothing to draw into and no jbox_end_layer is due. The height comes from the box's
    // rectangle in this view, so a box of another height asks for a picture of another size.
    if (t_jgraphics *layer = jbox_start_layer(&x->b.b_ob, view, S("#stripe"), 30, r.height)) {
        fill(layer, 0, 30, r.height, {1, 0, 0, 1});
        ++x->drawn;
        jbox_end_layer(&x->b.b_ob, view, S("#stripe"));
    }
    // Needed even when the layer was just redrawn, since drawing into it only fills its picture.
    // It comes before the green fill so that green covers red from x 20 to 30, leaving red visible
    // from 0 to 20.
    jbox_paint_layer(&x->b.b_ob, view, S("#stripe"), 0, 0);
    fill(patcherview_get_jgraphics(view), 20, 20, r.height, {0, 1, 0, 1});
    return nullptr;
}

// No border, square corners and an opaque white fill, so a pixel the paint leaves alone reads
// exactly ffffffff.
void *layerbox_getdrawparams(LayerBox *, t_object *, t_boxdrawparams *p) {
    p->d_borderthickness = 0;
    p->d_cornersize = 0;
    p->d_bordercolor = {0, 0, 0, 0};
    p->d_fillcolor = {1, 1, 1, 1};
    return nullptr;
}

void define_layerbox() {
    // The class is registered once per process and shared by all the tests; layerbox_new allocates
    // from this same pointer.
    if (g_layerbox) return;
    g_layerbox = class_new("pvlayer_box", as_method(layerbox_new), as_method(layerbox_free),
                           sizeof(LayerBox), nullptr, ATOM_LISTARGS, 0);
    jbox_initclass(g_layerbox, 0);
    class_addmethod(g_layerbox, as_method(layerbox_paint), "paint", ATOM_CCALL, 0);
    class_addmethod(g_layerbox, as_method(layerbox_getdrawparams), "getdrawparams", ATOM_CCALL, 0);
    class_register(S("box"), g_layerbox);
}

t_object *new_layerbox(t_object *patcher, double x, double y, double w, double h) {
    // The class must be registered before the dictionary below asks for a box of it by name.
    define_layerbox();
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, S("vekclass"), S("pvlayer_box"));
    return new_box_from(patcher, d, x, y, w, h);
}

class BoxLayerTest : public ::testing::Test {
  public:
    // Public, as are the members below, because the step table's lambdas reach the fixture through
    // a plain BoxLayerTest reference, which would not give them access to protected members.
    void SetUp() override {
        patcher = new_patcher();
        box = new_layerbox(patcher, 40, 40, 60, 20);
        ASSERT_NE(box, nullptr);
        view = new_view(patcher);
        patchercomponent(view).setBounds(0, 0, 300, 200);
        patchercomponent(view).resized();
    }
    void TearDown() override { object_free(patcher); }

    // The view answers -1 rather than null for a box that is not in its patcher, so the result may
    // be dereferenced only for a box the view knows.
    t_boxlayer *layer(t_object *in, const char *name) {
        return static_cast<t_boxlayer *>(object_method(in, S("getboxlayer"), box, S(name)));
    }
    // Whether a start asks for drawing now; a context answered is closed again.
    bool startDraws(t_object *in, const char *name, double w = 30, double h = 20) {
        // Asking has an effect: a start that answers a context is ended at once, which leaves the
        // layer valid. A second call with the same name, size and zoom therefore returns false.
        t_jgraphics *g = jbox_start_layer(box, in, S(name), w, h);
        if (g) jbox_end_layer(box, in, S(name));
        return g != nullptr;
    }
    // Gives the size in pixels of the stored picture, which grows with the zoom, not the size
    // passed to the start. A layer without a surface gives "none".
    std::string pictureSize(t_object *in, const char *name) {
        t_boxlayer *x = layer(in, name);
        if (!x || !x->surface) return "none";
        return std::to_string(jgraphics_image_surface_get_width(x->surface)) + "x" +
               std::to_string(jgraphics_image_surface_get_height(x->surface));
    }
    void zoom(double z) {
        t_atom a;
        atom_setfloat(&a, z);
        object_attr_setvalueof(view, S("zoomfactor"), 1, &a);
    }

    t_object *patcher = nullptr;
    t_object *box = nullptr;
    t_object *view = nullptr;
};

TEST_F(BoxLayerTest, TheLayerShowsAboveTheBackgroundAndBelowWhatThePaintDrawsAfterIt) {
    PatcherComponent &pc = patchercomponent(view);
    const juce::Image image = pc.createComponentSnapshot(pc.getLocalBounds(), true);
    struct Row {
        int x;
        const char *expected;
    };
    // The box's left edge is at 40, so 50 is 10 units in, on red alone; 65 is 25 in, where green
    // lies over red; 90 is 50 in, past both bands, on the white fill.
    const Row rows[] = {{50, "ffff0000"}, {65, "ff00ff00"}, {90, "ffffffff"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.x);
        EXPECT_EQ(image.getPixelAt(row.x, 50).toString().toStdString(), row.expected);
    }
    EXPECT_EQ(reinterpret_cast<LayerBox *>(box)->drawn, 1);
    pc.createComponentSnapshot(pc.getLocalBounds(), true);
    EXPECT_EQ(reinterpret_cast<LayerBox *>(box)->drawn, 1) << "a valid layer is not drawn again";
}

TEST_F(BoxLayerTest, AStartDrawsOnlyWhenInvalidOrWhenThePictureChangesSize) {
    struct Step {
        const char *what;
        void (*before)(BoxLayerTest &);
        double width;
        bool draws;
    };
    // The steps share one layer and run in order, each starting from the valid picture the
    // previous one left. The zoom step keeps the width at 31, so only the pixel size changes, and
    // the steps after it stay at zoom 2.
    const Step steps[] = {
        {"first start", [](BoxLayerTest &) {}, 30, true},
        {"same size again", [](BoxLayerTest &) {}, 30, false},
        {"after invalidateboxlayer",
         [](BoxLayerTest &t) { object_method(t.view, S("invalidateboxlayer"), t.box, S("#a")); },
         30, true},
        {"a new width", [](BoxLayerTest &) {}, 31, true},
        {"after a zoom of 2", [](BoxLayerTest &t) { t.zoom(2); }, 31, true},
        {"after invalidateallboxlayers",
         [](BoxLayerTest &t) { object_method(t.view, S("invalidateallboxlayers"), t.box); }, 31,
         true},
        {"after jbox_invalidate_layer",
         [](BoxLayerTest &t) { jbox_invalidate_layer(t.box, t.view, S("#a")); }, 31, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.before(*this);
        EXPECT_EQ(startDraws(view, "#a", step.width), step.draws);
    }
}

TEST_F(BoxLayerTest, ThePictureFollowsTheZoomUpToFourAndIsPaintedScaledAbove) {
    struct Row {
        double zoom;
        const char *size;
        double scale;
    };
    // The scale is the zoom capped at 4. At zoom 8 a 30 x 20 layer gets 30 * 4 by 20 * 4 pixels,
    // 120x80, and is painted at twice that size; the layer still records the true zoom of 8.
    const Row rows[] = {{1, "30x20", 1}, {2, "60x40", 2}, {8, "120x80", 4}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.zoom);
        zoom(row.zoom);
        EXPECT_TRUE(startDraws(view, "#z"));
        EXPECT_EQ(pictureSize(view, "#z"), row.size);
        EXPECT_EQ(layer(view, "#z")->scale, row.scale);
        EXPECT_EQ(layer(view, "#z")->zoom, row.zoom);
    }
    PatcherComponent &pc = patchercomponent(view);
    pc.updateContentBounds();
    // At zoom 8 the box starts 320 pixels from the canvas origin, outside the 300 x 200 view, so
    // it is scrolled into sight before the snapshot.
    object_method(view, S("scrollto"), t_atom_long{40}, t_atom_long{40}, t_atom_long{0});
    const juce::Image image = pc.createComponentSnapshot(pc.getLocalBounds(), true);
    EXPECT_EQ(pictureSize(view, "#stripe"), "120x80");
    // These points lie 5 and 25 units into the box, on red alone and on green over red, which
    // shows that the enlarged picture still lines up with what is drawn directly.
    const juce::Point<int> red = pc.getZoomContext().canvasToComponent(45, 45, pc);
    const juce::Point<int> green = pc.getZoomContext().canvasToComponent(65, 45, pc);
    ASSERT_TRUE(pc.getLocalBounds().contains(green));
    EXPECT_EQ(image.getPixelAt(red.x, red.y).toString().toStdString(), "ffff0000");
    EXPECT_EQ(image.getPixelAt(green.x, green.y).toString().toStdString(), "ff00ff00");
}

TEST_F(BoxLayerTest, AZeroSizeTakesTheBoxRectangleInTheView) {
    EXPECT_TRUE(startDraws(view, "#w", 0, 0));
    EXPECT_EQ(pictureSize(view, "#w"), "60x20");
    // Each dimension is replaced on its own: the width of 10 is kept and only the zero height
    // becomes the box's 20.
    EXPECT_TRUE(startDraws(view, "#h", 10, 0));
    EXPECT_EQ(pictureSize(view, "#h"), "10x20");
}

TEST_F(BoxLayerTest, MissingPiecesDrawNothingAndAnswerFailure) {
    EXPECT_EQ(jbox_start_layer(nullptr, view, S("#m"), 10, 10), nullptr);
    EXPECT_EQ(jbox_start_layer(box, nullptr, S("#m"), 10, 10), nullptr);
    EXPECT_EQ(jbox_start_layer(box, view, nullptr, 10, 10), nullptr);
    EXPECT_EQ(jbox_end_layer(box, view, S("#m")), -1) << "no open context";
    // A width of 0.5 is not zero, so the box's own width does not stand in for it.
    EXPECT_EQ(jbox_start_layer(box, view, S("#tiny"), 0.5, 10), nullptr) << "no pixels";
    EXPECT_EQ(pictureSize(view, "#tiny"), "none");
    EXPECT_EQ(jbox_paint_layer(box, view, S("#tiny"), 0, 0), -1);
    // The layer is valid here, so the failure below comes from the missing paint and not from a
    // missing picture.
    EXPECT_TRUE(startDraws(view, "#p"));
    EXPECT_EQ(jbox_paint_layer(box, view, S("#p"), 0, 0), -1) << "outside a paint";
    // This box lives in the fixture's patcher while the view below shows another one, so that view
    // has no place for its layers.
    t_object *stranger = new_box(patcher, "other", 0, 0, 10, 10);
    t_object *other = new_patcher();
    t_object *otherview = new_view(other);
    EXPECT_EQ(object_method(otherview, S("getboxlayer"), stranger, S("#p")),
              reinterpret_cast<void *>(-1));
    EXPECT_EQ(jbox_start_layer(stranger, otherview, S("#p"), 10, 10), nullptr);
    object_free(other);
}

TEST_F(BoxLayerTest, InvalidatingAndRemovingReachOneViewOrEveryViewAndOneLayerOrAll) {
    t_object *second = new_view(patcher);
    for (t_object *v : {view, second})
        for (const char *name : {"#a", "#b"})
            ASSERT_TRUE(startDraws(v, name));
    // Both views now hold valid "#a" and "#b". Only the second view's "#a" is made invalid, and
    // the three starts check that its neighbours are untouched; the start that draws makes it
    // valid again.
    jbox_invalidate_layer(box, second, S("#a"));
    EXPECT_FALSE(startDraws(view, "#a"));
    EXPECT_TRUE(startDraws(second, "#a"));
    EXPECT_FALSE(startDraws(second, "#b"));

    // A null view reaches every view of the patcher but still only the named layer, so "#a" stays
    // valid below.
    jbox_invalidate_layer(box, nullptr, S("#b"));
    EXPECT_TRUE(startDraws(view, "#b"));
    EXPECT_TRUE(startDraws(second, "#b"));
    EXPECT_FALSE(startDraws(view, "#a"));

    // With the name null as well, all four layers, two in each view, have to be drawn again.
    jbox_invalidate_layer(box, nullptr, nullptr);
    for (t_object *v : {view, second})
        for (const char *name : {"#a", "#b"})
            EXPECT_TRUE(startDraws(v, name));

    // Removal goes further than invalidation: the name is gone from both views, so later calls on
    // "#a" answer -1, while "#b" still answers success, which is null from the method.
    EXPECT_EQ(jbox_remove_layer(box, nullptr, S("#a")), 0);
    EXPECT_EQ(object_method(view, S("invalidateboxlayer"), box, S("#a")),
              reinterpret_cast<void *>(-1));
    EXPECT_EQ(object_method(second, S("removeboxlayer"), box, S("#a")),
              reinterpret_cast<void *>(-1));
    EXPECT_EQ(jbox_invalidate_layer(box, view, S("#a")), -1);
    EXPECT_EQ(object_method(view, S("invalidateboxlayer"), box, S("#b")), nullptr);
}

TEST_F(BoxLayerTest, LockingAndPresentationInvalidateTheBoxsLayers) {
    struct Row {
        const char *attr;
        t_atom_long value;
    };
    // Order matters: each row has to change the value left by the rows before it, so presentation
    // is switched on before it is switched off, and locked goes to 0 before it returns to 1.
    const Row rows[] = {{"locked", 0}, {"presentation", 1}, {"presentation", 0}, {"locked", 1}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.attr);
        // The result is ignored because it differs by row: the first start creates the layer and
        // draws, while later ones find it valid from the end of the previous row.
        startDraws(view, "#l"); // valid from here
        EXPECT_FALSE(startDraws(view, "#l"));
        object_attr_setlong(view, S(row.attr), row.value);
        EXPECT_TRUE(startDraws(view, "#l"));
    }
}

} // namespace
