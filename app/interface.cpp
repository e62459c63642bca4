// interface start-up: the snap-to-grid flag for plug-ins, the interface selectors, and the
// commands, menus and toolbars read from "vekinterface.json" in the "interfaces" folder.
#include <initializer_list>

#include "app/app_init.h"
#include "ui/menus/jmenu_internal.h"
#include "app/patchertoolbar.h"
#include "app/vekedit.h"
#include "app/vekmenus.h"
#include "runtime/host/narrow.h"
#include "vek_path.h"
#include "vek_jmenu.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// Sets the interface up in a fixed order: the definition file is read last, after jmenu_init has
// registered the command and menu classes, and interface_free empties the command tables again.
constexpr const char *kDefinition = "vekinterface.json";

void intern_selectors() {
    for (const char *name :
         {"openrecent", "tracestep", "tracecontinue", "traceabort", "tracepause", "getassoc",
          "traceenable", "tracedisable", "resume", "removeallwiretaps", "minimize", "restore",
          "refresh", "prev", "openrecentproject"})
        gensym(name);
}

} // namespace

void interface_init() {
    // s_thing holds the address of the flag itself, not of an object, so a reader must cast it
    // back and then sees the current value.
    gensym("g_vek_snaptogrid")->s_thing =
        static_cast<t_object *>(static_cast<void *>(vek_snaptogridflag()));
    intern_selectors();
    vekedit_init();
    patchertoolbar_install();
    t_pathid folder = 0;
    // Without the folder the return skips jmenu_init and the definition file, while the set-up
    // done above stays in place.
    if (path_sysnameinpath("interfaces", &folder) != 0) {
        cpost("no interfaces folder, you are in serious trouble!\n");
        return;
    }
    jmenu_init();
    jmenu_interface_fromfile(kDefinition, narrow_wrapped<short>(folder));
}

void interface_free() {
    jmenu_reset();
}
