// objects, for the host: validity checks, the freeing counter, the box flag, the object-creator and
// newest-object slots and the video/matrix bridge.
#pragma once

#include <cstddef>

#include "vek_types.h"

// True while x is an allocated object with a valid header (asks the live-object registry
// before reading anything).
bool object_valid(const t_object *x);
// Frees x as object_free does when it is a live object; any other pointer (a value held twice
// and freed already) is passed over in silence. For containers freeing the values they own.
void object_free_iflive(void *x);
// Objects being freed at this moment (the "within_freeobject" answer).
t_atom_long object_freeingcount();
// As object_attr_getvalueof(x, s, argc, argv), attr being the attribute object_attr_get(x, s)
// found: the value read without looking the attribute up again.
t_errcode object_attr_getfound(t_object *x, t_object *attr, t_symbol *s, t_atom_long *argc,
                               t_atom **argv);
// Makes x receive its own notifications (as an object attached to itself does) without
// registering it: a box's text field hears its attribute changes this way.
void object_notifyself(t_object *x);
// As object_alloc, with room bytes (uninitialised) right after the instance in the same
// block, for a record that lives and dies with the object.
void *object_alloc_withroom(t_class *c, size_t room);
// Raised by the patcher before it makes the object of an object box; object_alloc clears it.
void object_setboxflag();
// The object-creator (the object bound to "#N"), or null before the application makes it.
t_object *objectcreator_get();
void objectcreator_set(t_object *creator);
// The newest-object slot: the last object a typed call to the object-creator returned.
t_object **objectcreator_newestslot();
// typedmess for a count of any width: a count its 16 bits cannot hold is refused with "message
// too long" posted for x, never wrapped. The method's result, or null.
void *typedmess_checked(t_object *x, t_symbol *s, t_ptr_int ac, t_atom *av);

// The video/matrix family's functions, asked from the object bound to "vantel".
enum t_matrixbridge_fn {
    MATRIXBRIDGE_OBJECT_METHOD,
    MATRIXBRIDGE_OBJECT_GETMETHOD,
    MATRIXBRIDGE_FINDREGISTERED,
    MATRIXBRIDGE_QOMOB_GET,
    MATRIXBRIDGE_METHOD_IS_ATTR,
    MATRIXBRIDGE_METHOD_IS_UNDOCUMENTED,
    MATRIXBRIDGE_METHOD_IS_GROUPREFERENCE,
    MATRIXBRIDGE_ATTRLIST_GET,
    MATRIXBRIDGE_IOPROC_TOSYM,
    MATRIXBRIDGE_CLASSEX_GET,
    MATRIXBRIDGE_DEFER_METHOD,
    MATRIXBRIDGE_USURP_METHOD,
    MATRIXBRIDGE_COUNT
};
// True once all functions were found; tries again on every call until then.
bool matrixbridge_init();
// One of the functions, or null while the bridge is not available.
method matrixbridge_function(t_matrixbridge_fn which);
