// box layers: the "boxlayer" objects, the table each box component keeps of them, and the
// functions boxes draw them with (start, end, paint, invalidate, remove), which reach a box's
// layers through the view's messages.
#include "patcherview/canvas/boxlayer.h"

#include <cmath>

#include "patcherview/boxcomponent.h"
#include "runtime/host/nativecall.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_jbox.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_patcherview.h"
#include "vek_symbol.h"

namespace {

// Null until boxlayer_initclass has registered the class; boxlayer_new allocates from it.
t_class *g_class = nullptr;

t_symbol *S(const char *s) {
    return gensym(s);
}

// The context goes before the surface it draws on. Both pointers are nulled because the layer may
// live on: jbox_start_layer calls this before it makes a new picture, and boxlayer_free calls it
// at the end.
void release_picture(t_boxlayer *x) {
    if (x->graphics) jgraphics_destroy(x->graphics);
    if (x->surface) jgraphics_surface_destroy(x->surface);
    x->graphics = nullptr;
    x->surface = nullptr;
}

// A new layer starts out invalid, so the first jbox_start_layer draws it.
void *boxlayer_new(t_symbol *name) {
    auto *x = static_cast<t_boxlayer *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->name = name;
    x->zoom = 1.0;
    x->scale = 1.0;
    x->invalid = 1;
    return x;
}

void *boxlayer_free(t_boxlayer *x) {
    release_picture(x);
    return nullptr;
}

// Sets the mark and leaves the picture alone: the old one can still be painted until the next
// jbox_start_layer replaces it.
void *boxlayer_invalidate(t_boxlayer *x) {
    x->invalid = 1;
    return nullptr;
}

// The views answer messages with a pointer-sized value that may hold an error code; this reads it
// as one.
t_errcode answer_of(void *answer) {
    return static_cast<t_errcode>(reinterpret_cast<t_ptr_int>(answer));
}

// The layer of the box in the view, made when missing; null when the view shows no such box.
t_boxlayer *layer_of(t_object *box, t_object *view, t_symbol *name) {
    if (!box || !view || !name) return nullptr;
    void *answer = object_method(view, S("getboxlayer"), box, name);
    // The same answer carries either a layer or the error -1, so the error is sorted out before
    // the value is used as a pointer.
    if (answer_of(answer) == -1) return nullptr;
    return static_cast<t_boxlayer *>(answer);
}

// The box itself, or the box that holds the object.
t_object *box_of(t_object *box, t_object *view) {
    // A box that the view shows stands for itself. Otherwise the "#B" entry of the object's obex
    // gives its holder, and without one the argument comes back unchanged. With a null view the
    // lookup starts at "#B".
    if (view && patcherview_boxcomponent(view, box)) return box;
    t_object *holder = nullptr;
    if (object_obex_lookup(box, S("#B"), &holder) == VEK_ERR_NONE && holder) return holder;
    return box;
}

// Compares whole pixels, not canvas units. A layer without a surface does not fit, which makes the
// caller build one.
bool picture_fits(const t_boxlayer *x, t_atom_long pw, t_atom_long ph) {
    return x->surface && jgraphics_image_surface_get_width(x->surface) == pw &&
           jgraphics_image_surface_get_height(x->surface) == ph;
}

// The views a call reaches: the one given, else every view of the box's patcher.
template <typename Send> t_errcode for_views(t_object *box, t_object *view, Send send) {
    // With a view given, its answer is the result. Otherwise the result is that of the last view
    // reached: if the first of two views answers -1 and the second 0, the caller gets 0. A box
    // without a patcher, or a patcher without views, gives 0 too.
    if (view) return send(view);
    t_object *patcher = object_attr_getobj(box_of(box, nullptr), S("patcher"));
    t_errcode last = 0;
    for (t_object *v = patcher ? object_attr_getobj(patcher, S("firstview")) : nullptr; v;
         v = object_attr_getobj(v, S("nextview")))
        last = send(v);
    return last;
}

} // namespace

void boxlayer_initclass() {
    if (g_class) return;
    t_class *c = class_new("boxlayer", as_method(boxlayer_new), as_method(boxlayer_free),
                           sizeof(t_boxlayer), nullptr, ATOM_SYM, 0);
    class_addmethod(c, as_method(boxlayer_invalidate), "invalidate", 0);
    // The class is remembered only when registration succeeds, so after a failure a later call
    // tries again.
    if (class_register(S("nobox"), c) == VEK_ERR_NONE) g_class = c;
}

// The table owns its layers; object_free runs boxlayer_free, which gives up the pictures as well.
BoxLayerTable::~BoxLayerTable() {
    for (auto &[name, layer] : layers)
        object_free(layer);
}

// Keys are symbol pointers, which works because gensym gives one symbol per name. A layer that
// could not be made is not stored, so the next call with create set tries again.
t_boxlayer *BoxLayerTable::get(t_symbol *name, bool create) {
    if (auto it = layers.find(name); it != layers.end()) return it->second;
    if (!create) return nullptr;
    auto *layer = static_cast<t_boxlayer *>(object_new(S("nobox"), S("boxlayer"), name));
    if (layer) layers[name] = layer;
    return layer;
}

t_errcode BoxLayerTable::invalidate(t_symbol *name) {
    t_boxlayer *layer = get(name, false);
    if (!layer) return VEK_ERR_GENERIC;
    object_method(layer, S("invalidate"));
    return VEK_ERR_NONE;
}

void BoxLayerTable::invalidateAll() {
    for (auto &[name, layer] : layers)
        object_method(layer, S("invalidate"));
}

// The entry must leave the map along with the object, or the destructor would free the layer a
// second time.
t_errcode BoxLayerTable::remove(t_symbol *name) {
    auto it = layers.find(name);
    if (it == layers.end()) return VEK_ERR_GENERIC;
    object_free(it->second);
    layers.erase(it);
    return VEK_ERR_NONE;
}

