// servicehooks: graphics' tables of the services of the layers above, with the answers they give
// until the application fills them.
#include "graphics/servicehooks.h"

#include "runtime/host/servicehooks.h"

PatcherViewHooks &patcherview_hooks() {
    static PatcherViewHooks hooks{.jpatcher_getviews = hook_nothing,
                                  .patcherview_boxcomponent = hook_nothing,
                                  .patcherview_contentcomponent = hook_nothing,
                                  .patcherview_componentobject = hook_nothing};
    return hooks;
}
