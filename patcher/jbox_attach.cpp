// box attach: a box takes the newest object as its object, by the object's "imbed" method or by
// following its inlets and outlets.
#include "patcher/jboxes_internal.h"
#include "patcher/jnewobj_internal.h"
#include "runtime/core/object_internal.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

void jbox_attachobject(t_jbox *b) {
    if (!b) return;
    jbox_redraw(b);
    b->b_drawfirstin = 0;
    t_object *o = *objectcreator_newestslot();
    b->b_firstin = o;
    b->b_ob.o_inlet = nullptr;
    b->b_ob.o_outlet = nullptr;
    if (!o) return;
    if (method imbed = zgetfn(o, JSYM("imbed"))) {
        imbed(o, b);
        return;
    }
    b->b_drawfirstin = object_class(o)->c_noinlet ? 0 : 1;
    jbox_updateiolets(b);
}
