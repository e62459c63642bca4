// bench canvas: the boxes' class, which paints a label, and the stand-in view.
#include "bench/bench_canvas.h"

#include <cstdio>
#include <mutex>

#include "patcher/jpatcher.h"
#include "runtime/core/nativecall_internal.h"
#include "vek_jbox.h"
#include "vek_patcherview.h"

namespace {

// Builds a patcher full of boxes and cords and shows it without a real window. The constructor
// registers both classes once, makes the boxes through the patcher's newobject message, joins
// them, and only then creates the view and its component. The view holds a plain pointer to the
// component and hands it the box and cord events it is sent, so the order of teardown matters as
// much as that of construction.
constexpr int kColumns = 40;
constexpr double kBoxWidth = 60, kBoxHeight = 20, kStepX = 80, kStepY = 40, kLeft = 10;

// The box header comes first, so one pointer serves as object, as box and as BenchBox.
struct BenchBox {
    t_jbox b;
    t_outlet *out;
    char label[16];
};

// The view paints are drawn for, and the component it passes events to.
struct BenchView {
    t_object ob;
    char locked;
    // The view exists before its component, so view_documentnotify tests this for null.
    // BenchCanvas owns the component.
    PatcherComponent *component;
};

t_class *g_box = nullptr;
t_class *g_view = nullptr;

void *box_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    auto *x = static_cast<BenchBox *>(object_alloc(g_box));
    jbox_new(&x->b, JBOX_DRAWFIRSTIN | JBOX_VIEWFLAGB, static_cast<t_atom_long>(argc), argv);
    x->b.b_firstin = &x->b.b_ob;
    x->out = outlet_append(&x->b.b_ob, nullptr, nullptr);
    // The number is the box's left edge, not its index: box 1 and box 41 both lie at x 90.
    std::snprintf(x->label, sizeof(x->label), "box %d", static_cast<int>(x->b.b_patching_rect.x));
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

// The outline and the background come from these values, which is why box_paint draws only the
// text.
void *box_getdrawparams(BenchBox *, t_object *, t_boxdrawparams *p) {
    p->d_borderthickness = 1;
    p->d_cornersize = 0;
    p->d_bordercolor = {0, 0, 1, 1};
    p->d_fillcolor = {1, 1, 1, 1};
    return nullptr;
}

// "boxnotify" and "linenotify": the event, then the box or cord.
void *view_documentnotify(BenchView *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    if (!x->component || argc < 2 || argv[0].a_type != ATOM_SYM || argv[1].a_type != ATOM_OBJ)
        return nullptr;
    auto *about = static_cast<t_object *>(atom_getobj(argv + 1));
    // Whatever is not boxnotify counts as a cord event, which holds because init_classes binds
    // this method to just two selectors.
    if (s == gensym("boxnotify"))
        x->component->boxNotify(atom_getsym(argv), about);
    else
        x->component->lineNotify(atom_getsym(argv), about);
    return nullptr;
}

void *view_ignore(BenchView *, t_symbol *, t_atom_long, t_atom *) {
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
        for (const char *sel : {"boxnotify", "linenotify"})
            class_addmethod(g_view, as_method(view_documentnotify), sel, ATOM_LISTARGS, 0);
        class_addmethod(g_view, as_method(view_ignore), "patchernotify", ATOM_LISTARGS, 0);
    });
}

t_object *new_box(t_object *patcher, int i) {
    const juce::Rectangle<double> r = bench_canvas_boxrect(i);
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
    // Preset to null, so a message that leaves the result untouched yields a null box.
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

} // namespace

// Columns are 80 apart and rows 40, and kLeft is the top margin too. Box 41 is in column 1 of row
// 1, at 90, 50; box 999 ends at 3190, 990, inside the canvas size.
juce::Rectangle<double> bench_canvas_boxrect(int i) {
    return {kLeft + (i % kColumns) * kStepX, kLeft + (i / kColumns) * kStepY, kBoxWidth,
            kBoxHeight};
}

std::vector<std::pair<int, int>> bench_canvas_cords() {
    std::vector<std::pair<int, int>> ends;
    for (int i = 0; i + kColumns < kCanvasBoxes; ++i)
        ends.push_back({i, i + kColumns});
    // The loop above gives 960 cords, one for each box with a row beneath it. These 40 make up the
    // thousand, from 0 to 1 up to 39 to 40, the last running from the end of the first row to the
    // start of the second.
    for (int i = 0; static_cast<int>(ends.size()) < kCanvasBoxes; ++i)
        ends.push_back({i, i + 1});
    return ends;
}

BenchCanvas::BenchCanvas(int width, int height, bool locked) {
    init_classes();
    patcher =
        static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    for (int i = 0; i < kCanvasBoxes; ++i)
        boxes.push_back(new_box(patcher, i));
    for (const auto &[from, to] : bench_canvas_cords())
        new_cord(patcher, boxes[static_cast<size_t>(from)], boxes[static_cast<size_t>(to)]);
    auto *v = static_cast<BenchView *>(object_alloc(g_view));
    v->locked = locked ? 1 : 0;
    view = &v->ob;
    component = std::make_unique<PatcherComponent>(patcher, view);
    v->component = component.get();
    component->setSize(width, height);
    // The boxes and cords were made before the view joined the patcher's list, so the component
    // has to take them in here.
    component->addExistingObjects();
    component->updateMode(false);
    if (t_linklist *views = jpatcher_getviews(patcher)) linklist_append(views, view);
}

BenchCanvas::~BenchCanvas() {
    // The view leaves the list first, without being freed, because its component pointer dangles
    // after the reset and freeing the patcher could still raise events.
    if (t_linklist *views = jpatcher_getviews(patcher)) linklist_chuckobject(views, view);
    component.reset();
    object_free(patcher);
    object_free(view);
}
