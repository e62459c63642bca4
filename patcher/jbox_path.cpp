// jbox path: the box path that names a box from the top-level patcher down, the radial menu that
// fits a box, and setting a rectangle so that the box's text scales with its height.
#include <string>
#include <vector>

#include "patcher/boxgeometry_internal.h"
#include "runtime/host/narrow.h"
#include "patcher/jaccessors_internal.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

constexpr size_t kMaxComponents = 1024;
constexpr size_t kMaxPathLength = 2047;

t_atom_long no_prototypes(t_symbol *) {
    return 0;
}

t_jbox_prototypecount g_prototypecount = no_prototypes;

// The box that shows the patcher: its own box, else the "#B" of the object it belongs to. The
// owner's "getindex" numbers the patcher when the owner holds several (0 when it does not).
t_jbox *holding_box(t_jpatcher *p, t_atom_long *index) {
    *index = 0;
    if (p->p_box) return p->p_box;
    auto *owner = static_cast<t_object *>(object_method(&p->p_ob, gensym("getassoc")));
    t_object *box = nullptr;
    if (!owner || object_obex_lookup(owner, gensym("#B"), &box) != VEK_ERR_NONE) return nullptr;
    if (zgetfn(owner, gensym("getindex")))
        *index = narrow_clamped<t_atom_long>(
            reinterpret_cast<t_ptr_int>(object_method(owner, gensym("getindex"), p)));
    return reinterpret_cast<t_jbox *>(box);
}

std::string component(t_jbox *b, t_atom_long index) {
    std::string id = b->b_id ? b->b_id->s_name : "";
    return index > 0 ? id + "." + std::to_string(index) : id;
}

} // namespace

// The climb stops after kMaxComponents boxes, which also ends it in a patcher that holds itself.
t_symbol *jbox_get_boxpath(t_jbox *b) {
    if (!b) return gensym("");
    std::vector<std::string> components{component(b, 0)};
    for (t_jbox *at = b; at->b_patcher && components.size() < kMaxComponents;) {
        t_atom_long index = 0;
        at = holding_box(at->b_patcher, &index);
        if (!at) break;
        components.push_back(component(at, index));
    }
    std::string path;
    for (auto c = components.rbegin(); c != components.rend(); ++c)
        path += (path.empty() ? "" : "::") + *c;
    if (path.size() > kMaxPathLength) path.resize(kMaxPathLength);
    return gensym(path.c_str());
}

t_symbol *jbox_wheelmenuname(t_jbox *b) {
    if (!b) return gensym("_menus_wonderwheel_box_blank");
    t_object *target = jbox_getdragtarget(&b->b_ob, 0);
    if (!target) target = &b->b_ob;
    const bool files = zgetfn(target, gensym("getfilesquery")) != nullptr;
    const bool prototypes = g_prototypecount(object_classname(target)) > 0;
    if (files && prototypes) return gensym("_menus_wonderwheel_box_files_and_prototypes");
    if (files) return gensym("_menus_wonderwheel_box_files");
    return gensym(prototypes ? "_menus_wonderwheel_box_prototypes"
                             : "_menus_wonderwheel_box_blank");
}

t_jbox_prototypecount jbox_setprototypecount(t_jbox_prototypecount count) {
    t_jbox_prototypecount previous = g_prototypecount;
    g_prototypecount = count ? count : no_prototypes;
    return previous;
}

// The rectangle setter fits the height to the text laid out in the new font.
void jbox_setrect_scalefont(t_jbox *b, t_symbol *rectattr, const t_rect *r) {
    t_rect old{};
    if (!b || !r || !boxgeom_rect(&b->b_ob, rectattr, &old)) return;
    if (b->b_textfield && !b->b_growboth && old.height > 0)
        jbox_set_fontsize(&b->b_ob, jbox_get_fontsize(&b->b_ob) * r->height / old.height);
    jbox_set_rect_for_sym(&b->b_ob, rectattr, r);
}
