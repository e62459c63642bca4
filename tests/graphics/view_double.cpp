// The box and view doubles: classes registered once per process under names of their own.
#include "tests/graphics/view_double.h"

#include <cstddef>

#include "runtime/core/nativecall_internal.h"
#include "tests/support/unique_name.h"
#include "vek.h"

namespace {

// Adds the view's screen origin to a canvas point and answers through the two pointers, which must
// not be null. The cast drops the fraction toward zero: an origin of 10.5 and a cx of 0.25 give
// 10.
void *testview_canvastoscreen(TestView *x, double cx, double cy, t_atom_long *sx, t_atom_long *sy) {
    *sx = static_cast<t_atom_long>(x->screenx + cx);
    *sy = static_cast<t_atom_long>(x->screeny + cy);
    return nullptr;
}

void *testview_boxcomponent(TestView *x, t_object *box, juce::Component **result) {
    // find leaves the map as it is; indexing with an unknown box would add an entry for it. Such a
    // box answers null.
    auto found = x->boxes->find(box);
    *result = found == x->boxes->end() ? nullptr : found->second;
    return nullptr;
}

void *testview_patchercontentcomponent(TestView *x, PatcherContentComponent **result) {
    *result = x->content;
    return nullptr;
}

// Frees the map made by testview_new. The components it points to belong to the test and are not
// deleted.
void testview_free(TestView *x) {
    delete x->boxes;
}

t_class *testview_class() {
    // The static's initialiser runs on the first call alone, so the class is made once and later
    // calls return the same pointer.
    static t_class *c = [] {
        t_class *k = class_new(unique_name("graphics_testview").c_str(), nullptr,
                               as_method(testview_free), sizeof(TestView), nullptr, 0);
        class_addmethod(k, as_method(testview_canvastoscreen), "canvastoscreen", ATOM_CCALL, 0);
        class_addmethod(k, as_method(testview_boxcomponent), "boxcomponent", ATOM_CCALL, 0);
        class_addmethod(k, as_method(testview_patchercontentcomponent), "patchercontentcomponent",
                        ATOM_CCALL, 0);
        // The attribute reads the struct field at this offset, so its type symbol has to match the
        // field's type. A test can set the field directly and the code under test sees it by name.
        class_addattr(k, attr_offset_new("presentation", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(TestView, presentation)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

t_class *testbox_class() {
    static t_class *c = [] {
        t_class *k = class_new(unique_name("graphics_testbox").c_str(), nullptr, nullptr,
                               sizeof(TestBox), nullptr, 0);
        // An array attribute has its length in a field of its own, here patchingcount, with room
        // for four values.
        class_addattr(k, attr_offset_array_new("patching_rect", gensym("float64"), 4, 0, nullptr,
                                               nullptr, offsetof(TestBox, patchingcount),
                                               offsetof(TestBox, patching)));
        class_addattr(k,
                      attr_offset_array_new("presentation_rect", gensym("float64"), 4, 0, nullptr,
                                            nullptr, offsetof(TestBox, presentationcount),
                                            offsetof(TestBox, presentation)));
        class_addattr(k, attr_offset_new("patcher", gensym("object"), 0, nullptr, nullptr,
                                         offsetof(TestBox, patcher)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// This class adds no methods or attributes, for tests of objects that lack those of the other
// doubles.
t_class *testsilent_class() {
    static t_class *c = [] {
        t_class *k = class_new(unique_name("graphics_testsilent").c_str(), nullptr, nullptr,
                               sizeof(t_object), nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

} // namespace

TestBox *testbox_new(t_object *patcher, const double patching[4], const double presentation[4]) {
    auto *x = static_cast<TestBox *>(object_alloc(testbox_class()));
    for (int i = 0; i < 4; i++) {
        x->patching[i] = patching[i];
        x->presentation[i] = presentation[i];
    }
    // The counts say how many values the rectangle attributes hold, so they must be set along with
    // the numbers.
    x->patchingcount = 4;
    x->presentationcount = 4;
    x->patcher = patcher;
    return x;
}

TestView *testview_new(double screenx, double screeny) {
    auto *x = static_cast<TestView *>(object_alloc(testview_class()));
    x->screenx = screenx;
    x->screeny = screeny;
    // The map has to exist before "boxcomponent" is sent, since that method uses it unchecked. It
    // starts empty and content starts null; the test fills in what it needs.
    x->boxes = new std::map<t_object *, juce::Component *>;
    x->content = nullptr;
    return x;
}

t_object *testsilent_new() {
    return static_cast<t_object *>(object_alloc(testsilent_class()));
}
