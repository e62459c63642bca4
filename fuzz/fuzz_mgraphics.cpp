// Drawing messages: any text, one message a line, sent to an mgraphics object with a surface of
// its own either draws, posts why not or does nothing; it never crashes, hangs or changes the
// surface it draws into, and its answers stay results the caller can free.
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "graphics/graphics_init.h"
#include "vek.h"

namespace {

constexpr t_atom_long kFuzzMgraphicsSide = 32;

void fuzz_mgraphics_send(t_object *x, const std::string &line) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (atom_setparse(&ac, &av, line.c_str()) != VEK_ERR_NONE || ac < 1 ||
        av[0].a_type != ATOM_SYM) {
        sysmem_freeptr(av);
        return;
    }
    t_atom rv;
    atom_setlong(&rv, 0);
    object_method_typed(x, atom_getsym(av), ac - 1, av + 1, &rv);
    // Answers that are objects are the caller's: atom arrays, patterns and paths.
    if (rv.a_type == ATOM_OBJ && atom_getobj(&rv) && atom_getobj(&rv) != x)
        object_free(atom_getobj(&rv));
    sysmem_freeptr(av);
}

} // namespace

void fuzz_target_setup() {
    mgraphics_initclass();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    t_atom side[2];
    atom_setlong(side, kFuzzMgraphicsSide);
    atom_setlong(side + 1, kFuzzMgraphicsSide);
    auto *x =
        static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("mgraphics"), 2, side));
    FUZZ_CHECK(x);
    auto *surface = static_cast<t_jsurface *>(object_method(x, gensym("get_surface_private")));
    std::string text = fuzz_text(data, size), line;
    for (char c : text) {
        if (c != '\n') {
            line += c;
            continue;
        }
        fuzz_mgraphics_send(x, line);
        line.clear();
    }
    fuzz_mgraphics_send(x, line);
    FUZZ_CHECK(object_method(x, gensym("get_surface_private")) == surface);
    FUZZ_CHECK(jgraphics_image_surface_get_width(surface) == kFuzzMgraphicsSide);
    object_free(x);
    return 0;
}
