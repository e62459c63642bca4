// apphooks: fills the table through which the layers below reach the application's services.
#include "runtime/core/apphooks.h"

#include "app/app_init.h"
#include "app/defaults.h"
#include "app/fontinfo.h"
#include "app/keys.h"
#include "app/preferences.h"
#include "app/userhistory.h"
#include "app/jwind.h"
#include "app/loaderfailed.h"
#include "app/mainapp.h"
#include "app/recent.h"
#include "app/remoteobject.h"
#include "app/standalone.h"
#include "app/textprefs.h"
#include "app/translate.h"
#include "app/vekapp.h"
#include "app/vekserver.h"
#include "graphics/jgraphics_image.h"
#include "graphics/jgraphics_resource.h"
#include "objects/loadbang.h"
#include "objects/opened.h"
#include "patcher/jpatcher.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patchercontentcomponent.h"
#include "tools/editor.h"

namespace {

// Services storage and graphics ask of the layers above
void install_storage_graphics_hooks(AppHooks &h) {
    h.app_programfile = apppaths_programfile;
    h.preferences_getpath = preferences_getpath;
    h.gensym_tr = gensym_tr;
    h.recent_add = recent_add;
    h.app_cantclosetoplevelpatchers = app_cantclosetoplevelpatchers;
    h.remote_object_get_flags = remote_object_get_flags;
    h.remote_object_method_typed_flags = remote_object_method_typed_flags;
    h.vekserver_getremoteurl = vekserver_getremoteurl;
    h.vekserver_peerislocaluser = vekserver_peerislocaluser;
    h.startup_collectivepath = startup_collectivepath;
    h.standalone_getsetting = standalone_getsetting;
    h.defaults_getattrvalue = defaults_getattrvalue;
    h.loader_markfailed = loader_markfailed;
    h.loader_hasfailed = loader_hasfailed;
    h.jwind_findbyfilename = jwind_findbyfilename;
    h.textpreferences_modefixed = textpreferences_modefixed;
    h.opened_notify = opened_notify;
    h.loadbang_patcher = loadbang_patcher;
    h.loadbang_dequeue = loadbang_dequeue;
    h.loadbang_clearqueue = loadbang_clearqueue;
    h.loadbang_dequeuerunning = loadbang_dequeuerunning;
    h.jed_openbinbuf = jed_openbinbuf;
    h.jed_openfile = jed_openfile;
    h.object_gettoppatcher = object_gettoppatcher;
    h.jpatcher_classupdate_all = jpatcher_classupdate_all;
    h.jpatcher_getviews = jpatcher_getviews;
    h.patcherview_boxcomponent = patcherview_boxcomponent;
    h.patcherview_contentcomponent = patcherview_contentcomponent;
    h.patcherview_componentobject = patcherview_componentobject;
    h.jgraphics_image_surface_create_referenced = jgraphics_image_surface_create_referenced;
    h.jgraphics_resource_setfolder = jgraphics_resource_setfolder;
}

} // namespace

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
    install_storage_graphics_hooks(h);
}
