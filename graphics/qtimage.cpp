// qtimage: the movie importer's image import and its options record. The importer is never
// installed here, so its presence test fails once and every import reports it absent.
#include "graphics/qtimage.h"

#include <cstdint>
#include <cstring>

#include "vek_post.h"
#include "vek_sysmem.h"

namespace {

// Answers for an importer that is treated as absent, while its options record works in full. The
// presence flag moves once from untested to unusable, and qtimage_open runs that test itself
// before it reports failure. The options record owns two separately allocated blocks, the matrix
// and the rectangle, which are copied in and out by value; its other fields go through shared get
// and set templates.
constexpr size_t kMatrixBytes = 36; // 3 x 3 fixed-point values
constexpr size_t kRectBytes = 8;    // top, left, bottom, right, 16 bits each
constexpr t_atom_long kDefaultPixelFormat = 32;
enum : t_atom_long { kUntested = 0, kUsable = 1, kUnusable = 2 };

t_atom_long g_presence = kUntested; // main thread only

// The identity matrix in 16.16 fixed point, with 2.30 in the last column's third value.
void set_identity(void *matrix) {
    // Nine 32-bit values make exactly the 36 bytes copied below; the array and kMatrixBytes must
    // change together.
    const int32_t identity[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
    std::memcpy(matrix, identity, kMatrixBytes);
}

t_errcode copy_block(void *to, const void *from, size_t n) {
    // Catches both a null argument from the caller and a block whose allocation failed in
    // qti_extra_new.
    if (!to || !from) return VEK_ERR_GENERIC;
    std::memcpy(to, from, n);
    return VEK_ERR_NONE;
}

// The member pointer chooses the field, so one body serves both the integer and the double
// options.
template <typename T> t_errcode get_value(t_qti_extra *x, T t_qti_extra::*field, T *out) {
    if (!x || !out) return VEK_ERR_GENERIC;
    *out = x->*field;
    return VEK_ERR_NONE;
}

template <typename T> t_errcode set_value(t_qti_extra *x, T t_qti_extra::*field, T v) {
    if (!x) return VEK_ERR_GENERIC;
    x->*field = v;
    return VEK_ERR_NONE;
}

} // namespace

void qtimage_checkquicktime() {
    if (g_presence == kUntested) g_presence = kUnusable;
}

// Reports without testing, so it stays 0 until qtimage_checkquicktime or qtimage_open has run.
t_atom_long qtimage_presence() {
    return g_presence;
}

// The arguments are unnamed and unread: the caller's buffer pointer and options are left as they
// were.
t_errcode qtimage_open(const char *, t_pathid, void **, t_qti_extra *) {
    qtimage_checkquicktime();
    if (g_presence != kUsable) {
        error("qtimage_open: quicktime is not installed");
        return VEK_ERR_GENERIC;
    }
    return VEK_ERR_GENERIC;
}

t_errcode qtimage_getrect() {
    object_bug(nullptr, "qtimage_getrect: need to fix for windows");
    return VEK_ERR_GENERIC;
}

t_errcode handle2tempfile() {
    object_bug(nullptr, "handle2tempfile: needs to be done for windows");
    return VEK_ERR_GENERIC;
}

t_qti_extra *qti_extra_new() {
    auto *x = static_cast<t_qti_extra *>(sysmem_newptr(sizeof(t_qti_extra)));
    if (!x) return nullptr;
    *x = t_qti_extra{0, sysmem_newptr(kMatrixBytes), sysmem_newptr(kRectBytes), 0,
                     0, kDefaultPixelFormat};
    // Either block may be missing while the record itself is still returned; both are therefore
    // tested before they are filled.
    if (x->matrix) set_identity(x->matrix);
    if (x->rect) std::memset(x->rect, 0, kRectBytes);
    return x;
}

void qti_extra_free(t_qti_extra *x) {
    if (!x) return;
    // The blocks go first, since their pointers are read from the record.
    if (x->matrix) sysmem_freeptr(x->matrix);
    if (x->rect) sysmem_freeptr(x->rect);
    sysmem_freeptr(x);
}

t_errcode qti_extra_scalemode_get(t_qti_extra *x, t_atom_long *out) {
    return get_value(x, &t_qti_extra::scalemode, out);
}

t_errcode qti_extra_scalemode_set(t_qti_extra *x, t_atom_long v) {
    return set_value(x, &t_qti_extra::scalemode, v);
}

// out must have room for 36 bytes; the caller receives a copy, never the record's own block.
t_errcode qti_extra_matrix_get(t_qti_extra *x, void *out) {
    return x ? copy_block(out, x->matrix, kMatrixBytes) : VEK_ERR_GENERIC;
}

t_errcode qti_extra_matrix_set(t_qti_extra *x, const void *v) {
    return x ? copy_block(x->matrix, v, kMatrixBytes) : VEK_ERR_GENERIC;
}

t_errcode qti_extra_rect_get(t_qti_extra *x, void *out) {
    return x ? copy_block(out, x->rect, kRectBytes) : VEK_ERR_GENERIC;
}

t_errcode qti_extra_rect_set(t_qti_extra *x, const void *v) {
    return x ? copy_block(x->rect, v, kRectBytes) : VEK_ERR_GENERIC;
}

t_errcode qti_extra_time_get(t_qti_extra *x, double *out) {
    return get_value(x, &t_qti_extra::time, out);
}

t_errcode qti_extra_time_set(t_qti_extra *x, double v) {
    return set_value(x, &t_qti_extra::time, v);
}

t_errcode qti_extra_flags_get(t_qti_extra *x, t_atom_long *out) {
    return get_value(x, &t_qti_extra::flags, out);
}

t_errcode qti_extra_flags_set(t_qti_extra *x, t_atom_long v) {
    return set_value(x, &t_qti_extra::flags, v);
}

t_errcode qti_extra_pixelformat_get(t_qti_extra *x, t_atom_long *out) {
    return get_value(x, &t_qti_extra::pixelformat, out);
}

t_errcode qti_extra_pixelformat_set(t_qti_extra *x, t_atom_long v) {
    // Zero is refused before the record is looked at.
    return v == 0 ? VEK_ERR_GENERIC : set_value(x, &t_qti_extra::pixelformat, v);
}
