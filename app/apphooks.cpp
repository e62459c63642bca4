// apphooks: fills the table through which the layers below reach the application's services.
#include "runtime/core/apphooks.h"

#include "app/app_init.h"
#include "app/defaults.h"
#include "app/fontinfo.h"
#include "app/keys.h"
#include "app/preferences.h"
#include "app/userhistory.h"

void apphooks_install() {
    AppHooks &h = apphooks();
    h.defaults_registerclassattr = defaults_registerclassattr;
    h.defaults_getobject = defaults_getobject;
    h.defaults_getattratoms = defaults_getattratoms;
    h.defaults_attr_isdefault = defaults_attr_isdefault;
    h.defaults_replaceifunchanged = defaults_replaceifunchanged;
    h.fontinfo_getname = fontinfo_getname;
    h.fontinfo_getnumber = fontinfo_getnumber;
    h.fontmap_getmapping = fontmap_getmapping;
    h.userhistory_add = userhistory_add;
    h.userhistory_getentries = userhistory_getentries;
    h.preferences_getdefaultfontname = preferences_getdefaultfontname;
    h.preferences_getdefaultfontsize = preferences_getdefaultfontsize;
    h.app_getversionword = app_getversionword;
    h.shiftkeydown = ShiftKeyDown;
}
