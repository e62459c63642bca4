// Canvas painting benchmarks: a patcher of 1,000 boxes (outline, background and a label each)
// and 1,000 cords painted through the patcher component into an image, beside the same
// rectangles, lines and texts drawn directly with the toolkit's graphics into the same image;
// and the paint of one visible area of the same patcher.
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>
#include <string>
#include <vector>

#include "vek_jbox.h"
#include "patcherview/patchercomponent.h"
#include "runtime/core/nativecall_internal.h"
#include "vek.h"
#include "vek_jbox.h"
#include "vek_patcherview.h"

namespace {

constexpr int kBoxes = 1000;
constexpr int kColumns = 40;
constexpr double kBoxWidth = 60, kBoxHeight = 20, kStepX = 80, kStepY = 40, kLeft = 10;
constexpr int kWidth = 3220, kHeight = 1020; // the whole patcher
constexpr int kVisibleWidth = 800, kVisibleHeight = 600;

struct BenchBox {
    t_jbox b;
    t_outlet *out;
    char label[16];
};

t_class *g_box = nullptr;
t_class *g_view = nullptr;

// The view paints are drawn for: locked, not in presentation.
struct BenchView {
    t_object ob;
    char locked;
};

void *box_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    auto *x = static_cast<BenchBox *>(object_alloc(g_box));
    jbox_new(&x->b, JBOX_DRAWFIRSTIN | JBOX_VIEWFLAGB, static_cast<t_atom_long>(argc), argv);
    x->b.b_firstin = &x->b.b_ob;
    x->out = outlet_append(&x->b.b_ob, nullptr, nullptr);
    snprintf(x->label, sizeof(x->label), "box %d", static_cast<int>(x->b.b_patching_rect.x));
    jbox_ready(&x->b);
    return x;
}

void *box_free(BenchBox *x) {
    jbox_free(&x->b);
    return nullptr;
}

void *box_paint(BenchBox *x, t_object *view) {
    t_jgraphics *g = patcherview_get_jgraphics(view);
    const t_jrgba black{0, 0, 0, 1};
    jgraphics_set_source_jrgba(g, &black);
    jgraphics_select_font_face(g, "Arial", 0, 0);
    jgraphics_set_font_size(g, 12);
    jgraphics_move_to(g, 4, 15);
    jgraphics_show_text(g, x->label);
    return nullptr;
}

void *box_getdrawparams(BenchBox *, t_object *, t_boxdrawparams *p) {
    p->d_borderthickness = 1;
    p->d_cornersize = 0;
    p->d_bordercolor = {0, 0, 1, 1};
    p->d_fillcolor = {1, 1, 1, 1};
    return nullptr;
}

void init_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_box = class_new("benchcanvas_box", as_method(box_new), as_method(box_free),
                          sizeof(BenchBox), nullptr, ATOM_LISTARGS, 0);
        jbox_initclass(g_box, 0);
        class_addmethod(g_box, as_method(box_paint), "paint", ATOM_CCALL, 0);
        class_addmethod(g_box, as_method(box_getdrawparams), "getdrawparams", ATOM_CCALL, 0);
        class_register(gensym("box"), g_box);
        g_view = class_new("benchcanvas_view", nullptr, nullptr, sizeof(BenchView), nullptr, 0);
        class_addattr(g_view, attr_offset_new("locked", gensym("char"), 0, nullptr, nullptr,
                                              offsetof(BenchView, locked)));
    });
}

juce::Rectangle<double> box_rect(int i) {
    return {kLeft + (i % kColumns) * kStepX, kLeft + (i / kColumns) * kStepY, kBoxWidth,
            kBoxHeight};
}

// Box i feeds the box below it; the first row also feeds its right neighbour.
std::vector<std::pair<int, int>> cord_ends() {
    std::vector<std::pair<int, int>> ends;
    for (int i = 0; i + kColumns < kBoxes; ++i)
        ends.push_back({i, i + kColumns});
    for (int i = 0; static_cast<int>(ends.size()) < kBoxes; ++i)
        ends.push_back({i, i + 1});
    return ends;
}

