// native calls: methods called through the signatures of the x86-64 System V convention that
// nativecall.h states, and words read from argument lists.
#include "runtime/core/nativecall_internal.h"

#include <algorithm>

#if defined(__x86_64__)
constexpr bool kSystemV64 = true;
#else
constexpr bool kSystemV64 = false;
#endif
static_assert(kSystemV64, "native calls rely on the x86-64 System V calling convention");
// Words, objects and methods are cast to one another throughout, which loses nothing only while
// their sizes agree.
static_assert(sizeof(t_ptr_int) == sizeof(void *) && sizeof(method) == sizeof(void *),
              "words, object pointers and function pointers are the same size");

namespace {

// 16 + 2 = 18, the number of parameters of words_fn and of arguments in nativecall_words; the
// three must change together.
constexpr int kCallWords = kNativeWords + 2; // the object pair of an accessor and its words

using typed_fn = void *(*)(t_ptr_int, t_ptr_int, t_ptr_int, t_ptr_int, t_ptr_int, t_ptr_int,
                           t_ptr_int, t_ptr_int, double, double, double, double, double, double,
                           double);
using words_fn = void *(*)(t_ptr_int, t_ptr_int, t_ptr_int, t_ptr_int, t_ptr_int, t_ptr_int,
                           t_ptr_int, t_ptr_int, t_ptr_int, t_ptr_int, t_ptr_int, t_ptr_int,
                           t_ptr_int, t_ptr_int, t_ptr_int, t_ptr_int, t_ptr_int, t_ptr_int);

} // namespace

method method_fromresult(void *result) {
    return reinterpret_cast<method>(result);
}

t_object *method_asthing(method m) {
    return reinterpret_cast<t_object *>(m);
}

// Reads all eight words and seven doubles whatever m declares, so both arrays must be full length.
// For a method taking (object, double, long), the object is w[0], the long w[1] and the double
// r[0].
void *nativecall_typed(method m, const t_ptr_int *w, const double *r) {
    auto f = method_as<typed_fn>(m);
    return f(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], r[0], r[1], r[2], r[3], r[4], r[5],
             r[6]);
}

void *nativecall_words(method m, const t_ptr_int *words, int count) {
    t_ptr_int w[kCallWords] = {};
    // A count of 20 passes the first 18 words and a negative one passes none; words not supplied
    // go as zero.
    std::copy_n(words, std::clamp(count, 0, kCallWords), w);
    auto f = method_as<words_fn>(m);
    return f(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12], w[13],
             w[14], w[15], w[16], w[17]);
}

// Kept out of line so that the unchecked reads stay within this function. The caller's ap is used
// up afterwards and is fit only for va_end.
__attribute__((no_sanitize_address, noinline)) void
nativecall_readwords(va_list ap, t_ptr_int *words, int count) {
    for (int i = 0; i < count; ++i)
        words[i] = va_arg(ap, t_ptr_int);
}
