// watchpoint list hooks: what the watchpoints tell the window that lists them, through the hooks
// its start-up fills.
#include "tools/tapcontroller.h"

namespace {

void tapcontroller_nothing() {}
void tapcontroller_norow(t_wiretap *) {}

} // namespace

TapControllerHooks &tapcontroller_hooks() {
    static TapControllerHooks hooks{tapcontroller_nothing, tapcontroller_norow, tapcontroller_norow,
                                    tapcontroller_norow, tapcontroller_nothing};
    return hooks;
}

void tapcontroller_scheduleupdate() {
    tapcontroller_hooks().scheduleupdate();
}

void tapcontroller_show() {
    tapcontroller_hooks().show();
}