t_object *new_box(t_object *patcher, int i) {
    const juce::Rectangle<double> r = box_rect(i);
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, gensym("vekclass"), gensym("benchcanvas_box"));
    t_atom rect[4];
    atom_setfloat(rect, r.getX());
    atom_setfloat(rect + 1, r.getY());
    atom_setfloat(rect + 2, r.getWidth());
    atom_setfloat(rect + 3, r.getHeight());
    dictionary_appendatoms(d, gensym("patching_rect"), 4, rect);
    t_atom a, rv;
    atom_setobj(&a, d);
    atom_setobj(&rv, nullptr);
    object_method_typed(patcher, gensym("newobject"), 1, &a, &rv);
    object_free(d);
    return static_cast<t_object *>(atom_getobj(&rv));
}

void new_cord(t_object *patcher, t_object *from, t_object *to) {
    t_atom args[5];
    atom_setobj(args, patcher);
    atom_setobj(args + 1, from);
    atom_setlong(args + 2, 0);
    atom_setobj(args + 3, to);
    atom_setlong(args + 4, 0);
    object_new_typed(gensym("nobox"), gensym("jpatchline"), 5, args);
}

// The patcher with its boxes and cords, shown by a patcher component of the size given.
struct Canvas {
    t_object *patcher;
    t_object *view;
    std::unique_ptr<PatcherComponent> component;

    Canvas(int width, int height) {
        init_classes();
        patcher = static_cast<t_object *>(
            object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        std::vector<t_object *> boxes;
        for (int i = 0; i < kBoxes; ++i)
            boxes.push_back(new_box(patcher, i));
        for (const auto &[from, to] : cord_ends())
            new_cord(patcher, boxes[static_cast<size_t>(from)], boxes[static_cast<size_t>(to)]);
        auto *v = static_cast<BenchView *>(object_alloc(g_view));
        v->locked = 1;
        view = &v->ob;
        component = std::make_unique<PatcherComponent>(patcher, view);
        component->setSize(width, height);
        component->addExistingObjects();
        component->updateMode(false);
    }
    ~Canvas() {
        component.reset();
        object_free(patcher);
        object_free(view);
    }
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;
};

void BM_CanvasPaintWhole(benchmark::State &state) {
    Canvas canvas(kWidth, kHeight);
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    for (auto _ : state) {
        juce::Graphics g(image);
        canvas.component->paintEntireComponent(g, false);
    }
}
BENCHMARK(BM_CanvasPaintWhole)->Unit(benchmark::kMillisecond);

// The floor: each box's background, outline and label and each cord's line, drawn directly.
void BM_CanvasPaintWholeDirect(benchmark::State &state) {
    const std::vector<std::pair<int, int>> ends = cord_ends();
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    const juce::Font font("Arial", 12.0f, juce::Font::plain);
    for (auto _ : state) {
        juce::Graphics g(image);
        g.fillAll(juce::Colours::white);
        for (const auto &[from, to] : ends) {
            const juce::Rectangle<double> a = box_rect(from), b = box_rect(to);
            g.setColour(juce::Colours::black);
            g.drawLine(static_cast<float>(a.getX() + 4), static_cast<float>(a.getBottom()),
                       static_cast<float>(b.getX() + 4), static_cast<float>(b.getY()), 2.0f);
        }
        g.setFont(font);
        for (int i = 0; i < kBoxes; ++i) {
            const juce::Rectangle<float> r = box_rect(i).toFloat();
            g.setColour(juce::Colours::white);
            g.fillRect(r);
            g.setColour(juce::Colours::blue);
            g.drawRect(r, 1.0f);
            g.setColour(juce::Colours::black);
            g.drawSingleLineText("box " + juce::String(static_cast<int>(r.getX())),
                                 static_cast<int>(r.getX()) + 4, static_cast<int>(r.getY()) + 15);
        }
    }
}
BENCHMARK(BM_CanvasPaintWholeDirect)->Unit(benchmark::kMillisecond);

// One window's worth of the patcher, scrolled to its middle.
void BM_CanvasPaintVisibleArea(benchmark::State &state) {
    Canvas canvas(kVisibleWidth, kVisibleHeight);
    canvas.component->scrollTo(1200, 300, false);
    juce::Image image(juce::Image::ARGB, kVisibleWidth, kVisibleHeight, true);
    for (auto _ : state) {
        juce::Graphics g(image);
        canvas.component->paintEntireComponent(g, false);
    }
}
BENCHMARK(BM_CanvasPaintVisibleArea)->Unit(benchmark::kMillisecond);

} // namespace
