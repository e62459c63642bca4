// application start-up steps: the support folder, the program's file and name, the version
// word, the start-up event context, the text preference files read at start, the standalone
// collective, the default path and the last steps of the sequence.
#include "app/app_init.h"

#include <string>

#include "runtime/host/nativecall.h"
#include "runtime/host/sysinfo.h"
#include "vek_eventcontext.h"
#include "app/preferences_internal.h"
#include "app/standalone.h"
#include "app/textprefs_internal.h"
#include "app/vekapp.h"
#include "storage/dialogs/dialog.h"
#include "storage/paths/pathlist.h"
#include "storage/paths/pathlist_internal.h"
#include "storage/paths/pathprefs.h"
#include "tools/tools_init.h"
#include "graphics/sysmenu.h"
#include "vek_application.h"
#include "vek_fileformat.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_post.h"
#include "vek_qelem.h"
#include "vek_symbol.h"
#include "vek_xpcoll.h"

namespace {

constexpr t_atom_long kVersionWord = 0x0605;
constexpr t_atom_long kStandaloneMark = 0x4000;
constexpr t_fourcc kCollectiveType = VEK_FOURCC('v', 'k', '@', 'c');

t_atom_long g_version = 0;
t_xpcoll *g_single = nullptr;

std::string &support_folder() {
    static std::string *folder = new std::string;
    return *folder;
}

} // namespace

void *single_loadcollective(void *, t_symbol *, short, t_atom *) {
    if (g_single && path_getapppath() != 0) xpcoll_load(g_single, 0, nullptr);
    return nullptr;
}

const char *main_getsupportfolder() {
    std::string &folder = support_folder();
    if (folder.empty()) {
        std::string file = main_get_appfilename();
        folder = file.substr(0, file.find_last_of('/') + 1) + "support";
    }
    return folder.c_str();
}

// The environment and the library search stay untouched: libraries beside the program are
// loaded by their full names.
void main_initsupportfolder() {
    main_getsupportfolder();
}

void path_getappfileref() {
    main_get_appfilename();
}

void sysinfo_getappname() {
    void *name = const_cast<char *>(sysinfo_appname()); // plug-ins read the text it points to
    gensym("__#appname#__")->s_thing = static_cast<t_object *>(name);
}

void get_vekversion() {
    g_version = kVersionWord | (single_isstandalone() ? kStandaloneMark : 0);
}

t_atom_long app_getversionword() {
    return g_version ? g_version : kVersionWord;
}

void startup_eventcontext_begin() {
    t_eventcontext *context = eventcontext_new(EVENTCONTEXT_STARTUP, 0, nullptr);
    if (context) context->previous = eventcontext_push(context);
}

void startup_eventcontext_end() {
    eventcontext_pop();
}

void fileutils_init() {
    gensym("dialog_setkey")->s_thing = reinterpret_cast<t_object *>(dialog_setkey);
    textpreferences_read("vekdialogpaths.txt", 0, 0);
    path_readslots();
}

void boxcolor_init() {
    textpreferences_read("vekboxcolors.txt", 0, 0);
}

// Linux has no shared window-animation setting: the preference is kept, nothing is switched.
void init_windowanimation() {}

void restore_windowanimation() {}

// The toolkit's menu bar takes the place of the native one.
void sysmenu_init() {
    sysmenu_makemenubar();
}

bool single_isstandalone() {
    return pathlist_standalone();
}

int single_open() {
    char name[MAX_PATH_CHARS];
    startup_collectivepath(name);
    g_single = xpcoll_open(name, path_getapppath(), kCollectiveType, 0, 0, nullptr);
    if (!g_single) {
        error("%s: error opening file", name);
        return -1;
    }
    return 0;
}

void startup_setdefaultpath() {
    t_pathid app = path_getapppath();
    if (app < 0) path_setdefault_norecurse(app);
}

void kernel_init() {
    if (single_isstandalone())
        defer_low(nullptr, as_method(single_loadcollective), nullptr, 0, nullptr);
    preferences_setsleep(2);
}

bool showclue_wanted() {
    return jclue_startupvisible();
}

void showclue_send() {
    object_method(gensym("vek")->s_thing, gensym("showclue"));
}

void startup_preferredlanguage() {
    const char *code = "";
    const char *name = "";
    translation_getpreferredlanguage(&code, &name);
    cpost("code: %s, name %s\n", code, name);
}
