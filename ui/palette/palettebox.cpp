// palette boxes: the start, the class and the view hand-over both palette boxes share.
#include "ui/palette/palettebox.h"

#include <utility>

#include "runtime/host/nativecall.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

void palettebox_init(t_jbox *b, t_atom_long argc, t_atom *argv) {
    jbox_new(b, 0x43, argc, argv);
    b->b_firstin = &b->b_ob;
    // The view shows the box by a toolkit list of its own, which paints only the rows it changes:
    // an image of the whole box beside it would be filled and copied at every paint for nothing.
    b->b_useimagebuffer = 0;
    if (auto *d = reinterpret_cast<t_dictionary *>(object_dictionaryarg(argc, argv)))
        attr_dictionary_process(b, d);
    jbox_ready(b);
}

t_class *palettebox_class(const char *name, method mnew, method mfree, t_atom_long size) {
    t_class *c = class_new(name, mnew, mfree, size, nullptr, ATOM_LISTARGS, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    return c;
}

namespace {

void *palettebox_nothing(void *, t_object *) {
    return nullptr;
}

} // namespace

void palettebox_addattrs(t_class *c, const PaletteBoxFields &at) {
    const std::pair<const char *, t_ptr_int> symbols[] = {
        {"selectedname", at.selectedname}, {"dragrole", at.dragrole}, {"fontname", at.fontname}};
    for (const auto &[name, offset] : symbols)
        class_addattr(c, attr_offset_new(name, gensym("symbol"), 0, nullptr, nullptr, offset));
    class_addattr(
        c, attr_offset_new("scrollpos", gensym("float64"), 0, nullptr, nullptr, at.scrollpos));
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0,
                             "0. 0. 100. 100.");
}

void palettebox_addmethods(t_class *c, const PaletteBoxMethods &m) {
    const std::pair<const char *, method> calls[] = {
        {"newpatcherview", m.newpatcherview},
        {"freepatcherview", m.freepatcherview},
        {"patcherview_vis", as_method(palettebox_nothing)},
        {"patcherview_invis", as_method(palettebox_nothing)},
        {"getname", m.getname},
        {"getcategories", m.getcategories},
        {"scrolltocategory", m.scrolltocategory},
        {"disclosecategory", m.disclosecategory},
        {"performfilter", m.performfilter},
        {"count", m.count}};
    for (const auto &[name, fn] : calls)
        class_addmethod(c, fn, name, ATOM_CCALL, 0);
}

void palettebox_handover(t_jbox *b, juce::Component *component, t_object *view) {
    if (view && zgetfn(view, gensym("setcontainedcomponent")))
        object_method(view, gensym("setcontainedcomponent"), b, component);
}
