/* vek_expr.h: the expression language for plug-in objects: an expression compiled once from
   atoms and evaluated with up to nine input values.
   Threads: expr_new on the main thread (compiling shares one cursor); expr_eval on any one
   thread at a time per expression. */
#ifndef VEK_EXPR_H
#define VEK_EXPR_H

#include "vek_types.h"

VEK_BEGIN_C

/* An expression object; freed with object_free. */
typedef struct expr t_expr;

/* Kinds of input the nine variables need, written into the type fields of expr_new's types. */
enum {
    EXPR_INLET_NONE = 0,
    EXPR_INLET_INT = 1,
    EXPR_INLET_FLOAT = 2,
    EXPR_INLET_SYMBOL = 3,
    EXPR_INLET_SIGNAL = 4
};

/* Compiles the atoms into a new expression without inlets or outlet and writes into types[0..8]
   the kind of input each variable number needs. On a compile error posts "bad expression %s"
   and answers null. The caller owns the result. */
VEK_EXPORT t_expr *expr_new(t_atom_long argc, t_atom *argv, t_atom *types);
/* Stores the argc atoms (at most nine; the rest of the inputs become the long 0) where their
   types fit the variables, evaluates and writes the value into *result: 1, or 0 when x is no
   expression or the evaluation failed (posted; the inputs stay as they were). */
VEK_EXPORT short expr_eval(t_expr *x, t_atom_long argc, t_atom *argv, t_atom *result);

VEK_END_C

#endif
