// parameter context menu: the items a plug device offers for a box's automated parameter in the
// locked patcher's box menu, and the choice of one of them, forwarded to the device.
#include "transport/parameter.h"
#include "transport/parameter_internal.h"
#include "vek_attr.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_parameter.h"
#include "vek_symbol.h"

namespace {

// The plug device of the box's top patcher ("##plugdevice##"), or null.
t_object *paramcontextmenu_device(t_object *box) {
    t_object *patcher = nullptr;
    if (!box || object_obex_lookup(box, gensym("#P"), &patcher) != 0 || !patcher) return nullptr;
    t_object *top = object_attr_getobj(patcher, gensym("toppatcher"));
    t_object *device = nullptr;
    if (top) object_obex_lookup(top, gensym("##plugdevice##"), &device);
    return device;
}

// The index of the box's automated parameter, or -1.
t_atom_long paramcontextmenu_index(t_object *box) {
    if (!object_parameter_is_automated(box)) return -1;
    t_param_object *r = param_record_of(box);
    return r ? r->p_index : -1;
}

} // namespace

t_errcode object_parameter_contextmenu_items(t_object *box, t_atom_long *count, char **names,
                                             char *enabled, t_atom_long max) {
    if (count) *count = 0;
    t_object *device = paramcontextmenu_device(box);
    const t_atom_long index = paramcontextmenu_index(box);
    if (!device || index < 0 || !count || !names || !enabled || max < 1) return VEK_ERR_GENERIC;
    if (!zgetfn(device, gensym("contextmenu_items"))) return VEK_ERR_GENERIC;
    object_method(device, gensym("contextmenu_items"), index, count, names, enabled, max);
    if (*count < 0) *count = 0;
    if (*count > max) *count = max;
    return VEK_ERR_NONE;
}

t_errcode object_parameter_contextmenu_action(t_object *box, t_atom_long action) {
    t_object *device = paramcontextmenu_device(box);
    const t_atom_long index = paramcontextmenu_index(box);
    if (!device || index < 0 || !zgetfn(device, gensym("contextmenu_action")))
        return VEK_ERR_GENERIC;
    object_method(device, gensym("contextmenu_action"), index, action);
    return VEK_ERR_NONE;
}
