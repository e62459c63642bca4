// servicehooks: graphics' tables of the services of the layers above, with the answers they give
// until the application fills them.
#include "graphics/servicehooks.h"

#include "runtime/host/servicehooks.h"
#include "vek_symbol.h"

namespace {

t_symbol *font_unmapped(t_symbol *name, long *mapped) {
    if (mapped) *mapped = 0;
    return name;
}

t_symbol *defaultfont_name() {
    return gensym("Arial");
}

double defaultfont_size() {
    return 12.0;
}

} // namespace

FontHooks &font_hooks() {
    static FontHooks hooks{.fontinfo_getname = hook_nothing,
                           .fontinfo_getnumber = hook_nothing,
                           .fontmap_getmapping = font_unmapped,
                           .preferences_getdefaultfontname = defaultfont_name,
                           .preferences_getdefaultfontsize = defaultfont_size};
    return hooks;
}

PatcherViewHooks &patcherview_hooks() {
    static PatcherViewHooks hooks{.jpatcher_getviews = hook_nothing,
                                  .patcherview_boxcomponent = hook_nothing,
                                  .patcherview_contentcomponent = hook_nothing,
                                  .patcherview_componentobject = hook_nothing};
    return hooks;
}
