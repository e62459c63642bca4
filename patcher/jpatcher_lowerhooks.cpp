// lower hooks: what the objects and the tool windows below the patcher ask of it, filled once
// at the patcher's start-up.
#include "objects/pcontrol.h"
#include "patcher/jpatcher_internal.h"
#include "tools/reveal.h"
#include "tools/tapcontroller.h"
#include "vek_jbox.h"
#include "vek_jpatcher.h"
#include "vek_refpage.h"

void jpatcher_filllowerhooks() {
    reveal_hooks().boxobject = jbox_get_object;
    wiretap_hooks().linenotify = jpatcher_linenotify;
    pcontrol_hooks().openhelp = classname_openhelp;
}
