// sketch box: a patcher box that forwards its messages to a sketch and shows its picture.
#include "ui/sketchbox/sketchbox.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "graphics/sketch.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Each box owns one sketch, made with the box, and one component for each patcher view that opens
// on it. A message goes to the sketch first, then every component is asked to repaint, and each
// paint copies the sketch's bitmap anew, so no picture is kept between paints. The components
// point back at the box and read the sketch through it. sketchbox_initclass has to run before a
// box is made, because sketchbox_new allocates from the class kept here.
t_class *g_sketchbox_class = nullptr;

// Runs after jbox_new, which gives the box the rectangle read here. Sizes are cut to whole pixels
// and held at 1 or more: a box of 120.7 by 0.4 asks for a sketch of 120 by 1.
void sketchbox_makesketch(t_sketchbox *x) {
    t_rect r{};
    jbox_get_patching_rect(&x->b.b_ob, &r);
    t_atom size[2];
    atom_setlong(size, static_cast<t_atom_long>(std::max(r.width, 1.0)));
    atom_setlong(size + 1, static_cast<t_atom_long>(std::max(r.height, 1.0)));
    x->sketch =
        static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("sketch"), 2, size));
}

void *sketchbox_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    auto *x = static_cast<t_sketchbox *>(object_alloc(g_sketchbox_class));
    if (!x) return nullptr;
    jbox_new(&x->b, 0x43, static_cast<t_atom_long>(argc), argv);
    x->b.b_firstin = &x->b.b_ob;
    x->views = new std::vector<std::unique_ptr<SketchBoxComponent>>;
    sketchbox_makesketch(x);
    jbox_ready(&x->b);
    return x;
}

// The components are deleted before the sketch, since their paint reaches it through the box.
void *sketchbox_free(t_sketchbox *x) {
    jbox_free(&x->b);
    delete x->views;
    x->views = nullptr;
    if (x->sketch) object_free(x->sketch);
    x->sketch = nullptr;
    return nullptr;
}

// The box keeps ownership and the view gets a plain pointer, so the component stays in the list
// until the box is freed.
void *sketchbox_newpatcherview(t_sketchbox *x, t_object *view) {
    x->views->push_back(std::make_unique<SketchBoxComponent>(x));
    SketchBoxComponent *c = x->views->back().get();
    c->setVisible(true);
    if (view && zgetfn(view, gensym("setcontainedcomponent")))
        object_method(view, gensym("setcontainedcomponent"), x, static_cast<juce::Component *>(c));
    return nullptr;
}

void *sketchbox_nothing(t_sketchbox *, t_object *) {
    return nullptr;
}

// Every message is the sketch's; the views show the result.
void *sketchbox_anything(t_sketchbox *x, t_symbol *s, t_atom_long ac, t_atom *av) {
    if (!x->sketch) return nullptr;
    object_method_typed(x->sketch, s, ac, av, nullptr);
    for (auto &c : *x->views)
        c->repaint();
    return nullptr;
}

} // namespace

juce::Image sketchbox_image(t_object *sketch) {
    auto *b = sketch ? static_cast<t_sketch_bitmap *>(object_method(sketch, gensym("getnative")))
                     : nullptr;
    if (!b) return {};
    juce::Image image(juce::Image::ARGB, static_cast<int>(b->width), static_cast<int>(b->height),
                      false);
    juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < image.getHeight(); ++y) {
        // The bitmap's rows run bottom to top and the image's top to bottom: with a height of 100,
        // image row 0 reads bitmap row 99.
        const unsigned char *src = b->bits + (b->height - 1 - y) * b->stride;
        unsigned char *dst = data.getLinePointer(y);
        std::memcpy(dst, src, static_cast<size_t>(b->width * 4));
        // The fourth byte of each pixel is its alpha; 255 makes the picture opaque whatever the
        // bitmap held there.
        for (int i = 0; i < image.getWidth(); ++i)
            dst[i * 4 + 3] = 255;
    }
    return image;
}

void SketchBoxComponent::paint(juce::Graphics &g) {
    juce::Image image = sketchbox_image(box_->sketch);
    if (image.isValid())
        g.drawImage(image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void sketchbox_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new("sketch", as_method(sketchbox_new), as_method(sketchbox_free),
                               sizeof(t_sketchbox), nullptr, ATOM_LISTARGS, 0);
        jbox_initclass(c, 0);
        class_addmethod(c, as_method(sketchbox_newpatcherview), "newpatcherview", ATOM_CCALL, 0);
        for (const char *s : {"patcherview_vis", "patcherview_invis", "freepatcherview"})
            class_addmethod(c, as_method(sketchbox_nothing), s, ATOM_CCALL, 0);
        class_addmethod(c, as_method(sketchbox_anything), "anything", ATOM_LISTARGS, 0);
        class_register(gensym("box"), c);
        g_sketchbox_class = c;
    });
}
