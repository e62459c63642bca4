// start-up sequence: the named steps of every subsystem, in their fixed order, and the shutdown
// steps. Each subsystem hands its steps over through its one start-up header (<subsystem>_init.h).
#include "app/startup_internal.h"

#include "app/app_init.h"
#include "graphics/fontinfo.h"
#include "graphics/graphics_init.h"
#include "objects/objects_init.h"
#include "patcher/jnewobj.h"
#include "patcher/patcher_init.h"
#include "patcherview/patcherview_init.h"
#include "runtime/host/platform_sysinfo_os.h"
#include "runtime/runtime_init.h"
#include "storage/filedb/querykind.h"
#include "storage/paths/pathprefs.h"
#include "storage/prefs/preferences.h"
#include "storage/projects/project.h"
#include "storage/qlookup/qlookup.h"
#include "vek_symbol.h"
#include "storage/storage_init.h"
#include "tools/tools_init.h"
#include "ui/clue/cluewindow.h"
#include "app/debuggerwindow.h"
#include "ui/console/consolecommands.h"
#include "ui/console/consolewindow.h"
#include "ui/console/vekviewerbox.h"
#include "ui/watchpoints/tapwindow.h"
#include "ui/docwindow/docwindow.h"
#include "ui/docwindow/helpover.h"
#include "ui/docwindow/refbarwindow.h"
#include "ui/explorer/explorer.h"
#include "ui/inspector/inspector.h"
#include "ui/midisetup/midisetup.h"
#include "ui/codeeditor/codebox.h"
#include "ui/codeeditor/jed.h"
#include "ui/markup/markup.h"
#include "ui/web/jweb.h"
#include "ui/details/details.h"
#include "ui/dictview/dictview.h"
#include "ui/palette/iconpalette.h"
#include "ui/palette/obc.h"
#include "ui/rolodex/rolodex.h"
#include "ui/projectview/projectview.h"
#include "ui/querylist/querylist.h"
#include "ui/sidebar/drawercontroller.h"
#include "transport/transport_init.h"
#include "ui/ui_init.h"
#include "vek_jfont.h"
#include "vek_post.h"

