// picture: a picture kept in an old-format patcher as 32-bit words, and the image surface made of
// it through the drawing interface's image loaders.
#include "objects/picture.h"

#include <cstdint>
#include <cstring>

#include "objects/creators.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_jgraphics.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

struct t_picture {
    t_object p_ob;
    t_handle *p_data;     // the words, null before "replace"
    t_atom_long p_length; // in words
};

t_class *g_picture = nullptr;

uint32_t word_at(t_picture *x, t_atom_long i) {
    uint32_t w;
    std::memcpy(&w, x->p_data->h_data + i * 4, sizeof w);
    return w;
}

void put_word(t_picture *x, t_atom_long i, uint32_t w) {
    std::memcpy(x->p_data->h_data + i * 4, &w, sizeof w);
}

void *picture_replace(t_picture *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    const t_atom_long n = argc > 0 ? atom_getlong(argv) : 0;
    if (n < 0) return nullptr;
    t_handle *h = sysmem_newhandleclear(static_cast<t_ptr_size>(n) * sizeof(uint32_t));
    if (!h) return nullptr;
    if (x->p_data) sysmem_freehandle(x->p_data);
    x->p_data = h;
    x->p_length = n;
    return nullptr;
}

// The words arrive most significant byte first; the last "set" turns them to this processor's
// order, so the data's bytes are the picture's bytes in file order.
void *picture_set(t_picture *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    if (!x->p_data || argc < 1) return nullptr;
    const t_atom_long start = atom_getlong(argv);
    if (start < 0) return nullptr;
    t_atom_long at = start;
    for (t_ptr_int i = 1; i < argc && at < x->p_length; ++i, ++at)
        put_word(x, at, static_cast<uint32_t>(atom_getlong(argv + i)));
    if (start + static_cast<t_atom_long>(argc - 1) < x->p_length) return nullptr;
    for (t_atom_long i = 0; i < x->p_length; ++i)
        put_word(x, i, __builtin_bswap32(word_at(x, i)));
    return nullptr;
}

void *picture_getpictdata(t_picture *x, t_handle **data, t_atom_long *length) {
    if (data) *data = x->p_data;
    if (length) *length = x->p_length;
    return nullptr;
}

// Without the movie importer a picture drawing cannot be played; the image loaders read pictures
// kept as image files (PNG, JPEG, GIF, SVG). Null when they cannot.
void *picture_getpictsurface(t_picture *x, t_jsurface **out) {
    if (!out) return nullptr;
    *out = nullptr;
    if (!x->p_data || x->p_length < 1) return nullptr;
    const auto bytes = static_cast<t_ptr_size>(x->p_length) * sizeof(uint32_t);
    *out = jgraphics_image_surface_create_from_filedata(x->p_data->h_data, bytes);
    return nullptr;
}

void picture_free(t_picture *x) {
    if (x->p_data) sysmem_freehandle(x->p_data);
}

} // namespace

void *picture_new(t_symbol *, t_ptr_int, t_atom *) {
    if (!g_picture) picture_initclass();
    return g_picture ? object_alloc(g_picture) : nullptr;
}

void picture_initclass() {
    if (g_picture) return;
    t_class *c = class_new("picture", as_method(picture_new), as_method(picture_free),
                           sizeof(t_picture), nullptr, 0);
    class_addmethod(c, as_method(picture_replace), "replace", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(picture_set), "set", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(picture_getpictdata), "getpictdata", ATOM_CCALL, 0);
    class_addmethod(c, as_method(picture_getpictsurface), "getpictsurface", ATOM_CCALL, 0);
    class_register(gensym("nobox"), c);
    g_picture = c;
}
