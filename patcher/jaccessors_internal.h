// jaccessors_internal.h: what the accessor files share: the shapes of accessor that every family
// repeats, each a call of the attribute interface with a fixed attribute name, and the
// accessors the plug-in interface does not offer.
#pragma once

#include "patcher/clipboard.h"
#include "patcher/jpatcher_internal.h"
#include "vek_attr.h"
#include "vek_jgraphics.h"

// A char value reaches the attribute as its low 8 bits, a signed long atom.
inline t_errcode jaccess_setchar(t_object *x, t_symbol *attr, t_atom_long v) {
    return object_attr_setchar(x, attr, static_cast<char>(v & 0xff));
}

// A null symbol is refused: the attribute setters read the name they are given.
inline t_errcode jaccess_setsym(t_object *x, t_symbol *attr, t_symbol *v) {
    return v ? object_attr_setsym(x, attr, v) : VEK_ERR_GENERIC;
}

inline t_errcode jaccess_setdouble(t_object *x, t_symbol *attr, double v) {
    return object_attr_setfloat(x, attr, static_cast<t_atom_float>(v));
}

#define JACCESS_GETOBJ(fn, attr)                                                                   \
    t_object *fn(t_object *x) {                                                                    \
        return object_attr_getobj(x, JSYM(attr));                                                  \
    }
#define JACCESS_GETSYM(fn, attr)                                                                   \
    t_symbol *fn(t_object *x) {                                                                    \
        return object_attr_getsym(x, JSYM(attr));                                                  \
    }
#define JACCESS_SETSYM(fn, attr)                                                                   \
    t_errcode fn(t_object *x, t_symbol *v) {                                                       \
        return jaccess_setsym(x, JSYM(attr), v);                                                   \
    }
#define JACCESS_GETLONG(fn, attr)                                                                  \
    t_atom_long fn(t_object *x) {                                                                  \
        return object_attr_getlong(x, JSYM(attr));                                                 \
    }
#define JACCESS_GETCHAR(fn, attr)                                                                  \
    char fn(t_object *x) {                                                                         \
        return object_attr_getchar(x, JSYM(attr));                                                 \
    }
#define JACCESS_SETCHAR(fn, attr)                                                                  \
    t_errcode fn(t_object *x, t_atom_long v) {                                                     \
        return jaccess_setchar(x, JSYM(attr), v);                                                  \
    }
#define JACCESS_GETDOUBLE(fn, attr)                                                                \
    double fn(t_object *x) {                                                                       \
        return object_attr_getfloat(x, JSYM(attr));                                                \
    }
#define JACCESS_SETDOUBLE(fn, attr)                                                                \
    t_errcode fn(t_object *x, double v) {                                                          \
        return jaccess_setdouble(x, JSYM(attr), v);                                                \
    }
#define JACCESS_RECT(getfn, setfn, attr)                                                           \
    t_errcode getfn(t_object *x, t_rect *r) {                                                      \
        return object_attr_get_rect(x, JSYM(attr), r);                                             \
    }                                                                                              \
    t_errcode setfn(t_object *x, const t_rect *r) {                                                \
        return object_attr_set_rect(x, JSYM(attr), r);                                             \
    }
#define JACCESS_PT(getfn, setfn, attr)                                                             \
    t_errcode getfn(t_object *x, t_pt *p) {                                                        \
        return object_attr_getpt(x, JSYM(attr), p);                                                \
    }                                                                                              \
    t_errcode setfn(t_object *x, const t_pt *p) {                                                  \
        return object_attr_setpt(x, JSYM(attr), p);                                                \
    }
#define JACCESS_SIZE(getfn, setfn, attr)                                                           \
    t_errcode getfn(t_object *x, t_size *s) {                                                      \
        return object_attr_getsize(x, JSYM(attr), s);                                              \
    }                                                                                              \
    t_errcode setfn(t_object *x, const t_size *s) {                                                \
        return object_attr_setsize(x, JSYM(attr), s);                                              \
    }
#define JACCESS_COLOR(getfn, setfn, attr)                                                          \
    t_errcode getfn(t_object *x, t_jrgba *c) {                                                     \
        return object_attr_getcolor(x, JSYM(attr), c);                                             \
    }                                                                                              \
    t_errcode setfn(t_object *x, const t_jrgba *c) {                                               \
        return object_attr_setcolor(x, JSYM(attr), c);                                             \
    }

// Two values of the attribute into the out pointers that are given; -1 for a null object or a
// count other than two, else the attribute interface's error.
t_errcode jaccess_getpair(t_object *x, t_symbol *attr, double *first, double *second);

// "defrect", the rectangle a new window of the patcher takes.
t_errcode jpatcher_get_defrect(t_object *p, t_rect *pr);
// 1 when the patcher's "classnamespace" is unset, empty or "box", else 0.
t_atom_long jpatcher_uses_box_namespace(t_object *p);
// Replaces the box's annotation by a copy of the text (null or empty: none), telling no one.
void jbox_set_annotationtext(const char *text, t_object *box);
// The object asked about drags: the answer of the object's "dragtarget" method (object, flag),
// else the object a box holds, else the object. A record that is not a live object posts
// "zgetfn (dragtarget): corrupt object" and is answered as it is, unread.
t_object *jbox_getdragtarget(t_object *x, t_atom_long flag);