namespace {

// The description the completion popup shows for a class: its digest in the quick-lookup table.
const char *qlookup_digest(t_symbol *classname) {
    t_dictionary *table = qlookup_table();
    t_dictionary *entry = nullptr;
    if (!table || dictionary_getdictionary(table, classname, &entry) != VEK_ERR_NONE || !entry)
        return nullptr;
    t_symbol *digest = qlookup_entrytext(entry, gensym("digest"));
    return digest ? digest->s_name : nullptr;
}

StartupMode g_mode = StartupMode::Program;

struct StartupStep {
    const char *name;
    void (*run)();
    bool starts_timers;
    bool (*when)(); // null: always; else the step runs (and is logged) only when it answers true
};

// The reference pages' table comes with the object system.
void step_obex_init() {
    if (obex_init() != VEK_ERR_NONE) cpost("obex_init: the object system is incomplete\n");
    object_refpage_init();
}

void step_sysinfo_acquire() {
    static bool done = false;
    if (done) return;
    done = true;
    sysinfo_acquire();
}

// A second run of the step (the flag set) starts no second timer.
void step_sched_start() {
    static bool started = false;
    if (started) return;
    started = true;
    sched_start();
}

void step_obj2_init() {
    operators_initclass();
}

// The stand-in box classes only where the extensions brought none of their names.
void step_load_extensions() {
    startup_load("extensions");
    uiboxes_initclass();
}

void step_load_init() {
    startup_load("init");
}

void step_single_open() {
    single_open();
}

void step_internals_initclass() {
    menubar_initclass();
    loadbang_initclass();
    send_initclass();
    receive_initclass();
    value_initclass();
    print_initclass();
    through_initclass();
}

// The user-interface classes: the window class of the windows layer, the patcher view (not in a
// headless start, whose patchers keep views without a display), the patcher's own, then the
// tool windows' with the console window object.
void step_jpatcher_api_init() {
    jwind_initclass();
    jdataview_initclass();
    datatest_initclass();
    if (g_mode != StartupMode::Headless) {
        jdataview_usecomponents();
        patcherview_initclass();
        jed_initclass(); // its objects are windows
    }
    workspace_initclass();
    singleinspector_initclass();
    jpatcher_api_init();
    jaudiowrapper_initclass();
    tools_initclass();
    querykind_initclass();
    rolodex_initclass();
    projectview_initclass();
    querylist_initclass();
    markup_initclass();
    codebox_initclass();
    jweb_initclass();
    details_initclass();
    dictview_initclass();
    helpover_initclass();
    refbar_initclass();
    obc_initclass();
    iconpalette_initclass();
    explorer_initclass();
    drawercontroller_initclass();
    colorpanel_initclass();
    fontpanel_linkcells();
    circletrack_initclass();
    jgraphics_tester_initclass();
    preset_initclass();
    paramwindow_initclass();
    inspector_initclass();
    obc_readqlookup();
    jnewobj_completionhooks().description = qlookup_digest;
    project_windowhooks().systemfontname = jfont_getsystemfontname;
    midisetup_initclass();
    jpluginwrapper_initclass();
    consolecommands_init();
    vekviewerbox_initclass();
    tapwindow_initclass();
    jpopupholder_initclass();
    rovawind_initclass();
    qd_initclass();
    mgraphics_initclass();
    if (g_mode == StartupMode::Headless) return;
    docwindow_initclass(); // its objects are windows
    refbarwindow_initclass();
    consolewindow_install();
    debuggerwindow_install();
    cluewindow_install();
    midisetup_install();
}

void step_nothing() {}

// The preference files of the tool windows are read and written with the preferences.
void step_preferences_startup() {
    preferences_startup();
    inspector_recentread();
}

void step_preferences_save() {
    preferences_save();
    inspector_recentwrite();
}

constexpr StartupStep kSteps[] = {
    {"main_initsupportfolder", main_initsupportfolder, false, nullptr},
    {"path_getappfileref", path_getappfileref, false, nullptr},
    {"sysinfo_acquire", step_sysinfo_acquire, false, nullptr},
    {"systhread_init", systhread_init, false, nullptr},
    {"mess_init", mess_init, false, nullptr},
    {"utils_init", utils_init, false, nullptr},
    {"obex_init", step_obex_init, false, nullptr},
    {"charset_init", charset_init, false, nullptr},
    {"filepreferences_initclass", filepreferences_initclass, false, nullptr},
    {"prefswindow_initclass", prefswindow_initclass, false, nullptr},
    {"jsonreader_initclass", jsonreader_initclass, false, nullptr},
    {"jsonwriter_initclass", jsonwriter_initclass, false, nullptr},
    {"msg_stack_init", msg_stack_init, false, nullptr},
    {"obj2_init", step_obj2_init, false, nullptr},
    {"sysinfo_getappname", sysinfo_getappname, false, nullptr},
    {"fileformat_init", fileformat_init, false, nullptr},
    {"m_obj_init", m_obj_init, false, nullptr},
    {"path_init", path_init, false, nullptr},
    {"translation_init", translation_init, false, nullptr},
    {"get_vekversion", get_vekversion, false, nullptr},
    {"xpcoll_init", xpcoll_init, false, nullptr},
    {"fontinfo_init", fontinfo_init, false, nullptr},
    {"fontmap_init", fontmap_init, false, nullptr},
    {"eventcontext_begin", startup_eventcontext_begin, false, nullptr},
    {"proxy_init", proxy_init, false, nullptr},
    {"sched_init", sched_init, false, nullptr},
    {"fileutils_init", fileutils_init, false, nullptr},
    {"boxcolor_init", boxcolor_init, false, nullptr},
    {"xmltree_init", xmltree_init, false, nullptr},
    {"jpatcher_api_init", step_jpatcher_api_init, false, nullptr},
    {"preferences_startup", step_preferences_startup, false, nullptr},
    {"onecopy_init", onecopy_init, false, nullptr},
    {"key_initclass", key_initclass, false, nullptr},
    {"keyup_initclass", keyup_initclass, false, nullptr},
    {"itm_initclass", itm_initclass, false, nullptr},
    {"param_tester_initclass", param_tester_initclass, false, nullptr},
    {"startup_load(extensions)", step_load_extensions, false, nullptr},
    {"startup_load(init)", step_load_init, false, nullptr},
    {"sched_midiinit", sched_midiinit, false, nullptr},
    {"ad_load", ad_load, false, nullptr},
    {"path_buildcache", path_buildcache, false, nullptr},
    {"defaults_startup", defaults_startup, false, nullptr},
    {"init_windowanimation", init_windowanimation, false, nullptr},
    {"sched_start", step_sched_start, true, nullptr},
    {"defer_init", defer_init, false, nullptr},
    {"sysmenu_init", sysmenu_init, false, nullptr},
    {"interface_init", interface_init, false, nullptr},
    {"prototype_init5", prototype_init5, false, nullptr},
    {"post_init", step_nothing, false, nullptr},
    {"bitwrap_init", bitwrap_init, false, nullptr},
    {"systext_init", step_nothing, false, nullptr},
    {"internals_initclass", step_internals_initclass, false, nullptr},
    {"globalsymbol_initclass", globalsymbol_initclass, false, nullptr},
    {"single_open", step_single_open, false, single_isstandalone},
    {"path_setdefault", startup_setdefaultpath, false, nullptr},
    {"kernel_init", kernel_init, false, nullptr},
    {"showclue", showclue_send, false, showclue_wanted},
    {"pathcache_new", pathcache_new, false, nullptr},
    {"translation_getpreferredlanguage", startup_preferredlanguage, false, nullptr},
    {"eventreporter_init", eventreporter_init, false, nullptr},
    {"eventcontext_end", startup_eventcontext_end, false, nullptr},
};

void step_swatches() {
    if (colorpanel_swatcheschanged()) preferences_saveswatches();
}

// The path cache's folder watchers stop before the quit tasks end the watcher thread.
// The file database's engine class goes with its plug-in.
void step_libraries() {
    pathcache_free();
    loader_freelibraries();
}

void step_quittasks() {
    path_freecache();
    quittask_runall();
}

// The shutdown steps, in their order.
constexpr void (*kShutdown[])() = {
    object_refpage_free, // "killjargon" to the application object
    param_global_free,
    project_freeall,
    step_preferences_save,
    defaults_save,
    step_swatches,
    fontpanel_savefontlists,
    dialog_savepaths,
    path_saveslots,
    userhistory_save,
    sched_shutdown,
    path_copytotempfile_cleanup,
    step_quittasks, // the background workers, the folder watcher and the file thread end here
    interface_free, // after the windows, whose menu bars show its menus
    step_nothing,   // no media library to shut down
    step_libraries,
    restore_windowanimation,
    xpcoll_cleartempfolder,
    bitwrap_free,
    fileformat_free,
    ad_free,
};

} // namespace

int main_startup(StartupMode mode) {
    apphooks_install();
    preferences_installhooks();
    g_mode = mode;
    if (mode != StartupMode::Program) startup_headlessfolders();
    for (const StartupStep &s : kSteps) {
        if (s.when && !s.when()) continue;
        cpost("startup call: %s\n", s.name);
        if (mode == StartupMode::Program || !s.starts_timers) s.run();
    }
    cpost("startup: steps done after %.0f ms of processor time\n",
          platform_sysinfo::process_cpu_ms());
    return 0;
}

void main_shutdown() {
    for (void (*step)() : kShutdown)
        step();
}
