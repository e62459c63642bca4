// inspector test support: the components an inspector window shows, and stand-ins for the boxes
// an inspector makes.
#include "tests/inspector/inspector_test_support.h"

#include <cstddef>

#include "runtime/host/nativecall.h"
#include "ui/dataview/dataviewcomponent.h"
#include "vek.h"
#include "vek_oldstyle.h"

namespace {

struct t_inspmade {
    t_jbox box;
    t_symbol *attr;
    t_symbol *text;
};

void *inspmade_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    auto *x = static_cast<t_inspmade *>(object_alloc(class_findbyname(gensym("box"), s)));
    if (!x) return nullptr;
    jbox_new(&x->box, 0, static_cast<t_atom_long>(argc), argv);
    x->box.b_firstin = &x->box.b_ob;
    outlet_new(&x->box.b_ob, nullptr);
    const char *text = nullptr;
    // The box's dictionary is the second atom. Its text is copied into a symbol, while
    // attr_dictionary_process fills the registered attributes such as "attr".
    if (argc >= 2 && atomisdictionary(argv + 1)) {
        auto *d = static_cast<t_dictionary *>(atom_getobj(argv + 1));
        if (dictionary_getstring(d, gensym("text"), &text) == VEK_ERR_NONE && text)
            x->text = gensym(text);
        attr_dictionary_process(x, d);
    }
    jbox_ready(&x->box);
    return x;
}

} // namespace

void inspectortest_definemadeboxes() {
    for (const char *name : {"message", "attrui"}) {
        // A name already registered is left alone, so a repeated call changes nothing.
        if (class_findbyname(gensym("box"), gensym(name))) continue;
        t_class *c = class_new(name, as_method(inspmade_new), as_method(jbox_free),
                               sizeof(t_inspmade), nullptr, ATOM_LISTARGS, 0);
        jbox_initclass(c, 0);
        class_addattr(c, attr_offset_new("attr", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(t_inspmade, attr)));
        class_register(gensym("box"), c);
    }
}

t_symbol *inspectortest_madetext(t_object *box) {
    // The cast is unchecked: the box must come from inspmade_new.
    return reinterpret_cast<t_inspmade *>(box)->text;
}

DataViewComponent *inspectortest_findlist(juce::Component *c) {
    // Depth first, the component itself before its children; null finds nothing.
    if (!c) return nullptr;
    if (auto *d = dynamic_cast<DataViewComponent *>(c)) return d;
    for (juce::Component *child : c->getChildren())
        if (DataViewComponent *d = inspectortest_findlist(child)) return d;
    return nullptr;
}

juce::TextEditor *inspectortest_findeditor(juce::Component *c) {
    if (!c) return nullptr;
    if (auto *e = dynamic_cast<juce::TextEditor *>(c)) return e;
    for (juce::Component *child : c->getChildren())
        if (juce::TextEditor *e = inspectortest_findeditor(child)) return e;
    return nullptr;
}