// Returns a context when the caller has to draw, and null when there is nothing to draw, which
// includes the normal case of a picture that is still good. Callers therefore draw and call
// jbox_end_layer on a non-null result, and can call jbox_paint_layer either way.
t_jgraphics *jbox_start_layer(t_object *box, t_object *view, t_symbol *name, double width,
                              double height) {
    if (!box || !view || !name) return nullptr;
    box = box_of(box, view);
    t_boxlayer *x = layer_of(box, view, name);
    if (!x) return nullptr;
    // A width or height of 0 stands for the box's own size in this view; the two are filled in
    // separately.
    if (width == 0 || height == 0) {
        t_rect r{};
        jbox_get_rect_for_view(box, view, &r);
        if (width == 0) width = r.width;
        if (height == 0) height = r.height;
    }
    // Zoom and scale are stored even if the picture is then kept, because jbox_paint_layer
    // compares them. Going from zoom 5 to 6 leaves the scale at 4 and the pixel size unchanged, so
    // the picture is reused and just stretched further.
    x->zoom = object_attr_getfloat(view, S("zoomfactor"));
    x->scale = x->zoom > kMaxLayerScale ? kMaxLayerScale : x->zoom;
    // A 100 by 20 layer takes 200 by 40 pixels at zoom 2, and 400 by 80 at zoom 6, where the scale
    // stops at 4. Fractions are cut off: 15.75 becomes 15.
    const auto pw = static_cast<t_atom_long>(std::trunc(width * x->scale));
    const auto ph = static_cast<t_atom_long>(std::trunc(height * x->scale));
    if (!x->invalid && picture_fits(x, pw, ph)) return nullptr;
    release_picture(x);
    if (pw >= 1 && ph >= 1) x->surface = jgraphics_image_surface_create(0, pw, ph);
    // Less than one pixel either way leaves no surface, and then there is nothing to draw or
    // paint.
    if (!x->surface) return nullptr;
    x->width = width;
    x->height = height;
    // Cleared before the drawing starts, so an invalidate that arrives between start and end stays
    // in force for the next start.
    x->invalid = 0;
    x->graphics = jgraphics_create(x->surface);
    // Lets the caller draw in canvas units whatever the picture's pixel size.
    if (x->graphics) jgraphics_scale(x->graphics, x->scale, x->scale);
    return x->graphics;
}

// Closes the context but keeps the surface, which is what gets painted. Without an open context,
// as after a start that returned null, the answer is an error.
t_errcode jbox_end_layer(t_object *box, t_object *view, t_symbol *name) {
    t_boxlayer *x = box && view ? layer_of(box_of(box, view), view, name) : nullptr;
    if (!x || !x->graphics) return VEK_ERR_GENERIC;
    jgraphics_destroy(x->graphics);
    x->graphics = nullptr;
    return VEK_ERR_NONE;
}

t_errcode jbox_paint_layer(t_object *box, t_object *view, t_symbol *name, double x, double y) {
    t_boxlayer *layer = box && view ? layer_of(box_of(box, view), view, name) : nullptr;
    t_jgraphics *g = view ? patcherview_get_jgraphics(view) : nullptr;
    if (!layer || !layer->surface || !g) return VEK_ERR_GENERIC;
    // At equal scale and zoom the picture's pixels match the view's, so it is drawn unscaled. The
    // translation is undone afterwards because the context belongs to the view and is used for
    // other drawing.
    if (layer->scale == layer->zoom) {
        jgraphics_translate(g, x, y);
        jgraphics_image_surface_draw_fast(g, layer->surface);
        jgraphics_translate(g, -x, -y);
    } else {
        // The source is in picture pixels and the target in canvas units: at zoom 6 a 100 by 20
        // layer is read as 400 by 80 and laid over 100 by 20 units.
        const t_rect source{0, 0, layer->width * layer->scale, layer->height * layer->scale};
        jgraphics_image_surface_draw(g, layer->surface, source,
                                     {x, y, layer->width, layer->height});
    }
    return VEK_ERR_NONE;
}

// A null name invalidates all the box's layers. The box is looked up anew for each view, since
// box_of depends on what that view shows.
t_errcode jbox_invalidate_layer(t_object *box, t_object *view, t_symbol *name) {
    if (!box) return VEK_ERR_NONE;
    return for_views(box, view, [&](t_object *v) {
        t_object *b = box_of(box, v);
        void *answer = name ? object_method(v, S("invalidateboxlayer"), b, name)
                            : object_method(v, S("invalidateallboxlayers"), b);
        return answer_of(answer);
    });
}

t_errcode jbox_remove_layer(t_object *box, t_object *view, t_symbol *name) {
    if (!box) return VEK_ERR_NONE;
    return for_views(box, view, [&](t_object *v) {
        return answer_of(object_method(v, S("removeboxlayer"), box_of(box, v), name));
    });
}

// The table is made on the first request that may create a layer, so a box that uses none carries
// no table. The functions below treat a missing table like an empty one.
t_boxlayer *BoxComponent::getBoxLayer(t_symbol *name, bool create) {
    if (!layers) {
        if (!create) return nullptr;
        layers = std::make_unique<BoxLayerTable>();
    }
    return layers->get(name, create);
}

t_errcode BoxComponent::invalidateBoxLayer(t_symbol *name) {
    return layers ? layers->invalidate(name) : VEK_ERR_GENERIC;
}

void BoxComponent::invalidateAllBoxLayers() {
    if (layers) layers->invalidateAll();
}

t_errcode BoxComponent::removeBoxLayer(t_symbol *name) {
    return layers ? layers->remove(name) : VEK_ERR_GENERIC;
}
