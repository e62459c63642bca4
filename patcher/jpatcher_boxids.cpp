// the patcher's index of its boxes by id: telling whether an object is one of its boxes.
#include "patcher/jpatcher_boxids.h"

#include "runtime/host/liveobjects.h"
#include "vek_sysmem.h"

bool t_boxids::holds(const void *object) const {
    if (!object || !liveobject_contains(object)) return false;
    if (sysmem_ptrsize(const_cast<void *>(object)) < sizeof(t_jbox)) return false;
    const t_symbol *id = static_cast<const t_jbox *>(object)->b_id;
    return id && ids_.find(id) == object;
}
