/* vek_textfield.h: the text field a box holds under its "textfield" attribute (class "textfield"
   in "nobox"): the box's text, its colour, margins and editing options. These accessors read and
   write its attributes, so every change passes the attribute's setter and notification; they
   keep the conventions of the patcher's accessors (vek_jpatcher.h): setters answer -1 for a null
   field, else the attribute interface's result.
   Threads: the main thread. */
#ifndef VEK_TEXTFIELD_H
#define VEK_TEXTFIELD_H

#include "vek_jgraphics.h"
#include "vek_types.h"

VEK_BEGIN_C

/* The box that owns the field (not counted), or null. */
VEK_EXPORT t_object *textfield_get_owner(t_object *tf);
/* Colours and margins answer 0, or -1 when the attribute does not hold exactly four values. */
VEK_EXPORT t_errcode textfield_get_textcolor(t_object *tf, t_jrgba *prgba);
VEK_EXPORT t_errcode textfield_set_textcolor(t_object *tf, const t_jrgba *prgba);
/* Each out pointer may be null. */
VEK_EXPORT t_errcode textfield_get_textmargins(t_object *tf, double *pleft, double *ptop,
                                               double *pright, double *pbottom);
/* 0, or -1 for a null field. */
VEK_EXPORT t_errcode textfield_set_textmargins(t_object *tf, double left, double top, double right,
                                               double bottom);
VEK_EXPORT char textfield_get_editonclick(t_object *tf);
VEK_EXPORT t_errcode textfield_set_editonclick(t_object *tf, t_atom_long c);
VEK_EXPORT char textfield_get_selectallonedit(t_object *tf);
VEK_EXPORT t_errcode textfield_set_selectallonedit(t_object *tf, t_atom_long c);
VEK_EXPORT char textfield_get_noactivate(t_object *tf);
VEK_EXPORT t_errcode textfield_set_noactivate(t_object *tf, t_atom_long c);
VEK_EXPORT char textfield_get_readonly(t_object *tf);
VEK_EXPORT t_errcode textfield_set_readonly(t_object *tf, t_atom_long c);
VEK_EXPORT char textfield_get_wordwrap(t_object *tf);
VEK_EXPORT t_errcode textfield_set_wordwrap(t_object *tf, t_atom_long c);
VEK_EXPORT char textfield_get_useellipsis(t_object *tf);
VEK_EXPORT t_errcode textfield_set_useellipsis(t_object *tf, t_atom_long c);
VEK_EXPORT char textfield_get_autoscroll(t_object *tf);
VEK_EXPORT t_errcode textfield_set_autoscroll(t_object *tf, t_atom_long c);
VEK_EXPORT char textfield_get_wantsreturn(t_object *tf);
VEK_EXPORT t_errcode textfield_set_wantsreturn(t_object *tf, t_atom_long c);
VEK_EXPORT char textfield_get_wantstab(t_object *tf);
VEK_EXPORT t_errcode textfield_set_wantstab(t_object *tf, t_atom_long c);
VEK_EXPORT char textfield_get_underline(t_object *tf);
VEK_EXPORT t_errcode textfield_set_underline(t_object *tf, t_atom_long c);
VEK_EXPORT char textfield_get_justification(t_object *tf);
VEK_EXPORT t_errcode textfield_set_justification(t_object *tf, t_atom_long c);
VEK_EXPORT char textfield_get_autofixwidth(t_object *tf);
VEK_EXPORT t_errcode textfield_set_autofixwidth(t_object *tf, t_atom_long c);
/* "bgcolor": the same functions as jpatcher_get_bgcolor and jpatcher_set_bgcolor. */
VEK_EXPORT t_errcode textfield_get_bgcolor(t_object *tf, t_jrgba *prgba);
VEK_EXPORT t_errcode textfield_set_bgcolor(t_object *tf, const t_jrgba *prgba);
/* The text shown while the field is empty (interned, never freed). */
VEK_EXPORT t_symbol *textfield_get_emptytext(t_object *tf);
VEK_EXPORT t_errcode textfield_set_emptytext(t_object *tf, t_symbol *txt);

VEK_END_C

#endif
