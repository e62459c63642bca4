// quit request: refused while the message debugger holds execution; otherwise every window is
// asked to close (each dirty document asks once) and the application ends unless one refused.
#include "app/ouch.h"
#include "app/vekapp.h"
#include "app/vekobject_internal.h"
#include "app/windowlist.h"
#include "runtime/host/msgstack.h"
#include "vek_attr.h"
#include "runtime/host/object.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

bool g_running = false;

t_object *app_object() {
    return gensym("vek")->s_thing;
}

void set_quitting(t_atom_long on) {
    if (t_object *app = app_object()) object_attr_setlong(app, gensym("quitting"), on);
}

void end_application() {
    t_object *application = gensym("vekapplication")->s_thing;
    if (application && object_valid(application))
        object_method(application, gensym("quit"), static_cast<t_atom_long>(1));
    else
        vekapplication_endapplication();
}

struct Running {
    Running() { g_running = true; }
    ~Running() { g_running = false; }
};

} // namespace

void app_requestquit() {
    if (g_running) return;
    Running running;
    if (msg_stack_inloop()) {
        advise_explain("Quitting is not possible now",
                       "Before you can quit, you need to finish debugging", "OK", nullptr, nullptr);
        return;
    }
    set_quitting(1);
    if (windows_closeall() != 0) {
        set_quitting(0);
        return;
    }
    end_application();
}
