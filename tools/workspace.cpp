// workspace: the object that shows a folder in the desktop's file manager ("revealinfinder"),
// started from an argument vector, never through a shell. The program run is $VEK_FILEMANAGER
// when set (tests put a recording stand-in there), else xdg-open.
#include <cstdlib>
#include <string>

#include "runtime/host/nativecall.h"
#include "runtime/host/platform_process.h"
#include "tools/tools_init.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

constexpr const char *kWorkspaceOpener = "/usr/bin/xdg-open";
constexpr const char *kWorkspaceOpenerVariable = "VEK_FILEMANAGER";

t_class *g_workspaceclass = nullptr;

std::string workspace_opener() {
    const char *chosen = std::getenv(kWorkspaceOpenerVariable);
    return chosen && *chosen ? chosen : kWorkspaceOpener;
}

void *workspace_new() {
    return object_alloc(g_workspaceclass);
}

// Shows the folder; the item named in it (a file or a subfolder) is not picked out, since the
// opener takes only a folder to show.
void *workspace_revealinfinder(t_object *, t_ptr_int folder, const char *) {
    char full[MAX_PATH_CHARS] = "";
    if (path_topathname(static_cast<t_pathid>(folder), "", full) != 0 || full[0] != '/') {
        error("workspace: no folder with the id %ld to show", static_cast<long>(folder));
        return nullptr;
    }
    std::string opener = workspace_opener();
    int pid = 0;
    int err = platform_process::spawn(opener, {opener, full}, &pid);
    if (err)
        error("workspace: could not start %s to show %s (error %d)", opener.c_str(), full, err);
    return nullptr;
}

} // namespace

void workspace_initclass() {
    if (g_workspaceclass) return; // once: start-up may run again in one process
    t_class *c =
        class_new("workspace", as_method(workspace_new), nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(c, as_method(workspace_revealinfinder), "revealinfinder", ATOM_CCALL, 0);
    class_register(gensym("nobox"), c);
    g_workspaceclass = c;
}
