// sketch image matrix: a sketch image's exchange with a named matrix of the video-matrix
// family, reached through the runtime's matrix bridge.
#include "graphics/sketch_image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

using SketchMatrixFind = void *(*)(t_symbol *);
using SketchMatrixSend = void *(*)(void *, t_symbol *, void *);

// Copies pixels between an image and a matrix looked up by name, in either direction. Both
// messages find the matrix, lock it, have sketchimagematrix_data check its layout, copy row by row
// with the channel order reversed, and then put the lock back. Reading gives the image the
// matrix's size, while writing first asks the matrix to take the image's size. The answer is 0 on
// success and -1 otherwise.
constexpr int kSketchMatrixPlanes = 4;

// A named matrix and the family's method function; empty when the bridge or the name is not
// there.
struct SketchMatrix {
    void *matrix = nullptr;
    SketchMatrixSend send = nullptr;

    // Needs send to be set; callers make sure by testing matrix, which sketchimagematrix_find
    // fills in only when send is there.
    void *call(const char *selector, void *arg) const {
        return send(matrix, gensym(selector), arg);
    }
};

SketchMatrix sketchimagematrix_find(t_atom_long ac, const t_atom *av) {
    SketchMatrix m;
    if (!matrixbridge_init()) return m;
    t_symbol *name = sketch_args(ac, av, 0);
    auto find = method_as<SketchMatrixFind>(matrixbridge_function(MATRIXBRIDGE_FINDREGISTERED));
    m.send = method_as<SketchMatrixSend>(matrixbridge_function(MATRIXBRIDGE_OBJECT_METHOD));
    if (find && m.send) m.matrix = find(name ? name : gensym(""));
    return m;
}

// The info and data of a locked matrix, when it holds 4-plane chars of at least rows x 4 bytes
// per row; null otherwise.
unsigned char *sketchimagematrix_data(const SketchMatrix &m, t_sketch_matrixinfo &info) {
    // Cleared first, so that if "getinfo" fills in nothing, dimcount stays 0 and the matrix is
    // refused.
    info = t_sketch_matrixinfo{};
    info.size = static_cast<t_atom_long>(sizeof info);
    m.call("getinfo", &info);
    unsigned char *data = nullptr;
    m.call("getdata", &data);
    bool twod = info.dimcount >= 2;
    t_atom_long rows = twod ? info.dim[1] : 1;
    // A matrix 100 cells wide needs a row stride of at least 400 bytes. The product is taken in 64
    // bits so that a huge width cannot wrap and pass the test. With one dimension there is a
    // single row and no stride to check.
    bool fits = info.dimcount >= 1 && info.dim[0] > 0 && rows > 0 &&
                (!twod || int64_t{info.dimstride[1]} >= int64_t{info.dim[0]} * 4);
    bool ok = data && info.type == gensym("char") && info.planecount == kSketchMatrixPlanes;
    return ok && fits ? data : nullptr;
}

unsigned char *sketchimagematrix_row(unsigned char *data, const t_sketch_matrixinfo &info,
                                     t_atom_long y) {
    // A one-dimensional matrix has only row 0, so its stride counts as 0.
    return data + static_cast<intptr_t>(y) * (info.dimcount >= 2 ? info.dimstride[1] : 0);
}

// Matrix cells are alpha, red, green, blue; pixels blue, green, red, alpha.
void sketchimagematrix_topixel(unsigned char *p, const unsigned char *cell) {
    p[3] = cell[0];
    p[2] = cell[1];
    p[1] = cell[2];
    p[0] = cell[3];
}

void sketchimagematrix_tocell(unsigned char *cell, const unsigned char *p) {
    cell[0] = p[3];
    cell[1] = p[2];
    cell[2] = p[1];
    cell[3] = p[0];
}

bool sketchimagematrix_read(t_sketch_image *x, const SketchMatrix &m) {
    t_sketch_matrixinfo info;
    unsigned char *data = sketchimagematrix_data(m, info);
    t_atom_long h = info.dimcount >= 2 ? info.dim[1] : 1;
    // The order matters: a matrix that is refused leaves the present picture untouched, because
    // the resize, which discards it, runs only once data is good.
    if (!data || !sketch_image_resize(x, info.dim[0], h)) return false;
    unsigned char *row = sketch_bitmap_row0(x->bitmap);
    for (t_atom_long y = 0; y < h; ++y, row -= x->bitmap->stride)
        for (t_atom_long i = 0; i < info.dim[0]; ++i)
            sketchimagematrix_topixel(row + i * 4, sketchimagematrix_row(data, info, y) + i * 4);
    return true;
}

// x->bitmap must not be null, which sketchimagematrix_to checks before it calls.
bool sketchimagematrix_write(t_sketch_image *x, const SketchMatrix &m) {
    t_sketch_matrixinfo info;
    unsigned char *data = sketchimagematrix_data(m, info);
    if (!data) return false;
    t_atom_long h = info.dimcount >= 2 ? info.dim[1] : 1;
    // The matrix may not have taken the size it was asked for, so its real size is read again and
    // the smaller of each side is copied.
    t_atom_long w = std::min(info.dim[0], x->bitmap->width);
    unsigned char *row = sketch_bitmap_row0(x->bitmap);
    for (t_atom_long y = 0; y < std::min(h, x->bitmap->height); ++y, row -= x->bitmap->stride)
        for (t_atom_long i = 0; i < w; ++i)
            sketchimagematrix_tocell(sketchimagematrix_row(data, info, y) + i * 4, row + i * 4);
    return true;
}

void *sketchimagematrix_result(bool ok) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(ok ? 0 : -1));
}

void *sketchimagematrix_from(t_sketch_image *x, t_symbol *, t_atom_long ac, t_atom *av) {
    SketchMatrix m = sketchimagematrix_find(ac, av);
    if (!m.matrix) return sketchimagematrix_result(false);
    // The answer to the first "lock" is handed back by the second, so a matrix that was already
    // locked stays so. The result is kept in ok so that the lock is restored on failure too.
    void *locked = m.call("lock", reinterpret_cast<void *>(1));
    bool ok = sketchimagematrix_read(x, m);
    m.call("lock", locked);
    return sketchimagematrix_result(ok);
}

void *sketchimagematrix_to(t_sketch_image *x, t_symbol *, t_atom_long ac, t_atom *av) {
    SketchMatrix m = sketchimagematrix_find(ac, av);
    if (!m.matrix || !x->bitmap) return sketchimagematrix_result(false);
    t_sketch_matrixinfo info{};
    info.size = static_cast<t_atom_long>(sizeof info);
    // Starts from the matrix's own description, so that fields not set below go back as they were.
    // That includes planecount, which sketchimagematrix_data tests afterwards.
    m.call("getinfo", &info);
    info.type = gensym("char");
    info.dimcount = 2;
    info.dim[0] = x->bitmap->width;
    info.dim[1] = x->bitmap->height;
    m.call("setinfo", &info);
    void *locked = m.call("lock", reinterpret_cast<void *>(1));
    bool ok = sketchimagematrix_write(x, m);
    m.call("lock", locked);
    return sketchimagematrix_result(ok);
}

} // namespace

// Added directly, because the wrapper behind sketch_image_addmessage answers null each time and
// would lose the 0 or -1.
void sketch_image_matrix_addmethods(t_class *c) {
    class_addmethod(c, as_method(sketchimagematrix_from), "fromnamedmatrix", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(sketchimagematrix_to), "tonamedmatrix", ATOM_LISTARGS, 0);
}
