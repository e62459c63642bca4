// native calls: every conversion between functions and methods, every call of a method through
// a signature other than its own, and every read of pointer-sized words from an argument list.
//
// All of it rests on the x86-64 System V calling convention, stated here once:
// - the first six integer-class arguments (integers, pointers) go in six integer registers and
//   the first eight doubles in eight vector registers, each family in declaration order whatever
//   the other family does; integer-class arguments past the sixth go on the stack in order;
// - the caller removes the stack arguments, so a call may pass more arguments than the callee
//   declares, and the callee reads only those it declares;
// - a parameter narrower than a word (a short count) is read from the low bits of its word, and
//   compilers differ on whether they also trust the upper bits, so words passed to such
//   parameters must hold values the parameter's type holds (see narrow_internal.h);
// - a variadic callee finds its integer-class arguments where a fixed one would, so reading
//   words from its argument list gives what the caller passed, and then what its frame holds.
// So a function with any mix of up to eight integer-class and seven double parameters receives
// them from one call that passes eight words and seven doubles, and a method's words can be read
// and passed on without knowing their types.
#pragma once

#include <cstdarg>

#include "runtime/host/nativecall.h"
#include "vek_types.h"

// Words a forwarding call passes on (object_method, linklist_methodall, object_new).
constexpr int kNativeWords = 16;
// Integer-class words and doubles of a typed call (nativecall_typed).
constexpr int kNativeTypedWords = 8;
constexpr int kNativeTypedReals = 7;

// The real signatures of the message methods the inlets, proxies and outlets call directly.
using bang_fn = void *(*)(t_object *);
using int_fn = void *(*)(t_object *, t_ptr_int);
using float_fn = void *(*)(t_object *, double);
using fixfix_fn = void *(*)(t_object *, t_ptr_int, t_ptr_int);
using list_fn = void *(*)(t_object *, t_symbol *, t_ptr_int, t_atom *);

// A method handed back as a pointer-sized result (a "getmethod" answer), and a function kept in
// an object slot (a symbol's bound thing); the pointers are the same size.
method method_fromresult(void *result);
t_object *method_asthing(method m);

// Calls m with words[0..7] as its integer-class and reals[0..6] as its double parameters, in
// declaration order within each family; m's result.
void *nativecall_typed(method m, const t_ptr_int *words, const double *reals);
// Calls m with count words (at most kNativeWords + 2), pointer-sized, in order; m's result.
void *nativecall_words(method m, const t_ptr_int *words, int count);
// Reads count pointer-sized words from ap. Forwarding calls pass on a fixed number of words
// whatever the caller gave, so the read may run past the caller's arguments into its frame;
// the receiving method never uses those words, so the read is left unchecked.
void nativecall_readwords(va_list ap, t_ptr_int *words, int count);
